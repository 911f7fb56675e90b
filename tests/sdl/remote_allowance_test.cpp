// The operator's allowance values reach the program's hint button: a refill
// after the start's fetch gives the operator's size at the operator's price.
#include "economy/hints_and_undo_count_manager.h"
#include "economy/inventory_manager.h"
#include "economy/out_of_hints_undo_container.h"
#include "platform/files.h"
#include "program_world.h"

namespace {

class RemoteAllowance : public ProgramWorld {
protected:
    RemoteAllowance() : ProgramWorld("sol_remote_allowance_", true) {}
    void configure(GameConfig& c) override {
        std::filesystem::create_directories(c.cloudDir);
        ASSERT_TRUE(plat::Files::writeAtomic((std::filesystem::path(c.cloudDir) / "remote_config.json").string(),
                                             std::string(R"({"max_num_hints": 7, "num_gems_to_refill_hints": 6})")));
    }
    std::string hintBadge() const { return economy->counters.hintsButtonCountText->text->text; }
};

TEST_F(RemoteAllowance, ARefillAfterTheFetchGivesTheOperatorsSizeAndPrice) {
    ASSERT_NO_FATAL_FAILURE(playLevel());
    seconds(2);
    ASSERT_EQ(economy->hintsUndos->numHints, 7) << "the fetch has not landed";
    // The hints run out: the hint button opens the refill dialog.
    engine->settings().setInt(HintsAndUndoCountManager::hint_key, 0);
    gs->hooks.updateTextForHintUndoButton();
    int gems = economy->inventory->NumGemsAvailable();
    ASSERT_TRUE(click(gs->portraitMenu->find("HintButton")));
    seconds(1);
    plat::SceneObject* dialog = economy->hintsUndoDialog->root;
    ASSERT_TRUE(dialog->activeInHierarchy());
    ASSERT_TRUE(click(dialog->find("RefillButton")));
    seconds(1);
    EXPECT_EQ(economy->hintsUndos->GetNumHintsLeft(), 7);
    EXPECT_EQ(hintBadge(), "7");
    EXPECT_EQ(economy->inventory->NumGemsAvailable(), gems - 6);
}

} // namespace
