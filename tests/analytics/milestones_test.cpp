/*
 * Plays level wins through the fixture and checks which events reach the two outlets, attribution
 * and social. One-time milestones, such as the first win in a velmark, are held apart from the
 * level events that come again with every ordinary win. The indexes given to winLevel start at
 * zero while the names in the events count from one, so winLevel(2, 0) is reported as velmark_3_1.
 * Results are read either as counts or by fetching the newest matching event and looking at its
 * parameters.
 */
#include "analytics_fixture.h"

namespace {
// Walks the record backwards, so the newest match wins when an event was sent more than once; null
// means no match. The pointer leads into the recording itself, so fetch it again after a further
// win or a clear.
const plat::RecordingAnalytics::Event* last(const plat::RecordingAnalytics& r, const std::string& outlet, const std::string& name) {
    for (auto it = r.events.rbegin(); it != r.events.rend(); ++it)
        if (it->outlet == outlet && it->name == name) return &*it;
    return nullptr;
}
} // namespace

TEST_F(AnalyticsTest, FirstWinInAVelmarkIsSentOnceEverAndTheLevelEventsEveryTime) {
    start();
    winLevel(0, 1);
    EXPECT_EQ(count("attribution", "first_win_in_velmark_1"), 1);
    EXPECT_EQ(count("social", "first_win_in_velmark_1"), 1);
    winLevel(0, 2);
    EXPECT_EQ(count("first_win_in_velmark_1"), 2) << "once to each of its two outlets";
    EXPECT_EQ(count("attribution", "level_complete"), 2);
    EXPECT_EQ(count("social", "level_complete"), 2);
    EXPECT_EQ(count("social", "fb_mobile_level_achieved"), 2);
    // The mark outlives the run.
    EXPECT_EQ(engine->settings().getInt("velmark_1"), 5);
}

TEST_F(AnalyticsTest, MilestoneVelmarks) {
    struct Case {
        int velmark;
        const char* event; // "" for none
    };
    // Milestone names use the index plus one. Indexes 10, 36 and 40 sit directly after a milestone
    // and must stay silent.
    const Case cases[] = {{0, "first_win_in_velmark_1"},  {9, "first_win_in_velmark_10"}, {10, ""},
                          {14, "first_win_in_velmark_15"}, {35, "first_win_in_velmark_36"}, {36, ""},
                          {39, "first_win_in_velmark_40"}, {40, ""},                         {49, "first_win_in_velmark_50"}};
    start();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.velmark);
        events.events.clear();
        winLevel(c.velmark, 1);
        int sent = 0;
        // Searching from position 0 makes rfind a prefix test. Counting the whole family also
        // catches a first-win event with the wrong number.
        for (auto& e : events.events) sent += e.name.rfind("first_win_in_velmark_", 0) == 0;
        if (*c.event) {
            EXPECT_EQ(count("attribution", c.event), 1);
            EXPECT_EQ(count("social", c.event), 1);
            EXPECT_EQ(sent, 2);
        } else {
            EXPECT_EQ(sent, 0);
        }
        EXPECT_EQ(count("fb_mobile_add_payment_info"), c.velmark == 9 ? 1 : 0);
    }
}

TEST_F(AnalyticsTest, TenthVelmarkSendsThePaymentInfoEventOnlyWithItsFirstWin) {
    start();
    winLevel(9, 0);
    // A second win in the same velmark leaves the count at 1, as the event goes with the first win
    // only.
    winLevel(9, 1);
    ASSERT_EQ(count("fb_mobile_add_payment_info"), 1);
    auto* e = last(events, "social", "fb_mobile_add_payment_info");
    EXPECT_EQ(e->params.at("fb_success"), "1");
}

TEST_F(AnalyticsTest, FourthLevelOfTheFirstVelmarkCompletesItOnce) {
    start();
    winLevel(0, 3);
    EXPECT_EQ(count("attribution", "complete_velmark_1"), 1);
    EXPECT_EQ(count("social", "complete_velmark_1"), 1);
    auto* a = last(events, "social", "fb_mobile_achievement_unlocked");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->params.at("fb_description"), "complete_velmark_1");
    winLevel(0, 3);
    EXPECT_EQ(count("complete_velmark_1"), 2);
    EXPECT_EQ(count("fb_mobile_achievement_unlocked"), 1);
    // Level 4 of another velmark completes nothing.
    winLevel(1, 3);
    EXPECT_EQ(count("complete_velmark_1"), 2);
}

TEST_F(AnalyticsTest, LevelEventsCarryTheLevelNameAndTheFirstLevelsSkip) {
    start();
    winLevel(2, 0);
    auto* a = last(events, "attribution", "level_complete");
    ASSERT_NE(a, nullptr);
    // Compares the whole map, so an unexpected extra parameter fails as well.
    EXPECT_EQ(a->params, (std::map<std::string, std::string>{{"af_level", "velmark_3_1"}, {"af_param_1", "skipped_level"}}));
    auto* level = last(events, "social", "fb_mobile_level_achieved");
    ASSERT_NE(level, nullptr);
    EXPECT_EQ(level->params.at("fb_level"), "velmark_3_1");
    ASSERT_TRUE(level->valueToSum);
    EXPECT_FLOAT_EQ(*level->valueToSum, 0.01f);
    auto* complete = last(events, "social", "level_complete");
    ASSERT_NE(complete, nullptr);
    EXPECT_EQ(complete->params.at("level_name"), "velmark_3_1");
    // A later level has no first-level parameter.
    winLevel(2, 4);
    a = last(events, "attribution", "level_complete");
    EXPECT_EQ(a->params, (std::map<std::string, std::string>{{"af_level", "velmark_3_5"}}));
}

TEST_F(AnalyticsTest, WeeklyChallengeWinSendsNoMilestoneAndNoLevelComplete) {
    start();
    // The same velmark and level as an ordinary win would earn both milestones. With the weekly
    // flag nothing is sent, and no mark is left in the settings to use up the first win.
    winLevel(0, 3, true);
    EXPECT_EQ(count("first_win_in_velmark_1"), 0);
    EXPECT_EQ(count("complete_velmark_1"), 0);
    EXPECT_EQ(count("level_complete"), 0);
    EXPECT_EQ(count("fb_mobile_level_achieved"), 0);
    EXPECT_FALSE(engine->settings().hasKey("velmark_1"));
}
