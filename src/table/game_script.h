#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/hooks.h"
#include "platform/analytics.h"
#include "platform/engine.h"
#include "platform/task.h"
#include "solver/position.h"
#include "table/card.h"
#include "table/map_link.h"
#include "table/pile.h"
#include "table/game_stats.h"
#include "table/save_restore.h"

class MapLink;
class RemoteSettings;
class DragCard;
class TwentyOneDir;
class Backend;
class FacebookInterface;
class FrameMarker;

// The table's central controller: cards, piles, game state and frame loop.
class GameScript {
public:
    enum class GameState : int32_t { playing = 0, pausing = 1, overlaid = 2, stats = 3, rules = 4, gameover = 5, gamewon = 6, gameSelect = 7 };
    enum class MouseMode : int32_t { MouseModeUp = 0, MouseModeDrag = 1, MouseModeDown = 2, MouseModeDisabled = 3, MouseModeWaiting = 4 };

    // Dialogs that stop the table's frame loop while shown.
    enum BlockingDialog { BuyGems, ReturnToGame, Options, HintUndoAllowance, SkipLevelVideo, TwentyOne, BlockingDialogCount };

    explicit GameScript(plat::Engine& engine);
    ~GameScript();

    static GameScript* instance;

    plat::Engine& engine;
    plat::Analytics* analytics;
    MapLink* cs = nullptr; // the level map (calendarScript), above the table

    // Table.
    std::unique_ptr<pileDeck> deckPile;
    std::unique_ptr<pileWaste> wastePile;
    std::array<std::unique_ptr<pileTable>, 7> tablePile;
    std::array<std::unique_ptr<pileSuit>, 4> suitPile;
    std::unique_ptr<pileDrag> dragPileOwner;
    std::vector<std::unique_ptr<Card>> cards;
    std::vector<Card*> cardList;
    std::vector<std::string> cardSprites;
    Hud hud;
    std::shared_ptr<SaveRestore> saveRestore;
    std::array<plat::Vec3, 4> suitePilePositionsPortrait{{{-150, 200, -0.01f}, {-100, 200, -0.01f}, {-50, 200, -0.01f}, {0, 200, -0.01f}}};
    std::array<std::string, 4> suitPileNames{{"PileDiamond", "PileHeart", "PileSpade", "PileClub"}};

    // Seeds.
    int32_t seed = 0;
    std::vector<int32_t> winningGames;
    std::vector<int32_t> winningTurns;
    int32_t autoplaySeed = 0;
    bool verifyAutoplay = false;
    float firstTimeDelay = 0.1f;

    // State and frame loop.
    GameState gameState = GameState::playing;
    GameState nextGameState = GameState::playing;
    GameState statsSavedGameState = GameState::playing;
    GameState rulesSavedGameState = GameState::playing;
    MouseMode mouseMode = MouseMode::MouseModeUp;
    int32_t mouseFire = 0;
    plat::Vec2 mousePos, orgMousePos, glassDelta;
    plat::Ray vRay;
    bool bShowRay = false;
    plat::Vec3 screenPoint;
    float timer = 0;
    float timerInterval = 0.5f;
    float actualTime = -1;
    int32_t score = 0;
    int32_t oldScore = -1;
    int32_t moves = 0;
    bool isUpdateNeccessary = false;
    bool hasFacedownCard = false;
    bool hasTablePileCard = false;
    bool isGameWon = false;
    bool canAutocomplete = true;
    bool didPromptAutocomplete = false;
    bool isInAutocomplete = false;
    int32_t autocompleteCount = 0;
    static constexpr int32_t autocompleteDelay = 7;
    bool rewardWithCrownUnlock = false;
    bool shouldUseGoldSkip = false;
    bool shouldSkipWinScreen = false;
    bool debugTesting = false;
    // The developer's instant win (Q) answers only when the program was
    // started with its debug option: a win it records is a real one.
    bool debugKeys = false;
    bool hasTimeBonus = false;
    bool hasDraw1 = true;
    bool hasUndo = false;
    bool isDailyChallenge = true;
    // The seed of the level's or challenge's deal when one was dealt (or
    // resumed); a win is the level's only while that deal is on the table.
    std::optional<int32_t> levelDealSeed;
    bool levelOnTable() const { return levelDealSeed && *levelDealSeed == seed; }
    bool isWeeklyChallenge = false;
    int32_t weeklyChallengeIndex = 0;
    bool autoplay = false;
    bool oldAutoplay = false;
    int32_t deckSet = 1;
    int32_t cardsToDraw = 1;
    bool redrawAllowed = true;
    bool shouldUpdateSetCardsToDraw = true;
    bool changedSetCardsToDrawThisRound = false;
    std::string tutorialKey = "tutorial_shown_c";
    // Hint state: seconds to the next display (10000: none pending), displays
    // left, the candidates of this position (none: not searched yet) and the
    // first of them, or the stock's top card.
    float hintTimer = 10000;
    int32_t hintCount = 0;
    static constexpr int32_t maxHintCount = 3;
    std::optional<std::vector<Card*>> hintList;
    Card* hintCard = nullptr;
    // Each display also outlines the first candidate (with the run above it)
    // and the pile a tap would send it to, for about a second.
    std::unique_ptr<FrameMarker> hintSourceMarker, hintTargetMarker;
    static constexpr float hintMarkSeconds = 1.2f;
    // The pile the tap order would move the card (and its run) to, or null.
    Pile* tapTarget(const Card* card) const;
    void markHint();
    float masterVolume = 1;
    bool returningFromGame = false;
    bool wasJustShownRewardedVideo = false;
    bool exitingFromJustReturning = false;
    // The player moved on from a win or the challenges: a pending review
    // request is dropped.
    bool hasMovedOnDontShowAppRate = false;
    bool hasShownTutorial = false;
    // Self-play: wins so far, the next candidate to try, recycles since a
    // face-up card was last played, games dealt (each ends its frame) and
    // steps taken (a pass without one ends the frame).
    int32_t autoplayWinCount = 0;
    int32_t autoplayChoice = 0;
    int32_t autoplayDrawPileWrapped = 0;
    int32_t autoplayGamesStarted = 0;
    int64_t autoplaySteps = 0;
    // Map and shell values the constructor sets for their owners.
    GameState calendarGameState = GameState::gameSelect;
    float calendarAlpha = 1;
    // The map's opacity has one fade at a time, whoever asks: a new fade or
    // a set stops the one running, so the latest request decides where it
    // ends. Fades run on unscaled time (dialogs stop the game's).
    void fadeCalendarAlpha(float to, float seconds);
    void setCalendarAlpha(float alpha);
    plat::TweenRef calendarAlphaFade;
    float origYPos = -1;
    float winDialogScore = 0;

    // Screens and dialogs built by the scene builder.
    plat::SceneObject* debugImage = nullptr;
    plat::SceneObject* autoCompleteDialog = nullptr;
    plat::SceneObject* winDialog = nullptr;
    plat::SceneObject* levelHeader = nullptr;
    plat::SceneObject* retryMenu = nullptr;
    plat::SceneObject* movesOverlay = nullptr;
    plat::SceneObject* portraitMenu = nullptr;
    plat::SceneObject* landscapeMenu = nullptr;
    plat::SceneObject* landscapeMenuRight = nullptr;
    plat::SceneObject* pauseTable = nullptr;
    // What the scene sets before any layout, put back for the proportions
    // the layout leaves alone; and the interface held at the screen's top or
    // bottom edge (object, its distance from that edge in canvas units), as
    // a phone's anchors do on screens taller than the canvas.
    struct SceneLayout {
        float orthographicSize = 360;
        plat::Vec3 menuScale{1, 1, 1};
        float menuY = 0, pauseY = 0;
        std::vector<std::pair<plat::SceneObject*, float>> top, bottom;
    } sceneLayout;
    // Where interface placed at `canvasY` over the map sits over the table:
    // at the same distance from the screen's top edge, where the table's
    // top row begins on a screen taller than the canvas.
    float topOverTableY(float canvasY) const;
    // Places interface of the top band (canvas position as over the map)
    // over the table: at topOverTableY in a portrait window; in a wide one
    // in the information column beside the table, scaled to its width.
    void placeOverTable(plat::SceneObject* o, plat::Vec3 canvasPos) const;
    plat::SceneObject* leftHandedToggle = nullptr;
    plat::SceneObject* draw1Toggle = nullptr;
    plat::SceneObject* draw3Toggle = nullptr;
    plat::SceneObject* startGameDraw1Toggle = nullptr;
    plat::SceneObject* startGameDraw3Toggle = nullptr;
    plat::SceneObject* skipAheadDraw1Toggle = nullptr;
    plat::SceneObject* skipAheadDraw3Toggle = nullptr;
    std::array<plat::SceneObject*, BlockingDialogCount> blockingDialogs{};

    // The table's calls up to the layers above: each asks one owner, set
    // when that owner is built (the program's assembly for the rest). An
    // unset hook does nothing, or answers as its comment says. `set` lists
    // them so the assembly can be checked for one it left unset.
    struct Hooks {
        plat::HookSet set;
        // Celebrations: clear the won cards off the table.
        plat::Hook<void()> onClearCardsFromTable{set, "onClearCardsFromTable"};
        // Shell: the tutorial of the first run.
        plat::Hook<void()> onShowTutorialFirstRun{set, "onShowTutorialFirstRun"};
        // Shell: the new-game/restart menu.
        plat::Hook<void()> onShowGameResetMenu{set, "onShowGameResetMenu"};
        // The menu's hint command: giveHint (set by the table) unless a screen replaces it.
        plat::Hook<void()> onShowHint{set, "onShowHint"};
        // The statistics: add up a finished game (the table's own unless replaced).
        plat::Hook<void(bool won, int time, int moves, int score, bool hadUndo, int seed, bool draw1)> onAccumulateStats{set, "onAccumulateStats"};
        // The statistics: write them (the table's own unless replaced).
        plat::Hook<void()> onSaveStats{set, "onSaveStats"};
        // Accounts: send a finished game to the backend.
        plat::Hook<void(int type, int score, int moves, int time, int seed)> onSendGameOver{set, "onSendGameOver"};
        // Win dialog: it has been shown.
        plat::Hook<void()> onWinDialogShow{set, "onWinDialogShow"};
        // Self-play: a win, once its line is written and before the next deal (seed, moves, undos still its own).
        plat::Hook<void()> onAutoplayWin{set, "onAutoplayWin"};
        // Map: show itself from the win screen.
        plat::Hook<void()> onShowCalendarFromWinScreen{set, "onShowCalendarFromWinScreen"};
        // Outreach: the store's review prompt.
        plat::Hook<void()> onStoreReview{set, "onStoreReview"};
        // Challenges: has a saved challenge game run out of time (unset: never); such a game is not resumed.
        plat::Hook<bool(const SaveRestore&)> IsDailyChallengeAndItHasDailyChallengeExpired{set, "IsDailyChallengeAndItHasDailyChallengeExpired"};
        // Accounts: sign out.
        plat::Hook<void()> onLogOut{set, "onLogOut"};
        // Economy: undos unlocked by the daily reward.
        plat::Hook<bool()> hasUnlockedUndos{set, "hasUnlockedUndos"};
        // Economy: an unlimited hints-and-undos period bought with gems runs.
        plat::Hook<bool()> hasUnlimitedHintsUndos{set, "hasUnlimitedHintsUndos"};
        // Economy: the allowance has an undo left.
        plat::Hook<bool()> canUseUndo{set, "canUseUndo"};
        // Economy: spend an undo from the allowance.
        plat::Hook<void()> useUndo{set, "useUndo"};
        // Economy: refresh the counts on the hint and undo buttons.
        plat::Hook<void()> updateTextForHintUndoButton{set, "updateTextForHintUndoButton"};
        // Economy: set out the hint counter for a new deal.
        plat::Hook<void()> ShowHideHintContainer{set, "ShowHideHintContainer"};
        // Economy: set out the undo counter and the period pill for a new deal.
        plat::Hook<void()> ShowHideUndoContainer{set, "ShowHideUndoContainer"};
        // Economy: hints unlocked by the daily reward.
        plat::Hook<bool()> hasUnlockedHints{set, "hasUnlockedHints"};
        // Economy: spend a hint from the allowance; false when none is left.
        plat::Hook<bool()> useHint{set, "useHint"};
        // Economy: an unlimited-lives period runs.
        plat::Hook<bool()> hasUnlimitedLives{set, "hasUnlimitedLives"};
        // Economy: the lives dialogs are up.
        plat::Hook<bool()> livesDialogsShown{set, "livesDialogsShown"};
        // Economy: the lives dialogs for a restart, or for leaving to the map.
        plat::Hook<void(bool exitToMap)> showingOutOfLivesMenu{set, "showingOutOfLivesMenu"};
        // Shell: a replay starts the level's time again for the return prompt.
        plat::Hook<void()> SetTimeOfStartOfGameToShowReturnPrompt{set, "SetTimeOfStartOfGameToShowReturnPrompt"};
        // Map: show itself on leaving a level.
        plat::Hook<void()> onShowCalendar{set, "onShowCalendar"};
    } hooks;

    // The accounts' service objects, created at start-up (null before), and
    // sign-out (hooks.onLogOut), which the accounts supply.
    static Backend* backend;
    static FacebookInterface* facebookInterface;
    void LogOut() {
        if (hooks.onLogOut) hooks.onLogOut();
    }

    // What other layers build and leave on the table for one another, by
    // the layer that leaves it; the table itself reads none of it.
    struct LeftByOtherLayers {
        // Twenty One: its controller (the ads reach it here) and card canvas
        // once built (its screen is blockingDialogs[TwentyOne]).
        struct {
            TwentyOneDir* twentyOneUI = nullptr;
            plat::SceneObject* twentyOnePiles = nullptr;
        } twentyOne;
        // The economy: the gem counter it keeps current (null: not built).
        struct {
            plat::SceneObject* gemTitleLabel = nullptr;
        } economy;
        // The map: its skip prompt's gem labels, which the wallet keeps current.
        struct {
            plat::SceneObject* gemTitleForSkipDialog = nullptr;
            plat::SceneObject* gemCostForSilverSkipDialog = nullptr;
            plat::SceneObject* gemCostForGoldSkipDialog = nullptr;
        } map;
    };
    LeftByOtherLayers leftBy;

    // The trophy screen scrolls with the pointer while it is shown.
    bool trophyScreenShown = false;
    plat::Vec2 trophyScroll;

    // The tunable numbers, once the hosted services are up (null before).
    RemoteSettings* remoteSettings = nullptr;
    // The one remote-settings fetch of a start; completes after its
    // continuation has queued the main-thread refresh. A faulted task when
    // no remote settings are attached.
    plat::Task<void> InitializeRemoteConfig();

    // Statistics of both draw modes and their pages.
    GameStats stats;
    GameStatsInfo& gameStatsDraw1 = stats.gameStatsDraw1;
    GameStatsInfo& gameStatsDraw3 = stats.gameStatsDraw3;
    std::unique_ptr<GameStatsPages> statsPages;
    void accumulateDraw1(bool didWin, int32_t time, int32_t moves, int32_t score, bool hadUndo, int32_t seed);
    void accumulateDraw3(bool didWin, int32_t time, int32_t moves, int32_t score, bool hadUndo, int32_t seed);
    void saveGameStats() { stats.saveGameStats(); }
    void loadGameStats() { stats.loadGameStats(); }
    void resetGameStats() { stats.resetGameStats(); }
    void showStats();
    void showRules();
    void closeRules();
    // The immediate-mode pages, drawn in the GUI pass.
    void OnGUI();

    // Lifecycle.
    void Start();
    void Update();

    // Timers and the main-thread queue: the engine's main lane, which the
    // frame loop drains (not while a blocking dialog is shown). With an
    // owner, an action still waiting when the owner ends is dropped.
    void RunAfter(float delay, std::function<void(void*)> del);
    void RunOnMain(std::function<void()> action, plat::Lifetime::Guard owner = {});
    void RunOnMainAfter(float delay, std::function<void()> action, plat::Lifetime::Guard owner = {});

    // Cards, deal and seeds.
    void createPiles();
    void generateCards();
    void loadWinningGames();
    void loadWinningGamesFrom(const std::string& text);
    void shuffleCards(int32_t s);
    void distributeCards(bool doAnimation);
    void resetGame(int32_t s, bool createSaveRestore);
    void resetGame();
    void WinningDeals();
    void playDailyChallenge(int32_t index, const std::string& levelString);
    void restartGame();
    void restartGameFromMenuButton();
    void destroyCurrentGameData();
    void initGame();
    int32_t nextAutoplaySeedValue();
    void setCardDeck(int32_t deck);
    void updateCards(bool forcePosition);
    void fireUpdate() { isUpdateNeccessary = true; }

    // Frame loop pieces.
    void pauseGame();
    void forceUpdateHUD();
    void showAutoCompleteDialog();
    void hideAutoCompleteDialog();
    void autoCompleteTapped();
    void manualCompleteTapped();
    void ToggleDebugImage(bool wantsActive);
    void clearCardsFromTable();
    // "MyFirstWin" / "MyFirstSkip" = 17 in the protected store, once.
    void markFirst(const std::string& key);
    bool isBlocked() const;
    void setDialogShown(BlockingDialog d, bool shown);

    // Moves (pointer pipeline).
    void handleGameClicks();
    bool getOverThings(const plat::Ray& ray, Pile*& hitPile, Card*& hitCard);
    bool getTargetPile(plat::SceneObject* hitGameobject, Pile*& destinationPile, Card*& destinationCard);
    Pile* getPile(const plat::SceneObject* hitGameobject);
    void alterScore(int32_t _score, plat::Vec3 position = {});
    void alterMoves(int32_t numberOfMoves);
    void allowRedraw(bool allowed) { redrawAllowed = allowed; }
    bool isRedrawAllowed() const { return redrawAllowed; }
    void resetHint();
    // The scale shake of a refused press or tap.
    void shakeCard(Card* card);
    bool isSuitPile(const Pile* p) const;
    bool isTablePile(const Pile* p) const;
    // A whole tap on a card outside a pointer gesture (the right button, a
    // key): the tap order, or with a target that pile alone; written to the
    // saved game like a release. True when the card moved.
    bool tapCard(Card* card, Pile* target = nullptr);
    // The desktop pointer: a double-click's second press is swallowed when
    // its first one tapped a card (one move, never two); a pick-up shape
    // over what can be picked up.
    static constexpr double doubleClickSeconds = 0.5;
    double lastCardTapAt = -1;
    plat::Vec2 lastCardTapPos;
    bool pressSwallowed = false;
    // A card the pointer can pick up (or the stock it can draw from) lies
    // under the window pixel.
    bool canPickUpAt(plat::Vec2 screen);
    void updatePointer();

    // Stock and waste.
    void drawCard(int nCards);
    void turnDeck();
    void unturnDeck();
    // The recycle command: the stock is empty, no cards are held and the
    // waste has something to turn back.
    bool canRecycle() const;
    void recycleWaste(bool startClock);
    void animateWastePile(bool abortAnimations, Card* skipCard);
    void setCardsToDraw(int32_t amount);
    void setCardsToDrawOptionsScreen();
    void setCardsToDrawFromInitGameScreen();

    // Undo. The allowance and the unlocks have their own owners; until they
    // are attached (unset hooks) every undo is free.
    void undo();

    // "Is this deal still winnable?": the position on the table is solved on
    // the engine's background timers (a budget of about a second) and the
    // answer ("Yes — N moves", "No", "Can't tell") comes back on the main
    // thread. It costs nothing and changes no statistic.
    void askWinnable(std::function<void(const std::string& answer)> done);
    static constexpr int winnableBudgetMs = 900;
    // "Smart hints" (an option, off by default): a granted hint first asks
    // the solver (same background work, a small budget) and, when the
    // position is winnable, shows the first action of the winning line;
    // else, or when no answer has come within smartHintWaitSeconds, the
    // candidate search's hint. The allowance is spent as for any hint.
    static constexpr const char* smartHintsKey = "smartHintsToggleOn";
    static constexpr int smartHintBudgetMs = 300;
    static constexpr float smartHintWaitSeconds = 0.5f;
    bool smartHintsOn();
    // The background half of a smart hint: the first action of a winning
    // line of the position, none when the budget finds none.
    static std::optional<solver::Step> smartHintStep(const solver::Position& p);
    // The pile the hint outlines as the destination: the winning line's for
    // a smart hint, else where a tap would send the card.
    Pile* hintTarget() const;
    // "Winnable deals only" (an option, off by default): a random game's
    // seed is drawn until the solver proves one winnable within
    // winnableDealBudgetMs, at most winnableDealTries seeds, else the last
    // one drawn is dealt. Each seed is solved on the background work and the
    // old deal stays until the answer; any other deal drops the draw.
    static constexpr const char* winnableDealsKey = "winnableDealsToggleOn";
    static constexpr int winnableDealBudgetMs = 200;
    static constexpr int winnableDealTries = 10;
    bool winnableDealsOn();

    // Hints. The allowance has its own owner; until it is attached (unset
    // hooks) every hint is free. hasUnlimitedHintsUndos serves both.
    void giveHint();
    void showHint();
    bool checkCardForSuitHint(Card* card);
    bool checkCardForTableHint(Card* card);
    bool kingNeedsColumn() const;

    // Lives. A level game with moves made costs a life to restart or leave
    // unless an unlimited period runs; the lives dialogs take the player
    // through it. Unset hooks: restarting and leaving are free.
    // Leaving the level for the map: free, or through the lives dialogs.
    void exitGameFromRetryMenuButtonSelected();
    bool gameCostsLife() const;
    // Back to the map: the game in progress is discarded.
    void returnToCalendar();

    // The fixed social app events.
    void LogVeryImportantEventFirstVelmarkWon(const std::string& description);
    void LogVeryImportantLaterEventWinLevel10();
    void LogAchieveLevelEvent(const std::string& level);
    void LogLevel_completeEvent(const std::string& level_name);
    void FBTrackGenericEvent(const std::string& eventName);

    // Self-play: a depth-first search over the hint candidates that
    // backtracks with undo (game_script_autoplay.cpp).
    void autoplayStep();
    bool popAutoplay();
    // Deals the next self-play seed as a game of its own.
    void startAutoplaySeed();
    void autoplayWon();
    static constexpr int32_t autoplayMoveCap = 1500;

    // Layout.
    void UsePortraitLayout();
    // A window wider than it is tall: the table sized by the window's
    // height, the menu bar at the side (right, or left when left-handed),
    // the top band's interface in a column on the other side.
    void UseLandscapeLayout();
    // The one of the two the window's shape asks for, once a frame; the
    // cards are laid out again only when it moved what they lie on, or
    // while tweens run (a card placed at an animation's end).
    void applyLayout();
    bool usesLandscapeLayout() const;
    // The wide layout's numbers for the current window: camera, and the two
    // side columns in canvas units (centre x, width) with the scale `k` of
    // interface moved into them.
    struct LandscapeGeometry {
        float orthographicSize = 246, cameraY = -2;
        // k: the information column's scale; spread: how far its band's
        // pieces stand apart across it (1: as over the map).
        float infoX = 0, menuX = 0, columnW = 0, k = 1, spread = 1;
        float tableStep = 54;
    };
    LandscapeGeometry landscapeGeometry() const;
    // The band's children drawn closer together across the column (spread
    // below 1) or back at their own places (1).
    struct SpreadX {
        float own = 0, applied = 0;
    };
    mutable std::map<const plat::SceneObject*, SpreadX> spreadX_;
    void spreadChildren(plat::SceneObject* o, float spread) const;
    // What the cards' places follow: the piles and the camera.
    using LayoutStamp = std::array<plat::Vec3, 15>;
    LayoutStamp layoutStamp() const;
    LayoutStamp layoutStamp_{};
    bool layoutTweensRan_ = false;
    // The window size the table was last laid out for.
    int laidOutWidth_ = -1, laidOutHeight_ = -1;
    bool isIphoneX() const;
    void updateForLeftRightHand();
    void refreshDrawToggles();
    // Screen rectangle (pixels, top-left origin) of an object's first rectangle.
    plat::Rect GetScreenRect(const plat::SceneObject& obj) const;
    static plat::Rect toScreenRect(plat::Rect rect);
    // Integer scale of the immediate-mode screens.
    int retina = 1;
    static int retinaFor(int screenWidth, int screenHeight);

    // Sounds.
    void playSoundEffect(const std::string& effect, bool looping, float volume);
    void playCardFlick();
    void updateForMuteSounds();

    static std::string timeString(int32_t seconds);

    // Helpers of our own.
    bool inAutoplayOrReplay() const;
    plat::ObjectRef instantiate(const std::string& prefab, const std::string& name);
    Pile* pileByIndexCode(int code);
    uint8_t pileCode(const Pile* p) const;
    std::vector<Pile*> allPiles();
    // The twelve piles and the drag pile hold every card exactly once.
    bool tableIsConsistent(std::string* why = nullptr) const;
    std::string levelText() const;
    void setHudText(plat::SceneObject* t, const std::string& s);

private:
    std::vector<Card*> hintListStorage_; // hintList's storage between searches
    // Smart hints: the answer that may still change the hint (any move and
    // any search bump it), and the line's destination once shown.
    int smartHintAsk_ = 0;
    Pile* smartHintTarget_ = nullptr;
    void askSmartHint();
    void pulseStockPlace();
    void takeSmartHint(int ask, std::optional<solver::Step> first);
    // Winnable deals: the draw an answer belongs to (any deal bumps it).
    int dealAsk_ = 0;
    int32_t randomSeed();
    void dealRandom(int32_t s);
    void drawWinnableDeal(int triesLeft);
    plat::Vec2 pointerCheckedAt_{-1, -1};
    // The cards moved since the pointer's last look-up, and what it set.
    bool pointerRecheck_ = true;
    plat::Engine::Pointer pointerSet_ = plat::Engine::Pointer::Arrow;
    void frameLoopPlaying();
    void playingStep();
    void winBranch();
    void otherStateWork();
    void scrolling();
    void buildScene();
    bool frameLoopPlayingOnce();
    // The steps of frameLoopPlayingOnce, in its order.
    void stepReplayOrPointerAndClock(float dt, int32_t& game);
    void handleDeveloperKeys();
    void stepScoreDisplay();
    void stepClockText();
    void refreshCardsIfNeeded();
    void stepAutomaticCompletion(pileDrag* drag);
    void autocompleteNextCard(pileDrag* drag);
    bool takeWinWhenDone();
    bool selfPlayGoesOn(int32_t game, int64_t steps);
    void stepHintTimer(float dt, pileDrag* drag);
};
