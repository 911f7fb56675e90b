/*
 * Exercises an email-and-password and provider login service against real files in two folders.
 * The cloud folder holds accounts, sessions and the reset outbox, which several services may
 * share; the data folder remembers who is signed in on one device, so a second data folder over
 * the same cloud plays another device. Each request returns a task that the tests drive to its end
 * with finish or faultOf before judging it, while state handlers run only as engine frames are
 * stepped. Time moves in two ways, through frame steps and through the adjustable clockMs, and the
 * expiry tests depend on which one they move.
 */
#include <sys/stat.h>

#include "cloud_fixture.h"
#include "platform/files.h"
#include "platform/json.h"

using namespace cloudtest;
using plat::local::LocalAuth;

namespace {

// The handler belongs to the service object made in SetUp. A test that resets auth and calls
// startAuth again must subscribe anew if it wants to count events, as the removed-account test
// does with its own counter.
class AuthTest : public CloudFixture {
protected:
    void SetUp() override {
        CloudFixture::SetUp();
        startAuth();
        changes = 0;
        auth->subscribeStateChanged([this] { ++changes; });
    }
    // Reads the outbox as one JSON document per line, in file order, so back() is the mail written
    // last. Lines that do not parse are skipped, which means a size check also proves that the
    // mail was valid JSON.
    std::vector<plat::Json> outbox() {
        std::vector<plat::Json> out;
        std::string text = fileText(cloud + "/" + LocalAuth::kOutboxFile);
        size_t start = 0;
        while (start < text.size()) {
            size_t end = text.find('\n', start);
            // For a last line without a newline, end is npos and the length is huge, but substr
            // cuts it at the end of the text. With "A\nB" the first pass takes "A" and moves start
            // to 2; the second takes "B" and sets start to 3, the size, which ends the loop.
            auto doc = plat::parseJson(text.substr(start, end - start));
            if (doc.value) out.push_back(*doc.value);
            start = end == std::string::npos ? text.size() : end + 1;
        }
        return out;
    }
    int changes = 0;
};

// A login provider that vouches for the tokens it was told about.
class TestProvider : public LocalAuth::CredentialVerifier {
public:
    std::map<std::string, LocalAuth::VerifiedIdentity> known; // token to person
    // Records each credential before the lookup, refused ones included, so a test can see both
    // what reached the provider and how often.
    std::vector<plat::AuthCredential> asked;
    std::optional<LocalAuth::VerifiedIdentity> verify(const plat::AuthCredential& c) override {
        asked.push_back(c);
        // An access token is looked up as it is; without one the key joins the id token and the
        // nonce. "id-token" with "nonce-1" finds "id-token|nonce-1", while the same token with
        // "nonce-2" finds nothing, which is how a nonce mismatch is played.
        auto it = known.find(c.accessToken.empty() ? c.idToken + "|" + c.rawNonce : c.accessToken);
        // An empty answer is the provider's refusal; the service must turn it into
        // AuthErrorInvalidCredential.
        if (it == known.end()) return std::nullopt;
        return it->second;
    }
};

} // namespace

TEST_F(AuthTest, SignUpSignsTheNewUserInAndTellsTheMainThread) {
    EXPECT_FALSE(auth->currentUser());
    EXPECT_EQ(auth->currentToken(), "");
    auto t = auth->createUserWithEmailAndPassword("Ann@Example.com", "hunter22");
    finish(t);
    ASSERT_TRUE(t.isCompleted()) << t.error().message;
    auto u = auth->currentUser();
    ASSERT_TRUE(u);
    EXPECT_EQ(u->userId, t.result().userId);
    // The address comes back as it was typed, capitals included, although matching at sign-in
    // ignores case.
    EXPECT_EQ(u->email, "Ann@Example.com");
    EXPECT_EQ(u->providerId, "password");
    EXPECT_EQ(u->userId.size(), 28u);
    EXPECT_FALSE(auth->currentToken().empty());
    // Handlers run from the frame loop, once per change.
    engine->steps(3);
    EXPECT_EQ(changes, 1);

    // Ids are not handed out twice.
    auth->signOut();
    auto second = signUp("bob@example.com");
    EXPECT_NE(second.userId, u->userId);
}

TEST_F(AuthTest, PasswordsAreKeptAsArgon2idDigestsOnly) {
    signUp("ann@example.com", "correct horse battery");
    // A second connection to the same database, opened while the service still runs, shows what
    // was really stored.
    plat::local::CloudStore s(cloud);
    std::string why;
    ASSERT_TRUE(s.open(why));
    auto st = s.prepare("SELECT password_hash FROM users");
    ASSERT_TRUE(st.next());
    // Searching backwards from position 0 can match only at the start, so this is a prefix test: a
    // digest with the marker further in would give npos, not 0.
    EXPECT_EQ(st.text(0)->rfind("$argon2id$", 0), 0u);
    s.close();
    // Only their owner may read the digests.
    struct stat mode {};
    ASSERT_EQ(::stat((cloud + "/cloud.db").c_str(), &mode), 0);
    // The mask drops the file type bits that st_mode also carries; what is left must be read and
    // write for the owner and nothing for anyone else.
    EXPECT_EQ(mode.st_mode & 0777, 0600u);
    auth.reset();
    // SQLite may hold recent writes in its write-ahead file before they reach the database, so
    // both files are searched for the plain password.
    for (const char* f : {"/cloud.db", "/cloud.db-wal"}) {
        std::string bytes = fileText(cloud + f);
        EXPECT_EQ(bytes.find("correct horse battery"), std::string::npos) << f;
    }
    EXPECT_EQ(fileText(dataDir + "/" + LocalAuth::kUserFile).find("correct horse"), std::string::npos);
}

TEST_F(AuthTest, TheSignInIsKeptAcrossRunsPerDataFolder) {
    auto u = signUp("ann@example.com");
    // Taken before the restart, because the same token must come back from the data folder rather
    // than a new one being issued.
    std::string token = auth->currentToken();
    struct stat st {};
    ASSERT_EQ(::stat((dataDir + "/" + LocalAuth::kUserFile).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    auth.reset();
    startAuth();
    // Known at once, before any frame: the first state check reports it.
    ASSERT_TRUE(auth->currentUser());
    EXPECT_EQ(auth->currentUser()->userId, u.userId);
    EXPECT_EQ(auth->currentUser()->email, "ann@example.com");
    EXPECT_EQ(auth->currentToken(), token);
    // These frames let the restarted service check the kept session against the cloud; a session
    // that still stands must survive that.
    engine->steps(5);
    EXPECT_TRUE(auth->currentUser());

    // Another data folder is another device: nobody signed in there.
    fs::create_directories(root / "data2");
    LocalAuth other(*engine, (root / "data2").string(), cloud, engine->timers(), authOptions());
    EXPECT_FALSE(other.currentUser());
}

TEST_F(AuthTest, AKeptSignInWhoseAccountWasRemovedEnds) {
    auto u = signUp("ann@example.com");
    auth.reset();
    {
        // The inner scope closes this connection before the service starts again. The rows are
        // removed while no service is running, so the change can only be noticed at the next
        // start.
        plat::local::CloudStore s(cloud);
        std::string why;
        ASSERT_TRUE(s.open(why));
        ASSERT_TRUE(s.prepare("DELETE FROM sessions").run());
        ASSERT_TRUE(s.prepare("DELETE FROM users").run());
    }
    startAuth();
    int seen = 0;
    auth->subscribeStateChanged([&] { ++seen; });
    // The kept user is taken from the data folder at first and is reported before the cloud has
    // been asked. The frames that follow bring the check that ends the sign-in, with a single
    // event.
    EXPECT_TRUE(auth->currentUser());
    engine->steps(3);
    EXPECT_FALSE(auth->currentUser());
    EXPECT_EQ(seen, 1);
    // The remembered sign-in has to go too, or the next run would report the removed user again.
    EXPECT_FALSE(plat::Files::exists(dataDir + "/" + LocalAuth::kUserFile));
}

TEST_F(AuthTest, ASignInEndedElsewhereSignsThisProcessOutWithinAMinute) {
    auto u = signUp("ann@example.com");
    // Delivers the sign-up event first, so that the later count of 2 can only come from the forced
    // sign-out.
    engine->steps(2);
    ASSERT_EQ(changes, 1);
    {
        plat::local::CloudStore s(cloud);
        std::string why;
        ASSERT_TRUE(s.open(why));
        ASSERT_TRUE(plat::local::removeUser(s, u.userId));
    }
    // Fifty frames of one second stay inside the one-minute check interval, so the removal goes
    // unnoticed. The next 15 bring the total to 65 seconds and past the check.
    engine->steps(50, 1.0f);
    EXPECT_TRUE(auth->currentUser()); // not checked yet
    engine->steps(15, 1.0f);
    EXPECT_FALSE(auth->currentUser());
    EXPECT_EQ(changes, 2);
}

TEST_F(AuthTest, ASessionUnusedForItsLifetimeEndsAndOneInUseLivesOn) {
    const int64_t lifetime = LocalAuth::Options{}.sessionLifetimeMs;
    signUp("ann@example.com");
    // A second device of Ann's, then left unused.
    fs::create_directories(root / "data2");
    auto laid = std::make_unique<LocalAuth>(*engine, (root / "data2").string(), cloud, engine->timers(), authOptions());
    // "secret-pass" is the password signUp uses when a test gives none.
    auto t = laid->signInWithEmailAndPassword("ann@example.com", "secret-pass");
    finish(t);
    ASSERT_TRUE(t.isCompleted());
    // Closes the device without signing out, so its session stays in the cloud and its data folder
    // still remembers Ann.
    laid.reset();
    // This process plays on past the lifetime, checked every minute.
    for (int i = 0; i < 3; ++i) {
        *clockMs += lifetime / 2;
        engine->steps(65, 1.0f);
        ASSERT_TRUE(auth->currentUser()) << "a session in use ended";
    }
    laid = std::make_unique<LocalAuth>(*engine, (root / "data2").string(), cloud, engine->timers(), authOptions());
    engine->steps(3);
    EXPECT_FALSE(laid->currentUser()) << "a session unused for its lifetime still stands";
    EXPECT_TRUE(auth->currentUser());
}

// A cloud file that is no database is set aside and a fresh one started:
// the session it held is gone with it, so the kept sign-in ends; the player
// signs up again and the game's own files fill the new records.
TEST_F(AuthTest, AKeptSignInOfADamagedCloudEndsAndTheDamagedFileIsKept) {
    signUp("ann@example.com");
    auth.reset();
    // The side files go as well, so that SQLite finds nothing left over from the old database to
    // apply to the file that replaces it.
    for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(cloud + "/cloud.db" + suffix);
    // A run of 'x' bytes lacks the header every SQLite database starts with, so it cannot be
    // opened as one.
    ASSERT_TRUE(plat::Files::writeAtomic(cloud + "/cloud.db", std::string(8192, 'x')));
    startAuth();
    engine->steps(5);
    EXPECT_FALSE(auth->currentUser());
    // The damaged file must be moved aside byte for byte, so that whatever it held can still be
    // looked at.
    EXPECT_EQ(plat::Files::readText(cloud + "/cloud.db.corrupt"), std::string(8192, 'x'));
    auto again = auth->createUserWithEmailAndPassword("ann@example.com", "secret-pass");
    ASSERT_TRUE(engine->stepUntil([&] { return again.isDone(); }, 600));
    EXPECT_TRUE(again.isCompleted());
}

TEST_F(AuthTest, SignOutForgetsTheUserHereOnly) {
    signUp("ann@example.com");
    engine->steps(2);
    auth->signOut();
    // Signing out takes effect at once, before any frame; only the event waits for the frame loop.
    EXPECT_FALSE(auth->currentUser());
    EXPECT_EQ(auth->currentToken(), "");
    EXPECT_FALSE(plat::Files::exists(dataDir + "/" + LocalAuth::kUserFile));
    engine->steps(2);
    // One event for the sign-up and one for the sign-out.
    EXPECT_EQ(changes, 2);
    auth->signOut(); // nobody to sign out: no event
    engine->steps(2);
    EXPECT_EQ(changes, 2);
    // The account stays.
    auto again = auth->signInWithEmailAndPassword("ann@example.com", "secret-pass");
    finish(again);
    EXPECT_TRUE(again.isCompleted());
}

TEST_F(AuthTest, SignInChecksThePasswordAndTheAddressIgnoringCase) {
    auto u = signUp("ann@example.com", "right-one");
    auth->signOut();
    auto t = auth->signInWithEmailAndPassword("ANN@example.COM", "right-one");
    finish(t);
    ASSERT_TRUE(t.isCompleted());
    EXPECT_EQ(t.result().userId, u.userId);
    EXPECT_EQ(auth->currentUser()->userId, u.userId);
    auth->signOut();
    // Only the address ignores case; a password that differs in one capital is wrong.
    EXPECT_EQ(faultOf(auth->signInWithEmailAndPassword("ann@example.com", "Right-one")), plat::AuthErrorWrongPassword);
    EXPECT_FALSE(auth->currentUser());
}

TEST_F(AuthTest, EveryFormErrorHasItsCode) {
    signUp("taken@example.com");
    auth->signOut();
    struct Case {
        const char* what;
        std::string email, password;
        int signUpCode, signInCode;
    };
    const std::vector<Case> cases = {
        {"address in use", "taken@example.com", "another-pass", plat::AuthErrorEmailAlreadyInUse, plat::AuthErrorWrongPassword},
        {"in use in other case", "TAKEN@example.com", "another-pass", plat::AuthErrorEmailAlreadyInUse, plat::AuthErrorWrongPassword},
        {"no at", "plainaddress", "secret-pass", plat::AuthErrorInvalidEmail, plat::AuthErrorInvalidEmail},
        {"no domain dot", "a@b", "secret-pass", plat::AuthErrorInvalidEmail, plat::AuthErrorInvalidEmail},
        {"empty local part", "@example.com", "secret-pass", plat::AuthErrorInvalidEmail, plat::AuthErrorInvalidEmail},
        {"two ats", "a@b@example.com", "secret-pass", plat::AuthErrorInvalidEmail, plat::AuthErrorInvalidEmail},
        {"a space", "a b@example.com", "secret-pass", plat::AuthErrorInvalidEmail, plat::AuthErrorInvalidEmail},
        {"a trailing space", "a@example.com ", "secret-pass", plat::AuthErrorInvalidEmail, plat::AuthErrorInvalidEmail},
        {"double dot", "a@example..com", "secret-pass", plat::AuthErrorInvalidEmail, plat::AuthErrorInvalidEmail},
        {"five characters", "new@example.com", "12345", plat::AuthErrorWeakPassword, plat::AuthErrorUserNotFound},
        {"five two-byte characters", "new@example.com", "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9", plat::AuthErrorWeakPassword,
         plat::AuthErrorUserNotFound},
        {"missing password", "new@example.com", "", plat::AuthErrorMissingPassword, plat::AuthErrorMissingPassword},
        {"missing address", "", "secret-pass", plat::AuthErrorMissingEmail, plat::AuthErrorMissingEmail},
        {"unknown address", "nobody@example.com", "secret-pass", -1, plat::AuthErrorUserNotFound},
    };
    for (const auto& c : cases) {
        // A code of -1 skips the sign-up: for the unknown address it would succeed and create the
        // very account that sign-in must not find.
        if (c.signUpCode >= 0) {
            EXPECT_EQ(faultOf(auth->createUserWithEmailAndPassword(c.email, c.password)), c.signUpCode) << c.what;
        }
        EXPECT_EQ(faultOf(auth->signInWithEmailAndPassword(c.email, c.password)), c.signInCode) << c.what;
        EXPECT_FALSE(auth->currentUser()) << c.what;
    }
    // Six characters are enough.
    auto ok = auth->createUserWithEmailAndPassword("six@example.com", "123456");
    finish(ok);
    EXPECT_TRUE(ok.isCompleted());
}

TEST_F(AuthTest, RepeatedWrongPasswordsLockTheAccountForAWhile) {
    signUp("ann@example.com", "right-one");
    auth->signOut();
    auto attempt = [&](const char* pw) { return auth->signInWithEmailAndPassword("ann@example.com", pw); };
    // A right password in between starts the count again.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(faultOf(attempt("wrong")), plat::AuthErrorWrongPassword);
    // Without a fresh count after this success, the four failures before it would bring the lock
    // on at the first wrong password of the next loop, and its later attempts would get a
    // different error.
    auto ok = attempt("right-one");
    finish(ok);
    ASSERT_TRUE(ok.isCompleted());
    auth->signOut();
    // The fifth failure sets the lock but is itself still answered as a wrong password; only the
    // attempt after it is turned away.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(faultOf(attempt("wrong")), plat::AuthErrorWrongPassword);
    // Locked: even the right password is refused, without being tried.
    EXPECT_EQ(faultOf(attempt("right-one")), plat::AuthErrorTooManyRequests);
    // At 29 seconds the lock holds and at 31 it is over, so the first lockout ends between the
    // two. The refused attempts in between do not prolong it.
    clockMs->fetch_add(29'000);
    EXPECT_EQ(faultOf(attempt("right-one")), plat::AuthErrorTooManyRequests);
    clockMs->fetch_add(2'000);
    // The next lockout lasts twice as long.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(faultOf(attempt("wrong")), plat::AuthErrorWrongPassword);
    // The second lockout still holds after 31 seconds, when the first would have ended, and is
    // over after 61.
    clockMs->fetch_add(31'000);
    EXPECT_EQ(faultOf(attempt("right-one")), plat::AuthErrorTooManyRequests);
    clockMs->fetch_add(30'000);
    auto later = attempt("right-one");
    finish(later);
    EXPECT_TRUE(later.isCompleted());

    // The lock belongs to the account, whichever process asks.
    auth->signOut();
    // The successful sign-in cleared the count, so it again takes five failures to lock the
    // account.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(faultOf(attempt("wrong")), plat::AuthErrorWrongPassword);
    fs::create_directories(root / "data2");
    // The new service has its own data folder and has seen no failures itself; it can know of the
    // lock only through the shared cloud.
    LocalAuth other(*engine, (root / "data2").string(), cloud, engine->timers(), authOptions());
    EXPECT_EQ(faultOf(other.signInWithEmailAndPassword("ann@example.com", "right-one")), plat::AuthErrorTooManyRequests);
}

TEST_F(AuthTest, PasswordResetMailGoesToTheOutboxAndItsCodeWorksOnce) {
    signUp("ann@example.com", "old-password");
    auth->signOut();
    EXPECT_EQ(faultOf(auth->sendPasswordResetEmail("nobody@example.com")), plat::AuthErrorUserNotFound);
    EXPECT_EQ(faultOf(auth->sendPasswordResetEmail("not an address")), plat::AuthErrorInvalidEmail);
    // Refused requests must leave no mail behind.
    EXPECT_TRUE(outbox().empty());

    auto t = auth->sendPasswordResetEmail("Ann@example.com");
    finish(t);
    ASSERT_TRUE(t.isCompleted());
    auto mails = outbox();
    // Its codes open accounts: only the owner may read the outbox.
    struct stat mode {};
    ASSERT_EQ(::stat((cloud + "/" + LocalAuth::kOutboxFile).c_str(), &mode), 0);
    EXPECT_EQ(mode.st_mode & 0777, 0600u);
    ASSERT_EQ(mails.size(), 1u) << fileText(cloud + "/" + LocalAuth::kOutboxFile);
    // The mail goes to the address as the account holds it, not as it was typed into the request.
    EXPECT_EQ(mails[0].at("to").get<std::string>(), "ann@example.com");
    std::string code = mails[0].at("reset_code").get<std::string>();
    EXPECT_NE(mails[0].at("body").get<std::string>().find(code), std::string::npos);
    EXPECT_FALSE(auth->currentUser()); // a reset signs nobody in

    // A refused new password must not use up the code, since the same code has to work two lines
    // further on.
    EXPECT_EQ(faultOf(auth->confirmPasswordReset(code, "short")), plat::AuthErrorWeakPassword);
    EXPECT_EQ(faultOf(auth->confirmPasswordReset("0000", "new-password")), plat::AuthErrorInvalidCredential);
    auto c = auth->confirmPasswordReset(code, "new-password");
    finish(c);
    ASSERT_TRUE(c.isCompleted());
    EXPECT_EQ(faultOf(auth->confirmPasswordReset(code, "third-password")), plat::AuthErrorInvalidCredential);
    EXPECT_EQ(faultOf(auth->signInWithEmailAndPassword("ann@example.com", "old-password")), plat::AuthErrorWrongPassword);
    auto in = auth->signInWithEmailAndPassword("ann@example.com", "new-password");
    finish(in);
    EXPECT_TRUE(in.isCompleted());

    // A code is good for an hour.
    auto again = auth->sendPasswordResetEmail("ann@example.com");
    finish(again);
    std::string code2 = outbox().back().at("reset_code").get<std::string>();
    // One hour and one millisecond, just past the code's life.
    clockMs->fetch_add(3'600'001);
    EXPECT_EQ(faultOf(auth->confirmPasswordReset(code2, "fourth-password")), plat::AuthErrorInvalidCredential);
}

TEST_F(AuthTest, CredentialsSignInThroughTheirProvider) {
    // The fields are provider, id token, access token and raw nonce, in that order.
    plat::AuthCredential fb{"facebook.com", "", "fb-token-1", ""};
    // No provider for it yet: refused.
    EXPECT_EQ(faultOf(auth->signInWithCredential(fb)), plat::AuthErrorInvalidCredential);

    auto social = std::make_shared<TestProvider>();
    social->known["fb-token-1"] = {"fb-person-1", "ann@example.com", "Ann"};
    social->known["fb-token-2"] = {"fb-person-1", "ann@example.com", "Ann"}; // a refreshed token, the same person
    auto platform = std::make_shared<TestProvider>();
    platform->known["id-token|nonce-1"] = {"apple-person", "relay@example.com", ""};
    auth->addProvider("facebook.com", social);
    auth->addProvider("apple.com", platform);

    auto t = auth->signInWithCredential(fb);
    finish(t);
    ASSERT_TRUE(t.isCompleted()) << t.error().message;
    EXPECT_EQ(t.result().providerId, "facebook.com");
    EXPECT_EQ(t.result().displayName, "Ann");
    std::string uid = t.result().userId;
    // A count of one also shows that the attempt made before the provider was added never reached
    // it.
    ASSERT_EQ(social->asked.size(), 1u);
    EXPECT_EQ(social->asked[0].accessToken, "fb-token-1");

    auth->signOut();
    // A different token for the same person must lead to the same account, so accounts are tied to
    // the provider's person id and not to the token.
    auto again = auth->signInWithCredential({"facebook.com", "", "fb-token-2", ""});
    finish(again);
    EXPECT_EQ(again.result().userId, uid);

    auth->signOut();
    auto apple = auth->signInWithCredential({"apple.com", "id-token", "", "nonce-1"});
    finish(apple);
    ASSERT_TRUE(apple.isCompleted());
    EXPECT_NE(apple.result().userId, uid);
    EXPECT_EQ(apple.result().providerId, "apple.com");

    // A token the provider does not vouch for, or a nonce that does not match.
    auth->signOut();
    EXPECT_EQ(faultOf(auth->signInWithCredential({"facebook.com", "", "stolen", ""})), plat::AuthErrorInvalidCredential);
    EXPECT_EQ(faultOf(auth->signInWithCredential({"apple.com", "id-token", "", "nonce-2"})), plat::AuthErrorInvalidCredential);
    EXPECT_FALSE(auth->currentUser());
    // Such an account has no password to sign in with.
    EXPECT_EQ(faultOf(auth->signInWithEmailAndPassword("ann@example.com", "anything")), plat::AuthErrorUserNotFound);
}

TEST_F(AuthTest, NoPasswordDigestTokenOrCodeReachesTheLog) {
    plat::Log::startCapture();
    signUp("ann@example.com", "pa55word-secret");
    std::string token = auth->currentToken();
    auth->signOut();
    faultOf(auth->signInWithEmailAndPassword("ann@example.com", "wrong-secret"));
    // With the failure before it this makes six wrong attempts, one more than it takes to lock the
    // account, so the log lines of a lockout are captured too.
    for (int i = 0; i < 5; ++i) faultOf(auth->signInWithEmailAndPassword("ann@example.com", "wrong-secret"));
    auto r = auth->sendPasswordResetEmail("ann@example.com");
    finish(r);
    std::string code = outbox().back().at("reset_code").get<std::string>();
    auto lines = plat::Log::stopCapture();
    // An empty capture would let the loop below pass without checking anything.
    EXPECT_FALSE(lines.empty()); // the service does log its steps
    for (const auto& l : lines) {
        // The hex digest of the token is searched for as well as the token itself, and "$argon2"
        // would reveal any stored password digest.
        for (const std::string& secret : {std::string("pa55word"), std::string("wrong-secret"), token, code,
                                          std::string("$argon2"), plat::local::digestHex(token)}) {
            EXPECT_EQ(l.find(secret), std::string::npos) << l;
        }
    }
}

TEST_F(AuthTest, PendingRequestsAreCancelledWhenTheServiceCloses) {
    auto t = auth->createUserWithEmailAndPassword("ann@example.com", "secret-pass");
    // Closes the service before a single frame has run, so the request is still pending. The task
    // outlives the service and must report itself cancelled rather than wait for good.
    auth.reset();
    EXPECT_TRUE(t.isCancelled());
    // Frames go on after the service is gone, and nothing it left with the engine may still call
    // into it.
    engine->steps(3);
}

TEST_F(AuthTest, EmailForms) {
    for (const char* good : {"a@b.co", "first.last+tag@sub.example.org", "x_y-z@example.museum"})
        EXPECT_TRUE(plat::local::plausibleEmail(good)) << good;
    // The rejected forms have an empty part on either side of the at sign, a dot at the start or
    // end of the domain, two at signs, or a comma, tab or angle bracket.
    for (const char* bad : {"", "a@", "@b.co", "a@.b.co", "a@b.co.", "a@@b.co", "a@b,co", "a\t@b.co", "<a>@b.co"})
        EXPECT_FALSE(plat::local::plausibleEmail(bad)) << bad;
}
