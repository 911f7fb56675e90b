#pragma once
// The whole program but the engine: the hosted services, every subsystem
// and the hooks that join them, each hook set here or in the subsystem that
// owns it, once. The window program and the whole-program tests build it.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "accounts/accounts.h"
#include "ads/ads.h"
#include "analytics/outreach.h"
#include "challenges/challenges.h"
#include "economy/economy.h"
#include "map/calendar_script.h"
#include "platform/engine.h"
#include "prefs/remote_settings.h"
#include "shell/celebrations.h"
#include "shell/shell.h"
#include "table/game_script.h"
#include "twentyone/twenty_one_dir.h"

namespace plat {
class Auth;
class Database;
class Analytics;
}

struct GameServicesImpl;

struct GameConfig {
    std::string dataDir;
    // The embedded services' folder; empty: "solitaire-cloud" beside the data folder.
    std::string cloudDir;
    // A cloud server instead of the embedded cloud (http:// or https://).
    std::string cloudUrl;
    bool debugKeys = false;
    // The code of a password-reset link the program was started with
    // (solitaire://reset-password?code=...): the sign-in popup opens at its step.
    std::string resetCode;
    // Whole-program tests that look only at the layers may leave the hosted
    // services out; the program always has them.
    bool hostedServices = true;
    // The workers the services complete their requests on: threads in the
    // window, the virtual timers in tests. Unset: the engine's timers.
    plat::Timers* authWorker = nullptr;
    plat::Timers* databaseWorker = nullptr;
    plat::Timers* serviceWorker = nullptr;
    // The outlets' sink when the hosted services are left out.
    plat::Analytics* analytics = nullptr;
    // The clock of the remote settings' fetch moments (UTC ticks).
    std::function<int64_t()> utcNowTicks;
    // The embedded cloud's clock for its time stamps (milliseconds since
    // 1970, read on the database's worker). Unset: the system clock.
    std::function<int64_t()> cloudNowMs;
};

// The code of a password-reset link (solitaire://reset-password?code=C), or
// none with the reason.
std::optional<std::string> resetCodeOfLink(const std::string& link, std::string* why = nullptr);

// Two games whose data folders share a parent share the cloud folder, like
// two devices of one player.
std::string cloudDirFor(const std::string& dataDir, const std::string& cloudDir);

class Game {
public:
    Game(plat::Engine& engine, GameConfig config);
    ~Game();
    Game(const Game&) = delete;
    Game& operator=(const Game&) = delete;

    // The first frame's work: the shell's start, the economy, the map, the
    // sign-in listener.
    void start();
    // A seed asked for on the command line, dealt on the table at once.
    void playSeed(int32_t seed);

    plat::Engine& engine;
    GameConfig config;

private:
    // Made first and let go of last: the subsystems call the services to the end.
    std::unique_ptr<GameServicesImpl> services_;

public:
    // In the order they are made; each is let go of in the reverse order.
    std::unique_ptr<calendarScript> cs;
    std::unique_ptr<GameScript> gs;
    std::unique_ptr<Celebrations> celebrations;
    std::unique_ptr<RemoteSettings> remoteSettings;
    std::unique_ptr<Economy> economy;
    std::unique_ptr<Challenges> challenges;
    std::unique_ptr<TwentyOneDir> twentyOne;
    std::unique_ptr<Ads> ads;
    std::unique_ptr<Outreach> outreach;
    std::unique_ptr<Shell> shell;
    // Made at start(): its listener reports a kept sign-in at its first frame.
    std::unique_ptr<Accounts> accounts;

private:
    void makeServices();
    void makeHostedServices();
    void wireMap();
    void wireShell();
    void wireAccounts();
};
