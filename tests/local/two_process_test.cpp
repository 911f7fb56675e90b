// Two game processes on one cloud folder, like two devices of one player.
// These run in real time (the services' own worker threads, another
// process), so every wait is a loop with a deadline.
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "cloud_fixture.h"
#include "platform/thread_timers.h"

using namespace cloudtest;
using Clock = std::chrono::steady_clock;

namespace {

constexpr const char* kEmail = "player@example.com";
constexpr const char* kPassword = "two-devices";

// One process's services with a worker thread of their own.
struct Side {
    Side(const std::string& data, const std::string& cloud, plat::local::LocalAuth::Options ao,
         plat::local::LocalDatabase::Options dbo)
        : engine(data), auth(engine, data, cloud, worker, ao), db(engine, cloud, worker, &auth, dbo) {}

    // Runs frames until cond holds or the deadline passes.
    bool until(const std::function<bool()>& cond, double seconds = 5) {
        auto end = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
        while (!cond()) {
            if (Clock::now() >= end) return false;
            engine.step();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        engine.step(); // events queued with the completion
        return true;
    }
    template <class T> bool done(const plat::Task<T>& t, double seconds = 5) {
        return until([&] { return t.isDone(); }, seconds) && t.isCompleted();
    }
    bool signIn() {
        return done(auth.signInWithEmailAndPassword(kEmail, kPassword));
    }

    plat::HeadlessEngine engine;
    plat::ThreadTimers worker;
    plat::local::LocalAuth auth;
    plat::local::LocalDatabase db;
};

bool sendLine(int fd, const std::string& line) {
    std::string s = line + "\n";
    return ::write(fd, s.data(), s.size()) == static_cast<ssize_t>(s.size());
}

// A line from the other process, or nullopt after timeoutMs (or at its end).
std::optional<std::string> readLine(int fd, int timeoutMs) {
    std::string out;
    auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count());
        if (left <= 0) return std::nullopt;
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, left) <= 0) continue;
        char c;
        if (::read(fd, &c, 1) != 1) return std::nullopt;
        if (c == '\n') return out;
        out += c;
    }
}

int64_t monotonicMicros() {
    return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now().time_since_epoch()).count();
}

class TwoProcessTest : public CloudFixture {
protected:
    void SetUp() override {
        CloudFixture::SetUp();
        // The account, made before any other process exists; then every
        // connection of this process closes, so none crosses the fork.
        startAuth();
        uid = signUp(kEmail, kPassword).userId;
        auth.reset();
        fs::create_directories(root / "a");
        fs::create_directories(root / "b");
    }
    void TearDown() override {
        if (child > 0) {
            ::kill(child, SIGKILL);
            ::waitpid(child, nullptr, 0);
        }
        b.reset();
        CloudFixture::TearDown();
    }

    plat::local::LocalAuth::Options realAuth() {
        auto o = authOptions();
        o.nowMs = nullptr;
        return o;
    }
    plat::local::LocalDatabase::Options realDb() {
        auto o = dbOptions();
        o.nowMs = nullptr;
        return o;
    }

    // Starts process A, which signs in and then runs `body` with the command
    // pipe and the report pipe; it never returns into the test runner.
    void startA(std::function<int(Side&, int in, int out)> body) {
        int down[2], up[2];
        ASSERT_EQ(::pipe(down), 0);
        ASSERT_EQ(::pipe(up), 0);
        child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(down[1]);
            ::close(up[0]);
            int rc = 3;
            {
                Side a((root / "a").string(), cloud, realAuth(), realDb());
                if (a.signIn()) {
                    sendLine(up[1], "ready");
                    rc = body(a, down[0], up[1]);
                } else {
                    sendLine(up[1], "no sign-in");
                }
            }
            ::_exit(rc);
        }
        ::close(down[0]);
        ::close(up[1]);
        toA = down[1];
        fromA = up[0];
        auto first = readLine(fromA, 10000);
        ASSERT_EQ(first.value_or("(nothing)"), "ready");
    }
    void startB() {
        b = std::make_unique<Side>((root / "b").string(), cloud, realAuth(), realDb());
        ASSERT_TRUE(b->signIn());
    }

    std::string uid;
    pid_t child = -1;
    int toA = -1, fromA = -1;
    std::unique_ptr<Side> b;
};

} // namespace

TEST_F(TwoProcessTest, AWriteInOneProcessReachesTheOthersSubscriptionWithinASecond) {
    std::string rec = "player_gems_timestamp_key2/" + uid;
    startA([rec](Side& a, int in, int out) {
        for (int round = 0; round < 3; ++round) {
            if (readLine(in, 10000).value_or("") != "write") return 1;
            auto t = a.db.setValue(rec + "/value", std::to_string(100 + round));
            if (!a.done(t)) return 2;
            sendLine(out, std::to_string(monotonicMicros()));
        }
        return 0;
    });
    startB();
    std::vector<std::pair<std::string, int64_t>> seen; // value, when
    b->db.subscribeChildren(rec, [&](const plat::ChildEvent& e) {
        if (!e.error) seen.emplace_back(e.snapshot.value(), monotonicMicros());
    });
    b->until([] { return false; }, 0.2); // the subscription's first look
    for (int round = 0; round < 3; ++round) {
        ASSERT_TRUE(sendLine(toA, "write"));
        auto wrote = readLine(fromA, 10000);
        ASSERT_TRUE(wrote);
        int64_t writtenAt = std::stoll(*wrote);
        std::string want = std::to_string(100 + round);
        ASSERT_TRUE(b->until([&] { return !seen.empty() && seen.back().first == want; }, 5)) << "round " << round;
        EXPECT_LT(seen.back().second - writtenAt, 1'000'000) << "round " << round;
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    child = -1;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // Added once, then changed twice.
    EXPECT_EQ(seen.size(), 3u);
}

TEST_F(TwoProcessTest, BothKeepWorkingWhileTheOtherHoldsTheDatabaseLocked) {
    std::string mine = "player_progress/" + uid;
    startA([mine](Side& a, int in, int out) {
        // First A holds the write lock until B says so.
        if (readLine(in, 10000).value_or("") != "lock") return 6;
        {
            plat::local::CloudStore hold(a.db.cloudDir());
            std::string why;
            if (!hold.open(why) || !hold.begin() || !hold.writeValueLocked(mine + "/held", "1")) return 1;
            sendLine(out, "locked");
            if (readLine(in, 10000).value_or("") != "release") return 2;
            if (!hold.commit()) return 3;
        }
        sendLine(out, "released");
        // Then A writes while B holds the lock.
        if (readLine(in, 10000).value_or("") != "write") return 4;
        auto t = a.db.setValue(mine + "/from_a", "2");
        if (!a.done(t, 10)) return 5;
        sendLine(out, "written");
        return 0;
    });
    startB();
    ASSERT_TRUE(sendLine(toA, "lock"));
    ASSERT_EQ(readLine(fromA, 10000).value_or(""), "locked");
    // Reads go on under another process's write (the log lets them).
    auto r = b->db.getValue(mine);
    ASSERT_TRUE(b->done(r));
    EXPECT_FALSE(r.result().child("held")); // not committed yet
    // A write waits for the lock instead of failing.
    auto w = b->db.setValue(mine + "/from_b", "3");
    b->until([&] { return w.isDone(); }, 0.3);
    EXPECT_FALSE(w.isDone());
    ASSERT_TRUE(sendLine(toA, "release"));
    ASSERT_TRUE(b->done(w)) << w.error().message;
    ASSERT_EQ(readLine(fromA, 10000).value_or(""), "released");

    plat::local::CloudStore hold(cloud);
    std::string why;
    ASSERT_TRUE(hold.open(why));
    ASSERT_TRUE(hold.begin());
    ASSERT_TRUE(sendLine(toA, "write"));
    EXPECT_FALSE(readLine(fromA, 300)); // A waits
    ASSERT_TRUE(hold.commit());
    ASSERT_EQ(readLine(fromA, 10000).value_or(""), "written");
    auto all = b->db.getValue(mine);
    ASSERT_TRUE(b->done(all));
    EXPECT_EQ(all.result().child("held")->value(), "1");
    EXPECT_EQ(all.result().child("from_b")->value(), "3");
    EXPECT_EQ(all.result().child("from_a")->value(), "2");
}

TEST_F(TwoProcessTest, KillingAWriterMidWriteLosesNothingTheOtherSaw) {
    std::string rec = "player_gems_timestamp_key2/" + uid;
    startA([rec](Side& a, int, int) {
        // Writes as fast as it can, with values big enough that a kill most
        // likely lands inside a transaction.
        std::string pad(16 * 1024, 'p');
        for (int64_t i = 1;; ++i) {
            auto t1 = a.db.setValue(rec + "/pad", pad + std::to_string(i));
            auto t2 = a.db.setValue(rec + "/value", std::to_string(i));
            if (!a.done(t1) || !a.done(t2)) return 1;
        }
    });
    startB();
    int64_t highest = 0;
    int events = 0;
    b->db.subscribeChildren(rec, [&](const plat::ChildEvent& e) {
        if (e.error || e.snapshot.key() != "value") return;
        ++events;
        highest = std::max<int64_t>(highest, std::stoll(e.snapshot.value()));
    });
    ASSERT_TRUE(b->until([&] { return events >= 10; }, 10));
    ASSERT_EQ(::kill(child, SIGKILL), 0);
    ASSERT_EQ(::waitpid(child, nullptr, 0), child);
    child = -1;

    auto r = b->db.getValue(rec + "/value");
    ASSERT_TRUE(b->done(r));
    EXPECT_GE(std::stoll(r.result().value()), highest);
    {
        plat::local::CloudStore check(cloud);
        std::string why;
        ASSERT_TRUE(check.open(why));
        auto st = check.prepare("PRAGMA integrity_check");
        ASSERT_TRUE(st.next());
        EXPECT_EQ(st.text(0).value_or(""), "ok");
    }
    // B goes on writing, and sees its own write.
    auto w = b->db.setValue(rec + "/value", "999999");
    ASSERT_TRUE(b->done(w));
    EXPECT_TRUE(b->until([&] { return highest == 999999; }, 5));
}
