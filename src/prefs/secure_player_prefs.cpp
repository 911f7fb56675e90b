/*
 * Keeps settings enciphered in a plat::Settings store. A write turns the value into text,
 * enciphers it under an eight-character key and stores the Base64; a read goes the same way back
 * and returns the caller's default when a step fails. Names are stored as given, so HasKey and
 * DeleteKey go straight to the store. All calls share one process-wide state, which Init fills and
 * Release clears; without it writes are refused and reads give the default.
 */
#include "prefs/secure_player_prefs.h"

#include <charconv>
#include <cmath>

#include "prefs/des_cipher.h"
#include "platform/log.h"
#include "platform/random.h"
#include "platform/text.h"

namespace {

struct State {
    // Not owned: the store passed to Init must live until Release or the next Init.
    plat::Settings* settings = nullptr;
    econ::SecureKeyConfig config;
    // The key in use: briefly the bootstrap key during Init, then the installation key. Empty
    // means no key, which makes Encrypt return "".
    std::string privateKey;
    bool isInit = false;
    bool logErrorsEnabled = false;
};

// Bumped at every Init and Release.
uint32_t bindings = 0;

State& state() {
    static State s;
    return s;
}

// Depends on the configuration alone, so it can be rebuilt at each start to read the stored number
// that the installation key needs.
std::string bootstrapKey() {
    auto& c = state().config;
    return c.prefix + c.rand + c.suffix;
}

// With a three-digit number the parts add up to 4 + 3 + 1 = 8 characters, the length DES requires.
std::string installationKey(const std::string& number) {
    auto& c = state().config;
    return c.prefix + number + c.suffix;
}

// The stored bytes read back as ASCII: anything above 127 becomes "?".
std::string asciiText(const std::vector<uint8_t>& bytes) {
    std::string s;
    s.reserve(bytes.size());
    for (uint8_t b : bytes) s.push_back(b > 127 ? '?' : static_cast<char>(b));
    return s;
}

// Silent unless switched on. Refused writes do not pass through here and are logged regardless.
void reportReadFailure(const std::string& message) {
    if (state().logErrorsEnabled) plat::Log::write(message);
}

} // namespace

// Works in two stages: the number under RAND_KEY is enciphered with the bootstrap key, and the key
// built from that number protects everything else. Calling it again rebinds to another store or
// configuration but leaves the error logging switch as it was.
void SecurePlayerPrefs::Init(plat::Settings& settings, const econ::SecureKeyConfig& config) {
    ++bindings;
    auto& s = state();
    s.settings = &settings;
    s.config = config;
    // Cleared first, so that an invalid configuration cannot go on using the key of an earlier
    // Init.
    s.privateKey.clear();
    if (!config.valid()) {
        plat::Log::write("SecurePlayerPrefs: key configuration is invalid, protected values are unavailable");
        // Counts as initialized although there is no key; hasValidKey tells the two states apart.
        s.isInit = true;
        return;
    }
    if (settings.hasKey(RAND_KEY)) {
        // GetString deciphers with whatever key is current, so the bootstrap key has to be in
        // place for this one read.
        s.privateKey = bootstrapKey();
        std::string number = GetString(RAND_KEY);
        s.privateKey = installationKey(number);
    } else {
        int number = plat::Random::global().range(100, 1000);
        s.privateKey = bootstrapKey();
        // Must be written before the key changes: the next start reads this entry with the
        // bootstrap key.
        SetInt(RAND_KEY, number);
        s.privateKey = installationKey(std::to_string(number));
    }
    s.isInit = true;
}

// Resets the whole state, including the error logging switch.
void SecurePlayerPrefs::Release() {
    ++bindings;
    state() = State{};
}

// The high half counts bindings and the low half is the store's own revision, so switching to a
// store with the same revision still changes the result. Two bindings and revision 5 give
// 0x200000005.
uint64_t SecurePlayerPrefs::revision() {
    auto* st = state().settings;
    return (static_cast<uint64_t>(bindings) << 32) | (st ? st->revision() : 0u);
}

bool SecurePlayerPrefs::isInitialized() { return state().isInit; }

bool SecurePlayerPrefs::hasValidKey() { return state().privateKey.size() == 8; }

void SecurePlayerPrefs::setLogErrorsEnabled(bool on) { state().logErrorsEnabled = on; }

// An empty result always means failure. PKCS#7 adds a full block even to empty text, so "" itself
// enciphers to 8 bytes, or 12 Base64 characters.
std::string SecurePlayerPrefs::Encrypt(const std::string& plainText) {
    if (!hasValidKey()) return "";
    std::vector<uint8_t> bytes(plainText.begin(), plainText.end());
    return econ::DesCipher::encryptToBase64(state().privateKey, bytes).value_or("");
}

// The quiet counterpart of decryptLogged: the migration uses it to test whether a value is already
// protected, where failing is a normal answer.
std::optional<std::string> SecurePlayerPrefs::Decrypt(const std::string& encryptedString) {
    auto r = econ::DesCipher::decryptFromBase64(state().privateKey, encryptedString);
    if (!r.bytes) return std::nullopt;
    return asciiText(*r.bytes);
}

std::optional<std::string> SecurePlayerPrefs::decryptLogged(const std::string& encryptedString) {
    auto r = econ::DesCipher::decryptFromBase64(state().privateKey, encryptedString);
    if (!r.bytes) {
        reportReadFailure(r.error);
        return std::nullopt;
    }
    return asciiText(*r.bytes);
}

void SecurePlayerPrefs::SetString(const std::string& key, const std::string& val) {
    auto& s = state();
    std::string enc = Encrypt(val);
    if (!s.settings || enc.empty()) {
        // Storing under a wrong or missing key would lose the value for good.
        plat::Log::write("SecurePlayerPrefs: no valid key, write refused for " + key);
        return;
    }
    s.settings->setString(key, enc);
}

void SecurePlayerPrefs::SetInt(const std::string& key, int val) { SetString(key, std::to_string(val)); }

void SecurePlayerPrefs::SetFloat(const std::string& key, float val) { SetString(key, floatText(val)); }

void SecurePlayerPrefs::SetBool(const std::string& key, bool val) { SetInt(key, val ? 1 : 0); }

std::string SecurePlayerPrefs::GetString(const std::string& key, const std::string& defaultValue) {
    auto& s = state();
    if (!s.settings) return defaultValue;
    std::string raw = s.settings->getString(key, defaultValue);
    // The store hands back the default for a missing key, and that plain text must not go to the
    // cipher.
    if (raw == defaultValue || raw.empty()) return defaultValue;
    return decryptLogged(raw).value_or(defaultValue);
}

// A stored number: deciphered, then parsed; any failure gives the default.
template <class T, class Parse>
T SecurePlayerPrefs::readNumber(const std::string& key, T defaultValue, Parse parse) {
    auto& s = state();
    if (!s.settings) return defaultValue;
    // Asks with "" so that a missing entry is recognized without turning the numeric default into
    // text.
    std::string raw = s.settings->getString(key, "");
    if (raw.empty()) return defaultValue;
    auto text = decryptLogged(raw);
    if (!text) return defaultValue;
    auto v = parse(*text);
    if (!v) {
        reportReadFailure("Input string was not in a correct format.");
        return defaultValue;
    }
    return *v;
}

int SecurePlayerPrefs::GetInt(const std::string& key, int defaultValue) { return readNumber(key, defaultValue, parseInt); }

float SecurePlayerPrefs::GetFloat(const std::string& key, float defaultValue) {
    return readNumber(key, defaultValue, parseFloat);
}

bool SecurePlayerPrefs::GetBool(const std::string& key, bool defaultValue) {
    return GetInt(key) == 1 ? true : defaultValue;
}

bool SecurePlayerPrefs::HasKey(const std::string& key) {
    auto* st = state().settings;
    return st && st->hasKey(key);
}

void SecurePlayerPrefs::DeleteKey(const std::string& key) {
    if (auto* st = state().settings) st->deleteKey(key);
}

void SecurePlayerPrefs::DeleteAll() {
    if (auto* st = state().settings) st->deleteAll();
}

bool SecurePlayerPrefs::Save() {
    auto* st = state().settings;
    return st && st->save();
}

void SecurePlayerPrefs::securePlayerPrefs(const std::vector<std::array<std::string, 3>>& keynames, bool deleteOldKeys) {
    auto* st = state().settings;
    if (!st) {
        plat::Log::write("SecurePlayerPrefs: no settings store, migration refused");
        return;
    }
    for (const auto& row : keynames) {
        const std::string& oldName = row[0];
        const std::string& newName = row[1];
        const std::string& type = row[2];
        // Only a plain value of the row's type moves. Anything else (missing,
        // or already protected, say by an earlier run of the same migration)
        // is left alone: writing a 0 or re-enciphering it would lose it.
        if (type == "int") {
            int v = st->getInt(oldName, 0);
            // Two reads with different defaults expose a value that is not there: a missing entry
            // gives 0 and then 1, while a stored 5 gives 5 both times. This way a genuine 0 still
            // moves.
            if (v != st->getInt(oldName, 1)) continue;
            // The deletion comes before the write because both names may be equal; the other way
            // round it would remove the new value.
            if (deleteOldKeys) st->deleteKey(oldName);
            SetInt(newName, v);
        } else if (type == "float") {
            float v = st->getFloat(oldName, 0.0f);
            // A stored NaN is skipped as well, since it never equals itself.
            if (v != st->getFloat(oldName, 1.0f)) continue;
            if (deleteOldKeys) st->deleteKey(oldName);
            SetFloat(newName, v);
        } else {
            std::string v = st->getString(oldName, "");
            if (v != st->getString(oldName, "x")) continue;
            // With equal names, text that deciphers under the current key was protected by an
            // earlier run, and enciphering it again would wrap it twice.
            if (oldName == newName && Decrypt(v)) continue;
            if (deleteOldKeys) st->deleteKey(oldName);
            SetString(newName, v);
        }
    }
    // One save after the loop covers all rows; the setters do not save by themselves.
    st->save();
}

// Without a precision, to_chars writes the shortest text that reads back as the same float,
// whatever the locale: 0.1f becomes "0.1".
std::string SecurePlayerPrefs::floatText(float v) {
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

// Outer white space and one leading '+' are accepted; "12x" or 3000000000 gives nullopt, which
// readNumber turns into the default.
std::optional<int> SecurePlayerPrefs::parseInt(const std::string& text) { return plat::parseNumber<int>(plat::trim(text)); }

std::optional<float> SecurePlayerPrefs::parseFloat(const std::string& text) { return plat::parseNumber<float>(plat::trim(text)); }
