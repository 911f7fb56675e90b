/*
 * Follows the hint and undo buttons, the dialog that opens when either runs out, and the gem shop
 * behind it. Counts are set straight in the settings, then a hint or undo is asked of the table,
 * which opens the dialog and stops the game. A refill that can be paid returns to play, and one
 * that can't leads to the shop. Two tests measure the drawn pieces at several screen sizes, so
 * they need the dialogs open with their optional buttons showing.
 */
#include "economy_fixture.h"

#include "economy/economy_ui.h"
#include "ui_layout.h"

using GS = GameScript::GameState;

class ShopDialogsTest : public EconomyTest {
protected:
    OutOfHintsUndoContainer& dialog() { return *economy->hintsUndoDialog; }
    BuyMoreGemsDialog& gems() { return *economy->buyMoreGems; }
    InventoryManager& wallet() { return *economy->inventory; }
    HintUndoCounters& counters() { return economy->counters; }
    // Counts 60 frames to the second; the default of one second is enough for a dialog to open or
    // close.
    void settle(float seconds = 1) { engine->steps(static_cast<int>(seconds * 60)); }
    // Gives a readable word when the object or its text is missing, so a comparison fails with a
    // message and no null pointer is followed.
    std::string text(plat::SceneObject* o) { return o && o->text ? o->text->text : "<none>"; }
};

TEST_F(ShopDialogsTest, ButtonsShowTheCountsAndThePlusWhenEmpty) {
    play();
    EXPECT_EQ(text(counters().hintsButtonCountText), "15");
    EXPECT_EQ(text(counters().undoButtonCountText), "15");
    for (int i = 0; i < 3; ++i) {
        // Each hint takes one from the count, 15 to 12 over three rounds. The reset clears the
        // shown hint before the next is asked for.
        gs->giveHint();
        gs->resetHint();
    }
    EXPECT_EQ(text(counters().hintsButtonCountText), "12");
    settings().setInt("hint_key", 0);
    // Writing the setting directly doesn't redraw the buttons, so the table's hook is called by
    // hand.
    gs->hooks.updateTextForHintUndoButton();
    EXPECT_FALSE(econ::shown(counters().hintsButtonCountText));
    EXPECT_TRUE(econ::shown(counters().hintsButtonPlusText));
    EXPECT_TRUE(econ::shown(counters().undoButtonCountText));
}

TEST_F(ShopDialogsTest, OutOfHintsOpensTheDialogAndBlocksTheTable) {
    play();
    settings().setInt("hint_key", 0);
    // With a count of 0 the request gives no hint. It opens the dialog, and the count must stay at
    // 0 and not go below.
    gs->giveHint();
    settle();
    ASSERT_TRUE(econ::shown(dialog().root));
    EXPECT_TRUE(gs->isBlocked());
    EXPECT_EQ(gs->gameState, GS::overlaid);
    // Game time stands still under the dialog, yet frames still run, so the dialog can open and
    // close.
    EXPECT_EQ(engine->clock().timeScale, 0);
    EXPECT_EQ(text(dialog().headerText), "OUT OF HINTS");
    EXPECT_EQ(text(dialog().descriptionText), "REFILL HINTS");
    EXPECT_EQ(text(dialog().descriptionText_INF), "6 hours of infinite hints & undos");
    EXPECT_EQ(text(dialog().gemPriceText), "3");
    EXPECT_EQ(text(dialog().gemPriceText_INF), "39");
    EXPECT_EQ(text(dialog().hint_amount_label), "+15");
    EXPECT_FALSE(econ::shown(dialog().freeHintsUndosButton));
    EXPECT_EQ(settings().getInt("hint_key"), 0);

    // Refill for gems: counts full, 3 gems spent, the table runs again.
    dialog().Refill();
    settle();
    EXPECT_FALSE(econ::shown(dialog().root));
    EXPECT_EQ(settings().getInt("hint_key"), 15);
    EXPECT_EQ(wallet().NumGemsAvailable(), 21);
    EXPECT_EQ(gs->gameState, GS::playing);
    EXPECT_EQ(engine->clock().timeScale, 1);
    EXPECT_EQ(text(counters().hintsButtonCountText), "15");
}

TEST_F(ShopDialogsTest, ARefillThatCannotBePaidOpensTheGemShopAndChangesNothing) {
    play();
    settings().setInt("undo_key", 0);
    // An undo refill costs 4 gems by default, so 2 are not enough.
    wallet().SetLocalGemToSpecificAmount(2);
    // Gives the table a move to take back, so the undo gets as far as the empty count.
    drawFromStock();
    gs->undo();
    settle();
    ASSERT_TRUE(econ::shown(dialog().root));
    EXPECT_EQ(text(dialog().headerText), "OUT OF UNDOS");
    dialog().Refill();
    settle();
    EXPECT_FALSE(econ::shown(dialog().root));
    EXPECT_TRUE(econ::shown(gems().root));
    EXPECT_EQ(settings().getInt("undo_key"), 0);
    EXPECT_EQ(wallet().NumGemsAvailable(), 2);
    // One dialog hands over to the other without play going on in between.
    EXPECT_EQ(gs->gameState, GS::overlaid);
    // With neither a video nor the offerwall: the balance and the close control.
    EXPECT_FALSE(econ::shown(gems().free_gems_button));
    EXPECT_FALSE(econ::shown(gems().free_gems_offer_button));
    EXPECT_EQ(text(gems().numGemsAvaialableLabel), "2 GEMS");
    EXPECT_TRUE(econ::shown(gems().exitToMapButton));
    gems().Exit();
    settle();
    EXPECT_FALSE(econ::shown(gems().root));
    // Closing the shop leads back to the table, not to the out of undos dialog that opened it.
    EXPECT_EQ(gs->gameState, GS::playing);
    EXPECT_FALSE(gs->isBlocked());
}

TEST_F(ShopDialogsTest, SixHoursFromTheUndoDialog) {
    play();
    settings().setInt("undo_key", 0);
    // Not full and not empty, to show that the offer fills hints too, though undos ran out. It
    // costs 39, so 50 gems become 11.
    settings().setInt("hint_key", 4);
    wallet().SetLocalGemToSpecificAmount(50);
    drawFromStock();
    gs->undo();
    settle();
    ASSERT_TRUE(econ::shown(dialog().root));
    dialog().Refill_INF();
    settle();
    EXPECT_EQ(settings().getInt("undo_key"), 15);
    EXPECT_EQ(settings().getInt("hint_key"), 15);
    EXPECT_EQ(wallet().NumGemsAvailable(), 11);
    EXPECT_TRUE(sent("use_gems", "purpose", "refill_undos_inf"));
    EXPECT_EQ(countOf("refill_inf_from_undos"), 1);
    EXPECT_FALSE(econ::shown(counters().hintCounterContainer));
    EXPECT_FALSE(econ::shown(counters().undoCounterContainer));
    ASSERT_TRUE(econ::shown(counters().timePill));
    std::string pill = text(counters().unlimitedHintUndoTimeRemaining);
    // A second of frames has already run off the six hours, so only the hours and minutes are
    // compared; the seconds are left free.
    EXPECT_EQ(pill.rfind("\u221e 5:59:", 0), 0u) << pill;
    settle(2);
    EXPECT_NE(text(counters().unlimitedHintUndoTimeRemaining), pill);
    // When it ends the counters come back.
    shiftClock(6 * kHour);
    settle();
    EXPECT_FALSE(econ::shown(counters().timePill));
    EXPECT_TRUE(econ::shown(counters().hintCounterContainer));
    EXPECT_TRUE(econ::shown(counters().undoCounterContainer));
}

TEST_F(ShopDialogsTest, UndoDialogOnceHintsAreUnlocked) {
    // Four completed velmarks unlock hints for good, so the paid offer is about undos alone and
    // the hint counter goes away.
    completeVelmarks(4);
    play();
    dialog().ShowOutOfUndoDialog();
    EXPECT_EQ(text(dialog().descriptionText_INF), "6 hours of infinite undos");
    EXPECT_TRUE(econ::shown(dialog().undoOnlyImage));
    EXPECT_FALSE(econ::shown(counters().hintCounterContainer));
}

TEST_F(ShopDialogsTest, VideosAndOfferwallWhenAvailable) {
    // The hooks read these variables by reference. Only the video is ready, so one button shows
    // and the other doesn't.
    bool video = true, wall = false;
    int videos = 0;
    gems().hooks.isGemsVideoReady = [&] { return video; };
    gems().hooks.isOfferwallAvailable = [&] { return wall; };
    gems().hooks.showGemsVideo = [&] { ++videos; };
    cs->shown = true;
    gems().ShowBuyMoreGemsDialogFromCalendar();
    EXPECT_TRUE(sent("show_buy_more_gems", "purpose", "from_main_menu_button"));
    // Opened from the map, the shop leaves the state at gameSelect and doesn't set overlaid as it
    // does over the table.
    EXPECT_EQ(gs->gameState, GS::gameSelect);
    EXPECT_TRUE(econ::shown(gems().free_gems_button));
    EXPECT_FALSE(econ::shown(gems().free_gems_offer_button));
    EXPECT_FALSE(econ::shown(gems().gemsAddedGroup));
    gems().FreeGemsRewardedVideoClicked();
    EXPECT_EQ(videos, 1);
    // The video pays 5: the balance label rises by 5 and the notice says so.
    wallet().AddGemsSyncToServer(5);
    gems().ShowGemsAddedButton(5);
    EXPECT_EQ(text(gems().numGemsAvaialableLabel), "29 GEMS");
    EXPECT_TRUE(econ::shown(gems().gemsAddedGroup));
    EXPECT_EQ(text(gems().gemAddedText), "+5");
    gems().Exit();
    settle();
    EXPECT_EQ(gs->gameState, GS::gameSelect);
    // The state kept for the map must agree too, or the two would differ after the shop has
    // closed.
    EXPECT_EQ(gs->calendarGameState, GS::gameSelect);
}

// With everything up (both offers and the notice of gems credited), the
// shop's pieces keep apart: the notice beside the gem, not over it, each
// text inside its box, all inside the panel.
TEST_F(ShopDialogsTest, TheGemShopKeepsItsPiecesApart) {
    // Both offers have to be available before the shop opens, so that every piece is on screen
    // when measured.
    gems().hooks.isGemsVideoReady = [] { return true; };
    gems().hooks.isOfferwallAvailable = [] { return true; };
    cs->shown = true;
    gems().ShowBuyMoreGemsDialogFromCalendar();
    gems().ShowGemsAddedButton(125);
    settle();
    plat::SceneObject* root = gems().root;
    ASSERT_TRUE(econ::shown(gems().gemsAddedGroup));
    for (auto size : uitest::screenSizes()) {
        SCOPED_TRACE(std::to_string(size.w) + "x" + std::to_string(size.h));
        engine->setScreenSize(size.w, size.h);
        plat::Rect panel = uitest::pixelRect(*engine, *root);
        EXPECT_TRUE(uitest::inside(panel, {0, 0, float(size.w), float(size.h)}));
        struct Piece {
            const plat::SceneObject* o;
            plat::Rect r;
        };
        std::vector<Piece> pieces;
        for (const char* name : {"Title", "Gem", "NumGemsAvailable"}) {
            plat::SceneObject* o = root->find(name);
            ASSERT_NE(o, nullptr) << name;
            // Title, gem and balance are measured by their drawn text, and the boxes below by
            // their whole area.
            pieces.push_back({o, uitest::textRect(*engine, *o)});
        }
        for (plat::SceneObject* box : {gems().free_gems_button, gems().free_gems_offer_button, gems().exitToMapButton, gems().gemsAddedGroup}) {
            pieces.push_back({box, uitest::pixelRect(*engine, *box)});
            // The notice keeps its label in a field of its own, while the three buttons have a
            // child named Text.
            plat::SceneObject* label = box == gems().gemsAddedGroup ? gems().gemAddedText : box->find("Text");
            EXPECT_TRUE(uitest::inside(uitest::textRect(*engine, *label), pieces.back().r)) << label->path();
        }
        for (size_t i = 0; i < pieces.size(); ++i) {
            EXPECT_TRUE(uitest::inside(pieces[i].r, panel)) << pieces[i].o->path();
            // Starting at i + 1 compares each pair once: 7 pieces make 21 pairs.
            for (size_t j = i + 1; j < pieces.size(); ++j)
                EXPECT_FALSE(uitest::overlap(pieces[i].r, pieces[j].r)) << pieces[i].o->path() << " and " << pieces[j].o->path();
        }
    }
}

// Both faces of the out-of-hints dialog keep their pieces apart at every
// size: each label inside its button and clear of the button's other labels
// (the six-hour offer's text and its price), the free texts and the buttons
// clear of one another, all inside the panel.
TEST_F(ShopDialogsTest, TheOutOfHintsDialogKeepsItsPiecesApart) {
    // Makes the free video button appear, so that the dialog is measured with all its buttons.
    dialog().hooks.isVideoReady = [](bool, bool) { return true; };
    play();
    // One way into the dialog: the count to empty, the request that then opens it, and the header
    // that proves the right face came up.
    struct Face {
        const char* key;
        std::function<void()> ask;
        const char* header;
    };
    const Face faces[] = {{"hint_key", [this] { gs->giveHint(); }, "OUT OF HINTS"},
                          {"undo_key", [this] { drawFromStock(), gs->undo(); }, "OUT OF UNDOS"}};
    for (const Face& f : faces) {
        SCOPED_TRACE(f.header);
        settings().setInt(f.key, 0);
        f.ask();
        settle();
        plat::SceneObject* root = dialog().root;
        ASSERT_TRUE(econ::shown(root));
        ASSERT_EQ(text(dialog().headerText), f.header);
        ASSERT_TRUE(econ::shown(dialog().freeHintsUndosButton));
        for (auto size : uitest::screenSizes()) {
            SCOPED_TRACE(std::to_string(size.w) + "x" + std::to_string(size.h));
            engine->setScreenSize(size.w, size.h);
            plat::Rect panel = uitest::pixelRect(*engine, *root);
            struct Piece {
                const plat::SceneObject* o;
                const plat::SceneObject* owner; // the button a label sits on
                plat::Rect r;
            };
            std::vector<Piece> pieces;
            engine->scene.forEach([&](plat::SceneObject& o) {
                if (&o == root || !uitest::isWithin(&o, root) || !o.activeInHierarchy()) return;
                const plat::SceneObject* owner = nullptr;
                // Climbs to the nearest button above the object and stops at the dialog's root, so
                // a free text ends with no owner.
                for (auto* a = o.parent(); a && a != root && !owner; a = a->parent())
                    if (a->button) owner = a;
                // A button is recorded without an owner, which puts it in one group with the free
                // texts. Empty labels are left out, as they draw nothing.
                if (o.button) pieces.push_back({&o, nullptr, uitest::pixelRect(*engine, o)});
                else if (o.text && !o.text->text.empty()) pieces.push_back({&o, owner, uitest::textRect(*engine, o)});
            });
            for (size_t i = 0; i < pieces.size(); ++i) {
                const Piece& a = pieces[i];
                // A label has to fit its own button, and anything without an owner has to fit the
                // panel.
                EXPECT_TRUE(uitest::inside(a.r, a.owner ? uitest::pixelRect(*engine, *a.owner) : panel)) << a.o->path();
                for (size_t j = i + 1; j < pieces.size(); ++j) {
                    const Piece& b = pieces[j];
                    // Labels meet only their own button's other labels; the
                    // buttons and free texts meet one another.
                    if (a.owner != b.owner) continue;
                    EXPECT_FALSE(uitest::overlap(a.r, b.r)) << a.o->path() << " and " << b.o->path();
                }
            }
        }
        // Closes this face and puts the screen back to 1080 by 1920, so the next one opens from a
        // running table at the usual size.
        dialog().Exit();
        settle();
        engine->setScreenSize(1080, 1920);
    }
}

TEST_F(ShopDialogsTest, TheTableDoesNotOpenTheShopOverAnotherDialog) {
    play();
    // Stands for another dialog being open. The shop called from the table checks this state and
    // stays closed, so two dialogs never stack there.
    gs->gameState = GS::overlaid;
    gems().ShowBuyMoreGemsDialog(false);
    EXPECT_FALSE(econ::shown(gems().root));
}
