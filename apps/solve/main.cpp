// solve: the solver on dealt seeds or on a saved game.
//
//   solve --seed N [--draw 1|3] [options]
//   solve --from N --seeds K [--jobs J] [--draw 1|3] [options]
//   solve --position FILE [--draw 1|3] [options]
//
// The table deals (and replays a saved game) on this thread, as it keeps
// class-wide state; the solver runs one deal per worker thread.
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/files.h"
#include "platform/headless/headless_engine.h"
#include "platform/text.h"
#include "solver/solver.h"
#include "table/game_script.h"
#include "table/solver_link.h"

namespace {

// Turns command-line options into a list of deals, solves them on worker threads and prints the
// outcomes. parse fills Options; main then has Table make each starting position before the first
// worker starts, so the list keeps its size while threads use it. Workers claim deals by index
// from a shared atomic counter and store results under a mutex. The main thread waits for the
// deals in list order, replays winning lines if asked, prints each one, and closes with totals
// when there were several.
struct Options {
    std::optional<int64_t> seed, from, seeds;
    std::string position;
    int draw = 0; // 0: 3 for seeds, the saved game's own for a position
    int jobs = 1;
    bool line = false, verify = false;
    uint64_t budgetNodes = 0;
    int64_t budgetMs = 10000;
};

int usage(FILE* f, int status) {
    std::fprintf(f,
                 "usage: solve --seed N [--draw 1|3] [options]\n"
                 "       solve --from N --seeds K [--jobs J] [--draw 1|3] [options]\n"
                 "       solve --position FILE [--draw 1|3] [options]\n"
                 "  solves dealt seeds or a saved game (gameState.dat) with all cards known; one line\n"
                 "  per deal: seed, verdict (winnable, not-winnable, unknown), moves in the winning\n"
                 "  line, positions searched, milliseconds; a summary after several deals\n"
                 "  --draw 1|3         draw mode (default 3; a saved game keeps its own)\n"
                 "  --jobs J           solver threads (default 1, at most 256)\n"
                 "  --line             print each winning line: D draw, R recycle, T3:9s>T4 a card\n"
                 "                     from tableau pile 3 onto pile 4, W waste, F foundation\n"
                 "  --verify           replay each winning line on the table and check that it wins\n"
                 "  --budget-nodes N   give up (unknown) after N positions (default no limit)\n"
                 "  --budget-ms N      give up (unknown) after N milliseconds (default 10000; 0 no limit)\n"
                 "  --help             this text\n");
    return status;
}

// Counts processor time of the calling thread alone, so both readings of a difference must be
// taken on the same thread. Time a worker spends waiting for a core is left out, unlike in wall
// time.
double threadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// The table of the tool: deals seeds, replays saved games and lines.
class Table {
public:
    // gs_ is built on engine_, so the members must stay declared in this order. The update
    // callback keeps a pointer to this object, which therefore has to stay where it was built.
    explicit Table(const std::filesystem::path& dir) : dir_(dir), engine_(dir.string()), gs_(engine_) {
        gs_.createPiles();
        gs_.generateCards();
        engine_.addUpdate([this] { gs_.Update(); });
    }
    ~Table() {
        // The error_code overload reports a failed removal through ec, so no filesystem error is
        // thrown out of the destructor.
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    GameScript& gs() { return gs_; }

    solver::Position deal(int32_t seed, int draw) {
        engine_.settings().setInt("isDraw3", draw == 3 ? 1 : 0);
        gs_.resetGame(seed, false);
        // The result is dereferenced unchecked: a fresh deal has to yield a position.
        return *solverlink::positionOf(gs_);
    }
    // Leaves the saved game replayed on the table and returns it as a position. An empty result
    // means that reading, replaying or converting failed; why must not be null, as the reading
    // failure writes to it.
    std::optional<solver::Position> savedGame(const std::string& path, std::string* why) {
        auto bytes = plat::Files::readBytes(path);
        if (!bytes) {
            *why = "cannot read " + path;
            return std::nullopt;
        }
        if (!solverlink::replaySavedGame(gs_, *bytes, why)) return std::nullopt;
        return solverlink::positionOf(gs_, why);
    }
    // Plays a line from the position the table was last given; empty when
    // it wins, else what went wrong.
    std::string replay(const solver::Position& start, const std::vector<solver::Step>& line) {
        solverlink::setTable(gs_, start);
        // The draw count comes from the position, not from the table's last deal, because --draw
        // may have changed it after a saved game was loaded. The win flag is cleared next, so that
        // a win from an earlier replay cannot pass for this one.
        gs_.cardsToDraw = start.drawCount;
        gs_.isGameWon = false;
        gs_.gameState = GameScript::GameState::playing;
        gs_.updateCards(true);
        for (size_t i = 0; i < line.size(); ++i)
            if (!solverlink::playStep(gs_, line[i])) return "step " + std::to_string(i + 1) + " (" + solver::stepText(line[i]) + ") refused";
        // The win flag is read after one engine step, which gives the table's Update a chance to
        // run on the final layout.
        engine_.step();
        if (!gs_.isGameWon) return "the line ends without a win";
        return {};
    }

private:
    std::filesystem::path dir_;
    plat::HeadlessEngine engine_;
    GameScript gs_;
};

// name and pos are set before the workers start. result and cpuMs are filled in by one worker and
// may be read once done has been seen true under the mutex.
struct Deal {
    std::string name;
    solver::Position pos;
    solver::Result result;
    double cpuMs = 0;
    bool done = false;
};

std::string resultLine(const Deal& d) {
    char buf[160];
    std::snprintf(buf, sizeof buf, "%s %s %zu %llu %.0f", d.name.c_str(), solver::verdictName(d.result.verdict), d.result.line.size(),
                  static_cast<unsigned long long>(d.result.nodes), d.result.ms);
    return buf;
}

// Wilson's interval of a share, 95 %.
void wilson(double k, double n, double& lo, double& hi) {
    // With no decided deals the share k / n would divide by zero, so the interval is given as 0 to
    // 0.
    if (n <= 0) {
        lo = hi = 0;
        return;
    }
    const double z = 1.959963984540054, p = k / n, z2 = z * z;
    // The centre is pulled from p towards one half, more strongly for small n, which keeps the
    // interval within 0 to 1. For k = 10 of n = 10, the centre is about 0.861 and the half-width
    // 0.139, giving 0.72 to 1.00 rather than a width of zero.
    double centre = (p + z2 / (2 * n)) / (1 + z2 / n);
    double half = z * std::sqrt(p * (1 - p) / n + z2 / (4 * n * n)) / (1 + z2 / n);
    lo = centre - half;
    hi = centre + half;
}

// Returns true when the run should go on. On false, status holds the exit code: 0 after --help, 2
// after a bad command line, with the message already printed. A repeated option overwrites its
// earlier value.
bool parse(int argc, char** argv, Options& o, int& status) {
    // Takes the next argument as it stands, even if it begins with a dash. i is the loop's own
    // index, so advancing it here keeps the value from being read as an option.
    auto need = [&](int& i, const std::string& a) -> std::optional<std::string> {
        if (i + 1 >= argc) {
            std::fprintf(stderr, "solve: %s needs a value\n", a.c_str());
            return std::nullopt;
        }
        return std::string(argv[++i]);
    };
    auto number = [&](const std::string& a, const std::string& v, int64_t lo, int64_t hi) -> std::optional<int64_t> {
        std::string why;
        auto n = plat::parseNumber<int64_t>(v, lo, hi, &why);
        if (!n) std::fprintf(stderr, "solve: %s: %s\n", a.c_str(), why.c_str());
        return n;
    };
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--help" || a == "-h") {
            status = usage(stdout, 0);
            return false;
        }
        // Set before the option is examined, so every error return below carries it.
        status = 2;
        if (a == "--line") {
            o.line = true;
            continue;
        }
        if (a == "--verify") {
            o.verify = true;
            continue;
        }
        // Past the two flags, a value is fetched before the option's name is checked. An unknown
        // option in last place is therefore reported as needing a value.
        auto v = need(i, a);
        if (!v) return false;
        std::optional<int64_t> n;
        if (a == "--seed") {
            if (!(o.seed = number(a, *v, INT32_MIN, INT32_MAX))) return false;
        } else if (a == "--from") {
            if (!(o.from = number(a, *v, INT32_MIN, INT32_MAX))) return false;
        } else if (a == "--seeds") {
            if (!(o.seeds = number(a, *v, 1, 100000000))) return false;
        } else if (a == "--position") {
            o.position = *v;
        } else if (a == "--draw") {
            if (!(n = number(a, *v, 1, 3))) return false;
            // The range check lets 2 through, so it is refused here.
            if (*n == 2) {
                std::fprintf(stderr, "solve: --draw: 1 or 3, not 2\n");
                return false;
            }
            o.draw = static_cast<int>(*n);
        } else if (a == "--jobs") {
            if (!(n = number(a, *v, 1, 256))) return false;
            o.jobs = static_cast<int>(*n);
        } else if (a == "--budget-nodes") {
            if (!(n = number(a, *v, 0, INT64_MAX))) return false;
            o.budgetNodes = static_cast<uint64_t>(*n);
        } else if (a == "--budget-ms") {
            if (!(n = number(a, *v, 0, INT64_MAX))) return false;
            o.budgetMs = *n;
        } else {
            std::fprintf(stderr, "solve: unknown option %s (see solve --help)\n", a.c_str());
            return false;
        }
    }
    // Needed again for a command line without arguments, where the loop never ran and status is
    // still 0.
    status = 2;
    // --from and --seeds count as one source, so either alone passes this test and is caught by
    // the next. --seed 5 --seeds 10 makes two sources and is refused.
    int sources = (o.seed ? 1 : 0) + (o.from || o.seeds ? 1 : 0) + (o.position.empty() ? 0 : 1);
    if (sources != 1) {
        std::fprintf(stderr, "solve: give exactly one of --seed, --from with --seeds, --position (see solve --help)\n");
        return false;
    }
    if ((o.from || o.seeds) && !(o.from && o.seeds)) {
        std::fprintf(stderr, "solve: --from and --seeds go together\n");
        return false;
    }
    // The sum is made in 64 bits and cannot wrap. Starting from 2147483647, one seed is accepted
    // and two are refused.
    if (o.from && *o.from + *o.seeds - 1 > INT32_MAX) {
        std::fprintf(stderr, "solve: the seeds run past 2147483647\n");
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    Options o;
    int status = 0;
    if (!parse(argc, argv, o, status)) return status;

    std::error_code ec;
    std::filesystem::path tmp = std::filesystem::temp_directory_path(ec);
    if (ec || !std::filesystem::is_directory(tmp, ec)) {
        std::fprintf(stderr, "solve: no folder for temporary files: %s\n", ec ? ec.message().c_str() : "not a folder");
        return 1;
    }
    // The process id in the folder's name keeps runs at the same time apart.
    Table table(tmp / ("solve-" + std::to_string(::getpid())));

    std::vector<Deal> deals;
    if (!o.position.empty()) {
        std::string why;
        auto p = table.savedGame(o.position, &why);
        if (!p) {
            std::fprintf(stderr, "solve: %s: %s\n", o.position.c_str(), why.c_str());
            return 1;
        }
        // Changes the position alone, not the table; replay later takes the draw count from it.
        if (o.draw) p->drawCount = static_cast<uint8_t>(o.draw);
        deals.push_back({o.position, *p, {}, 0, false});
    } else {
        int64_t first = o.seed ? *o.seed : *o.from, count = o.seed ? 1 : *o.seeds;
        deals.reserve(static_cast<size_t>(count));
        // The counter is 64 bits wide because the end of the range may be 2147483648, one past the
        // last 32-bit seed.
        for (int64_t s = first; s < first + count; ++s)
            deals.push_back({std::to_string(s), table.deal(static_cast<int32_t>(s), o.draw ? o.draw : 3), {}, 0, false});
    }

    std::mutex mu;
    std::condition_variable cv;
    std::atomic<size_t> next{0};
    solver::Budget budget;
    budget.nodes = o.budgetNodes;
    budget.ms = o.budgetMs;
    auto work = [&] {
        // Each worker keeps one solver for all its deals, so the memory grows with the jobs: eight
        // may take up to 2 GB.
        solver::Solver s(25); // 256 MB at most: long proofs forget fewer positions
        for (size_t i; (i = next.fetch_add(1)) < deals.size();) {
            double c0 = threadCpuMs();
            solver::Result r = s.solve(deals[i].pos, budget);
            double cpu = threadCpuMs() - c0;
            std::lock_guard lock(mu);
            deals[i].result = std::move(r);
            deals[i].cpuMs = cpu;
            deals[i].done = true;
            cv.notify_all();
        }
    };
    auto t0 = std::chrono::steady_clock::now();
    std::vector<std::thread> threads;
    // No more threads than deals: --jobs 8 with a single seed starts one.
    int jobs = static_cast<int>(std::min<size_t>(static_cast<size_t>(o.jobs), deals.size()));
    for (int j = 0; j < jobs; ++j) threads.emplace_back(work);

    // Indexed by the verdict's numeric value; the texts below rely on the order winnable,
    // not-winnable, unknown.
    size_t counts[3] = {0, 0, 0};
    int failures = 0;
    auto lastReport = t0;
    for (size_t i = 0; i < deals.size(); ++i) {
        {
            std::unique_lock lock(mu);
            // The predicate is tested before sleeping, so a deal that finished earlier needs no
            // further notification. A slow deal holds back the output of later ones that are
            // already solved.
            cv.wait(lock, [&] { return deals[i].done; });
        }
        // Read without the lock: its worker has finished with this deal once done is set.
        const Deal& d = deals[i];
        ++counts[static_cast<int>(d.result.verdict)];
        std::string out = resultLine(d);
        if (o.verify && d.result.verdict == solver::Verdict::Winnable) {
            std::string wrong = table.replay(d.pos, d.result.line);
            out += wrong.empty() ? " verified" : " NOT VERIFIED: " + wrong;
            if (!wrong.empty()) ++failures;
        }
        std::printf("%s\n", out.c_str());
        if (o.line && d.result.verdict == solver::Verdict::Winnable) {
            std::string l = "line";
            for (const solver::Step& s : d.result.line) l += " " + solver::stepText(s);
            std::printf("%s\n", l.c_str());
        }
        auto now = std::chrono::steady_clock::now();
        // Tested after a deal is printed, so a long wait for one deal shows no progress. Standard
        // output is flushed first to bring the results out ahead of the progress message.
        if (deals.size() > 1 && now - lastReport >= std::chrono::seconds(2)) {
            lastReport = now;
            std::fflush(stdout);
            std::fprintf(stderr, "solve: %zu of %zu deals, %zu winnable, %zu not, %zu unknown, %.0f s\n", i + 1, deals.size(), counts[0],
                         counts[1], counts[2], std::chrono::duration<double>(now - t0).count());
        }
    }
    for (auto& t : threads) t.join();
    double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();

    if (deals.size() > 1) {
        // Unknown deals are left out of the winnable share. With 80 winnable, 15 not and 5
        // unknown, 95 % are decided and 84.21 % of those are winnable.
        double n = static_cast<double>(deals.size()), decided = static_cast<double>(counts[0] + counts[1]);
        double cpu = 0;
        for (const Deal& d : deals) cpu += d.cpuMs;
        double lo, hi;
        wilson(static_cast<double>(counts[0]), decided, lo, hi);
        std::printf("deals %zu: winnable %zu, not-winnable %zu, unknown %zu\n", deals.size(), counts[0], counts[1], counts[2]);
        std::printf("decided %.2f %%; winnable %.2f %% of the decided (95 %% interval %.2f to %.2f %%)\n", 100 * decided / n,
                    decided > 0 ? 100 * static_cast<double>(counts[0]) / decided : 0.0, 100 * lo, 100 * hi);
        // The rate divides by summed thread time, not wall time: 100 deals over 50 core-seconds
        // give 2.0, however many jobs shared them.
        std::printf("deals per core-second %.1f (%.1f core-seconds, %d jobs, %.1f s wall)\n", cpu > 0 ? n / (cpu / 1000) : 0.0, cpu / 1000,
                    jobs, wall);
        std::vector<const Deal*> slow;
        for (const Deal& d : deals) slow.push_back(&d);
        size_t k = std::min<size_t>(5, slow.size());
        // Puts just the k slowest in order at the front; sorting pointers leaves the deals
        // themselves in place.
        std::partial_sort(slow.begin(), slow.begin() + static_cast<long>(k), slow.end(),
                          [](const Deal* a, const Deal* b) { return a->result.ms > b->result.ms; });
        std::string s = "slowest:";
        for (size_t i = 0; i < k; ++i)
            s += " " + slow[i]->name + " (" + solver::verdictName(slow[i]->result.verdict) + ", " + std::to_string(static_cast<long long>(slow[i]->result.ms)) + " ms)";
        std::printf("%s\n", s.c_str());
        if (o.verify) std::printf("verified on the table: %zu winning lines, %d failed\n", counts[0], failures);
    }
    // A line that failed its replay makes the exit status 1; an unknown or not-winnable verdict
    // does not.
    return failures ? 1 : 0;
}
