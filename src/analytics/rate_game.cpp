/*
 * Asks the player for a store review after a win, either through the platform's own request or
 * through a dialog built here. A request enters at ShowNativeAppReview, waits two seconds, and
 * decide() then picks one of the two ways or neither. Saved marks steer the choice: the reviewed
 * mark stops decide() altogether, the version mark limits the platform's request, and the seen
 * mark must be set before the dialog can be chosen. The challenge manager answers whether enough
 * time has passed since the last request.
 */
#include "analytics/rate_game.h"

#include "analytics/appstore_handler.h"
#include "challenges/daily_weekly_challenge_manager.h"
#include "platform/canvas.h"
#include "platform/log.h"
#include "platform/store.h"
#include "prefs/remote_settings.h"
#include "prefs/secure_player_prefs.h"
#include "table/game_script.h"

#ifndef SOL_APP_VERSION
#define SOL_APP_VERSION "1.9.10"
#endif

// A new version string is a new settings key, which reads as 0, so the platform's request may be
// made again after an update.
const std::string RatingPrompt::currentVersion = SOL_APP_VERSION;

namespace {
using plat::Vec3;
}

RateGame::RateGame(GameScript& gs, OutreachConfig config) : gs_(gs), config_(std::move(config)) {
    auto& sc = gs_.engine.scene;
    plat::SceneObject* canvas = sc.find("Canvas");
    auto p = sc.create("RateGameDialog", canvas, plat::Layer::UI);
    panel = p.get();
    panel->active = false;
    panel->size = plat::kWholeWindow;
    panel->image = plat::Image{"", {0, 0, 0, 0.6f}};
    panel->sortOrder = 60;
    panel->modal = true;
    auto make = [&](plat::SceneObject* parent, const std::string& n, Vec3 pos, plat::Vec2 size) {
        auto o = sc.create(n, parent);
        o->position = pos;
        o->size = size;
        return o.get();
    };
    auto body = make(panel, "Body", {0, 0, 0}, {880, 760});
    body->image = plat::Image{"", {0.09f, 0.12f, 0.2f, 1}};
    make(body, "Title", {0, 270, 0}, {820, 90})->text = plat::Text{"ENJOYING THE GAME?", 56, {1, 0.85f, 0.3f, 1}};
    make(body, "Stars", {0, 150, 0}, {820, 90})->text = plat::Text{"\u2605 \u2605 \u2605 \u2605 \u2605", 70, {1, 0.8f, 0.2f, 1}};
    make(body, "Description", {0, 40, 0}, {820, 80})->text = plat::Text{"A review helps other players find us.", 36, {1, 1, 1, 1}};
    auto button = [&](const std::string& n, const std::string& label, Vec3 pos, plat::Color c, std::function<void()> fn) {
        auto b = make(body, n, pos, {620, 120});
        b->image = plat::Image{"", c};
        b->button = plat::Button{true, std::move(fn)};
        make(b, "Text", {0, 0, 0}, {600, 120})->text = plat::Text{label, 42, {1, 1, 1, 1}};
    };
    button("LeaveReview", "LEAVE A REVIEW", {0, -110, 0}, {0.16f, 0.62f, 0.3f, 1}, [this] { LeaveReview(); });
    button("NoThanks", "NO THANKS", {0, -260, 0}, {0.45f, 0.45f, 0.5f, 1}, [this] { NoThanksLeaveReview(); });
    panel->dialogKeys = plat::buttonKeys(body->find("NoThanks"), body->find("LeaveReview"));
}

RateGame::~RateGame() {
    // The panel belongs to the scene and may already have been destroyed there, so it is checked
    // first.
    if (panel && !panel->destroyed()) gs_.engine.scene.destroy(panel);
}

void RateGame::Init(int) {}

bool RateGame::shown() const { return panel->activeInHierarchy(); }

void RateGame::Show() {
    panel->active = true;
    // decide() has already tested this mark; the test here covers direct callers of Show().
    if (gs_.engine.settings().getInt(app_reviewed_key, 0) == 1) {
        Hide();
        gs_.analytics->logEvent("not_showing_review_dialog_SHOWN");
        return;
    }
    gs_.analytics->logEvent("show_review_dialog");
}

void RateGame::Hide() { panel->active = false; }

void RateGame::LeaveReview() {
    if (auto* store = gs_.engine.services.store) store->openStorePage(config_.reviewAddress());
    Hide();
    // Both decide() and Show() read this mark, so it is saved at once and ends the asking for
    // later runs too.
    gs_.engine.settings().setInt(app_reviewed_key, 1);
    gs_.engine.settings().save();
    gs_.analytics->logEvent("leaving_review");
}

void RateGame::NoThanksLeaveReview() {
    Hide();
    gs_.analytics->logEvent("no_thanks_leave_review");
}

RatingPrompt::RatingPrompt(GameScript& gs, RateGame& dialog) : gs_(gs), dialog_(dialog) {}
RatingPrompt::~RatingPrompt() = default;

// A manager set from outside wins; otherwise the instance is looked up at each use and may be
// null.
DailyWeeklyChallengeManager* RatingPrompt::mgr() const { return manager ? manager : DailyWeeklyChallengeManager::instance; }

void RatingPrompt::ShowNativeAppReview() {
    // Cleared now and read again in decide(): closing the challenge dialog or playing on from it
    // during the two seconds sets the flag and cancels this request.
    gs_.hasMovedOnDontShowAppRate = false;
    // Without remote settings attached the built-in default holds (ask).
    if (gs_.remoteSettings && !gs_.remoteSettings->shouldShowReviewRating()) {
        plat::Log::write("not showing the review rating: switched off remotely");
        return;
    }
    gs_.RunOnMainAfter(2.0f, [this] { decide(); }, life_.guard());
}

void RatingPrompt::decide() {
    if (gs_.hasMovedOnDontShowAppRate || gs_.engine.settings().getInt(RateGame::app_reviewed_key, 0) == 1) return;
    DailyWeeklyChallengeManager* m = mgr();
    if (!m) {
        plat::Log::write("no challenge manager: the review spacing is unknown, not asking");
        return;
    }
    // Without a map the index counts as 0, which fails both thresholds below.
    int velmark = gs_.cs ? gs_.cs->currentVelmarkIndex : 0;
    // From index 11, once the platform's request has been made, only the dialog is considered and
    // both spacings must have passed. Index 12 without the seen mark takes the second branch and
    // gets the platform's request first. Index 1 asks nothing.
    if (velmark >= 11 && SecurePlayerPrefs::GetBool(seen_rate_dialog_key)) {
        if (m->ShouldShowHasBeenAskedForReviewInSeveralDays() && m->ShouldShowHasBeenAskedInLast3Days()) ShowReviewGameDialogNew();
    } else if (m->ShouldShowHasBeenAskedInLast3Days() && velmark >= 2) {
        ActuallyShowNativeReview();
    }
}

void RatingPrompt::ActuallyShowNativeReview() {
    auto& settings = gs_.engine.settings();
    // Zero means not yet asked in this version. The mark is written before the request goes out,
    // so a second call returns here.
    if (settings.getInt(currentVersion, 0) != 0) return;
    settings.setInt(currentVersion, 1);
    settings.save();
    if (auto* store = gs_.engine.services.store) store->requestReview();
    if (DailyWeeklyChallengeManager* m = mgr()) m->SetHasBeenAskedInLast3Days();
    // This mark lets decide() move on to the in-game dialog from index 11.
    SecurePlayerPrefs::SetBool(seen_rate_dialog_key, true);
    SecurePlayerPrefs::Save();
    gs_.analytics->logEvent("show_native_review");
}

void RatingPrompt::ShowReviewGameDialogNew() {
    dialog_.Show();
    if (DailyWeeklyChallengeManager* m = mgr()) m->SetHasBeenAskedForReviewInManyDays();
}
