/*
 * Keeps the record of crowns won per level, draws the map screen of one velmark at a time and
 * leads the player from a tapped level into a game and back. The record is a list of 64-bit words
 * held in calendarData.flags; it is loaded on first use, written to a local file and joined with a
 * cloud copy when a user is signed in. A tap is judged by the level's state, passes through the
 * lives check and start prompt, and ends in GameScript. A win sets a bit in the record, saves it,
 * lays the map out again and leaves a win sequence owed to the map. Completion, unlocking and the
 * texts shown are computed from those bits, so they follow from the record rather than being
 * stored beside it.
 */
#include "map/calendar_script.h"

#include <algorithm>
#include <bit>
#include <filesystem>

#include "platform/canvas.h"
#include "platform/datetime.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "prefs/secure_player_prefs.h"
#include "table/game_script.h"

using GS = GameScript::GameState;

calendarScript* calendarScript::singleton = nullptr;

calendarScript::calendarScript() {
    singleton = this;
    // The targets are filled here as well as in createData, so completion tests have real numbers
    // to compare with before the record is loaded.
    for (int32_t k = 0; k < velmarks::count; ++k) {
        crownsToWinVelmark[static_cast<size_t>(k)] = velmarks::crownsToWinVelmark(k);
        movesToEarnGold[static_cast<size_t>(k)] = velmarks::movesToEarnGold(k);
    }
    // A starting value; layoutMonth replaces it with the target of the velmark it lays out.
    movesToWinGold = 150;
}

calendarScript::~calendarScript() {
    // Ended first, so that delayed callbacks holding a guard find the object gone before its
    // screen is taken down.
    life_.end();
    unbuildScreen();
    if (deltaXTween_) deltaXTween_->kill();
    // A newer instance may have taken over the pointer, and it must not be cleared from under it.
    if (singleton == this) singleton = nullptr;
}

GameScript* calendarScript::game() const { return GameScript::instance; }

// Null while there is no GameScript, which is why callers test the result before touching files,
// saves or services.
plat::Engine* calendarScript::engine() const { return GameScript::instance ? &GameScript::instance->engine : nullptr; }

// ---- The progress record.

void calendarScript::initializeData() {
    if (dataInitialized) return;
    dataInitialized = true;
    createData();
    // The current velmark's tables (its gold target among them) hold from
    // the start, before a resumed game replays its moves.
    layoutMonth(std::max(currentVelmarkIndex, 0));
}

void calendarScript::ensureData() {
    if (dataInitialized) return;
    // Loaded on first use: the velmark on display stays the one already chosen.
    int32_t shownVelmark = currentVelmarkIndex;
    // Set before createData runs: didCompleteVelmark calls ensureData when the record is empty,
    // and the flag makes such a nested call return at once instead of loading again.
    dataInitialized = true;
    createData();
    currentVelmarkIndex = shownVelmark;
    layoutMonth(std::max(currentVelmarkIndex, 0));
}

// Loads the record, pads it to two words per velmark and saves it, which also starts a cloud merge
// if a user is signed in. It then moves currentVelmarkIndex, so ensureData has to put the old
// value back afterwards.
void calendarScript::createData() {
    calendarData = Load();
    calendarData.padTo(2 * velmarks::count);
    Save();
    for (int32_t k = 0; k < velmarks::count; ++k) {
        crownsToWinVelmark[static_cast<size_t>(k)] = velmarks::crownsToWinVelmark(k);
        movesToEarnGold[static_cast<size_t>(k)] = velmarks::movesToEarnGold(k);
    }
    currentVelmarkIndex = 0;
    // There is no early exit, so the highest velmark whose predecessor is complete wins. Index 0
    // qualifies at once because didCompleteVelmark(-1) returns 2; if velmarks 0 and 1 are complete
    // and 2 is not, the result is 2.
    for (int32_t k = 0; k < velmarks::count; ++k)
        if (didCompleteVelmark(k - 1) >= 1) currentVelmarkIndex = k;
    plat::Log::write("Total levels: " + std::to_string(velmarks::totalLevels()));
}

CalendarData calendarScript::Load() {
    plat::Engine* e = engine();
    if (!e) return {};
    std::optional<calendarFile::LoadProblem> problem;
    CalendarData data = calendarFile::Load(e->files, &problem);
    // The player hears of it once; crowns held in the cloud copy come back
    // at the next synchronisation.
    if (problem) e->saves.unreadable(problem->aside.empty() ? "calendar.dat" : std::filesystem::path(problem->aside).filename().string());
    return data;
}

// Reports either outcome to the engine's save tracker. On failure it also hands over a retry that
// writes whatever calendarData holds at that later time, not the calData passed in here.
void calendarScript::CommitCalendarDataToLocalFile(const CalendarData& calData) {
    plat::Engine* e = engine();
    if (!e) return;
    if (calendarFile::CommitCalendarDataToLocalFile(e->files, calData)) {
        e->saves.saved("calendar.dat");
        return;
    }
    plat::Log::write("cannot write " + getFilename() + ": " + plat::Files::lastError());
    // The record stays in memory; the player's next action writes it again.
    e->saves.failed("calendar.dat", [this, life = life_.guard(), e] {
        // With the object gone there is no record left to write, so the retry counts as finished.
        if (!life.alive()) return true;
        CommitCalendarDataToLocalFile(calendarData);
        // The nested call has just marked the file as saved or failed, and that mark is read back
        // as the retry's result.
        return !e->saves.failing("calendar.dat");
    });
}

// The local file is written before the cloud is asked, so progress does not depend on a user or a
// connection.
void calendarScript::Save() {
    CommitCalendarDataToLocalFile(calendarData);
    saveCalendarDataIfNewerThanCurrentDataInDatabase();
}

bool calendarScript::hasCurrentUser() const {
    plat::Engine* e = engine();
    return e && e->services.auth && e->services.auth->currentUser().has_value();
}

void calendarScript::SetDatabaseReferencesForCalendar() {
    plat::Engine* e = engine();
    // Without an engine the reference is built on a null database; code that uses
    // playerProgressRef tests valid() first.
    databaseReference = plat::DatabaseReference(e ? e->services.database : nullptr, "");
    playerProgressRef = databaseReference.Child("player_progress");
}

// No age is compared here. The fetch leads to mergeWithCloud, which joins both sides and uploads
// if they differ, or to a plain upload when the cloud holds nothing.
void calendarScript::saveCalendarDataIfNewerThanCurrentDataInDatabase() {
    if (hasCurrentUser()) getCalendarDataFromCloud();
    else plat::Log::write("cannot save data of user that does not exist");
}

void calendarScript::getCalendarDataFromCloud() {
    plat::Engine* e = engine();
    if (!e || !e->services.auth) return;
    auto user = e->services.auth->currentUser();
    if (!user || user->userId.empty()) return;
    // A user kept from an earlier run is signed in before any sign-in event.
    if (!playerProgressRef.valid()) SetDatabaseReferencesForCalendar();
    if (!playerProgressRef.valid()) return;
    plat::MainQueue* main = &e->mainQueue;
    // Ties the posted work to this object's life, since the answer may arrive after the map has
    // been destroyed.
    plat::MainQueue::Post mine{.owner = life_.guard()};
    playerProgressRef.Child(user->userId).GetValueAsync().continueWith([this, main, mine](const plat::Task<plat::DataSnapshot>& t) {
        // An unfinished fetch must not be taken for an empty cloud record, which would lead to the
        // upload below.
        if (!t.isCompleted()) return;
        plat::DataSnapshot snap = t.result();
        if (snap.exists()) {
            // Parsed here, on the service's worker; the record changes on the main thread only.
            auto cloud = std::make_shared<std::vector<uint64_t>>(calendarFile::parseCloudText(snap.value()));
            main->post([this, cloud] { mergeWithCloud(std::move(*cloud)); }, mine);
        } else {
            plat::Log::write("we cannot continue, fetch success, but we have to write what we have 1st");
            // The flags are read when the posted work runs on the main thread, so the first cloud
            // record includes wins made while the fetch was under way.
            main->post([this] { saveCalendarDataToCloud(calendarData.flags); }, mine);
        }
    });
}

// Joins the two records bit by bit, so a crown held on either side survives: local 0011 and cloud
// 0110 both become 0111. A difference in length alone also counts as a change. Returns whether
// anything differed, and writes nothing when the two agree.
bool calendarScript::mergeWithCloud(std::vector<uint64_t> cloud) {
    std::vector<uint64_t>& local = calendarData.flags;
    size_t n = std::min(local.size(), cloud.size());
    bool changed = local.size() != cloud.size();
    for (size_t i = 0; i < n; ++i) {
        if (local[i] != cloud[i]) {
            local[i] = cloud[i] = local[i] | cloud[i];
            changed = true;
        }
    }
    // The upload must carry the whole record, so local words beyond the end of the cloud copy are
    // appended to it.
    for (size_t i = n; i < local.size(); ++i) cloud.push_back(local[i]);
    if (changed) {
        plat::Log::write("Changed");
        saveCalendarDataToCloud(cloud);
        CommitCalendarDataToLocalFile(calendarData);
        // New crowns from another device show on the map at once.
        if (calendarControl && calendarControl->active) layoutMonth(std::max(0, currentVelmarkIndex));
    } else {
        plat::Log::write("Not Changed");
    }
    return changed;
}

void calendarScript::saveCalendarDataToCloud(const std::vector<uint64_t>& flags) {
    if (!hasCurrentUser()) {
        plat::Log::write("cannot save data of user that does not exist");
        return;
    }
    std::string text = calendarFile::cloudText(flags);
    auto user = engine()->services.auth->currentUser();
    if (!user || user->userId.empty()) return;
    if (!playerProgressRef.valid()) SetDatabaseReferencesForCalendar();
    if (!playerProgressRef.valid()) return;
    playerProgressRef.Child(user->userId).SetValueAsync(text);
}

void calendarScript::UpdateSignedInState(bool isSignedIn, const std::optional<plat::AuthUser>& user) {
    auto show = [](plat::SceneObject* o, bool on) {
        if (o) o->active = on;
    };
    if (isSignedIn) {
        if (hooks.UpdateAsLoggedIn) hooks.UpdateAsLoggedIn();
        show(optionsLogOutButton, true);
        show(uuidText, true);
        // If the record is not loaded yet there is nothing to merge; createData then starts the
        // synchronisation itself through Save.
        if (dataInitialized) saveCalendarDataIfNewerThanCurrentDataInDatabase();
        show(optionsLogOutButton, true);
        show(syncingData, true);
        if (user && !user->userId.empty() && uuidText && uuidText->text) uuidText->text->text = user->userId;
    } else {
        if (hooks.UpdateAsLoggedOut) hooks.UpdateAsLoggedOut();
        show(optionsLogOutButton, false);
        show(uuidText, false);
        show(syncingData, false);
    }
}

// ---- Queries.

uint64_t calendarScript::goldWord(int32_t k) {
    if (k < 0) return 0;
    // Each velmark owns two neighbouring words, gold at 2k and silver at 2k + 1, with one bit per
    // level. Velmark 3 therefore uses words 6 and 7. A word beyond the end of the record reads as
    // 0, meaning no crowns.
    size_t i = 2 * static_cast<size_t>(k);
    return i < calendarData.flags.size() ? calendarData.flags[i] : 0;
}

uint64_t calendarScript::silverWord(int32_t k) {
    if (k < 0) return 0;
    size_t i = 2 * static_cast<size_t>(k) + 1;
    return i < calendarData.flags.size() ? calendarData.flags[i] : 0;
}

static int32_t levelsOf(int32_t k) {
    if (k < 0 || k >= velmarks::count) return 0;
    return velmarks::countyInfo()[static_cast<size_t>(k)].nLevels;
}

// The lowest n bits set: n = 5 gives 31. Shifting a 64-bit value by 64 is undefined in C++, hence
// the separate case.
static uint64_t levelMask(int32_t n) { return n >= 64 ? ~uint64_t(0) : ((uint64_t(1) << n) - 1); }

// Returns 0 while incomplete, 1 when complete and 2 when each level is gold. Complete means that
// all levels carry some crown and the gold target is met. With 10 levels and a target of 6, 7 gold
// and 3 silver give 1, 5 gold and 5 silver give 0, and 9 crowned levels give 0. Negative indices
// return 2, so the first velmark has a finished predecessor.
int32_t calendarScript::didCompleteVelmark(int32_t index) {
    if (index < 0) return 2;
    if (calendarData.flags.empty()) ensureData();
    if (index >= velmarks::count || calendarData.flags.size() < 2 * static_cast<size_t>(index) + 2) {
        plat::Log::write("didCompleteVelmark: " + std::to_string(index) + " of " + std::to_string(calendarData.flags.size()));
        return 0;
    }
    uint64_t mask = levelMask(levelsOf(index));
    // Bits above the velmark's level count are dropped, or they would raise the gold count and
    // spoil the comparison with the mask.
    uint64_t g = goldWord(index) & mask, s = silverWord(index) & mask;
    if (((g | s) & mask) != mask) return 0;
    if (std::popcount(g) < crownsToWinVelmark[static_cast<size_t>(index)]) return 0;
    if (g != mask) return 1;
    return 2;
}

// Returns the highest complete index plus one, or 0 if there is none: with velmark 4 the highest
// complete one, the result is 5. Gaps below it do not matter.
int32_t calendarScript::lastCompletedVelmark() {
    if (calendarData.flags.empty()) ensureData();
    // A short record logs each velmark it lacks: asked each time, as before.
    bool whole = calendarData.flags.size() >= 2 * static_cast<size_t>(velmarks::count);
    // The stored answer is checked against copies of the flags and targets it came from, so code
    // that changes the record need not reset it.
    if (whole && lastCompleted_ >= 0 && calendarData.flags == lastCompletedFlags_ && crownsToWinVelmark == lastCompletedCrowns_)
        return lastCompleted_;
    int32_t last = 0;
    for (int32_t i = velmarks::count - 1; i >= 0; --i)
        if (didCompleteVelmark(i) >= 1) {
            last = i + 1;
            break;
        }
    if (whole) {
        lastCompleted_ = last;
        lastCompletedFlags_ = calendarData.flags;
        lastCompletedCrowns_ = crownsToWinVelmark;
    }
    return last;
}

bool calendarScript::CheckIfDidCompleteVelmark(int32_t index) {
    if (index < 0) return true;
    return didCompleteVelmark(index) >= 1;
}

int32_t calendarScript::goldCrownsWonInVelmark(int32_t index) {
    if (index < 0 || index >= velmarks::count) return 0;
    if (calendarData.flags.empty()) ensureData();
    return std::popcount(goldWord(index) & levelMask(levelsOf(index)));
}

// Gold crowns still missing from the target. It goes negative once the target is exceeded (target
// 6, 8 gold gives -2), so callers compare with zero rather than test for equality.
int32_t calendarScript::needToChangeSilverToWin(int32_t index) {
    if (index < 0 || index >= velmarks::count) return 0;
    if (calendarData.flags.empty()) ensureData();
    return crownsToWinVelmark[static_cast<size_t>(index)] - goldCrownsWonInVelmark(index);
}

// Counts levels with neither crown. A level holding both bits is counted once because the words
// are joined before counting.
int32_t calendarScript::needToShowAllCrownsFilledGoldAndSilver(int32_t index) {
    if (index < 0 || index >= velmarks::count) return 0;
    if (calendarData.flags.empty()) ensureData();
    uint64_t mask = levelMask(levelsOf(index));
    return levelsOf(index) - std::popcount((goldWord(index) | silverWord(index)) & mask);
}

bool calendarScript::isVelmarkOpen(int32_t k) { return k <= 0 || didCompleteVelmark(k - 1) >= 1; }

calendarScript::LevelState calendarScript::levelState(int32_t k, int32_t level) {
    if (level < 0 || level >= levelsOf(k)) return LevelState::locked;
    uint64_t bit = uint64_t(1) << level;
    // Crowns are tested before the velmark's own lock, so a level already won stays playable even
    // if the previous velmark is not complete.
    if (goldWord(k) & bit) return LevelState::gold;
    if (silverWord(k) & bit) return LevelState::silver;
    if (!isVelmarkOpen(k)) return LevelState::locked;
    // Only the first uncrowned level can be current. With levels 0, 1 and 3 crowned, level 2 is
    // current and level 4 is locked because 2 is missing.
    uint64_t crowned = goldWord(k) | silverWord(k);
    for (int32_t i = 0; i < level; ++i)
        if (!(crowned & (uint64_t(1) << i))) return LevelState::locked;
    return LevelState::current;
}

// ---- Layout.

void calendarScript::ReStart() { layoutMonth(currentVelmarkIndex < 0 ? 0 : currentVelmarkIndex); }

static void setText(plat::SceneObject* o, const std::string& s) {
    if (o && o->text) o->text->text = s;
}

// The picture is in colour once the previous velmark is complete, so velmark 0 has its colour from
// the start. File names count from one: k = 0 uses castle_1_on.
void calendarScript::updateMainCastleImage(int32_t k) {
    std::string name = didCompleteVelmark(k - 1) != 0
                           ? "Textures/VelmarkGraphics/Castles/FullColor/castle_" + std::to_string(k + 1) + "_on"
                           : "Textures/VelmarkGraphics/Castles/GrayedOut/castle_" + std::to_string(k + 1) + "_off";
    if (mainCastleImage && mainCastleImage->image) mainCastleImage->image->texture = name;
}

std::string calendarScript::crownsTextFor(int32_t k) {
    int32_t needed = crownsToWinVelmark[static_cast<size_t>(k)];
    int32_t gold = goldCrownsWonInVelmark(k);
    if (didCompleteVelmark(k) >= 1) return "No one here";
    // Reached when the gold target is met but the velmark is not complete, which means some levels
    // still have no crown.
    if (gold >= needed) return "Play all levels";
    if (gold == 0) return "Get " + std::to_string(needed) + " gold crowns";
    return std::to_string(gold) + " of " + std::to_string(needed) + " gold crowns";
}

// Redraws the screen for velmark k without changing currentVelmarkIndex. The clamp also protects
// the table lookups below and in crownsTextFor, which index directly by k.
void calendarScript::layoutMonth(int32_t k) {
    k = std::clamp(k, 0, velmarks::count - 1);
    const CountyInfo& info = countyInfo()[static_cast<size_t>(k)];
    setText(monthHeader, info.name);
    setText(monthFooter, std::to_string(k + 1) + " / " + std::to_string(velmarks::count));
    updateMainCastleImage(k);
    if (left && left->button) left->button->interactable = k > 0;
    if (right && right->button) right->button->interactable = k < velmarks::count - 1;
    currentMap = mapGrid(info.levelMap);
    // onDidWinChallenge compares the player's moves with this value, so the velmark being played
    // must be the one last laid out.
    movesToWinGold = movesToEarnGold[static_cast<size_t>(k)];
    setText(movesText, std::to_string(movesToWinGold) + " moves or less for a golden crown");
    setText(crownsText, crownsTextFor(k));
    resetScrollPos();
}

std::string calendarScript::levelLabel(int32_t level) const {
    if (isWeeklyChallenge)
        return "Challenge " + std::to_string(currentWeeklyChallengeIndex + 1) + (currentWeeklyChallengeIndex > 4 ? " of 10" : " of 5");
    return "VELMARK " + std::to_string(currentVelmarkIndex + 1) + " : " + std::to_string(level + 1);
}

// ---- Choosing and starting a level.

void calendarScript::onLevelTapped(int32_t index, float screenX, float screenY) {
    GameScript* g = game();
    // Taps are ignored while the map is at half opacity or less, as it is when fading behind a
    // popup.
    if ((g && g->calendarAlpha <= 0.5f) || disableInput) return;
    currentItemScreenX = screenX;
    currentItemScreenY = screenY;
    switch (levelState(currentVelmarkIndex, index)) {
    case LevelState::gold:
        // Replaying a gold level brings the target no closer, so the player is asked first while
        // gold crowns are still missing.
        if (needToChangeSilverToWin(currentVelmarkIndex) > 0) showConfirmSilverPrompt(index);
        else prepareGameOfSelectedIndex(index, 0, false);
        break;
    case LevelState::silver:
    case LevelState::current: prepareGameOfSelectedIndex(index, 0, false); break;
    case LevelState::locked: break;
    }
}

// The chosen level waits in confirmSilverIndex: onPlayAnyway starts it, while onPickAgain fades
// the map back in.
void calendarScript::showConfirmSilverPrompt(int32_t index) {
    if (confirmPopup && confirmPopup->active) return;
    showPopup(confirmPopup, [this] { disableInput = true; });
    tweenCalendarAlpha(0, 0.15f);
    confirmSilverIndex = index;
}

void calendarScript::onPlayAnyway() {
    hidePopup(confirmPopup);
    disableInput = false;
    prepareGameOfSelectedIndex(confirmSilverIndex, 0, false);
}

void calendarScript::onPickAgain() {
    tweenCalendarAlpha(1, 0.25f);
    hidePopup(confirmPopup);
    disableInput = false;
}

void calendarScript::prepareGameOfSelectedIndex(int32_t index, int32_t weeklyChallengeIndex, bool weeklyChallenge) {
    currentWeeklyChallengeIndex = weeklyChallengeIndex;
    isWeeklyChallenge = weeklyChallenge;
    if (SecurePlayerPrefs::isInitialized()) {
        SecurePlayerPrefs::SetInt("storedWeeklyChallengeIndex", weeklyChallengeIndex);
        SecurePlayerPrefs::Save();
    }
    // GameScript keeps its own copy of both values, and the win screen paths read that copy, so
    // the two must change together.
    if (GameScript* g = game()) {
        g->isWeeklyChallenge = weeklyChallenge;
        g->weeklyChallengeIndex = weeklyChallengeIndex;
    }
    // Without a lives hook one life is assumed and play goes ahead.
    int lives = hooks.numberOfLivesLeft ? hooks.numberOfLivesLeft() : 1;
    if (lives <= 0) {
        // Kept apart from indexSelected until the lives menu closes; HideOutOfLivesMenu copies it
        // over if lives were refilled.
        continueToIndex = index;
        ShowOutOfLivesMenu(false);
    } else {
        showStartGamePrompt(index, weeklyChallengeIndex);
        indexSelected = index;
    }
}

void calendarScript::continueToGameAfterShowingMenu() {
    if (GameScript* g = game()) g->gameState = GS::playing;
    playGameOfIndexSelected(indexSelected);
}

void calendarScript::playGameOfIndexSelected(int32_t index) {
    // Lays out the current velmark again so that its move target is in force; a weekly challenge
    // skips this.
    if (!isWeeklyChallenge) ReStart();
    currentLevelIndex = index;
    onPlayRePlay();
    if (hooks.SendProgressReport) hooks.SendProgressReport();
}

void calendarScript::onPlayRePlay() {
    GameScript* g = game();
    if (!g) return;
    // GameScript numbers levels across all velmarks. If the earlier ones hold 20 levels in total,
    // index 3 here starts level 23.
    int32_t n = velmarks::levelsBefore(currentVelmarkIndex);
    g->playDailyChallenge(n + currentLevelIndex, levelLabel(currentLevelIndex));
    if (g->calendarGameState == GS::gameSelect) g->calendarGameState = GS::playing;
    hideCalendarControl();
}

void calendarScript::ShowOutOfLivesMenu(bool showSixHour) {
    // A second opening would record the overlaid state as the one to return to, so an open menu is
    // left as it is.
    if (livesFlowDialogs && livesFlowDialogs->active) return;
    disableInput = true;
    tweenCalendarAlpha(0, 0.15f);
    if (showSixHour) {
        if (hooks.ShowRefillOnly6HourDialog) hooks.ShowRefillOnly6HourDialog();
    } else if (hooks.showCorrectDialog) {
        hooks.showCorrectDialog();
    }
    showPopup(livesFlowDialogs, [this] {
        if (GameScript* g = game()) {
            dailyChallengePromptState = static_cast<int32_t>(g->gameState);
            g->gameState = GS::overlaid;
        }
    });
}

void calendarScript::ShowOutOfLivesMenuWithHearts() {
    if (hooks.hasUnlimitedLives && hooks.hasUnlimitedLives()) return;
    ShowOutOfLivesMenu(true);
    if (hooks.DontContinueAfterRefill) hooks.DontContinueAfterRefill();
}

void calendarScript::HideOutOfLivesMenu(bool refilledLives) {
    if (!livesFlowDialogs || !livesFlowDialogs->active) return;
    // Must come before continueToIndex is reset to -1 below.
    if (refilledLives) indexSelected = continueToIndex;
    disableInput = false;
    continueToIndex = -1;
    if (GameScript* g = game()) g->gameState = static_cast<GS>(dailyChallengePromptState);
    hidePopup(livesFlowDialogs, [this] { tweenCalendarAlpha(1, 0.25f); });
}

// ---- Results.

void calendarScript::onDidWinChallenge(int32_t moves, bool weekly) {
    lastWinMoves = moves;
    lastWinWeekly = weekly;
    ++winReports;
    if (weekly) {
        // Booked now: the program may be ended under the win panel or the
        // celebration, and the panel's ways on do not all lead here.
        challengeWinDropped = hooks.recordChallengeWin && !hooks.recordChallengeWin();
        if (hooks.SetWinText) hooks.SetWinText(false, true);
        if (hooks.ShowIncentiveType) hooks.ShowIncentiveType(1);
        return;
    }
    if (calendarData.flags.empty()) ensureData();
    int32_t k = currentVelmarkIndex;
    // Clamped before the cast result is used, since a negative index would become a huge unsigned
    // one; the next test still rejects k below 0.
    size_t gi = 2 * static_cast<size_t>(std::max(0, k));
    if (k < 0 || gi + 1 >= calendarData.flags.size() || currentLevelIndex < 0 || currentLevelIndex >= 64) {
        if (GameScript* g = game())
            g->analytics->logEvent("onDidWinChallenge", "win_" + std::to_string(2 * k + 1) + "_of_" + std::to_string(calendarData.flags.size()), 1);
    } else {
        uint64_t b = uint64_t(1) << currentLevelIndex;
        // Meeting the target exactly earns gold: with a target of 150, 150 moves give gold and 151
        // give silver. Bits are only added, so a level can hold both, and levelState then reports
        // gold.
        if (moves > movesToWinGold) {
            calendarData.flags[gi + 1] |= b;
            if (hooks.setWinBadge) hooks.setWinBadge("Textures/WinGraphics/win_top_badge_silver");
            if (hooks.SetWinText) hooks.SetWinText(true, false);
        } else {
            calendarData.flags[gi] |= b;
            if (hooks.setWinBadge) hooks.setWinBadge("Textures/WinGraphics/win_top_badge");
            if (hooks.SetWinText) hooks.SetWinText(false, false);
        }
        if (hooks.ShowIncentiveType) hooks.ShowIncentiveType(0);
    }
    Save();
    // The map still owes this win its sequence. showWinningStars clears the mark when it plays,
    // playNextLevel when the player moves on.
    winningStarsPending = true;
    ReStart();
    OneTimeLifeRefillIfAvailable();
}

void calendarScript::onDidWinWeeklyChallenge(int32_t moves) {
    plat::Log::write("weekly challenge won");
    onDidWinChallenge(moves, true);
}

void calendarScript::OneTimeLifeRefillIfAvailable() {
    if (!hooks.HasUnlockedFiveLives || !hooks.HasUnlockedFiveLives()) return;
    if (!SecurePlayerPrefs::isInitialized() || SecurePlayerPrefs::GetBool("has_given_five_lives_refill_once")) return;
    // The mark is stored before the lives are given, so the refill cannot be repeated on a later
    // win.
    SecurePlayerPrefs::SetBool("has_given_five_lives_refill_once", true);
    SecurePlayerPrefs::Save();
    if (hooks.RefillLives) hooks.RefillLives();
}

int32_t calendarScript::GetStoredWeeklyChallengeIndex() {
    return SecurePlayerPrefs::isInitialized() ? SecurePlayerPrefs::GetInt("storedWeeklyChallengeIndex", 0) : 0;
}

void calendarScript::showCalendarFromWinScreen(bool shouldSkipShowingWeeklyChallenge) {
    GameScript* g = game();
    showCalendarControl(false, false);
    if (g) showWinningStars(g->isWeeklyChallenge, shouldSkipShowingWeeklyChallenge);
    if (g) g->calendarGameState = GS::gameSelect;
}

void calendarScript::playNextLevel() {
    GameScript* g = game();
    if (!g) return;
    int32_t k = std::clamp(currentVelmarkIndex, 0, velmarks::count - 1);
    // Stays -1 if the velmark is fully crowned or locked, and the player is then sent to the map
    // instead.
    int32_t next = -1;
    for (int32_t i = 0; i < countyInfo()[static_cast<size_t>(k)].nLevels && next < 0; ++i)
        if (levelState(k, i) == LevelState::current) next = i;
    if (g->isWeeklyChallenge || next < 0) {
        showCalendarFromWinScreen(false);
        return;
    }
    isWeeklyChallenge = false;
    g->isWeeklyChallenge = false;
    // The player goes on to the next level: the last one's sequence is passed.
    winningStarsPending = false;
    if (hooks.numberOfLivesLeft && hooks.numberOfLivesLeft() <= 0) {
        // The map is brought up first because prepareGameOfSelectedIndex will open the
        // out-of-lives menu over it.
        showCalendarControl(true, true);
        prepareGameOfSelectedIndex(next, 0, false);
        return;
    }
    indexSelected = next;
    continueToGameAfterShowingMenu();
}

void calendarScript::showWinningStars(bool weekly, bool skipShowingDailyChallengeScreen) {
    if (weekly) {
        // A win that was not booked has no overlay: its notice shows once
        // nothing covers the map.
        if (challengeWinDropped && !skipShowingDailyChallengeScreen) return;
        if (hooks.showChallengeWinOnMap) hooks.showChallengeWinOnMap(skipShowingDailyChallengeScreen);
        return;
    }
    // Cleared before anything is shown, so showPendingWinOnMap does not play the same win twice.
    winningStarsPending = false;
    if (engine()) {
        // The star burst over the tapped marker, gone after a second.
        auto burst = engine()->scene.create("stars", calendarControl, plat::Layer::UI);
        burst->size = {220, 220};
        burst->image = plat::Image{"Textures/VelmarkGraphics/star", {1, 1, 1, 1}};
        if (calendarControl) {
            plat::CanvasFit fit = plat::CanvasFit::fit(engine()->screenWidth(), engine()->screenHeight());
            plat::Vec2 c = fit.toCanvas({currentItemScreenX, currentItemScreenY - lastScrollY_});
            burst->position = {c.x, c.y, 0};
        }
        auto ref = burst;
        engine()->tweens.scaleTo(ref, {1.6f, 1.6f, 1}, 1.0f)->onComplete([this, ref, life = life_.guard()] {
            if (life.alive() && engine()) engine()->scene.destroy(ref.get());
        });
    }
    int32_t k = currentVelmarkIndex;
    int32_t gNeed = needToChangeSilverToWin(k);
    int32_t h = needToShowAllCrownsFilledGoldAndSilver(k);
    plat::Log::write("totalLeftToFillInWithAnyCrown: " + std::to_string(h));
    // The notice below needs all levels crowned and gold still short: 10 of 10 crowned with 4 gold
    // against a target of 6 asks for 2 more. Otherwise a complete velmark moves on to the next,
    // unless it is the last.
    if (gNeed <= 0 || h != 0) {
        if (didCompleteVelmark(k) >= 1 && k < velmarks::count - 1) {
            // Holds off taps during the pause and the slide; afterMonthNext releases them when
            // called with animated set.
            disableInput = true;
            if (GameScript* gs = game())
                gs->RunOnMainAfter(0.4f, [this] { onMonthNext(true); }, life_.guard());
        }
    } else {
        showInfo("Still locked", "Replay and defeat <color=#f7ce46>" + std::to_string(gNeed) +
                                     "</color> silver crowns in this velmark to earn enough golden crowns to advance");
    }
}

void calendarScript::showPendingWinOnMap() {
    if (!winningStarsPending && !challengeWinDropped) return;
    // Leaves the marks untouched when something covers the map, so a later call can still show
    // what is owed.
    if (!isShown() || disableInput || popupOverMap() || skipPromptShown() || (hooks.twentyOneShown && hooks.twentyOneShown())) return;
    if (challengeWinDropped) {
        // One thing is shown per call: a pending star sequence keeps its mark and waits for the
        // next one.
        challengeWinDropped = false;
        showInfo("Challenge expired", "This challenge was from a day that has ended, so its win does not count.\n\nToday's challenges are waiting!");
        return;
    }
    showWinningStars(false, false);
}

void calendarScript::afterMonthNext(bool animated) {
    if (animated) {
        StopAnimation();
        disableInput = false;
    }
    int32_t k = currentVelmarkIndex;
    // Gold missing in the previous velmark; for velmark 0 this is 0, as index -1 has no target.
    int32_t a = needToChangeSilverToWin(k - 1);
    if (a <= 0 && didCompleteVelmark(k) == 0) {
        // Here the previous velmark has enough gold but some of its levels lack a crown, so the
        // message asks for levels rather than gold.
        if (didCompleteVelmark(k - 2) != 0 && didCompleteVelmark(k - 1) == 0) {
            showInfo("Locked", "You still have one or more levels to complete on the previous velmark. \n\nComplete all levels to continue.");
        } else if (animated) {
            const CountyInfo& info = countyInfo()[static_cast<size_t>(k)];
            showInfo("Congratulations", "Conquer " + std::to_string(crownsToWinVelmark[static_cast<size_t>(k)]) + " of the " +
                                            std::to_string(info.nLevels) + " levels in this velmark in " +
                                            std::to_string(movesToEarnGold[static_cast<size_t>(k)]) + " moves or less to be victorious!");
            if (GameScript* g = game()) g->returningFromGame = false;
            resetScrollPos();
        }
    }
    // The order of the tests matters: asking ShouldShowAnnoyingLockedMenu restarts its quiet
    // period, so it is asked only when there is a message to show.
    if (a > 0 && ShouldShowAnnoyingLockedMenu())
        showInfo("Locked", "You need to earn <color=#f7ce46>" + std::to_string(a) +
                               "</color> more gold crowns in the previous velmark to unlock this velmark");
}

bool calendarScript::ShouldShowAnnoyingLockedMenu() {
    plat::Engine* e = engine();
    if (!e) return false;
    plat::Settings& s = e->settings();
    int64_t now = e->clock().nowTicks();
    const char* key = "dialog_timer_key3";
    if (s.hasKey(key)) {
        // Text that does not parse is treated like a missing key: the message is allowed and a new
        // time is stored.
        if (auto then = plat::ticksFromText(s.getString(key))) {
            // The minutes component of the difference, signed, as a time span shows it.
            int64_t diff = now - *then;
            // The stored time lies ahead of now during the quiet period. Ten minutes after a
            // message it is 20 minutes away, giving -20 and no message. Division rounds toward
            // zero, so in the final minute the result is already 0 and the message may show.
            int64_t minutes = (diff / (60 * plat::kTicksPerSecond)) % 60;
            if (minutes < 0) return false;
        }
    }
    s.setString(key, plat::ticksToText(now + 30 * 60 * plat::kTicksPerSecond));
    s.save();
    return true;
}
