#pragma once
// The load tool's figures for operators: node writes and reads per second
// over keep-alive connections beside PostgreSQL's own (pgbench), idle watches
// held while new requests are answered, and one client's attacks at full
// size. Every loop is bounded in count and time; only loopback is reached.
#include <sys/resource.h>

#include <sys/time.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <mutex>
#include <thread>

#include "../remote/raw_http.h"
#include "../remote/server_fixture.h"
#include "platform/json.h"

namespace servertest::bench {

struct Figures {
    double perSecond = 0, p50 = 0, p99 = 0;
    int failed = 0;
};

inline void raiseFileLimit(rlim_t want) {
    rlimit r{};
    ::getrlimit(RLIMIT_NOFILE, &r);
    // Root may raise the hard limit too.
    if (r.rlim_max < want) r.rlim_max = want;
    r.rlim_cur = r.rlim_max;
    if (::setrlimit(RLIMIT_NOFILE, &r) != 0) {
        ::getrlimit(RLIMIT_NOFILE, &r);
        r.rlim_cur = r.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &r);
    }
}

inline size_t residentMiB(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::stoul(line.substr(6)) / 1024;
    return 0;
}

// The resident memory of a process and every process it started (a server
// of several worker processes), in MiB.
inline size_t treeMiB(pid_t root) {
    size_t total = residentMiB(root);
    std::error_code ec;
    for (const auto& e : fs::directory_iterator("/proc", ec)) {
        std::string name = e.path().filename().string();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream in(e.path() / "stat");
        std::string stat;
        std::getline(in, stat);
        // "pid (name) state ppid ...": the name may hold spaces.
        size_t close = stat.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream rest(stat.substr(close + 2));
        std::string state;
        long ppid = 0;
        rest >> state >> ppid;
        if (ppid == root) total += treeMiB(static_cast<pid_t>(std::stol(name)));
    }
    return total;
}

// One keep-alive connection from one loopback address.
struct Link {
    int port = 0;
    std::string from = "127.0.0.2";
    int fd = -1;
    std::string reply = {}; // kept from request to request, with its room
    ~Link() { drop(); }
    void drop() {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
    // The reply's status and body; 0 when none came within timeoutMs.
    std::pair<int, std::string> ask(const std::string& request, int timeoutMs = 10000) {
        for (int attempt = 0; attempt < 2; ++attempt) {
            if (fd < 0) fd = connectFrom(port, from);
            if (fd < 0) return {0, ""};
            if (!sendAll(fd, request)) {
                drop();
                continue;
            }
            std::string r = readReply(fd, timeoutMs);
            int s = statusOf(r);
            if (s == 0) {
                drop();
                if (r.empty() && attempt == 0) continue; // a kept connection the server had closed
                return {0, ""};
            }
            if (r.find("Connection: close") != std::string::npos || r.find("connection: close") != std::string::npos) drop();
            size_t b = r.find("\r\n\r\n");
            return {s, b == std::string::npos ? "" : r.substr(b + 4)};
        }
        return {0, ""};
    }
};

// The status of the reply to `request`, read into the kept buffer with one
// blocking receive after another (no poll, no copies): as lean a client as
// pgbench's, so that the figures are the server's. 0 when none came.
inline int fastStatus(Link& l, const std::string& request) {
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (l.fd < 0) {
            l.fd = connectFrom(l.port, l.from);
            if (l.fd < 0) return 0;
            timeval tv{10, 0};
            ::setsockopt(l.fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        }
        if (!sendAll(l.fd, request)) {
            l.drop();
            continue;
        }
        std::string& in = l.reply;
        in.clear();
        size_t need = std::string::npos, head = std::string::npos;
        while (need == std::string::npos || in.size() < need) {
            char buf[16384];
            ssize_t n = ::recv(l.fd, buf, sizeof buf, 0);
            if (n <= 0) break;
            in.append(buf, static_cast<size_t>(n));
            if (head == std::string::npos && (head = in.find("\r\n\r\n")) != std::string::npos) {
                size_t cl = in.find("ontent-Length: ");
                if (cl == std::string::npos) cl = in.find("ontent-length: ");
                need = cl != std::string::npos && cl < head ? head + 4 + std::strtoul(in.c_str() + cl + 15, nullptr, 10) : in.size();
            }
        }
        if (need == std::string::npos || in.size() < need) {
            l.drop();
            if (in.empty() && attempt == 0) continue; // a kept connection the server had closed
            return 0;
        }
        int s = statusOf(in);
        if (in.find("onnection: close") < head) l.drop();
        return s;
    }
    return 0;
}

struct Account {
    std::string token, uid;
};

inline Account signUp(Link& l, const std::string& email) {
    auto [s, body] = l.ask(post("/v1/auth/signup", plat::Json{{"email", email}, {"password", "bench-pass"}}.dump()), 30000);
    auto j = plat::Json::parse(body, nullptr, false);
    if (s != 200 || !j.is_object() || !j.contains("token")) return {};
    return {j["token"], j["user"]["user_id"]};
}

// Accounts signed up from `clients` threads at once.
inline std::vector<Account> accounts(int port, int n, int clients, const std::string& tag) {
    std::vector<Account> out(static_cast<size_t>(n));
    std::atomic<int> next{0};
    std::vector<std::thread> ts;
    for (int c = 0; c < clients; ++c)
        ts.emplace_back([&] {
            Link l{port};
            for (int i; (i = next++) < n;) out[static_cast<size_t>(i)] = signUp(l, tag + std::to_string(i) + "@example.com");
        });
    for (auto& t : ts) t.join();
    return out;
}

// Requests from `clients` keep-alive connections for `seconds` (at most
// `maxEach` each); make(i, n) gives client i's n-th request.
inline Figures hammer(int port, const std::vector<Account>& who, double seconds, int maxEach,
                      const std::function<std::string(const Account&, int)>& make) {
    std::mutex mu;
    std::vector<double> ms;
    std::atomic<int> failed{0};
    auto start = Clock::now();
    auto end = start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    std::vector<std::thread> ts;
    for (const auto& a : who)
        ts.emplace_back([&, a] {
            Link l{port};
            std::vector<double> mine;
            mine.reserve(1 << 20);
            for (int n = 0; n < maxEach && Clock::now() < end; ++n) {
                std::string request = make(a, n);
                auto t0 = Clock::now();
                if (fastStatus(l, request) != 200) ++failed;
                mine.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
            }
            std::lock_guard<std::mutex> g(mu);
            ms.insert(ms.end(), mine.begin(), mine.end());
        });
    for (auto& t : ts) t.join();
    double took = std::chrono::duration<double>(Clock::now() - start).count();
    return {static_cast<double>(ms.size()) / took, percentile(ms, 0.5), percentile(ms, 0.99), failed};
}

// A player's request on a fresh connection, `n` in a row (each waits at
// most timeoutMs, all of them at most `seconds`): p50 and p99 in ms, the
// unanswered counted as their timeout.
inline Figures probe(int port, const Account& a, int n, int timeoutMs = 30000, double seconds = 60) {
    std::vector<double> ms;
    int failed = 0;
    auto end = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    std::string req = post("/v1/db/get", plat::Json{{"path", "player_progress/" + a.uid}}.dump(), a.token);
    for (int i = 0; i < n && Clock::now() < end; ++i) {
        auto t = timedRequest(port, req, 200, "127.0.0.2", timeoutMs);
        if (!t) ++failed;
        ms.push_back(t ? *t : timeoutMs);
    }
    return {0, percentile(ms, 0.5), percentile(ms, 0.99), failed};
}

// pgbench's transactions per second for one statement on `clients` clients.
inline double pgbench(Cloud& c, const std::string& script, int clients, int seconds) {
    std::string file = (c.dir() / "bench.sql").string();
    std::ofstream(file) << script;
    std::string cmd = c.postgresBin() + "/pgbench -n -h " + c.dir().string() + " -p 5432 -U cloud -c " + std::to_string(clients) +
                      " -j " + std::to_string(std::min(clients, 8)) + " -T " + std::to_string(seconds) + " -f " + file +
                      " postgres 2>/dev/null";
    FILE* p = ::popen(cmd.c_str(), "r");
    if (!p) return 0;
    char line[512];
    double tps = 0;
    while (std::fgets(line, sizeof line, p))
        if (std::string(line).rfind("tps = ", 0) == 0) tps = std::atof(line + 6);
    ::pclose(p);
    return tps;
}

} // namespace servertest::bench
