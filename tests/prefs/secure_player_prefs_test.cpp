/*
 * Checks the DES cipher against stored fixtures, then the static preferences facade that enciphers
 * values with it. Init binds a store and reads the installation number kept under "abcdefgh", or
 * draws one if the record is missing; that number, set between prefix and suffix, forms the key
 * for all other values. Tests therefore prepare the number or the random seed before Init, and
 * then compare what the facade returns with the raw text in the store. The binding is shared by
 * the whole process, so it is released around each test.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "prefs/des_cipher.h"
#include "prefs/secure_player_prefs.h"
#include "platform/engine.h"
#include "platform/files.h"
#include "platform/json.h"
#include "platform/log.h"
#include "platform/random.h"
#include "platform/settings.h"

namespace fs = std::filesystem;
using econ::DesCipher;

namespace {

struct FixtureCase {
    std::string key, plain, base64;
};

// Uses EXPECT because a fatal assertion cannot stand in a function that returns a value. A
// document that does not parse gives an empty list.
std::vector<FixtureCase> fixtureCases() {
    auto text = plat::Files::readText(std::string(SOL_FIXTURE_DIR) + "/protected-values.json");
    EXPECT_TRUE(text.has_value());
    auto doc = plat::parseJson(text.value_or("{}"));
    EXPECT_TRUE(doc.value) << doc.error;
    std::vector<FixtureCase> out;
    if (!doc.value) return out;
    for (auto& c : doc.value->at("cases"))
        out.push_back({c.at("key").get<std::string>(), c.at("plain").get<std::string>(), c.at("base64").get<std::string>()});
    return out;
}

std::vector<uint8_t> bytesOf(const std::string& s) { return {s.begin(), s.end()}; }

// A failure becomes text holding the reason, so a comparison in a test shows why deciphering
// failed instead of dereferencing an empty result.
std::string decipherText(const std::string& key, const std::string& b64) {
    auto r = DesCipher::decryptFromBase64(key, b64);
    return r.bytes ? std::string(r.bytes->begin(), r.bytes->end()) : "<failed: " + r.error + ">";
}

// A fresh facade over a fresh in-memory store, per test.
class SecurePrefsTest : public ::testing::Test {
protected:
    void SetUp() override {
        SecurePlayerPrefs::Release();
        // Init may draw from the global generator; a fixed seed gives each run the same
        // installation number.
        plat::Random::global().seed(0);
    }
    void TearDown() override {
        // The store is a member of the fixture and outlives TearDown, so the facade lets go of it
        // while it still exists.
        SecurePlayerPrefs::Release();
        // A failed ASSERT leaves the test body early, possibly with the capture still running.
        plat::Log::stopCapture();
    }
    // The store as a build whose installation number is `number` left it.
    void seedInstallation(int number) {
        // Stored as decimal text under the bootstrap letters. Call it before Init, which would
        // otherwise find no record and draw a number of its own. With 123 the data key becomes
        // ABCD123E.
        settings.setString("abcdefgh", *DesCipher::encryptToBase64("ABCDXYZE", bytesOf(std::to_string(number))));
    }
    plat::MemorySettings settings;
};

} // namespace

TEST(DesCipherFixture, EveryCaseEnciphersAndDecipheresLikeTheIndependentImplementation) {
    auto cases = fixtureCases();
    ASSERT_FALSE(cases.empty());
    for (auto& c : cases) {
        SCOPED_TRACE(c.key + " / " + c.plain);
        // The placeholder makes a refused encryption fail the comparison with a readable value.
        EXPECT_EQ(DesCipher::encryptToBase64(c.key, bytesOf(c.plain)).value_or("<refused>"), c.base64);
        EXPECT_EQ(decipherText(c.key, c.base64), c.plain);
    }
}

TEST(DesCipherFixture, BadInputFailsWithAReason) {
    struct Case { std::string key, b64, why; };
    // The repeated ciphertext is one 8-byte block that deciphers to "123" under ABCD123E. ABCD124E
    // is a truly different key for it: DES ignores the lowest bit of each key byte, so ABCD122E
    // would decipher it just as well. Empty text fails on length because padding makes even an
    // empty message one block long.
    for (auto& c : std::vector<Case>{
             {"ABCD123E", "not base64!", "Base-64"},
             {"ABCD123E", "AAAA", "Length"},            // 3 bytes, not a whole block
             {"ABCD123E", "", "Length"},
             {"ABCD124E", "oZy+DsY0EJ8=", "Padding"},   // wrong key
             {"ABCDE", "oZy+DsY0EJ8=", "key"},           // five-character key
             {"", "oZy+DsY0EJ8=", "key"},
         }) {
        SCOPED_TRACE(c.key + " / " + c.b64);
        auto r = DesCipher::decryptFromBase64(c.key, c.b64);
        EXPECT_FALSE(r.bytes);
        EXPECT_NE(r.error.find(c.why), std::string::npos) << r.error;
    }
    // Encryption reports a bad key by an empty optional, without a reason text.
    EXPECT_FALSE(DesCipher::encryptToBase64("short", bytesOf("1")));
}

TEST_F(SecurePrefsTest, FixtureValuesReadThroughTheFacadeAndOursMatchThem) {
    // 123 is chosen to make the facade's data key the one that part of the fixture was enciphered
    // with.
    seedInstallation(123);
    SecurePlayerPrefs::Init(settings);
    ASSERT_TRUE(SecurePlayerPrefs::hasValidKey());
    for (auto& c : fixtureCases()) {
        // Cases under other keys cannot be read by this installation.
        if (c.key != "ABCD123E") continue;
        SCOPED_TRACE(c.plain);
        settings.setString("v", c.base64);
        std::string expected;
        // The facade returns one question mark for each byte above 127, so the expected text has
        // the same byte count as the plain text.
        for (unsigned char ch : c.plain) expected.push_back(ch > 127 ? '?' : static_cast<char>(ch));
        EXPECT_EQ(SecurePlayerPrefs::GetString("v", "<default>"), expected);
        SecurePlayerPrefs::SetString("w", c.plain);
        // The full bytes are enciphered on writing; question marks appear on reading only.
        // Comparing ciphertext works because equal key and text give equal output, with no random
        // part.
        EXPECT_EQ(settings.getString("w"), c.base64);
    }
    settings.setString("n", "oZy+DsY0EJ8=");
    EXPECT_EQ(SecurePlayerPrefs::GetInt("n", -1), 123);
    settings.setString("n", "i8oT9vKz8mU=");
    EXPECT_EQ(SecurePlayerPrefs::GetInt("n", 0), -17);
    settings.setString("f", "e+bUjr1/oKY=");
    EXPECT_FLOAT_EQ(SecurePlayerPrefs::GetFloat("f", 0), 1.5f);
    SecurePlayerPrefs::SetFloat("f2", 1.5f);
    EXPECT_EQ(settings.getString("f2"), "e+bUjr1/oKY=");
    SecurePlayerPrefs::SetBool("b", true);
    EXPECT_EQ(settings.getString("b"), "bESW3Y+Kc8s=");
}

TEST_F(SecurePrefsTest, InstallationNumberDeciphersUnderTheBootstrapKey) {
    // The fixture's "417" under ABCDXYZE is the prefix, rand and suffix joined.
    settings.setString("abcdefgh", "KPYr5rdAcOY=");
    SecurePlayerPrefs::Init(settings);
    // The stored record deciphers to 417, so values go under ABCD417E and not under the bootstrap
    // letters.
    SecurePlayerPrefs::SetInt("gems", 24);
    EXPECT_EQ(settings.getString("gems"), DesCipher::encryptToBase64("ABCD417E", bytesOf("24")).value());
}

TEST_F(SecurePrefsTest, FirstRunDrawsAThreeDigitNumberFromTheGlobalGenerator) {
    plat::Random::global().seed(4242);
    // A second generator with the same seed predicts the draw. This holds only while the number is
    // the first thing Init takes from the global generator. The upper bound 1000 is exclusive.
    plat::Random expected;
    expected.seed(4242);
    int number = expected.range(100, 1000);

    SecurePlayerPrefs::Init(settings);
    EXPECT_TRUE(SecurePlayerPrefs::isInitialized());
    std::string stored = settings.getString("abcdefgh");
    // Three digits are padded to one 8-byte block. Base-64 turns 8 bytes into 12 characters: two
    // full triples give 8, the last two bytes give 3 and a single '='.
    EXPECT_EQ(stored.size(), 12u);
    EXPECT_EQ(stored.back(), '=');
    EXPECT_NE(stored[10], '=');
    EXPECT_EQ(decipherText("ABCDXYZE", stored), std::to_string(number));
    EXPECT_EQ(settings.saveCount(), 0); // durable with the next save only

    SecurePlayerPrefs::SetInt("gems", 1234);
    EXPECT_EQ(SecurePlayerPrefs::GetInt("gems"), 1234);
    EXPECT_EQ(decipherText("ABCD" + std::to_string(number) + "E", settings.getString("gems")), "1234");
}

TEST_F(SecurePrefsTest, KeyNumberIsAlwaysBetween100And999) {
    std::set<int> seen;
    for (int s = 0; s < 3000; ++s) {
        // Each pass starts unbound, so Init works on the new, empty store and has to draw.
        SecurePlayerPrefs::Release();
        plat::MemorySettings store;
        plat::Random::global().seed(s);
        SecurePlayerPrefs::Init(store);
        auto text = decipherText("ABCDXYZE", store.getString("abcdefgh"));
        auto n = SecurePlayerPrefs::parseInt(text);
        ASSERT_TRUE(n) << text;
        ASSERT_GE(*n, 100);
        ASSERT_LE(*n, 999);
        seen.insert(*n);
    }
    // Both ends are reachable: the draw covers 100..999 inclusive.
    EXPECT_TRUE(seen.count(100) && seen.count(999));
}

TEST_F(SecurePrefsTest, SecondRunOverTheSavedFileDerivesTheSameKey) {
    auto dir = fs::temp_directory_path() / ("sol_secure_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    std::string db = (dir / "prefs.db").string();
    std::string keyRecord;
    {
        // The block closes the database before the second run opens it, so that run sees only what
        // reached the file.
        plat::SqliteSettings store(db);
        plat::Random::global().seed(11);
        SecurePlayerPrefs::Init(store);
        SecurePlayerPrefs::SetInt("gems", 77);
        SecurePlayerPrefs::SetString("name", "Ada");
        SecurePlayerPrefs::SetFloat("f", 0.25f);
        // Init does not save by itself; this call makes the installation number durable together
        // with the values.
        ASSERT_TRUE(SecurePlayerPrefs::Save());
        keyRecord = store.getString("abcdefgh");
    }
    SecurePlayerPrefs::Release();
    {
        plat::SqliteSettings store(db);
        plat::Random::global().seed(999); // a redraw would give another number
        SecurePlayerPrefs::Init(store);
        // An existing record is kept as it is. If it were replaced, the values below would have
        // been enciphered under a key that is gone.
        EXPECT_EQ(store.getString("abcdefgh"), keyRecord);
        EXPECT_EQ(SecurePlayerPrefs::GetInt("gems"), 77);
        EXPECT_EQ(SecurePlayerPrefs::GetString("name"), "Ada");
        EXPECT_FLOAT_EQ(SecurePlayerPrefs::GetFloat("f"), 0.25f);
    }
    fs::remove_all(dir);
}

TEST_F(SecurePrefsTest, ClearTextValuesReadAsTheDefault) {
    SecurePlayerPrefs::Init(settings);
    settings.setInt("i", 5);
    settings.setFloat("f", 2.5f);
    settings.setString("s", "123");
    settings.setString("t", "hello world");
    // A value that was never enciphered is not accepted, even where its text would parse: "123"
    // has three characters, which is no complete Base-64 text, so the caller's default comes back.
    EXPECT_EQ(SecurePlayerPrefs::GetInt("i", -1), -1);
    EXPECT_EQ(SecurePlayerPrefs::GetInt("s", -1), -1);
    EXPECT_FLOAT_EQ(SecurePlayerPrefs::GetFloat("f", -1), -1);
    EXPECT_FLOAT_EQ(SecurePlayerPrefs::GetFloat("s", -1), -1);
    EXPECT_EQ(SecurePlayerPrefs::GetString("s", "d"), "d");
    EXPECT_EQ(SecurePlayerPrefs::GetString("t", "d"), "d");
    EXPECT_EQ(SecurePlayerPrefs::GetString("i", "d"), "d");
    EXPECT_EQ(SecurePlayerPrefs::GetInt("missing", 9), 9);
}

TEST_F(SecurePrefsTest, FailedReadsAreLoggedOnlyWhenEnabled) {
    SecurePlayerPrefs::Init(settings);
    settings.setString("s", "123");
    plat::Log::startCapture();
    EXPECT_EQ(SecurePlayerPrefs::GetInt("s", 4), 4);
    // With logging off the failed read still gives the default, but silently.
    EXPECT_TRUE(plat::Log::captured().empty());
    SecurePlayerPrefs::setLogErrorsEnabled(true);
    EXPECT_EQ(SecurePlayerPrefs::GetInt("s", 4), 4);
    SecurePlayerPrefs::SetString("word", "abc");
    // A different failure from the one above: "abc" deciphers well and then does not parse as a
    // number, hence "format" in the second line.
    EXPECT_EQ(SecurePlayerPrefs::GetInt("word", 4), 4);
    auto lines = plat::Log::stopCapture();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find("Base-64"), std::string::npos);
    EXPECT_NE(lines[1].find("format"), std::string::npos);
}

TEST_F(SecurePrefsTest, ReadsFollowTheStoredTypeRules) {
    SecurePlayerPrefs::Init(settings);
    SecurePlayerPrefs::SetInt("two", 2);
    SecurePlayerPrefs::SetInt("one", 1);
    SecurePlayerPrefs::SetInt("zero", 0);
    SecurePlayerPrefs::SetFloat("half", 2.5f);
    // One reads as true; zero and two give the caller's default. A stored 0 read with the default
    // true is therefore true, and callers must not rely on 0 to mean false.
    EXPECT_FALSE(SecurePlayerPrefs::GetBool("two"));
    EXPECT_TRUE(SecurePlayerPrefs::GetBool("one"));
    EXPECT_TRUE(SecurePlayerPrefs::GetBool("zero", true));
    EXPECT_TRUE(SecurePlayerPrefs::GetBool("two", true));
    // A whole number parses as a float, but "2.5" is not cut down to 2 for GetInt: it fails and
    // gives the default.
    EXPECT_FLOAT_EQ(SecurePlayerPrefs::GetFloat("two", -1), 2.0f);
    EXPECT_EQ(SecurePlayerPrefs::GetInt("half", -1), -1);
    // The smallest int is written as a subtraction because 2147483648 does not fit an int before
    // the minus sign applies.
    SecurePlayerPrefs::SetInt("neg", -2147483647 - 1);
    EXPECT_EQ(SecurePlayerPrefs::GetInt("neg"), -2147483647 - 1);
}

TEST_F(SecurePrefsTest, RawTextEqualToTheDefaultIsReturnedWithoutDeciphering) {
    SecurePlayerPrefs::Init(settings);
    SecurePlayerPrefs::setLogErrorsEnabled(true);
    // The '!' is no Base-64 character, so an attempt to decipher would leave a line in the log,
    // which is enabled here. The empty capture proves there was none.
    settings.setString("k", "plain!");
    plat::Log::startCapture();
    EXPECT_EQ(SecurePlayerPrefs::GetString("k", "plain!"), "plain!");
    EXPECT_TRUE(plat::Log::stopCapture().empty());
}

TEST_F(SecurePrefsTest, NonAsciiCharactersComeBackAsQuestionMarks) {
    SecurePlayerPrefs::Init(settings);
    SecurePlayerPrefs::SetString("name", "Grüße");
    // In UTF-8 the two letters take two bytes each, which gives four question marks and not two.
    EXPECT_EQ(SecurePlayerPrefs::GetString("name"), "Gr????e");
}

TEST_F(SecurePrefsTest, MissingKeyNumberIsRedrawnAndOldValuesReadAsDefaults) {
    plat::Random::global().seed(1);
    SecurePlayerPrefs::Init(settings);
    std::string first = settings.getString("abcdefgh");
    SecurePlayerPrefs::SetInt("gems", 50);

    settings.deleteKey("abcdefgh");
    SecurePlayerPrefs::Release();
    plat::Random::global().seed(2);
    SecurePlayerPrefs::Init(settings);
    ASSERT_TRUE(settings.hasKey("abcdefgh"));
    // Guards the last check: if both seeds drew the same number, the old value would still be
    // readable.
    ASSERT_NE(decipherText("ABCDXYZE", settings.getString("abcdefgh")), decipherText("ABCDXYZE", first));
    // The value is still in the store, but it was enciphered under the first number's key.
    EXPECT_EQ(SecurePlayerPrefs::GetInt("gems", -1), -1);
}

// A missing record leads to a new draw, but a record that exists and cannot be read does not: the
// facade stays without a key, refuses writes and gives defaults on reads.
TEST_F(SecurePrefsTest, WritesWithoutAValidKeyAreRefusedAndLogged) {
    struct Case { const char* name; bool init; std::string keyRecord; };
    for (auto& c : std::vector<Case>{
             {"before Init", false, ""},
             {"unreadable key number", true, "garbage"},
             {"key number in the clear", true, "123"},
         }) {
        SCOPED_TRACE(c.name);
        SecurePlayerPrefs::Release();
        plat::MemorySettings store;
        // Comes before the capture starts, so its own log line is not counted below.
        SecurePlayerPrefs::SetInt("early", 1); // nothing bound yet: refused too
        if (!c.keyRecord.empty()) store.setString("abcdefgh", c.keyRecord);
        if (c.init) SecurePlayerPrefs::Init(store);
        EXPECT_FALSE(SecurePlayerPrefs::hasValidKey());
        plat::Log::startCapture();
        SecurePlayerPrefs::SetInt("gems", 5);
        auto lines = plat::Log::stopCapture();
        EXPECT_FALSE(store.hasKey("gems"));
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0], "SecurePlayerPrefs: no valid key, write refused for gems");
        EXPECT_EQ(SecurePlayerPrefs::GetInt("gems", 8), 8);
        // Without a key, Encrypt gives an empty string, not the clear text.
        EXPECT_EQ(SecurePlayerPrefs::Encrypt("1"), "");
        if (c.init) {
            EXPECT_EQ(store.getString("abcdefgh"), c.keyRecord); // left for a later build to read
        }
    }
}

TEST_F(SecurePrefsTest, PassThroughOperationsWorkOnPlainAndProtectedNames) {
    SecurePlayerPrefs::Init(settings);
    // Existence and deletion go by name alone, so they treat enciphered and plain entries alike.
    // DeleteAll takes the installation number with it, and the next Init over this store would
    // draw a new one.
    SecurePlayerPrefs::SetInt("p", 1);
    settings.setInt("plain", 2);
    EXPECT_TRUE(SecurePlayerPrefs::HasKey("p"));
    EXPECT_TRUE(SecurePlayerPrefs::HasKey("plain"));
    SecurePlayerPrefs::DeleteKey("p");
    EXPECT_FALSE(SecurePlayerPrefs::HasKey("p"));
    EXPECT_TRUE(SecurePlayerPrefs::Save());
    EXPECT_EQ(settings.saveCount(), 1);
    SecurePlayerPrefs::DeleteAll();
    EXPECT_FALSE(SecurePlayerPrefs::HasKey("plain"));
    EXPECT_FALSE(SecurePlayerPrefs::HasKey("abcdefgh"));
}

TEST_F(SecurePrefsTest, MigrationMovesPlainValuesIntoTheProtectedStore) {
    SecurePlayerPrefs::Init(settings);
    settings.setInt("gems", 40);
    settings.setFloat("ratio", 0.5f);
    settings.setString("name", "Ada");
    settings.setInt("kept", 3);
    // Each row holds the old name, the new name and the type. The flag passed below asks for the
    // old entry to be removed, which must not happen when both names are equal, as with "gems":
    // that would delete the value just written.
    std::vector<std::array<std::string, 3>> rows = {
        {"gems", "gems", "int"},
        {"ratio", "ratio_v2", "float"},
        {"name", "name_v2", "string"},
        {"kept", "kept_v2", "int"},
    };
    SecurePlayerPrefs::securePlayerPrefs(rows, true);
    // The whole batch is saved once, not row by row.
    EXPECT_EQ(settings.saveCount(), 1);
    EXPECT_EQ(SecurePlayerPrefs::GetInt("gems"), 40);
    EXPECT_FLOAT_EQ(SecurePlayerPrefs::GetFloat("ratio_v2"), 0.5f);
    EXPECT_EQ(SecurePlayerPrefs::GetString("name_v2"), "Ada");
    EXPECT_FALSE(settings.hasKey("ratio"));
    EXPECT_FALSE(settings.hasKey("name"));
    EXPECT_EQ(SecurePlayerPrefs::GetInt("kept_v2"), 3);

    settings.setInt("other", 6);
    // Without the flag the plain entry stays beside the protected copy.
    SecurePlayerPrefs::securePlayerPrefs({{"other", "other_v2", "int"}}, false);
    EXPECT_EQ(settings.getInt("other"), 6);
    EXPECT_EQ(SecurePlayerPrefs::GetInt("other_v2"), 6);
}

TEST_F(SecurePrefsTest, RepeatedMigrationLosesNothing) {
    SecurePlayerPrefs::Init(settings);
    settings.setInt("gems", 40);
    settings.setString("name", "Ada");
    // On the second pass "gems" and "name" already hold ciphertext under their own names and must
    // not be read as plain values again. "absent" has no source, so its target must keep the 12
    // written in between and not fall to a zero.
    std::vector<std::array<std::string, 3>> rows = {{"gems", "gems", "int"}, {"name", "name", "text"},
                                                    {"absent", "absent_v2", "int"}};
    SecurePlayerPrefs::securePlayerPrefs(rows, true);
    SecurePlayerPrefs::SetInt("absent_v2", 12);
    SecurePlayerPrefs::securePlayerPrefs(rows, true);
    EXPECT_EQ(SecurePlayerPrefs::GetInt("gems"), 40);
    EXPECT_EQ(SecurePlayerPrefs::GetString("name"), "Ada");
    EXPECT_EQ(SecurePlayerPrefs::GetInt("absent_v2"), 12);
}

TEST(SecureKeyConfig, ReadsTheShippedFileAndKeepsDefaultsForBadEntries) {
    auto shipped = plat::Files::readText(plat::Resources::defaultRoot() + "/config/protected_store.cfg");
    ASSERT_TRUE(shipped);
    auto c = econ::SecureKeyConfig::fromText(*shipped);
    econ::SecureKeyConfig builtIn;
    // Compared joined, since the three parts together form the bootstrap key: 4 + 3 + 1 characters
    // make the 8 bytes DES needs. A three-digit number later takes the middle part's place.
    EXPECT_EQ(c.prefix + c.rand + c.suffix, builtIn.prefix + builtIn.rand + builtIn.suffix);
    EXPECT_EQ(builtIn.prefix + builtIn.rand + builtIn.suffix, "ABCDXYZE");

    plat::Log::startCapture();
    // One good entry and two bad ones: seven letters where three belong, and a letter outside
    // ASCII that takes two bytes. Each bad one keeps its default and logs one line, while spaces
    // and the trailing comment are dropped.
    auto d = econ::SecureKeyConfig::fromText("prefix = QRST # comment\nrand = TOOLONG\nsuffix=é\n");
    auto lines = plat::Log::stopCapture();
    EXPECT_EQ(d.prefix, "QRST");
    EXPECT_EQ(d.rand, "XYZ");
    EXPECT_EQ(d.suffix, "E");
    EXPECT_TRUE(d.valid());
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].find("TOOLONG"), std::string::npos); // the letters are not logged
}

TEST_F(SecurePrefsTest, OtherLettersGiveOtherKeys) {
    econ::SecureKeyConfig other = econ::SecureKeyConfig::fromText("prefix=QRST\nrand=UVW\nsuffix=Z");
    SecurePlayerPrefs::Init(settings, other);
    SecurePlayerPrefs::SetInt("gems", 5);
    // The configured letters serve both keys: all eight for the number, prefix and suffix around
    // the number for the values.
    std::string number = decipherText("QRSTUVWZ", settings.getString("abcdefgh"));
    EXPECT_EQ(decipherText("QRST" + number + "Z", settings.getString("gems")), "5");
    SecurePlayerPrefs::Release();
    // The record exists but does not decipher under these letters, so no number is drawn and no
    // key is formed.
    SecurePlayerPrefs::Init(settings); // built-in letters cannot read the number
    EXPECT_FALSE(SecurePlayerPrefs::hasValidKey());
    EXPECT_EQ(SecurePlayerPrefs::GetInt("gems", -1), -1);
}
