#pragma once
#include <functional>
#include <string>

#include "analytics/outreach_config.h"
#include "platform/lifetime.h"
#include "platform/scene.h"

class GameScript;
class DailyWeeklyChallengeManager;

// The in-game review dialog: leave a review on the store page, or no thanks.
class RateGame {
public:
    static constexpr const char* app_reviewed_key = "app_reviewed_v2";

    RateGame(GameScript& gs, OutreachConfig config);
    ~RateGame();
    RateGame(const RateGame&) = delete;
    RateGame& operator=(const RateGame&) = delete;

    plat::SceneObject* panel = nullptr;

    // Start-up hands over the count of game openings; nothing uses it.
    void Init(int gameOpenCounter);
    // Shows the dialog: it closes at once when the player has reviewed.
    void Show();
    void Hide();
    bool shown() const;
    void LeaveReview();
    void NoThanksLeaveReview();

private:
    GameScript& gs_;
    OutreachConfig config_;
};

// When to ask for a store review after a win: the platform's own request at
// most once per version and five days apart, from the third velmark on;
// later, from velmark index 11, the in-game dialog twenty days apart; never
// after the player went to the store from the dialog.
class RatingPrompt {
public:
    static constexpr const char* seen_rate_dialog_key = "seen_rate_dialog";
    // The application's version: the settings key of "asked in this version".
    static const std::string currentVersion;

    RatingPrompt(GameScript& gs, RateGame& dialog);
    ~RatingPrompt();
    RatingPrompt(const RatingPrompt&) = delete;
    RatingPrompt& operator=(const RatingPrompt&) = delete;

    // The spacing moments (the challenges' manager keeps them); unset: the
    // manager of the run.
    DailyWeeklyChallengeManager* manager = nullptr;

    void ShowNativeAppReview();
    void ActuallyShowNativeReview();
    void ShowReviewGameDialogNew();

private:
    void decide();
    DailyWeeklyChallengeManager* mgr() const;
    GameScript& gs_;
    RateGame& dialog_;
    plat::Lifetime life_;
};
