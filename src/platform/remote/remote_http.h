#pragma once
#include <functional>
#include <memory>
#include "platform/json.h"
#include <string>

namespace plat::remote {

// How long closing a client waits for a request under way before breaking it.
constexpr int kClosingGraceMs = 1000;
// The largest reply body taken: the server sends at most half of it (its
// largest read). A longer one fails the request, as no reply would.
constexpr size_t kMaxReplyBytes = 64u << 20;

// One connection to the cloud server ("http://host:port" or "https://...").
// Not thread-safe: each thread that talks to the server has its own.
class HttpLink {
public:
    struct Reply {
        bool reached = false; // false: no reply came
        bool sent = false;    // the request may have reached the server (connected)
        int status = 0;
        plat::Json body;
        // The service's error number in a refusal, or `fallback`.
        int code(int fallback) const;
        std::string message() const;
    };
    // Each read waits at most readTimeoutMs, and a whole reply takes at most
    // that plus the time a full-size body needs on a slow line.
    HttpLink(const std::string& url, int readTimeoutMs, size_t maxReplyBytes = kMaxReplyBytes);
    ~HttpLink();
    Reply post(const std::string& path, const plat::Json& body, const std::string& token = "",
               const std::string& deviceId = "");
    // Breaks a request in progress from another thread.
    void interrupt();
    // Between requests, on the link's own thread.
    void setReadTimeout(int ms);
    // Drops the kept connection: the next request connects afresh.
    void reconnect();
    // Runs `wait` (the end of the thread or job that uses this link) and,
    // once `graceMs` have gone by, breaks the link's requests until it
    // returns: one may start just after a break.
    void breakAfter(int graceMs, const std::function<void()>& wait);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace plat::remote
