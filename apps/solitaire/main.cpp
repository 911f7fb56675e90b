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

#include "ads/ads.h"
#include "analytics/outreach.h"
#include "accounts/accounts.h"
#include "economy/economy.h"
#include "twentyone/twenty_one_dir.h"
#include "prefs/remote_settings.h"
#include "prefs/secure_player_prefs.h"
#include "challenges/challenges.h"
#include "map/calendar_script.h"
#include "platform/datetime.h"
#include "platform/files.h"
#include "platform/local/local_push.h"
#include "platform/local/local_reminders.h"
#include "platform/local/event_file.h"
#include "platform/local/local_ad_network.h"
#include "platform/local/local_auth.h"
#include "platform/local/local_database.h"
#include "platform/remote/remote_auth.h"
#include "platform/remote/remote_database.h"
#include "platform/local/local_identity.h"
#include "platform/local/local_remote_config.h"
#include "platform/local/local_service_client.h"
#include "platform/local/local_store.h"
#include "platform/local/scene_time_picker.h"
#include "platform/log.h"
#include "platform/random.h"
#include "platform/text.h"
#include "platform/sdl/sdl_engine.h"
#include "platform/thread_timers.h"
#include "shell/celebrations.h"
#include "shell/shell.h"
#include "shell_wiring.h"
#include "table/game_script.h"

namespace {

struct Options {
    std::string dataDir;
    std::string cloudDir;
    std::string cloudUrl;
    int width = 540, height = 960;
    std::string script;
    std::string screenshot;
    int64_t frames = 0;
    bool dumpTable = false;
    bool stats = false;
    bool mute = false;
    bool verbose = false;
    bool hasSeed = false;
    int32_t seed = 0;
    bool hasRandomSeed = false;
    int32_t randomSeed = 0;
    bool debugKeys = false;
    std::string celebrate;
};

void usage(FILE* f) {
    std::fputs(
        "usage: solitaire [options]\n"
        "  --data-dir DIR     settings and saved games (default $XDG_DATA_HOME/solitaire)\n"
        "  --cloud-dir DIR    the embedded services' data (default: solitaire-cloud beside the data folder)\n"
        "  --cloud URL        sign in and keep records on a cloud server (cloudd) instead\n"
        "  --size WxH         window size in pixels (default 540x960)\n"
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
        "  --help             this text\n",
        f);
}

bool parse(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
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
            auto w = x == std::string::npos ? std::nullopt : plat::parseNumber<int>(std::string_view(v).substr(0, x), 64, 8192, &why);
            auto h = w ? plat::parseNumber<int>(std::string_view(v).substr(x + 1), 64, 8192, &why) : std::nullopt;
            if (!w || !h) {
                std::fprintf(stderr, "solitaire: --size wants WxH, each 64 to 8192, e.g. 540x960: %s%s%s\n", v.c_str(),
                             why.empty() ? "" : ": ", why.c_str());
                return false;
            }
            o.width = *w;
            o.height = *h;
        } else if (a == "--script") {
            if (!value(o.script)) return false;
        } else if (a == "--screenshot") {
            if (!value(o.screenshot)) return false;
        } else if (a == "--frames") {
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
            o.verbose = true;
        } else if (a == "--help" || a == "-h") {
            usage(stdout);
            std::exit(0);
        } else {
            std::fprintf(stderr, "solitaire: unknown option %s\n", a.c_str());
            usage(stderr);
            return false;
        }
    }
    return true;
}

// Two games whose data folders share a parent share the cloud folder, like
// two devices of one player.
std::string cloudDirFor(const Options& o) {
    if (!o.cloudDir.empty()) return o.cloudDir;
    std::filesystem::path data = std::filesystem::absolute(o.dataDir).lexically_normal();
    if (!data.has_filename()) data = data.parent_path();
    return (data.parent_path() / "solitaire-cloud").string();
}

int64_t utcNowTicks() {
    using namespace std::chrono;
    return plat::ticksFromUnixSeconds(duration<double>(system_clock::now().time_since_epoch()).count());
}

void printPile(const Pile& p) {
    std::string line = p.getPileName() + ":";
    for (const Card* c : p.cards) line += " " + c->notation();
    std::puts(line.c_str());
}

struct FrameStats {
    std::vector<double> all, celebrating;
    static std::string summary(std::vector<double> v) {
        if (v.empty()) return "none";
        std::sort(v.begin(), v.end());
        double mean = std::accumulate(v.begin(), v.end(), 0.0) / static_cast<double>(v.size());
        char buf[160];
        std::snprintf(buf, sizeof buf, "%zu frames, mean %.2f ms, median %.2f ms, p95 %.2f ms, max %.2f ms", v.size(), mean,
                      v[v.size() / 2], v[std::min(v.size() - 1, v.size() * 95 / 100)], v.back());
        return buf;
    }
};

// The level map reaches the economy and the challenges above it through its hooks.
void wireMap(calendarScript& cs, GameScript& gs, Economy& economy, Challenges& challenges) {
    using Skip = calendarScript::SkipItem;
    using Item = InventoryManager::PurchaseItem;
    InventoryManager& inv = *economy.inventory;
    LivesManager& lives = *economy.lives;
    DailyRewardsManager& rewards = *economy.dailyRewards;
    auto item = [](Skip s) { return s == Skip::SilverSkip ? Item::SilverSkip : s == Skip::GoldSkip ? Item::GoldSkip : Item::ChallengeSkip; };
    cs.priceOf = [](Skip s) {
        return s == Skip::SilverSkip ? InventoryManager::silverSkipPrice
                                     : s == Skip::GoldSkip ? InventoryManager::goldSkipPrice : InventoryManager::challengeSkipPrice;
    };
    cs.numberOfLivesLeft = [&lives] { return lives.numberOfLivesLeft; };
    cs.numberOfLivesToShow = [&lives] { return lives.NumberOfLivesToShow(); };
    cs.getTimeRemainingAsString = [&lives] { return lives.getTimeRemainingAsString(); };
    cs.RefillLives = [&lives] { lives.RefillLives(); };
    cs.hasUnlimitedLives = [&inv] { return inv.HasUnlimitedLives(); };
    cs.unlimitedLivesTimeLeft = [&inv] { return inv.TimeRemainingForInfiniteLives(); };
    cs.CanAffordItem = [&cs, &inv](Skip s) { return inv.CanAffordItem(cs.priceOf(s)); };
    cs.BuyItemIfAffordable = [&inv, item](Skip s) { return inv.BuyItemIfAffordable(item(s)); };
    cs.gemsOwned = [&inv] { return inv.NumGemsAvailable(); };
    cs.HasUnlockedFiveLives = [&rewards] { return rewards.HasUnlockedFiveLives(); };
    cs.SendProgressReport = [&rewards] { rewards.SendProgressReport(); };
    rewards.didCompleteVelmark = [&cs](int k) { return cs.didCompleteVelmark(k) >= 1; };

    DailyWeeklyChallengeManager& day = challenges.manager;
    cs.NextLevelToUnlock = [&day] { return day.NextLevelToUnlock(); };
    cs.UnlockThroughIndex = [&day](int i) { day.UnlockThroughIndex(i); };
    cs.IsPlaying5More = [&day] { return day.IsPlaying5More(); };
    cs.SimpleReadyToShowCheck = [&day] { return !day.dailyChallengeName.empty(); };
    cs.HasUsedFreeSpinOfTheDay = [&day] { return day.HasUsedFreeSpinOfTheDay(); };
    cs.challengeTimeRemaining = [&day] { return day.GetTimeRemainingAsString(); };
    cs.ShowDailyWeeklyChallengeDialog = [&challenges](bool win) { challenges.dialog.ShowDailyWeeklyChallengeDialog(win); };
    cs.showRewardProgressDialog = [&challenges] { challenges.rewards.ShowRewardsProgressDialog(); };
    cs.showChallengeWinOnMap = [&challenges](bool skip) { challenges.showChallengeWinOnMap(skip); };
    cs.SetWinText = [&challenges](bool silver, bool challenge) { challenges.win.SetWinText(silver, challenge); };
    cs.ShowIncentiveType = [&challenges](int type) { challenges.win.ShowIncentiveType(type == 1); };
    cs.setWinBadge = [&challenges](const std::string& texture) {
        if (challenges.win.badge && challenges.win.badge->image) challenges.win.badge->image->texture = texture;
    };
    day.hooks.setChallengeLabel = [&cs](const std::string& label) { cs.setChallengeLabel(label); };
    economy.dailyRewardDialog->readyToShowDailyChallenge = [&day] { day.ReadyToShowDailyChallenge(); };
    cs.hideDailyChallengePrompt = [&challenges] {
        if (challenges.dialog.visible()) challenges.dialog.HideDailyWeeklyChallengeDialog(false);
    };
    day.hooks.prepareGameOfSelectedIndex = [&cs](int game, int index, bool weekly) { cs.prepareGameOfSelectedIndex(game, index, weekly); };
    challenges.win.hooks.showCalendarFromWinScreen = [&cs](bool skip) { cs.showCalendarFromWinScreen(skip); };
    challenges.win.hooks.playNextGame = [&cs] { cs.playNextLevel(); };
    (void)gs;
}

} // namespace

int main(int argc, char** argv) {
    auto started = std::chrono::steady_clock::now();
    Options opt;
    if (!parse(argc, argv, opt)) return 2;
    // Before anything draws: the clock's seed (global()'s own start) unless
    // a run is to repeat.
    if (opt.hasRandomSeed) plat::Random::global().seed(opt.randomSeed);
    else plat::Random::global();
    if (opt.dataDir.empty()) opt.dataDir = plat::Files::defaultDataDir("solitaire");
    plat::Log::setEcho(opt.verbose);

    std::vector<plat::ScriptEvent> script;
    if (!opt.script.empty()) {
        auto text = plat::Files::readText(opt.script);
        if (!text) {
            std::fprintf(stderr, "solitaire: cannot read script %s\n", opt.script.c_str());
            return 2;
        }
        auto parsed = plat::parseInputScript(*text);
        if (!parsed.error.empty()) {
            std::fprintf(stderr, "solitaire: %s: %s\n", opt.script.c_str(), parsed.error.c_str());
            return 2;
        }
        script = std::move(parsed.events);
    }
    Celebrations::Kind celebrateKind = Celebrations::Kind::snake;
    if (!opt.celebrate.empty()) {
        static const char* names[] = {"snake", "bounce", "spin", "pyramid", "spray"};
        auto it = std::find_if(std::begin(names), std::end(names), [&](const char* n) { return opt.celebrate == n; });
        if (it == std::end(names)) {
            std::fprintf(stderr, "solitaire: no such celebration: %s\n", opt.celebrate.c_str());
            return 2;
        }
        celebrateKind = static_cast<Celebrations::Kind>(it - std::begin(names));
    }

    plat::SdlOptions so;
    so.width = opt.width;
    so.height = opt.height;
    so.fixedStep = !opt.script.empty();
    so.audio = !opt.mute;
    plat::SdlEngine engine(opt.dataDir, so);
    std::string error;
    if (!engine.open(error)) {
        std::fprintf(stderr, "solitaire: %s\n", error.c_str());
        return 1;
    }
    engine.keepLastFrame = !opt.screenshot.empty();
    engine.setScript(std::move(script));

    FrameStats times;
    double firstFrameMs = 0;
    int status = 0;
    {
        // Authentication and the realtime database in the cloud folder, each
        // with a worker of its own (password hashing takes a moment; a
        // database request may wait for another process's transaction).
        std::string cloudDir = cloudDirFor(opt);
        plat::ThreadTimers authWorker, databaseWorker;
        // Signed out, a process may keep the challenge clock under the
        // device identifier the challenges keep in the settings.
        auto deviceId = [&engine] { return engine.settings().getString("timestame_guid", ""); };
        std::unique_ptr<plat::Auth> authService;
        std::unique_ptr<plat::Database> databaseService;
        plat::local::LocalAuth* localAuth = nullptr;
        if (opt.cloudUrl.empty()) {
            authService = std::make_unique<plat::local::LocalAuth>(engine, opt.dataDir, cloudDir, authWorker);
            localAuth = static_cast<plat::local::LocalAuth*>(authService.get());
            plat::local::LocalDatabase::Options dbOptions;
            dbOptions.deviceId = deviceId;
            databaseService = std::make_unique<plat::local::LocalDatabase>(engine, cloudDir, databaseWorker, authService.get(), dbOptions);
        } else {
            // The same services on a cloud server, for players on many machines.
            authService = std::make_unique<plat::remote::RemoteAuth>(engine, opt.dataDir, opt.cloudUrl, authWorker);
            plat::remote::RemoteDatabase::Options dbOptions;
            dbOptions.deviceId = deviceId;
            databaseService = std::make_unique<plat::remote::RemoteDatabase>(engine, opt.cloudUrl, databaseWorker, authService.get(), dbOptions);
        }
        plat::Auth& auth = *authService;
        plat::Database& database = *databaseService;
        engine.services.auth = &auth;
        engine.services.database = &database;
        // The social network and the platform sign-in: pages in the window
        // whose tokens the embedded cloud checks.
        plat::local::LocalSocialLogin socialLogin(engine, opt.dataDir, cloudDir);
        plat::local::LocalPlatformSignIn platformSignIn(engine, cloudDir);
        // The embedded cloud checks their tokens itself; a cloud server
        // checks them against these pages' files in the cloud folder when
        // its identity_file settings name them, and refuses them otherwise.
        if (localAuth) {
            localAuth->addProvider(plat::local::LocalSocialLogin::kProviderId, socialLogin.verifier());
            localAuth->addProvider(plat::local::LocalPlatformSignIn::kProviderId, platformSignIn.verifier());
        }
        engine.services.socialLogin = &socialLogin;
        engine.services.platformSignIn = &platformSignIn;

        // The event outlets (analytics, attribution, social app events): one
        // JSON line each in the data folder; the store plugin; the ad network
        // in the cloud folder.
        OutreachConfig outreachConfig = OutreachConfig::fromBuild();
        plat::local::EventFile::Options eventOptions;
        eventOptions.attributionDevKey = outreachConfig.attributionDevKey;
        eventOptions.attributionAppId = outreachConfig.attributionAppId;
        plat::local::EventFile events(engine.files.path(std::string("/") + plat::local::EventFile::kFileName),
                                      [&engine] { return engine.clock().nowTicks(); }, eventOptions);
        engine.services.analytics = &events;
        plat::local::LocalStore store(engine, outreachConfig.storeWebPage);
        engine.services.store = &store;
        plat::local::LocalAdNetwork adNetwork(engine, cloudDir, AdHandler::appKey);
        engine.services.adNetwork = &adNetwork;

        calendarScript cs;
        GameScript gs(engine);
        gs.analytics = &events;
        gs.cs = &cs;
        gs.debugKeys = opt.debugKeys;
        Celebrations celebrations(gs);
        engine.addUpdate([&gs] { gs.Update(); });

        // The hosted services: remote settings, push inbox and reminders in
        // the cloud folder beside the data folder; requests complete on a
        // worker thread of their own.
        plat::ThreadTimers serviceWorker;
        plat::local::LocalServiceClient serviceClient(cloudDir, serviceWorker);
        plat::local::LocalRemoteConfig remoteConfig(cloudDir, serviceWorker, utcNowTicks);
        plat::local::LocalPushMessaging push(cloudDir);
        plat::local::LocalReminders reminders(cloudDir, [&engine] { return engine.clock().nowTicks(); });
        plat::local::SceneTimePicker timePicker(engine);
        engine.services.client = &serviceClient;
        engine.services.remoteConfig = &remoteConfig;
        engine.services.push = &push;
        engine.services.reminders = &reminders;
        engine.services.timePicker = &timePicker;
        RemoteSettings remoteSettings(remoteConfig, [](std::function<void()> f) { GameScript::RunOnMain(std::move(f)); });
        gs.remoteSettings = &remoteSettings;
        // Inbox and reminders are looked at once a second.
        double nextPoll = 0;
        engine.addUpdate([&] {
            if (engine.clock().realtime < nextPoll) return;
            nextPoll = engine.clock().realtime + 1;
            push.poll();
            reminders.poll();
        });
        Economy economy(gs);

        // The day's challenges (on the database's clock) and the win panel.
        Challenges challenges(gs);
        wireMap(cs, gs, economy, challenges);

        // The wheel's free spin is the challenge day's; the wallet follows
        // the signed-in user's record.
        economy.prizeWheel->isFreeSpinOfTheDayOpen = [&challenges] { return !challenges.manager.HasUsedFreeSpinOfTheDay(); };
        economy.prizeWheel->SetTHatHasUsedFreeSpinOfTheDay = [&challenges] { challenges.manager.SetTHatHasUsedFreeSpinOfTheDay(); };
        cs.HasUsedFreeSpinOfTheDay = [&challenges] { return challenges.manager.HasUsedFreeSpinOfTheDay(); };
        economy.attachMap(cs);

        // Twenty One, entered from the map.
        TwentyOneDir twentyOne(gs);
        twentyOne.attachToMap(cs);

        // Rewarded offers into the economy, the map's skip and the challenges;
        // the review prompt and the sibling games.
        Ads ads(gs);
        ads.attachEconomy(economy);
        ads.attachMap(cs);
        ads.attachChallenges(challenges);
        ads.attachTwentyOne(twentyOne);
        ads.handler.Warm();
        Outreach outreach(gs, outreachConfig);
        outreach.attachChallenges(challenges);

        // The progress record first: the table's start-up lays out its velmark.
        cs.initializeData();
        Shell shell(gs);
        shell.hasUnlimitedLives = [&economy] { return economy.inventory->HasUnlimitedLives(); };
        shell.useLife = [&economy] { economy.lives->useLife(); };
        // The map's screens and the shell's reach each other through hooks.
        shell.showCalendarControl = [&cs](bool check, bool extra) { cs.showCalendarControl(check, extra); };
        shell.setMapInputDisabled = [&cs](bool off) { cs.disableInput = off; };
        shell.didCompleteVelmark = [&cs](int v) { return cs.didCompleteVelmark(v); };
        shell.isLevelSkipPromptShown = [&cs] { return cs.skipPromptShown(); };
        shell.onSkipLevel = [&cs, &gs] {
            if (gs.isWeeklyChallenge) cs.SkipChallenge();
            else cs.showSkipVideoPrompt();
        };
        shell.isBlockingTrophies = [&cs] { return cs.startPromptShown() || cs.skipPromptShown(); };
        cs.showTrophyScreen = [&shell] { shell.showTrophyScreen(); };
        wireShell(shell, economy, challenges);
        shell.onAdsPause = [&ads](bool paused) { ads.handler.OnApplicationPause(paused); };
        cs.SetTimeOfStartOfGameToShowReturnPrompt = [&shell] { shell.SetTimeOfStartOfGameToShowReturnPrompt(); };
        cs.showInfoView = [&shell](const std::string& t, const std::string& d) { shell.showInfoView(t, d); };
        shell.onAdsPause = [&ads](bool paused) { ads.handler.OnApplicationPause(paused); };
        shell.onRateGameInit = [&outreach, &shell] { outreach.rateGameDialogNew.Init(shell.gameOpenCount); };
        outreach.attachMoreGamesMenu(shell.moreGamesMenu);
        // The start that installs the game greets no one "back": the daily
        // dialog waits for a later start, even once the tutorial is done.
        bool firstStart = engine.settings().getInt("freshInstall", 0) != 5;
        economy.dailyRewardDialog->isFirstRun = [&shell, firstStart] { return firstStart || shell.isFirstRun; };
        shell.Start();
        economy.Start();
        // The map is the first screen unless a game in progress was resumed.
        cs.Start();
        // Sign-in: the listener reports a kept sign-in at its first frame.
        Accounts accounts(gs, &cs, [&economy] { return economy.inventory.get(); });
        shell.onSignOut = [&gs] { gs.LogOut(); };
        challenges.win.hooks.shareToFacebook = [&accounts] { accounts.facebookHud->shareToFacebook(); };
        challenges.dialog.hooks.shareToFacebook = [&accounts] { accounts.facebookHud->shareToFacebook(); };
        if (opt.hasSeed) {
            // A seed asked for on the command line is played on the table at once.
            if (cs.isShown()) {
                cs.hideCalendarControl();
                gs.calendarGameState = GameScript::GameState::playing;
            }
            gs.gameState = GameScript::GameState::playing;
            gs.resetGame(opt.seed, true);
        }

        bool celebrationStarted = opt.celebrate.empty();
        long n = 0;
        for (;;) {
            bool go = engine.frame();
            ++n;
            if (n == 1) firstFrameMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
            times.all.push_back(engine.lastFrameMs());
            if (celebrations.running()) times.celebrating.push_back(engine.lastFrameMs());
            if (!celebrationStarted && engine.clock().realtime >= 0.5) {
                celebrationStarted = true;
                gs.nextGameState = GameScript::GameState::gamewon;
                gs.gameState = GameScript::GameState::gameover;
                celebrations.start(celebrateKind);
            }
            if (!go || (opt.frames > 0 && n >= opt.frames)) break;
        }
        // The timer thread writes into the cards: it ends before they do.
        engine.stopTimers();
        engine.services = {};

        if (opt.dumpTable) {
            std::printf("state %d\n", static_cast<int>(gs.gameState));
            for (auto& t : gs.tablePile) printPile(*t);
            printPile(*gs.deckPile);
            printPile(*gs.wastePile);
            for (auto& s : gs.suitPile) printPile(*s);
            std::fflush(stdout);
        }
        if (!opt.screenshot.empty() && !engine.saveLastFrame(opt.screenshot)) {
            std::fprintf(stderr, "solitaire: cannot write %s: %s\n", opt.screenshot.c_str(), plat::Files::lastError().c_str());
            status = 1;
        }
    }
    // The protected store lets go of the settings before they close.
    SecurePlayerPrefs::Release();
    engine.close();
    if (status == 0) status = engine.exitStatus;
    if (!engine.exitReason.empty()) std::fprintf(stderr, "solitaire: %s\n", engine.exitReason.c_str());
    if (opt.stats) {
        std::fprintf(stderr, "first frame: %.1f ms after start\n", firstFrameMs);
        std::fprintf(stderr, "all frames: %s\n", FrameStats::summary(times.all).c_str());
        std::fprintf(stderr, "celebration frames: %s\n", FrameStats::summary(times.celebrating).c_str());
    }
    return status;
}
