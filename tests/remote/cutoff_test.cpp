// A game client cut off from its server while the server keeps running and
// other players keep writing: through a relay on loopback that refuses
// connections, or black-holes them (nothing crosses, and only timeouts show
// the loss). The cut lasts a minute; SOL_CUTOFF_SECONDS sets another length.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>

#include "map/calendar_data.h"
#include "platform/remote/remote_http.h"
#include "player.h"

using namespace servertest;

namespace {

// The line between a client and its server. Refused: nothing listens and
// the open connections are reset. Black-holed: connections are taken but
// not a byte crosses either way; those stay dead once the line is back (as
// behind a router that forgot them) until their ends give up, and only new
// connections work again.
class Relay {
public:
    enum class Line { Open, Refused, BlackHoled };

    explicit Relay(int serverPort) : serverPort_(serverPort) {
        if (::pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) return;
        if (!listenOn(0)) return;
        thread_ = std::thread([this] { loop(); });
    }
    ~Relay() {
        stop_ = true;
        poke();
        if (thread_.joinable()) thread_.join();
        for (auto& f : flows_) {
            closeFd(f.client);
            closeFd(f.server);
        }
        closeFd(listen_);
        closeFd(wake_[0]);
        closeFd(wake_[1]);
    }
    std::string url() const { return port_ ? "http://127.0.0.1:" + std::to_string(port_) : ""; }

    // Returns once the relay works the new way.
    void set(Line line) {
        std::unique_lock<std::mutex> l(mu_);
        wanted_ = line;
        int ticket = ++asked_;
        poke();
        cv_.wait(l, [&] { return done_ >= ticket; });
    }
    // Connections the relay opened to the server that the server still holds.
    int serverHeld() const { return serverHeld_; }
    // Connections into the dark that a client has sent on since: requests
    // waiting for answers that do not come.
    int heardInDark() const { return heardInDark_; }

private:
    struct Flow {
        int client = -1, server = -1;
        bool dark = false, heard = false;
        bool clientEof = false, serverEof = false;
        std::string toServer, toClient;
    };

    static void closeFd(int& fd) {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
    static void reset(int& fd) {
        if (fd < 0) return;
        linger lg{1, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &lg, sizeof lg);
        closeFd(fd);
    }
    static void nonBlocking(int fd) { ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK); }
    void poke() {
        char c = 1;
        (void)!::write(wake_[1], &c, 1);
    }

    bool listenOn(int port) {
        int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) return false;
        int one = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(static_cast<uint16_t>(port));
        socklen_t n = sizeof a;
        if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, 64) != 0 ||
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n) != 0) {
            ::close(fd);
            return false;
        }
        nonBlocking(fd);
        listen_ = fd;
        port_ = ntohs(a.sin_port);
        return true;
    }

    int connectServer() {
        int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) return -1;
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(static_cast<uint16_t>(serverPort_));
        if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
            ::close(fd);
            return -1;
        }
        int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        nonBlocking(fd);
        return fd;
    }

    void apply(Line line) {
        if (line == line_) return;
        if (line == Line::Refused) {
            closeFd(listen_);
            for (auto& f : flows_) {
                reset(f.client);
                reset(f.server);
            }
            flows_.clear();
        } else if (line == Line::BlackHoled) {
            for (auto& f : flows_) {
                f.dark = true;
                f.toServer.clear();
                f.toClient.clear();
            }
        }
        // Back on the same port; a black hole's connections stay dark.
        if (line != Line::Refused && listen_ < 0)
            for (int i = 0; i < 100 && !listenOn(port_); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        line_ = line;
    }

    void accept() {
        for (;;) {
            int c = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
            if (c < 0) return;
            Flow f;
            f.client = c;
            if (line_ == Line::BlackHoled) f.dark = true;
            else if ((f.server = connectServer()) < 0) {
                reset(f.client);
                continue;
            }
            int one = 1;
            ::setsockopt(c, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            flows_.push_back(std::move(f));
        }
    }

    // Moves what `from` has to `out`; false once it is closed or broken.
    static bool drain(int fd, std::string& out, bool& eof) {
        char buf[65536];
        for (;;) {
            ssize_t n = ::read(fd, buf, sizeof buf);
            if (n > 0) {
                out.append(buf, static_cast<size_t>(n));
                continue;
            }
            if (n == 0) eof = true;
            return n == 0 || errno == EAGAIN || errno == EWOULDBLOCK;
        }
    }
    static bool flush(int fd, std::string& pending) {
        while (!pending.empty()) {
            ssize_t n = ::send(fd, pending.data(), pending.size(), MSG_NOSIGNAL);
            if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK;
            pending.erase(0, static_cast<size_t>(n));
        }
        return true;
    }

    // One flow after poll; false when it is over.
    bool work(Flow& f, short clientEvents, short serverEvents) {
        if (f.dark) {
            // Nothing crosses: what the client sends is swallowed; each end
            // is let go when it gives up.
            if (clientEvents & POLLIN) {
                std::string swallowed;
                bool eof = false;
                if (!drain(f.client, swallowed, eof) || eof) clientEvents |= POLLHUP;
                if (!swallowed.empty() && !f.heard) {
                    f.heard = true;
                    ++heardInDark_;
                }
            }
            if (clientEvents & (POLLRDHUP | POLLHUP | POLLERR)) closeFd(f.client);
            if (serverEvents & (POLLRDHUP | POLLHUP | POLLERR)) closeFd(f.server);
            return f.client >= 0 || f.server >= 0;
        }
        bool ok = true;
        if (clientEvents & (POLLIN | POLLHUP | POLLERR)) ok = drain(f.client, f.toServer, f.clientEof) && ok;
        if (serverEvents & (POLLIN | POLLHUP | POLLERR)) ok = drain(f.server, f.toClient, f.serverEof) && ok;
        ok = ok && flush(f.server, f.toServer) && flush(f.client, f.toClient);
        if (!ok) {
            reset(f.client);
            reset(f.server);
            return false;
        }
        if (f.clientEof && f.toServer.empty()) ::shutdown(f.server, SHUT_WR);
        if (f.serverEof && f.toClient.empty()) ::shutdown(f.client, SHUT_WR);
        if (f.clientEof && f.serverEof && f.toServer.empty() && f.toClient.empty()) {
            closeFd(f.client);
            closeFd(f.server);
            return false;
        }
        return true;
    }

    void loop() {
        while (!stop_) {
            std::vector<pollfd> fds{{wake_[0], POLLIN, 0}};
            if (listen_ >= 0) fds.push_back({listen_, POLLIN, 0});
            size_t first = fds.size();
            for (auto& f : flows_) {
                auto events = [&](bool eof, const std::string& out, bool client) -> short {
                    if (f.dark) return static_cast<short>(POLLRDHUP | (client ? POLLIN : 0));
                    return static_cast<short>((eof ? 0 : POLLIN) | (out.empty() ? 0 : POLLOUT));
                };
                fds.push_back({f.client, events(f.clientEof, f.toClient, true), 0});
                fds.push_back({f.server, events(f.serverEof, f.toServer, false), 0});
            }
            ::poll(fds.data(), fds.size(), 100);
            if (fds[0].revents & POLLIN) {
                char buf[64];
                while (::read(wake_[0], buf, sizeof buf) > 0) {
                }
            }
            // Flows first: those the poll covered are still in place.
            std::vector<Flow> kept;
            for (size_t i = 0; i < flows_.size(); ++i) {
                Flow& f = flows_[i];
                short c = f.client >= 0 ? fds[first + 2 * i].revents : 0;
                short s = f.server >= 0 ? fds[first + 2 * i + 1].revents : 0;
                if (work(f, c, s)) kept.push_back(std::move(f));
            }
            flows_.swap(kept);
            if (listen_ >= 0 && first > 1 && (fds[1].revents & POLLIN)) accept();
            {
                std::lock_guard<std::mutex> l(mu_);
                if (done_ < asked_) {
                    apply(wanted_);
                    done_ = asked_;
                    cv_.notify_all();
                }
            }
            int held = 0;
            for (const auto& f : flows_) held += f.server >= 0;
            serverHeld_ = held;
        }
    }

    int serverPort_;
    int port_ = 0;
    int listen_ = -1;
    int wake_[2] = {-1, -1};
    Line line_ = Line::Open;
    std::vector<Flow> flows_; // the relay's thread only
    std::atomic<bool> stop_{false};
    std::atomic<int> serverHeld_{0};
    std::atomic<int> heardInDark_{0};
    std::mutex mu_;
    std::condition_variable cv_;
    Line wanted_ = Line::Open;
    int asked_ = 0, done_ = 0;
    std::thread thread_;
};

double cutSeconds() {
    const char* s = std::getenv("SOL_CUTOFF_SECONDS");
    double v = s ? std::atof(s) : 0;
    return v > 0 ? v : 60;
}

double since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

// The margin of every deadline here over the time the thing takes on an
// idle machine (milliseconds for a request or an event; a figure of the
// client's for a timeout), enough for a loaded two-core machine and the
// sanitizer's build. Waits poll and end as soon as the thing happens, so the
// margin costs nothing when it does. It stays well under the client's 15 s
// read timeout, which the checks tell apart from: a request that went down a
// dead connection, or a closing that waited for one.
constexpr double kSlack = 8;

// The players here run with the game's own client settings unless told.
class CutOffTest : public PlayerTest {
protected:
    CutOffTest() : PlayerTest("sol_cut") {}

    std::unique_ptr<Player> client(const std::string& name, const std::string& url, plat::remote::RemoteDatabase::Options o = {}) {
        auto c = player(name, url, std::move(o));
        clients.push_back(c.get());
        return c;
    }
    // Frames of every game until cond holds or the time is up.
    bool until(double seconds, const std::function<bool()>& cond) {
        return within(seconds, cond, [this] {
            for (auto* c : clients) c->engine.step();
        });
    }
    // Closes a game as its window does; how long that took.
    double close(std::unique_ptr<Player>& c) {
        std::erase(clients, c.get());
        auto start = Clock::now();
        c.reset();
        return since(start);
    }
    template <class T> bool done(const plat::Task<T>& t, double seconds = kSlack) {
        return until(seconds, [&] { return t.isDone(); }) && t.isCompleted();
    }

    void cutOff(Relay::Line line);

    std::vector<Player*> clients;
};

void CutOffTest::cutOff(Relay::Line line) {
    const double cut = cutSeconds();
    const plat::remote::RemoteDatabase::Options game; // what the cut client runs with
    const double requestLimit = 2 + game.readTimeoutMs / 1000.0; // connect, then wait for a reply
    const double watchLimit = (game.waitMs + game.readTimeoutMs) / 1000.0;
    // A closing lets the database's and then the auth's request under way
    // finish for a grace each, then breaks their links.
    const double closeLimit = 2 * plat::remote::kClosingGraceMs / 1000.0 + kSlack;
    ASSERT_LT(closeLimit, game.readTimeoutMs / 1000.0) << "the limit no longer tells a closing that waited for its requests";
    bool dark = line == Relay::Line::BlackHoled;

    std::string home = cloud().startServer(), away = cloud().startServer();
    ASSERT_FALSE(home.empty());
    ASSERT_FALSE(away.empty());
    const int homePort = std::stoi(home.substr(home.rfind(':') + 1));
    Relay relay(homePort), netbookLine(homePort);
    ASSERT_FALSE(relay.url().empty());
    ASSERT_FALSE(netbookLine.url().empty());
    plat::remote::RemoteDatabase::Options quick;
    quick.retryMs = 100;
    // The cut player's phone goes through the relay, and so does a pad that
    // lies idle meanwhile; a netbook closed during the cut has a line of its
    // own, cut at the same time, that shows its requests waiting; their laptop
    // writes through the other server; a tablet stays on the phone's server.
    auto phone = client("phone", relay.url()), pad = client("pad", relay.url()), netbook = client("netbook", netbookLine.url());
    auto laptop = client("laptop", away, quick), tablet = client("tablet", home, quick);
    auto signUp = laptop->auth.createUserWithEmailAndPassword("cut@example.com", "a-minute-away");
    ASSERT_TRUE(done(signUp)) << signUp.error().message;
    std::string uid = signUp.result().userId;
    ASSERT_TRUE(done(phone->auth.signInWithEmailAndPassword("cut@example.com", "a-minute-away")));
    ASSERT_TRUE(done(tablet->auth.signInWithEmailAndPassword("cut@example.com", "a-minute-away")));
    ASSERT_TRUE(done(pad->auth.signInWithEmailAndPassword("cut@example.com", "a-minute-away")));
    ASSERT_TRUE(done(netbook->auth.signInWithEmailAndPassword("cut@example.com", "a-minute-away")));
    std::string token = phone->auth.currentToken();
    std::string gems = "player_gems_timestamp_key2/" + uid, progress = "player_progress/" + uid;
    std::vector<uint64_t> flags(50, 0);
    auto writeProgress = [&](int velmark, uint64_t crowns) {
        flags[velmark] = crowns;
        return laptop->db.setValue(progress, calendarFile::cloudText(flags));
    };

    Children onPhone, onPad, onNetbook, onLaptop, onTablet;
    phone->db.subscribeChildren(gems, onPhone.handler());
    pad->db.subscribeChildren(gems, onPad.handler());
    netbook->db.subscribeChildren(gems, onNetbook.handler());
    laptop->db.subscribeChildren(gems, onLaptop.handler());
    tablet->db.subscribeChildren(gems, onTablet.handler());
    ASSERT_TRUE(done(laptop->db.setValue(gems + "/value", "100")));
    ASSERT_TRUE(done(writeProgress(0, 0b1)));
    ASSERT_TRUE(until(kSlack, [&] { return onPhone.of("value") == "100" && onTablet.of("value") == "100"; }));
    // Both were just talking to their server: their connections are open.
    ASSERT_TRUE(done(phone->db.setServerTimestamp(gems + "/timestamp")));
    ASSERT_TRUE(done(pad->db.getValue(progress)));

    relay.set(line);
    netbookLine.set(line);
    auto cutAt = Clock::now();

    // The phone's requests fail as a failed request does, each within the
    // client's own timeouts, and the sign-in stays.
    auto read = phone->db.getValue(gems);
    auto write = phone->db.setValue(gems + "/value", "lost");
    auto mail = phone->auth.sendPasswordResetEmail("cut@example.com");
    // The netbook is closed while its requests wait for answers that do not
    // come (taken into the dark; refused ones have failed by then): the
    // window goes at once, its requests end.
    auto netbookRead = netbook->db.getValue(gems);
    auto netbookMail = netbook->auth.sendPasswordResetEmail("cut@example.com");
    ASSERT_TRUE(until(kSlack, [&] { return dark ? netbookLine.heardInDark() >= 2 : netbookRead.isDone() && netbookMail.isDone(); }))
        << "the netbook's requests never went out";
    double closing = close(netbook);
    std::printf("a game closed during the cut in %.2f s (limit %.1f s)\n", closing, closeLimit);
    EXPECT_LT(closing, closeLimit) << "closing waited for requests lost in the cut";
    EXPECT_TRUE(netbookRead.isDone() && netbookMail.isDone());
    // The laptop plays on; the tablet, on the same server, hears it at once.
    ASSERT_TRUE(done(laptop->db.setValue(gems + "/value", "90")));
    ASSERT_TRUE(done(writeProgress(3, 0b11)));
    ASSERT_TRUE(until(kSlack, [&] { return onTablet.of("value") == "90"; })) << "the phone's server stopped serving others";
    auto tabletRead = tablet->db.getValue(progress);
    ASSERT_TRUE(done(tabletRead));
    EXPECT_EQ(calendarFile::parseCloudText(tabletRead.result().value()), flags);

    ASSERT_TRUE(until(2 * requestLimit + kSlack, [&] { return read.isDone() && write.isDone(); }))
        << "a request of the cut-off client never ended";
    EXPECT_TRUE(read.isFaulted());
    EXPECT_EQ(read.error().code, plat::DatabaseErrorUnavailable) << read.error().message;
    EXPECT_TRUE(write.isFaulted());
    // A request taken and never answered may have been written.
    EXPECT_EQ(write.error().code, dark ? plat::DatabaseErrorWriteFailed : plat::DatabaseErrorUnavailable) << write.error().message;
    ASSERT_TRUE(until(2 * requestLimit + kSlack, [&] { return mail.isDone(); })) << "an auth request never ended";
    EXPECT_EQ(mail.error().code, plat::AuthErrorUnavailable) << mail.error().message;
    EXPECT_EQ(phone->auth.currentToken(), token) << "an unreachable server ended the sign-in";

    // The subscription hears of the loss once its wait runs out.
    double toldBy = (dark ? watchLimit : 0) + kSlack;
    if (toldBy < cut) {
        ASSERT_TRUE(until(toldBy - since(cutAt), [&] { return !onPhone.errors.empty(); })) << "the subscription was not told";
        EXPECT_EQ(onPhone.errors[0], plat::DatabaseErrorUnavailable);
    }
    // The server lets go of the phone's connections by itself: its waits and
    // idle connections end.
    const double serverLetGo = 20 + 5 + kSlack; // the longest wait, the idle limit
    if (serverLetGo < cut) {
        EXPECT_TRUE(until(serverLetGo - since(cutAt), [&] { return relay.serverHeld() == 0; }))
            << relay.serverHeld() << " connections still held by the server";
    }

    // More changes in the middle of the cut and at its very end.
    until(cut / 2 - since(cutAt), [] { return false; });
    auto w75 = laptop->db.setValue(gems + "/value", "75");
    ASSERT_TRUE(done(w75)) << w75.error().message;
    ASSERT_TRUE(done(laptop->db.setServerTimestamp(gems + "/timestamp")));
    ASSERT_TRUE(done(writeProgress(7, 0b111)));
    until(cut - 1 - since(cutAt), [] { return false; });
    ASSERT_TRUE(done(laptop->db.setValue(gems + "/value", "60")));
    ASSERT_TRUE(done(writeProgress(12, 0b1)));
    ASSERT_TRUE(done(laptop->db.setServerTimestamp(gems + "/timestamp")));
    until(cut - since(cutAt), [] { return false; });
    EXPECT_NE(onPhone.of("value"), "60") << "the cut did not cut";

    relay.set(Relay::Line::Open);
    auto backAt = Clock::now();
    std::printf("cut for %.1f s\n", since(cutAt));
    auto final = laptop->db.getValue(gems);
    ASSERT_TRUE(done(final));
    std::string stamp = final.result().child("timestamp") ? final.result().child("timestamp")->value() : "";
    ASSERT_FALSE(stamp.empty());
    ASSERT_EQ(final.result().child("value")->value(), "60");

    // Caught up without a restart or a new sign-in: within a pause and a
    // check for the server's return, unless a wait that went into the dark
    // before is still running out. Both devices behind the relay have the
    // same bound from the line's return.
    double catchUp = std::max(0.0, (dark ? watchLimit : 0) - cut) + (game.retryMs + game.probeTimeoutMs) / 1000.0 + kSlack;
    auto left = [&] { return std::max(0.0, catchUp - since(backAt)); };
    ASSERT_TRUE(until(left(), [&] { return onPhone.of("value") == "60" && onPhone.of("timestamp") == stamp; }))
        << "the phone did not catch up; it has value " << onPhone.of("value");
    ASSERT_TRUE(until(left(), [&] { return onPad.of("value") == "60" && onPad.of("timestamp") == stamp; }))
        << "the pad did not catch up; it has value " << onPad.of("value");
    std::printf("caught up %.2f s after the line came back\n", since(backAt));
    EXPECT_EQ(onPhone.errors, std::vector<int>{plat::DatabaseErrorUnavailable}) << "one error per outage";
    auto seen = phone->db.getValue(progress);
    ASSERT_TRUE(done(seen));
    EXPECT_EQ(calendarFile::parseCloudText(seen.result().value()), flags);

    // Still signed in as before, and its own write reaches the others.
    ASSERT_TRUE(phone->auth.currentUser());
    EXPECT_EQ(phone->auth.currentUser()->userId, uid);
    EXPECT_EQ(phone->auth.currentToken(), token);
    auto mine = phone->db.setValue(gems + "/value", "55");
    ASSERT_TRUE(done(mine)) << mine.error().message;
    EXPECT_TRUE(until(kSlack, [&] { return onLaptop.of("value") == "55" && onTablet.of("value") == "55"; }));
    EXPECT_TRUE(onLaptop.errors.empty());
    EXPECT_TRUE(onTablet.errors.empty());
    std::printf("the phone's own write reached the others %.2f s after the line came back\n", since(backAt));
    // The pad's first request since the cut does not go down a connection
    // that died in it.
    auto padWrite = pad->db.setServerTimestamp(gems + "/timestamp");
    EXPECT_TRUE(done(padWrite)) << (padWrite.isDone() ? padWrite.error().message : "still waiting");
    EXPECT_EQ(onPad.errors, std::vector<int>{plat::DatabaseErrorUnavailable});
    cloud().killServer(home);
    cloud().killServer(away);
}

TEST_F(CutOffTest, RefusedConnections) { cutOff(Relay::Line::Refused); }

TEST_F(CutOffTest, BlackHoledConnections) { cutOff(Relay::Line::BlackHoled); }

} // namespace
