// selfplay: the table's self-play run headless over a range of seeds; prints
// each won seed as self-play records it (seed,undo records,moves). The seed
// list resource "draw3wins" is made with it.
//
//   selfplay [--from N] [--draw 1|3] [--wins K] [--seeds K] [--jobs J] [--record DIR] [--log]
//
// Several jobs are worker processes, each with its own engine and table (the
// table keeps class-wide state, so threads would share it). Seeds go out in
// blocks; the output is gathered in seed order and equals a one-job run.
// A won game's record travels with its line and is written when the line is
// printed, so --wins K leaves exactly K records whatever the workers played
// ahead.
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"
#include "platform/headless/headless_engine.h"
#include "platform/log.h"
#include "platform/nrbf/records.h"
#include "platform/text.h"
#include "table/game_script.h"
#include "table/undo_move.h"

namespace {

constexpr int64_t kBlock = 32; // seeds per block handed to a worker
// The table counts the next seed on after each game, in 32 bits.
constexpr int64_t kLastSeed = INT32_MAX - 2;

struct Options {
    int64_t from = 0;
    int draw = 3;
    int64_t wins = -1;  // stop after this many wins (-1: no limit)
    int64_t seeds = -1; // stop after this many seeds (-1: no limit)
    int jobs = 1;
    std::string record;
};

int usage(FILE* f, int status) {
    std::fprintf(f,
                 "usage: selfplay [--from N] [--draw 1|3] [--wins K] [--seeds K] [--jobs J] [--record DIR] [--log]\n"
                 "  plays seeds N, N+1, ... by self-play and prints each win as seed,undo records,moves\n"
                 "  --from N     first seed (default 0, at most 2147483645)\n"
                 "  --draw 1|3   draw mode (default 3)\n"
                 "  --wins K     stop after K wins\n"
                 "  --seeds K    stop after K seeds (one of --wins and --seeds is needed)\n"
                 "  --jobs J     worker processes (default 1); the output is the same for any J\n"
                 "  --record DIR write each won game's actions as the saved game DIR/<seed>.dat\n"
                 "  --log        the table's debug log (\"WON: ...\", \"LOST: ...\") on standard error\n"
                 "  --help       this text\n");
    return status;
}

bool parseInt(std::string_view s, int64_t& out) {
    auto v = plat::parseNumber<int64_t>(s);
    if (v) out = *v;
    return v.has_value();
}

// A won game: its printed line and, with --record, its saved game.
struct Win {
    std::string line;
    std::vector<uint8_t> record;
};
using OnWin = std::function<void(Win)>;

std::string hexOf(const std::vector<uint8_t>& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (uint8_t b : bytes) {
        out.push_back(digits[b >> 4]);
        out.push_back(digits[b & 15]);
    }
    return out;
}

std::optional<std::vector<uint8_t>> bytesOfHex(std::string_view hex) {
    if (hex.size() % 2) return std::nullopt;
    auto nibble = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        return -1;
    };
    std::vector<uint8_t> out;
    out.reserve(hex.size() / 2);
    for (size_t i = 0; i < hex.size(); i += 2) {
        int hi = nibble(hex[i]), lo = nibble(hex[i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        out.push_back(static_cast<uint8_t>(hi << 4 | lo));
    }
    return out;
}

// One table playing blocks of seeds.
class Worker {
public:
    Worker(const Options& opt, const std::filesystem::path& tmp)
        : dir_(tmp / ("selfplay-" + std::to_string(::getpid()))), engine_(dir_.string()), gs_(engine_), record_(!opt.record.empty()) {
        engine_.settings().setInt("isDraw3", opt.draw == 3 ? 1 : 0);
        gs_.createPiles();
        gs_.generateCards();
        // A record in memory only (self-play writes no saved game), so a
        // won game's actions can be written with --record.
        gs_.saveRestore = std::make_shared<SaveRestore>();
        engine_.addUpdate([this] { gs_.Update(); });
        gs_.hooks.onAutoplayWin = [this] { won(); };
    }
    ~Worker() {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }

    // Plays seeds [first, first + count); every win goes to onWin in order.
    void play(int64_t first, int64_t count, const OnWin& onWin) {
        onWin_ = &onWin;
        if (!gs_.autoplay) {
            gs_.autoplaySeed = static_cast<int32_t>(first);
            gs_.autoplay = true;
        } else {
            // The last game of the previous block dealt its successor; this
            // block's first seed replaces it unplayed.
            gs_.autoplaySeed = static_cast<int32_t>(first);
            gs_.startAutoplaySeed();
        }
        // Each frame plays one whole game.
        for (int64_t k = 0; k < count; ++k) engine_.step();
        onWin_ = nullptr;
    }

private:
    void won() {
        Win w;
        w.line = std::to_string(gs_.seed) + "," + std::to_string(UndoMove::undoCount()) + "," + std::to_string(gs_.moves);
        if (record_) {
            nrbf::SaveRestoreRecord r = gs_.saveRestore->toRecord();
            r.seed = gs_.seed;
            w.record = nrbf::writeSaveRestore(r);
        }
        if (onWin_) (*onWin_)(std::move(w));
    }

    std::filesystem::path dir_;
    plat::HeadlessEngine engine_;
    GameScript gs_;
    bool record_;
    const OnWin* onWin_ = nullptr;
};

// The blocks, their results and the printing in seed order.
class Gatherer {
public:
    explicit Gatherer(const Options& opt) : opt_(opt), start_(std::chrono::steady_clock::now()), lastReport_(start_) {}

    int64_t blockCount() const { return opt_.seeds < 0 ? -1 : (opt_.seeds + kBlock - 1) / kBlock; }
    int64_t blockFirst(int64_t b) const { return opt_.from + b * kBlock; }
    int64_t blockSize(int64_t b) const {
        int64_t n = kBlock;
        if (opt_.seeds >= 0) n = std::min(n, opt_.seeds - b * kBlock);
        return std::min<int64_t>(n, kLastSeed - blockFirst(b) + 1);
    }
    bool blockExists(int64_t b) const {
        if (blockFirst(b) > kLastSeed) return false;
        return blockCount() < 0 || b < blockCount();
    }

    void win(int64_t block, Win w) { pending_[block].push_back(std::move(w)); }
    // A block is complete; prints every complete block at the front. True when the run is over.
    bool done(int64_t block) {
        complete_[block] = true;
        while (complete_.count(next_)) {
            for (const Win& w : pending_[next_]) {
                const std::string& l = w.line;
                std::printf("%s\n", l.c_str());
                if (!opt_.record.empty()) {
                    std::string path = opt_.record + "/" + std::to_string(seedOf(l)) + ".dat";
                    if (!plat::Files::writeAtomic(path, w.record))
                        std::fprintf(stderr, "selfplay: cannot write %s: %s\n", path.c_str(), plat::Files::lastError().c_str());
                }
                ++wins_;
                if (opt_.wins >= 0 && wins_ >= opt_.wins) {
                    // Seeds tried up to and including this win.
                    tried_ += seedOf(l) - blockFirst(next_) + 1;
                    return finish();
                }
            }
            tried_ += blockSize(next_);
            pending_.erase(next_);
            complete_.erase(next_);
            ++next_;
            if (!blockExists(next_)) return finish();
        }
        report(false);
        return false;
    }
    bool finished() const { return finished_; }

private:
    static int64_t seedOf(const std::string& line) {
        int64_t s = 0;
        parseInt(std::string_view(line).substr(0, line.find(',')), s);
        return s;
    }
    bool finish() {
        std::fflush(stdout);
        finished_ = true;
        report(true);
        return true;
    }
    void report(bool last) {
        auto now = std::chrono::steady_clock::now();
        if (!last && now - lastReport_ < std::chrono::seconds(2)) return;
        lastReport_ = now;
        double secs = std::chrono::duration<double>(now - start_).count();
        double rate = secs > 0 ? static_cast<double>(tried_) / secs : 0;
        double pct = tried_ > 0 ? 100.0 * static_cast<double>(wins_) / static_cast<double>(tried_) : 0;
        std::fprintf(stderr, "selfplay: %lld seeds tried, %lld wins (%.1f%%), %.1f seeds/s, %.0f s\n", static_cast<long long>(tried_),
                     static_cast<long long>(wins_), pct, rate, secs);
    }

    const Options& opt_;
    std::map<int64_t, std::vector<Win>> pending_;
    std::map<int64_t, bool> complete_;
    int64_t next_ = 0;
    int64_t wins_ = 0;
    int64_t tried_ = 0;
    bool finished_ = false;
    std::chrono::steady_clock::time_point start_, lastReport_;
};

int runOneJob(const Options& opt, const std::filesystem::path& tmp) {
    Gatherer g(opt);
    Worker w(opt, tmp);
    for (int64_t b = 0; g.blockExists(b); ++b) {
        OnWin onWin = [&](Win win) { g.win(b, std::move(win)); };
        w.play(g.blockFirst(b), g.blockSize(b), onWin);
        if (g.done(b)) break;
    }
    return 0;
}

bool writeAll(int fd, const std::string& s) {
    size_t off = 0;
    while (off < s.size()) {
        ssize_t n = ::write(fd, s.data() + off, s.size() - off);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        off += static_cast<size_t>(n);
    }
    return true;
}

// Worker j plays blocks j, j + J, j + 2J, ... and reports "W block line hex"
// for each win (hex: the record's bytes, empty without --record) and
// "D block" when a block is over.
[[noreturn]] void workerMain(const Options& opt, int index, int fd, const std::filesystem::path& tmp) {
    Gatherer plan(opt);
    {
        Worker w(opt, tmp);
        for (int64_t b = index; plan.blockExists(b); b += opt.jobs) {
            OnWin onWin = [&](Win win) {
                if (!writeAll(fd, "W " + std::to_string(b) + " " + win.line + " " + hexOf(win.record) + "\n")) ::_exit(1);
            };
            w.play(plan.blockFirst(b), plan.blockSize(b), onWin);
            if (!writeAll(fd, "D " + std::to_string(b) + "\n")) ::_exit(1);
        }
    }
    ::_exit(0);
}

int runJobs(const Options& opt, const std::filesystem::path& tmp) {
    std::fflush(stdout);
    std::vector<pid_t> pids;
    std::vector<int> fds;
    for (int j = 0; j < opt.jobs; ++j) {
        int p[2];
        if (::pipe(p) != 0) {
            std::perror("selfplay: pipe");
            return 1;
        }
        pid_t pid = ::fork();
        if (pid < 0) {
            std::perror("selfplay: fork");
            return 1;
        }
        if (pid == 0) {
            ::close(p[0]);
            for (int fd : fds) ::close(fd);
            workerMain(opt, j, p[1], tmp);
        }
        ::close(p[1]);
        pids.push_back(pid);
        fds.push_back(p[0]);
    }

    Gatherer g(opt);
    std::vector<std::string> partial(fds.size());
    size_t open = fds.size();
    int status = 0;
    while (open > 0 && !g.finished()) {
        std::vector<pollfd> pf;
        std::vector<size_t> which;
        for (size_t i = 0; i < fds.size(); ++i)
            if (fds[i] >= 0) {
                pf.push_back({fds[i], POLLIN, 0});
                which.push_back(i);
            }
        if (::poll(pf.data(), pf.size(), -1) < 0) {
            if (errno == EINTR) continue;
            std::perror("selfplay: poll");
            status = 1;
            break;
        }
        for (size_t k = 0; k < pf.size() && !g.finished(); ++k) {
            if (!(pf[k].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            size_t i = which[k];
            char buf[4096];
            ssize_t n = ::read(fds[i], buf, sizeof buf);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                ::close(fds[i]);
                fds[i] = -1;
                --open;
                continue;
            }
            partial[i].append(buf, static_cast<size_t>(n));
            size_t nl;
            while (!g.finished() && (nl = partial[i].find('\n')) != std::string::npos) {
                std::string line = partial[i].substr(0, nl);
                partial[i].erase(0, nl + 1);
                std::string_view v(line);
                size_t sp = v.find(' ', 2);
                int64_t block = 0;
                if (v.size() < 3 || !parseInt(v.substr(2, sp == std::string_view::npos ? std::string_view::npos : sp - 2), block)) continue;
                if (v[0] == 'W' && sp != std::string_view::npos) {
                    std::string_view rest = v.substr(sp + 1);
                    size_t sp2 = rest.find(' ');
                    auto bytes = bytesOfHex(sp2 == std::string_view::npos ? std::string_view() : rest.substr(sp2 + 1));
                    if (!bytes) continue;
                    g.win(block, Win{std::string(rest.substr(0, sp2)), std::move(*bytes)});
                }
                else if (v[0] == 'D') g.done(block);
            }
        }
    }
    // The run is over: workers still playing ahead are stopped.
    for (pid_t pid : pids) ::kill(pid, SIGTERM);
    for (int fd : fds)
        if (fd >= 0) ::close(fd);
    for (pid_t pid : pids) {
        int st = 0;
        ::waitpid(pid, &st, 0);
        if (!g.finished() && !(WIFEXITED(st) && WEXITSTATUS(st) == 0)) status = 1;
    }
    if (!g.finished()) {
        std::fprintf(stderr, "selfplay: a worker stopped early\n");
        status = 1;
    }
    return status;
}

} // namespace

int main(int argc, char** argv) {
    Options opt;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // A number in [lo, hi], or a message naming the option.
        auto number = [&](int64_t lo, int64_t hi, int64_t& out) {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "selfplay: %s needs a value\n", a.c_str());
                return false;
            }
            std::string why;
            auto v = plat::parseNumber<int64_t>(argv[i + 1], lo, hi, &why);
            if (!v) {
                std::fprintf(stderr, "selfplay: %s: %s\n", a.c_str(), why.c_str());
                return false;
            }
            out = *v;
            ++i;
            return true;
        };
        int64_t v = 0;
        if (a == "--help" || a == "-h") return usage(stdout, 0);
        if (a == "--from") {
            if (!number(0, kLastSeed, v)) return 2;
            opt.from = v;
        } else if (a == "--draw") {
            if (!number(1, 3, v)) return 2;
            if (v == 2) {
                std::fprintf(stderr, "selfplay: --draw: 1 or 3, not 2\n");
                return 2;
            }
            opt.draw = static_cast<int>(v);
        } else if (a == "--wins") {
            if (!number(1, kLastSeed + 1, v)) return 2;
            opt.wins = v;
        } else if (a == "--seeds") {
            // No more seeds exist than the table counts to.
            if (!number(1, kLastSeed + 1, v)) return 2;
            opt.seeds = v;
        } else if (a == "--jobs") {
            if (!number(1, 256, v)) return 2;
            opt.jobs = static_cast<int>(v);
        } else if (a == "--record") {
            if (i + 1 >= argc || !*argv[i + 1]) {
                std::fprintf(stderr, "selfplay: --record needs a folder\n");
                return 2;
            }
            opt.record = argv[++i];
        } else if (a == "--log") {
            plat::Log::setEcho(true);
        } else {
            std::fprintf(stderr, "selfplay: bad argument: %s\n", a.c_str());
            return usage(stderr, 2);
        }
    }
    if (opt.wins < 0 && opt.seeds < 0) {
        std::fprintf(stderr, "selfplay: one of --wins and --seeds is needed\n");
        return usage(stderr, 2);
    }
    if (!opt.record.empty() && !plat::Files::ensureDir(opt.record)) {
        std::fprintf(stderr, "selfplay: cannot create %s\n", opt.record.c_str());
        return 1;
    }
    std::error_code ec;
    std::filesystem::path tmp = std::filesystem::temp_directory_path(ec);
    if (ec || !std::filesystem::is_directory(tmp, ec)) {
        const char* t = std::getenv("TMPDIR");
        std::fprintf(stderr, "selfplay: no folder for temporary files (TMPDIR=%s): %s\n", t ? t : "", ec ? ec.message().c_str() : "not a folder");
        return 1;
    }
    ::signal(SIGPIPE, SIG_IGN);
    return opt.jobs == 1 ? runOneJob(opt, tmp) : runJobs(opt, tmp);
}
