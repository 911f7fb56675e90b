/*
 * Runs the prize wheel from its panel to the payout. The constructor builds the panel on the
 * Canvas and registers a frame callback that does its work while the panel shows. TurnWheel uses
 * up a spin and fixes the stop in finalAngle before the wheel moves; Update then eases Circle
 * towards it and, when the time is up, hands the angle to GiveAwardByAngle, which pays gems or an
 * hour of lives through the InventoryManager. The day's free spin is kept behind the hooks, earned
 * spins in SecurePlayerPrefs, and both are read again at each question.
 */
#include "economy/fortune_wheel_manager.h"

#include <cmath>

#include "economy/economy_ui.h"
#include "economy/economy_util.h"
#include "economy/inventory_manager.h"
#include "platform/datetime.h"
#include "platform/random.h"
#include "prefs/secure_player_prefs.h"
#include "table/game_script.h"

namespace {
// Distance of the sectors' centres from the hub. Circle measures 2 * 330 + 170 = 830 across, so a
// 150-wide sector at the top ends at 330 + 75 = 405, inside the edge at 415.
constexpr float kRadius = 330;
constexpr float kDeg = 3.14159265358979f / 180.0f;
// One sector's stop angle in degrees and its printed prize. The print pays nothing:
// GiveAwardByAngle holds the real amounts, so a change to one needs the same change in the other.
struct SectorLook { int angle; const char* amount; const char* glyph; plat::Color color; };
// The eight sectors by stop angle, with their prizes.
const SectorLook kSectors[8] = {
    {45, "2", "\u25c6", {0.2f, 0.55f, 0.85f, 1}},   {90, "1 h", "\u2665 \u221e", {0.85f, 0.2f, 0.3f, 1}},
    {135, "3", "\u25c6", {0.25f, 0.65f, 0.35f, 1}},  {180, "1", "\u25c6", {0.55f, 0.35f, 0.75f, 1}},
    {225, "10", "\u25c6", {0.95f, 0.65f, 0.1f, 1}},  {270, "1 h", "\u2665 \u221e", {0.85f, 0.2f, 0.3f, 1}},
    {315, "0", "", {0.35f, 0.35f, 0.4f, 1}},         {360, "5", "\u25c6", {0.15f, 0.6f, 0.6f, 1}},
};
} // namespace

// Builds the panel in order, since later pieces hang on earlier ones: sectors on Circle, prize
// labels on their sectors. TurnButton starts without text; Update writes it while the wheel stands
// still.
FortuneWheelManager::FortuneWheelManager(GameScript& gs, InventoryManager& inventory) : gs_(gs), inventory_(inventory) {
    econ::Ui ui{gs.engine};
    panel = ui.panel(gs.engine.scene.find("Canvas"), "PrizeWheel", {1000, 1600});
    ui.label(panel, "Title", {0, 700, 0}, 64, "PRIZE WHEEL");
    messageLabel = ui.label(panel, "MessageLabel", {0, 620, 0}, 36, "");
    CurrentCoinsText = ui.label(panel, "CurrentCoinsText", {-250, 540, 0}, 44, "");
    CoinsDeltaText = ui.label(panel, "CoinsDeltaText", {-60, 540, 0}, 44, "", {0.4f, 1, 0.5f, 1});
    numSpinsRemaining = ui.label(panel, "NumSpinsRemaining", {260, 540, 0}, 40, "");
    Circle = ui.box(panel, "Circle", {0, 60, 0}, {2 * kRadius + 170, 2 * kRadius + 170}, {0.16f, 0.2f, 0.3f, 1});
    for (size_t i = 0; i < 8; ++i) {
        sectors_[i] = ui.box(Circle, "Sector" + std::to_string(kSectors[i].angle), {0, 0, 0}, {150, 150}, kSectors[i].color);
        ui.label(sectors_[i], "Prize", {0, 22, 0}, 44, kSectors[i].amount);
        ui.label(sectors_[i], "Glyph", {0, -30, 0}, 34, kSectors[i].glyph);
    }
    ui.box(Circle, "Hub", {0, 0, 0}, {120, 120}, {0.9f, 0.9f, 0.95f, 1});
    ui.label(panel, "Pointer", {0, 60 + kRadius + 110, 0}, 80, "\u25bc", {1, 0.9f, 0.3f, 1});
    gemsAdded = ui.box(panel, "GemsAdded", {0, 60, 0}, {420, 140}, {0.15f, 0.6f, 0.3f, 0.95f});
    numGemsAdded = ui.label(gemsAdded, "NumGemsAdded", {0, 0, 0}, 56, "");
    livesAdded = ui.box(panel, "LivesAdded", {0, 60, 0}, {560, 140}, {0.85f, 0.2f, 0.3f, 0.95f});
    ui.label(livesAdded, "Text", {0, 0, 0}, 40, "1 HOUR OF INFINITE LIVES!");
    TurnButton = ui.button(panel, "TurnButton", "", {0, -460, 0}, {420, 130}, [this] { TurnWheel(); });
    spinButtonLabel = TurnButton->find("Text");
    rewardedSpinButton = ui.button(panel, "RewardedSpinButton", "FREE SPIN (VIDEO)", {0, -610, 0}, {560, 110}, [this] { GetFreeSpins(); },
                                   {0.85f, 0.55f, 0.1f, 1});
    panel->dialogKeys = plat::buttonKeys(
        ui.button(panel, "CloseButton", "CLOSE", {380, 700, 0}, {180, 90}, [this] { HidePrizeWheel(); }, {0.35f, 0.35f, 0.42f, 1}), TurnButton);
    for (auto* o : {gemsAdded, livesAdded, CoinsDeltaText}) econ::show(o, false);
    layoutSectors();
    // A hidden panel skips Update altogether, so a spin under way holds its place and goes on when
    // the panel shows again.
    updateId_ = gs.engine.addUpdate([this] {
        if (econ::shown(panel)) Update();
    });
}

// The update callback captures this, so it has to leave the engine before the wheel goes.
FortuneWheelManager::~FortuneWheelManager() { gs_.engine.removeCallback(updateId_); }

// Works the wheel's turn into each sector's position and leaves the sector's own rotation alone.
// At a turn of -45 the sector with angle 45 gets a = 0 and lands at (0, 330), under the pointer.
void FortuneWheelManager::layoutSectors() {
    float turn = Circle ? Circle->rotation.z : 0;
    for (size_t i = 0; i < 8; ++i) {
        // Counter-clockwise from the top: x = -sin, y = cos.
        float a = (static_cast<float>(kSectors[i].angle) + turn) * kDeg;
        sectors_[i]->position = {-kRadius * std::sin(a), kRadius * std::cos(a), 0};
    }
}

void FortuneWheelManager::readSpins() {
    numFreeSpins = SecurePlayerPrefs::GetInt("num_free_spins_from_reward", 0);
    // An unset hook counts as no free spin today, so the result is 0 or 1.
    numNormalSpins = hooks.isFreeSpinOfTheDayOpen && hooks.isFreeSpinOfTheDayOpen() ? 1 : 0;
}

int FortuneWheelManager::TotalSpinsRemaining() {
    readSpins();
    return numNormalSpins + numFreeSpins;
}

bool FortuneWheelManager::CanSpin() { return TotalSpinsRemaining() > 0; }

void FortuneWheelManager::AddFreeSpin(int amount) {
    SecurePlayerPrefs::SetInt("num_free_spins_from_reward", SecurePlayerPrefs::GetInt("num_free_spins_from_reward", 0) + amount);
    SecurePlayerPrefs::Save();
    readSpins();
}

// Pays at least one spin: an amount of 0 gives 1, an amount of 3 gives 3.
void FortuneWheelManager::AddFreeSpinFromVideo(int rewardAmount) {
    AddFreeSpin(rewardAmount < 2 ? 1 : rewardAmount);
    gs_.analytics->logEvent("prize_wheel_rewarded_free_spin");
}

// Credits nothing itself; the spin comes through AddFreeSpinFromVideo once the video pays out.
void FortuneWheelManager::GetFreeSpins() {
    if (hooks.showFreeSpinVideo) hooks.showFreeSpinVideo();
    gs_.analytics->logEvent("prize_wheel_rewarded_clicked");
}

// Takes the day's free spin before an earned one. Needs a CanSpin check first, as in TurnWheel:
// with neither kind left, the stored count would drop below zero.
void FortuneWheelManager::RemoveSpin() {
    readSpins();
    if (numNormalSpins > 0) {
        if (hooks.SetTHatHasUsedFreeSpinOfTheDay) hooks.SetTHatHasUsedFreeSpinOfTheDay();
    } else {
        AddFreeSpin(-1);
    }
    econ::setText(numSpinsRemaining, "SPINS: " + std::to_string(TotalSpinsRemaining()));
}

// Sets both coin amounts to the wallet's balance, so that a later win counts up from what the
// label shows.
void FortuneWheelManager::refresh() {
    PreviousCoinsAmount = CurrentCoinsAmount = inventory_.NumGemsAvailable();
    econ::setText(CurrentCoinsText, "\u25c6 " + std::to_string(CurrentCoinsAmount));
    econ::setText(numSpinsRemaining, "SPINS: " + std::to_string(TotalSpinsRemaining()));
    econ::show(gemsAdded, false);
    econ::show(livesAdded, false);
    gs_.analytics->logEvent("pize_wheel_opened");
}

void FortuneWheelManager::TurnWheel() {
    if (isStarted || !CanSpin()) return;
    // The spin is charged up front and the stop is settled below in the same call; the animation
    // has no say in the prize.
    RemoveSpin();
    currentLerpRotationTime = 0;
    gs_.analytics->logEvent("spin_prize_wheel");
    // The millisecond part of the current second, 0 to 999, seeds the global generator, which
    // restarts the sequence for its other users too.
    int64_t ms = econ::nowTicks(gs_) / (plat::kTicksPerSecond / 1000) % 1000;
    auto& rng = plat::Random::global();
    rng.seed(static_cast<int32_t>(ms));
    // Repeats in sectorsAngles act as weights: 135 fills four of the 16 places and 360 three,
    // while 90, 225 and 270 have one each.
    float picked = sectorsAngles[static_cast<size_t>(rng.range(0, static_cast<int32_t>(sectorsAngles.size())))];
    if (!SecurePlayerPrefs::GetBool("hasMadeFirstSpin")) {
        SecurePlayerPrefs::SetBool("hasMadeFirstSpin", true);
        SecurePlayerPrefs::Save();
        // Six full turns end on the sector at 360, so the first spin wins 5 gems whatever was
        // picked.
        finalAngle = -2160;
    } else {
        // Five full turns plus the picked angle, negative to turn clockwise: 45 gives -1845.
        finalAngle = -(picked + 1800);
    }
    isStarted = true;
    PreviousCoinsAmount = inventory_.NumGemsAvailable();
    econ::show(CoinsDeltaText, true);
    // Clears what the last spin left on show, well before a four-second turn can put up its own
    // award.
    gs_.RunOnMainAfter(0.5f, [this] {
        for (auto* o : {CoinsDeltaText, livesAdded, gemsAdded}) econ::show(o, false);
    });
}

void FortuneWheelManager::Update() {
    econ::setText(messageLabel, "A FREE SPIN EVERY DAY!");
    // Asked afresh each frame, so a spin earned meanwhile enables the button without a call to
    // refresh.
    bool left = CanSpin();
    auto& button = *TurnButton->button;
    if (isStarted) {
        button.interactable = false;
        if (TurnButton->image) TurnButton->image->color.a = 0.5f;
    } else {
        econ::show(TurnButton, true);
        button.interactable = left;
        // White, or the wheel's dark teal when no spin is left.
        econ::setText(spinButtonLabel, "SPIN");
        if (spinButtonLabel && spinButtonLabel->text)
            spinButtonLabel->text->color = left ? plat::Color{1, 1, 1, 1} : plat::Color{0x31 / 255.0f, 0x5d / 255.0f, 0x63 / 255.0f, 1};
        if (TurnButton->image) TurnButton->image->color.a = left ? 1.0f : 0.1f;
    }
    if (!isStarted && !left) {
        // The video offer needs a wheel at rest, no spin left and a video ready; without a video
        // the message set above is replaced.
        bool ready = hooks.isFreeSpinVideoReady && hooks.isFreeSpinVideoReady();
        econ::show(rewardedSpinButton, ready);
        if (!ready) econ::setText(messageLabel, "Come back later for another free spin!");
    } else {
        econ::show(rewardedSpinButton, false);
    }
    if (isStarted) {
        currentLerpRotationTime += gs_.engine.clock().deltaTime;
        // Runs once per spin, since isStarted is cleared here. fmod keeps the sign: -1845 becomes
        // -45 and -2160 becomes 0. The remainder is also where the next spin starts, the same
        // picture without the full turns.
        if (currentLerpRotationTime > kSpinSeconds) {
            isStarted = false;
            currentLerpRotationTime = kSpinSeconds;
            startAngle = std::fmod(finalAngle, 360.0f);
            GiveAwardByAngle(static_cast<int>(startAngle));
        }
        float f = currentLerpRotationTime / kSpinSeconds;
        // Eases in and out, with no speed at either end. Halfway, f = 0.5 gives 0.125 * (0.5 * (3
        // - 15) + 10) = 0.5.
        float s = f * f * f * (f * (6 * f - 15) + 10);
        Circle->rotation.z = startAngle + (finalAngle - startAngle) * s;
        layoutSectors();
    }
    // Counts the balance label up in half a second, as t grows at twice the elapsed time; a
    // negative countElapsed_ means no count is running. The last step writes countTo_ itself, so
    // rounding cannot leave the label short.
    if (countElapsed_ >= 0) {
        countElapsed_ += gs_.engine.clock().unscaledDeltaTime;
        float t = std::min(1.0f, 2 * countElapsed_);
        int shownAmount = static_cast<int>(countFrom_ + (countTo_ - countFrom_) * t);
        if (t >= 1) {
            shownAmount = static_cast<int>(countTo_);
            countElapsed_ = -1;
        }
        econ::setText(CurrentCoinsText, "\u25c6 " + std::to_string(shownAmount));
    }
}

// Expects the remainder of a clockwise turn, hence the negative cases; the sector at 360 arrives
// as 0. An angle without a case pays nothing.
void FortuneWheelManager::GiveAwardByAngle(int angle) {
    switch (angle) {
    case -45: RewardCoins(2); break;
    case -90:
    case -270: RewardWithLives(); break;
    case -135: RewardCoins(3); break;
    case -180: RewardCoins(1); break;
    case -225: RewardCoins(10); break;
    case -315: RewardCoins(0); break;
    case 0: RewardCoins(5); break;
    default: break;
    }
}

// The wallet is paid at once and the label catches up: with 20 gems and a win of 10, it counts
// from 20 to 30. A win of 0 shows +0, logs its own event and leaves the wallet alone.
void FortuneWheelManager::RewardCoins(int n) {
    if (n > 0) {
        econ::show(gemsAdded, true);
        econ::setText(numGemsAdded, "+" + std::to_string(n) + " \u25c6");
        gs_.analytics->logEvent("prize_wheel_given_coins", "amount", n);
        inventory_.AddGemsSyncToServer(n);
    } else {
        gs_.analytics->logEvent("prize_wheel_landed_0");
    }
    econ::setText(CoinsDeltaText, "+" + std::to_string(n));
    econ::show(CoinsDeltaText, true);
    CurrentCoinsAmount += n;
    if (CurrentCoinsAmount != PreviousCoinsAmount) {
        countFrom_ = static_cast<float>(PreviousCoinsAmount);
        countTo_ = static_cast<float>(CurrentCoinsAmount);
        countElapsed_ = 0;
        PreviousCoinsAmount = CurrentCoinsAmount;
    }
}

void FortuneWheelManager::RewardWithLives() {
    inventory_.UnlockLivesFromPrizeWheel(1);
    econ::show(livesAdded, true);
    gs_.analytics->logEvent("prize_wheel_given_lives");
}

bool FortuneWheelManager::isShown() const { return econ::shown(panel); }

void FortuneWheelManager::ShowPrizeWheel() {
    if (isShown()) return;
    // A spin advances on deltaTime, so the game's time has to run while the wheel is open.
    gs_.engine.clock().timeScale = 1;
    gs_.gameState = GameScript::GameState::gameSelect;
    econ::showPopup(gs_.engine, panel);
    refresh();
    // Not when the wheel closed in the meantime: its close faded the map in.
    gs_.RunOnMainAfter(0.01f, [this] {
        if (isShown()) gs_.fadeCalendarAlpha(0, 0.01f);
    });
}

// The map fades back in only if the wheel was open, but the mouse mode ends as MouseModeUp either
// way.
void FortuneWheelManager::HidePrizeWheel() {
    gs_.mouseMode = GameScript::MouseMode::MouseModeDisabled;
    if (isShown()) {
        gs_.fadeCalendarAlpha(1, 0.15f);
        econ::hidePopup(gs_.engine, panel);
    }
    gs_.mouseMode = GameScript::MouseMode::MouseModeUp;
}
