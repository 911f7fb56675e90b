/*
 * Connects the table and the challenge dialog to one review prompt, and fills the more-games menu
 * with buttons that open sibling games' store pages. Each button goes through its Show method to
 * crossShow, which asks the store handler for the page and then logs the event. The store handler
 * is reset at both ends of this object's life.
 */
#include "analytics/outreach.h"

#include "challenges/challenges.h"
#include "table/game_script.h"

// Members initialise in declaration order, so config is filled before the dialog copies it, and
// the dialog exists before review takes a reference to it.
Outreach::Outreach(GameScript& g, OutreachConfig c) : gs(g), config(std::move(c)), rateGameDialogNew(g, config), review(g, rateGameDialogNew) {
    AppstoreHandler::Reset();
    links_.set(gs.hooks.onStoreReview, [this] { review.ShowNativeAppReview(); });
}

Outreach::~Outreach() {
    links_.disconnect();
    AppstoreHandler::Reset();
}

void Outreach::attachChallenges(Challenges& challenges) {
    challenges.dialog.hooks.showNativeAppReview = [this] { review.ShowNativeAppReview(); };
}

void Outreach::attachMoreGamesMenu(plat::SceneObject* menu) {
    if (!menu) return;
    auto& sc = gs.engine.scene;
    if (auto* d = menu->find("Description"); d && d->text) d->text->text = "Try our other games:";
    struct Sibling {
        const char* name;
        const char* label;
        void (Outreach::*show)();
    };
    const Sibling siblings[] = {{"LexitrekButton", "Lexitrek", &Outreach::ShowLexitrek},
                                {"TowerloomButton", "Towerloom", &Outreach::ShowTowerloom},
                                {"StarbrineButton", "Starbrine", &Outreach::ShowStarbrine}};
    // One entry a line under the description, each opening its store page.
    float y = 130;
    for (const Sibling& s : siblings) {
        auto b = sc.create(s.name, menu);
        b->position = {0, y, 0};
        b->size = {560, 110};
        b->image = plat::Image{"", {0.2f, 0.45f, 0.8f, 1}};
        b->button = plat::Button{true, [this, show = s.show] { (this->*show)(); }};
        auto t = sc.create("Text", b.get());
        t->size = {540, 110};
        t->text = plat::Text{s.label, 40, {1, 1, 1, 1}};
        y -= 130;
    }
}

void Outreach::crossShow(const std::string& storeId, const std::string& game) {
    // Instance() gives none after Quit(); the event below is logged all the same.
    if (AppstoreHandler* h = AppstoreHandler::Instance()) h->openAppInStore(storeId);
    gs.analytics->logEvent("cross_show_game", "game", game);
}
