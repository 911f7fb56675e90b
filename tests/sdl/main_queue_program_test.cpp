// Background work reaching the screen through the program's one main queue,
// in the lane of the frame step that owns it.
#include <string>

#include "program_world.h"
#include "solver/solver.h"
#include "table/solver_link.h"
#include "winnable_answer.h"

class MainQueueProgram : public ProgramWorld {
protected:
    MainQueueProgram() : ProgramWorld("sol_mainq_") {}
    plat::SceneObject* winnable() { return shell->retryGameMenu->find("WinnableButton"); }
    std::string caption() { return winnable()->find("Text")->text->text; }
    void openGameMenu() {
        ASSERT_TRUE(click(gs->portraitMenu->find("MenuButton")));
        seconds(0.5f);
        ASSERT_TRUE(winnable()->activeInHierarchy());
    }
};

// The answer to "Is this deal still winnable?" is worked out on the engine's
// timers and comes back through the main lane: while a blocking dialog (the
// options) stops the table's frame loop it waits there, and the menu shows it
// in the first frame after.
TEST_F(MainQueueProgram, TheSolversAnswerWaitsInTheMainLaneWhileTheTableStands) {
    playLevel();
    openGameMenu();
    auto p = solverlink::positionOf(*gs);
    ASSERT_TRUE(p);
    solver::Result r = solveAsTheMenuDoes(*p);
    ASSERT_EQ(r.verdict, solver::Verdict::Winnable);

    ASSERT_TRUE(click(winnable()));
    EXPECT_EQ(caption(), "...");
    gs->setDialogShown(GameScript::Options, true);
    seconds(1);
    EXPECT_EQ(caption(), "...");
    EXPECT_GE(engine->mainQueue.pending(), 1u);
    gs->setDialogShown(GameScript::Options, false);
    engine->step();
    EXPECT_EQ(caption(), "Yes \u2014 " + std::to_string(r.line.size()) + " moves");
}

// The shell's lane is drained every frame: the options' quiet quarter second
// ends while the options still stop the table.
TEST_F(MainQueueProgram, TheShellsLaneRunsWhileTheOptionsStopTheTable) {
    playLevel();
    gs->shouldUpdateSetCardsToDraw = false;
    shell->showOptions();
    ASSERT_TRUE(gs->isBlocked());
    seconds(0.2f);
    EXPECT_FALSE(gs->shouldUpdateSetCardsToDraw);
    seconds(0.2f);
    EXPECT_TRUE(gs->shouldUpdateSetCardsToDraw);
    EXPECT_TRUE(gs->isBlocked());
}
