#pragma once
// The HTTP side of the server: a few I/O threads, one coroutine per
// connection, and the limits that keep one client from holding the rest up.
#include <utility> // before Asio 1.74's coroutine header, which needs it
#include <atomic>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace cloudd {

namespace asio = boost::asio;

struct Limits {
    int headTimeoutMs = 10'000;  // from the first byte of a request to the end of its head
    int bodyTimeoutMs = 10'000;  // for the body, once the head is in
    int idleTimeoutMs = 5'000;   // a connection with no request under way
    int writeTimeoutMs = 10'000; // for sending a reply
    size_t headerBytes = 8 * 1024;
    size_t headerCount = 64;
    size_t bodyBytes = 512 * 1024;
    int maxConnections = 30'000;
    int maxPerAddress = 256;
    int retryAfterSeconds = 1;
};

struct Request {
    std::string method, target, body, authorization, deviceId, peer;
    // Calls back once when the client sends more or goes away while the
    // request waits (a parked watch ends at once).
    std::function<void(std::function<void()>)> onPeerActivity;
};

struct Response {
    int status = 200;
    std::string body;
    std::string contentType = "application/json";
    int retryAfter = 0; // seconds; sent as Retry-After when set
};

using Handler = std::function<asio::awaitable<void>(Request&, Response&)>;

class HttpServer {
public:
    // Accepts on the first event loop and spreads the connections over all
    // of them; each connection stays on its loop (its thread) to the end.
    HttpServer(std::vector<asio::io_context*> loops, Limits limits, Handler handler, std::shared_ptr<asio::ssl::context> tls);
    // Binds; the port (the chosen one for 0), or -1. `shared`: other
    // processes listen on the same port (the kernel spreads connections).
    int listen(const std::string& host, int port, bool shared = false);
    void start();
    void stop();

    int connections() const { return connections_; }
    uint64_t requests() const { return requests_; }

private:
    template <class Stream> asio::awaitable<void> serve(Stream& stream, asio::ip::tcp::socket& socket, std::string peer);
    asio::awaitable<void> accept();
    asio::awaitable<void> session(asio::ip::tcp::socket socket, std::string peer);
    asio::awaitable<void> refuse(asio::ip::tcp::socket socket, const char* why);
    bool admit(const std::string& peer);
    void leave(const std::string& peer);

    std::vector<asio::io_context*> loops_;
    size_t next_ = 0;
    Limits limits_;
    Handler handler_;
    std::shared_ptr<asio::ssl::context> tls_;
    std::optional<asio::ip::tcp::acceptor> acceptor_;
    std::mutex mu_;
    std::map<std::string, int> perAddress_;
    std::atomic<int> connections_{0};
    std::atomic<uint64_t> requests_{0};
};

} // namespace cloudd
