// One client against one server, as an attacker would: crowds of idle
// connections, request heads sent a byte at a time, watches without a
// session, endless header lines; and a crowd of idle watches. Meanwhile a
// player's ordinary request, from another address, is still answered at once.
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <thread>

#include "platform/json.h"
#include "raw_http.h"
#include "server_fixture.h"

namespace {

using namespace servertest;

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr double kAnsweredMs = 250; // everything runs several times slower
#else
constexpr double kAnsweredMs = 50;
#endif

double since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

int portOf(const std::string& url) { return std::stoi(url.substr(url.rfind(':') + 1)); }

struct Account {
    std::string token, uid;
};

Account signUp(int port, const std::string& email) {
    int fd = connectFrom(port, "127.0.0.2");
    Account a;
    if (fd < 0) return a;
    sendAll(fd, post("/v1/auth/signup", plat::Json{{"email", email}, {"password", "hostile-1"}}.dump()));
    std::string r = readReply(fd, 5000);
    ::close(fd);
    auto j = plat::Json::parse(r.substr(std::min(r.size(), r.find("\r\n\r\n") + 4)), nullptr, false);
    if (j.is_object() && j.contains("token")) {
        a.token = j["token"];
        a.uid = j["user"]["user_id"];
    }
    return a;
}

// The server's figure of this name, from its metrics page; -1 if missing.
double figure(int port, const std::string& name) {
    int fd = connectFrom(port, "127.0.0.2");
    if (fd < 0) return -1;
    sendAll(fd, "GET /metrics HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    std::string r = readReply(fd, 5000);
    ::close(fd);
    size_t at = r.find("\n" + name + " ");
    return at == std::string::npos ? -1 : std::atof(r.c_str() + at + name.size() + 2);
}

size_t residentKiB(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::stoul(line.substr(6));
    return 0;
}

class HostileClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why;
        if (!cloudUp(why)) GTEST_SKIP() << why;
        cloud().wipe();
    }
    // A player's read of their own node, each on a new connection from an
    // address of its own: the latencies of `n` in a row.
    std::vector<double> normalRequests(int port, const Account& a, int n) {
        std::vector<double> ms;
        std::string req = post("/v1/db/get", plat::Json{{"path", "player_progress/" + a.uid}}.dump(), a.token);
        for (int i = 0; i < n; ++i) {
            auto t = timedRequest(port, req, 200, "127.0.0.2");
            ms.push_back(t ? *t : 1e9);
        }
        return ms;
    }
};

TEST_F(HostileClientTest, OneClientsAttacksLeaveOtherPlayersServed) {
    std::string url = cloud().startServer(0, {}, "\"head_timeout_ms\": 1500, \"idle_timeout_ms\": 3000");
    ASSERT_FALSE(url.empty());
    int port = portOf(url);
    Account ann = signUp(port, "ann@example.com");
    ASSERT_FALSE(ann.token.empty());
    normalRequests(port, ann, 5); // the session is known from here on
    // Within 50 ms, or on a machine too busy for that, not much slower than
    // with no attack at all (an attack that holds the server up shows as
    // seconds; the load tool has the figures).
    const double bound = std::max(kAnsweredMs, 2 * percentile(normalRequests(port, ann, 100), 0.99) + 10);

    // Many idle connections from one address: those past its limit are told
    // to come back later at once, the rest wait for nothing.
    std::vector<int> idle;
    for (int i = 0; i < 600; ++i) idle.push_back(connectFrom(port, "127.0.0.1"));
    int refused = 0;
    std::vector<bool> told(idle.size(), false);
    within(3, [&] {
        for (size_t i = 0; i < idle.size(); ++i) {
            pollfd p{idle[i], POLLIN, 0};
            if (told[i] || idle[i] < 0 || ::poll(&p, 1, 0) <= 0) continue;
            told[i] = true;
            if (statusOf(readReply(idle[i], 200)) == 503) ++refused;
        }
        return refused >= 600 - 256;
    });
    EXPECT_GE(refused, 600 - 256) << "connections past the per-address limit were not refused";
    auto ms = normalRequests(port, ann, 100);
    EXPECT_LE(percentile(ms, 0.99), bound) << "with 600 idle connections open";
    closeAll(idle);

    // Request heads a byte at a time: served around, then cut off at the
    // head's deadline.
    std::vector<int> slow;
    for (int i = 0; i < 250; ++i) {
        int fd = connectFrom(port, "127.0.0.3");
        if (fd >= 0) sendAll(fd, "POST /v1/db/get HTTP/1.1\r\nHost: 127.0.0.1\r\n");
        slow.push_back(fd);
    }
    std::atomic<bool> stop{false};
    std::thread drip([&] {
        while (!stop) {
            for (int fd : slow) (void)::send(fd, "X", 1, MSG_NOSIGNAL | MSG_DONTWAIT);
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    });
    auto dripStart = Clock::now();
    ms = normalRequests(port, ann, 100);
    EXPECT_LE(percentile(ms, 0.99), bound) << "with 250 heads sent a byte at a time";
    EXPECT_TRUE(within(5, [&] {
        return std::none_of(slow.begin(), slow.end(), [](int fd) { return fd >= 0 && stillOpen(fd); });
    })) << "heads that never end were not cut off";
    EXPECT_GE(since(dripStart), 1.4) << "cut off before the head's deadline";
    stop = true;
    drip.join();
    closeAll(slow);

    // Watches with no session are refused at once; none waits.
    std::vector<int> anon;
    std::string watch = post("/v1/db/watch", "{\"cursor\": \"\", \"wait_ms\": 25000}");
    for (int i = 0; i < 520; ++i) {
        int fd = connectFrom(port, "127.0.0.4");
        if (fd >= 0) sendAll(fd, watch);
        anon.push_back(fd);
    }
    ms = normalRequests(port, ann, 100);
    EXPECT_LE(percentile(ms, 0.99), bound) << "with 520 watches without a session";
    int answered = 0;
    for (int fd : anon) {
        int s = fd >= 0 ? statusOf(readReply(fd, 2000)) : 0;
        if (s == 401 || s == 503) ++answered;
    }
    EXPECT_EQ(answered, 520);
    EXPECT_EQ(figure(port, "cloudd_open_watches"), 0);
    closeAll(anon);

    // Header lines without end: the connection is cut at the head's size
    // limit and the server does not grow.
    size_t before = residentKiB(cloud().pidOf(url));
    int flood = connectFrom(port, "127.0.0.5");
    ASSERT_GE(flood, 0);
    std::atomic<size_t> flooded{0};
    std::thread floodThread([&] {
        std::string line = "X-Filler: " + std::string(1000, 'f') + "\r\n";
        if (!sendAll(flood, "POST /v1/db/get HTTP/1.1\r\n")) return;
        while (flooded < (size_t{256} << 20) && sendAll(flood, line)) flooded += line.size();
    });
    ms = normalRequests(port, ann, 100);
    floodThread.join();
    ::close(flood);
    EXPECT_LE(percentile(ms, 0.99), bound) << "with endless header lines on one connection";
    EXPECT_LT(flooded, size_t{8} << 20) << "the server read on past the head's limit";
    EXPECT_LT(residentKiB(cloud().pidOf(url)), before + 64 * 1024);
    cloud().killServer(url);
}

TEST_F(HostileClientTest, TwoThousandIdleWatchesWaitWhileANewRequestIsAnswered) {
    constexpr int kWatches = 2000;
    std::string url = cloud().startServer(0, {}, "\"max_connections_per_address\": 5000, \"max_watches_per_account\": 5000");
    ASSERT_FALSE(url.empty());
    int port = portOf(url);
    // Ready: listening for changes, so that the cursor below stays good.
    ASSERT_TRUE(within(10, [&] { return timedRequest(port, "GET /v1/ready HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", 200, "127.0.0.2").has_value(); }));
    Account bob = signUp(port, "bob@example.com");
    ASSERT_FALSE(bob.token.empty());
    // Where the change log stands: the watches wait from there.
    int fd = connectFrom(port, "127.0.0.2");
    sendAll(fd, post("/v1/db/watch", "{\"cursor\": \"\", \"wait_ms\": 0}", bob.token));
    std::string r = readReply(fd, 5000);
    ::close(fd);
    auto j = plat::Json::parse(r.substr(std::min(r.size(), r.find("\r\n\r\n") + 4)), nullptr, false);
    ASSERT_TRUE(j.is_object() && j.contains("cursor")) << r;
    std::string watch = post("/v1/db/watch", plat::Json{{"cursor", j["cursor"]}, {"wait_ms", 20000}}.dump(), bob.token);

    // As fast as with no watches, or within 50 ms (see above).
    const double bound = std::max(kAnsweredMs, 2 * percentile(normalRequests(port, bob, 100), 0.99) + 10);
    std::vector<int> watches;
    for (int i = 0; i < kWatches; ++i) {
        int w = connectFrom(port, "127.0.0.6");
        ASSERT_GE(w, 0);
        ASSERT_TRUE(sendAll(w, watch));
        watches.push_back(w);
    }
    ASSERT_TRUE(within(10, [&] { return figure(port, "cloudd_open_watches") == kWatches; }))
        << figure(port, "cloudd_open_watches") << " watches open; " << [&] {
               std::string early;
               for (int w : watches)
                   if (!stillOpen(w) || ::poll(std::vector<pollfd>{{w, POLLIN, 0}}.data(), 1, 0) > 0) early += readReply(w, 100) + "\n";
               return early;
           }();
    auto ms = normalRequests(port, bob, 100);
    EXPECT_LE(percentile(ms, 0.99), bound) << "with " << kWatches << " idle watches";
    // A write wakes every watch of the account at once.
    auto t = timedRequest(port, post("/v1/db/set", plat::Json{{"path", "player_progress/" + bob.uid}, {"value", "1"}}.dump(), bob.token),
                          200, "127.0.0.2");
    ASSERT_TRUE(t);
    int heard = 0;
    std::string cursor;
    for (int w : watches) {
        std::string got = readReply(w, 5000);
        if (got.find("player_progress/" + bob.uid) == std::string::npos) continue;
        ++heard;
        auto b = plat::Json::parse(got.substr(got.find("\r\n\r\n") + 4), nullptr, false);
        if (b.is_object() && b["cursor"].is_string()) cursor = b["cursor"];
    }
    EXPECT_EQ(heard, kWatches);
    // Watches whose clients left free their place at once.
    watch = post("/v1/db/watch", plat::Json{{"cursor", cursor}, {"wait_ms", 20000}}.dump(), bob.token);
    for (int w : watches) sendAll(w, watch);
    ASSERT_TRUE(within(10, [&] { return figure(port, "cloudd_open_watches") == kWatches; }));
    closeAll(watches);
    EXPECT_TRUE(within(2, [&] { return figure(port, "cloudd_open_watches") == 0; }))
        << figure(port, "cloudd_open_watches") << " watches still open after their clients left";
    cloud().killServer(url);
}

} // namespace
