#include "platform/remote/remote_http.h"

#include <httplib.h>

namespace plat::remote {


struct HttpLink::Impl {
    std::unique_ptr<httplib::Client> client;
};

HttpLink::HttpLink(const std::string& url, int readTimeoutMs) : impl_(std::make_unique<Impl>()) {
    impl_->client = std::make_unique<httplib::Client>(url);
    impl_->client->set_connection_timeout(2, 0);
    impl_->client->set_read_timeout(readTimeoutMs / 1000, (readTimeoutMs % 1000) * 1000);
    impl_->client->set_write_timeout(5, 0);
    impl_->client->set_keep_alive(true);
}

HttpLink::~HttpLink() = default;

void HttpLink::interrupt() { impl_->client->stop(); }

HttpLink::Reply HttpLink::post(const std::string& path, const Json& body, const std::string& token,
                               const std::string& deviceId) {
    httplib::Headers h;
    if (!token.empty()) h.emplace("Authorization", "Bearer " + token);
    if (!deviceId.empty()) h.emplace("X-Device-Id", deviceId);
    Reply r;
    auto res = impl_->client->Post(path.c_str(), h, body.dump(-1, ' ', false, Json::error_handler_t::replace),
                                   "application/json");
    if (!res) return r;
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
