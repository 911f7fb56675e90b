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

// The level map controller: the progress record with its local file and
// cloud copy, the velmarks and their crowns, the map screen, and the level
// start and skip prompts. It reaches the table through GameScript::instance
// and everything above it (lives, gems, challenges, sign-in, dialogs)
// through the hooks below; an unset hook does nothing (or answers the
// default named beside it).
class calendarScript : public MapLink {
public:
    // The calls up to the layers above, each a Hook entered here (below).
    plat::HookSet hookSet;
    using CalendarData = ::CalendarData;
    using CountyInfo = ::CountyInfo;
    using mapGrid = ::mapGrid;
    enum class ScrollMode : int32_t { unknown = 0, vertical = 1, horizontal = 2 };
    // What the skip prompts buy from the gem wallet.
    enum class SkipItem : int32_t { SilverSkip, GoldSkip, ChallengeSkip };

    calendarScript();
    ~calendarScript() override;
    calendarScript(const calendarScript&) = delete;
    calendarScript& operator=(const calendarScript&) = delete;
    static calendarScript* singleton;

    // ---- The progress record.
    CalendarData calendarData;
    bool dataInitialized = false;
    plat::DatabaseReference databaseReference;
    plat::DatabaseReference playerProgressRef;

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
    std::array<int32_t, velmarks::count> crownsToWinVelmark{};
    std::array<int32_t, velmarks::count> movesToEarnGold{};
    mapGrid currentMap;
    int32_t indexSelected = 0;
    int32_t continueToIndex = -1;
    int32_t confirmSilverIndex = 0;
    bool isWeeklyChallenge = false;
    int32_t currentWeeklyChallengeIndex = 0;
    bool disableInput = false;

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
    void showPendingWinOnMap();

    // ---- The map screen.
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
    plat::SceneObject* dailyChallengeButton = nullptr;
    plat::SceneObject* challengeTimerText = nullptr;
    plat::SceneObject* dailyChallengeCurrentLevelText = nullptr; // "2 of 5", "Collect!", "COMPLETE"
    std::string lastTimeString;
    // lastCompletedVelmark() and what it was worked out from.
    int32_t lastCompleted_ = -1;
    std::vector<uint64_t> lastCompletedFlags_;
    std::array<int32_t, velmarks::count> lastCompletedCrowns_{};
    // pictureSize()'s answers while the engine's textures stay as they were.
    std::unordered_map<std::string, std::optional<plat::TextureInfo>> pictureSizes_;
    const plat::Resources* pictureSizesOf_ = nullptr;
    unsigned pictureSizesRevision_ = 0;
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

    // ---- Hooks to the layers above the map.
    // Lives.
    plat::Hook<int()> numberOfLivesLeft{hookSet, "numberOfLivesLeft"};          // unset: lives are never short
    plat::Hook<int()> numberOfLivesToShow{hookSet, "numberOfLivesToShow"};        // unset: 5
    plat::Hook<std::string()> getTimeRemainingAsString{hookSet, "getTimeRemainingAsString"}; // to the next life
    plat::Hook<bool()> hasUnlimitedLives{hookSet, "hasUnlimitedLives"};
    plat::Hook<std::string()> unlimitedLivesTimeLeft{hookSet, "unlimitedLivesTimeLeft"};
    plat::Hook<void()> RefillLives{hookSet, "RefillLives"};
    plat::Hook<void()> ShowRefillOnly6HourDialog{hookSet, "ShowRefillOnly6HourDialog"};
    plat::Hook<void()> showCorrectDialog{hookSet, "showCorrectDialog"};
    plat::Hook<void()> DontContinueAfterRefill{hookSet, "DontContinueAfterRefill"};
    // Gems.
    plat::Hook<bool(SkipItem)> CanAffordItem{hookSet, "CanAffordItem"};       // unset: never
    plat::Hook<bool(SkipItem)> BuyItemIfAffordable{hookSet, "BuyItemIfAffordable"};
    plat::Hook<int()> gemsOwned{hookSet, "gemsOwned"};
    plat::Hook<int(SkipItem)> priceOf{hookSet, "priceOf"}; // unset: the prices held here
    plat::Hook<void(bool)> ShowBuyMoreGemsDialog{hookSet, "ShowBuyMoreGemsDialog"};
    // Rewards, challenges, the win dialog and the other screens.
    plat::Hook<bool()> HasUnlockedFiveLives{hookSet, "HasUnlockedFiveLives"};
    plat::Hook<void()> SendProgressReport{hookSet, "SendProgressReport"};
    plat::Hook<void(bool)> shouldShowDailyRewardIfTimeHasPassed{hookSet, "shouldShowDailyRewardIfTimeHasPassed"};
    plat::Hook<void(bool, bool)> SetWinText{hookSet, "SetWinText"};
    plat::Hook<void(int)> ShowIncentiveType{hookSet, "ShowIncentiveType"};
    plat::Hook<void(const std::string&)> setWinBadge{hookSet, "setWinBadge"};
    // A won challenge game, booked when the table reports the win: false
    // when it was not booked (its challenge day has ended).
    plat::Hook<bool()> recordChallengeWin{hookSet, "recordChallengeWin"};
    plat::Hook<bool()> IsPlaying5More{hookSet, "IsPlaying5More"};
    plat::Hook<void(bool)> ShowDailyWeeklyChallengeDialog{hookSet, "ShowDailyWeeklyChallengeDialog"};
    // The weekly way back to the map: the challenge panel with the win's
    // gem overlay, or the rewards progress.
    plat::Hook<void(bool)> showChallengeWinOnMap{hookSet, "showChallengeWinOnMap"};
    plat::Hook<void()> hideDailyChallengePrompt{hookSet, "hideDailyChallengePrompt"};
    plat::Hook<bool()> SimpleReadyToShowCheck{hookSet, "SimpleReadyToShowCheck"};
    plat::Hook<bool()> HasUsedFreeSpinOfTheDay{hookSet, "HasUsedFreeSpinOfTheDay"};
    plat::Hook<std::string()> challengeTimeRemaining{hookSet, "challengeTimeRemaining"};
    plat::Hook<void()> showRewardProgressDialog{hookSet, "showRewardProgressDialog"};
    plat::Hook<void()> showTrophyScreen{hookSet, "showTrophyScreen"};
    plat::Hook<void()> closeDailyCrownReminder{hookSet, "closeDailyCrownReminder"};
    plat::Hook<void()> ShowPrizeWheel{hookSet, "ShowPrizeWheel"};
    plat::Hook<void()> showTwentyOne{hookSet, "showTwentyOne"};
    plat::Hook<bool()> twentyOneShown{hookSet, "twentyOneShown"};
    // Rewarded videos.
    plat::Hook<bool()> CanShowSkipChallengeRewardedAd{hookSet, "CanShowSkipChallengeRewardedAd"};
    plat::Hook<void()> ShowSkipChallengeRewardedAd{hookSet, "ShowSkipChallengeRewardedAd"};
    plat::Hook<void()> SetTimeOfStartOfGameToShowReturnPrompt{hookSet, "SetTimeOfStartOfGameToShowReturnPrompt"};
    // Sign-in button looks.
    plat::Hook<void()> UpdateAsLoggedIn{hookSet, "UpdateAsLoggedIn"};
    plat::Hook<void()> UpdateAsLoggedOut{hookSet, "UpdateAsLoggedOut"};
    // The message box; unset: the map's own info view.
    plat::Hook<void(const std::string&, const std::string&)> showInfoView{hookSet, "showInfoView"};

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
    // The last message the map's own info view showed.
    std::string lastInfoTitle, lastInfoText;
    // Velmark changes are refused while a prompt or the sign-in options are up.
    bool canChangeVelmark(bool forward) const;
    // A prompt or message lies over the map: its path is not drawn (its
    // invisible markers would take the prompt's taps).
    bool popupOverMap() const;
    // Interface panels at this draw order or above cover the map (its own
    // prompts are at 10; status rows such as the gem counter stay below).
    static constexpr int kPanelOrder = 10;

private:
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    plat::TweenRef deltaXTween_;
    float lastScrollY_ = 0;
    plat::Engine* engine_ = nullptr;
    int updateId_ = 0, guiId_ = 0;
    bool slideTo(int direction);
    void drawStatusWidgets();
    void afterMonthNext(bool animated);
    void useGemsToSkip(SkipItem item, bool gold, const char* purpose);
};
