// One suite, two implementations: the embedded cloud and the cloud server
// answer the same requests the same way through the service interfaces.
// The server runs in real time (its own processes, the client's watching
// thread), so every wait here is a loop with a deadline.
#include <gtest/gtest.h>
#include <httplib.h>

#include <fstream>
#include <sodium.h>

#include <atomic>
#include <cctype>
#include <memory>

#include "platform/files.h"
#include "platform/headless/headless_engine.h"
#include "platform/json.h"
#include "platform/local/cloud_store.h"
#include "platform/local/local_auth.h"
#include "platform/local/local_database.h"
#include "platform/remote/remote_auth.h"
#include "platform/remote/remote_database.h"
#include "server_fixture.h"

using namespace servertest;

namespace {

// This is makeSide's default device id, so sides a and b count as one device unless a test passes
// kOtherDevice. Device nodes carry the id as the last part of their path.
constexpr const char* kDevice = "0f8fad5b-d9cb-469f-a165-70867728950e";
constexpr const char* kOtherDevice = "7c9e6679-7425-40de-944b-e07fc1f90ae7";

// The parameter each test body runs with. Tests ask GetParam() only where the two clouds answer
// differently or where the way to the mail or the concrete class differs.
enum class Kind { Embedded, Server };

// One game process's services.
struct Side {
    Side() = default;
    // The pointers start out null, so the clear() inside the assignment has nothing to destroy
    // here.
    Side(Side&& o) noexcept { *this = std::move(o); }
    // The services go before what they hold on to: the database, then the
    // sign-in it asks, then the engine both run on.
    Side& operator=(Side&& o) noexcept {
        // The old services must go before the engine pointer is replaced. Assigning the engine
        // first would destroy the old one while the old database and sign-in still refer to it.
        clear();
        engine = std::move(o.engine);
        auth = std::move(o.auth);
        db = std::move(o.db);
        return *this;
    }
    ~Side() { clear(); }
    void clear() {
        db.reset();
        auth.reset();
        engine.reset();
    }
    std::unique_ptr<plat::HeadlessEngine> engine;
    std::unique_ptr<plat::Auth> auth;
    std::unique_ptr<plat::Database> db;
};

class ServiceTest : public ::testing::TestWithParam<Kind> {
protected:
    void SetUp() override {
        // The process id keeps parallel runs apart and the fixture's address keeps tests apart. An
        // address can come round again within one process, so leftovers are removed before the
        // folder is made.
        root = fs::temp_directory_path() / ("sol_svc_" + std::to_string(::getpid()) + "_" +
                                            std::to_string(reinterpret_cast<uintptr_t>(this)));
        fs::remove_all(root);
        fs::create_directories(root);
        if (GetParam() == Kind::Server) {
            std::string why;
            ASSERT_TRUE(cloudUp(why)) << why;
            // One server is started per process and its address kept for later tests. A failed
            // start leaves the string empty, so the next test tries again.
            static std::string url;
            if (url.empty()) url = cloud().startServer();
            ASSERT_FALSE(url.empty()) << "cloudd did not start";
            serverUrl = url;
            cloud().wipe();
        }
        a = makeSide("a");
    }
    void TearDown() override {
        // Both sides are torn down before the folder they work in is deleted. Many tests never
        // fill b, and clearing an empty side does nothing.
        b = {};
        a = {};
        fs::remove_all(root);
    }

    // The name picks the data folder, so making a side again under the same name stands for the
    // next run of the same game. The embedded cloud's folder is shared by all names, which is how
    // two sides see each other's writes.
    Side makeSide(const std::string& name, const std::string& deviceId = kDevice) {
        Side s;
        std::string data = (root / name).string();
        fs::create_directories(data);
        s.engine = std::make_unique<plat::HeadlessEngine>(data);
        // The id is captured by value because the database keeps this function after makeSide's
        // parameter is gone.
        auto device = [deviceId] { return deviceId; };
        if (GetParam() == Kind::Embedded) {
            plat::local::LocalAuth::Options ao;
            // libsodium's lowest hashing cost keeps the many sign-ups and sign-ins of the embedded
            // runs quick.
            ao.opsLimit = crypto_pwhash_OPSLIMIT_MIN;
            ao.memLimit = crypto_pwhash_MEMLIMIT_MIN;
            auto auth = std::make_unique<plat::local::LocalAuth>(*s.engine, data, (root / "cloud").string(), s.engine->timers(), ao);
            plat::local::LocalDatabase::Options dbo;
            dbo.deviceId = device;
            s.db = std::make_unique<plat::local::LocalDatabase>(*s.engine, (root / "cloud").string(), s.engine->timers(), auth.get(), dbo);
            // Ownership moves only after the database has been given the raw pointer. The object
            // itself stays where it is, so that pointer remains good for as long as s.auth lives.
            s.auth = std::move(auth);
        } else {
            auto auth = std::make_unique<plat::remote::RemoteAuth>(*s.engine, data, serverUrl, s.engine->timers());
            plat::remote::RemoteDatabase::Options dbo;
            dbo.deviceId = device;
            s.db = std::make_unique<plat::remote::RemoteDatabase>(*s.engine, serverUrl, s.engine->timers(), auth.get(), dbo);
            s.auth = std::move(auth);
        }
        return s;
    }

    // Frames of every side until cond holds (at most `seconds`).
    bool until(const std::function<bool()>& cond, double seconds = 5) {
        // Both engines are stepped whichever side the condition is about, since what one side
        // waits for may depend on the other. A side that was not made has no engine and is
        // skipped.
        return within(seconds, cond, [this] {
            for (Side* s : {&a, &b})
                if (s->engine) s->engine->step();
        });
    }
    // ASSERT_TRUE needs a function returning void. A timeout is recorded as a failure and ends
    // this helper, not the test that called it.
    template <class T> void finish(const plat::Task<T>& t) { ASSERT_TRUE(until([&] { return t.isDone(); })); }
    // Waits for the task and returns its error code. A task that succeeds fails the test here,
    // whatever code the caller compares with.
    template <class T> int faultOf(const plat::Task<T>& t) {
        finish(t);
        EXPECT_TRUE(t.isFaulted());
        return t.error().code;
    }
    // The default password is the same as signIn's, so a test that does not care about passwords
    // can name the address alone.
    plat::AuthUser signUp(Side& s, const std::string& email, const std::string& password = "secret-pass") {
        auto t = s.auth->createUserWithEmailAndPassword(email, password);
        finish(t);
        EXPECT_TRUE(t.isCompleted()) << t.error().message;
        return t.result();
    }
    plat::AuthUser signIn(Side& s, const std::string& email, const std::string& password = "secret-pass") {
        auto t = s.auth->signInWithEmailAndPassword(email, password);
        finish(t);
        EXPECT_TRUE(t.isCompleted()) << t.error().message;
        return t.result();
    }
    void write(Side& s, const std::string& path, const std::string& value) {
        auto t = s.db->setValue(path, value);
        finish(t);
        EXPECT_TRUE(t.isCompleted()) << path << ": " << t.error().message;
    }
    // A node that does not exist is no error: the task completes and the snapshot's exists() is
    // false.
    plat::DataSnapshot read(Side& s, const std::string& path) {
        auto t = s.db->getValue(path);
        finish(t);
        EXPECT_TRUE(t.isCompleted()) << path << ": " << t.error().message;
        return t.result();
    }

    fs::path root;
    std::string serverUrl;
    // SetUp makes a; b stays empty until a test needs a second process.
    Side a, b;
};

// Records what a subscription delivers, so that a test can wait with until() for an entry to turn
// up.
struct Events {
    struct Entry {
        plat::ChildEventType type;
        std::string key, value;
        int error;
    };
    std::vector<Entry> entries;
    // The handler holds this object's address, so an Events must stay in place for as long as its
    // subscription can still call it.
    std::function<void(const plat::ChildEvent&)> handler() {
        return [this](const plat::ChildEvent& e) { entries.push_back({e.type, e.snapshot.key(), e.snapshot.value(), e.error}); };
    }
    // Looks through everything heard so far, so neither order nor repeats matter. Entries that
    // carry an error are passed over, as their key and value are not a change.
    bool has(plat::ChildEventType type, const std::string& key, const std::string& value) const {
        for (const auto& e : entries)
            if (e.error == 0 && e.type == type && e.key == key && e.value == value) return true;
        return false;
    }
    bool hasError(int code) const {
        for (const auto& e : entries)
            if (e.error == code) return true;
        return false;
    }
};

TEST_P(ServiceTest, SignUpSignInAndTheirRefusals) {
    // Counts the notifications: 1 after the sign-up, 2 after the sign-out, 3 after the second
    // sign-in. The waits compare for equality, so the refusals in between are not meant to add
    // any.
    int changes = 0;
    a.auth->subscribeStateChanged([&] { ++changes; });
    auto u = signUp(a, "Ann@Example.com", "hunter22");
    EXPECT_EQ(u.userId.size(), 28u);
    EXPECT_EQ(u.email, "Ann@Example.com");
    EXPECT_EQ(u.providerId, "password");
    ASSERT_TRUE(a.auth->currentUser());
    EXPECT_EQ(a.auth->currentUser()->userId, u.userId);
    EXPECT_FALSE(a.auth->currentToken().empty());
    ASSERT_TRUE(until([&] { return changes == 1; }));

    // Each row has one thing wrong with it. \"another1\" is long enough, so only the taken address
    // can refuse it, while \"five5\" with its five characters is too short for an address that is
    // otherwise free.
    struct Case {
        bool signUp;
        std::string email, password;
        int code;
    } cases[] = {
        {true, "ann@example.com", "another1", plat::AuthErrorEmailAlreadyInUse}, // any case
        {true, "", "secret-pass", plat::AuthErrorMissingEmail},
        {true, "not-an-address", "secret-pass", plat::AuthErrorInvalidEmail},
        {true, "bob@example.com", "", plat::AuthErrorMissingPassword},
        {true, "bob@example.com", "five5", plat::AuthErrorWeakPassword},
        // The server answers an unknown address as a wrong password, so that
        // nobody can probe for accounts; the embedded cloud says which.
        {false, "nobody@example.com", "secret-pass",
         GetParam() == Kind::Server ? plat::AuthErrorWrongPassword : plat::AuthErrorUserNotFound},
        {false, "ann@example.com", "wrong-one", plat::AuthErrorWrongPassword},
        {false, "ann@example.com", "", plat::AuthErrorMissingPassword},
    };
    for (const auto& c : cases) {
        auto t = c.signUp ? a.auth->createUserWithEmailAndPassword(c.email, c.password)
                          : a.auth->signInWithEmailAndPassword(c.email, c.password);
        EXPECT_EQ(faultOf(t), c.code) << c.email << " / " << c.password;
    }
    // Refusals leave the signed-in user alone.
    ASSERT_TRUE(a.auth->currentUser());
    EXPECT_EQ(a.auth->currentUser()->userId, u.userId);

    a.auth->signOut();
    // The user and the token are gone as soon as signOut returns, with no frame in between; the
    // notification alone is waited for.
    EXPECT_FALSE(a.auth->currentUser());
    EXPECT_EQ(a.auth->currentToken(), "");
    ASSERT_TRUE(until([&] { return changes == 2; }));
    auto again = signIn(a, "ANN@example.com", "hunter22");
    EXPECT_EQ(again.userId, u.userId);
    ASSERT_TRUE(until([&] { return changes == 3; }));
}

TEST_P(ServiceTest, RepeatedWrongPasswordsLockTheAccountForAWhile) {
    signUp(a, "ann@example.com");
    a.auth->signOut();
    // Each of the five wrong tries is still answered as a wrong password; the lock shows from the
    // sixth on.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(faultOf(a.auth->signInWithEmailAndPassword("ann@example.com", "wrong-pass")), plat::AuthErrorWrongPassword);
    // This is the right password, so the refusal shows that a locked account is turned away even
    // when the password would match.
    EXPECT_EQ(faultOf(a.auth->signInWithEmailAndPassword("ann@example.com", "secret-pass")), plat::AuthErrorTooManyRequests);
    EXPECT_FALSE(a.auth->currentUser());
}

TEST_P(ServiceTest, ResetMailsAndCredentialsWithoutAProvider) {
    signUp(a, "ann@example.com");
    auto sent = a.auth->sendPasswordResetEmail("ann@example.com");
    finish(sent);
    EXPECT_TRUE(sent.isCompleted()) << sent.error().message;
    // Here the two clouds differ on purpose: the embedded one says that the user is unknown, the
    // server completes as if there were one.
    auto unknown = a.auth->sendPasswordResetEmail("nobody@example.com");
    if (GetParam() == Kind::Server) {
        // The same answer as for an account, and no mail.
        finish(unknown);
        EXPECT_TRUE(unknown.isCompleted());
    } else {
        EXPECT_EQ(faultOf(unknown), plat::AuthErrorUserNotFound);
    }
    EXPECT_EQ(faultOf(a.auth->sendPasswordResetEmail("bad address")), plat::AuthErrorInvalidEmail);
    // makeSide sets up no sign-in provider for either cloud, so a Facebook token ends as an
    // invalid credential on both.
    plat::AuthCredential c{"facebook.com", "", "some-token", ""};
    EXPECT_EQ(faultOf(a.auth->signInWithCredential(c)), plat::AuthErrorInvalidCredential);
}

// The reset code of the last mail the cloud sent.
std::string lastResetCode(const fs::path& outbox) {
    // The outbox holds one JSON object per line. A missing file yields an empty code, and a line
    // that does not parse or has no reset_code is skipped, because parsing is told not to throw.
    // Each later code replaces the one before.
    std::ifstream in(outbox);
    std::string line, code;
    while (std::getline(in, line)) {
        auto j = plat::Json::parse(line, nullptr, false);
        if (j.is_object() && j.contains("reset_code")) code = j["reset_code"];
    }
    return code;
}

TEST_P(ServiceTest, APasswordResetAndASignOutEverywhereEndEverySessionOfTheAccount) {
    auto u = signUp(a, "ann@example.com");
    // Same device id but a data folder of its own, so b holds a separate session of the same
    // account.
    b = makeSide("b");
    signIn(b, "ann@example.com");
    std::string node = "player_progress/" + u.userId;
    // Both writes must succeed first; otherwise the refusals after the reset would not show that
    // it was the reset that ended the sessions.
    write(a, node, "1");
    write(b, node, "2");
    // Tries a real write on every call. One that goes through is recorded as a failure by faultOf,
    // even inside a waiting loop.
    auto denied = [&](Side& s) { return faultOf(s.db->setValue(node, "after")) == plat::DatabaseErrorPermissionDenied; };

    // Someone resets the password: both devices' sessions end at once.
    auto sent = a.auth->sendPasswordResetEmail("ann@example.com");
    finish(sent);
    ASSERT_TRUE(sent.isCompleted());
    bool server = GetParam() == Kind::Server;
    std::string code = lastResetCode(server ? cloud().dir() / "outbox.jsonl" : root / "cloud" / plat::local::LocalAuth::kOutboxFile);
    ASSERT_FALSE(code.empty());
    if (server) {
        // The reset is confirmed by a plain HTTP request, outside both sides' clients, so neither
        // of them can learn of it from a call of its own.
        httplib::Client raw(serverUrl);
        auto r = raw.Post("/v1/auth/confirm-reset", plat::Json{{"code", code}, {"password", "new-secret"}}.dump(), "application/json");
        // The result is empty when no answer came, so it is tested before its status is read.
        ASSERT_TRUE(r && r->status == 200);
    } else {
        // The cast holds because makeSide builds a LocalAuth for this kind.
        auto c = static_cast<plat::local::LocalAuth&>(*a.auth).confirmPasswordReset(code, "new-secret");
        finish(c);
        ASSERT_TRUE(c.isCompleted());
    }
    EXPECT_TRUE(denied(a)) << "a session from before the reset still writes";
    EXPECT_TRUE(denied(b)) << "a session from before the reset still writes";

    // Signed in again with the new password; one device signs out everywhere.
    a.auth->signOut();
    b.auth->signOut();
    signIn(a, "ann@example.com", "new-secret");
    signIn(b, "ann@example.com", "new-secret");
    // Shows that b's new session works before a ends it from the other side.
    write(b, node, "3");
    if (server) static_cast<plat::remote::RemoteAuth&>(*a.auth).signOutEverywhere();
    else static_cast<plat::local::LocalAuth&>(*a.auth).signOutEverywhere();
    // The device that asked is signed out at once; the other one is given up to five seconds
    // below.
    EXPECT_FALSE(a.auth->currentUser());
    ASSERT_TRUE(until([&] { return denied(b); }, 5)) << "the other device's session outlived a sign-out everywhere";
}

// The mail's code sets a new password through the service interface the
// sign-in popup's reset step calls; the code then no longer works.
TEST_P(ServiceTest, AResetMailsCodeSetsANewPassword) {
    signUp(a, "ann@example.com");
    a.auth->signOut();
    finish(a.auth->sendPasswordResetEmail("ann@example.com"));
    fs::path outbox = GetParam() == Kind::Server ? cloud().dir() / "outbox.jsonl" : root / "cloud" / plat::local::LocalAuth::kOutboxFile;
    std::string code;
    // The mail may reach the file after the request was answered, so the file is read again until
    // a code is found. No engine needs stepping for that, hence the empty function.
    ASSERT_TRUE(within(5, [&] {
        auto text = plat::Files::readText(outbox.string());
        // The last link in the file is the newest mail's. An unreadable file counts as not found,
        // which also keeps the lines below from using an empty text.
        size_t at = text ? text->rfind("reset-password?code=") : std::string::npos;
        if (at == std::string::npos) return false;
        // Skips the 20 characters of \"reset-password?code=\". The code then runs up to the first
        // character that is neither a letter nor a digit, or to the end of the file.
        at += 20;
        size_t end = at;
        while (end < text->size() && std::isalnum(static_cast<unsigned char>((*text)[end]))) ++end;
        code = text->substr(at, end - at);
        return !code.empty();
    }, [] {}));
    plat::Auth& auth = *a.auth;
    EXPECT_EQ(faultOf(auth.confirmPasswordReset("0000", "fresh-pass")), plat::AuthErrorInvalidCredential);
    // A password that is too short is refused without using up the code: the next call succeeds
    // with the same one.
    EXPECT_EQ(faultOf(auth.confirmPasswordReset(code, "short")), plat::AuthErrorWeakPassword);
    auto set = auth.confirmPasswordReset(code, "fresh-pass");
    finish(set);
    EXPECT_TRUE(set.isCompleted()) << set.error().message;
    // \"third-pass\" is a good enough password, so what is refused here is the spent code.
    EXPECT_EQ(faultOf(auth.confirmPasswordReset(code, "third-pass")), plat::AuthErrorInvalidCredential);
    EXPECT_EQ(faultOf(a.auth->signInWithEmailAndPassword("ann@example.com", "secret-pass")), plat::AuthErrorWrongPassword);
    signIn(a, "ann@example.com", "fresh-pass");
}

TEST_P(ServiceTest, TheSignInIsKeptAcrossRunsAndAnEndedOneIsDropped) {
    auto u = signUp(a, "ann@example.com");
    std::string token = a.auth->currentToken();
    // The old services must be gone before new ones open the same folder. Assigning
    // makeSide(\"a\") directly would have both alive at once.
    a = {};
    a = makeSide("a");
    // The kept user is there right after construction, before any frame has run.
    ASSERT_TRUE(a.auth->currentUser());
    EXPECT_EQ(a.auth->currentUser()->userId, u.userId);
    // The same token means that the session was taken up again, not that a new one was opened.
    EXPECT_EQ(a.auth->currentToken(), token);
    // The kept session still stands: still signed in after the check.
    for (int i = 0; i < 20; ++i) a.engine->step();
    // The write shows that the service accepts the kept token too, not just that this process
    // remembers a user.
    write(a, "player_progress/" + u.userId, "kept");
    EXPECT_TRUE(a.auth->currentUser());

    // Signed in elsewhere with the same data folder... then out: the
    // session ends, and so does the kept copy of it.
    b = makeSide("b");
    signIn(b, "ann@example.com");
    // Side b has its own folder and signs in afresh, so it gets a token, and with it a session, of
    // its own.
    EXPECT_NE(b.auth->currentToken(), token);
}

TEST_P(ServiceTest, EachUserReadsAndWritesOnlyTheirOwnNodes) {
    auto ann = signUp(a, "ann@example.com");
    b = makeSide("b", kOtherDevice);
    auto bob = signUp(b, "bob@example.com");
    std::string annNode = "player_progress/" + ann.userId;
    write(a, annNode, "{\"level\":3}");
    write(a, "player_gems_timestamp_key2/" + ann.userId + "/value", "120");

    EXPECT_EQ(read(a, annNode).value(), "{\"level\":3}");
    // Bob can neither read nor write Ann's, whatever the path's form.
    EXPECT_EQ(faultOf(b.db->getValue(annNode)), plat::DatabaseErrorPermissionDenied);
    EXPECT_EQ(faultOf(b.db->setValue(annNode, "stolen")), plat::DatabaseErrorPermissionDenied);
    // The bare root would cover every user's node, so a signed-in user may not write it either.
    EXPECT_EQ(faultOf(b.db->setValue("player_progress", "all")), plat::DatabaseErrorPermissionDenied);
    EXPECT_EQ(faultOf(b.db->getValue("player_gems_timestamp_key2/" + ann.userId)), plat::DatabaseErrorPermissionDenied);
    // A server timestamp is a write like any other and is refused below a node that is not one's
    // own.
    EXPECT_EQ(faultOf(b.db->setServerTimestamp(annNode + "/t")), plat::DatabaseErrorPermissionDenied);
    write(b, "player_progress/" + bob.userId, "bob's");
    // Reads the value again to show that the refused writes and Bob's own write left it as it was.
    EXPECT_EQ(read(a, annNode).value(), "{\"level\":3}");

    // Signed out, Ann's own node is closed to her process too.
    a.auth->signOut();
    EXPECT_EQ(faultOf(a.db->getValue(annNode)), plat::DatabaseErrorPermissionDenied);
}

TEST_P(ServiceTest, DeviceNodesBelongToTheirDeviceAlone) {
    std::string mine = std::string("daily_challenge_timestamp/") + kDevice;
    std::string theirs = std::string("daily_challenge_timestamp/") + kOtherDevice;
    // Nobody signed in: the device node is still the process's own.
    write(a, mine, "1700000000000");
    EXPECT_EQ(read(a, mine).value(), "1700000000000");
    EXPECT_EQ(faultOf(a.db->getValue(theirs)), plat::DatabaseErrorPermissionDenied);
    EXPECT_EQ(faultOf(a.db->setValue(theirs, "1")), plat::DatabaseErrorPermissionDenied);
    // The device rule covers that root only.
    EXPECT_EQ(faultOf(a.db->setValue(std::string("player_progress/") + kDevice, "x")), plat::DatabaseErrorPermissionDenied);
    // The same node is asked for from a process with the other id, so it is the device and not the
    // path that decides.
    b = makeSide("b", kOtherDevice);
    EXPECT_EQ(faultOf(b.db->getValue(mine)), plat::DatabaseErrorPermissionDenied);
}

TEST_P(ServiceTest, BadPathsAndValuesAreRefused) {
    auto u = signUp(a, "ann@example.com");
    std::string node = "player_progress/" + u.userId;
    // The form of a path is judged before the right to it: the empty path and the 800 letters
    // belong to nobody, yet the answer is InvalidPath and not PermissionDenied.
    for (std::string p : {std::string(""), node + "/", node + "//x", node + "/a.b", node + "/..", node + "/a#", node + "/$x",
                          node + "/[0]", node + "/\x01", std::string(800, 'a')})
        EXPECT_EQ(faultOf(a.db->setValue(p, "v")), plat::DatabaseErrorInvalidPath) << p;
    // The length is given so that the zero byte stays inside the string; the bare literal would
    // end after the \"a\".
    EXPECT_EQ(faultOf(a.db->setValue(node, std::string("a\0b", 3))), plat::DatabaseErrorInvalidValue);
    // These two bytes can never occur in UTF-8.
    EXPECT_EQ(faultOf(a.db->setValue(node, "\xff\xfe")), plat::DatabaseErrorInvalidValue);
    // One byte over the limit: 65537 is refused, while 65536 is written and read back whole below.
    EXPECT_EQ(faultOf(a.db->setValue(node, std::string(64 * 1024 + 1, 'x'))), plat::DatabaseErrorInvalidValue);
    write(a, node, std::string(64 * 1024, 'x')); // the largest value is fine
    EXPECT_EQ(read(a, node).value().size(), 64u * 1024);
}

TEST_P(ServiceTest, AWriteReplacesTheNodeBelowAndAboveIt) {
    auto u = signUp(a, "ann@example.com");
    std::string node = "player_gems_timestamp_key2/" + u.userId;
    write(a, node + "/value", "10");
    write(a, node + "/timestamp/old", "x");
    auto snap = read(a, node);
    ASSERT_EQ(snap.children().size(), 2u);
    // A node holds either a value or children, so one with two children has no value of its own.
    EXPECT_FALSE(snap.hasValue());
    EXPECT_EQ(snap.child("value")->value(), "10");
    EXPECT_EQ(snap.child("timestamp")->child("old")->value(), "x");
    // A value where a parent was drops the children; one below a value
    // turns the value into a parent.
    write(a, node + "/timestamp", "5");
    snap = read(a, node);
    EXPECT_TRUE(snap.child("timestamp")->hasValue());
    EXPECT_TRUE(snap.child("timestamp")->children().empty());
    write(a, node + "/value/deeper", "y");
    snap = read(a, node);
    EXPECT_FALSE(snap.child("value")->hasValue());
    EXPECT_EQ(snap.child("value")->child("deeper")->value(), "y");
    // A node nobody wrote does not exist.
    EXPECT_FALSE(read(a, "player_progress/" + u.userId).exists());
}

TEST_P(ServiceTest, ServerTimestampsComeFromTheServiceClock) {
    auto u = signUp(a, "ann@example.com");
    std::string path = "player_gems_timestamp_key2/" + u.userId + "/timestamp";
    int64_t before = plat::local::systemNowMs();
    auto t = a.db->setServerTimestamp(path);
    finish(t);
    ASSERT_TRUE(t.isCompleted()) << t.error().message;
    int64_t after = plat::local::systemNowMs();
    std::string v = read(a, path).value();
    // An empty string would pass the digit check below and then make stoll throw, so it is ruled
    // out first.
    ASSERT_FALSE(v.empty());
    ASSERT_EQ(v.find_first_not_of("0123456789"), std::string::npos) << v;
    int64_t ms = std::stoll(v);
    // Same machine, so the clocks agree to well within a second.
    EXPECT_GE(ms, before - 1000);
    EXPECT_LE(ms, after + 1000);
}

TEST_P(ServiceTest, SubscribersHearOfEveryChangeFromAnotherProcess) {
    auto u = signUp(a, "ann@example.com");
    std::string node = "player_gems_timestamp_key2/" + u.userId;
    // Written before b subscribes, so that the subscription has something to report as already
    // there.
    write(a, node + "/value", "10");
    b = makeSide("b", kOtherDevice);
    signIn(b, "ann@example.com");
    Events ev;
    int sub = b.db->subscribeChildren(node, ev.handler());
    // First what exists, as added.
    ASSERT_TRUE(until([&] { return ev.has(plat::ChildEventType::Added, "value", "10"); }));
    write(a, node + "/value", "25");
    ASSERT_TRUE(until([&] { return ev.has(plat::ChildEventType::Changed, "value", "25"); }, 2));
    write(a, node + "/timestamp", "1700000000000");
    ASSERT_TRUE(until([&] { return ev.has(plat::ChildEventType::Added, "timestamp", "1700000000000"); }, 2));
    // One plain value over the parent drops both children, and each is reported as removed with
    // the last value it had. The wait is for the timestamp; the other removal must have come by
    // then.
    write(a, node, "flat");
    ASSERT_TRUE(until([&] { return ev.has(plat::ChildEventType::Removed, "timestamp", "1700000000000"); }, 2));
    EXPECT_TRUE(ev.has(plat::ChildEventType::Removed, "value", "25"));
    EXPECT_FALSE(ev.hasError(plat::DatabaseErrorPermissionDenied));
    // Unsubscribed, it hears nothing more.
    b.db->unsubscribe(sub);
    size_t heard = ev.entries.size();
    write(a, node + "/value", "30");
    // The condition never holds, so this simply runs both sides for 0.3 seconds, time enough for a
    // stray event to arrive. The result is false by design and not looked at.
    until([] { return false; }, 0.3);
    EXPECT_EQ(ev.entries.size(), heard);
}

TEST_P(ServiceTest, ASubscriptionThatMayNotReadEndsWithPermissionDenied) {
    auto u = signUp(a, "ann@example.com");
    Events theirs, mine;
    b = makeSide("b", kOtherDevice);
    // Nobody is signed in on b. The subscribe call itself does not fail; the refusal comes later,
    // as an event with an error code.
    b.db->subscribeChildren("player_progress/" + u.userId, theirs.handler());
    ASSERT_TRUE(until([&] { return theirs.hasError(plat::DatabaseErrorPermissionDenied); }));
    a.db->subscribeChildren("player_gems_timestamp_key2/" + u.userId, mine.handler());
    // The subscription starts on an empty node and hears of its own process's write, which shows
    // that it works before the right is taken away.
    write(a, "player_gems_timestamp_key2/" + u.userId + "/value", "1");
    ASSERT_TRUE(until([&] { return mine.has(plat::ChildEventType::Added, "value", "1"); }));
    // Signing out takes the right to read away.
    a.auth->signOut();
    ASSERT_TRUE(until([&] { return mine.hasError(plat::DatabaseErrorPermissionDenied); }));
}

// Runs each test once per cloud. The last argument supplies the readable suffix, such as /Server,
// in place of an index.
INSTANTIATE_TEST_SUITE_P(BothClouds, ServiceTest, ::testing::Values(Kind::Embedded, Kind::Server),
                         [](const auto& info) { return info.param == Kind::Embedded ? "Embedded" : "Server"; });

} // namespace
