#include "platform/remote/remote_http.h"

#include <httplib.h>

#include <signal.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

namespace plat::remote {


struct HttpLink::Impl {
    std::unique_ptr<httplib::Client> client;
    size_t maxReplyBytes = kMaxReplyBytes;
    int readTimeoutMs = 0;
};

namespace {
// A reply's body comes at this pace at least, or the request fails.
constexpr size_t kMinBytesPerSecond = 64 * 1024;
} // namespace

HttpLink::HttpLink(const std::string& url, int readTimeoutMs, size_t maxReplyBytes) : impl_(std::make_unique<Impl>()) {
    impl_->maxReplyBytes = maxReplyBytes;
    impl_->readTimeoutMs = readTimeoutMs;
    // A server that goes away mid-request must fail the request, not end
    // the process.
    static const bool ignored = ::signal(SIGPIPE, SIG_IGN) != SIG_ERR;
    (void)ignored;
    impl_->client = std::make_unique<httplib::Client>(url);
    impl_->client->set_connection_timeout(2, 0);
    impl_->client->set_read_timeout(readTimeoutMs / 1000, (readTimeoutMs % 1000) * 1000);
    impl_->client->set_write_timeout(5, 0);
    impl_->client->set_keep_alive(true);
    // A server whose certificate no authority of the system vouches for
    // (one's own) is trusted through a file of its own.
    if (const char* ca = std::getenv("SOLITAIRE_CLOUD_CA"); ca && *ca) impl_->client->set_ca_cert_path(ca);
    impl_->client->set_tcp_nodelay(true); // small requests: no waiting for acknowledgements
}

HttpLink::~HttpLink() = default;

void HttpLink::interrupt() { impl_->client->stop(); }

void HttpLink::setReadTimeout(int ms) {
    impl_->readTimeoutMs = ms;
    impl_->client->set_read_timeout(ms / 1000, (ms % 1000) * 1000);
}

void HttpLink::reconnect() { impl_->client->stop(); }

void HttpLink::breakAfter(int graceMs, const std::function<void()>& wait) {
    std::atomic<bool> out{false};
    std::thread breaker([&] {
        auto from = std::chrono::steady_clock::now() + std::chrono::milliseconds(graceMs);
        while (!out) {
            if (std::chrono::steady_clock::now() >= from) interrupt();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    wait();
    out = true;
    breaker.join();
}

HttpLink::Reply HttpLink::post(const std::string& path, const Json& body, const std::string& token,
                               const std::string& deviceId) {
    httplib::Headers h;
    if (!token.empty()) h.emplace("Authorization", "Bearer " + token);
    if (!deviceId.empty()) h.emplace("X-Device-Id", deviceId);
    Reply r;
    httplib::Request req;
    req.method = "POST";
    req.path = path;
    req.headers = std::move(h);
    req.body = body.dump(-1, ' ', false, Json::error_handler_t::replace);
    req.set_header("Content-Type", "application/json");
    // The body is taken a piece at a time: one too long, or one that keeps
    // coming for longer than a full-size reply needs, ends the request.
    std::string got;
    size_t cap = impl_->maxReplyBytes;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(impl_->readTimeoutMs) +
                    std::chrono::seconds(1 + cap / kMinBytesPerSecond);
    bool tooLong = false;
    req.response_handler = [&](const httplib::Response& head) {
        if (head.has_header("Content-Length")) {
            std::string v = head.get_header_value("Content-Length");
            tooLong = v.size() > 19 || (!v.empty() && std::strtoull(v.c_str(), nullptr, 10) > cap);
        }
        return !tooLong;
    };
    req.content_receiver = [&](const char* data, size_t n, uint64_t, uint64_t) {
        if (got.size() + n > cap || std::chrono::steady_clock::now() > deadline) {
            tooLong = true;
            return false;
        }
        got.append(data, n);
        return true;
    };
    auto res = impl_->client->send(req);
    if (tooLong) {
        // Taken as no reply: the server may have done what was asked.
        r.sent = true;
        impl_->client->stop();
        return r;
    }
    if (!res) {
        r.sent = res.error() != httplib::Error::Connection;
        return r;
    }
    res->body = std::move(got);
    r.sent = true;
    r.reached = true;
    r.status = res->status;
    r.body = Json::parse(res->body, nullptr, false);
    if (!r.body.is_object()) r.body = Json::object();
    return r;
}

int HttpLink::Reply::code(int fallback) const {
    // A server that is up but cannot serve is the same as one not reached.
    if (!reached || status >= 500) return fallback;
    auto it = body.find("code");
    return it != body.end() && it->is_number_integer() && it->get<int>() > 0 ? it->get<int>() : fallback;
}

std::string HttpLink::Reply::message() const {
    if (!reached) return "the cloud server cannot be reached";
    auto it = body.find("message");
    return it != body.end() && it->is_string() ? it->get<std::string>() : "the cloud server refused the request";
}

} // namespace plat::remote
