/*
 * Serves HTTP/1.1, plain or over TLS, with one coroutine for each connection. accept() runs on the
 * first loop, spreads new sockets over all loops and counts each through admit(); a connection
 * over the limits goes to refuse(), the others to session(). That does the TLS handshake if there
 * is one and hands over to serve(), which reads a request, awaits the handler and writes the reply
 * until the connection ends. Each stage sets its own deadline on the stream, and the connection
 * counts are shared under mu_.
 */
#include "http_server.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <cerrno>
#include <chrono>
#include <sys/socket.h>
#include <type_traits>

namespace cloudd {

namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using boost::system::error_code;
using std::chrono::milliseconds;

namespace {

// TLS streams are excluded from the half-close in serve(): they end with a TLS shutdown, which
// still has to send.
template <class Stream> constexpr bool kPlain = std::is_same_v<Stream, beast::tcp_stream>;

// Makes a failed operation fill ec instead of throwing, so the caller must test ec after each
// co_await.
auto withError(error_code& ec) { return asio::redirect_error(asio::use_awaitable, ec); }

// The message goes in without escaping, so it must hold no quotes, backslashes or control
// characters.
std::string errorBody(const char* message) {
    return std::string("{\"code\":-1,\"message\":\"") + message + "\"}";
}

http::response<http::string_body> build(const Response& r, unsigned version, bool keepAlive) {
    http::response<http::string_body> m{static_cast<http::status>(r.status), version};
    m.set(http::field::content_type, r.contentType);
    if (r.retryAfter > 0) m.set(http::field::retry_after, std::to_string(r.retryAfter));
    m.keep_alive(keepAlive);
    m.body() = r.body;
    // Has to follow the body: it sets Content-Length from the body's size.
    m.prepare_payload();
    return m;
}

// The error of a request that could not be read, as a reply; 0 when the
// connection just ends (the client left or took too long).
int statusOf(const error_code& ec) {
    if (ec == http::error::header_limit) return 431;
    if (ec == http::error::body_limit) return 413;
    if (ec == beast::error::timeout || ec == http::error::end_of_stream || ec == asio::error::eof ||
        ec == asio::error::connection_reset || ec == asio::error::operation_aborted || ec == asio::ssl::error::stream_truncated)
        return 0;
    return 400;
}

// Calls cb once the client sends more or goes away. A wake-up with nothing
// to read (the reactor may report readiness it saw earlier) waits again.
void awaitPeer(tcp::socket& socket, std::shared_ptr<std::function<void()>> cb) {
    // Waits on the socket itself, so the stream's deadlines do not apply.
    socket.async_wait(tcp::socket::wait_read, [&socket, cb](const error_code& e) {
        // A cancelled wait ends here without calling cb; serve() relies on this when the handler
        // is done.
        if (e) return;
        char c;
        // MSG_PEEK leaves the byte for the next request's read. A result of 0 means the client
        // closed its side, and that calls cb too.
        ssize_t n = ::recv(socket.native_handle(), &c, 1, MSG_PEEK | MSG_DONTWAIT);
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return awaitPeer(socket, cb);
        (*cb)();
    });
}

} // namespace

HttpServer::HttpServer(std::vector<asio::io_context*> loops, Limits limits, Handler handler, std::shared_ptr<asio::ssl::context> tls)
    : loops_(std::move(loops)), limits_(limits), handler_(std::move(handler)), tls_(std::move(tls)) {}

// Returns the port in use, or -1 on failure. With port 0 the system picks a free one, and the
// result tells which.
int HttpServer::listen(const std::string& host, int port, bool shared) {
    error_code ec;
    auto addr = asio::ip::make_address(host == "localhost" ? "127.0.0.1" : host, ec);
    if (ec) return -1;
    tcp::endpoint ep(addr, static_cast<unsigned short>(port));
    acceptor_.emplace(*loops_[0]);
    acceptor_->open(ep.protocol(), ec);
    if (!ec) acceptor_->set_option(asio::socket_base::reuse_address(true), ec);
    // SO_REUSEPORT lets several processes bind the same port, and has to be set before bind().
    if (!ec && shared) {
        int one = 1;
        if (::setsockopt(acceptor_->native_handle(), SOL_SOCKET, SO_REUSEPORT, &one, sizeof one) != 0) return -1;
    }
    if (!ec) acceptor_->bind(ep, ec);
    // A crowd connecting at once waits in a long queue rather than being refused.
    if (!ec) acceptor_->listen(4096, ec);
    if (ec) return -1;
    return acceptor_->local_endpoint().port();
}

void HttpServer::start() { asio::co_spawn(*loops_[0], accept(), asio::detached); }

void HttpServer::stop() {
    // The acceptor is used on the first loop's thread, so it is closed there. The close ends the
    // pending accept with an error, and accept() then sees the acceptor closed and returns.
    // Running sessions go on.
    asio::post(*loops_[0], [this] {
        error_code ec;
        if (acceptor_) acceptor_->close(ec);
    });
}

bool HttpServer::admit(const std::string& peer) {
    std::lock_guard<std::mutex> l(mu_);
    // This creates an entry at 0 for a new address. A refusal erases it again, or the map would
    // keep an entry for every address ever turned away.
    int& n = perAddress_[peer];
    if (connections_ >= limits_.maxConnections || n >= limits_.maxPerAddress) {
        if (n == 0) perAddress_.erase(peer);
        return false;
    }
    ++n;
    ++connections_;
    return true;
}

void HttpServer::leave(const std::string& peer) {
    std::lock_guard<std::mutex> l(mu_);
    auto it = perAddress_.find(peer);
    if (it != perAddress_.end() && --it->second <= 0) perAddress_.erase(it);
    --connections_;
}

asio::awaitable<void> HttpServer::accept() {
    for (;;) {
        // One thread runs each loop: its connections need no strand.
        tcp::socket socket(*loops_[next_++ % loops_.size()]);
        error_code ec;
        co_await acceptor_->async_accept(socket, withError(ec));
        if (!acceptor_->is_open()) co_return;
        if (ec) {
            // Out of file descriptors: the queue waits a moment.
            asio::steady_timer t(*loops_[0], milliseconds(20));
            co_await t.async_wait(withError(ec));
            continue;
        }
        socket.set_option(tcp::no_delay(true), ec);
        // The client may have gone already, in which case there is no address to count and the
        // socket is just closed.
        auto remote = socket.remote_endpoint(ec);
        if (ec) continue;
        std::string peer = remote.address().to_string();
        // Taken before the socket is moved away. The coroutine then runs on the connection's own
        // loop, not on the acceptor's.
        auto ex = socket.get_executor();
        if (!admit(peer)) asio::co_spawn(ex, refuse(std::move(socket), "the server is busy"), asio::detached);
        else asio::co_spawn(ex, session(std::move(socket), peer), asio::detached);
    }
}

// At its limit the server says so at once rather than leaving the client waiting.
asio::awaitable<void> HttpServer::refuse(tcp::socket socket, const char* why) {
    try {
        if (tls_) {
            // A TLS client cannot read a plain reply: it is only closed.
            co_return;
        }
        beast::tcp_stream st(std::move(socket));
        Response r;
        r.status = 503;
        r.body = errorBody(why);
        r.retryAfter = limits_.retryAfterSeconds;
        // 11 stands for HTTP/1.1; without keep-alive the reply carries "Connection: close".
        auto m = build(r, 11, false);
        st.expires_after(milliseconds(2000));
        error_code ec;
        co_await http::async_write(st, m, withError(ec));
        st.socket().shutdown(tcp::socket::shutdown_send, ec);
    } catch (...) {
    }
}

asio::awaitable<void> HttpServer::session(tcp::socket socket, std::string peer) {
    // Gives back the place that admit() counted on every way out, be it a return, a failed
    // handshake or an exception. Without it the counts would only grow until everyone is refused.
    struct Leave {
        HttpServer* s;
        std::string peer;
        ~Leave() { s->leave(peer); }
    } leave{this, peer};
    try {
        if (!tls_) {
            beast::tcp_stream st(std::move(socket));
            co_await serve(st, st.socket(), peer);
            co_return;
        }
        beast::ssl_stream<beast::tcp_stream> st(std::move(socket), *tls_);
        // The handshake shares the limit for a request head, so a client that connects and stays
        // silent does not hold its place for long.
        beast::get_lowest_layer(st).expires_after(milliseconds(limits_.headTimeoutMs));
        error_code ec;
        co_await st.async_handshake(asio::ssl::stream_base::server, withError(ec));
        if (ec) co_return;
        co_await serve(st, beast::get_lowest_layer(st).socket(), peer);
        // The client gets one second to answer the TLS goodbye.
        beast::get_lowest_layer(st).expires_after(milliseconds(1000));
        co_await st.async_shutdown(withError(ec));
    } catch (...) {
    }
}

template <class Stream> asio::awaitable<void> HttpServer::serve(Stream& st, tcp::socket& socket, std::string peer) {
    auto& lowest = beast::get_lowest_layer(st);
    // Lives across requests: bytes read past the end of one request are the start of the next.
    beast::flat_buffer buf;
    error_code ec;
    // Ends the connection with a reply to a request that could not be read.
    auto refuseRequest = [&](int status, const char* why) -> asio::awaitable<void> {
        Response r;
        r.status = status;
        r.body = errorBody(why);
        auto m = build(r, 11, false);
        lowest.expires_after(milliseconds(limits_.writeTimeoutMs));
        co_await http::async_write(st, m, withError(ec));
        if (ec) co_return;
        // What the client still sends is read and dropped for a moment, so
        // that it gets to read the reply rather than a reset.
        if constexpr (kPlain<Stream>) socket.shutdown(tcp::socket::shutdown_send, ec);
        lowest.expires_after(milliseconds(1000));
        size_t drained = 0;
        // Bounded by amount as well as by the deadline, so a client that keeps sending cannot hold
        // the connection. The bytes are never committed to buf, so they take no lasting room.
        while (!ec && drained < 4 * limits_.bodyBytes) {
            buf.clear();
            drained += co_await st.async_read_some(buf.prepare(64 * 1024), withError(ec));
        }
    };
    for (;;) {
        http::request_parser<http::string_body> parser;
        parser.header_limit(static_cast<std::uint32_t>(limits_.headerBytes));
        parser.body_limit(limits_.bodyBytes);
        if (buf.size() == 0) {
            // Idle until the next request starts; then its head has a deadline.
            lowest.expires_after(milliseconds(limits_.idleTimeoutMs));
            size_t n = co_await st.async_read_some(buf.prepare(4096), withError(ec));
            if (ec) co_return;
            buf.commit(n);
        }
        // One deadline covers the whole head, and single bytes arriving do not extend it.
        lowest.expires_after(milliseconds(limits_.headTimeoutMs));
        co_await http::async_read_header(st, buf, parser, withError(ec));
        if (ec) {
            // Status 0 means nobody is left to answer, so the connection just ends.
            if (int s = statusOf(ec)) co_await refuseRequest(s, s == 431 ? "the request head is too large" : s == 413 ? "the body is too large" : "the request is malformed");
            co_return;
        }
        const auto& head = parser.get();
        if (static_cast<size_t>(std::distance(head.begin(), head.end())) > limits_.headerCount) {
            co_await refuseRequest(431, "too many header fields");
            co_return;
        }
        // A request without a body is complete after its head, and there is nothing more to read.
        if (!parser.is_done()) {
            lowest.expires_after(milliseconds(limits_.bodyTimeoutMs));
            co_await http::async_read(st, buf, parser, withError(ec));
            if (ec) {
                if (int s = statusOf(ec)) co_await refuseRequest(s, s == 413 ? "the body is too large" : "the request is malformed");
                co_return;
            }
        }
        auto msg = parser.release();
        // The handler may take long, as a parked watch does, and a deadline left over from reading
        // must not end the connection meanwhile.
        lowest.expires_never();
        Request req;
        req.method = std::string(msg.method_string());
        req.target = std::string(msg.target());
        req.authorization = std::string(msg[http::field::authorization]);
        req.deviceId = std::string(msg["X-Device-Id"]);
        req.body = std::move(msg.body());
        req.peer = peer;
        bool watching = false;
        // The callback refers to locals of this loop, so the handler must use it before it
        // finishes.
        req.onPeerActivity = [&socket, &watching](std::function<void()> cb) {
            watching = true;
            awaitPeer(socket, std::make_shared<std::function<void()>>(std::move(cb)));
        };
        Response res;
        ++requests_;
        try {
            co_await handler_(req, res);
        } catch (const std::exception&) {
            // Starts afresh, as the handler may have filled part of the reply before it threw.
            res = Response{};
            res.status = 500;
            res.body = errorBody("the request failed");
        }
        // Ends the wait that awaitPeer() left on the socket; otherwise the next request's bytes
        // would call back into a handler that is done.
        if (watching) socket.cancel(ec);
        bool keep = msg.keep_alive();
        auto out = build(res, msg.version(), keep);
        lowest.expires_after(milliseconds(limits_.writeTimeoutMs));
        co_await http::async_write(st, out, withError(ec));
        if (ec || !keep) break;
    }
    // Closes only the sending side, so the client sees the end of the stream after the last reply.
    if constexpr (kPlain<Stream>) socket.shutdown(tcp::socket::shutdown_send, ec);
}

} // namespace cloudd
