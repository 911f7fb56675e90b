#pragma once
// A game process's sign-in and database on one cloudd, and the operator's
// tool run as its own process, for the tests of the tool and of outside
// logins against the server.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/headless/headless_engine.h"
#include "platform/remote/remote_auth.h"
#include "platform/remote/remote_database.h"
#include "platform/thread_timers.h"
#include "server_fixture.h"

namespace servertest {

struct Player {
    Player(const fs::path& data, const std::string& url)
        : engine(data.string()), auth(engine, data.string(), url, authWorker), db(engine, url, dbWorker, &auth, dbOptions()) {}
    static plat::remote::RemoteDatabase::Options dbOptions() {
        plat::remote::RemoteDatabase::Options o;
        o.retryMs = 100;
        return o;
    }
    bool until(const std::function<bool()>& cond, double seconds = 5) {
        return within(seconds, cond, [this] { engine.step(); });
    }
    template <class T> bool done(const plat::Task<T>& t, double seconds = 5) {
        return until([&] { return t.isDone(); }, seconds) && t.isCompleted();
    }
    // The error code a request ended with (0 when it succeeded or hung).
    template <class T> int faultOf(const plat::Task<T>& t) {
        if (!until([&] { return t.isDone(); }) || !t.isFaulted()) return 0;
        return t.error().code;
    }
    plat::HeadlessEngine engine;
    plat::ThreadTimers authWorker, dbWorker;
    plat::remote::RemoteAuth auth;
    plat::remote::RemoteDatabase db;
};

// The latest value of each child of a subscribed node.
struct Children {
    std::map<std::string, std::string> latest;
    std::vector<int> errors;
    std::function<void(const plat::ChildEvent&)> handler() {
        return [this](const plat::ChildEvent& e) {
            if (e.error) errors.push_back(e.error);
            else if (e.type == plat::ChildEventType::Removed) latest.erase(e.snapshot.key());
            else latest[e.snapshot.key()] = e.snapshot.value();
        };
    }
    std::string of(const std::string& key) const {
        auto it = latest.find(key);
        return it == latest.end() ? "" : it->second;
    }
    bool has(const std::string& key) const { return latest.count(key) > 0; }
};

struct ToolRun {
    int status = -1;
    std::string out, err;
};

// Runs a program with these arguments; `env` entries are set (an empty
// value unsets). Stdout and stderr come back apart.
inline ToolRun runProgram(const std::string& program, const std::vector<std::string>& args,
                          const std::map<std::string, std::string>& env = {}) {
    ToolRun r;
    char errName[] = "/tmp/sol_tool_err_XXXXXX";
    int errFd = ::mkstemp(errName);
    int out[2];
    if (errFd < 0 || ::pipe2(out, O_CLOEXEC) != 0) return r;
    pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(out[1], 1);
        ::dup2(errFd, 2);
        for (const auto& [k, v] : env) {
            if (v.empty()) ::unsetenv(k.c_str());
            else ::setenv(k.c_str(), v.c_str(), 1);
        }
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        _exit(127);
    }
    ::close(out[1]);
    char buf[4096];
    ssize_t n;
    while ((n = ::read(out[0], buf, sizeof buf)) > 0) r.out.append(buf, static_cast<size_t>(n));
    ::close(out[0]);
    int st = 0;
    if (pid > 0 && ::waitpid(pid, &st, 0) == pid) r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    std::ifstream e(errName);
    std::stringstream ss;
    ss << e.rdbuf();
    r.err = ss.str();
    ::close(errFd);
    ::unlink(errName);
    return r;
}

} // namespace servertest
