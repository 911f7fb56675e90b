// A level on the table as the program runs it: the new-game key, the deal a
// win is credited to, the moves left after a resume, the return prompt after
// a replay and the clock while the application is paused.
#include <functional>

#include "economy/lives_flow_dialogs.h"
#include "economy/lives_manager.h"
#include "map/county_info.h"
#include "platform/local/local_reminders.h"
#include "program_world.h"
#include "shell/shell.h"
#include "table/save_restore.h"

using namespace plat;

namespace {
constexpr int64_t kMinute = 60 * kTicksPerSecond;
int64_t startOfRun() { return ticksFromCivil({2026, 3, 2, 10, 0, 0, 0}); }
} // namespace

class LevelTable : public ProgramWorld {
protected:
    LevelTable() : ProgramWorld("sol_level_") {}
    void configure(GameConfig& config) override { config.debugKeys = true; }
    // The level through its start prompt's PLAY, as the player opens it.
    void playLevelFromItsPrompt(int velmark) {
        cs->currentVelmarkIndex = velmark;
        cs->ReStart();
        cs->prepareGameOfSelectedIndex(0, 0, false);
        seconds(0.5f);
        ASSERT_TRUE(cs->startPromptShown());
        ASSERT_TRUE(click(cs->startGamePrompt->find("Play")));
        seconds(2);
        ASSERT_FALSE(cs->isShown());
        ASSERT_EQ(gs->gameState, GS::playing);
    }
    std::string movesLeft() const { return gs->hud.movesText->text->text; }
    LivesFlowDialogs& lives() { return *economy->livesFlowDialogs; }
};

// The use-life dialog says what the life pays for: the game menu's Replay
// plays the level again, its Exit to map (and N) leaves it; each time the
// button and the line under the title agree, also after a cancel.
TEST_F(LevelTable, TheUseLifeDialogSaysWhatTheLifePaysFor) {
    playLevel();
    pressKey('D');
    auto text = [&](const char* name) { return lives().useLifeDialog.root->find(name)->text->text; };
    auto menuButton = [&](const char* name) {
        return [this, name] {
            ASSERT_TRUE(click(gs->portraitMenu->find("MenuButton")));
            seconds(0.5f);
            ASSERT_TRUE(click(shell->retryGameMenu->find(name)));
        };
    };
    struct Case {
        const char* way;
        std::function<void()> open;
        const char* button;
        const char* line;
    } cases[] = {
        {"Replay", menuButton("ReplayButton"), "USE LIFE", "Playing this level again costs one life."},
        {"Exit to map", menuButton("ExitButton"), "EXIT TO MAP", "Leaving this level costs one life."},
        {"N", [&] { pressKey('N', 0); }, "EXIT TO MAP", "Leaving this level costs one life."},
        {"Replay after a way out", menuButton("ReplayButton"), "USE LIFE", "Playing this level again costs one life."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.way);
        ASSERT_NO_FATAL_FAILURE(c.open());
        seconds(0.5f);
        ASSERT_TRUE(lives().isShown());
        EXPECT_EQ(lives().useLifeDialog.buttonText->text->text, c.button);
        EXPECT_EQ(text("Description"), c.line);
        ASSERT_TRUE(click(lives().useLifeDialog.root->find("ExitButton")));
        seconds(1);
        ASSERT_FALSE(lives().isShown());
        ASSERT_EQ(gs->gameState, GS::playing);
    }
}

// N on a level is the game menu's way out: at once with no move made, and
// after one through the use-life dialog, whose CANCEL keeps the level and
// whose USE LIFE pays a life for the map. On a game of no level N deals anew.
TEST_F(LevelTable, NOnALevelLeavesItAsTheGameMenuDoes) {
    int full = economy->lives->numberOfLivesLeft;
    playLevel();
    pressKey('N');
    EXPECT_TRUE(cs->isShown());
    EXPECT_FALSE(lives().isShown());
    EXPECT_EQ(economy->lives->numberOfLivesLeft, full);

    playLevel();
    pressKey('D');
    int32_t seed = gs->seed;
    pressKey('N');
    ASSERT_TRUE(lives().isShown());
    EXPECT_EQ(gs->seed, seed);
    ASSERT_TRUE(click(lives().useLifeDialog.root->find("ExitButton")));
    seconds(1);
    EXPECT_FALSE(lives().isShown());
    EXPECT_FALSE(cs->isShown());
    EXPECT_EQ(gs->gameState, GS::playing);
    EXPECT_EQ(gs->seed, seed);
    EXPECT_EQ(economy->lives->numberOfLivesLeft, full);

    pressKey('N');
    ASSERT_TRUE(lives().isShown());
    ASSERT_TRUE(click(lives().useLifeDialog.useLifeButton));
    seconds(2);
    EXPECT_TRUE(cs->isShown());
    EXPECT_EQ(economy->lives->numberOfLivesLeft, full - 1);

    // A deal of no level (a seed asked for): N deals another, nothing asked.
    cs->hideCalendarControl();
    gs->calendarGameState = GS::playing;
    game->playSeed(4321);
    seconds(1);
    pressKey('D');
    pressKey('N');
    EXPECT_FALSE(lives().isShown());
    EXPECT_NE(gs->seed, 4321);
    EXPECT_EQ(economy->lives->numberOfLivesLeft, full - 1);
}

// A win is the level's only while its own deal is on the table: another deal
// won while the map's current level is 1 leaves level 1 without a crown.
TEST_F(LevelTable, OnlyTheLevelsOwnDealEarnsItsCrown) {
    playLevel();
    game->playSeed(4321);
    seconds(1);
    ASSERT_FALSE(gs->levelOnTable());
    ASSERT_NO_FATAL_FAILURE(winNow());
    EXPECT_EQ(cs->goldWord(0) | cs->silverWord(0), 0u);
    ASSERT_TRUE(click(challenges->win.continueButton));
    seconds(2);
    ASSERT_TRUE(cs->isShown());

    playLevel();
    ASSERT_TRUE(gs->levelOnTable());
    ASSERT_NO_FATAL_FAILURE(winNow());
    EXPECT_EQ(cs->goldWord(0) & 1u, 1u);
}

// The moves left count down from the level's own gold target after a
// resume too, from the first frame on, not from the first move.
TEST_F(LevelTable, AResumedLevelShowsTheMovesLeftOfItsVelmark) {
    for (int velmark : {0, 1}) {
        SCOPED_TRACE(velmark);
        int target = velmarks::movesToEarnGold(velmark);
        ASSERT_NO_FATAL_FAILURE(playLevelFromItsPrompt(velmark));
        pressKey('D');
        pressKey('D');
        ASSERT_EQ(movesLeft(), std::to_string(target - 2));
        restart(startOfRun() + 5 * kMinute);
        ASSERT_FALSE(cs->isShown());
        EXPECT_EQ(cs->movesToWinGold, target);
        EXPECT_EQ(movesLeft(), std::to_string(target - 2));
        pressKey('D');
        EXPECT_EQ(movesLeft(), std::to_string(target - 3));
        ASSERT_TRUE(click(gs->portraitMenu->find("MenuButton")));
        seconds(0.5f);
        ASSERT_TRUE(click(shell->retryGameMenu->find("ExitButton")));
        seconds(0.5f);
        ASSERT_TRUE(click(lives().useLifeDialog.useLifeButton));
        seconds(2);
        ASSERT_TRUE(cs->isShown());
    }
}

// A replay starts the level's time again: begun at 10:00 and replayed at
// 10:45, the "welcome back" prompt waits until half an hour after 10:45.
TEST_F(LevelTable, AReplayStartsTheReturnPromptsHalfHourAgain) {
    ASSERT_NO_FATAL_FAILURE(playLevelFromItsPrompt(0));
    pressKey('D');
    engine->virtualClock().startTicks += 45 * kMinute;
    int64_t replayedAt = engine->clock().nowTicks();
    ASSERT_TRUE(click(gs->portraitMenu->find("MenuButton")));
    seconds(0.5f);
    ASSERT_TRUE(click(shell->retryGameMenu->find("ReplayButton")));
    seconds(0.5f);
    ASSERT_TRUE(lives().isShown());
    ASSERT_TRUE(click(lives().useLifeDialog.useLifeButton));
    seconds(2);
    ASSERT_EQ(gs->gameState, GS::playing);
    auto due = ticksFromText(engine->settings().getString(ReturnToGameView::time_key, ""));
    ASSERT_TRUE(due);
    EXPECT_GE(*due, replayedAt + 30 * kMinute);
    pressKey('D');
    restart(startOfRun() + 55 * kMinute);
    ASSERT_FALSE(cs->isShown());
    EXPECT_FALSE(shell->returnToGameView.view->active);
}

// Minimised or without the focus the application is paused, and the game's
// clock with it; it runs on from where it stood once the window is back.
TEST_F(LevelTable, TheClockStopsWhileTheApplicationIsPaused) {
    playLevel();
    pressKey('D', 1);
    float before = gs->actualTime;
    ASSERT_GT(before, 0.5f);
    engine->setPaused(true);
    seconds(10);
    EXPECT_NEAR(gs->actualTime, before, 0.05f);
    engine->setPaused(false);
    seconds(2);
    EXPECT_NEAR(gs->actualTime, before + 2, 0.1f);
}

class ReminderOfTheProgram : public ProgramWorld {
protected:
    ReminderOfTheProgram() : ProgramWorld("sol_remind_", true) {}
};

// A reminder time earlier in the day than now is first due tomorrow; a
// later one today. Neither shows at once.
TEST_F(ReminderOfTheProgram, ATimeAlreadyPastIsFirstDueTomorrow) {
    auto* reminders = dynamic_cast<local::LocalReminders*>(engine->services.reminders);
    ASSERT_NE(reminders, nullptr);
    reminders->notify = [](const std::string&, const std::string&) { return true; };
    playLevel();
    struct Case { int hoursOn; int64_t due; };
    int64_t today = ticksFromCivil({2026, 3, 2, 0, 0, 0, 0});
    const Case cases[] = {{-1, today + kTicksPerDay + 9 * 60 * kMinute}, {2, today + 12 * 60 * kMinute}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hoursOn);
        shell->showOptions();
        seconds(0.5f);
        ASSERT_TRUE(click(shell->optionsDialog->find("ReminderTimeButton")));
        seconds(0.2f);
        auto* picker = engine->scene.find("Canvas/TimePicker");
        ASSERT_TRUE(picker && picker->active);
        for (int i = 0; i < std::abs(c.hoursOn); ++i) ASSERT_TRUE(click(picker->find(c.hoursOn < 0 ? "HourDown" : "HourUp")));
        ASSERT_TRUE(click(picker->find("SetButton")));
        seconds(3);
        ASSERT_TRUE(reminders->scheduled());
        CivilTime due = civilFromTicks(reminders->nextTicks());
        CivilTime want = civilFromTicks(c.due);
        EXPECT_EQ(due.day, want.day);
        EXPECT_EQ(due.hour, want.hour);
        auto log = Files::readText(reminders->logPath());
        ASSERT_TRUE(log);
        EXPECT_EQ(log->find("shown:"), std::string::npos);
        if (shell->optionsDialog->active) shell->closeOptions();
        seconds(0.5f);
    }
}
