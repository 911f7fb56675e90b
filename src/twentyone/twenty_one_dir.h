#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine.h"
#include "platform/hooks.h"
#include "platform/lifetime.h"
#include "table/game_script.h"
#include "twentyone/bj_card.h"
#include "twentyone/twenty_one_rules.h"

class TwentyOneIntroTutorialView;
class calendarScript;

// The Twenty One controller: rules, streaks and the day's rewards, and the
// screen that shows them. Its frame step, queue and timers only act while
// its screen is switched on.
class TwentyOneDir {
public:
    using GameStates = twentyone::GameStates;

    // What the controller reaches beside and below it. An unset hook does
    // nothing (or answers "" / 0 / false).
    struct Hooks {
        plat::HookSet set;
        // The day's name, the prefix of every stored value (challenges).
        plat::Hook<std::string()> dailyChallengeName{set, "dailyChallengeName"};
        // The day's gem total for the challenges' record of the day.
        plat::Hook<void(const std::string& name, int gems)> SetGemsForTwentyOneForName{set, "SetGemsForTwentyOneForName"};
        // Credits the wallet with its server copy (economy).
        plat::Hook<void(int amount)> AddGemsSyncToServer{set, "AddGemsSyncToServer"};
        // The wallet's balance (economy).
        plat::Hook<int()> NumGemsAvailable{set, "NumGemsAvailable"};
        // Whether the double-gems video can be shown (ads).
        plat::Hook<bool()> CanShowDoubleGemsForTwentyOneRewardedVideo{set, "CanShowDoubleGemsForTwentyOneRewardedVideo"};
        // Shows the double-gems video (ads).
        plat::Hook<void()> ShowDoubleGemsForTwentyOneRewardedAd{set, "ShowDoubleGemsForTwentyOneRewardedAd"};
    };

    explicit TwentyOneDir(GameScript& gs);
    // The day's name and gem record from DailyWeeklyChallengeManager, the
    // wallet from InventoryManager (set on making).
    void useDefaultHooks();
    ~TwentyOneDir();
    TwentyOneDir(const TwentyOneDir&) = delete;
    TwentyOneDir& operator=(const TwentyOneDir&) = delete;

    GameScript& gameScript;
    plat::Engine& engine;
    Hooks hooks;

    // Its lane of the engine's main queue: timers post there, the frame
    // step drains it while the screen is live.
    const plat::MainQueue::Lane mainLane;
    static constexpr const char* last_twenty_one_appendage = "last_won_twenty_one";
    static constexpr const char* tutorialKey = "twentyone_tutue_complete";

    // Model.
    std::vector<std::unique_ptr<BJCard>> cardOwner;
    std::vector<BJCard*> cardList;
    std::vector<BJCard*> cards; // the stock; dealt from index 0
    std::vector<BJCard*> playerHand, dealerHand;
    GameStates gameState = GameStates::GameStateUnknown;
    GameStates oldGameState = GameStates::GameStatePlaying;
    int32_t randomSeed = 0;
    int32_t numCardsToEndOn = 3;
    int32_t maxLevels = 10;
    int32_t handScoreVal = 0;
    int32_t currentStreakIntVal = 0;
    int32_t currentStreakInt = 0;
    int32_t highestStreak = 0;
    int32_t totalEarned = 0;
    bool didLose = false;
    bool wantsToUpdateLevel = false;
    bool wantsToShowGemsAwardAtEndOfStreak = false;
    bool weHave21 = false;
    bool hasFinishedDealingTwoCards = true;
    bool canHitAgain = true;
    // The hand was ended by a Stay: Hit and Stay are refused until the next.
    bool handStayed = false;
    bool gameHasBegun = false;
    bool allowStart = false;
    // The last result text ("" while the hand goes on).
    std::string lastResult;

    // Screen switched on (the controller's enabled flag).
    bool isEnabled() const { return enabled_; }
    void OnEnable();
    void Update();

    // Player actions.
    void LetsGO();
    void TapHit();
    void TapDealerHit();
    void TapDeal();
    void CollectGemsFromFinalWinScreen();
    void DoubleGemsForTwentyOneFromAd();

    // Screen operations.
    // Switches the screen on: container, cards and controller (the map's
    // way in, which also fades the map out).
    void Show();
    // Makes this the map's Twenty One screen (calendarScript::showTwentyOne).
    void attachToMap(calendarScript& map);
    void Exit();
    void ExitGameFromWinScreen();
    void KeepPlayingFromWinScreen();
    void DoubleClicked();
    void CloseWinScreen();
    void RefreshGems();
    void ShowTutorial();

    // Queries.
    int playerHandScore() const;
    int dealerHandScore() const;
    int GetGemAmountForCurrentStreak() const;
    bool ShouldShowFinalWinScreen() const;
    int GetCurrentLevel() const;
    int GetGamesCompleted() const;
    bool cardsAreAnimating() const;
    bool imagesLoaded() const { return cardSprites.size() == 52; }
    bool tutorialDone() const;

    // Rules steps.
    void generateCards();
    void resetGame();
    void shuffleDeck();
    void deal();
    void startHand();
    // Moves cards[0] to the hand face up; opening: one of the two first cards.
    void dealCard(std::vector<BJCard*>& hand, bool opening);
    void doDraw();
    void doStay();
    void UpdateHandScoreManually();
    // The evaluation itself (the queued step runs it with playerHandScore()).
    void evaluate(int p);
    std::string handScoreString(int p, bool bust);
    void EndingHandForTooFewCards();
    void clearHand();
    void clearTable();
    void IncreaseGamesPlayed();
    void IncreaseCurrentLevel();
    void SetMaxLevelsFromRemote();
    void ShowGemStreakWithStreakAmount();
    void ShowFinalWinScreenIfReady(bool delay);
    void CollectGems();
    void RefreshUI();

    // Deferred work: a timer posts the action into the lane.
    void RunOnMainAfter(float delay, std::function<void()> action);

    // Per-day keys.
    std::string dayName() const;
    // A new server day while the screen is open: the day's values are read
    // from its own keys (every day starts from zero).
    void followDay();
    std::string key(const char* suffix) const { return dayName() + suffix; }

    // Presentation: the objects the screen is made of.
    plat::SceneObject* twentOneContainer = nullptr;
    plat::SceneObject* canvas = nullptr; // twentyOnePiles: parent of the cards
    plat::SceneObject *deckPlaceholder = nullptr, *playerPlaceholder = nullptr, *dealerPlaceholder = nullptr, *offscreenPlaceholder = nullptr;
    plat::SceneObject *gameStats = nullptr, *exitGUI = nullptr, *infoButton = nullptr;
    plat::SceneObject *letsGoButton = nullptr, *hitText = nullptr, *stayText = nullptr, *dealText = nullptr, *dealButtonText = nullptr;
    plat::SceneObject *collectGemsButton = nullptr, *gameOverKeepPlayingButton = nullptr, *gameOverExitButton = nullptr,
                      *gameOverCollectGemsButton = nullptr, *centerContinue = nullptr, *rightContinue = nullptr, *doubleGems = nullptr;
    plat::SceneObject *score = nullptr, *bestStreakText = nullptr, *handScore = nullptr, *player_count_title = nullptr, *player_count = nullptr,
                      *dealer_count_title = nullptr, *dealer_count = nullptr, *currentLevelText = nullptr, *currentLevelBarProgressText = nullptr,
                      *gemsEarnedText = nullptr, *GemsEarnedCollectedLabel = nullptr, *gemsStreakTitleText = nullptr, *gemStreakWinAmountText = nullptr,
                      *winScreenGemLabel = nullptr, *winScreenLevelLabel = nullptr, *totalGemsWonWinScreen = nullptr, *gameOverInventoryGemCount = nullptr;
    plat::SceneObject *currentLevelBar = nullptr, *lossBadge = nullptr, *dealerWin = nullptr, *playerWin = nullptr, *dealerLoss = nullptr,
                      *playerLoss = nullptr, *resultBanner = nullptr, *gemStreakImage = nullptr, *gameOverGemImageItem = nullptr, *bgOverlay = nullptr,
                      *bgOverlayLogo = nullptr;
    plat::SceneObject *gemsWonScreen = nullptr, *gameOverScreen = nullptr;
    std::unique_ptr<TwentyOneIntroTutorialView> twentyOneIntroTutorial;
    std::vector<std::string> cardSprites;
    float masterVolume() const { return gameScript.masterVolume; }

    // Layout.
    float deckXStep = -30, deckZStep = -0.1f;
    float showHideOrigY = 0, showHideNewY = 0;
    float resultBannerRestingPosition = 0, resultBannerOffScreenPosition = 0, resultDealRestingPosition = 0;

    // Animation state.
    bool animatingShowHide = false, animatingHide = false, hidigBanner = false, bannerShowing = false, hasShownDealButton = false;
    int numFrameCount = 0;
    int currentCardCount_player = 0, currentCardCount_dealer = 0, toCardCount_player = 0, toCardCount_dealer = 0;
    bool shouldAnimateCollectionOfGems = false;
    int numGemFrameCount = 0, wonGemsStart = 0, inventoryEndGemCount = 0, currentInventoryAmount = 0;
    bool waitUntil400 = false;
    int frameParity = 0;

    void ShowHitStay(bool show, bool shortDelay);
    void ShowBanner();
    void HideBanner();
    void delayShowingDealButton(bool longDelay);
    void HideDealerUI();
    void ShowDealerUI();
    void ShowWinGemsOveraly();
    void ShowFinalWinScreen(bool offerCollect);
    void UpdateLevelProgressInfo();
    void showHands(bool show);
    void showResult(const std::string& result);
    void playSound(const std::string& clip, const std::string& source = "effect");
    void logEvent(const std::string& name);
    void logEvent(const std::string& name, const std::string& param, int value);

private:
    // Makes the screen's objects: nodes, labels, images, buttons.
    struct ScreenMaker;
    // The screen's objects, built once with the controller.
    void buildScreen();
    void buildContainer();
    void buildProgressPanel(const ScreenMaker& make);
    void buildCardCanvas(const ScreenMaker& make);
    void buildCountsAndBadges(const ScreenMaker& make);
    void buildResultAndChoices(const ScreenMaker& make);
    void buildCoverAndWayIn(const ScreenMaker& make);
    void buildStreakOverlay(const ScreenMaker& make);
    void buildFinalScreen(const ScreenMaker& make);
    void hideFinalScreen();
    void hideStreakOverlay();
    void resetBannerAndButtons();
    void setEnabled(bool on);
    // Takes the hand's state and streak step when the hand is being played;
    // false (nothing changed) otherwise.
    bool advanceHand(twentyone::Result r);
    void win(twentyone::Result r);
    void loss(twentyone::Result r);
    bool stockTooShort() const;
    void setDealLabel(const std::string& text);
    void slideHitStay(float toY, float duration, plat::Ease ease, float delay, std::function<void()> done);
    void killHitStay();
    // Wraps deferred work so that it does nothing once the controller is
    // gone or the entry it belongs to has ended.
    std::function<void()> guarded(std::function<void()> fn);
    void loadDay();
    // The ended streak's gems into the day's total (when it earns; the
    // total is stored either way); true when it earned.
    bool creditStreak();
    void showStreakGems();
    bool enabled_ = false;
    // The day whose values the controller holds.
    std::string loadedDay_;
    int entry_ = 0;
    bool measured_ = false;
    int updateId_ = 0;
    std::vector<plat::TweenRef> hitStayTweens_, bannerTweens_;
    // Lets timers and tweens that end after the controller is gone do nothing.
    plat::Lifetime life_;
};
