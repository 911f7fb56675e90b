// The game in a window.
#include <algorithm>
#include <climits>
#include <limits>
#include <optional>
#include <type_traits>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

#include "game/game.h"
#include "platform/datetime.h"
#include "platform/files.h"
#include "platform/log.h"
#include "platform/random.h"
#include "platform/text.h"
#include "platform/sdl/input_script.h"
#include "platform/sdl/sdl_engine.h"
#include "platform/thread_timers.h"
#include "prefs/secure_player_prefs.h"
#include "shell/celebrations.h"
#include "table/game_script.h"

namespace {

// The command line as parse fills it in. Empty strings mean the option was not given, which holds
// because parse refuses empty values. frames at 0 means no limit.
struct Options {
    std::string dataDir;
    std::string cloudDir;
    std::string cloudUrl;
    int width = 540, height = 960;
    bool sizeGiven = false;
    std::string script;
    std::string screenshot;
    int64_t frames = 0;
    bool dumpTable = false;
    bool stats = false;
    bool mute = false;
    bool verbose = false;
    // A separate flag, because every 32-bit value, 0 and negatives included, is a seed the user
    // may ask for.
    bool hasSeed = false;
    int32_t seed = 0;
    bool hasRandomSeed = false;
    int32_t randomSeed = 0;
    bool debugKeys = false;
    std::string celebrate;
    std::string resetCode;
};

void usage(FILE* f) {
    std::fputs(
        "usage: solitaire [options] [solitaire://reset-password?code=CODE]\n"
        "  --data-dir DIR     settings and saved games (default $XDG_DATA_HOME/solitaire)\n"
        "  --cloud-dir DIR    the embedded services' data (default: solitaire-cloud beside the data folder)\n"
        "  --cloud URL        sign in and keep records on a cloud server (cloudd) instead\n"
        "  --size WxH         window size in pixels (default: the window as it was\n"
        "                     left, or 540x960)\n"
        "  --script FILE      timed pointer and key events, one a line (format in\n"
        "                     src/platform/sdl/input_script.h); fixed frame step\n"
        "  --screenshot PATH  save the last frame as PNG at the end\n"
        "  --frames N         quit after N frames\n"
        "  --dump-table       print the piles at the end, one line each\n"
        "  --seed N           deal seed N after start-up (-2147483648 to 2147483647)\n"
        "  --random-seed N    start the global generator from N instead of the clock,\n"
        "                     so a scripted run repeats (random deals, key number)\n"
        "  --debug-keys       developer keys: Q wins the game at once, Space after a\n"
        "                     game deals a new one\n"
        "  --celebrate NAME   after 0.5 s play a win celebration (snake, bounce, spin, pyramid, spray)\n"
        "  --stats            print start-up and frame times at the end\n"
        "  --mute             no sound\n"
        "  --verbose          echo the debug log to stderr\n"
        "  --help             this text\n"
        "  solitaire://reset-password?code=CODE\n"
        "                     the link of a password-reset mail (as a desktop link\n"
        "                     handler passes it): the sign-in opens at the step that\n"
        "                     sets a new password, with the code filled in\n",
        f);
}

// Reads the arguments left to right, a repeated option overriding the earlier one. False means a
// message has already been printed, and main then ends with status 2.
bool parse(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // Takes the next argument and moves i past it, so the outer loop does not read it as an
        // option. It is taken as it stands: after --script, even "--mute" would be the file name.
        auto value = [&](std::string& out) {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "solitaire: %s needs a value\n", a.c_str());
                return false;
            }
            out = argv[++i];
            if (out.empty()) {
                std::fprintf(stderr, "solitaire: %s: the value is empty\n", a.c_str());
                return false;
            }
            return true;
        };
        // The type to parse comes from the field being filled. out is a reference, so the
        // reference is stripped before the type is named to parseNumber. On failure the field
        // keeps its old value.
        auto number = [&](auto& out, auto lo, auto hi) {
            std::string v;
            if (!value(v)) return false;
            std::string why;
            auto n = plat::parseNumber<std::remove_reference_t<decltype(out)>>(v, lo, hi, &why);
            if (!n) {
                std::fprintf(stderr, "solitaire: %s: %s\n", a.c_str(), why.c_str());
                return false;
            }
            out = *n;
            return true;
        };
        if (a == "--cloud-dir") {
            if (!value(o.cloudDir)) return false;
        } else if (a == "--cloud") {
            if (!value(o.cloudUrl)) return false;
            if (o.cloudUrl.rfind("http://", 0) != 0 && o.cloudUrl.rfind("https://", 0) != 0) {
                std::fprintf(stderr, "solitaire: --cloud: the URL starts with http:// or https://\n");
                return false;
            }
        } else if (a == "--data-dir") {
            if (!value(o.dataDir)) return false;
        } else if (a == "--size") {
            std::string v;
            if (!value(v)) return false;
            size_t x = v.find('x');
            std::string why;
            // "540x960" splits at the x into "540" and "960". Without an x, w is empty and h is
            // then not tried, so x + 1 is never computed from npos; why stays empty and the
            // message leaves out its last part.
            auto w = x == std::string::npos ? std::nullopt : plat::parseNumber<int>(std::string_view(v).substr(0, x), 64, 8192, &why);
            auto h = w ? plat::parseNumber<int>(std::string_view(v).substr(x + 1), 64, 8192, &why) : std::nullopt;
            if (!w || !h) {
                std::fprintf(stderr, "solitaire: --size wants WxH, each 64 to 8192, e.g. 540x960: %s%s%s\n", v.c_str(),
                             why.empty() ? "" : ": ", why.c_str());
                return false;
            }
            o.width = *w;
            o.height = *h;
            o.sizeGiven = true;
        } else if (a == "--script") {
            if (!value(o.script)) return false;
        } else if (a == "--screenshot") {
            if (!value(o.screenshot)) return false;
        } else if (a == "--frames") {
            // Starts at 1, since 0 in the field already stands for running until the window
            // closes.
            if (!number(o.frames, int64_t{1}, std::numeric_limits<int64_t>::max())) return false;
        } else if (a == "--seed") {
            if (!number(o.seed, INT32_MIN, INT32_MAX)) return false;
            o.hasSeed = true;
        } else if (a == "--random-seed") {
            if (!number(o.randomSeed, INT32_MIN, INT32_MAX)) return false;
            o.hasRandomSeed = true;
        } else if (a == "--debug-keys") {
            o.debugKeys = true;
        } else if (a == "--celebrate") {
            if (!value(o.celebrate)) return false;
        } else if (a == "--dump-table") {
            o.dumpTable = true;
        } else if (a == "--stats") {
            o.stats = true;
        } else if (a == "--mute") {
            o.mute = true;
        } else if (a == "--verbose") {
            // The one argument without dashes. Only the scheme is matched here; resetCodeOfLink
            // checks the rest and explains a link it refuses.
            o.verbose = true;
        } else if (a.rfind("solitaire:", 0) == 0) {
            std::string why;
            auto code = resetCodeOfLink(a, &why);
            if (!code) {
                std::fprintf(stderr, "solitaire: %s\n", why.c_str());
                return false;
            }
            o.resetCode = *code;
        } else if (a == "--help" || a == "-h") {
            usage(stdout);
            // Leaves at once with 0, because returning false would make main end with 2 as for a
            // bad option.
            std::exit(0);
        } else {
            std::fprintf(stderr, "solitaire: unknown option %s\n", a.c_str());
            usage(stderr);
            return false;
        }
    }
    return true;
}

// The wall clock in UTC, handed to the game through GameConfig. The time passes through a double
// of seconds, which at present-day values resolves to about a quarter of a microsecond, so the
// lowest digits of the ticks are not exact.
int64_t utcNowTicks() {
    using namespace std::chrono;
    return plat::ticksFromUnixSeconds(duration<double>(system_clock::now().time_since_epoch()).count());
}

// One line per pile: its name, a colon, then the cards in their stored order. An empty pile prints
// just the name and colon.
void printPile(const Pile& p) {
    std::string line = p.getPileName() + ":";
    for (const Card* c : p.cards) line += " " + c->notation();
    std::puts(line.c_str());
}

// Frame times in milliseconds, one entry per frame. Frames measured while a celebration runs are
// in both lists.
struct FrameStats {
    std::vector<double> all, celebrating;
    // Takes the list by value because it sorts it; the caller's frame order is kept.
    static std::string summary(std::vector<double> v) {
        // The mean would divide by zero, and back() needs at least one element.
        if (v.empty()) return "none";
        std::sort(v.begin(), v.end());
        double mean = std::accumulate(v.begin(), v.end(), 0.0) / static_cast<double>(v.size());
        char buf[160];
        // Median and p95 are picked by index, without interpolation. With 200 frames they are
        // v[100] and v[190]; with a single frame both indexes are 0.
        std::snprintf(buf, sizeof buf, "%zu frames, mean %.2f ms, median %.2f ms, p95 %.2f ms, max %.2f ms", v.size(), mean,
                      v[v.size() / 2], v[std::min(v.size() - 1, v.size() * 95 / 100)], v.back());
        return buf;
    }
};

// The input script named by --script, if any; false (said why) when it
// cannot be read or parsed.
bool readScript(const Options& opt, std::vector<plat::ScriptEvent>& script) {
    if (opt.script.empty()) return true;
    auto text = plat::Files::readText(opt.script);
    if (!text) {
        std::fprintf(stderr, "solitaire: cannot read script %s\n", opt.script.c_str());
        return false;
    }
    // The parser reports trouble through its error text, so an empty text means success. The
    // caller's list is replaced only then.
    auto parsed = plat::parseInputScript(*text);
    if (!parsed.error.empty()) {
        std::fprintf(stderr, "solitaire: %s: %s\n", opt.script.c_str(), parsed.error.c_str());
        return false;
    }
    script = std::move(parsed.events);
    return true;
}

// The celebration --celebrate names; false (said why) for an unknown one.
bool celebrationKind(const Options& opt, Celebrations::Kind& kind) {
    // Set before the early return, as main passes in a variable it has not initialised. Without
    // --celebrate the value is never used to start anything.
    kind = Celebrations::Kind::snake;
    if (opt.celebrate.empty()) return true;
    // The position in this list is cast to Celebrations::Kind, so the order must match the enum:
    // "spin" is found at 2 and becomes the kind with value 2. Reordering either one alone would
    // play the wrong celebration.
    static const char* names[] = {"snake", "bounce", "spin", "pyramid", "spray"};
    auto it = std::find_if(std::begin(names), std::end(names), [&](const char* n) { return opt.celebrate == n; });
    if (it == std::end(names)) {
        std::fprintf(stderr, "solitaire: no such celebration: %s\n", opt.celebrate.c_str());
        return false;
    }
    kind = static_cast<Celebrations::Kind>(it - std::begin(names));
    return true;
}

plat::SdlOptions windowOptions(const Options& opt) {
    plat::SdlOptions so;
    so.width = opt.width;
    so.height = opt.height;
    so.sizeGiven = opt.sizeGiven;
    // A script gets a fixed step per frame, so its timing does not hang on how fast the machine
    // draws.
    so.fixedStep = !opt.script.empty();
    so.audio = !opt.mute;
    // A scripted run draws every frame, as it always has: scripts that run two
    // games side by side count on its pace in real time.
    so.skipUnchangedFrames = opt.script.empty();
    return so;
}

// The services' requests complete on workers of their own: password hashing
// takes a moment, a database request may wait for another process's
// transaction.
struct ServiceWorkers {
    // One for each kind of work, so a slow request on one does not hold up the others. GameConfig
    // carries only pointers to these, so they must outlive the Game.
    plat::ThreadTimers auth, database, service;
};

// Gathers what the game needs from the options. The result points into workers and owns none of
// them.
GameConfig gameConfig(const Options& opt, ServiceWorkers& workers) {
    GameConfig config;
    config.dataDir = opt.dataDir;
    config.cloudDir = opt.cloudDir;
    config.cloudUrl = opt.cloudUrl;
    config.debugKeys = opt.debugKeys;
    config.resetCode = opt.resetCode;
    config.authWorker = &workers.auth;
    config.databaseWorker = &workers.database;
    config.serviceWorker = &workers.service;
    config.utcNowTicks = utcNowTicks;
    return config;
}

// Frames until the window closes or --frames is reached; --celebrate's
// celebration starts half a second in.
void runFrames(plat::SdlEngine& engine, Game& game, const Options& opt, Celebrations::Kind celebrateKind,
               std::chrono::steady_clock::time_point started, FrameStats& times, double& firstFrameMs) {
    GameScript& gs = *game.gs;
    Celebrations& celebrations = *game.celebrations;
    // Starts out true when no celebration was asked for, which turns the check in the loop off.
    // Otherwise it makes sure the start happens only once.
    bool celebrationStarted = opt.celebrate.empty();
    long n = 0;
    for (;;) {
        bool go = engine.frame();
        ++n;
        // Counted from the top of main, so it covers option parsing, opening the window and
        // starting the game as well as the first frame.
        if (n == 1) firstFrameMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
        times.all.push_back(engine.lastFrameMs());
        if (celebrations.running()) times.celebrating.push_back(engine.lastFrameMs());
        if (!celebrationStarted && engine.clock().realtime >= 0.5) {
            celebrationStarted = true;
            // The table is put into its won, game-over state by hand, since no game has been won
            // here, and only then is the celebration started.
            gs.nextGameState = GameScript::GameState::gamewon;
            gs.gameState = GameScript::GameState::gameover;
            celebrations.start(celebrateKind);
        }
        // Tested after the frame has run, so --frames 1 runs exactly one frame, and the frame that
        // reports the window closing is still counted in the times.
        if (!go || (opt.frames > 0 && n >= opt.frames)) break;
    }
}

// Prints the state as its enum number, then the table piles, the deck, the waste and the suit
// piles, in that fixed order, so dumps of two runs can be compared line by line.
void dumpTable(const GameScript& gs) {
    std::printf("state %d\n", static_cast<int>(gs.gameState));
    for (auto& t : gs.tablePile) printPile(*t);
    printPile(*gs.deckPile);
    printPile(*gs.wastePile);
    for (auto& s : gs.suitPile) printPile(*s);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    // Taken first, as the first-frame time in --stats is measured from here.
    auto started = std::chrono::steady_clock::now();
    Options opt;
    if (!parse(argc, argv, opt)) return 2;
    // Before anything draws: the clock's seed (global()'s own start) unless
    // a run is to repeat.
    if (opt.hasRandomSeed) plat::Random::global().seed(opt.randomSeed);
    else plat::Random::global();
    // Filled in after parsing, so the default folder is looked up only when --data-dir was not
    // given. The engine and the game configuration below both use the result.
    if (opt.dataDir.empty()) opt.dataDir = plat::Files::defaultDataDir("solitaire");
    plat::Log::setEcho(opt.verbose);
    // (The link's code stays out of the log.)
    if (!opt.resetCode.empty()) plat::Log::write("started with a password-reset link");

    std::vector<plat::ScriptEvent> script;
    Celebrations::Kind celebrateKind;
    // Checked before the engine opens, so a bad script or celebration name ends the program
    // without a window appearing.
    if (!readScript(opt, script) || !celebrationKind(opt, celebrateKind)) return 2;

    plat::SdlEngine engine(opt.dataDir, windowOptions(opt));
    std::string error;
    if (!engine.open(error)) {
        std::fprintf(stderr, "solitaire: %s\n", error.c_str());
        return 1;
    }
    // The engine must be told before the first frame, because which frame is the last is not known
    // until the loop ends.
    engine.keepLastFrame = !opt.screenshot.empty();
    // Without --script the list is empty.
    engine.setScript(std::move(script));

    FrameStats times;
    double firstFrameMs = 0;
    int status = 0;
    {
        // Workers are declared before the game, so leaving this block destroys the game first and
        // the workers it points to afterwards. Both are gone before the settings store is released
        // and the engine closed.
        ServiceWorkers workers;
        Game game(engine, gameConfig(opt, workers));
        game.start();
        // Comes after start(), which sets the game up; the seed's deal then takes the place of
        // whatever start-up left on the table.
        if (opt.hasSeed) game.playSeed(opt.seed);
        runFrames(engine, game, opt, celebrateKind, started, times, firstFrameMs);
        // The timer thread writes into the cards: it ends before they do.
        engine.stopTimers();
        // The engine outlives this block, so its services are cleared while the game still exists.
        engine.services = {};

        // The table has to be read inside the block, since the piles go with the game.
        if (opt.dumpTable) dumpTable(*game.gs);
        // A failed screenshot only sets the status; the shutdown below still runs in full.
        if (!opt.screenshot.empty() && !engine.saveLastFrame(opt.screenshot)) {
            std::fprintf(stderr, "solitaire: cannot write %s: %s\n", opt.screenshot.c_str(), plat::Files::lastError().c_str());
            status = 1;
        }
    }
    // The protected store lets go of the settings before they close.
    SecurePlayerPrefs::Release();
    engine.close();
    // A failure already noted here wins over the engine's own exit status.
    if (status == 0) status = engine.exitStatus;
    if (!engine.exitReason.empty()) std::fprintf(stderr, "solitaire: %s\n", engine.exitReason.c_str());
    if (opt.stats) {
        // Statistics go to stderr, which keeps stdout for the table dump.
        std::fprintf(stderr, "first frame: %.1f ms after start\n", firstFrameMs);
        std::fprintf(stderr, "all frames: %s\n", FrameStats::summary(times.all).c_str());
        std::fprintf(stderr, "celebration frames: %s\n", FrameStats::summary(times.celebrating).c_str());
        // The casts match the arguments to %llu whatever integer type the counters have.
        std::fprintf(stderr, "drawn frames: %llu (%llu of them only where interface items changed), not drawn: %llu\n",
                     static_cast<unsigned long long>(engine.drawnFrames()), static_cast<unsigned long long>(engine.partFrames()),
                     static_cast<unsigned long long>(engine.skippedFrames()));
    }
    return status;
}
