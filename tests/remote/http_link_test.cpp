// The game's link to a cloud server against a hostile one: a reply that
// never ends, one that says it is huge, one that trickles forever. Each
// fails the request within bounds, and a reply of legitimate size still works.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "platform/remote/remote_http.h"

namespace {

using Clock = std::chrono::steady_clock;

// Answers each connection's request with `head`, then sends `chunk` over
// and over (at most `maxBytes`, pausing `pauseMs` between pieces) or once.
class FakeServer {
public:
    FakeServer(std::string head, std::string chunk, size_t maxBytes, int pauseMs)
        : head_(std::move(head)), chunk_(std::move(chunk)), max_(maxBytes), pauseMs_(pauseMs) {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t n = sizeof a;
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd_, 4) != 0 ||
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &n) != 0)
            return;
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    ~FakeServer() {
        stop_ = true;
        ::shutdown(fd_, SHUT_RDWR);
        if (thread_.joinable()) thread_.join();
        ::close(fd_);
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
    size_t sent() const { return sent_; }

private:
    void serve() {
        while (!stop_) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0) continue;
            int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (c < 0) continue;
            // The request: its head and a small body.
            std::string in;
            char buf[4096];
            while (in.find("\r\n\r\n") == std::string::npos) {
                ssize_t r = ::recv(c, buf, sizeof buf, 0);
                if (r <= 0) break;
                in.append(buf, static_cast<size_t>(r));
            }
            bool ok = ::send(c, head_.data(), head_.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(head_.size());
            while (ok && !stop_ && sent_ < max_) {
                ok = ::send(c, chunk_.data(), chunk_.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(chunk_.size());
                if (ok) sent_ += chunk_.size();
                if (pauseMs_) std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs_));
            }
            // The request's body left unread at the close would reset the
            // connection and could take the reply's end with it: end the
            // reply, then take what the client still sends.
            ::shutdown(c, SHUT_WR);
            for (pollfd q{c, POLLIN, 0}; ::poll(&q, 1, 200) > 0 && ::recv(c, buf, sizeof buf, 0) > 0;) {
            }
            ::close(c);
        }
    }
    std::string head_, chunk_;
    size_t max_;
    int pauseMs_;
    int fd_ = -1, port_ = 0;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<size_t> sent_{0};
};

TEST(HttpLinkTest, AReplyTooLongOrNeverEndingFailsTheRequest) {
    constexpr size_t kCap = 256 * 1024;
    const std::string piece(16 * 1024, 'x');
    struct Case {
        const char* what;
        std::string head;
        int pauseMs;
    } cases[] = {
        {"an endless body with no length", "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\n\r\n", 0},
        {"a length far over the cap", "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 1073741824\r\n\r\n", 0},
        {"a length over any number", "HTTP/1.1 200 OK\r\nContent-Length: 99999999999999999999999\r\n\r\n", 0},
        {"an endless chunked body",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n", 0},
    };
    for (const auto& c : cases) {
        // Chunked pieces carry their own framing.
        std::string chunk = c.head.find("chunked") != std::string::npos ? "4000\r\n" + piece + "\r\n" : piece;
        FakeServer server(c.head, chunk, 64u << 20, c.pauseMs);
        plat::remote::HttpLink link(server.url(), 2000, kCap);
        auto start = Clock::now();
        auto r = link.post("/v1/db/get", {{"path", "x/y"}});
        double took = std::chrono::duration<double>(Clock::now() - start).count();
        EXPECT_FALSE(r.reached) << c.what;
        EXPECT_TRUE(r.sent) << c.what;
        EXPECT_LT(took, 5.0) << c.what;
        // The client stopped reading long before the server ran out.
        EXPECT_LT(server.sent(), size_t{32} << 20) << c.what;
    }
}

TEST(HttpLinkTest, AReplyThatTricklesForeverEndsWithinItsTimeBound) {
    // One byte every 20 ms: each read is quick, the whole never ends.
    FakeServer server("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n", "x", 10'000, 20);
    plat::remote::HttpLink link(server.url(), 500, 64 * 1024);
    auto start = Clock::now();
    auto r = link.post("/v1/db/get", {{"path", "x/y"}});
    double took = std::chrono::duration<double>(Clock::now() - start).count();
    EXPECT_FALSE(r.reached);
    // The read timeout plus what the longest reply needs at the slowest pace.
    EXPECT_LT(took, 0.5 + 2 + 1);
}

TEST(HttpLinkTest, AReplyUpToTheCapIsTaken) {
    std::string value(200 * 1024, 'v');
    std::string body = "{\"rows\":[[\"x/y\",\"" + value + "\"]]}";
    FakeServer server("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n",
                      body, body.size(), 0);
    plat::remote::HttpLink link(server.url(), 2000, 256 * 1024);
    auto r = link.post("/v1/db/get", {{"path", "x/y"}});
    ASSERT_TRUE(r.reached);
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body["rows"][0][1], value);
}

} // namespace
