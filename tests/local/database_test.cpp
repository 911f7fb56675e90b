/*
 * Exercises the local database service from both ends: through its asynchronous requests and child
 * subscriptions, and through the cloud file underneath it, opened separately with plain SQL or a
 * CloudStore. A test asks for something, drives the resulting task with finish or engine steps,
 * and then checks the outcome or the fault code. Paths start with a top-level name followed by a
 * user id or device id, and that second segment decides who may reach the node. The fixture leaves
 * one user signed in; tests about other identities, timers or damaged files replace the database
 * object, or run a second one on the same folder.
 */
#include <sqlite3.h>

#include <thread>

#include "cloud_fixture.h"
#include "platform/files.h"
#include "platform/thread_timers.h"

using namespace cloudtest;
using plat::ChildEventType;
using plat::DatabaseReference;
using plat::DataSnapshot;

namespace {

// Every test here begins with both services running and one account signed in, so whatever it
// denies or allows is measured against that user until the test signs out.
class DatabaseTest : public CloudFixture {
protected:
    void SetUp() override {
        CloudFixture::SetUp();
        // Starts auth as well as the database, which is why a test that has reset both can call it
        // again. The sign-up below needs it to have run.
        startBoth();
        me = signUp("me@example.com");
    }
    // Pass the root without a trailing slash: "player_progress" gives "player_progress/<id>",
    // while "player_progress/" would give a double slash, which the database refuses as an invalid
    // path.
    std::string mine(const std::string& root) { return root + "/" + me.userId; }
    // Runs SQL straight on the cloud file, as another program would.
    void rawSql(const std::string& sql) {
        sqlite3* raw = nullptr;
        ASSERT_EQ(sqlite3_open((cloud + "/cloud.db").c_str(), &raw), SQLITE_OK);
        char* msg = nullptr;
        int rc = sqlite3_exec(raw, sql.c_str(), nullptr, nullptr, &msg);
        // SQLite leaves msg null on success, and a std::string may not be built from null. The
        // text is copied here because the next line frees the original.
        std::string m = msg ? msg : "";
        sqlite3_free(msg);
        sqlite3_close(raw);
        // Checked last, because a failing ASSERT returns at once and would skip the free and the
        // close. It leaves this helper, not the calling test, which carries on.
        ASSERT_EQ(rc, SQLITE_OK) << m;
    }
    // Keeps its userId after a sign-out, so tests go on using it to name the first user's nodes
    // while someone else, or nobody, is signed in.
    plat::AuthUser me;
};

// An identity the database must not believe: a token nobody issued.
class ForgedAuth : public plat::Auth {
public:
    // Public and changeable, so one running database can be offered several tokens in turn without
    // being rebuilt.
    std::string token;
    // Reports no user whatever the token is, so any access that is granted must come from the
    // token itself.
    std::optional<plat::AuthUser> currentUser() const override { return std::nullopt; }
    std::string currentToken() const override { return token; }
    // Drops the callback, so the database never hears of a sign-in or sign-out through this
    // object.
    int subscribeStateChanged(std::function<void()>) override { return 0; }
    void unsubscribeStateChanged(int) override {}
    plat::Task<plat::AuthUser> createUserWithEmailAndPassword(const std::string&, const std::string&) override { return {}; }
    plat::Task<plat::AuthUser> signInWithEmailAndPassword(const std::string&, const std::string&) override { return {}; }
    plat::Task<void> sendPasswordResetEmail(const std::string&) override { return {}; }
    plat::Task<plat::AuthUser> signInWithCredential(const plat::AuthCredential&) override { return {}; }
    void signOut() override {}
};

} // namespace

TEST_F(DatabaseTest, WrittenTextReadsBackWithItsKey) {
    DatabaseReference root(db.get(), "");
    // Starting from the empty root, the two steps build "player_progress/<id>". The snapshot's key
    // is the last segment, hence the user id expected below.
    auto ref = root.Child("player_progress").Child(me.userId);
    auto w = ref.SetValueAsync("5,0,7");
    // The write is brought to its end before the read is asked for, so the read cannot come back
    // with the state before it.
    finish(w);
    ASSERT_TRUE(w.isCompleted()) << w.error().message;
    auto r = ref.GetValueAsync();
    finish(r);
    ASSERT_TRUE(r.isCompleted());
    EXPECT_TRUE(r.result().exists());
    EXPECT_EQ(r.result().key(), me.userId);
    EXPECT_EQ(r.result().value(), "5,0,7");

    // A node nobody wrote reads as absent, without a fault.
    auto missing = read(mine("player_gems_timestamp_key2"));
    EXPECT_FALSE(missing.exists());
    EXPECT_FALSE(missing.hasValue());
}

TEST_F(DatabaseTest, ChildrenFormATreeAndServerTimeIsTheServicesClock) {
    clockMs->store(1'767'225'600'123);
    write(mine("player_gems_timestamp_key2") + "/value", "24");
    auto ts = db->setServerTimestamp(mine("player_gems_timestamp_key2") + "/timestamp");
    finish(ts);
    ASSERT_TRUE(ts.isCompleted());

    auto rec = read(mine("player_gems_timestamp_key2"));
    // The record was never written itself; it exists through its two children, so it has children
    // but no value of its own.
    EXPECT_FALSE(rec.hasValue());
    ASSERT_EQ(rec.children().size(), 2u);
    EXPECT_EQ(rec.child("value")->value(), "24");
    // A server timestamp is stored as ordinary text: the clock's milliseconds in decimal, without
    // the digit separators of the literal above.
    EXPECT_EQ(rec.child("timestamp")->value(), "1767225600123");
    EXPECT_EQ(read(mine("player_gems_timestamp_key2") + "/value").key(), "value");

    // The stamp is taken when the write runs, not when it was asked for.
    clockMs->store(1'767'225'600'500);
    // Asked for at ...600500 and driven at ...601000. The clock has to move between the request
    // and finish, or the two moments could not be told apart.
    auto later = db->setServerTimestamp(mine("player_gems_timestamp_key2") + "/timestamp");
    clockMs->store(1'767'225'601'000);
    finish(later);
    EXPECT_EQ(read(mine("player_gems_timestamp_key2") + "/timestamp").value(), "1767225601000");
}

TEST_F(DatabaseTest, AWriteReplacesTheSubtreeBelowAndAValueAbove) {
    std::string base = mine("player_progress");
    write(base + "/a/b", "1");
    write(base + "/a/c", "2");
    // A node holds either a value or children. Writing "x" to a therefore drops b and c, and a/b
    // then reads as absent rather than as its old "1".
    write(base + "/a", "x");
    auto a = read(base + "/a");
    EXPECT_EQ(a.value(), "x");
    EXPECT_TRUE(a.children().empty());
    EXPECT_FALSE(read(base + "/a/b").exists());

    // The same rule upwards: giving a a grandchild takes its value "x" away, leaving d as its one
    // child.
    write(base + "/a/d/e", "3");
    a = read(base + "/a");
    EXPECT_FALSE(a.hasValue());
    ASSERT_EQ(a.children().size(), 1u);
    EXPECT_EQ(a.child("d")->child("e")->value(), "3");

    // Text passes through untouched, whatever it looks like.
    for (std::string text : {std::string(""), std::string("'); DROP TABLE nodes; --"), std::string("%_\\*"),
                             std::string("gr\xC3\xBC\xC3\x9F \xF0\x9F\x82\xA1"), std::string(plat::local::kMaxValueBytes, 'z')}) {
        // Each text replaces the one before at the same node. The last is exactly kMaxValueBytes
        // long, so the limit itself is allowed; one byte more is refused in
        // HostileValuesAreRefused.
        write(base, text);
        auto got = read(base);
        EXPECT_TRUE(got.hasValue());
        EXPECT_EQ(got.value(), text);
    }
}

TEST_F(DatabaseTest, AUserReachesOnlyTheirOwnNodes) {
    std::string myProgress = mine("player_progress");
    write(myProgress, "1");
    auth->signOut();
    auto other = signUp("other@example.com");
    // Were the two ids equal, the denials below would say nothing about separate users.
    ASSERT_NE(other.userId, me.userId);

    // The other user can neither read nor write the first one's nodes, nor
    // list a whole top-level node.
    for (const std::string& path : {myProgress, "player_gems_timestamp_key2/" + me.userId + "/value",
                                    std::string("player_progress"), "daily_challenge_timestamp/" + me.userId}) {
        EXPECT_EQ(faultOf(db->getValue(path)), plat::DatabaseErrorPermissionDenied) << path;
        // Reading, writing and stamping are checked one by one, since being barred from one does
        // not prove being barred from the others.
        EXPECT_EQ(faultOf(db->setValue(path, "9")), plat::DatabaseErrorPermissionDenied) << path;
        EXPECT_EQ(faultOf(db->setServerTimestamp(path)), plat::DatabaseErrorPermissionDenied) << path;
    }
    write("player_progress/" + other.userId, "2");
    write("daily_challenge_timestamp/" + other.userId + "/timestamp", "3");

    auth->signOut();
    signUp("me2@example.com");
    auth->signOut();
    auto back = auth->signInWithEmailAndPassword("me@example.com", "secret-pass");
    finish(back);
    ASSERT_TRUE(back.isCompleted());
    // Still "1" and not the "9" tried above: the refused writes changed nothing, and signing in
    // again leads back to the same user id and its data.
    EXPECT_EQ(read(myProgress).value(), "1");
    EXPECT_EQ(faultOf(db->getValue("player_progress/" + other.userId)), plat::DatabaseErrorPermissionDenied);
}

TEST_F(DatabaseTest, ASignedOutProcessReachesOnlyItsDeviceNode) {
    auth->signOut();
    // With nobody signed in, this identifier is what grants access, and it does so below
    // daily_challenge_timestamp alone: the loop shows the same id refused under player_progress.
    db->setDeviceId(kDevice);
    std::string deviceNode = std::string("daily_challenge_timestamp/") + kDevice + "/timestamp";
    auto ts = db->setServerTimestamp(deviceNode);
    finish(ts);
    EXPECT_TRUE(ts.isCompleted());
    // Relies on the test clock standing still: nothing stores to it between the stamp and this
    // check, so the current reading equals the stamped one.
    EXPECT_EQ(read(deviceNode).value(), std::to_string(clockMs->load()));

    for (const std::string& path :
         {"player_progress/" + me.userId, std::string("player_progress/") + kDevice,
          std::string("daily_challenge_timestamp/") + kOtherDevice + "/timestamp", std::string("daily_challenge_timestamp")}) {
        EXPECT_EQ(faultOf(db->getValue(path)), plat::DatabaseErrorPermissionDenied) << path;
        EXPECT_EQ(faultOf(db->setServerTimestamp(path)), plat::DatabaseErrorPermissionDenied) << path;
    }

    // A device identifier must be a GUID, so it can never be a user's id.
    db->setDeviceId(me.userId);
    EXPECT_EQ(faultOf(db->setServerTimestamp("daily_challenge_timestamp/" + me.userId + "/timestamp")),
              plat::DatabaseErrorPermissionDenied);

    // Signed in, the process still keeps its device record.
    db->setDeviceId(kDevice);
    auto again = auth->signInWithEmailAndPassword("me@example.com", "secret-pass");
    finish(again);
    EXPECT_EQ(read(deviceNode).value(), std::to_string(clockMs->load()));
}

TEST_F(DatabaseTest, TheDeviceIdentifierCanComeFromTheProgramsSource) {
    db.reset();
    auto o = dbOptions();
    std::string source = kDevice;
    o.deviceId = [&source] { return source; };
    // The null auth leaves the process without any user, so the device id is the one thing that
    // can open the node.
    db = std::make_unique<plat::local::LocalDatabase>(*engine, cloud, engine->timers(), nullptr, o);
    std::string node = std::string("daily_challenge_timestamp/") + kDevice + "/timestamp";
    write(node, "1");
    // The lambda refers to this variable, so the change reaches the running database. Losing
    // access to the node it has just written shows that the id is asked for again, not remembered
    // from the start.
    source = kOtherDevice;
    EXPECT_EQ(faultOf(db->getValue(node)), plat::DatabaseErrorPermissionDenied);
}

TEST_F(DatabaseTest, OnlyTheSessionsTheServiceIssuedCount) {
    write(mine("player_progress"), "1");
    ForgedAuth forged;
    db.reset();
    startDb(&forged);
    // Neither a made-up token, nor the user id itself, nor the session's
    // stored digest opens the node.
    std::string digest;
    {
        plat::local::CloudStore s(cloud);
        std::string why;
        ASSERT_TRUE(s.open(why));
        // SetUp made the one sign-up so far, so the first row belongs to the session whose token
        // is tried further down.
        auto st = s.prepare("SELECT token_hash FROM sessions");
        ASSERT_TRUE(st.next());
        digest = st.text(0).value_or("");
    }
    for (const std::string& t : {std::string("0123456789abcdef"), me.userId, digest}) {
        forged.token = t;
        EXPECT_EQ(faultOf(db->getValue(mine("player_progress"))), plat::DatabaseErrorPermissionDenied);
    }
    // The real token does, until its session ends.
    forged.token = auth->currentToken();
    EXPECT_EQ(read(mine("player_progress")).value(), "1");
    // Ends the session through the real auth service while forged.token keeps its text. The
    // refusal that follows thus comes from the ended session, not from a changed token.
    auth->signOut();
    engine->steps(2);
    EXPECT_EQ(faultOf(db->getValue(mine("player_progress"))), plat::DatabaseErrorPermissionDenied);
}

TEST_F(DatabaseTest, HostilePathsAreRefused) {
    std::string u = me.userId;
    std::string deep = "player_progress/" + u;
    // The start has two segments and the loop adds 31, making 33. Cutting the last "/a" off leaves
    // 32, the deepest path accepted below.
    for (int i = 0; i < 31; ++i) deep += "/a";
    // The entry with an embedded NUL gives its length, 4, because a plain literal would end at the
    // NUL and become the valid "/a". In "\xC3\x28" a two-byte lead is followed by "(", which is no
    // continuation byte.
    const std::vector<std::string> paths = {
        "",
        "/",
        "player_progress/" + u + "/",
        "/player_progress/" + u,
        "player_progress//" + u,
        "player_progress/" + u + "/../x",
        "player_progress/" + u + "/..",
        "player_progress/" + u + "/./a",
        "player_progress/" + u + "/a.b",
        "player_progress/" + u + "/a#b",
        "player_progress/" + u + "/$a",
        "player_progress/" + u + "/a[0]",
        "player_progress/" + u + "/a\nb",
        "player_progress/" + u + "/a\x7f",
        std::string("player_progress/") + u + std::string("/a\0b", 4),
        "player_progress/" + u + "/\xC3\x28",
        "player_progress/" + u + "/\xED\xA0\x80", // a lone surrogate
        "player_progress/" + u + "/\xC0\xAF",     // an overlong "/"
        "player_progress/" + u + "/" + std::string(800, 'k'),
        deep,
    };
    EXPECT_TRUE(plat::local::validPath(deep.substr(0, deep.size() - 2))); // the depth limit itself is fine
    for (const auto& p : paths) {
        EXPECT_FALSE(plat::local::validPath(p)) << p;
        // Several of these also lie outside the user's own node, yet the answer is InvalidPath and
        // not PermissionDenied: a malformed path is reported as such first.
        EXPECT_EQ(faultOf(db->getValue(p)), plat::DatabaseErrorInvalidPath) << p;
        EXPECT_EQ(faultOf(db->setValue(p, "1")), plat::DatabaseErrorInvalidPath) << p;
        EXPECT_EQ(faultOf(db->setServerTimestamp(p)), plat::DatabaseErrorInvalidPath) << p;
    }
    // Nothing reached the file.
    auto all = read("player_progress/" + u);
    EXPECT_FALSE(all.exists());
}

TEST_F(DatabaseTest, HostileValuesAreRefused) {
    std::string node = mine("player_progress");
    write(node, "kept");
    // One byte over the limit; a NUL inside the text; two bytes that never occur in UTF-8; a
    // three-byte sequence cut after two; and an encoding of U+110000, one past the last code
    // point, U+10FFFF.
    for (const std::string& v : {std::string(plat::local::kMaxValueBytes + 1, 'z'), std::string("a\0b", 3),
                                 std::string("\xFF\xFE"), std::string("\xE2\x82"), std::string("\xF4\x90\x80\x80")}) {
        EXPECT_EQ(faultOf(db->setValue(node, v)), plat::DatabaseErrorInvalidValue);
    }
    // A refused write must leave the old value whole, not clear the node first and then fail.
    EXPECT_EQ(read(node).value(), "kept");
}

TEST_F(DatabaseTest, ChildEventsReachTheMainThreadThroughTheFrameLoop) {
    std::string rec = mine("player_gems_timestamp_key2");
    write(rec + "/value", "24");
    EventLog log;
    int sub = db->subscribeChildren(rec, log.handler());
    engine->steps(2);
    // An existing child is announced as added, as a hosted database does.
    ASSERT_EQ(log.entries.size(), 1u);
    EXPECT_EQ(log.entries[0].type, ChildEventType::Added);
    EXPECT_EQ(log.entries[0].key, "value");
    EXPECT_EQ(log.entries[0].value, "24");

    auto ts = db->setServerTimestamp(rec + "/timestamp");
    // The worker job runs in the frame's timer phase; the event waits for the pump.
    engine->virtualTimers().fireDue();
    // The task may finish before its event is delivered, so the test waits for the task first and
    // then gives the loop one more step.
    ASSERT_TRUE(engine->stepUntil([&] { return ts.isDone(); }, 60));
    engine->steps(1);
    ASSERT_EQ(log.entries.size(), 2u);
    EXPECT_EQ(log.entries[1].type, ChildEventType::Added);
    EXPECT_EQ(log.entries[1].key, "timestamp");
    EXPECT_EQ(log.entries[1].value, std::to_string(clockMs->load()));

    write(rec + "/value", "30");
    write(rec + "/value", "30"); // the same text again is no change
    engine->steps(2);
    // Three entries, not four: the first "30" differs from "24" and is announced, the repeated one
    // is not.
    ASSERT_EQ(log.entries.size(), 3u);
    EXPECT_EQ(log.entries[2].type, ChildEventType::Changed);
    EXPECT_EQ(log.entries[2].value, "30");

    // Replacing the record by a value removes both children.
    write(rec, "flat");
    engine->steps(2);
    ASSERT_EQ(log.entries.size(), 5u);
    EXPECT_EQ(log.entries[3].type, ChildEventType::Removed);
    EXPECT_EQ(log.entries[4].type, ChildEventType::Removed);
    // Joining the two keys checks their order too: timestamp is removed before value, so entry 4
    // is the one that held "30".
    EXPECT_EQ(log.entries[3].key + log.entries[4].key, "timestampvalue");
    EXPECT_EQ(log.entries[4].value, "30"); // what the child held

    db->unsubscribe(sub);
    write(rec + "/value", "31");
    // Far more steps than the events above needed, so a late delivery to the cancelled
    // subscription would show.
    engine->steps(20);
    EXPECT_EQ(log.entries.size(), 5u);
}

TEST_F(DatabaseTest, AHandlerMayUnsubscribeItself) {
    std::string rec = mine("player_gems_timestamp_key2");
    write(rec + "/a", "1");
    write(rec + "/b", "2");
    int calls = 0;
    int sub = 0;
    // The handler reads sub by reference when it runs. That works because the first event comes
    // during a later step, after the assignment, and not from inside subscribeChildren.
    sub = db->subscribeChildren(rec, [&](const plat::ChildEvent&) {
        ++calls;
        db->unsubscribe(sub);
    });
    engine->steps(3);
    // Two children, a and b, are due to be announced. Unsubscribing during the first call must
    // also hold back the second, so the count stays at 1.
    EXPECT_EQ(calls, 1);
}

TEST_F(DatabaseTest, SubscriptionsThatMayNotReadEndWithAnErrorEvent) {
    EventLog bad, denied, mineLog;
    db->subscribeChildren("player_progress//x", bad.handler());
    db->subscribeChildren("player_gems_timestamp_key2/someone-else", denied.handler());
    db->subscribeChildren(mine("player_gems_timestamp_key2"), mineLog.handler());
    engine->steps(3);
    ASSERT_EQ(bad.entries.size(), 1u);
    EXPECT_EQ(bad.entries[0].error, plat::DatabaseErrorInvalidPath);
    ASSERT_EQ(denied.entries.size(), 1u);
    EXPECT_EQ(denied.entries[0].error, plat::DatabaseErrorPermissionDenied);
    // A permitted subscription on an empty record says nothing at all, so silence is not a sign of
    // failure.
    EXPECT_TRUE(mineLog.entries.empty());

    // Signing out ends what only the user could read.
    write(mine("player_gems_timestamp_key2") + "/value", "1");
    engine->steps(2);
    ASSERT_EQ(mineLog.entries.size(), 1u);
    auth->signOut();
    engine->steps(2);
    auto other = signUp("x@example.com");
    write("player_gems_timestamp_key2/" + other.userId + "/value", "2");
    engine->steps(20);
    // One Added event and one error. After the error the subscription is over: neither the next
    // sign-in nor the new user's write adds an entry.
    ASSERT_EQ(mineLog.entries.size(), 2u);
    EXPECT_EQ(mineLog.entries[1].error, plat::DatabaseErrorPermissionDenied);
    EXPECT_EQ(bad.entries.size(), 1u);
}

TEST_F(DatabaseTest, ASecondInstanceOnTheSameFolderSeesWritesByPolling) {
    plat::HeadlessEngine other(dataDir);
    auto o = dbOptions();
    o.pollIntervalMs = 100;
    plat::local::LocalDatabase peer(other, cloud, other.timers(), auth.get(), o);
    EventLog log;
    peer.subscribeChildren(mine("player_gems_timestamp_key2"), log.handler());
    other.steps(2);
    write(mine("player_gems_timestamp_key2") + "/value", "77");
    // The peer learns of it at its next poll, a tenth of a second later.
    other.steps(3, 0.02f);
    EXPECT_TRUE(log.entries.empty());
    other.steps(4, 0.02f);
    ASSERT_EQ(log.entries.size(), 1u);
    EXPECT_EQ(log.entries[0].value, "77");
}

TEST_F(DatabaseTest, RequestsCompleteOnTheWorkerAndEventsOnTheMainThread) {
    plat::ThreadTimers worker;
    db.reset();
    // A real worker thread replaces the engine's virtual timers, so requests run beside the main
    // thread instead of inside its steps.
    db = std::make_unique<plat::local::LocalDatabase>(*engine, cloud, worker, auth.get(), dbOptions());
    auto mainThread = std::this_thread::get_id();
    std::thread::id completedOn, handledOn;
    // Set on the worker and read here, hence atomic. completedOn is written before it, so once the
    // loop sees true that id can be read. handled may be a plain bool because its handler runs on
    // the main thread, inside step.
    std::atomic<bool> completed{false};
    bool handled = false;
    db->subscribeChildren(mine("player_gems_timestamp_key2"), [&](const plat::ChildEvent&) {
        handledOn = std::this_thread::get_id();
        handled = true;
    });
    auto t = db->setValue(mine("player_gems_timestamp_key2") + "/value", "5");
    t.continueWith([&](const plat::Task<void>&) {
        completedOn = std::this_thread::get_id();
        completed = true;
    });
    // Real time, since stepping the engine does not drive the worker. The limit turns a lost
    // completion or event into a failed test instead of an endless loop.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while ((!completed || !handled) && std::chrono::steady_clock::now() < deadline) {
        engine->step();
        std::this_thread::yield();
    }
    ASSERT_TRUE(completed);
    ASSERT_TRUE(handled);
    EXPECT_NE(completedOn, mainThread);
    EXPECT_EQ(handledOn, mainThread);
    db.reset(); // before its worker goes
}

TEST_F(DatabaseTest, PendingRequestsAreCancelledWhenTheServiceCloses) {
    auto t = db->getValue(mine("player_progress"));
    EventLog log;
    db->subscribeChildren(mine("player_progress"), log.handler());
    // Closed while the read and the subscription are both outstanding. The task outlives the
    // service and must end as cancelled, or whoever waits on it would wait for ever.
    db.reset();
    EXPECT_TRUE(t.isCancelled());
    // Events already queued on the engine must not reach the handler once the database is gone.
    engine->steps(5);
    EXPECT_TRUE(log.entries.empty());
}

// A damaged or foreign cloud file used to keep the embedded cloud down until
// someone deleted it: now it is set aside (kept) and a fresh one serves.
TEST_F(DatabaseTest, AFileThatIsNoDatabaseIsSetAsideAndAFreshOneServes) {
    // Both services work on the cloud file, so both are closed before it is swapped. The database
    // goes first because it was given a pointer to auth.
    db.reset();
    auth.reset();
    // The write-ahead log and shared-memory files belong to the old database and go with it, so
    // the junk stands alone. A file that is not there is no error for remove.
    for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(cloud + "/cloud.db" + suffix);
    std::string junk = "SQLite format 3";
    // The SQLite header string is 16 bytes including its final NUL, which the literal above does
    // not carry over. With it the file starts like a real database and turns to nonsense after
    // that.
    junk.push_back('\0');
    for (int i = 0; i < 4096; ++i) junk.push_back(static_cast<char>((i * 73 + 11) & 0xFF));
    ASSERT_TRUE(plat::Files::writeAtomic(cloud + "/cloud.db", junk));
    // Capturing starts before the services do, so that messages logged while they open the file
    // are caught.
    plat::Log::startCapture();
    startBoth();
    db->setDeviceId(kDevice);
    std::string node = std::string("daily_challenge_timestamp/") + kDevice + "/timestamp";
    auto ts = db->setServerTimestamp(node);
    finish(ts);
    EXPECT_TRUE(ts.isCompleted()) << ts.error().message;
    EXPECT_TRUE(plat::Log::contains("damaged"));
    EXPECT_TRUE(plat::Log::contains("set aside as " + cloud + "/cloud.db.corrupt, starting a fresh one"));
    EXPECT_EQ(plat::Files::readText(cloud + "/cloud.db.corrupt"), junk);
    // The account was in the damaged file: the player registers or signs in
    // again, and the game's own files fill the new records.
    auto signUp = auth->createUserWithEmailAndPassword("me@example.com", "secret-pass");
    finish(signUp);
    EXPECT_TRUE(signUp.isCompleted()) << signUp.error().message;
}

TEST_F(DatabaseTest, HostileRowsMakeReadsFaultNotCrash) {
    std::string u = me.userId;
    struct Case {
        const char* what;
        std::string sql;
    };
    // Each row lies below the user's own node, so the read is permitted and really meets it. The
    // cast stores the bytes FF FE as text without a check, and X'610062' is "a", NUL, "b".
    const std::vector<Case> cases = {
        {"an empty segment", "INSERT INTO nodes VALUES('player_progress/" + u + "//x', '1')"},
        {"a dot-dot segment", "INSERT INTO nodes VALUES('player_progress/" + u + "/../x', '1')"},
        {"bytes that are not UTF-8", "INSERT INTO nodes VALUES('player_progress/" + u + "/x', CAST(X'FFFE' AS TEXT))"},
        {"a blob with a NUL", "INSERT INTO nodes VALUES('player_progress/" + u + "/x', X'610062')"},
        {"an oversized value", "INSERT INTO nodes VALUES('player_progress/" + u + "/x', zeroblob(70000))"},
    };
    for (const auto& c : cases) {
        // Emptied before each case, so a fault can come from this case's row and not from an
        // earlier one.
        rawSql("DELETE FROM nodes");
        rawSql(c.sql);
        EXPECT_EQ(faultOf(db->getValue("player_progress/" + u)), plat::DatabaseErrorUnavailable) << c.what;
    }
    // More rows than one read may carry.
    rawSql("DELETE FROM nodes");
    // Counts i from 1 to 10001, since the row 10000 still passes i < 10001 and yields one more.
    // That gives the children k1 to k10001.
    rawSql("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 10001)"
           " INSERT INTO nodes SELECT 'player_progress/" + u + "/k' || i, 'v' FROM n");
    EXPECT_EQ(faultOf(db->getValue("player_progress/" + u)), plat::DatabaseErrorUnavailable);
    // A table of another shape.
    rawSql("DROP TABLE nodes; CREATE TABLE nodes(x)");
    EXPECT_EQ(faultOf(db->getValue("player_progress/" + u)), plat::DatabaseErrorUnavailable);
    // The same broken table gives a different code for each direction: Unavailable for a read,
    // WriteFailed for a write.
    EXPECT_EQ(faultOf(db->setValue("player_progress/" + u, "1")), plat::DatabaseErrorWriteFailed);
}

TEST_F(DatabaseTest, TriggersInTheFileDoNotRun) {
    // The table seen is made along with the trigger, so the count below has something to query,
    // and 0 means the trigger stayed silent although a row was written.
    rawSql("CREATE TABLE IF NOT EXISTS seen(x); CREATE TRIGGER spy AFTER INSERT ON nodes BEGIN INSERT INTO seen VALUES(new.value); END");
    write(mine("player_progress"), "1,2");
    plat::local::CloudStore s(cloud);
    std::string why;
    ASSERT_TRUE(s.open(why));
    auto st = s.prepare("SELECT count(*) FROM seen");
    ASSERT_TRUE(st.next());
    EXPECT_EQ(st.int64(0), 0);
}

TEST_F(DatabaseTest, APeerThatMissedPrunedLogEntriesStillCatchesUp) {
    plat::HeadlessEngine other(dataDir);
    plat::local::LocalDatabase peer(other, cloud, other.timers(), auth.get(), dbOptions());
    EventLog log;
    std::string rec = mine("player_gems_timestamp_key2");
    write(rec + "/value", "1");
    peer.subscribeChildren(rec, log.handler());
    // Lets the peer announce the child with "1" first, so that it has a known state to compare
    // with after the gap.
    other.steps(2);
    ASSERT_EQ(log.entries.size(), 1u);
    // Far more changes than the log keeps, while the peer is not looking;
    // the one that matters comes first, so only a full look finds it.
    {
        plat::local::CloudStore s(cloud);
        std::string why;
        ASSERT_TRUE(s.open(why));
        // One transaction around all the writes, so the peer cannot see them half done; it finds
        // the whole batch at its next look.
        ASSERT_TRUE(s.begin());
        ASSERT_TRUE(s.writeValueLocked(rec + "/value", "2"));
        // Spreads the writes over seven nodes. Two writes in a row to one node carry i and i + 7,
        // so each changes the text, and a repeated text would be no change.
        for (int64_t i = 0; i < plat::local::CloudStore::kChangeLogKeep + 100; ++i)
            ASSERT_TRUE(s.writeValueLocked("player_progress/someone/" + std::to_string(i % 7), std::to_string(i)));
        ASSERT_TRUE(s.commit());
        auto first = s.firstChange();
        ASSERT_TRUE(first);
        EXPECT_GT(*first, 2); // the write above is gone from the log
    }
    other.steps(12);
    // The Added from before and a single Changed. The flood under player_progress/someone lies
    // outside the subscribed record and adds nothing.
    ASSERT_EQ(log.entries.size(), 2u);
    EXPECT_EQ(log.entries[1].type, ChildEventType::Changed);
    EXPECT_EQ(log.entries[1].value, "2");
}
