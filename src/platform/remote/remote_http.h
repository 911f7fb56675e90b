#pragma once
#include <memory>
#include "platform/json.h"
#include <string>

namespace plat::remote {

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
    HttpLink(const std::string& url, int readTimeoutMs);
    ~HttpLink();
    Reply post(const std::string& path, const plat::Json& body, const std::string& token = "",
               const std::string& deviceId = "");
    // Breaks a request in progress from another thread.
    void interrupt();
    // Between requests, on the link's own thread.
    void setReadTimeout(int ms);
    // Drops the kept connection: the next request connects afresh.
    void reconnect();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace plat::remote
