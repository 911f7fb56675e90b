// The cloud server itself: several servers over one database, hostile
// requests, and a client that loses its server or the server its database.
// Real time throughout: every wait is a loop with a deadline.
#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <memory>
#include <set>

#include "map/calendar_data.h"
#include "platform/json.h"
#include "player.h"
#include "raw_http.h"

using namespace servertest;

namespace {

// Starts real server processes over a shared database and checks what clients observe through
// them, both through the game's own client (players) and through raw HTTP requests. Each test
// starts its own servers, drives them, and kills them at its end. Several tests force a particular
// moment rather than hope for it: they hold an advisory lock in the database to stall a write,
// then poll the server's own metrics until the expected number of requests is queued. The order of
// those steps matters, since a request sent before the previous one is counted could arrive out of
// turn. Sign-ups and settings reach the database the tests share, so addresses differ from test to
// test.
class ServerTest : public PlayerTest {
protected:
    ServerTest() : PlayerTest("sol_srv") {}
};

// The database requests a server has taken on: sent and not yet answered, or waiting.
double linkRequests(int port) {
    // The metrics are read over a fresh connection from another loopback address than the requests
    // being counted, and /metrics itself is not counted as a database request.
    int m = connectFrom(port, "127.0.0.3");
    sendAll(m, "GET /metrics HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    std::string page = readReply(m, 5000);
    ::close(m);
    // A gauge missing from the page adds nothing, and so does a page that never came: a result of
    // 0 may mean idle or unreadable. Callers therefore poll for a count above zero.
    double n = 0;
    // The leading newline ties the match to the start of a line, so a mention of the name in a
    // comment line of the page is not taken for the sample. The trailing space puts atof right on
    // the number.
    for (std::string name : {"\ncloudd_db_link_in_flight ", "\ncloudd_db_link_waiting "})
        if (size_t at = page.find(name); at != std::string::npos) n += std::atof(page.c_str() + at + name.size());
    return n;
}

// A new account on a server: its token and id, or empties.
std::pair<std::string, std::string> signUpRaw(int port, const std::string& email) {
    // Goes over a plain socket rather than the client library, so the caller gets the bare token
    // to build its own request bytes with.
    int fd = connectFrom(port, "127.0.0.2");
    sendAll(fd, post("/v1/auth/signup", plat::Json{{"email", email}, {"password", "signed-up-1"}}.dump()));
    std::string r = readReply(fd, 10000);
    ::close(fd);
    // Without a header end, find gives npos and adding 4 wraps round to 3; min keeps that within
    // the reply, so an empty reply yields substr(0) and not an exception. The parse is told not to
    // throw, and what it cannot read fails the object check below.
    auto j = plat::Json::parse(r.substr(std::min(r.size(), r.find("\r\n\r\n") + 4)), nullptr, false);
    if (!j.is_object() || !j.contains("token")) return {};
    return {j["token"], j["user"]["user_id"]};
}

// Two players share one account but talk to different servers, so whatever one hears of the
// other's writes must have passed through the database between the servers.
TEST_F(ServerTest, ACrownAndGemsWrittenThroughOneServerReachAClientOfAnother) {
    std::string one = cloud().startServer(), two = cloud().startServer();
    ASSERT_FALSE(one.empty());
    ASSERT_FALSE(two.empty());
    auto phone = player("phone", one), laptop = player("laptop", two);
    auto signedUp = phone->auth.createUserWithEmailAndPassword("player@example.com", "two-servers");
    ASSERT_TRUE(phone->done(signedUp)) << signedUp.error().message;
    std::string uid = signedUp.result().userId;
    // The same address and password work on the second server because accounts live in the shared
    // database and not in the server that created them.
    ASSERT_TRUE(laptop->done(laptop->auth.signInWithEmailAndPassword("player@example.com", "two-servers")));

    // The laptop follows the wallet as the game does, and reads the map's record.
    Children gems;
    std::string gemNode = "player_gems_timestamp_key2/" + uid;
    laptop->db.subscribeChildren(gemNode, gems.handler());
    // The condition never holds, so this runs the laptop for the full 0.2 seconds and gives its
    // subscription time to be in place before the phone writes.
    laptop->until([] { return false; }, 0.2);

    // The phone wins a crown in the second velmark and spends gems.
    std::vector<uint64_t> flags(50, 0);
    // Bits 0 and 2 of the second word, that is 5. The other 49 words stay zero, and the same word
    // is looked up again by index after the round trip through text.
    flags[1] = 0b101;
    ASSERT_TRUE(phone->done(phone->db.setValue("player_progress/" + uid, calendarFile::cloudText(flags))));
    // The clock starts before both gem writes, so the one-second limit below covers the writes
    // themselves as well as the delivery.
    auto start = Clock::now();
    ASSERT_TRUE(phone->done(phone->db.setValue(gemNode + "/value", "{\"gems\":75}")));
    ASSERT_TRUE(phone->done(phone->db.setServerTimestamp(gemNode + "/timestamp")));
    // Both children must arrive: the value with its exact text, the timestamp with any text, since
    // the server chooses it.
    ASSERT_TRUE(laptop->until([&] { return gems.of("value") == "{\"gems\":75}" && !gems.of("timestamp").empty(); }, 1.0))
        << "the change did not arrive within a second";
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(1));
    EXPECT_TRUE(gems.errors.empty());

    // The progress is fetched once rather than followed, so this checks a plain read of another
    // server's write.
    auto progress = laptop->db.getValue("player_progress/" + uid);
    ASSERT_TRUE(laptop->done(progress));
    auto seen = calendarFile::parseCloudText(progress.result().value());
    // Must stop the test when it fails, since the next line indexes the second word.
    ASSERT_GE(seen.size(), 2u);
    EXPECT_EQ(seen[1], 0b101u);

    // Both ways: the laptop spends more and the phone hears of it.
    Children back;
    phone->db.subscribeChildren(gemNode, back.handler());
    ASSERT_TRUE(laptop->done(laptop->db.setValue(gemNode + "/value", "{\"gems\":40}")));
    // The phone may first hear the older 75, which is already stored when it subscribes; waiting
    // for the exact text passes over that.
    ASSERT_TRUE(phone->until([&] { return back.of("value") == "{\"gems\":40}"; }, 1.0));
    cloud().killServer(one);
    cloud().killServer(two);
}

// Sends a table of bad requests as Eve, or as nobody, and compares each status. It then shows
// through the ordinary client that Ann's record and sign-in still work.
TEST_F(ServerTest, HostileRequestsAreRefusedAndChangeNothing) {
    std::string url = cloud().startServer();
    ASSERT_FALSE(url.empty());
    auto ann = player("ann", url), eve = player("eve", url);
    auto a = ann->auth.createUserWithEmailAndPassword("ann@example.com", "ann-secret");
    ASSERT_TRUE(ann->done(a));
    auto e = eve->auth.createUserWithEmailAndPassword("eve@example.com", "eve-secret");
    ASSERT_TRUE(eve->done(e));
    std::string annUid = a.result().userId, annNode = "player_progress/" + annUid;
    ASSERT_TRUE(ann->done(ann->db.setValue(annNode, "ann's record")));
    // Taken now because the raw requests need them, and because Ann's token is tried again after
    // she has signed out and her client no longer offers it.
    std::string annToken = ann->auth.currentToken(), eveToken = eve->auth.currentToken();

    // A bare HTTP client, so that requests the game's own client would not form can be sent as
    // they are.
    httplib::Client raw(url);
    auto post = [&](const std::string& route, const std::string& body, const std::string& token) {
        httplib::Headers h;
        // An empty token leaves the header out altogether, which is what the "no token" row needs;
        // an empty Bearer header would be another case.
        if (!token.empty()) h.emplace("Authorization", "Bearer " + token);
        auto r = raw.Post(route.c_str(), h, body, "application/json");
        // No reply at all gives -1, which matches no expected status, so a dropped connection
        // shows up as a failed row and not as a refusal.
        return r ? r->status : -1;
    };
    auto setBody = [](const std::string& path, const std::string& value) {
        return plat::Json{{"path", path}, {"value", value}}.dump();
    };
    // A token with Eve's session but Ann's id, and one with a changed mac.
    std::string forged = eveToken.substr(0, eveToken.find('.')) + "." + annUid + eveToken.substr(eveToken.rfind('.'));
    std::string tampered = annToken;
    // Whatever the last character was, it ends up different: '0' becomes '1' and anything else
    // becomes '0'.
    tampered.back() = tampered.back() == '0' ? '1' : '0';
    // One row per bad request. The statuses tell the reasons apart: 401 for a token or password
    // that is not accepted, 403 for a path the caller may not touch, 400 for a malformed request.
    // The two size rows hit different limits: 600 * 1024 bytes is too much for a body and gives
    // 413, while 65 * 1024 passes as a body and is refused as a value with 400.
    struct Case {
        const char* what;
        std::string route, body, token;
        int status;
    } cases[] = {
        {"no token", "/v1/db/set", setBody(annNode, "x"), "", 403},
        {"garbage token", "/v1/db/set", setBody(annNode, "x"), "not-a-token", 401},
        {"tampered token", "/v1/db/set", setBody(annNode, "x"), tampered, 401},
        {"forged token", "/v1/db/set", setBody(annNode, "x"), forged, 401},
        {"another user's node", "/v1/db/set", setBody(annNode, "x"), eveToken, 403},
        {"another user's read", "/v1/db/get", plat::Json{{"path", annNode}}.dump(), eveToken, 403},
        {"the root", "/v1/db/set", setBody("player_progress", "x"), eveToken, 403},
        {"SQL in a path", "/v1/db/set", setBody("player_progress/x' OR '1'='1", "x"), eveToken, 403},
        {"SQL in another's path", "/v1/db/get", plat::Json{{"path", annNode + "'; DROP TABLE nodes; --"}}.dump(), eveToken, 403},
        {"climbing path", "/v1/db/set", setBody("player_progress/" + e.result().userId + "/../" + annUid, "x"), eveToken, 400},
        {"malformed JSON", "/v1/db/set", "{\"path\": ", eveToken, 400},
        {"not an object", "/v1/db/set", "[1, 2]", eveToken, 400},
        {"a number as value", "/v1/db/set", plat::Json{{"path", "player_progress/" + e.result().userId}, {"value", 5}}.dump(), eveToken, 400},
        {"oversized body", "/v1/db/set", setBody("player_progress/" + e.result().userId, std::string(600 * 1024, 'x')), eveToken, 413},
        {"oversized value", "/v1/db/set", setBody("player_progress/" + e.result().userId, std::string(65 * 1024, 'x')), eveToken, 400},
        {"malformed sign-in", "/v1/auth/signin", "{{", "", 400},
        {"sign-in with SQL", "/v1/auth/signin", plat::Json{{"email", "ann@example.com' --"}, {"password", "' OR 1=1 --"}}.dump(), "", 400},
        {"SQL in an address", "/v1/auth/signin", plat::Json{{"email", "x'or'1'='1@example.com"}, {"password", "' OR 1=1 --"}}.dump(), "", 401},
        {"wrong password with SQL", "/v1/auth/signin", plat::Json{{"email", "ann@example.com"}, {"password", "' OR '1'='1"}}.dump(), "", 401},
    };
    // EXPECT lets the table run to its end, and `what` names the row that failed.
    for (const auto& c : cases) EXPECT_EQ(post(c.route, c.body, c.token), c.status) << c.what;

    // SQL as a value or a key of one's own node is only text.
    std::string eveNode = "player_progress/" + e.result().userId + "/x'); DROP TABLE nodes; --";
    // This path starts with Eve's own id, so it is allowed, unlike the similar text under Ann's
    // path above. The 200 and the exact read back show that both key and value are stored as
    // written.
    EXPECT_EQ(post("/v1/db/set", setBody(eveNode, "'); DELETE FROM users; --"), eveToken), 200);
    auto back = eve->db.getValue(eveNode);
    ASSERT_TRUE(eve->done(back));
    EXPECT_EQ(back.result().value(), "'); DELETE FROM users; --");

    // Nothing changed: Ann's record and both accounts stand.
    auto still = ann->db.getValue(annNode);
    ASSERT_TRUE(ann->done(still));
    EXPECT_EQ(still.result().value(), "ann's record");
    eve->auth.signOut();
    // Eve's player is reused to sign in as Ann: success proves that Ann's account and password
    // survived the requests above.
    ASSERT_TRUE(eve->done(eve->auth.signInWithEmailAndPassword("ann@example.com", "ann-secret")));

    // A signed-out session's token is refused from then on.
    ann->auth.signOut();
    // Polled for up to five seconds, because signOut gives nothing to wait on here and the server
    // may learn of it a moment later.
    ASSERT_TRUE(within(5, [&] { return post("/v1/db/get", plat::Json{{"path", annNode}}.dump(), annToken) == 401; }));
    cloud().killServer(url);
}

// The watcher and the writer use different servers, so the watcher's can be killed while the
// writer goes on changing the same node.
TEST_F(ServerTest, AClientCutOffCatchesUpWhenItsServerReturns) {
    std::string url = cloud().startServer(), other = cloud().startServer();
    ASSERT_FALSE(url.empty());
    ASSERT_FALSE(other.empty());
    auto watcher = player("watcher", url), writer = player("writer", other);
    auto s = writer->auth.createUserWithEmailAndPassword("p@example.com", "cut-off-1");
    ASSERT_TRUE(writer->done(s));
    ASSERT_TRUE(watcher->done(watcher->auth.signInWithEmailAndPassword("p@example.com", "cut-off-1")));
    std::string node = "player_gems_timestamp_key2/" + s.result().userId;
    // Written before the subscription exists, so the wait for "1" below shows that a new
    // subscriber is given what is already stored.
    ASSERT_TRUE(writer->done(writer->db.setValue(node + "/value", "1")));
    Children heard;
    watcher->db.subscribeChildren(node, heard.handler());
    ASSERT_TRUE(watcher->until([&] { return heard.of("value") == "1"; }));

    // The watcher's server goes away; requests fail cleanly meanwhile.
    cloud().killServer(url);
    // Asserted rather than expected, since the next line reads the first error.
    ASSERT_TRUE(watcher->until([&] { return !heard.errors.empty(); })) << "the subscription was not told";
    EXPECT_EQ(heard.errors[0], plat::DatabaseErrorUnavailable);
    auto failed = watcher->db.getValue(node);
    // Waits for the end of the task, not for its success: a request to a dead server must finish
    // with an error instead of hanging.
    ASSERT_TRUE(watcher->until([&] { return failed.isDone(); }));
    EXPECT_TRUE(failed.isFaulted());
    EXPECT_EQ(failed.error().code, plat::DatabaseErrorUnavailable);
    // A write to a server that is not there was surely not made.
    auto write = watcher->db.setValue(node + "/value", "lost");
    ASSERT_TRUE(watcher->until([&] { return write.isDone(); }));
    EXPECT_EQ(write.error().code, plat::DatabaseErrorUnavailable);
    // Writes elsewhere meanwhile...
    ASSERT_TRUE(writer->done(writer->db.setValue(node + "/value", "2")));
    // A key that did not exist before the outage, so catching up must bring new children as well
    // as changed ones.
    ASSERT_TRUE(writer->done(writer->db.setValue(node + "/extra", "3")));
    // ...are caught up once the server is back on its address.
    std::string port = url.substr(url.rfind(':') + 1);
    // The watcher's client still holds the old address, so the server has to come back on the same
    // port; comparing the address confirms it did.
    ASSERT_EQ(cloud().startServer(std::stoi(port)), url);
    ASSERT_TRUE(watcher->until([&] { return heard.of("value") == "2" && heard.of("extra") == "3"; }, 5));
    // The watcher met several failures while its server was away, the read and the write among
    // them, yet the subscription reports a single error.
    EXPECT_EQ(heard.errors.size(), 1u) << "one error per outage";
    cloud().killServer(url);
    cloud().killServer(other);
}

// A server of two worker processes sharing its port: a write through one
// wakes a watch parked on the other, and the workers stop with the process
// that started them.
TEST_F(ServerTest, WorkersSharingThePortHearEachOthersWritesAndStopWithTheServer) {
    // Port 0 leaves the choice of port to the server's start, and the last argument is a fragment
    // of JSON settings. The port is then read back from the address, after its last colon.
    std::string url = cloud().startServer(0, {}, "\"workers\": 2");
    ASSERT_FALSE(url.empty());
    int port = std::stoi(url.substr(url.rfind(':') + 1));
    auto bodyOf = [](const std::string& r) {
        size_t b = r.find("\r\n\r\n");
        return plat::Json::parse(b == std::string::npos ? "" : r.substr(b + 4), nullptr, false);
    };
    // Each kept-alive connection stays with the worker that took it.
    auto workerOf = [](int fd) {
        // Both a connection that could not be made and a failed send give -1, which is no process
        // id.
        if (fd < 0 || !sendAll(fd, "GET /metrics HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n")) return -1.0;
        std::string r = readReply(fd, 5000);
        size_t at = r.find("\ncloudd_worker_pid ");
        // 19 is the length of the searched text, newline and trailing space included, so atof
        // starts at the number.
        return at == std::string::npos ? -1.0 : std::atof(r.c_str() + at + 19);
    };
    int a = connectFrom(port, "127.0.0.2"), b = -1;
    double wa = workerOf(a), wb = wa;
    ASSERT_GT(wa, 0);
    // Which worker takes a connection is not ours to choose, so connections are made until one
    // lands on the other worker, at most 200 times. The previous one is closed first, leaving a
    // single b open at the end.
    for (int i = 0; i < 200 && wb == wa; ++i) {
        if (b >= 0) ::close(b);
        b = connectFrom(port, "127.0.0.3");
        wb = workerOf(b);
    }
    // A failed read gives -1, which also differs from wa and ends the loop, so being different is
    // not enough: b must have named a real worker.
    ASSERT_GT(wb, 0);
    ASSERT_NE(wa, wb) << "every connection went to one worker";

    ASSERT_TRUE(sendAll(a, post("/v1/auth/signup", plat::Json{{"email", "workers@example.com"}, {"password", "workers-1"}}.dump())));
    auto account = bodyOf(readReply(a, 5000));
    ASSERT_TRUE(account.is_object() && account.contains("token"));
    std::string token = account["token"], path = "player_progress/" + account["user"]["user_id"].get<std::string>();
    // An empty cursor with no wait is answered at once and yields a current cursor. The second
    // watch starts from it, so that only later changes can wake it.
    ASSERT_TRUE(sendAll(a, post("/v1/db/watch", "{\"cursor\": \"\", \"wait_ms\": 0}", token)));
    auto first = bodyOf(readReply(a, 5000));
    ASSERT_TRUE(first.is_object() && first["cursor"].is_string());
    // The reply is not read yet: the request stays parked on a's worker while b writes through the
    // other one.
    ASSERT_TRUE(sendAll(a, post("/v1/db/watch", plat::Json{{"cursor", first["cursor"]}, {"wait_ms", 10000}}.dump(), token)));

    ASSERT_TRUE(sendAll(b, post("/v1/db/set", plat::Json{{"path", path}, {"value", "crowns"}}.dump(), token)));
    EXPECT_EQ(statusOf(readReply(b, 5000)), 200);
    auto t0 = Clock::now();
    // The 8 seconds allowed here are fewer than the 10 the watch may wait, so a watch that merely
    // ran out of time cannot pass for one that was woken.
    std::string heard = readReply(a, 8000);
    EXPECT_EQ(statusOf(heard), 200);
    auto woke = bodyOf(heard);
    ASSERT_TRUE(woke.is_object()) << heard;
    // No resync and exactly the one path: the watch was told what changed, not just to read
    // everything again.
    EXPECT_FALSE(woke["resync"].get<bool>());
    EXPECT_EQ(woke["paths"], plat::Json::array({path}));
    EXPECT_LT(Clock::now() - t0, std::chrono::seconds(2));
    ::close(a);
    ::close(b);

    cloud().killServer(url);
    // A worker still alive would keep accepting on the shared port, so a refused connection means
    // that none is left listening. Stopping takes a moment, hence the loop.
    EXPECT_TRUE(within(10, [&] {
        int fd = connectFrom(port, "127.0.0.2");
        if (fd < 0) return true;
        ::close(fd);
        return false;
    })) << "a worker outlived its server";
}

// Requests for the database beyond `max_waiting` are refused at once with
// 503 and Retry-After, never left hanging; those taken on all complete.
TEST_F(ServerTest, AServerWhoseDatabaseQueueIsFullAnswers503AtOnce) {
    // One thread with one link means a single stalled write holds up every database request behind
    // it, so the queue fills in a known way.
    std::string url = cloud().startServer(0, {}, "\"max_waiting\": 4, \"io_threads\": 1, \"links_per_thread\": 1");
    ASSERT_FALSE(url.empty());
    int port = std::stoi(url.substr(url.rfind(':') + 1));
    auto [token, uid] = signUpRaw(port, "queue@example.com");
    ASSERT_FALSE(token.empty());
    std::string write = post("/v1/db/set", plat::Json{{"path", "player_progress/" + uid}, {"value", "v"}}.dump(), token);
    // The session is checked now, so that only the writes need the database below.
    ASSERT_TRUE(timedRequest(port, write, 200, "127.0.0.2"));

    // The record's writers take turns: holding its lock stalls the first write in the database.
    pqxx::connection holder(cloud().url());
    // The advisory lock belongs to the database session, so it must be released through this same
    // connection. If an assertion ends the test early, closing the connection releases it.
    pqxx::nontransaction htx(holder);
    htx.exec_params("SELECT pg_advisory_lock(hashtext($1))", "player_progress/" + uid);
    auto queued = [&] { return linkRequests(port); };
    std::vector<int> fds;
    for (int i = 0; i < 10; ++i) {
        fds.push_back(connectFrom(port, "127.0.0.2"));
        ASSERT_TRUE(sendAll(fds.back(), write));
        // The first four are taken on: one out at the database and three waiting, which adds up to
        // the limit of 4. The count must reach i + 1 before the next is sent, so the fifth to
        // tenth surely find the queue full.
        if (i < 4) {
            // Taken on: it waits behind the stalled one.
            ASSERT_TRUE(within(5, [&] { return queued() == i + 1; })) << "request " << i;
            continue;
        }
        std::string reply = readReply(fds.back(), 3000);
        EXPECT_EQ(statusOf(reply), 503) << reply;
        EXPECT_NE(reply.find("Retry-After: 1"), std::string::npos) << reply;
    }
    // Checked before the lock is released: a request that was taken on must stay open and
    // unanswered for as long as its write is stalled.
    for (size_t i = 0; i < 4; ++i) EXPECT_TRUE(stillOpen(fds[i])) << "answered while its write could not run";
    htx.exec_params("SELECT pg_advisory_unlock(hashtext($1))", "player_progress/" + uid);
    // With the lock gone the stalled write finishes and the three behind it follow, so each of the
    // four gets its 200.
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(statusOf(readReply(fds[i], 5000)), 200) << "request " << i;
    closeAll(fds);
    cloud().killServer(url);
}

TEST_F(ServerTest, WritesThatWaitTogetherCommitAsOneAndABadOneFailsAlone) {
    // One link: every write of the server queues behind the one out.
    std::string url = cloud().startServer(0, {}, "\"io_threads\": 1, \"links_per_thread\": 1");
    ASSERT_FALSE(url.empty());
    int port = std::stoi(url.substr(url.rfind(':') + 1));
    std::vector<std::pair<std::string, std::string>> who;
    // Account 0 is for the write that stalls; accounts 1 and 2 own the writes that queue behind
    // it.
    for (int i = 0; i < 3; ++i) {
        who.push_back(signUpRaw(port, "group" + std::to_string(i) + "@example.com"));
        ASSERT_FALSE(who.back().first.empty());
    }
    auto write = [&](int i, const std::string& leaf, const std::string& value) {
        return post("/v1/db/set", plat::Json{{"path", "player_progress/" + who[i].second + "/" + leaf}, {"value", value}}.dump(), who[i].first);
    };
    // The database refuses one value, and notes each write's transaction.
    pqxx::connection db(cloud().url());
    pqxx::nontransaction dtx(db);
    // The note is inserted in the same transaction as the write, so a refused write leaves none.
    // Writes committed together carry the same txid_current(), and that is how the test tells one
    // commit from several.
    dtx.exec("CREATE TABLE IF NOT EXISTS write_tx(path TEXT, xid BIGINT);"
             "CREATE OR REPLACE FUNCTION note_write() RETURNS trigger LANGUAGE plpgsql AS $f$ BEGIN"
             " IF NEW.value = 'refused' THEN RAISE EXCEPTION 'refused'; END IF;"
             " INSERT INTO write_tx VALUES (NEW.path, txid_current()); RETURN NEW; END $f$;"
             "CREATE TRIGGER note_write BEFORE INSERT OR UPDATE ON nodes FOR EACH ROW EXECUTE FUNCTION note_write()");
    // Runs on an early return from a failed assertion too, so the trigger does not stay on the
    // nodes table. Being declared after dtx, it is destroyed first, while the connection is still
    // open.
    struct Undo {
        pqxx::nontransaction& tx;
        ~Undo() { tx.exec("DROP TRIGGER IF EXISTS note_write ON nodes; DROP TABLE IF EXISTS write_tx"); }
    } undo{dtx};
    // Sessions are checked now, so that only the writes below need the database.
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(timedRequest(port, write(i, "first", "0"), 200, "127.0.0.2"));

    struct Write {
        int account;
        std::string value;
        int status;
    };
    // `queued` is in sending order, and each entry carries the status its own request should get.
    struct Case {
        const char* name;
        std::vector<Write> queued; // behind a write that waits for its record's lock
    };
    const Case cases[] = {
        // Records out of their order, and one written twice: the last value stands.
        {"all good", {{2, "c1", 200}, {1, "b1", 200}, {2, "c2", 200}}},
        {"one refused", {{2, "c3", 200}, {1, "refused", 503}, {2, "c4", 200}, {1, "b2", 200}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Gives "na" for the first case and "nb" for the second, so the cases never write the same
        // paths. With the value added, as in "na_c1", each queued write has a path of its own.
        std::string leaf = std::string("n") + (c.name[0] == 'a' ? "a" : "b");
        // Clears the notes left by the warm-up writes and by the case before.
        dtx.exec("DELETE FROM write_tx");
        pqxx::connection holder(cloud().url());
        pqxx::nontransaction htx(holder);
        htx.exec_params("SELECT pg_advisory_lock(hashtext($1))", "player_progress/" + who[0].second);
        std::vector<int> fds{connectFrom(port, "127.0.0.2")};
        ASSERT_TRUE(sendAll(fds[0], write(0, leaf, "a")));
        // The stalled write must be out before anything else is sent; otherwise a queued write
        // could go first and be committed alone.
        ASSERT_TRUE(within(5, [&] { return linkRequests(port) == 1; }));
        for (const auto& w : c.queued) {
            fds.push_back(connectFrom(port, "127.0.0.2"));
            ASSERT_TRUE(sendAll(fds.back(), write(w.account, leaf + "_" + w.value, w.value)));
            // The count includes the stalled write: after the first queued one it is 2, and in the
            // first case it ends at 4.
            ASSERT_TRUE(within(5, [&] { return linkRequests(port) == static_cast<double>(fds.size()); }));
        }
        htx.exec_params("SELECT pg_advisory_unlock(hashtext($1))", "player_progress/" + who[0].second);
        EXPECT_EQ(statusOf(readReply(fds[0], 5000)), 200);
        // Shifted by one because fds[0] is the stalled write. Replies are matched to connections,
        // so a refusal given to the wrong request would show.
        for (size_t i = 0; i < c.queued.size(); ++i) EXPECT_EQ(statusOf(readReply(fds[i + 1], 5000)), c.queued[i].status) << i;
        closeAll(fds);
        // A set, so writes that share a transaction count once.
        std::set<std::string> xids;
        for (const auto& w : c.queued) {
            std::string path = "player_progress/" + who[static_cast<size_t>(w.account)].second + "/" + leaf + "_" + w.value;
            auto stored = dtx.exec_params("SELECT value FROM nodes WHERE path = $1", path);
            auto tx = dtx.exec_params("SELECT xid FROM write_tx WHERE path = $1", path);
            // A refused write must have left no row, and it is kept out of the transaction count.
            if (w.status != 200) {
                EXPECT_TRUE(stored.empty()) << path;
                continue;
            }
            ASSERT_EQ(stored.size(), 1u) << path;
            EXPECT_EQ(stored[0][0].as<std::string>(), w.value);
            ASSERT_EQ(tx.size(), 1u) << path;
            xids.insert(tx[0][0].as<std::string>());
        }
        // Together when all are good; each on its own once one is refused.
        size_t good = static_cast<size_t>(std::count_if(c.queued.begin(), c.queued.end(), [](const Write& w) { return w.status == 200; }));
        // In the first case three good writes share 1 transaction. In the second the refused one
        // breaks up the group, and the 3 good ones have 3 transactions.
        EXPECT_EQ(xids.size(), good == c.queued.size() ? 1u : good);
    }
    cloud().killServer(url);
}

// The server keeps running while its database is stopped and started, and the same two clients are
// used throughout, so recovery has to come without a restart of either.
TEST_F(ServerTest, RequestsFailCleanlyWhileTheDatabaseRestartsAndResumeAfter) {
    std::string url = cloud().startServer();
    ASSERT_FALSE(url.empty());
    auto c = player("c", url), w = player("w", url);
    auto s = c->auth.createUserWithEmailAndPassword("db@example.com", "restart-1");
    ASSERT_TRUE(c->done(s));
    ASSERT_TRUE(w->done(w->auth.signInWithEmailAndPassword("db@example.com", "restart-1")));
    std::string node = "player_gems_timestamp_key2/" + s.result().userId;
    Children heard;
    w->db.subscribeChildren(node, heard.handler());
    ASSERT_TRUE(c->done(c->db.setValue(node + "/value", "before")));
    ASSERT_TRUE(w->until([&] { return heard.of("value") == "before"; }));

    cloud().stopPostgres();
    auto failed = c->db.setValue(node + "/value", "during");
    // A longer deadline than usual, since the server may take some time to give up on the
    // database; what matters is that the request ends.
    ASSERT_TRUE(c->until([&] { return failed.isDone(); }, 15));
    EXPECT_TRUE(failed.isFaulted());
    EXPECT_EQ(failed.error().code, plat::DatabaseErrorUnavailable);
    auto signIn = c->auth.signInWithEmailAndPassword("db@example.com", "restart-1");
    ASSERT_TRUE(c->until([&] { return signIn.isDone(); }, 15));
    // Sign-in fails as unavailable, not as a wrong password: a lost database must not look like
    // bad credentials.
    EXPECT_EQ(signIn.error().code, plat::AuthErrorUnavailable);

    std::string why;
    ASSERT_TRUE(cloud().startPostgres(why)) << why;
    // The server reconnects by itself; a write now reaches the subscriber.
    bool wrote = within(10, [&] {
        // Each round sends a fresh write, since those made before the server has reconnected may
        // fail. Repeating it does no harm, as the value is the same.
        auto t = c->db.setValue(node + "/value", "after");
        c->until([&] { return t.isDone(); }, 5);
        return t.isCompleted();
    });
    ASSERT_TRUE(wrote);
    // The subscription was made before the outage and is not renewed here, so it must have
    // survived on its own.
    ASSERT_TRUE(w->until([&] { return heard.of("value") == "after"; }, 5));
    cloud().killServer(url);
}

TEST_F(ServerTest, WithACertificateTheServerSpeaksHttpsOnly) {
    // Without the tool there is nothing to test with, so the test is skipped rather than failed.
    if (std::system("command -v openssl > /dev/null 2>&1") != 0) GTEST_SKIP() << "no openssl to make a certificate with";
    std::string crt = (root / "tls.crt").string(), key = (root / "tls.key").string();
    std::string cmd = "openssl req -x509 -newkey rsa:2048 -nodes -keyout " + key + " -out " + crt +
                      " -days 1 -subj /CN=localhost -addext subjectAltName=IP:127.0.0.1 > /dev/null 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    std::string url = cloud().startServer(0, {{"CLOUDD_CERT_FILE", crt}, {"CLOUDD_CERT_KEY_FILE", key}});
    // rfind from position 0 can match only at the start, so this tests the prefix.
    ASSERT_EQ(url.rfind("https://127.0.0.1:", 0), 0u) << url;

    // Without the certificate's authority the client refuses the server.
    ::unsetenv("SOLITAIRE_CLOUD_CA");
    // Made after the variable is cleared, as the trusting player further down is made after it is
    // set, so each begins with the setting it is meant to have.
    auto untrusting = player("untrusting", url);
    auto refused = untrusting->auth.createUserWithEmailAndPassword("tls@example.com", "over-tls");
    ASSERT_TRUE(untrusting->until([&] { return refused.isDone(); }));
    EXPECT_EQ(refused.error().code, plat::AuthErrorUnavailable);
    // Plain HTTP to it gets nowhere either.
    httplib::Client plain("http://" + url.substr(8));
    EXPECT_FALSE(plain.Get("/v1/health"));

    ::setenv("SOLITAIRE_CLOUD_CA", crt.c_str(), 1);
    auto c = player("trusting", url);
    // Uses the address that was refused above; its success also shows that the refused attempt
    // created no account.
    auto s = c->auth.createUserWithEmailAndPassword("tls@example.com", "over-tls");
    ASSERT_TRUE(c->done(s)) << s.error().message;
    std::string node = "player_progress/" + s.result().userId;
    ASSERT_TRUE(c->done(c->db.setValue(node, "over tls")));
    auto back = c->db.getValue(node);
    ASSERT_TRUE(c->done(back));
    EXPECT_EQ(back.result().value(), "over tls");
    ::unsetenv("SOLITAIRE_CLOUD_CA");
    cloud().killServer(url);
}

} // namespace

// Two sessions start together under a lifetime of one second. One is read all the time and the
// other is left alone, so only use can explain the difference.
TEST_F(ServerTest, ASessionUnusedForItsLifetimeEndsAndOneInUseLivesOn) {
    std::string url = cloud().startServer(0, {}, "\"session_lifetime_ms\": 1000");
    ASSERT_FALSE(url.empty());
    httplib::Client raw(url);
    auto signUp = [&](const std::string& email) {
        auto r = raw.Post("/v1/auth/signup", plat::Json{{"email", email}, {"password", "lifetime-1"}}.dump(), "application/json");
        // A failed request becomes a null value, which is not an object, so it ends in the same
        // empty pair as a refused sign-up.
        auto j = r ? plat::Json::parse(r->body, nullptr, false) : plat::Json();
        return j.is_object() && j.contains("token") ? std::make_pair(j["token"].get<std::string>(), j["user"]["user_id"].get<std::string>())
                                                   : std::make_pair(std::string(), std::string());
    };
    auto read = [&](const std::pair<std::string, std::string>& who) {
        httplib::Headers h{{"Authorization", "Bearer " + who.first}};
        // Nothing was ever written at this path, yet the read is expected to give 200: the status
        // depends on the session, not on there being a value.
        auto r = raw.Post("/v1/db/get", h, plat::Json{{"path", "player_progress/" + who.second}}.dump(), "application/json");
        return r ? r->status : -1;
    };
    auto used = signUp("used@example.com"), idle = signUp("idle@example.com");
    ASSERT_FALSE(used.first.empty());
    ASSERT_FALSE(idle.first.empty());
    // Shows that the idle session was good to begin with. It is also its last use, so its second
    // of idleness counts from about here.
    EXPECT_EQ(read(idle), 200);
    // Used every tenth of a second for three lifetimes: it lives on.
    auto start = Clock::now();
    // 3000 ms is three lifetimes of 1000 ms, while the pauses of 100 ms stay far below one, so a
    // session counted from its creation would end inside the loop.
    while (Clock::now() - start < std::chrono::milliseconds(3000)) {
        ASSERT_EQ(read(used), 200) << "a session in use ended";
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_EQ(read(idle), 401) << "a session unused for its lifetime still reads";
    cloud().killServer(url);
}

TEST_F(ServerTest, AnUnknownAddressAnswersAsAKnownOneUnlessTheOperatorSaysOtherwise) {
    // The first round passes no setting at all, so it also shows that hiding accounts is the
    // default.
    for (bool hide : {true, false}) {
        std::string url = cloud().startServer(0, {}, hide ? "" : "\"hide_accounts\": false");
        ASSERT_FALSE(url.empty());
        httplib::Client raw(url);
        auto post = [&](const std::string& route, const plat::Json& body) {
            auto r = raw.Post(route.c_str(), body.dump(), "application/json");
            return r ? std::make_pair(r->status, r->body) : std::make_pair(-1, std::string());
        };
        // Each round signs up its own address, because the account from the first round is still
        // in the database when the second server starts.
        std::string known = hide ? "kim@example.com" : "kay@example.com";
        ASSERT_EQ(post("/v1/auth/signup", {{"email", known}, {"password", "known-pass"}}).first, 200);
        auto wrong = post("/v1/auth/signin", {{"email", known}, {"password", "wrong-pass"}});
        // The same wrong password as for the known address, so that the address is the one thing
        // that differs between the two replies.
        auto unknown = post("/v1/auth/signin", {{"email", "nobody-" + known}, {"password", "wrong-pass"}});
        auto resetKnown = post("/v1/auth/reset", {{"email", known}});
        auto resetUnknown = post("/v1/auth/reset", {{"email", "nobody-" + known}});
        EXPECT_EQ(wrong.first, 401);
        // The pair holds both status and body, so the comparisons in this test cover the wording
        // as well as the code.
        EXPECT_EQ(resetKnown, std::make_pair(200, std::string("{}")));
        if (hide) {
            // Word for word the same: nothing tells the two apart.
            EXPECT_EQ(unknown, wrong);
            EXPECT_EQ(resetUnknown, resetKnown);
        } else {
            EXPECT_EQ(unknown.first, 404);
            // The body carries the client's error number as text, so a client can tell an unknown
            // user from other failures.
            EXPECT_NE(unknown.second.find(std::to_string(plat::AuthErrorUserNotFound)), std::string::npos);
            EXPECT_EQ(resetUnknown.first, 404);
        }
        cloud().killServer(url);
    }
}

// Unlike the restart test above, no request is made while the database is down, so the server
// first meets its dead connections when the burst arrives.
TEST_F(ServerTest, AfterADatabaseRestartTheFirstRequestsAreServed) {
    std::string url = cloud().startServer();
    ASSERT_FALSE(url.empty());
    httplib::Client raw(url);
    auto r = raw.Post("/v1/auth/signup", plat::Json{{"email", "re@example.com"}, {"password", "restart-2"}}.dump(), "application/json");
    ASSERT_TRUE(r && r->status == 200);
    auto j = plat::Json::parse(r->body);
    std::string token = j["token"], path = "player_progress/" + j["user"]["user_id"].get<std::string>();
    // Requests at once from many clients, so that every pooled connection is
    // open; each count of 200s.
    auto burst = [&](const char* route, const plat::Json& body) {
        std::atomic<int> ok{0};
        std::vector<std::thread> ts;
        // Each thread has a client of its own, so the 48 requests go out side by side and not one
        // after another on a shared connection.
        for (int i = 0; i < 48; ++i)
            ts.emplace_back([&] {
                httplib::Client c(url);
                httplib::Headers h{{"Authorization", "Bearer " + token}};
                auto res = c.Post(route, h, body.dump(), "application/json");
                if (res && res->status == 200) ++ok;
            });
        // All threads end before the lambda returns, which they need, since they hold references
        // to its locals.
        for (auto& t : ts) t.join();
        return ok.load();
    };
    // All 48 must succeed before the restart, or the later counts would prove nothing about it.
    ASSERT_EQ(burst("/v1/db/set", {{"path", path}, {"value", "before"}}), 48);
    cloud().stopPostgres();
    std::string why;
    ASSERT_TRUE(cloud().startPostgres(why)) << why;
    // The pooled connections died with the database: each is replaced on
    // its first use, and no request sees the loss.
    EXPECT_EQ(burst("/v1/db/get", {{"path", path}}), 48);
    // A write burst after the read burst, since both kinds of request have to come through the
    // restart.
    EXPECT_EQ(burst("/v1/db/set", {{"path", path}, {"value", "after"}}), 48);
    cloud().killServer(url);
}

TEST_F(ServerTest, AServerBringsTheLastVersionsDatabaseUpToDate) {
    // A database of its own, so that the changes to the schema below do not touch the one the
    // other tests share.
    std::string older = freshDatabase("lastversion");
    auto env = cloud().env();
    env["CLOUDD_DATABASE_URL"] = older;
    // Creates today's schema first; the older one is then made by taking away what has been added
    // since.
    ASSERT_EQ(runProgram(SOL_CLOUDD, {"--init"}, env).status, 0);
    {
        // The schema as the last version left it, with an account signed in.
        pqxx::connection c(older);
        pqxx::nontransaction tx(c);
        tx.exec("DROP FUNCTION cloud_set(TEXT, TEXT, BOOLEAN); DROP TABLE changes; DROP INDEX sessions_uid;"
                " ALTER TABLE sessions DROP COLUMN used_ms");
    }
    // No --init this time: starting the server on the older database has to be enough to bring it
    // up to date.
    std::string url = cloud().startServer(0, {{"CLOUDD_DATABASE_URL", older}});
    ASSERT_FALSE(url.empty());
    auto writer = player("writer", url), watcher = player("watcher", url);
    auto s = writer->auth.createUserWithEmailAndPassword("old@example.com", "old-schema");
    ASSERT_TRUE(writer->done(s)) << s.error().message;
    ASSERT_TRUE(watcher->done(watcher->auth.signInWithEmailAndPassword("old@example.com", "old-schema")));
    std::string node = "player_gems_timestamp_key2/" + s.result().userId;
    Children heard;
    watcher->db.subscribeChildren(node, heard.handler());
    // Setting a value and having the watcher hear of it, along with the two sign-ins before,
    // exercises the tables and functions that were dropped.
    ASSERT_TRUE(writer->done(writer->db.setValue(node + "/value", "{\"gems\":7}")));
    EXPECT_TRUE(watcher->until([&] { return heard.of("value") == "{\"gems\":7}"; }));
    // The clients go first, while their server is still there, and the server before its database.
    writer.reset();
    watcher.reset();
    cloud().killServer(url);
    // Connects to the shared database, because a database cannot be dropped over a connection to
    // itself. FORCE ends any connections the killed server may have left behind.
    pqxx::connection c(cloud().url());
    pqxx::nontransaction tx(c);
    tx.exec("DROP DATABASE lastversion WITH (FORCE)");
}
