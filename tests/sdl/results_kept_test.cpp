// Results are kept as they happen: a won challenge is booked when the table
// reports the win, whichever way the win panel is left (or the program
// ended under it), and a level win's map sequence still runs after the
// panel's way to the challenges. The whole program on the embedded cloud.
#include "map/calendar_data.h"
#include "program_world.h"

using namespace plat;

class ResultsKept : public ProgramWorld {
protected:
    ResultsKept() : ProgramWorld("sol_kept_", true) {}
    void configure(GameConfig& config) override { config.debugKeys = true; }
    // The day's daily dialog counts as shown: it stays out of the way.
    void SetUp() override {
        ProgramWorld::SetUp();
        engine->settings().setString("theRewardDate", plat::ticksToText(engine->clock().nowTicks()));
        engine->settings().save();
    }

    DailyWeeklyChallengeManager& day() { return challenges->manager; }
    // The day's challenge dialog from the map, its next challenge started
    // through the start prompt: the game is on the table.
    void startNextChallenge() {
        ASSERT_TRUE(engine->stepUntil([&] { return !day().dailyChallengeName.empty(); }, 300));
        challenges->dialog.ShowDailyWeeklyChallengeDialog(false);
        seconds(0.5f);
        ASSERT_TRUE(click(challenges->dialog.playNextButton));
        seconds(0.5f);
        ASSERT_TRUE(cs->startPromptShown());
        ASSERT_TRUE(click(cs->startGamePrompt->find("Play")));
        ASSERT_TRUE(engine->stepUntil([&] { return gs->gameState == GS::playing && !cs->isShown(); }, 300));
        ASSERT_TRUE(gs->isWeeklyChallenge);
        seconds(1);
    }
};

// However the player leaves a won challenge, challenge 1 stays won and its
// gems unlocked; the panel's overlay shows the win when it first opens.
TEST_F(ResultsKept, AWonChallengeIsKeptWhateverWayThePlayerLeaves) {
    enum class Leave { QuitInCelebration, QuitUnderWinPanel, DailyChallengeButton, MapButton };
    struct Case { const char* name; Leave leave; };
    const Case cases[] = {
        {"program ended during the celebration", Leave::QuitInCelebration},
        {"program ended under the win panel", Leave::QuitUnderWinPanel},
        {"the win panel's DAILY CHALLENGE", Leave::DailyChallengeButton},
        {"the win panel's MAP", Leave::MapButton},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case plays the day's next challenge: the won count goes on.
        int before = day().WonToday();
        startNextChallenge();
        winOnTable();
        if (c.leave == Leave::QuitInCelebration) {
            restartProgram();
        } else {
            toWinPanel();
            if (c.leave == Leave::QuitUnderWinPanel) restartProgram();
            else if (c.leave == Leave::DailyChallengeButton) ASSERT_TRUE(click(challenges->win.dailyChallengeButton));
            else ASSERT_TRUE(click(challenges->win.continueButton));
            seconds(1);
        }
        ASSERT_TRUE(engine->stepUntil([&] { return !day().dailyChallengeName.empty(); }, 300));
        EXPECT_EQ(day().WonToday(), before + 1);
        EXPECT_EQ(SecurePlayerPrefs::GetInt(day().dailyChallengeName + std::to_string(before + 1), 0), day().GemsForLevel(before + 1));
        if (!challenges->dialog.visible()) {
            ASSERT_TRUE(cs->isShown());
            challenges->dialog.ShowDailyWeeklyChallengeDialog(false);
            seconds(0.5f);
        }
        EXPECT_EQ(challenges->dialog.progressText->text->text, std::to_string(before + 1) + "/5 COMPLETE");
        // The overlay shows the win in this run; after a restart the panel
        // opens without it (the win is counted all the same).
        bool restarted = c.leave == Leave::QuitInCelebration || c.leave == Leave::QuitUnderWinPanel;
        EXPECT_EQ(challenges->dialog.gemsWonScreen->active, !restarted);
        if (challenges->dialog.gemsWonScreen->active) challenges->dialog.CloseWinScreen();
        ASSERT_TRUE(click(challenges->dialog.closeButton));
        seconds(1);
        ASSERT_TRUE(cs->isShown());
    }
}

// A level that conquers the velmark, its panel left by DAILY CHALLENGE: the
// map's sequence (the slide to the next velmark) runs once the challenge
// dialog is closed and the map is in view.
TEST_F(ResultsKept, ALevelsMapSequenceRunsAfterThePanelsWayToTheChallenges) {
    // Velmark 1 with its first three levels gold; its fourth is played.
    cs->calendarData.flags[0] = 0b0111;
    cs->Save();
    playLevel(3);
    winOnTable();
    toWinPanel();
    EXPECT_EQ(cs->calendarData.flags[0], 0b1111u);
    ASSERT_TRUE(click(challenges->win.dailyChallengeButton));
    seconds(1);
    ASSERT_TRUE(challenges->dialog.visible());
    EXPECT_EQ(cs->currentVelmarkIndex, 0);
    ASSERT_TRUE(click(challenges->dialog.closeButton));
    seconds(1);
    EXPECT_TRUE(engine->stepUntil([&] { return cs->currentVelmarkIndex == 1 && !cs->isSwitchingMonths; }, 300));
}

// A challenge game that runs past the server's midnight: its win is not
// booked on the new day, and the map says why.
TEST_F(ResultsKept, AChallengeWonAfterItsDayEndedIsDroppedAndThePlayerIsTold) {
    // The server at 23:50: ten minutes left in the challenge day.
    int64_t dayEnd = (cloudNowMs() / 86'400'000 + 1) * 86'400'000;
    cloudOffsetMs = dayEnd - 10 * 60'000 - cloudNowMs();
    day().refreshTimestamp();
    ASSERT_TRUE(engine->stepUntil([&] { return day().TimeRemainingAsDouble() > -601 && day().TimeRemainingAsDouble() < -590; }, 300));
    std::string startDay = day().dailyChallengeName;
    // Challenge 1 is won before midnight, challenge 2 started.
    startNextChallenge();
    winOnTable();
    toWinPanel();
    ASSERT_TRUE(click(challenges->win.continueButton));
    seconds(1);
    challenges->dialog.CloseWinScreen();
    ASSERT_TRUE(click(challenges->dialog.closeButton));
    seconds(1);
    ASSERT_EQ(day().WonToday(), 1);
    startNextChallenge();
    // Fifteen minutes of play: the server day ends under the game.
    engine->virtualClock().realtime += 15 * 60;
    seconds(1);
    winOnTable();
    toWinPanel();
    ASSERT_TRUE(click(challenges->win.continueButton));
    ASSERT_TRUE(engine->stepUntil([&] { return shell->infoView->active; }, 300));
    EXPECT_EQ(shell->infoView->find("Prompt")->text->text, "Challenge expired");
    EXPECT_FALSE(challenges->dialog.visible());
    // The new day has nothing won; the old one kept its one challenge.
    ASSERT_TRUE(engine->stepUntil([&] { return day().dailyChallengeName != startDay; }, 300));
    EXPECT_EQ(day().WonToday(), 0);
    EXPECT_EQ(SecurePlayerPrefs::GetInt(startDay + "last_won", 0), 1);
}

// The cloud's clock far outside the normal range (a server set wrong, a
// damaged record): such a time stamp names no day and is refused; the last
// moment of the year 9999 is still a day.
TEST_F(ResultsKept, ServerTimeStampsOutsideTheYearsOneTo9999AreRefused) {
    ASSERT_TRUE(engine->stepUntil([&] { return !day().dailyChallengeName.empty(); }, 300));
    const std::string today = day().dailyChallengeName;
    constexpr int64_t kYear1Ms = -62'135'596'800'000;      // 0001-01-01 00:00
    constexpr int64_t kYear10000Ms = 253'402'300'800'000;  // 10000-01-01 00:00
    struct Case { const char* name; int64_t serverMs; std::string day; };
    const Case cases[] = {
        {"the year 10000", kYear10000Ms + 86'400'000, today},
        {"ticks past 64 bits", 930'000'000'000'000, today},
        {"the largest stamp", 9'000'000'000'000'000'000, today},
        {"before the year 1", kYear1Ms - 86'400'000, today},
        {"the last minute of 9999", kYear10000Ms - 60'000, "9999/12/31_v2.1-"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cloudOffsetMs = 0;
        cloudOffsetMs = c.serverMs - cloudNowMs();
        day().refreshTimestamp();
        seconds(1);
        EXPECT_EQ(day().dailyChallengeName, c.day);
    }
}
