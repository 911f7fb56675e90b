#pragma once
// A PostgreSQL cluster in a temporary folder (run as an unprivileged user
// when we are root: the server refuses root), reached only through a Unix
// socket in that folder, cloudd processes over it on loopback, and the game
// processes that talk to them.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <pqxx/pqxx>
#include <string>
#include <thread>
#include <vector>

#include "platform/headless/headless_engine.h"
#include "platform/remote/remote_auth.h"
#include "platform/remote/remote_database.h"
#include "platform/thread_timers.h"

namespace servertest {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Runs frames of the given step until cond holds or the deadline passes.
inline bool within(double seconds, const std::function<bool()>& cond, const std::function<void()>& step = nullptr) {
    auto end = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    while (!cond()) {
        if (Clock::now() >= end) return false;
        if (step) step();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// One game process on one server, with worker threads of its own. Retries
// come sooner than the game's unless other settings are given.
struct Player {
    Player(const fs::path& data, const std::string& url, plat::remote::RemoteDatabase::Options o = quickRetry())
        : engine(data.string()), auth(engine, data.string(), url, authWorker), db(engine, url, dbWorker, &auth, o) {}
    static plat::remote::RemoteDatabase::Options quickRetry() {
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

class Child {
public:
    Child() = default;
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    ~Child() { kill(SIGKILL); }

    // Starts argv; as `uid`/`gid` when given. Stdout comes back through a
    // pipe (read with line()), stderr goes to `logFile`.
    bool start(const std::vector<std::string>& argv, const std::string& logFile, std::optional<uid_t> uid = {},
               gid_t gid = 0, const std::map<std::string, std::string>& env = {}) {
        int out[2];
        if (::pipe2(out, O_CLOEXEC) != 0) return false;
        pid_ = ::fork();
        if (pid_ < 0) return false;
        if (pid_ == 0) {
            int log = ::open(logFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
            if (log >= 0) ::dup2(log, 2);
            ::dup2(out[1], 1);
            if (uid) {
                if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(*uid) != 0) _exit(126);
            }
            // Never outlives the test (strictly: the thread that started it).
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            for (const auto& [k, v] : env) ::setenv(k.c_str(), v.c_str(), 1);
            std::vector<char*> args;
            for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
            args.push_back(nullptr);
            ::execv(args[0], args.data());
            _exit(127);
        }
        ::close(out[1]);
        fd_ = out[0];
        return true;
    }
    std::optional<std::string> line(int timeoutMs) {
        std::string s;
        auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count());
            if (left <= 0) return std::nullopt;
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, left) <= 0) continue;
            char c;
            if (::read(fd_, &c, 1) != 1) return std::nullopt;
            if (c == '\n') return s;
            s += c;
        }
    }
    // The exit status, waiting at most timeoutMs; nullopt if still running.
    std::optional<int> wait(int timeoutMs) {
        if (pid_ <= 0) return status_;
        auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            int st = 0;
            pid_t r = ::waitpid(pid_, &st, WNOHANG);
            if (r == pid_) {
                pid_ = -1;
                if (fd_ >= 0) ::close(fd_);
                fd_ = -1;
                status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
                return status_;
            }
            if (Clock::now() >= end) return std::nullopt;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    void kill(int sig) {
        if (pid_ <= 0) return;
        ::kill(pid_, sig);
        if (!wait(sig == SIGKILL ? 5000 : 10000)) {
            ::kill(pid_, SIGKILL);
            wait(5000);
        }
    }
    bool running() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = -1;
    int fd_ = -1;
    std::optional<int> status_;
};

inline std::string findPostgresBin() {
    std::string best;
    for (const auto& e : fs::directory_iterator("/usr/lib/postgresql", std::filesystem::directory_options::skip_permission_denied))
        if (fs::exists(e.path() / "bin" / "initdb") && e.path().string() > best) best = e.path().string();
    return best.empty() ? best : best + "/bin";
}

// The cluster and the servers of one test program.
class Cloud {
public:
    ~Cloud() { stop(); }

    bool start(std::string& why) {
        bin_ = findPostgresBin();
        if (bin_.empty()) {
            why = "no PostgreSQL server installed";
            return false;
        }
        // Folders of earlier runs that died before they could clean up.
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(fs::temp_directory_path(), ec)) {
            std::string name = e.path().filename().string();
            if (name.rfind("sol_pg_", 0) != 0) continue;
            pid_t owner = static_cast<pid_t>(std::atol(name.c_str() + 7));
            if (owner > 0 && ::kill(owner, 0) != 0 && errno == ESRCH) fs::remove_all(e.path(), ec);
        }
        dir_ = fs::temp_directory_path() / ("sol_pg_" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        if (::getuid() == 0) {
            passwd* pw = ::getpwnam("nobody");
            if (!pw) {
                why = "no unprivileged user to run PostgreSQL as";
                return false;
            }
            uid_ = pw->pw_uid;
            gid_ = pw->pw_gid;
            if (::chown(dir_.c_str(), *uid_, gid_) != 0) {
                why = "cannot hand the folder to the unprivileged user";
                return false;
            }
        }
        ::chmod(dir_.c_str(), 0700);
        Child init;
        if (!init.start({bin_ + "/initdb", "-D", (dir_ / "data").string(), "-A", "trust", "-U", "cloud", "--no-sync", "-E", "UTF8",
                         "--locale=C"},
                        (dir_ / "initdb.log").string(), uid_, gid_) ||
            init.wait(60000) != 0) {
            why = "initdb failed (see " + (dir_ / "initdb.log").string() + ")";
            return false;
        }
        if (!startPostgres(why)) return false;
        // The servers' key and schema.
        key_ = (dir_ / "token.key").string();
        Child k;
        if (!k.start({SOL_CLOUDD, "--new-key", key_}, log()) || k.wait(10000) != 0) {
            why = "cloudd --new-key failed";
            return false;
        }
        Child s;
        if (!s.start({SOL_CLOUDD, "--init"}, log(), {}, 0, env()) || s.wait(20000) != 0) {
            why = "cloudd --init failed";
            return false;
        }
        return true;
    }

    bool startPostgres(std::string& why) {
        if (!pg_.start({bin_ + "/postgres", "-D", (dir_ / "data").string(), "-k", dir_.string(), "-c", "listen_addresses=", "-p",
                        "5432", "-c", "fsync=off", "-c", "synchronous_commit=on", "-c", "max_connections=300"},
                       (dir_ / "postgres.log").string(), uid_, gid_)) {
            why = "cannot start postgres";
            return false;
        }
        bool up = within(20, [&] {
            try {
                pqxx::connection c(url());
                return true;
            } catch (...) {
                return false;
            }
        });
        if (!up) why = "postgres did not start (see " + (dir_ / "postgres.log").string() + ")";
        return up;
    }
    void stopPostgres() { pg_.kill(SIGINT); }

    void stop() {
        servers_.clear();
        pg_.kill(SIGINT);
        // SOL_KEEP_CLUSTER keeps the folder (the logs) for a look afterwards.
        if (!dir_.empty() && !std::getenv("SOL_KEEP_CLUSTER")) fs::remove_all(dir_);
        dir_.clear();
    }

    std::string url() const { return "host=" + dir_.string() + " port=5432 user=cloud dbname=postgres"; }
    // The server program started by startServer (another build's, to compare).
    std::string cloudd = SOL_CLOUDD;
    const std::string& postgresBin() const { return bin_; }
    std::string log() const { return (dir_ / "cloudd.log").string(); }
    std::map<std::string, std::string> env() const {
        return {{"CLOUDD_DATABASE_URL", url()}, {"CLOUDD_KEY_FILE", key_}, {"CLOUDD_OUTBOX", (dir_ / "outbox.jsonl").string()}};
    }
    const fs::path& dir() const { return dir_; }

    // A cloudd on loopback (a free port unless one is given); its URL, or
    // empty when it did not come up.
    // `settings` are more members of its settings file ("\"pool\": 4").
    std::string startServer(int port = 0, const std::map<std::string, std::string>& extraEnv = {}, const std::string& settings = "") {
        auto c = std::make_unique<Child>();
        std::string cfg = (dir_ / ("cloudd" + std::to_string(servers_.size()) + ".json")).string();
        {
            // Tests use the hashing library's minimum cost.
            FILE* f = std::fopen(cfg.c_str(), "w");
            if (!f) return "";
            std::fprintf(f, "{\"argon_ops\": 1, \"argon_mem\": 8192, \"pool\": 24%s%s}\n", settings.empty() ? "" : ", ",
                         settings.c_str());
            std::fclose(f);
        }
        auto e = env();
        for (const auto& [k, v] : extraEnv) e[k] = v;
        if (!c->start({cloudd, "--config", cfg, "--listen", "127.0.0.1:" + std::to_string(port)}, log(), {}, 0, e))
            return "";
        auto l = c->line(10000);
        if (!l || l->rfind("listening ", 0) != 0) return "";
        bool tls = l->size() > 4 && l->compare(l->size() - 4, 4, " tls") == 0;
        std::string url = (tls ? "https://" : "http://") + l->substr(10, l->size() - 10 - (tls ? 4 : 0));
        pids_.push_back(c->pid());
        servers_.push_back(std::move(c));
        urls_.push_back(url);
        return url;
    }
    // Kills the server at this URL (SIGKILL: no goodbye).
    void killServer(const std::string& url, int sig = SIGKILL) {
        for (size_t i = 0; i < urls_.size(); ++i)
            if (urls_[i] == url && servers_[i]) servers_[i]->kill(sig);
    }
    // Empties every table between tests.
    void wipe() {
        pqxx::connection c(url());
        pqxx::work tx(c);
        tx.exec("TRUNCATE nodes, users, sessions, resets, identities");
        tx.commit();
        fs::remove(dir_ / "outbox.jsonl");
    }

private:
    std::string bin_, key_;
    fs::path dir_;
    std::optional<uid_t> uid_;
    gid_t gid_ = 0;
    Child pg_;
    std::vector<std::unique_ptr<Child>> servers_;
    std::vector<std::string> urls_;
    std::vector<pid_t> pids_;

public:
    // The process of the server at this URL, or -1.
    pid_t pidOf(const std::string& url) const {
        for (size_t i = 0; i < urls_.size(); ++i)
            if (urls_[i] == url) return pids_[i];
        return -1;
    }
};

// The one cluster of this test program, started by the first test that
// needs it and stopped at exit.
inline Cloud& cloud() {
    static Cloud c;
    return c;
}

inline bool cloudUp(std::string& why) {
    static bool tried = false, ok = false;
    static std::string reason;
    if (!tried) {
        tried = true;
        ok = cloud().start(reason);
    }
    why = reason;
    return ok;
}

} // namespace servertest
