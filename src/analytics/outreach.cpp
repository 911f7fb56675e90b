#include "analytics/outreach.h"

#include "challenges/challenges.h"
#include "table/game_script.h"

Outreach::Outreach(GameScript& g, OutreachConfig c) : gs(g), config(std::move(c)), rateGameDialogNew(g, config), review(g, rateGameDialogNew) {
    AppstoreHandler::Reset();
    gs.onStoreReview = [this] { review.ShowNativeAppReview(); };
}

Outreach::~Outreach() {
    gs.onStoreReview = nullptr;
    AppstoreHandler::Reset();
}

void Outreach::attachChallenges(Challenges& challenges) {
    challenges.dialog.hooks.showNativeAppReview = [this] { review.ShowNativeAppReview(); };
}

void Outreach::crossShow(const std::string& storeId, const std::string& game) {
    if (AppstoreHandler* h = AppstoreHandler::Instance()) h->openAppInStore(storeId);
    gs.analytics->logEvent("cross_show_game", "game", game);
}
