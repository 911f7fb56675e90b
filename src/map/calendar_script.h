#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "map/calendar_data.h"
#include "map/county_info.h"
#include "platform/hooks.h"
#include "platform/auth.h"
#include "platform/engine.h"
#include "platform/database.h"
#include "platform/math.h"
#include "platform/scene.h"
#include "platform/tween.h"
#include "table/map_link.h"

class GameScript;
namespace plat {
class Engine;
}

namespace mapparts {

// The progress record with its local file and cloud copy, the velmarks'
// crowns and levels, and the results the table reported
// (calendar_script.cpp).
struct Record {
    CalendarData calendarData;
    bool dataInitialized = false;
    plat::DatabaseReference databaseReference;
    plat::DatabaseReference playerProgressRef;

    std::array<int32_t, velmarks::count> crownsToWinVelmark{};
    std::array<int32_t, velmarks::count> movesToEarnGold{};
    mapGrid currentMap;
    int32_t indexSelected = 0;
    int32_t continueToIndex = -1;
    int32_t confirmSilverIndex = 0;
    bool isWeeklyChallenge = false;
    int32_t currentWeeklyChallengeIndex = 0;
    bool disableInput = false;

    // The results the table reported, newest last.
    int32_t lastWinMoves = -1;
    bool lastWinWeekly = false;
    int winReports = 0;
    // What the last win left for the map to show once nothing covers it:
    // a level's sequence (stars, the next velmark, "Still locked") when the
    // win panel was left another way than to the map, and the notice of a
    // challenge win that was not booked.
    bool winningStarsPending = false;
    bool challengeWinDropped = false;
    // lastCompletedVelmark() and what it was worked out from.
    int32_t lastCompleted_ = -1;
    std::vector<uint64_t> lastCompletedFlags_;
    std::array<int32_t, velmarks::count> lastCompletedCrowns_{};
};

// The map screen, its status row and its scrolling (calendar_screen.cpp).
struct Screen {
    enum class ScrollMode : int32_t { unknown = 0, vertical = 1, horizontal = 2 };
    plat::SceneObject* calendarControl = nullptr;
    plat::SceneObject* monthHeader = nullptr;
    plat::SceneObject* monthFooter = nullptr;
    plat::SceneObject* movesText = nullptr;
    plat::SceneObject* crownsText = nullptr;
    plat::SceneObject* mainCastleImage = nullptr;
    plat::SceneObject* velmarkFooterImage = nullptr;
    plat::SceneObject* left = nullptr;
    plat::SceneObject* right = nullptr;
    plat::SceneObject* confirmPopup = nullptr;
    plat::SceneObject* infoView = nullptr;
    plat::SceneObject* beams = nullptr;
    std::array<plat::SceneObject*, 8> stars{};
    std::array<std::shared_ptr<plat::Sequence>, 8> starSequences{};
    std::array<plat::SceneObject*, 2> scenery_{}; // the land left and right of the parchment
    plat::SceneObject* dailyChallengeButton = nullptr;
    plat::SceneObject* challengeTimerText = nullptr;
    plat::SceneObject* dailyChallengeCurrentLevelText = nullptr; // "2 of 5", "Collect!", "COMPLETE"
    // pictureSize()'s answers while the engine's textures stay as they were.
    std::unordered_map<std::string, std::optional<plat::TextureInfo>> pictureSizes_;
    const plat::Resources* pictureSizesOf_ = nullptr;
    unsigned pictureSizesRevision_ = 0;
    std::string lastTimeString;
    plat::SceneObject* freeSpinButton = nullptr;
    plat::SceneObject* prizeWheelAlertImage = nullptr;
    plat::SceneObject* nextLifeText = nullptr;
    plat::SceneObject* numLivesRemainingText = nullptr;
    plat::SceneObject* pinkHeartImage = nullptr;
    // False where another box shows the lives over the map (the program's
    // lives counter at the top): the status row then leaves them out.
    bool showsOwnLives = true;
    plat::SceneObject* loginButton = nullptr;
    plat::SceneObject* optionsLogOutButton = nullptr;
    plat::SceneObject* uuidText = nullptr;
    plat::SceneObject* syncingData = nullptr;
    plat::SceneObject* trophiesButton = nullptr;
    plat::SceneObject* signInContainer = nullptr;
    plat::SceneObject* livesFlowDialogs = nullptr; // the economy's lives dialogs, when attached

    std::string currentDayItem = "Textures/VelmarkGraphics/marker_current";
    std::string lockedDayItem = "Textures/VelmarkGraphics/marker_locked";
    std::string silverDayItem = "Textures/VelmarkGraphics/marker_silver";
    std::string goldDayItem = "Textures/VelmarkGraphics/marker_gold";
    std::string verticalConnector = "Textures/VelmarkGraphics/connector_vertical";
    std::string horizontalConnector = "Textures/VelmarkGraphics/connector_horizontal";
    std::string castleConnector = "Textures/VelmarkGraphics/connector_castle";

    plat::Vec2 calendarScrollPos;
    float nextScrollPos = 0;
    ScrollMode scrollMode = ScrollMode::unknown;
    bool scrollModeTouched = false;
    float deltaX = 0;
    bool isSwitchingMonths = false;
    int32_t needAnimate = 0;

    // The last message the map's own info view showed.
    std::string lastInfoTitle, lastInfoText;
};

// The level start prompt and the skip prompts (start_prompt.cpp).
struct Prompts {
    plat::SceneObject* startGamePrompt = nullptr;
    plat::SceneObject* gamePromptLevel = nullptr;
    plat::SceneObject* gamePromptMoves = nullptr;
    plat::SceneObject* gamePromptDesc = nullptr;
    plat::SceneObject* signInButtonOnStartGameScreen = nullptr;
    plat::SceneObject* dataSyncedButtonOnStartGameScreen = nullptr;
    plat::SceneObject* skipLevelWithVideoPrompt = nullptr;
    plat::SceneObject* gemTitleForSkipDialog = nullptr;
    plat::SceneObject* gemCostForSilverSkipDialog = nullptr;
    plat::SceneObject* gemCostForGoldSkipDialog = nullptr;
    plat::SceneObject* rewardedVideoPlayButtonText = nullptr;
    plat::SceneObject* skipChallengeWithGemsVideoPrompt = nullptr;
    plat::SceneObject* videoSkipButton = nullptr;
    plat::SceneObject* challengeGemPrice = nullptr;
    plat::SceneObject* numGemsAvailableLabel = nullptr;
    plat::SceneObject* sorryDialog = nullptr;
    int32_t dailyChallengePromptState = 0; // a GameScript::GameState
    int32_t silverSkipPrice = 9, goldSkipPrice = 18, challengeSkipPrice = 4;
};

} // namespace mapparts

// The level map controller: the progress record with its local file and
// cloud copy, the velmarks and their crowns, the map screen, and the level
// start and skip prompts. It is the one face of three parts whose state it
// holds (mapparts::Record, Screen and Prompts, each with its own .cpp); its
// operations are grouped by the part they work on. It reaches the table through GameScript::instance
// and everything above it (lives, gems, challenges, sign-in, dialogs)
// through its hooks; an unset hook does nothing (or answers the default
// named beside it).
class calendarScript : public MapLink, public mapparts::Record, public mapparts::Screen, public mapparts::Prompts {
public:
    using CalendarData = ::CalendarData;
    using ScrollMode = mapparts::Screen::ScrollMode;
    using CountyInfo = ::CountyInfo;
    using mapGrid = ::mapGrid;
    // What the skip prompts buy from the gem wallet.
    enum class SkipItem : int32_t { SilverSkip, GoldSkip, ChallengeSkip };

    calendarScript();
    ~calendarScript() override;
    calendarScript(const calendarScript&) = delete;
    calendarScript& operator=(const calendarScript&) = delete;
    static calendarScript* singleton;

    // ---- The progress record.
    void initializeData();
    // initializeData for a query: keeps the velmark on display.
    void ensureData();
    void createData();
    CalendarData Load();
    void Save();
    void CommitCalendarDataToLocalFile(const CalendarData& calData);
    static std::string getFilename() { return calendarFile::getFilename(); }
    bool hasCurrentUser() const;
    void SetDatabaseReferencesForCalendar();
    void saveCalendarDataIfNewerThanCurrentDataInDatabase();
    void getCalendarDataFromCloud();
    void saveCalendarDataToCloud(const std::vector<uint64_t>& flags);
    void UpdateSignedInState(bool isSignedIn, const std::optional<plat::AuthUser>& user);
    // The merge of a cloud list into the record (main thread); true when
    // the copies differed and both were written.
    bool mergeWithCloud(std::vector<uint64_t> cloud);

    // ---- Velmarks and levels.
    static const std::array<CountyInfo, velmarks::count>& countyInfo() { return velmarks::countyInfo(); }
    int32_t didCompleteVelmark(int32_t index);
    // The highest velmark number completed (1-50; 0 for none), worked out
    // again only when the progress record or the crowns asked for change.
    int32_t lastCompletedVelmark();
    // What only a shown map needs each frame: its buttons and its status.
    void refreshShownParts();
    bool CheckIfDidCompleteVelmark(int32_t index);
    int32_t goldCrownsWonInVelmark(int32_t index);
    int32_t needToChangeSilverToWin(int32_t index);
    int32_t needToShowAllCrownsFilledGoldAndSilver(int32_t index);
    // The record's gold and silver words of velmark k, 0 when it has none.
    uint64_t goldWord(int32_t k);
    uint64_t silverWord(int32_t k);
    bool isVelmarkOpen(int32_t k);
    // The level a tap on the map meets: crowned, the current one, or locked.
    enum class LevelState { gold, silver, current, locked };
    LevelState levelState(int32_t k, int32_t level);

    void layoutMonth(int32_t currentVelmark);
    void ReStart() override;
    void updateMainCastleImage(int32_t currentVelmark);
    std::string crownsTextFor(int32_t k);

    // A tap on marker `index` of the velmark on display.
    void onLevelTapped(int32_t index, float screenX, float screenY);
    void prepareGameOfSelectedIndex(int32_t index, int32_t weeklyChallengeIndex, bool weeklyChallenge);
    void continueToGameAfterShowingMenu();
    void playGameOfIndexSelected(int32_t index);
    void onPlayRePlay();
    void showConfirmSilverPrompt(int32_t index);
    void onPlayAnyway();
    void onPickAgain();
    void ShowOutOfLivesMenu(bool showSixHour);
    void ShowOutOfLivesMenuWithHearts();
    void HideOutOfLivesMenu(bool refilledLives);

    void onDidWinChallenge(int32_t moves, bool isWeeklyChallenge) override;
    void onDidWinWeeklyChallenge(int32_t moves);
    void OneTimeLifeRefillIfAvailable();
    void showWinningStars(bool isWeeklyChallenge, bool skipShowingDailyChallengeScreen);
    int32_t GetStoredWeeklyChallengeIndex();
    void showCalendarFromWinScreen(bool shouldSkipShowingWeeklyChallenge);
    // The win dialog's next game: the next level of the velmark on display
    // dealt at once (through the lives dialogs when none is left), or the
    // map when the velmark has no level left to play or a challenge was won.
    void playNextLevel();
    bool ShouldShowAnnoyingLockedMenu();
    void showPendingWinOnMap();

    // ---- The map screen.
    // Builds the map screen and its prompts under the interface canvas.
    void buildScreen();
    // After the table's start-up: builds the screen and shows it when the
    // table asked for the map (no game to resume).
    void Start();
    // Lets go of the engine's callbacks (the destructor does it too).
    void unbuildScreen();
    void showCalendarScreenGUI(float alpha);
    struct MapArea { float x = 0, y = 0, w = 0, h = 0, retina = 0, scaleFactor = 1; };
    MapArea calcVisibleMapArea();
    struct ItemArea { float verticalOffset, spacingX, spacingY, itemW, itemH, itemY, itemX; };
    ItemArea calcItemArea(float x, float w, float scaleFactor) const;
    void GUITexture(const std::string& texture, float x, float y, float scale);
    // A picture's size, looked up once a frame.
    std::optional<plat::TextureInfo> pictureSize(const std::string& texture);
    // Draws the picture with an invisible button over it; true when tapped.
    bool GUIButton(const std::string& texture, float x, float y, float scale, const std::string& id = "");
    // The same two with the picture's size already looked up.
    void drawPicture(const std::string& texture, const std::optional<plat::TextureInfo>& size, float x, float y, float scale);
    bool pictureButton(const std::string& texture, const std::optional<plat::TextureInfo>& size, float x, float y, float scale,
                       const std::string& id);
    // The path's pictures (connectors, markers) and their sizes, looked up
    // again when the engine's textures or the pictures' names change.
    enum PathPicture { pathVertical, pathHorizontal, pathCastle, pathGold, pathSilver, pathLocked, pathCurrent, pathPictureCount };
    struct PathPictures {
        const plat::Resources* of = nullptr;
        unsigned revision = 0;
        std::array<std::string, pathPictureCount> names;
        std::array<std::optional<plat::TextureInfo>, pathPictureCount> sizes;
    } pathPictures_;
    const PathPictures& pathPictures();
    bool processScrollingMode(float dx, float dy, bool touched, bool returningFromWin) override;
    void resetScrollPos();
    void PositionScrollAsLastScroll();
    void onMonthPrev();
    void onMonthNext();
    void onMonthPrevForced();
    void onMonthNext(bool animated);
    void StartAnimation();
    void Animate();
    void StopAnimation();
    // The map's per-frame work: status widgets and the celebration countdown.
    void Update();
    void layoutScenery();
    void showCalendarControl(bool skipGameStateCheck, bool skipExtraDialog);
    void hideCalendarControl();

    // Map buttons.
    void PlayDailyChallenge();
    // The day's progress on the daily-challenge button.
    void setChallengeLabel(const std::string& label);
    void ShowRewardProgressDialog();
    void ShowRewardProgressDialogFromDailyChallengeReminder();
    void ShowPrizeWheelFromDialog();
    void PlayTwentyOneChallenge();
    void ShowLoginOptions();
    void HideLoginOptions();

    // ---- The start prompt and the skips.
    void showStartGamePrompt(int32_t index, int32_t dailyChallengeIndex);
    void closeStartGamePrompt(bool shouldShowCal);
    void playGameFromStartGamePrompt();
    void showSkipVideoPrompt();
    void closeSkipVideoPrompt();
    void UseGemsToSkip_Silver();
    void UseGemsToSkip_Gold();
    void hideSorryDialog();
    void SkipChallenge();
    void closeSkipChallengeGemVideoPrompt();
    void UseGemsToSkip_Challenge();
    void ShowVideoToSkipChallenge();
    void CompleteChallengeSkip();
    bool challengeSkipPromptShown() const;
    void refreshSkipPrices();

    // The map's calls up to the layers above: each asks one owner, set when
    // that owner attaches (the program's assembly for the rest). An unset
    // hook does nothing, or answers as its comment says. `set` lists them so
    // the assembly can be checked for one it left unset.
    struct Hooks {
        plat::HookSet set;
        // Economy: lives left (unset: lives are never short).
        plat::Hook<int()> numberOfLivesLeft{set, "numberOfLivesLeft"};
        // Economy: the most lives shown (unset: 5).
        plat::Hook<int()> numberOfLivesToShow{set, "numberOfLivesToShow"};
        // Economy: the time to the next life.
        plat::Hook<std::string()> getTimeRemainingAsString{set, "getTimeRemainingAsString"};
        // Economy: an unlimited-lives period runs.
        plat::Hook<bool()> hasUnlimitedLives{set, "hasUnlimitedLives"};
        // Economy: the time left of the unlimited-lives period.
        plat::Hook<std::string()> unlimitedLivesTimeLeft{set, "unlimitedLivesTimeLeft"};
        // Economy: fill the lives up.
        plat::Hook<void()> RefillLives{set, "RefillLives"};
        // Economy: the lives dialog that offers only the six-hour refill.
        plat::Hook<void()> ShowRefillOnly6HourDialog{set, "ShowRefillOnly6HourDialog"};
        // Economy: the lives dialog the lives and the balance call for.
        plat::Hook<void()> showCorrectDialog{set, "showCorrectDialog"};
        // Economy: a refill from the lives dialogs leads on to no game.
        plat::Hook<void()> DontContinueAfterRefill{set, "DontContinueAfterRefill"};
        // Wallet: can a skip item be paid for (unset: never).
        plat::Hook<bool(SkipItem)> CanAffordItem{set, "CanAffordItem"};
        // Wallet: pay for a skip item if the balance allows; false when not.
        plat::Hook<bool(SkipItem)> BuyItemIfAffordable{set, "BuyItemIfAffordable"};
        // Economy: the gem balance.
        plat::Hook<int()> gemsOwned{set, "gemsOwned"};
        // Wallet: a skip item's price (unset: the prices held here).
        plat::Hook<int(SkipItem)> priceOf{set, "priceOf"};
        // Economy: the buy-more-gems dialog (true: opened from the map).
        plat::Hook<void(bool)> ShowBuyMoreGemsDialog{set, "ShowBuyMoreGemsDialog"};
        // Economy: five lives unlocked by the progress rewards.
        plat::Hook<bool()> HasUnlockedFiveLives{set, "HasUnlockedFiveLives"};
        // Economy: report the progress rewards' state.
        plat::Hook<void()> SendProgressReport{set, "SendProgressReport"};
        // Economy: the daily reward dialog if its time has come.
        plat::Hook<void(bool)> shouldShowDailyRewardIfTimeHasPassed{set, "shouldShowDailyRewardIfTimeHasPassed"};
        // Challenges: the win dialog's text (silver or gold, challenge or level).
        plat::Hook<void(bool, bool)> SetWinText{set, "SetWinText"};
        // Challenges: the win dialog's incentive (1: the challenge's).
        plat::Hook<void(int)> ShowIncentiveType{set, "ShowIncentiveType"};
        // Challenges: the win dialog's badge texture.
        plat::Hook<void(const std::string&)> setWinBadge{set, "setWinBadge"};
        // Challenges: book a won challenge game when the table reports it; false when its day has ended.
        plat::Hook<bool()> recordChallengeWin{set, "recordChallengeWin"};
        // Challenges: the five more games of a completed day are being played.
        plat::Hook<bool()> IsPlaying5More{set, "IsPlaying5More"};
        // Challenges: the challenge dialog (true: after a win).
        plat::Hook<void(bool)> ShowDailyWeeklyChallengeDialog{set, "ShowDailyWeeklyChallengeDialog"};
        // Challenges: the weekly way back to the map, the panel with the win's gems or the rewards progress.
        plat::Hook<void(bool)> showChallengeWinOnMap{set, "showChallengeWinOnMap"};
        // Challenges: close the challenge dialog.
        plat::Hook<void()> hideDailyChallengePrompt{set, "hideDailyChallengePrompt"};
        // Challenges: the day's challenge is known.
        plat::Hook<bool()> SimpleReadyToShowCheck{set, "SimpleReadyToShowCheck"};
        // Challenges: the day's free spin of the prize wheel is used.
        plat::Hook<bool()> HasUsedFreeSpinOfTheDay{set, "HasUsedFreeSpinOfTheDay"};
        // Challenges: the time left of the challenge day.
        plat::Hook<std::string()> challengeTimeRemaining{set, "challengeTimeRemaining"};
        // Challenges: the rewards progress dialog.
        plat::Hook<void()> showRewardProgressDialog{set, "showRewardProgressDialog"};
        // Shell: the trophy screen.
        plat::Hook<void()> showTrophyScreen{set, "showTrophyScreen"};
        // Economy: close the daily crown reminder.
        plat::Hook<void()> closeDailyCrownReminder{set, "closeDailyCrownReminder"};
        // Economy: the prize wheel.
        plat::Hook<void()> ShowPrizeWheel{set, "ShowPrizeWheel"};
        // Twenty One: its screen.
        plat::Hook<void()> showTwentyOne{set, "showTwentyOne"};
        // Twenty One: its screen is up.
        plat::Hook<bool()> twentyOneShown{set, "twentyOneShown"};
        // Ads: a rewarded video to skip the challenge is ready.
        plat::Hook<bool()> CanShowSkipChallengeRewardedAd{set, "CanShowSkipChallengeRewardedAd"};
        // Ads: play the rewarded video that skips the challenge.
        plat::Hook<void()> ShowSkipChallengeRewardedAd{set, "ShowSkipChallengeRewardedAd"};
        // Shell: a level starts its time again for the return prompt.
        plat::Hook<void()> SetTimeOfStartOfGameToShowReturnPrompt{set, "SetTimeOfStartOfGameToShowReturnPrompt"};
        // Accounts: the sign-in button as signed in.
        plat::Hook<void()> UpdateAsLoggedIn{set, "UpdateAsLoggedIn"};
        // Accounts: the sign-in button as signed out.
        plat::Hook<void()> UpdateAsLoggedOut{set, "UpdateAsLoggedOut"};
        // Shell: the message box (title, text); unset: the map's own info view.
        plat::Hook<void(const std::string&, const std::string&)> showInfoView{set, "showInfoView"};
    } hooks;

    // Helpers of our own.
    GameScript* game() const;
    plat::Engine* engine() const;
    void showInfo(const std::string& title, const std::string& desc);
    void hideInfoView();
    bool startPromptShown() const { return startGamePrompt && startGamePrompt->active; }
    bool skipPromptShown() const { return skipLevelWithVideoPrompt && skipLevelWithVideoPrompt->active; }
    bool signInShown() const { return signInContainer && signInContainer->active; }
    void tweenCalendarAlpha(float to, float seconds);
    void showPopup(plat::SceneObject* o, std::function<void()> done = nullptr);
    void hidePopup(plat::SceneObject* o, std::function<void()> done = nullptr);
    std::string levelLabel(int32_t level) const;
    // Velmark changes are refused while a prompt or the sign-in options are up.
    bool canChangeVelmark(bool forward) const;
    // A prompt or message lies over the map: its path is not drawn (its
    // invisible markers would take the prompt's taps).
    bool popupOverMap() const;
    // Interface panels at this draw order or above cover the map (its own
    // prompts are at 10; status rows such as the gem counter stay below).
    static constexpr int kPanelOrder = 10;

private:
    // The steps of buildScreen, in its order.
    struct ScreenMaker;
    void buildMapFrame(const ScreenMaker& make);
    void buildStatusAndButtons(const ScreenMaker& make);
    void buildCelebration(const ScreenMaker& make);
    void buildConfirmPopupAndInfoView(const ScreenMaker& make);
    void buildStartGamePrompt(const ScreenMaker& make);
    void buildSkipLevelPrompt(const ScreenMaker& make);
    void buildSorryDialog(const ScreenMaker& make);
    void buildSkipChallengePrompt(const ScreenMaker& make);
    void linkTable();
    void registerFrameAndGui(plat::Engine* e);
    // Ended first in the destructor: tweens, saves' retries and cloud
    // answers that come later do nothing.
    plat::Lifetime life_;
    plat::TweenRef deltaXTween_;
    float lastScrollY_ = 0;
    plat::Engine* engine_ = nullptr;
    int updateId_ = 0, guiId_ = 0;
    bool slideTo(int direction);
    void drawStatusWidgets();
    void afterMonthNext(bool animated);
    void useGemsToSkip(SkipItem item, bool gold, const char* purpose);
};
