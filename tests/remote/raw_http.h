#pragma once
// Plain sockets to a server on loopback, for what a game client never does:
// many connections from one address, requests cut short or never finished.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace servertest {

// A connection to 127.0.0.1:port from the loopback address `from` (any of
// 127.0.0.0/8), or -1.
inline int connectFrom(int port, const std::string& from = "127.0.0.1") {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_in src{};
    src.sin_family = AF_INET;
    ::inet_pton(AF_INET, from.c_str(), &src.sin_addr);
    sockaddr_in dst{};
    dst.sin_family = AF_INET;
    dst.sin_port = htons(static_cast<uint16_t>(port));
    dst.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&src), sizeof src) != 0 ||
        ::connect(fd, reinterpret_cast<sockaddr*>(&dst), sizeof dst) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

inline bool sendAll(int fd, const std::string& s) {
    size_t at = 0;
    while (at < s.size()) {
        ssize_t n = ::send(fd, s.data() + at, s.size() - at, MSG_NOSIGNAL);
        if (n <= 0) return false;
        at += static_cast<size_t>(n);
    }
    return true;
}

// What came back within timeoutMs: up to the end of a reply whose length is
// given, or to the close.
inline std::string readReply(int fd, int timeoutMs) {
    std::string in;
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        size_t head = in.find("\r\n\r\n");
        if (head != std::string::npos) {
            size_t cl = in.find("Content-Length: ");
            if (cl == std::string::npos) cl = in.find("content-length: ");
            if (cl != std::string::npos && cl < head && in.size() >= head + 4 + std::stoul(in.substr(cl + 16))) return in;
        }
        int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count());
        if (left <= 0) return in;
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, left) <= 0) return in;
        char buf[8192];
        ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0) return in;
        in.append(buf, static_cast<size_t>(n));
    }
}

// The status of a reply ("HTTP/1.1 503 ..."), or 0.
inline int statusOf(const std::string& reply) {
    if (reply.rfind("HTTP/1.", 0) != 0 || reply.size() < 12) return 0;
    return std::atoi(reply.c_str() + 9);
}

inline std::string post(const std::string& route, const std::string& body, const std::string& token = "") {
    std::string r = "POST " + route + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n";
    if (!token.empty()) r += "Authorization: Bearer " + token + "\r\n";
    return r + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

// True while the server keeps the connection open (no close, no reset).
inline bool stillOpen(int fd) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 0) == 0) return true;
    char c;
    return ::recv(fd, &c, 1, MSG_PEEK | MSG_DONTWAIT) > 0;
}

inline void closeAll(std::vector<int>& fds) {
    for (int fd : fds)
        if (fd >= 0) ::close(fd);
    fds.clear();
}

// Milliseconds for one request on a fresh connection from `from`; nullopt
// when it got no answer (or not `want`) within timeoutMs.
inline std::optional<double> timedRequest(int port, const std::string& request, int want, const std::string& from,
                                          int timeoutMs = 5000) {
    auto t0 = std::chrono::steady_clock::now();
    int fd = connectFrom(port, from);
    if (fd < 0) return std::nullopt;
    bool ok = sendAll(fd, request) && statusOf(readReply(fd, timeoutMs)) == want;
    ::close(fd);
    if (!ok) return std::nullopt;
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

inline double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size())))];
}

} // namespace servertest
