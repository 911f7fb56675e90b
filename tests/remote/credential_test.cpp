// Outside logins on the cloud server: tokens the social login and the
// platform sign-in issue from their identity stores sign a player in
// through cloudd when it is given those stores, and never otherwise.
#include <gtest/gtest.h>

#include "platform/local/cloud_store.h"
#include "platform/local/local_identity.h"
#include "player.h"

using namespace servertest;
using plat::local::IdentityStore;

namespace {

// One hour in milliseconds, 3,600,000. It is the lifetime given to every token here, and twice
// this value sets back the clock of the store that issues expired ones.
constexpr int64_t kHourMs = 3600 * 1000;

// Each test opens its own IdentityStore on the same file paths that it hands to the server through
// the environment. A token issued in the test process therefore reaches the server through the
// file alone.
class CredentialTest : public PlayerTest {
protected:
    CredentialTest() : PlayerTest("sol_cred") {}
    void SetUp() override {
        PlayerTest::SetUp();
        socialFile = (root / "social_accounts.json").string();
        platformFile = (root / "platform_accounts.json").string();
    }

    // Tests call this before they issue anything, so the server has to accept tokens written to
    // the files after it started. An empty return means the server did not start, which callers
    // check first.
    std::string withStores() {
        return cloud().startServer(0, {{"CLOUDD_IDENTITY_FILE", socialFile}, {"CLOUDD_PLATFORM_IDENTITY_FILE", platformFile}});
    }
    // Counts the accounts in the database, so a test can tell a refused sign-in from one that
    // failed but still left a row behind.
    int64_t users() { return count("SELECT count(*) FROM users"); }
    std::string socialFile, platformFile;
};

TEST_F(CredentialTest, IssuedTokensSignInToOneAccountPerPerson) {
    std::string url = withStores();
    ASSERT_FALSE(url.empty());
    IdentityStore social(socialFile), platform(platformFile);
    auto p = player("p", url);

    auto first = social.issue("ann", "Ann Example", "ann@example.com", kHourMs);
    ASSERT_TRUE(first);
    // The credential's fields are provider, identity token, access token and nonce. This provider
    // fills only the access token; "apple.com" below fills the identity token and the nonce.
    auto t = p->auth.signInWithCredential({"facebook.com", "", first->accessToken, ""});
    ASSERT_TRUE(p->done(t)) << t.error().message;
    plat::AuthUser ann = t.result();
    EXPECT_FALSE(ann.userId.empty());
    EXPECT_EQ(ann.email, "ann@example.com");
    EXPECT_EQ(ann.displayName, "Ann Example");
    EXPECT_EQ(ann.providerId, "facebook.com");
    // The session is a normal one: the database takes her writes.
    ASSERT_TRUE(p->done(p->db.setValue("player_progress/" + ann.userId, "1,2,3")));

    // A later login of the same person, with a fresh token: the same account.
    p->auth.signOut();
    auto second = social.issue("ann", "Ann Example", "ann@example.com", kHourMs);
    ASSERT_TRUE(second);
    auto again = p->auth.signInWithCredential({"facebook.com", "", second->accessToken, ""});
    ASSERT_TRUE(p->done(again)) << again.error().message;
    EXPECT_EQ(again.result().userId, ann.userId);
    EXPECT_EQ(again.result().providerId, "facebook.com");
    // Reading the value written in the first session shows that the second login reaches the same
    // data, not just an equal id.
    auto back = p->db.getValue("player_progress/" + ann.userId);
    ASSERT_TRUE(p->done(back));
    EXPECT_EQ(back.result().value(), "1,2,3");

    // The platform sign-in: an identity token with its access token as the
    // nonce, twice; an account of its own.
    p->auth.signOut();
    std::string appleUid;
    for (int i = 0; i < 2; ++i) {
        auto issued = platform.issue("device-user", "Pat", "pat@example.com", kHourMs);
        ASSERT_TRUE(issued);
        auto a = p->auth.signInWithCredential({"apple.com", issued->idToken, "", issued->accessToken});
        ASSERT_TRUE(p->done(a)) << a.error().message;
        EXPECT_EQ(a.result().providerId, "apple.com");
        // The first pass records the id, so the comparison below only bites on the second pass,
        // when a newly issued token must lead to the same account.
        if (i == 0) appleUid = a.result().userId;
        EXPECT_EQ(a.result().userId, appleUid);
        p->auth.signOut();
    }
    EXPECT_NE(appleUid, ann.userId);
    // Four sign-ins, two for each person, leave two rows.
    EXPECT_EQ(users(), 2);
    cloud().killServer(url);
}

TEST_F(CredentialTest, BadTokensAreRefusedAndCreateNothing) {
    std::string url = withStores();
    ASSERT_FALSE(url.empty());
    IdentityStore social(socialFile), platform(platformFile);
    // A store whose clock is two hours behind issues tokens already expired.
    IdentityStore late(socialFile, [] { return plat::local::systemNowMs() - 2 * kHourMs; });
    auto expired = late.issue("old", "Old Timer", "old@example.com", kHourMs);
    auto live = social.issue("eve", "Eve", "eve@example.com", kHourMs);
    auto device = platform.issue("device-user", "Pat", "pat@example.com", kHourMs);
    auto revoked = social.issue("rev", "Rev", "rev@example.com", kHourMs);
    // The table below dereferences all four, so each must hold a value first.
    ASSERT_TRUE(expired && live && device && revoked);
    social.revoke(revoked->accessToken);
    auto p = player("p", url);
    struct Case {
        const char* what;
        plat::AuthCredential credential;
    } cases[] = {
        {"an expired token", {"facebook.com", "", expired->accessToken, ""}},
        {"an unknown token", {"facebook.com", "", "0123456789abcdef", ""}},
        {"a revoked token", {"facebook.com", "", revoked->accessToken, ""}},
        {"no token", {"facebook.com", "", "", ""}},
        {"an identity token as the access token", {"facebook.com", "", live->idToken, ""}},
        {"a huge token", {"facebook.com", "", std::string(100 * 1024, 'a'), ""}},
        {"an identity token with the wrong nonce", {"apple.com", device->idToken, "", live->accessToken}},
        {"an identity token without a nonce", {"apple.com", device->idToken, "", ""}},
        {"another store's token", {"apple.com", live->idToken, "", live->accessToken}},
        {"SQL as a token", {"facebook.com", "", "' OR '1'='1", ""}},
    };
    // All cases share one player and one server, so none may leave a user signed in for the next.
    // Code and message are the same for each, which means the reply does not reveal why a token
    // was refused.
    for (const auto& c : cases) {
        auto t = p->auth.signInWithCredential(c.credential);
        EXPECT_EQ(p->faultOf(t), plat::AuthErrorInvalidCredential) << c.what;
        // The error is read only from a faulted task. A sign-in that wrongly succeeds compares as
        // an empty string and fails the check with the case's label.
        EXPECT_EQ(t.isFaulted() ? t.error().message : "", "The credential is malformed or has expired.") << c.what;
        EXPECT_FALSE(p->auth.currentUser()) << c.what;
    }
    EXPECT_EQ(users(), 0);
    // What is refused is the token, not the person.
    auto ok = p->auth.signInWithCredential({"facebook.com", "", live->accessToken, ""});
    EXPECT_TRUE(p->done(ok)) << ok.error().message;
    // Eve's tokens appeared in three of the refused cases, yet her access token still works in its
    // proper place and creates the only row.
    EXPECT_EQ(users(), 1);
    cloud().killServer(url);
}

// The token is valid and unexpired in the social store, so a refusal in the loop comes from how
// the server was started and not from the token.
TEST_F(CredentialTest, ProvidersStayRefusedWithoutAnIdentityStore) {
    IdentityStore social(socialFile);
    auto issued = social.issue("ann", "Ann", "ann@example.com", kHourMs);
    ASSERT_TRUE(issued);
    struct Case {
        const char* what;
        std::map<std::string, std::string> env;
        const char* provider;
    } cases[] = {
        {"no store", {}, "facebook.com"},
        {"no store", {}, "apple.com"},
        {"a platform store only", {{"CLOUDD_PLATFORM_IDENTITY_FILE", platformFile}}, "facebook.com"},
        {"another provider", {{"CLOUDD_IDENTITY_FILE", socialFile}}, "google.com"},
    };
    for (const auto& c : cases) {
        // Every case needs a server of its own, because the stores are chosen by the environment
        // it starts with.
        std::string url = cloud().startServer(0, c.env);
        ASSERT_FALSE(url.empty());
        auto p = player("p", url);
        // Every token field is filled, with the access token doubling as the nonce, so no case can
        // be refused for a missing part.
        auto t = p->auth.signInWithCredential({c.provider, issued->idToken, issued->accessToken, issued->accessToken});
        EXPECT_EQ(p->faultOf(t), plat::AuthErrorInvalidCredential) << c.what << " / " << c.provider;
        // The code matches that of a bad token; only the message tells a provider that is switched
        // off from a credential that failed.
        EXPECT_EQ(t.isFaulted() ? t.error().message : "", "This sign-in provider is not enabled.") << c.what;
        p.reset();
        cloud().killServer(url);
    }
    EXPECT_EQ(users(), 0);

    // With the social store alone, the platform sign-in is checked against it.
    std::string url = cloud().startServer(0, {{"CLOUDD_IDENTITY_FILE", socialFile}});
    ASSERT_FALSE(url.empty());
    auto p = player("q", url);
    // The fallback goes one way: the social file alone also enables "apple.com", while the
    // platform file alone left "facebook.com" refused above.
    auto t = p->auth.signInWithCredential({"apple.com", issued->idToken, "", issued->accessToken});
    ASSERT_TRUE(p->done(t)) << t.error().message;
    EXPECT_EQ(t.result().providerId, "apple.com");
    cloud().killServer(url);
}

TEST_F(CredentialTest, AServerAddsTheLoginsTableToAnOlderDatabase) {
    std::string older = freshDatabase("older");
    // The schema as an earlier --init made it: no table of outside logins.
    auto env = cloud().env();
    // Only this copy of the environment points at the older database; the fixture's own database
    // stays as it was.
    env["CLOUDD_DATABASE_URL"] = older;
    ASSERT_EQ(runProgram(SOL_CLOUDD, {"--init"}, env).status, 0);
    {
        pqxx::connection c(older);
        // A nontransaction commits each statement by itself, so the drop holds without a commit.
        // The enclosing block closes the connection before the server starts.
        pqxx::nontransaction tx(c);
        tx.exec("DROP TABLE identities");
    }
    std::string url = cloud().startServer(0, {{"CLOUDD_DATABASE_URL", older}, {"CLOUDD_IDENTITY_FILE", socialFile}});
    ASSERT_FALSE(url.empty());
    IdentityStore social(socialFile);
    auto issued = social.issue("ann", "Ann", "ann@example.com", kHourMs);
    ASSERT_TRUE(issued);
    auto p = player("p", url);
    std::string uid;
    // A failed attempt is retried until the time is up, so the first request need not find the
    // table ready.
    ASSERT_TRUE(within(5, [&] {
        auto t = p->auth.signInWithCredential({"facebook.com", "", issued->accessToken, ""});
        if (!p->done(t)) return false;
        uid = t.result().userId;
        return true;
    }));
    p->auth.signOut();
    auto again = p->auth.signInWithCredential({"facebook.com", "", issued->accessToken, ""});
    ASSERT_TRUE(p->done(again));
    // The same token is used twice, so signing in does not consume it. Getting the same id back
    // shows that the first login was recorded in the database that had lost its table.
    EXPECT_EQ(again.result().userId, uid);
    // --init refuses a database that holds the schema.
    EXPECT_EQ(runProgram(SOL_CLOUDD, {"--init"}, env).status, 1);
    p.reset();
    cloud().killServer(url);
    // PostgreSQL cannot drop the database a session is connected to, nor drop one inside a
    // transaction block, hence the connection to the fixture's database and the nontransaction.
    // FORCE ends sessions still open on the old one.
    pqxx::connection c(cloud().url());
    pqxx::nontransaction tx(c);
    tx.exec("DROP DATABASE older WITH (FORCE)");
}

} // namespace
