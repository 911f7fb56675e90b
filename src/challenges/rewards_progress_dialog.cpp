/*
 * Builds a panel with four rows of reward progress once, then refreshes and slides it in when it
 * is shown. In build() the index i joins a row's bar, text, help and reward mark across the
 * arrays, and OnEnable() relies on that same order. Showing makes the panel active, lets
 * OnEnable() fill it from the hooks, the remote values and the saved win count, then starts the
 * slide and stops the game's time. The close button fades the map back in and slides the panel
 * out, but does nothing while the trophy screen is up.
 */
#include "challenges/rewards_progress_dialog.h"

#include "challenges/dialog_parts.h"
#include "challenges/popups.h"
#include "economy/daily_rewards_manager.h"
#include "prefs/secure_player_prefs.h"

using dialog::kDim;
using dialog::kGold;
using dialog::kWhite;
using plat::Vec3;

namespace {
const float kBarWidth = 600;
} // namespace

RewardsProgressDialog::RewardsProgressDialog(GameScript& gs) : gs_(gs) { build(); }

RewardsProgressDialog::~RewardsProgressDialog() {
    // Nothing that calls back into this panel outlives it.
    gs_.engine.tweens.killAll(panel);
    // The tweens are killed first because the slide-out's completion callback holds a bare pointer
    // to the panel.
    gs_.engine.scene.destroy(panel);
}

void RewardsProgressDialog::build() {
    auto& sc = gs_.engine.scene;
    panel = dialog::mapPanel(sc, "RewardsProgressDialog", 61);

    // Labels are 0.42 of their button's height and 10 narrower than it, so the 100 by 100 close
    // button gets a label of size 42 and width 90.
    const dialog::Parts ui{sc, 0.42f, 10};

    ui.text(panel, "Title", {0, 650, 0}, 60, kGold, "YOUR REWARDS");
    panel->dialogKeys = plat::buttonKeys(ui.button(panel, "CloseButton", "X", {410, 680, 0}, {100, 100}, {0.6f, 0.2f, 0.25f, 1}, [this] { Close(); }));
    const char* titles[] = {"5 LIVES", "FREE HINTS", "FREE UNDOS", ""};
    const char* helpTexts[] = {"Complete velmarks on the map to hold five lives instead of three.",
                               "Complete velmarks on the map to get hints for free.",
                               "Complete velmarks on the map to get undos for free.",
                               "Win all five daily challenges on enough days to earn the gem award."};
    for (int i = 0; i < 4; ++i) {
        size_t k = static_cast<size_t>(i);
        std::string n = "0" + std::to_string(i + 1);
        // The rows step down by 260, to y = 450, 190, -70 and -330.
        float y = 450.0f - 260.0f * static_cast<float>(i);
        auto row = ui.make(panel, "row_" + n, {0, y, 0});
        auto title = ui.text(row, "Title", {-120, 60, 0}, 40, kWhite, titles[i]);
        // The fourth title is built empty because its amount is a remote value; OnEnable() writes
        // it through this pointer.
        if (i == 3) gems_title = title;
        auto back = ui.make(row, "BarBack", {-120, -10, 0});
        back->size = {kBarWidth, 44};
        back->image = plat::Image{"", {0, 0, 0, 0.35f}};
        // The bar grows from its left end: a pivot at the back's left edge.
        auto pivot = ui.make(row, "BarPivot", {-120 - kBarWidth / 2, -10, 0});
        auto bar = ui.make(pivot, "bar_" + n, {kBarWidth / 2, 0, 0});
        bar->size = {kBarWidth, 44};
        bar->image = plat::Image{"", i == 3 ? kGold : plat::Color{0.3f, 0.75f, 0.45f, 1}};
        bar->scale = {0, 1, 1};
        bars[k] = pivot;
        texts[k] = ui.text(row, "text_" + n, {-120, -70, 0}, 34, kDim);
        auto mark = ui.make(row, "reward_" + std::to_string(i + 1), {300, -10, 0});
        mark->size = {90, 90};
        mark->image = plat::Image{"", kGold};
        ui.text(mark, "Text", {0, 0, 0}, 56, {0.1f, 0.14f, 0.27f, 1}, "\u2713");
        mark->active = false;
        rewards[k] = mark;
        ui.button(row, "HelpButton", "?", {400, -10, 0}, {70, 70}, {0.3f, 0.35f, 0.5f, 1}, [this, i] { ShowHelp(i); });
        auto help = ui.make(row, "help_" + n, {0, -10, 0});
        help->size = {880, 200};
        help->image = plat::Image{"", {0.02f, 0.04f, 0.1f, 1}};
        ui.text(help, "Text", {0, 0, 0}, 34, kWhite, helpTexts[i])->size = {820, 180};
        help->active = false;
        helps[k] = help;
        if (i == 0) {
            life_4 = ui.make(row, "life_4", {120, 60, 0});
            life_5 = ui.make(row, "life_5", {170, 60, 0});
            for (auto* h : {life_4, life_5}) {
                h->text = plat::Text{"\u2665", 44, {0.9f, 0.25f, 0.3f, 1}};
                h->active = false;
            }
        }
    }
    ui.button(panel, "TrophiesButton", "TROPHIES", {0, -640, 0}, {420, 110}, {0.2f, 0.45f, 0.8f, 1}, [this] { ShowTrophyScreen(); });
}

void RewardsProgressDialog::fadeMap(float to, float seconds) {
    dialog::fadeMap(gs_, to, seconds);
}

void RewardsProgressDialog::ShowRewardsProgressDialog() {
    // A call while the panel is active changes nothing, so the fill, the logged event and the
    // slide are not repeated.
    if (visible()) return;
    panel->active = true;
    // The fill comes before the slide starts, so the panel moves in with its new values.
    OnEnable();
    gs_.gameState = GameScript::GameState::gameSelect;
    popups::slideInPopup(gs_.engine, panel, rewardsProgressRestingXPosition);
    gs_.engine.clock().timeScale = 0;
    gs_.RunOnMainAfter(0.25f, [this] {
        // Not when the panel closed in the meantime: its close faded the map in.
        if (visible()) fadeMap(0, 0.15f);
    }, life_.guard());
}

void RewardsProgressDialog::HideRewardsProgressDialog() {
    if (!visible()) return;
    fadeMap(1, 0.15f);
    popups::hideSlideInPopup(gs_.engine, panel);
}

void RewardsProgressDialog::OnEnable() {
    for (auto* h : helps) h->active = false;
    lastIndex = -1;
    // This runs before the unlock hooks are asked below, so their answers already reflect anything
    // it changed.
    if (hooks.oneTimeCheckForUnlockedAtSeven) hooks.oneTimeCheckForUnlockedAtSeven();
    gs_.engine.settings().setInt(shown_key, 4);
    gs_.engine.settings().save();

    // The second argument counts only while the remoteInt hook is unset; a value from the hook is
    // used as it comes.
    int L = remote("velmark_for_five_lives", 6);
    int H = remote("velmark_for_unlimited_hints", 4);
    int U = remote("velmark_for_unlimited_undos", 10);
    int C = remote("num_daily_challenges_for_gems", 7);
    int G = remote("num_gems_to_award_for_daily_challenges", 75);
    // This must follow the remote read, since it replaces that result: these players need 7,
    // whatever the remote value is.
    if (ask(hooks.isGrandfathered)) U = 7;
    gems_title->text->text = std::to_string(G) + " COINS";

    int v = hooks.lastCompletedVelmark ? hooks.lastCompletedVelmark() : 0;
    int w = SecurePlayerPrefs::GetInt("full_win_count", 0);
    bool lives = ask(hooks.hasUnlockedFiveLives);
    life_4->active = lives;
    life_5->active = lives;

    // Both arrays are in row order. Three rows hold the same velmark number against different
    // targets, and the fourth holds the full wins. With v = 3, w = 2 and the default targets, the
    // texts read "3 of 6", "3 of 4", "3 of 10" and "2 of 7".
    const int targets[] = {L, H, U, C};
    const int reached[] = {v, v, v, w};
    for (size_t i = 0; i < 4; ++i) {
        float f = DailyRewardsManager::GetBarPercent(targets[i], reached[i]);
        gs_.engine.tweens.killAll(bars[i]);
        gs_.engine.tweens.scaleTo(gs_.engine.scene.refOf(bars[i]), {f, 1, 1}, 0.1f)->unscaled();
        texts[i]->text->text = std::to_string(reached[i]) + " of " + std::to_string(targets[i]);
    }
    gs_.analytics->logEvent("show_reward_progress_panel");
    // The marks follow the unlock hooks and not the counts above, so a reward can be marked as
    // earned while its text is still short of the target.
    rewards[0]->active = lives;
    rewards[1]->active = ask(hooks.hasUnlockedHints);
    rewards[2]->active = ask(hooks.hasUnlockedUndos);
    rewards[3]->active = ask(hooks.hasBeenRewardedDailyProgressChallenges);
    if (hooks.sendProgressReport) hooks.sendProgressReport();
    SecurePlayerPrefs::Save();
}

// Shows one help at a time and works as a toggle. Pressing row 2 shows its help and sets lastIndex
// to 2; pressing it again hides it and resets lastIndex to -1, so a third press shows it again. An
// index outside 0 to 3 just closes the open help.
void RewardsProgressDialog::ShowHelp(int index) {
    for (auto* h : helps) h->active = false;
    if (ask(hooks.trophyScreenShown)) return;
    if (index == lastIndex || index < 0 || index > 3) {
        lastIndex = -1;
        return;
    }
    helps[static_cast<size_t>(index)]->active = true;
    lastIndex = index;
}

void RewardsProgressDialog::ShowTrophyScreen() {
    if (ask(hooks.trophyScreenShown)) return;
    if (hooks.showTrophyScreen) hooks.showTrophyScreen();
}

void RewardsProgressDialog::Close() {
    if (ask(hooks.trophyScreenShown)) return;
    HideRewardsProgressDialog();
}
