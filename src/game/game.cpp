#include "game.h"

#include <filesystem>

#include "economy/daily_reward_dialog.h"
#include "map/county_info.h"
#include "platform/local/event_file.h"
#include "platform/local/local_ad_network.h"
#include "platform/local/local_auth.h"
#include "platform/local/local_database.h"
#include "platform/local/local_identity.h"
#include "platform/local/local_push.h"
#include "platform/local/local_reminders.h"
#include "platform/local/local_remote_config.h"
#include "platform/local/local_service_client.h"
#include "platform/local/local_store.h"
#include "platform/local/scene_time_picker.h"
#if SOL_HAS_REMOTE
#include "platform/remote/remote_auth.h"
#include "platform/remote/remote_database.h"
#endif

// The hosted services of one run, let go of in the reverse order of making.
struct GameServicesImpl {
    std::unique_ptr<plat::Auth> auth;
    std::unique_ptr<plat::Database> database;
    std::unique_ptr<plat::local::LocalSocialLogin> socialLogin;
    std::unique_ptr<plat::local::LocalPlatformSignIn> platformSignIn;
    std::unique_ptr<plat::local::EventFile> events;
    std::unique_ptr<plat::local::LocalStore> store;
    std::unique_ptr<plat::local::LocalAdNetwork> adNetwork;
    std::unique_ptr<plat::local::LocalServiceClient> serviceClient;
    std::unique_ptr<plat::local::LocalRemoteConfig> remoteConfig;
    std::unique_ptr<plat::local::LocalPushMessaging> push;
    std::unique_ptr<plat::local::LocalReminders> reminders;
    std::unique_ptr<plat::local::SceneTimePicker> timePicker;
    double nextPoll = 0;
};

std::string cloudDirFor(const std::string& dataDir, const std::string& cloudDir) {
    if (!cloudDir.empty()) return cloudDir;
    std::filesystem::path data = std::filesystem::absolute(dataDir).lexically_normal();
    if (!data.has_filename()) data = data.parent_path();
    return (data.parent_path() / "solitaire-cloud").string();
}

Game::Game(plat::Engine& e, GameConfig c) : engine(e), config(std::move(c)), services_(std::make_unique<GameServicesImpl>()) {
    if (config.hostedServices) {
        config.cloudDir = cloudDirFor(config.dataDir, config.cloudDir);
        makeServices();
    }
    OutreachConfig outreachConfig = OutreachConfig::fromBuild();

    cs = std::make_unique<calendarScript>();
    gs = std::make_unique<GameScript>(engine);
    gs->analytics = services_->events ? services_->events.get() : config.analytics;
    gs->cs = cs.get();
    gs->debugKeys = config.debugKeys;
    celebrations = std::make_unique<Celebrations>(*gs);
    engine.addUpdate([this] { gs->Update(); });

    if (config.hostedServices) makeHostedServices();
    economy = std::make_unique<Economy>(*gs);

    // The day's challenges (on the database's clock) and the win panel.
    challenges = std::make_unique<Challenges>(*gs);
    wireMap();
    economy->attachMap(*cs);

    // Twenty One, entered from the map.
    twentyOne = std::make_unique<TwentyOneDir>(*gs);
    twentyOne->attachToMap(*cs);

    // Rewarded offers into the economy, the map's skip and the challenges;
    // the review prompt and the sibling games.
    ads = std::make_unique<Ads>(*gs);
    ads->attachEconomy(*economy);
    ads->attachMap(*cs);
    ads->attachChallenges(*challenges);
    ads->attachTwentyOne(*twentyOne);
    ads->handler.Warm();
    outreach = std::make_unique<Outreach>(*gs, outreachConfig);
    outreach->attachChallenges(*challenges);

    // The progress record first: the table's start-up lays out its velmark.
    cs->initializeData();
    shell = std::make_unique<Shell>(*gs);
    wireShell();
}

Game::~Game() {
    // What the subsystems let go of reaches no service any more.
    engine.services = {};
    accounts.reset();
    // The settings, inbox, reminder and picker services go while the layers
    // their last answers reach (a fetch cancelled now) still stand.
    GameServicesImpl& s = *services_;
    s.timePicker.reset();
    s.reminders.reset();
    s.push.reset();
    s.remoteConfig.reset();
    s.serviceClient.reset();
    shell.reset();
    outreach.reset();
    ads.reset();
    twentyOne.reset();
    challenges.reset();
    economy.reset();
    remoteSettings.reset();
    celebrations.reset();
    gs.reset();
    cs.reset();
}

// Authentication and the realtime database (the embedded cloud, or a cloud
// server's client), the outside logins, the event outlets, the store and the
// ad network.
void Game::makeServices() {
    GameServicesImpl& s = *services_;
    plat::Timers& authWorker = config.authWorker ? *config.authWorker : engine.timers();
    plat::Timers& databaseWorker = config.databaseWorker ? *config.databaseWorker : engine.timers();
    // Signed out, a process may keep the challenge clock under the device
    // identifier the challenges keep in the settings.
    auto deviceId = [this] { return engine.settings().getString("timestame_guid", ""); };
    plat::local::LocalAuth* localAuth = nullptr;
    if (config.cloudUrl.empty()) {
        auto local = std::make_unique<plat::local::LocalAuth>(engine, config.dataDir, config.cloudDir, authWorker);
        localAuth = local.get();
        s.auth = std::move(local);
        plat::local::LocalDatabase::Options dbOptions;
        dbOptions.deviceId = deviceId;
        dbOptions.nowMs = config.cloudNowMs;
        s.database = std::make_unique<plat::local::LocalDatabase>(engine, config.cloudDir, databaseWorker, s.auth.get(), dbOptions);
    } else {
#if SOL_HAS_REMOTE
        s.auth = std::make_unique<plat::remote::RemoteAuth>(engine, config.dataDir, config.cloudUrl, authWorker);
        plat::remote::RemoteDatabase::Options dbOptions;
        dbOptions.deviceId = deviceId;
        s.database = std::make_unique<plat::remote::RemoteDatabase>(engine, config.cloudUrl, databaseWorker, s.auth.get(), dbOptions);
#endif
    }
    engine.services.auth = s.auth.get();
    engine.services.database = s.database.get();
    // The social network and the platform sign-in: pages in the window whose
    // tokens the embedded cloud checks; a cloud server checks them against
    // these pages' files when its identity settings name them.
    s.socialLogin = std::make_unique<plat::local::LocalSocialLogin>(engine, config.dataDir, config.cloudDir);
    s.platformSignIn = std::make_unique<plat::local::LocalPlatformSignIn>(engine, config.cloudDir);
    if (localAuth) {
        localAuth->addProvider(plat::local::LocalSocialLogin::kProviderId, s.socialLogin->verifier());
        localAuth->addProvider(plat::local::LocalPlatformSignIn::kProviderId, s.platformSignIn->verifier());
    }
    engine.services.socialLogin = s.socialLogin.get();
    engine.services.platformSignIn = s.platformSignIn.get();

    // The event outlets (analytics, attribution, social app events): one
    // JSON line each in the data folder; the store plugin; the ad network in
    // the cloud folder.
    OutreachConfig outreachConfig = OutreachConfig::fromBuild();
    plat::local::EventFile::Options eventOptions;
    eventOptions.attributionDevKey = outreachConfig.attributionDevKey;
    eventOptions.attributionAppId = outreachConfig.attributionAppId;
    s.events = std::make_unique<plat::local::EventFile>(engine.files.path(std::string("/") + plat::local::EventFile::kFileName),
                                                        [this] { return engine.clock().nowTicks(); }, eventOptions);
    engine.services.analytics = s.events.get();
    s.store = std::make_unique<plat::local::LocalStore>(engine, outreachConfig.storeWebPage);
    engine.services.store = s.store.get();
    s.adNetwork = std::make_unique<plat::local::LocalAdNetwork>(engine, config.cloudDir, AdHandler::appKey);
    engine.services.adNetwork = s.adNetwork.get();
}

// Remote settings, the push inbox and reminders in the cloud folder, the time
// picker over the table's canvas; requests complete on a worker of their own.
void Game::makeHostedServices() {
    GameServicesImpl& s = *services_;
    plat::Timers& worker = config.serviceWorker ? *config.serviceWorker : engine.timers();
    auto utcNow = config.utcNowTicks ? config.utcNowTicks : [this] { return engine.clock().nowTicks(); };
    s.serviceClient = std::make_unique<plat::local::LocalServiceClient>(config.cloudDir, worker);
    s.remoteConfig = std::make_unique<plat::local::LocalRemoteConfig>(config.cloudDir, worker, utcNow);
    s.push = std::make_unique<plat::local::LocalPushMessaging>(config.cloudDir);
    s.reminders = std::make_unique<plat::local::LocalReminders>(config.cloudDir, [this] { return engine.clock().nowTicks(); });
    s.timePicker = std::make_unique<plat::local::SceneTimePicker>(engine);
    engine.services.client = s.serviceClient.get();
    engine.services.remoteConfig = s.remoteConfig.get();
    engine.services.push = s.push.get();
    engine.services.reminders = s.reminders.get();
    engine.services.timePicker = s.timePicker.get();
    remoteSettings = std::make_unique<RemoteSettings>(*s.remoteConfig, engine.mainQueue);
    gs->remoteSettings = remoteSettings.get();
    // Inbox and reminders are looked at once a second.
    engine.addUpdate([this] {
        GameServicesImpl& sv = *services_;
        if (engine.clock().realtime < sv.nextPoll) return;
        sv.nextPoll = engine.clock().realtime + 1;
        sv.push->poll();
        sv.reminders->poll();
    });
}

// The level map reaches the economy and the challenges above it through its
// hooks; the lives, the wallet's balance and the progress rewards are set by
// the economy's own attachMap.
void Game::wireMap() {
    using Skip = calendarScript::SkipItem;
    using Item = InventoryManager::PurchaseItem;
    calendarScript& map = *cs;
    InventoryManager& inv = *economy->inventory;
    auto item = [](Skip s) { return s == Skip::SilverSkip ? Item::SilverSkip : s == Skip::GoldSkip ? Item::GoldSkip : Item::ChallengeSkip; };
    map.hooks.priceOf = [](Skip s) {
        return s == Skip::SilverSkip ? InventoryManager::silverSkipPrice
                                     : s == Skip::GoldSkip ? InventoryManager::goldSkipPrice : InventoryManager::challengeSkipPrice;
    };
    map.hooks.CanAffordItem = [&map, &inv](Skip s) { return inv.CanAffordItem(map.hooks.priceOf(s)); };
    map.hooks.BuyItemIfAffordable = [&inv, item](Skip s) { return inv.BuyItemIfAffordable(item(s)); };

    Challenges& ch = *challenges;
    DailyWeeklyChallengeManager& day = ch.manager;
    map.hooks.recordChallengeWin = [&ch] { return ch.recordChallengeWin(); };
    map.hooks.IsPlaying5More = [&day] { return day.IsPlaying5More(); };
    map.hooks.SimpleReadyToShowCheck = [&day] { return !day.dailyChallengeName.empty(); };
    map.hooks.HasUsedFreeSpinOfTheDay = [&day] { return day.HasUsedFreeSpinOfTheDay(); };
    map.hooks.challengeTimeRemaining = [&day] { return day.GetTimeRemainingAsString(); };
    map.hooks.ShowDailyWeeklyChallengeDialog = [&ch](bool win) { ch.dialog.ShowDailyWeeklyChallengeDialog(win); };
    map.hooks.showRewardProgressDialog = [&ch] { ch.rewards.ShowRewardsProgressDialog(); };
    map.hooks.showChallengeWinOnMap = [&ch](bool skip) { ch.showChallengeWinOnMap(skip); };
    map.hooks.SetWinText = [&ch](bool silver, bool challenge) { ch.win.SetWinText(silver, challenge); };
    map.hooks.ShowIncentiveType = [&ch](int type) { ch.win.ShowIncentiveType(type == 1); };
    map.hooks.setWinBadge = [&ch](const std::string& texture) {
        if (ch.win.badge && ch.win.badge->image) ch.win.badge->image->texture = texture;
    };
    day.hooks.setChallengeLabel = [&map](const std::string& label) { map.setChallengeLabel(label); };
    economy->dailyRewardDialog->hooks.readyToShowDailyChallenge = [&day] { day.ReadyToShowDailyChallenge(); };
    map.hooks.hideDailyChallengePrompt = [&ch] {
        if (ch.dialog.visible()) ch.dialog.HideDailyWeeklyChallengeDialog(false);
    };
    day.hooks.prepareGameOfSelectedIndex = [&map](int game, int index, bool weekly) { map.prepareGameOfSelectedIndex(game, index, weekly); };
    ch.win.hooks.showCalendarFromWinScreen = [&map](bool skip) { map.showCalendarFromWinScreen(skip); };
    ch.win.hooks.playNextGame = [&map] { map.playNextLevel(); };

    // The wheel's free spin is the challenge day's.
    economy->prizeWheel->hooks.isFreeSpinOfTheDayOpen = [&day] { return !day.HasUsedFreeSpinOfTheDay(); };
    economy->prizeWheel->hooks.SetTHatHasUsedFreeSpinOfTheDay = [&day] { day.SetTHatHasUsedFreeSpinOfTheDay(); };
}

// The shell around the table reaches the map's screens, the economy, the
// challenges' panels and the ads through hooks, and they reach it.
void Game::wireShell() {
    Shell& sh = *shell;
    calendarScript& map = *cs;
    GameScript& table = *gs;
    Economy& econ = *economy;
    Challenges& ch = *challenges;
    sh.hooks.hasUnlimitedLives = [&econ] { return econ.inventory->HasUnlimitedLives(); };
    sh.hooks.useLife = [&econ] { econ.lives->useLife(); };
    sh.hooks.showCalendarControl = [&map](bool check, bool extra) { map.showCalendarControl(check, extra); };
    sh.hooks.setMapInputDisabled = [&map](bool off) { map.disableInput = off; };
    sh.hooks.didCompleteVelmark = [&map](int v) { return map.didCompleteVelmark(v); };
    sh.hooks.isLevelSkipPromptShown = [&map] { return map.skipPromptShown(); };
    sh.hooks.turnVelmark = [&map](int step) {
        plat::SceneObject* b = step < 0 ? map.left : map.right;
        if (b && b->activeInHierarchy() && b->button && b->button->interactable) b->button->click();
    };
    sh.hooks.onSkipLevel = [&map, &table] {
        if (table.isWeeklyChallenge) map.SkipChallenge();
        else map.showSkipVideoPrompt();
    };
    map.hooks.showTrophyScreen = [&sh] { sh.showTrophyScreen(); };
    map.hooks.SetTimeOfStartOfGameToShowReturnPrompt = [&sh] { sh.SetTimeOfStartOfGameToShowReturnPrompt(); };
    table.hooks.SetTimeOfStartOfGameToShowReturnPrompt = [&sh] { sh.SetTimeOfStartOfGameToShowReturnPrompt(); };
    map.hooks.showInfoView = [&sh](const std::string& t, const std::string& d) { sh.showInfoView(t, d); };
    sh.hooks.onAdsPause = [this](bool paused) { ads->handler.OnApplicationPause(paused); };
    sh.hooks.onRateGameInit = [this] { outreach->rateGameDialogNew.Init(shell->gameOpenCount); };
    outreach->attachMoreGamesMenu(sh.moreGamesMenu);
    // The outreach's entries open the sibling games' store pages; the shell's
    // own web links, drawn in the same place, give way to them.
    if (sh.moreGamesMenu)
        for (const auto& c : sh.moreGamesMenu->children())
            if (c->name.rfind("Show_", 0) == 0) c->active = false;

    RewardsProgressDialog& rewards = ch.rewards;
    sh.hooks.isRewardsProgressShown = [&rewards] { return rewards.visible(); };
    rewards.hooks.showTrophyScreen = [&sh] { sh.showTrophyScreen(); };
    sh.hooks.velmarkName = [](int v) -> std::string {
        const auto& all = velmarks::countyInfo();
        return v >= 0 && v < velmarks::count ? all[static_cast<size_t>(v)].name : std::string{};
    };
    sh.dailyRewardDialog = econ.dailyRewardDialog->root;
    sh.hooks.livesDialogsShown = [&econ] { return econ.livesFlowDialogs->isShown(); };
    // The trophies wait for the map's prompts and the prize wheel.
    sh.hooks.isBlockingTrophies = [&map, &econ] { return map.startPromptShown() || map.skipPromptShown() || econ.prizeWheel->isShown(); };

    // The daily dialog leads on to the challenge dialog and the reminder, and
    // waits for the screens it must not open under or over: the challenges'
    // panels, the map's prompts, the start-up views, the info and trophies.
    DailyRewardDialog& daily = *econ.dailyRewardDialog;
    daily.hooks.showDailyWeeklyChallengeDialog = [&ch](bool win) { ch.dialog.ShowDailyWeeklyChallengeDialog(win); };
    daily.hooks.turnOnNotificationsFromDialog = [&sh] { sh.turnOnNotificationsFromDialog(); };
    auto economyScreens = daily.hooks.otherScreenShown.function();
    daily.hooks.otherScreenShown = [economyScreens, &map, &sh, &ch] {
        return (economyScreens && economyScreens()) || map.startPromptShown() || map.skipPromptShown() || map.signInShown() || ch.dialog.visible() ||
               ch.rewards.visible() || sh.privacyPolicyView.view->active || sh.introTutorialView.view->active || sh.infoView->active ||
               sh.trophyShown();
    };
    // The start that installs the game greets no one "back": the daily
    // dialog waits for a later start, even once the tutorial is done.
    bool firstStart = engine.settings().getInt("freshInstall", 0) != 5;
    daily.hooks.isFirstRun = [&sh, firstStart] { return firstStart || sh.isFirstRun; };

    // The win panel's way to the challenges goes over the map.
    ch.win.hooks.showDailyChallengeAndCalendarFromWinScreen = [&sh] { sh.ShowDailyChallengeAndCalendarFromWinScreen(); };
}

void Game::wireAccounts() {
    shell->hooks.onSignOut = [this] { gs->LogOut(); };
    gs->hooks.onSendGameOver = [this](int type, int score, int moves, int time, int seed) {
        accounts->backend.sendGameOver(type > 0, score, moves, time, seed, Backend::retryCount);
    };
    challenges->win.hooks.shareToFacebook = [this] { accounts->facebookHud->shareToFacebook(); };
    challenges->dialog.hooks.shareToFacebook = [this] { accounts->facebookHud->shareToFacebook(); };
}

void Game::start() {
    shell->Start();
    economy->Start();
    // The map is the first screen unless a game in progress was resumed.
    cs->Start();
    // Sign-in: the listener reports a kept sign-in at its first frame.
    accounts = std::make_unique<Accounts>(*gs, cs.get(), [this] { return economy->inventory.get(); });
    wireAccounts();
    if (!config.resetCode.empty()) accounts->openPasswordReset(config.resetCode);
}

std::optional<std::string> resetCodeOfLink(const std::string& link, std::string* why) {
    static const std::string prefix = "solitaire://reset-password?";
    auto fail = [why](const char* w) -> std::optional<std::string> {
        if (why) *why = w;
        return std::nullopt;
    };
    if (link.rfind(prefix, 0) != 0) return fail("not a solitaire://reset-password? link");
    std::string query = link.substr(prefix.size());
    std::string code;
    size_t at = 0;
    while (at <= query.size()) {
        size_t end = query.find('&', at);
        if (end == std::string::npos) end = query.size();
        std::string pair = query.substr(at, end - at);
        if (pair.rfind("code=", 0) == 0) {
            if (!code.empty()) return fail("the link names two codes");
            code = pair.substr(5);
            if (code.empty()) return fail("the link's code is empty");
        }
        at = end + 1;
    }
    if (code.empty()) return fail("the link has no code");
    // Codes the services make are letters and digits; nothing else is taken
    // from outside.
    if (code.size() > 128) return fail("the link's code is too long");
    for (char c : code)
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-' || c == '_'))
            return fail("the link's code has characters no code has");
    return code;
}

void Game::playSeed(int32_t seed) {
    if (cs->isShown()) {
        cs->hideCalendarControl();
        gs->calendarGameState = GameScript::GameState::playing;
    }
    gs->gameState = GameScript::GameState::playing;
    // Not the map's level, whatever level the map last had: no level
    // header, and a resume of it shows none either.
    gs->levelDealSeed.reset();
    if (gs->levelHeader) gs->levelHeader->active = false;
    gs->resetGame(seed, true);
    if (!gs->isWeeklyChallenge && gs->saveRestore) {
        gs->isDailyChallenge = false;
        gs->saveRestore->restartFor(seed, false);
    }
}
