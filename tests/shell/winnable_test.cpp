// "Is this deal still winnable?" in the game menu, answered from the solver
// for the table as it lies.
#include "shell_world.h"
#include "solver/solver.h"
#include "table/drag_card.h"
#include "table/solver_link.h"
#include "winnable_answer.h"

class Winnable : public ShellWorld {
protected:
    void SetUp() override {
        ShellWorld::SetUp();
        startOnFirstLevel();
    }
    plat::SceneObject* button() { return shell->retryGameMenu->find("WinnableButton"); }
    std::string caption() { return button()->find("Text")->text->text; }
    void press(plat::SceneObject* b) {
        ASSERT_TRUE(b->button->interactable);
        b->button->click();
        // The answer waits for the background work and the main queue.
        EXPECT_EQ(caption(), "...");
        seconds(0.1f);
    }
    void openMenu() {
        shell->showGameResetMenu();
        seconds(0.4f);
        ASSERT_TRUE(button()->activeInHierarchy());
    }
};

TEST_F(Winnable, TheMenuAnswersForTheTableAsItLies) {
    openMenu();
    EXPECT_EQ(caption(), "Is this deal still winnable?");
    auto p = solverlink::positionOf(*gs);
    ASSERT_TRUE(p);
    solver::Result r = solveAsTheMenuDoes(*p);
    ASSERT_EQ(r.verdict, solver::Verdict::Winnable);
    int moves = gs->moves, score = gs->score;
    size_t eventsBefore = events.events.size();
    press(button());
    seconds(0.2f);
    EXPECT_EQ(caption(), "Yes \u2014 " + std::to_string(r.line.size()) + " moves");
    // Asking costs nothing and changes nothing of the game.
    EXPECT_EQ(gs->moves, moves);
    EXPECT_EQ(gs->score, score);
    EXPECT_EQ(events.events.size(), eventsBefore);
    EXPECT_EQ(solverlink::positionOf(*gs)->hash(), p->hash());

    // The menu opened again asks the question again.
    shell->hideRetryMenu();
    seconds(0.4f);
    openMenu();
    EXPECT_EQ(caption(), "Is this deal still winnable?");
}

TEST_F(Winnable, LostPositionsAndHeldCardsHaveTheirAnswers) {
    // Every suit's next card lies face down under a king or a jack with
    // nowhere to go.
    solver::Position lost;
    lost.drawCount = 3;
    const char* cols[7][3] = {{"Ts", "Ks", nullptr}, {"Th", "Kh", nullptr}, {"Td", "Kd", nullptr}, {"Tc", "Kc", nullptr},
                              {"Qs", "Qh", "Js"},    {"Qd", "Qc", "Jh"},    {"Jc", "Jd", nullptr}};
    for (int c = 0; c < 7; ++c) {
        for (int k = 0; k < 3 && cols[c][k]; ++k) lost.column[c][lost.length[c]++] = solver::parseCard(cols[c][k]);
        lost.down[c] = static_cast<uint8_t>(lost.length[c] - 1);
    }
    lost.foundation = {9, 9, 9, 9};
    std::string why;
    ASSERT_TRUE(lost.valid(&why)) << why;
    solverlink::setTable(*gs, lost);
    gs->updateCards(true);
    openMenu();
    press(button());
    seconds(0.2f);
    EXPECT_EQ(caption(), "No");

    // With cards held the table is no position: no answer but this one.
    std::string answer;
    DragCard::dragPile->addCard(gs->tablePile[0]->getCard());
    gs->askWinnable([&](const std::string& a) { answer = a; });
    seconds(0.1f);
    EXPECT_EQ(answer, "Can't tell");
}
