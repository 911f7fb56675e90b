// The operator's tool against a cloud server's database: what it shows is
// what players wrote, and what it writes reaches running games through
// every server.
#ifdef SOL_CLOUDTOOL
#include <gtest/gtest.h>
#include <httplib.h>

#include <regex>

#include "platform/json.h"
#include "player.h"

using namespace servertest;

namespace {

// Runs the tool as a separate program against the database that the test's servers share, and
// watches the effect through players, each with an engine of its own.
class CloudToolServerTest : public PlayerTest {
protected:
    CloudToolServerTest() : PlayerTest("sol_tool") {}

    // Uses EXPECT because ASSERT needs a function that returns void. When the sign-up fails, the
    // result has an empty userId, which callers can test for.
    plat::AuthUser signUp(Player& p, const std::string& email) {
        auto t = p.auth.createUserWithEmailAndPassword(email, "tool-secret");
        EXPECT_TRUE(p.done(t)) << t.error().message;
        return t.isCompleted() ? t.result() : plat::AuthUser{};
    }
    // The tool on the test's cluster, named by --database; no stray
    // CLOUDD_DATABASE_URL of the caller's environment.
    ToolRun tool(std::vector<std::string> args) {
        args.insert(args.begin(), {"--database", cloud().url()});
        return runProgram(SOL_CLOUDTOOL, args, {{"CLOUDD_DATABASE_URL", ""}});
    }
    int64_t databaseNowMs() {
        pqxx::connection c(cloud().url());
        pqxx::nontransaction tx(c);
        // clock_timestamp() gives the time of the call itself, while now() stays at the start of
        // the transaction. Rounding down matters for the lower bound: rounded up, it could exceed
        // a stamp taken just after it.
        return tx.exec("SELECT floor(extract(epoch FROM clock_timestamp()) * 1000)::bigint")[0][0].as<int64_t>();
    }
};

TEST_F(CloudToolServerTest, WritesReachSubscribedPlayersOfEveryServer) {
    std::string one = cloud().startServer(), two = cloud().startServer();
    ASSERT_FALSE(one.empty());
    ASSERT_FALSE(two.empty());
    auto phone = player("phone", one), laptop = player("laptop", two);
    std::string uid = signUp(*phone, "gems@example.com").userId;
    ASSERT_FALSE(uid.empty());
    // Signing in to the same account through the second server gives both devices one uid, so they
    // watch one node through different servers.
    ASSERT_TRUE(laptop->done(laptop->auth.signInWithEmailAndPassword("gems@example.com", "tool-secret")));
    std::string node = "player_gems_timestamp_key2/" + uid;
    ASSERT_TRUE(phone->done(phone->db.setValue(node + "/value", "{\"gems\":10}")));
    Children onPhone, onLaptop;
    phone->db.subscribeChildren(node, onPhone.handler());
    laptop->db.subscribeChildren(node, onLaptop.handler());
    // Both have to hold the old value before the tool writes; otherwise the 500 could arrive as a
    // first snapshot and prove nothing about change notices.
    ASSERT_TRUE(phone->until([&] { return onPhone.of("value") == "{\"gems\":10}"; }));
    ASSERT_TRUE(laptop->until([&] { return onLaptop.of("value") == "{\"gems\":10}"; }));

    // The operator grants gems; both games hear of it within a second.
    auto r = tool({"set", node + "/value", "{\"gems\":500}"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    // Timing starts after the tool has exited, so the one second covers delivery alone. Both
    // engines are stepped while waiting, so neither game stands still.
    auto start = Clock::now();
    ASSERT_TRUE(within(1.0, [&] { return onPhone.of("value") == "{\"gems\":500}" && onLaptop.of("value") == "{\"gems\":500}"; },
                       [&] {
                           phone->engine.step();
                           laptop->engine.step();
                       }))
        << "the change did not arrive within a second";
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(1));

    // A stamp is the database's clock, and it is heard too.
    int64_t before = databaseNowMs();
    r = tool({"stamp", node + "/timestamp"});
    ASSERT_EQ(r.status, 0) << r.err;
    int64_t after = databaseNowMs();
    ASSERT_TRUE(laptop->until([&] { return onLaptop.has("timestamp"); }, 1.0));
    int64_t stamp = std::stoll(onLaptop.of("timestamp"));
    // Both bounds were read from the database's clock around the call, so a difference between
    // that clock and the host's does not matter.
    EXPECT_GE(stamp, before);
    EXPECT_LE(stamp, after);
    // Writing a parent replaces what was under it, for the games too.
    ASSERT_EQ(tool({"set", node, "reset"}).status, 0);
    // Text at the parent takes the place of both children, the value and the stamp, and the laptop
    // has to see both leave.
    ASSERT_TRUE(laptop->until([&] { return !onLaptop.has("value") && !onLaptop.has("timestamp"); }, 1.0));
    auto back = laptop->db.getValue(node);
    ASSERT_TRUE(laptop->done(back));
    EXPECT_EQ(back.result().value(), "reset");
    // So does writing a whole root, which no player may.
    ASSERT_TRUE(phone->done(phone->db.setValue(node + "/value", "again")));
    // Waits until the child is seen again, so that its absence after the next write can be put
    // down to that write. It also shows that the subscription outlived the replaced parent.
    ASSERT_TRUE(laptop->until([&] { return onLaptop.of("value") == "again"; }, 1.0));
    ASSERT_EQ(tool({"set", "player_gems_timestamp_key2", "cleared"}).status, 0);
    ASSERT_TRUE(laptop->until([&] { return !onLaptop.has("value"); }, 1.0)) << "the root's write was not heard";
    EXPECT_EQ(tool({"get", "player_gems_timestamp_key2"}).out, "player_gems_timestamp_key2 = \"cleared\"\n");
    EXPECT_TRUE(onPhone.errors.empty());
    EXPECT_TRUE(onLaptop.errors.empty());
    cloud().killServer(one);
    cloud().killServer(two);
}

TEST_F(CloudToolServerTest, ShowsTheAccountsAndWhatPlayersWrote) {
    std::string url = cloud().startServer();
    ASSERT_FALSE(url.empty());
    auto ann = player("ann", url);
    std::string annUid = signUp(*ann, "Ann@Example.com").userId;
    ASSERT_TRUE(ann->done(ann->db.setValue("player_progress/" + annUid, "5,0,7")));
    // The quotes and the newline test the escaping: printed raw, the newline would spread one
    // value over two lines of output.
    ASSERT_TRUE(ann->done(ann->db.setValue("player_gems_timestamp_key2/" + annUid + "/value", "say \"hi\"\n")));
    ann->auth.signOut();
    std::string bobUid = signUp(*ann, "bob@example.com").userId;

    auto users = tool({"users"});
    ASSERT_EQ(users.status, 0) << users.err;
    // The time is matched by its shape because it changes between runs. The address is listed with
    // the capitals it was signed up with.
    std::regex line(annUid + "\t\"Ann@Example.com\"\tpassword\t\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\n" + bobUid +
                    "\t\"bob@example.com\"\tpassword\t\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\n");
    EXPECT_TRUE(std::regex_match(users.out, line)) << users.out;

    // One node, quoted as JSON text; everything; nothing.
    auto gems = tool({"get", "player_gems_timestamp_key2/" + annUid});
    ASSERT_EQ(gems.status, 0) << gems.err;
    EXPECT_EQ(gems.out, "player_gems_timestamp_key2/" + annUid + "/value = \"say \\\"hi\\\"\\n\"\n");
    // Without a path the tool lists the whole tree in path order, so player_gems_timestamp_key2
    // comes before player_progress.
    auto all = tool({"get"});
    ASSERT_EQ(all.status, 0) << all.err;
    EXPECT_EQ(all.out, "player_gems_timestamp_key2/" + annUid + "/value = \"say \\\"hi\\\"\\n\"\nplayer_progress/" + annUid +
                           " = \"5,0,7\"\n");
    // Bob has written nothing. Finding nothing gives status 1 and a message on the error stream,
    // which a script can tell apart from a stored empty text.
    auto none = tool({"get", "player_progress/" + bobUid});
    EXPECT_EQ(none.status, 1);
    EXPECT_NE(none.err.find("nothing at player_progress/" + bobUid), std::string::npos) << none.err;
    cloud().killServer(url);
}

TEST_F(CloudToolServerTest, RemovingAnAccountEndsItsSessionsAndTakesItsNodesOnly) {
    std::string url = cloud().startServer();
    ASSERT_FALSE(url.empty());
    auto ann = player("ann", url), bob = player("bob", url);
    std::string annUid = signUp(*ann, "ann@example.com").userId, bobUid = signUp(*bob, "bob@example.com").userId;
    ASSERT_TRUE(ann->done(ann->db.setValue("player_progress/" + annUid, "1,2")));
    ASSERT_TRUE(ann->done(ann->db.setValue("player_gems_timestamp_key2/" + annUid + "/value", "24")));
    ASSERT_TRUE(bob->done(bob->db.setValue("player_progress/" + bobUid, "3")));
    // A node under an id that begins with Ann's stays.
    ASSERT_EQ(tool({"set", "player_progress/" + annUid + "X", "keep"}).status, 0);
    // A reset code of hers goes with her.
    ASSERT_TRUE(ann->done(ann->auth.sendPasswordResetEmail("ann@example.com")));
    std::string annToken = ann->auth.currentToken();
    ASSERT_FALSE(annToken.empty());
    Children annSees;
    ann->db.subscribeChildren("player_gems_timestamp_key2/" + annUid, annSees.handler());
    ASSERT_TRUE(ann->until([&] { return annSees.of("value") == "24"; }));

    // The capitals differ from the address she signed up with, so the lookup has to ignore case.
    auto r = tool({"remove-user", "ANN@example.COM"});
    ASSERT_EQ(r.status, 0) << r.err;
    // The two values are her progress and her gems value. The path ending in X shares her whole id
    // as a prefix, so removal has to match complete segments; comparing leading characters alone
    // would delete that node too and report 3.
    EXPECT_EQ(r.out, "removed account " + annUid + " and 2 values\n");
    // Her running game hears of it: its subscription ends refused.
    ASSERT_TRUE(ann->until([&] { return !annSees.errors.empty(); }, 5)) << "the removal was not heard";
    EXPECT_EQ(annSees.errors[0], plat::DatabaseErrorPermissionDenied);

    // Her token is refused on every route.
    httplib::Client raw(url);
    // Raw requests with the token saved before the removal show the server's own status codes,
    // whatever her client does with its copy.
    httplib::Headers h{{"Authorization", "Bearer " + annToken}};
    auto get = raw.Post("/v1/db/get", h, plat::Json{{"path", "player_progress/" + annUid}}.dump(), "application/json");
    ASSERT_TRUE(get);
    EXPECT_EQ(get->status, 401);
    auto session = raw.Post("/v1/auth/session", h, "{}", "application/json");
    ASSERT_TRUE(session);
    EXPECT_EQ(session->status, 401);
    EXPECT_EQ(ann->faultOf(ann->db.setValue("player_progress/" + annUid, "back")), plat::DatabaseErrorPermissionDenied);

    // Looked up in the tables themselves, because leftover sessions or reset codes would not show
    // in the tool's listings.
    EXPECT_EQ(count("SELECT count(*) FROM sessions WHERE uid = '" + annUid + "'"), 0);
    EXPECT_EQ(count("SELECT count(*) FROM resets WHERE uid = '" + annUid + "'"), 0);
    auto users = tool({"users"});
    EXPECT_EQ(users.out.find(annUid + "\t"), std::string::npos) << users.out;
    EXPECT_NE(users.out.find(bobUid + "\t"), std::string::npos) << users.out;
    auto all = tool({"get"});
    // In path order, whichever id sorts first.
    std::map<std::string, std::string> left{{"player_progress/" + annUid + "X", "keep"}, {"player_progress/" + bobUid, "3"}};
    std::string expected;
    for (const auto& [path, value] : left) expected += path + " = \"" + value + "\"\n";
    EXPECT_EQ(all.out, expected);
    // Bob plays on; the address is free again.
    auto stillBob = bob->db.getValue("player_progress/" + bobUid);
    ASSERT_TRUE(bob->done(stillBob));
    EXPECT_EQ(stillBob.result().value(), "3");
    // (answered as a wrong password: the server does not tell who has an account)
    EXPECT_EQ(ann->faultOf(ann->auth.signInWithEmailAndPassword("ann@example.com", "tool-secret")), plat::AuthErrorWrongPassword);
    // Her id no longer names an account, so a second removal fails instead of reporting zero
    // values.
    EXPECT_EQ(tool({"remove-user", annUid}).status, 1);
    cloud().killServer(url);
}

TEST_F(CloudToolServerTest, RefusesBadInputWithAClearErrorAndChangesNothing) {
    // A known value to compare with at the end: the last listing must show this line and nothing
    // else, which proves that no refused set or stamp wrote anything.
    ASSERT_EQ(tool({"set", "player_progress/someone", "kept"}).status, 0);
    std::string noSchema = freshDatabase("no_schema");
    std::string nowhere = "host=" + (root / "no-such-socket-dir").string() + " port=5432 user=cloud dbname=postgres connect_timeout=3";
    // Status 1 means the command line was well formed but the work could not be done; 2 means the
    // command line itself was wrong. The byte FF occurs nowhere in UTF-8, and the long text is 65
    // * 1024 = 66560 bytes.
    struct Case {
        const char* what;
        std::vector<std::string> args;
        int status;
        std::string error;
    } cases[] = {
        {"an empty segment", {"--database", cloud().url(), "set", "player_progress//x", "1"}, 1, "not a valid path"},
        {"a climbing path", {"--database", cloud().url(), "set", "player_progress/../users", "1"}, 1, "not a valid path"},
        {"a forbidden character", {"--database", cloud().url(), "stamp", "player_progress/a.b"}, 1, "not a valid path"},
        {"a bad path to read", {"--database", cloud().url(), "get", "player_progress/$x"}, 1, "not a valid path"},
        {"text that is not UTF-8", {"--database", cloud().url(), "set", "player_progress/x", "\xFF"}, 1, "UTF-8"},
        {"text too long", {"--database", cloud().url(), "set", "player_progress/x", std::string(65 * 1024, 'x')}, 1, "bytes"},
        {"an unknown account", {"--database", cloud().url(), "remove-user", "nobody@example.com"}, 1, "no account"},
        {"no database there", {"--database", nowhere, "users"}, 1, "cannot reach the database"},
        {"a database without the schema", {"--database", noSchema, "users"}, 1, "no cloud schema"},
        {"a missing config file", {"--config", (root / "missing.json").string(), "users"}, 1, "cannot read"},
        {"two clouds at once", {"--cloud-dir", root.string(), "--database", cloud().url(), "users"}, 2, "not both"},
        {"no cloud at all", {"users"}, 2, "usage"},
        {"an unknown command", {"--database", cloud().url(), "frobnicate"}, 2, "unknown command"},
        {"a missing argument", {"--database", cloud().url(), "set", "player_progress/x"}, 2, "usage"},
    };
    for (const auto& c : cases) {
        // Calls the program directly, as tool() would add --database and so hide the cases that
        // name no cloud.
        auto r = runProgram(SOL_CLOUDTOOL, c.args, {{"CLOUDD_DATABASE_URL", ""}});
        EXPECT_EQ(r.status, c.status) << c.what << ": " << r.err;
        EXPECT_NE(r.err.find(c.error), std::string::npos) << c.what << ": " << r.err;
        EXPECT_EQ(r.out, "") << c.what;
    }
    auto all = tool({"get"});
    EXPECT_EQ(all.out, "player_progress/someone = \"kept\"\n");
    pqxx::connection c(cloud().url());
    // PostgreSQL refuses DROP DATABASE inside a transaction block, and on the database one is
    // connected to; hence a nontransaction opened on the test's main database.
    pqxx::nontransaction tx(c);
    tx.exec("DROP DATABASE no_schema");
}

TEST_F(CloudToolServerTest, SqlInPathsAndValuesIsOnlyText) {
    std::string url = cloud().startServer();
    ASSERT_FALSE(url.empty());
    auto p = player("p", url);
    std::string uid = signUp(*p, "sql@example.com").userId;
    // Pasted into a statement, the quote and bracket would close a string and a call and let the
    // rest run as SQL. These characters are allowed in a path, unlike the . and $ that the tool
    // refuses.
    std::string path = "player_progress/" + uid + "/x'); DROP TABLE nodes; --";
    std::string value = "'; DELETE FROM users; --";
    ASSERT_EQ(tool({"set", path, value}).status, 0);
    // The player reads it back as written.
    auto back = p->db.getValue(path);
    ASSERT_TRUE(p->done(back));
    EXPECT_EQ(back.result().value(), value);
    auto shown = tool({"get", path});
    EXPECT_EQ(shown.out, path + " = \"'; DELETE FROM users; --\"\n");
    // Paths and names that would widen a query find nothing.
    auto wide = tool({"get", "player_progress' OR '1'='1"});
    // Pasted into a query, '1'='1' would hold for each row and list the whole tree; taken as text,
    // it names a path that does not exist.
    EXPECT_EQ(wide.status, 1);
    EXPECT_EQ(wide.out, "");
    auto anyone = tool({"remove-user", "' OR '1'='1"});
    EXPECT_EQ(anyone.status, 1);
    EXPECT_NE(anyone.err.find("no account"), std::string::npos);
    EXPECT_EQ(tool({"remove-user", "x'; DELETE FROM users; --"}).status, 1);
    // One account and one node are left: both tables still exist, nothing was deleted, and the
    // failed commands added nothing.
    EXPECT_EQ(count("SELECT count(*) FROM users"), 1);
    EXPECT_EQ(count("SELECT count(*) FROM nodes"), 1);
    cloud().killServer(url);
}

TEST_F(CloudToolServerTest, FindsTheDatabaseAsTheServerDoes) {
    ASSERT_EQ(tool({"set", "player_progress/where", "found"}).status, 0);
    std::string bogus = "host=" + (root / "nowhere").string() + " port=5432 user=cloud dbname=postgres connect_timeout=3";
    auto config = [&](const std::string& name, const std::string& url) {
        std::string file = (root / name).string();
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before the tool opens it.
        std::ofstream(file) << plat::Json{{"database_url", url}, {"listen", "127.0.0.1:1"}}.dump();
        return file;
    };
    std::string good = config("good.json", cloud().url()), bad = config("bad.json", bogus);
    std::string notJson = (root / "not.json").string();
    std::ofstream(notJson) << "database_url = x";
    // The option wins over the environment, and the environment over the file, so a good source
    // hides a bad one ranked below it. The last case shows that the file is parsed even when the
    // environment names the database: a broken file fails regardless.
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::string env;
        int status;
    } cases[] = {
        {"the config file", {"--config", good}, "", 0},
        {"the environment over the file", {"--config", bad}, cloud().url(), 0},
        {"the environment alone", {}, cloud().url(), 0},
        {"the option over the environment", {"--database", cloud().url()}, bogus, 0},
        {"the option over the file", {"--config", bad, "--database", cloud().url()}, "", 0},
        {"a file naming no database there", {"--config", bad}, "", 1},
        {"a file that is not JSON", {"--config", notJson}, cloud().url(), 1},
    };
    for (const auto& c : cases) {
        auto args = c.args;
        args.insert(args.end(), {"get", "player_progress/where"});
        // An empty CLOUDD_DATABASE_URL counts as unset; otherwise it would override the file in
        // the first case, which has to succeed.
        auto r = runProgram(SOL_CLOUDTOOL, args, {{"CLOUDD_DATABASE_URL", c.env}});
        EXPECT_EQ(r.status, c.status) << c.what << ": " << r.err;
        EXPECT_EQ(r.out, c.status == 0 ? "player_progress/where = \"found\"\n" : "") << c.what;
    }
    // Help succeeds with no cloud named on the command line, and its text goes to standard output
    // rather than the error stream.
    auto help = runProgram(SOL_CLOUDTOOL, {"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("--database URL"), std::string::npos);
    EXPECT_NE(help.out.find("CLOUDD_DATABASE_URL"), std::string::npos);
}

} // namespace
#endif
