#pragma once
#include "analytics/appstore_handler.h"
#include "analytics/outreach_config.h"
#include "analytics/rate_game.h"
#include "platform/hooks.h"
#include "platform/scene.h"

class Challenges;
class GameScript;

// The review prompt after wins and the more-games menu's sibling games, for
// one run. Build it after the table; it takes the table's review hook.
class Outreach {
public:
    Outreach(GameScript& gs, OutreachConfig config = OutreachConfig::fromBuild());
    ~Outreach();
    Outreach(const Outreach&) = delete;
    Outreach& operator=(const Outreach&) = delete;

    GameScript& gs;
    OutreachConfig config;
    RateGame rateGameDialogNew;
    RatingPrompt review;

    // The challenge dialog's collect asks for a review too.
    void attachChallenges(Challenges& challenges);

    // The more-games menu's three sibling buttons, added to its panel.
    void attachMoreGamesMenu(plat::SceneObject* menu);

    // The more-games menu: a sibling's store page, then "cross_show_game".
    void ShowLexitrek() { crossShow(config.lexitrekId, "lexitrek"); }
    void ShowTowerloom() { crossShow(config.towerloomId, "towerloom"); }
    void ShowStarbrine() { crossShow(config.starbrineId, "starbrine"); }

private:
    void crossShow(const std::string& storeId, const std::string& game);

    // What this set on other objects, unset when it goes (the last member).
    plat::Connections links_;
};
