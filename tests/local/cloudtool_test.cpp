/*
 * Runs the command-line cloud tool as a separate process on a cloud folder that the test's own
 * auth and database services hold open, and checks its exit status and printed text. The fixture
 * starts both services, creates two accounts with known nodes and leaves the second one signed in.
 * Tests then pass arguments through a shell and, in places, look from inside this process at
 * events, reads or the session to see what the tool's work does to a running program.
 * SOL_CLOUDTOOL switches the tests on and also names the program to run.
 */
#ifdef SOL_CLOUDTOOL
#include <sys/wait.h>

#include <cstdio>

#include "cloud_fixture.h"

using namespace cloudtest;

namespace {

struct ToolRun {
    // Stays -1 if the tool could not be started or did not exit normally, which no real exit code
    // can equal.
    int status = -1;
    std::string out;
};

std::string quoted(const std::string& a) {
    std::string q = "'";
    // A single-quoted shell word cannot hold a single quote, so the word is closed, an escaped
    // quote added and the word reopened: a'b becomes 'a'\''b'.
    for (char c : a) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

ToolRun tool(const std::vector<std::string>& args) {
    std::string cmd = quoted(SOL_CLOUDTOOL);
    for (const auto& a : args) cmd += " " + quoted(a);
    cmd += " 2>&1";
    ToolRun r;
    FILE* p = ::popen(cmd.c_str(), "r");
    if (!p) return r;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
    // Waits for the process to end, so the tool's writes are finished before a test looks for
    // them.
    int st = ::pclose(p);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

class CloudToolTest : public CloudFixture {
protected:
    void SetUp() override {
        CloudFixture::SetUp();
        startBoth();
        ann = signUp("Ann@example.com");
        write("player_progress/" + ann.userId, "5,0,7");
        write("player_gems_timestamp_key2/" + ann.userId + "/value", "24");
        // Ann's nodes are written before this, because a user may reach only their own nodes.
        auth->signOut();
        bob = signUp("bob@example.com");
        write("player_progress/" + bob.userId, "1");
    }
    ToolRun cloudtool(std::vector<std::string> args) {
        // The option goes before the command: {"users"} becomes --cloud-dir, the folder, users.
        args.insert(args.begin(), {"--cloud-dir", cloud});
        return tool(args);
    }
    plat::AuthUser ann, bob;
};

} // namespace

TEST_F(CloudToolTest, ListsTheAccounts) {
    auto r = cloudtool({"users"});
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find(ann.userId + "\t\"Ann@example.com\"\tpassword\t2023-11-14 22:13:20\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(bob.userId + "\t\"bob@example.com\"\tpassword\t"), std::string::npos) << r.out;
}

TEST_F(CloudToolTest, ShowsNodes) {
    auto r = cloudtool({"get", "player_gems_timestamp_key2/" + ann.userId});
    ASSERT_EQ(r.status, 0) << r.out;
    // Comparing the whole output shows that a parent path prints the nodes below it with their
    // full paths, and nothing else.
    EXPECT_EQ(r.out, "player_gems_timestamp_key2/" + ann.userId + "/value = \"24\"\n");
    auto all = cloudtool({"get"});
    ASSERT_EQ(all.status, 0);
    EXPECT_NE(all.out.find("player_progress/" + ann.userId + " = \"5,0,7\"\n"), std::string::npos);
    EXPECT_NE(all.out.find("player_progress/" + bob.userId + " = \"1\"\n"), std::string::npos);
    EXPECT_EQ(cloudtool({"get", "player_progress/nobody"}).status, 1);
    EXPECT_EQ(cloudtool({"get", "player_progress/../x"}).status, 1);
}

TEST_F(CloudToolTest, SetsNodesThatRunningGamesSee) {
    EventLog log;
    db->subscribeChildren("player_gems_timestamp_key2/" + bob.userId, log.handler());
    // Lets the subscription take its first look while Bob's record is still empty, so the one
    // event counted below comes from the tool.
    engine->steps(2);
    auto r = cloudtool({"set", "player_gems_timestamp_key2/" + bob.userId + "/value", "500"});
    ASSERT_EQ(r.status, 0) << r.out;
    engine->steps(10); // the next poll of the change log
    ASSERT_EQ(log.entries.size(), 1u);
    EXPECT_EQ(log.entries[0].value, "500");

    // Text is stored as given, quotes and all; bad paths and values are
    // refused. (Each run of the tool is a process that opens and closes the
    // file while this one keeps two connections open: they go on seeing
    // its writes.)
    std::string odd = "x'); DROP TABLE nodes; --";
    auto oddRun = cloudtool({"set", "player_progress/" + bob.userId, odd});
    ASSERT_EQ(oddRun.status, 0) << oddRun.out;
    EXPECT_EQ(read("player_progress/" + bob.userId).value(), odd);
    EXPECT_EQ(cloudtool({"set", "player_progress//x", "1"}).status, 1);
    // The byte FF cannot occur in UTF-8. The lookup that follows shows that the refused write left
    // no node behind.
    EXPECT_EQ(cloudtool({"set", "player_progress/x", std::string("\xFF")}).status, 1);
    EXPECT_FALSE(cloudtool({"get", "player_progress/x"}).status == 0);

    ASSERT_EQ(cloudtool({"stamp", "player_gems_timestamp_key2/" + bob.userId + "/timestamp"}).status, 0);
    auto stamp = read("player_gems_timestamp_key2/" + bob.userId + "/timestamp").value();
    // The tool stamps with the system clock of its own process, not the test's clock, hence a
    // tolerance of a minute.
    EXPECT_NEAR(static_cast<double>(std::stoll(stamp)), static_cast<double>(plat::local::systemNowMs()), 60'000);
}

TEST_F(CloudToolTest, RemovesAnAccountWithItsNodesOnly) {
    // A node of another account whose id begins with Ann's must stay.
    ASSERT_EQ(cloudtool({"set", "player_progress/" + ann.userId + "X", "keep"}).status, 0);
    auto r = cloudtool({"remove-user", "ann@EXAMPLE.com"});
    ASSERT_EQ(r.status, 0) << r.out;
    // The two values are Ann's progress and her gem record from SetUp; the node with the added X
    // is not counted.
    EXPECT_EQ(r.out, "removed account " + ann.userId + " and 2 values\n");
    auto users = cloudtool({"users"});
    EXPECT_EQ(users.out.find(ann.userId), std::string::npos);
    EXPECT_NE(users.out.find(bob.userId), std::string::npos);
    auto all = cloudtool({"get"});
    // A printed path is followed by " = ", so the id with a space finds her own nodes and the id
    // with a slash finds their children. The X node matches neither.
    EXPECT_EQ(all.out.find(ann.userId + " "), std::string::npos) << all.out;
    EXPECT_EQ(all.out.find(ann.userId + "/"), std::string::npos) << all.out;
    EXPECT_NE(all.out.find("player_progress/" + ann.userId + "X = \"keep\""), std::string::npos);
    EXPECT_NE(all.out.find("player_progress/" + bob.userId), std::string::npos);
    // The address is free again; a sign-in with it finds no account.
    EXPECT_EQ(faultOf(auth->signInWithEmailAndPassword("ann@example.com", "secret-pass")), plat::AuthErrorUserNotFound);
    EXPECT_EQ(cloudtool({"remove-user", ann.userId}).status, 1);
}

TEST_F(CloudToolTest, RemovingTheSignedInAccountEndsItsSession) {
    // Bob is signed in here; the operator removes him.
    ASSERT_EQ(cloudtool({"remove-user", bob.userId}).status, 0);
    // Nobody signed out in this process, so the refusal comes from the account's removal in the
    // file.
    EXPECT_EQ(faultOf(db->getValue("player_progress/" + bob.userId)), plat::DatabaseErrorPermissionDenied);
    auth.reset();
    startAuth();
    engine->steps(3);
    EXPECT_FALSE(auth->currentUser());
}

TEST_F(CloudToolTest, UsageAndMissingCloud) {
    auto help = tool({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("remove-user"), std::string::npos);
    // Status 2 stands for a wrong command line, 1 for a well-formed command that fails.
    EXPECT_EQ(tool({}).status, 2);
    EXPECT_EQ(cloudtool({}).status, 2);
    EXPECT_EQ(cloudtool({"frobnicate"}).status, 2);
    EXPECT_EQ(cloudtool({"set", "only-a-path"}).status, 2);
    std::string nowhere = (root / "no-cloud").string();
    auto r = tool({"--cloud-dir", nowhere, "users"});
    EXPECT_EQ(r.status, 1);
    // A mistyped folder must not be created by a mere listing.
    EXPECT_FALSE(fs::exists(nowhere));
}
#endif
