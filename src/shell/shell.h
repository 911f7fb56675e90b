#pragma once
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/hooks.h"
#include "platform/engine.h"
#include "platform/push_messaging.h"
#include "table/game_script.h"
#include "table/table_keys.h"

class Shell;

// The privacy-policy consent shown at start until the current policy is
// accepted.
class PrivacyPolicyView {
public:
    static constexpr int policy_reset_int = 6;
    explicit PrivacyPolicyView(Shell& shell) : shell_(shell) {}
    plat::SceneObject* view = nullptr;
    plat::SceneObject* acceptToggle = nullptr;
    plat::SceneObject* acceptButton = nullptr;
    void ToggleAcceptToggle();
    void ContinueButton();
    void linkToPrivacyPolicy();
    bool created = false;

private:
    Shell& shell_;
};

// The three-screen intro tutorial of a first run.
class IntroTutorialView {
public:
    explicit IntroTutorialView(Shell& shell) : shell_(shell) {}
    plat::SceneObject* view = nullptr;
    plat::SceneObject* screen_1 = nullptr;
    plat::SceneObject* screen_2 = nullptr;
    plat::SceneObject* screen_3 = nullptr;
    plat::SceneObject* backButton = nullptr;
    int currentIndex = 1;
    bool created = false;
    void GotToScreen(int index);
    void GoBack();
    void DoneWithTutorial();

private:
    Shell& shell_;
};

// The prompt offering to go on with a restored game.
class ReturnToGameView {
public:
    static constexpr const char* time_key = "time_last_played";
    static constexpr const char* seconds_time_key = "seconds_time_key";
    static constexpr const char* invalidate_challenge_time_key = "time_last_played_challenge";
    explicit ReturnToGameView(Shell& shell) : shell_(shell) {}
    plat::SceneObject* view = nullptr;
    plat::SceneObject* levelInfoText = nullptr;
    void ReturnToGame();
    void ExitGame();

private:
    Shell& shell_;
};

// The five-step rules tutorial.
class TutorialView {
public:
    explicit TutorialView(Shell& shell);
    plat::SceneObject* view = nullptr;
    plat::SceneObject* mainText = nullptr;
    plat::SceneObject* left = nullptr;
    plat::SceneObject* right = nullptr;
    plat::SceneObject* doneButtonText = nullptr;
    int currInstruction = 0;
    std::vector<std::string> instructions;
    bool enabledOnce = false;
    void OnEnable();
    void resetToFirstTutorial();
    void nextTutorial();
    void prevTutorial();
    void updateText();
    void closeDialog();

private:
    Shell& shell_;
};

// The shell around the table: start-up and the application's lifecycle,
// the dialogs and menus, the immediate-mode pass, the trophy screen, the
// daily reminder and push messages, keyboard commands and the window title.
class Shell {
public:
    using GS = GameScript::GameState;
    explicit Shell(GameScript& gs);
    ~Shell();
    Shell(const Shell&) = delete;
    Shell& operator=(const Shell&) = delete;

    GameScript& gs;
    plat::Engine& engine;
    // Play from the keyboard on the table.
    TableKeys tableKeys{gs};

    // Start-up.
    bool isFirstRun = true;
    std::atomic<bool> cloudInitialized{false};
    // The first frame's work, in its order.
    void Start();
    void InitializeCloudAndStart();
    void InitializeCloudComponents();
    void logFirstRun();
    void completeGameStartAfterFade();
    void ShowPrivacyPolicy();
    void ClosePrivacyPolicy();
    void OpenPrivacyPolicy();
    void ShowFirstRunTutorial();
    void HideFirstRunTutorial();
    void ShowResumeGameView(const std::string& levelInfo);
    bool ShouldShowReturnToGamePrompt();
    void SetTimeOfStartOfGameToShowReturnPrompt();
    void HideResumeGameView();
    void ExitFromResumeGameView();
    void returnToCalendar();
    bool isNewDay();
    void OnApplicationPause(bool pauseStatus);
    // A main-thread action after `delay` seconds, in the shell's own lane of
    // the main queue, which runs even while a blocking dialog stops the
    // table's; closed with the shell, so nothing posted there outlives it.
    void runOnMainAfter(float delay, std::function<void()> action);
    plat::MainQueue::Lane mainLane;
    // The remote-settings task of this start (valid once the services are up).
    plat::Task<void> remoteConfigTask;
    // "GameManager" at the first frame: counts starts for the rating prompt.
    void countGameOpen();

    PrivacyPolicyView privacyPolicyView{*this};
    IntroTutorialView introTutorialView{*this};
    ReturnToGameView returnToGameView{*this};
    TutorialView tutorialView{*this};

    // Popups: scale or slide tweens on unscaled time.
    void showPopup(plat::SceneObject* view, std::function<void()> action = nullptr);
    void hidePopup(plat::SceneObject* view, std::function<void()> action = nullptr);
    void showPopupLessMotion(plat::SceneObject* view, std::function<void()> action = nullptr);
    void slideInPopup(plat::SceneObject* view);
    void hideSlideInPopup(plat::SceneObject* view);
    float rewardsProgressRestingXPosition = 0;
    // Opacity of the map screen, tweened on unscaled time.
    void fadeCalendar(float to, float seconds);

    // Dialogs and menus, each saving the state it found.
    GS optionsGameState = GS::playing;
    GS retryGameState = GS::playing;
    GS infoGameState = GS::playing;
    GS tutorialGameState = GS::playing;
    GS dailyChallengePromptState = GS::playing;
    plat::SceneObject* optionsDialog = nullptr;
    plat::SceneObject* retryGameMenu = nullptr;
    plat::SceneObject* moreGamesMenu = nullptr;
    plat::SceneObject* moreGamesButton = nullptr;
    plat::SceneObject* infoView = nullptr;
    plat::SceneObject* leaveGameDialog = nullptr;
    plat::SceneObject* resetMenu_dailyChallengeReplayButton = nullptr;
    plat::SceneObject* mainSkipButton = nullptr;
    plat::SceneObject* challengeSkipButton = nullptr;
    // "Is this deal still winnable?" and, once asked, its answer; an answer
    // for an earlier opening of the menu is dropped.
    plat::SceneObject* winnableButton = nullptr;
    int winnableAsk_ = 0;
    void askWinnable();
    plat::SceneObject* muteSoundsToggle = nullptr;
    // "Smart hints" and "Winnable deals only": their choice goes to the
    // settings the table reads.
    plat::SceneObject* smartHintsToggle = nullptr;
    plat::SceneObject* winnableDealsToggle = nullptr;
    void keepOption(const char* key, bool on);
    plat::SceneObject* signOutButton = nullptr;
    void showOptions();
    // `then` runs once the state is back.
    void closeOptions(std::function<void()> then = nullptr);
    void showGameResetMenu();
    void hideRetryMenu();
    void exitGameFromRetryMenuButtonSelected();
    void newGameKey();
    void showMoreGamesMenu();
    void hideMoreGamesMenu();
    void showInfoView(const std::string& title, const std::string& desc);
    void hideInfoView();
    // Tells the player, in the info view, of a progress file set aside and
    // of saves that fail; a press retries the failed saves. Once a frame.
    void tellAboutSaves();
    bool pointerWasDown_ = false;
    void showTutorialFirstRun();
    void showTutorialView();
    void closeTutorialView();
    void deactivateWinDialog();
    void ShowDailyChallengeAndCalendarFromWinScreen();
    void updateForMuteSounds();
    // The leave-the-game question that stands in for the lives dialogs
    // until they are attached: leaving is confirmed or not.
    void leaveGameConfirmed();
    void leaveGameCancelled();

    // Immediate-mode pass.
    void OnGUI();
    void InitStyles();
    bool stylesBuilt = false;
    plat::GuiStyle trophyStyle;
    bool trophyStyleBuilt = false;
    plat::GuiStyle pausedStyle;
    static int oldTrophyWidth;
    std::string gamePaused = "gamePaused";
    std::string trophyBackground = "Textures/VelmarkGraphics/trophy_background";
    // Trophies.
    plat::SceneObject* trophyView = nullptr;
    plat::SceneObject* trophyHeader = nullptr;
    plat::SceneObject* trophyPlay = nullptr;
    plat::SceneObject* dailyRewardDialog = nullptr;
    std::vector<std::string> castleRewardedItems, castleNotRewardedItems, trophyItems;
    void createAchievmentImages();
    void showTrophyScreen();
    void hideTrophyScreen();
    void showTrophyScreenGUI();
    void updateVelmarkImages(int index, plat::Rect boxRect, plat::Rect imageBoxRect);
    void hideDailyCrownScreen();
    // The list area of the trophy screen (screen pixels) for the current size.
    plat::Rect trophyListArea() const;
    std::pair<float, float> trophyColumn() const;

    // Daily reminder and push messages.
    static constexpr const char* alert_message = "Your daily challenge awaits!";
    plat::SceneObject* notificationOnOffToggle = nullptr;
    plat::SceneObject* timeToRemindTextField = nullptr;
    plat::SceneObject* pickerBackground = nullptr;
    std::string selectedTimeString1 = "N/A";
    int64_t notificationTimeOfDay = 0;
    bool disregardNotificationLaunch = false;
    void SetNotificationToggleToCorrectSetting();
    void updateShowNotifications();
    void showTimePicker();
    void closePickerBackground();
    void turnOnNotificationsFromDialog();
    void SetTimeAsNowForDailyReminder();
    void ScheduleNotificationWithMessage(const std::string& text, int64_t fireDate);
    void OnTokenReceived(const std::string& token);
    void OnMessageReceived(const plat::PushMessage& e);
    void ToggleTokenOnInit();
    // 12-hour clock, two-digit minutes, AM/PM ("7:05 PM").
    static std::string timeText(int64_t ticks);

    // Keyboard commands and the window's title, once a frame.
    void Update();
    // `dialogShown`: dialogOverTable() as the frame found it.
    void handleKeys(bool dialogShown);
    void drawFromStock();
    std::string windowTitle() const;
    // Esc: the open dialog or page closes; on the table the options open.
    bool closeTopmost();
    // Draw order from which a child of the canvas is a dialog over the table.
    static constexpr int kDialogSortOrder = 20;
    // A dialog of any layer is shown over the table: the menu bar and the
    // table's keys wait.
    bool dialogOverTable() const;

    // The shell's calls up to the layers above the table, set by the
    // program's assembly once they are built; unset ones fall back as their
    // comments say. `set` lists them so the assembly can be checked for one
    // it left unset.
    struct Hooks {
        plat::HookSet set;
        // Map: show its screen (re-laid from the game state or not, with its extra dialogs or not).
        plat::Hook<void(bool checkGameState, bool extraDialogs)> showCalendarControl{set, "showCalendarControl"};
        // Map: take no input (true) while the info view is over it.
        plat::Hook<void(bool)> setMapInputDisabled{set, "setMapInputDisabled"};
        // Map: a velmark's crown, 0 unconquered, 1 silver, 2 all gold.
        plat::Hook<int(int velmark)> didCompleteVelmark{set, "didCompleteVelmark"};
        // Map: a velmark's name.
        plat::Hook<std::string(int velmark)> velmarkName{set, "velmarkName"};
        // Map: its level-skip prompt is up.
        plat::Hook<bool()> isLevelSkipPromptShown{set, "isLevelSkipPromptShown"};
        // Map and economy: a screen the trophies wait for is up (start prompt, prize wheel and the like).
        plat::Hook<bool()> isBlockingTrophies{set, "isBlockingTrophies"};
        // Challenges: the rewards progress dialog is up.
        plat::Hook<bool()> isRewardsProgressShown{set, "isRewardsProgressShown"};
        // Economy: an unlimited-lives period runs.
        plat::Hook<bool()> hasUnlimitedLives{set, "hasUnlimitedLives"};
        // Economy: the lives dialogs in their leave-the-game mode are up; unset: the shell's own question.
        plat::Hook<bool()> livesDialogsShown{set, "livesDialogsShown"};
        // Economy: spend the life that leaving a level after a move costs.
        plat::Hook<void()> useLife{set, "useLife"};
        // Map: skip the level (or the weekly challenge) being played.
        plat::Hook<void()> onSkipLevel{set, "onSkipLevel"};
        // Accounts: sign out.
        plat::Hook<void()> onSignOut{set, "onSignOut"};
        // Ads: the application paused or resumed.
        plat::Hook<void(bool paused)> onAdsPause{set, "onAdsPause"};
        // Outreach: the rate-the-game dialog, told the count of openings.
        plat::Hook<void()> onRateGameInit{set, "onRateGameInit"};
    } hooks;
    int gameOpenCount = 0;

    // Screens the shell reaches for state.
    bool isMapShown() const { return gs.cs && gs.cs->isShown(); }
    bool trophyShown() const { return trophyView && trophyView->active; }

private:
    // The shell's dialogs and views, one step each, then the menu bar.
    void buildScene();
    void buildOptionsDialog();
    void buildRetryMenu();
    void buildLeaveGameDialog();
    void buildMoreGamesMenu();
    void buildInfoView();
    void buildRulesTutorial();
    void buildPrivacyPolicyView();
    void buildIntroTutorial();
    void buildReturnToGameView();
    void buildTrophyScreen();
    void buildPickerBackground();
    void raiseDialogsAboveTheMap();
    plat::SceneObject* panel(const std::string& name, plat::Vec2 size);
    plat::SceneObject* button(plat::SceneObject* parent, const std::string& name, const std::string& label, plat::Vec3 pos,
                              plat::Vec2 size, std::function<void()> fn);
    plat::SceneObject* label(plat::SceneObject* parent, const std::string& name, const std::string& text, plat::Vec3 pos, float size);
    plat::SceneObject* toggleRow(plat::SceneObject* parent, plat::SceneObject* existing, const std::string& name, const std::string& text,
                                 plat::Vec3 pos, std::function<void(bool)> fn);
    void buildMenuBar();
    void refreshMenuBar(bool dialogShown);
    std::vector<int> callbackIds_;
    plat::SceneObject* menuBar_ = nullptr;
    // The bar's buttons, found once (they move between the bars, never
    // rebuilt): hint and undo, options and menu; set again only when the
    // state they show changes.
    struct MenuButtons {
        std::array<std::weak_ptr<plat::SceneObject>, 4> buttons;
        bool found = false, set = false, playing = false, free = false;
    } menuButtons_;
    // The canvas the dialogs hang from, found once.
    mutable std::weak_ptr<plat::SceneObject> canvas_;
    mutable const plat::SceneObject* canvasObject_ = nullptr;
    // What the window title was made of last: made again when that changes.
    struct TitleParts {
        bool made = false, map = false, weekly = false, header = false;
        std::string headerText;
    } titleParts_;
    void refreshTitle();
    // The reminder button's label and what it shows, made again when the
    // chosen time changes.
    struct ReminderText {
        bool made = false;
        std::string time, shown;
        std::weak_ptr<plat::SceneObject> label;
    } reminderText_;
    void refreshReminderText();
    // What this set on other objects, unset when it goes (the last member).
    plat::Connections links_;
};
