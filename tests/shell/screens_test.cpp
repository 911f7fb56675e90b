/*
 * Checks the pages drawn over the table and the keys, pointer moves and buttons that control them.
 * A recording GUI notes what is drawn, so the tests run some frames, read the entries back by kind
 * and press buttons by their text. Keys and pointer moves go in through the engine and are
 * likewise taken up by the frames that follow. Every test starts on the first level in play, and
 * most of the checks come down to which page is up and whether the game state returns to playing.
 */
#include <set>

#include "shell_world.h"

class Screens : public ShellWorld {
protected:
    void SetUp() override {
        ShellWorld::SetUp();
        startOnFirstLevel();
    }
    plat::RecordingGui& gui() { return engine->recordingGui(); }
    // Copies the entries of one kind in the order they were drawn, which the tests rely on when
    // they pick one by index. Being copies, they can be changed and outlast later frames.
    std::vector<plat::RecordingGui::Entry> drawn(const std::string& kind) {
        std::vector<plat::RecordingGui::Entry> out;
        for (auto& e : gui().entries())
            if (e.kind == kind) out.push_back(e);
        return out;
    }
};

TEST_F(Screens, PauseOverlayResumesPlayAndTheTimeScale) {
    gs->pauseGame();
    seconds(0.1f);
    EXPECT_EQ(gs->gameState, GS::pausing);
    auto boxes = drawn("box");
    ASSERT_FALSE(boxes.empty());
    // The box covers the whole 1080 x 1920 screen, so nothing of the table stays outside the
    // overlay.
    EXPECT_FLOAT_EQ(boxes[0].rect.width, 1080);
    EXPECT_FLOAT_EQ(boxes[0].rect.height, 1920);
    auto textures = drawn("texture");
    ASSERT_EQ(textures.size(), 1u);
    EXPECT_EQ(textures[0].text, "gamePaused");
    // The picture sits in the middle of the screen.
    EXPECT_NEAR(textures[0].rect.x + textures[0].rect.width / 2, 540, 1);
    EXPECT_NEAR(textures[0].rect.y + textures[0].rect.height / 2, 960, 1);
    // The frames after the press let the page draw its button and act on it; only then are the
    // state and the time scale back.
    gui().press("Resume");
    seconds(0.1f);
    EXPECT_EQ(gs->gameState, GS::playing);
    EXPECT_FLOAT_EQ(engine->clock().timeScale, 1);
}

// The hook's result chooses both pictures of a velmark: 2 gives the coloured castle and a gold
// badge, 1 the coloured castle and a silver badge, 0 the grey castle and an empty badge. The hook
// counts from 0 and the names from 1.
TEST_F(Screens, TrophiesShowEachVelmarksCastleAndBadge) {
    // Velmark 1 all gold, 2 silver, the rest unconquered.
    shell->hooks.didCompleteVelmark = [](int v) { return v == 0 ? 2 : v == 1 ? 1 : 0; };
    cs->shown = true;
    shell->showTrophyScreen();
    EXPECT_EQ(gs->gameState, GS::overlaid);
    seconds(0.3f);
    auto textures = drawn("texture");
    // The parchment under the list, then castle and badge of each velmark.
    ASSERT_EQ(textures.size(), 101u);
    EXPECT_EQ(textures[0].text, shell->trophyBackground);
    // The 101 textures are one background and 50 pairs. Without the background, the velmark at
    // index n has its castle at 2n and its badge at 2n + 1, so 99 is the last badge.
    textures.erase(textures.begin());
    EXPECT_EQ(textures[0].text, "Textures/VelmarkGraphics/Castles/FullColor/castle_1_on");
    EXPECT_EQ(textures[1].text, "Textures/VelmarkGraphics/badge_coin_gold");
    EXPECT_EQ(textures[2].text, "Textures/VelmarkGraphics/Castles/FullColor/castle_2_on");
    EXPECT_EQ(textures[3].text, "Textures/VelmarkGraphics/badge_coin_silver");
    EXPECT_EQ(textures[4].text, "Textures/VelmarkGraphics/Castles/GrayedOut/castle_3_off");
    EXPECT_EQ(textures[5].text, "Textures/VelmarkGraphics/badge_coin_empty");
    EXPECT_EQ(textures[99].text, "Textures/VelmarkGraphics/badge_coin_empty");
    // Two a row: the second velmark beside the first, the third below it.
    EXPECT_GT(textures[2].rect.x, textures[0].rect.x);
    EXPECT_FLOAT_EQ(textures[2].rect.y, textures[0].rect.y);
    EXPECT_GT(textures[4].rect.y, textures[0].rect.y);
    // Names over the badges, in the trophy colour at a 24th of the width.
    auto labels = drawn("label");
    ASSERT_EQ(labels.size(), 50u);
    EXPECT_EQ(labels[0].text, "Velmark 1");
    EXPECT_FLOAT_EQ(labels[0].style.fontSize, 1080.0f / 24);
    EXPECT_NEAR(labels[0].style.textColor.r, 140 / 255.0f, 1e-4);
    // The list lies between the header and the play button.
    auto scroll = drawn("scroll");
    ASSERT_EQ(scroll.size(), 1u);
    // The list is placed from the rectangles of the header and the play button: it begins at the
    // header's lower edge and ends 10 pixels above the button.
    plat::Rect head = gs->GetScreenRect(*shell->trophyHeader), play = gs->GetScreenRect(*shell->trophyPlay);
    EXPECT_FLOAT_EQ(scroll[0].rect.y, head.y + head.height);
    EXPECT_FLOAT_EQ(scroll[0].rect.y + scroll[0].rect.height, play.y - 10);
    // A tenth of the width less 30: 108 - 30 = 78.
    EXPECT_FLOAT_EQ(scroll[0].rect.x, 1080.0f / 10 - 10 * 3);

    shell->hideTrophyScreen();
    seconds(0.3f);
    EXPECT_FALSE(shell->trophyShown());
    EXPECT_EQ(gs->gameState, GS::playing);
    EXPECT_TRUE(drawn("texture").empty());
}

TEST_F(Screens, TrophyFontFollowsANewWidthAndTheListScrolls) {
    cs->shown = true;
    shell->showTrophyScreen();
    seconds(0.3f);
    EXPECT_FLOAT_EQ(drawn("label")[0].style.fontSize, 1080.0f / 24);
    // The page stays open while the width changes, so the font size has to be worked out again
    // during drawing: 45 at a width of 1080, 30 at 720.
    engine->setScreenSize(720, 1280);
    seconds(0.1f);
    EXPECT_FLOAT_EQ(drawn("label")[0].style.fontSize, 720.0f / 24);
    // Scrolling moves the list on.
    gui().scrollBy({0, 300});
    seconds(0.1f);
    EXPECT_FLOAT_EQ(gs->trophyScroll.y, 300);
    // So does a drag of the pointer upwards over the list.
    engine->pointerTo({360, 500});
    // The drag covers 200 pixels, from y 500 to 700, and adds to the 300 already scrolled, hence
    // the 500 below. Frames run between the steps so that press, move and release are seen one
    // after another.
    engine->pointerDown();
    seconds(0.05f);
    engine->pointerTo({360, 700});
    seconds(0.05f);
    engine->pointerUp();
    seconds(0.05f);
    EXPECT_GE(gs->trophyScroll.y, 500);
    // Reopened, the list starts at the top again.
    shell->hideTrophyScreen();
    seconds(0.3f);
    shell->showTrophyScreen();
    // The position is reset by the opening call itself, before any frame is drawn.
    EXPECT_FLOAT_EQ(gs->trophyScroll.y, 0);
}

TEST_F(Screens, TrophiesWaitWhileAnotherScreenIsUp) {
    shell->hooks.isBlockingTrophies = [] { return true; };
    shell->showTrophyScreen();
    EXPECT_FALSE(shell->trophyShown());
    // An empty hook blocks nothing, so the second refusal comes from the open info view alone.
    shell->hooks.isBlockingTrophies = nullptr;
    shell->showInfoView("A", "B");
    shell->showTrophyScreen();
    EXPECT_FALSE(shell->trophyShown());
}

TEST_F(Screens, DailyCrownScreenClosesBackToTheSavedState) {
    auto dialog = engine->scene.create("DailyRewardDialog", engine->scene.find("Canvas"), plat::Layer::UI);
    // Inactive at first, so that the hide call below meets a dialog that is not shown. The missing
    // log line proves it returned early.
    dialog->active = false;
    shell->dailyRewardDialog = dialog.get();
    shell->hideDailyCrownScreen(); // not shown: nothing
    EXPECT_FALSE(plat::Log::contains("hide daily crown screen"));
    // Hiding restores the state kept in this field. The dialog is opened through showPopup, so the
    // test fills in the saved state and the hidden calendar itself.
    shell->dailyChallengePromptState = GS::playing;
    gs->gameState = GS::overlaid;
    gs->calendarAlpha = 0;
    shell->showPopup(dialog.get());
    shell->hideDailyCrownScreen();
    // The calendar and the state come back at once, while the dialog still needs its closing
    // animation to become inactive.
    EXPECT_FLOAT_EQ(gs->calendarAlpha, 1);
    EXPECT_EQ(gs->gameState, GS::playing);
    EXPECT_TRUE(plat::Log::contains("hide daily crown screen"));
    seconds(0.3f);
    EXPECT_FALSE(dialog->active);
}

TEST_F(Screens, StatisticsAndRulesPagesAreDrawnInTheirStates) {
    gs->showStats();
    seconds(0.1f);
    EXPECT_TRUE(gui().hasText("Done"));
    gui().press("Done");
    // Both pages label their button Done, so the first one has to be gone before the second is
    // opened.
    seconds(0.1f);
    EXPECT_EQ(gs->gameState, GS::playing);
    gs->showRules();
    seconds(0.1f);
    EXPECT_TRUE(gui().hasText("Done"));
    gui().press("Done");
    seconds(0.1f);
    EXPECT_EQ(gs->gameState, GS::playing);
}

TEST_F(Screens, KeyboardCommandsReachTheTable) {
    // Space and D each draw a card, taking the waste from 0 to 2; U and Control with Z each undo
    // one, taking it back to 0.
    engine->keyPress(plat::KeySpace);
    seconds(0.2f);
    EXPECT_EQ(gs->wastePile->count(), 1);
    engine->keyPress('D');
    seconds(0.2f);
    EXPECT_EQ(gs->wastePile->count(), 2);
    engine->keyPress('U');
    seconds(0.2f);
    EXPECT_EQ(gs->wastePile->count(), 1);
    // Control and Z are sent with no frames between them, so the table sees them together.
    engine->keyPress(plat::KeyControl);
    engine->keyPress('Z');
    seconds(0.2f);
    EXPECT_EQ(gs->wastePile->count(), 0);
    int hints = 0;
    gs->hooks.onShowHint = [&] { ++hints; };
    engine->keyPress('H');
    seconds(0.2f);
    EXPECT_EQ(hints, 1);
    engine->keyPress(plat::KeyF11);
    seconds(0.1f);
    EXPECT_TRUE(engine->fullscreen());
    // On a level N is the game menu's way out: after moves it asks first,
    // and Esc stays.
    int seed = gs->seed;
    // The draws have all been undone, yet the game still counts as moved and the question comes.
    // The unchanged seed shows that no new game was dealt.
    engine->keyPress('N');
    seconds(0.5f);
    EXPECT_TRUE(shell->leaveGameDialog->active);
    EXPECT_EQ(gs->seed, seed);
    engine->keyPress(plat::KeyEscape);
    seconds(0.5f);
    EXPECT_FALSE(shell->leaveGameDialog->active);
    EXPECT_EQ(gs->gameState, GS::playing);
    EXPECT_FALSE(cs->isShown());
}

TEST_F(Screens, EscapeOpensTheOptionsFromTheTableAndClosesTheOpenDialog) {
    engine->keyPress(plat::KeyEscape);
    seconds(0.3f);
    EXPECT_TRUE(shell->optionsDialog->active);
    // Keys do not reach the table under a dialog.
    engine->keyPress(plat::KeySpace);
    seconds(0.2f);
    EXPECT_EQ(gs->wastePile->count(), 0);
    // The same key that opened the options now closes them, since a dialog is up.
    engine->keyPress(plat::KeyEscape);
    seconds(0.3f);
    EXPECT_FALSE(shell->optionsDialog->active);
    EXPECT_EQ(gs->gameState, GS::playing);
    // The drawn statistics page also gives way to Escape, with the same result as its Done button.
    gs->showStats();
    engine->keyPress(plat::KeyEscape);
    seconds(0.1f);
    EXPECT_EQ(gs->gameState, GS::playing);
}

TEST_F(Screens, TheTitleNamesTheGameAndTheLevel) {
    // The title is brought up to date by the frame loop, so frames run after each change before it
    // is read.
    seconds(0.1f);
    EXPECT_EQ(engine->title(), "Solitaire - VELMARK 1 : 1");
    cs->shown = true;
    seconds(0.1f);
    EXPECT_EQ(engine->title(), "Solitaire");
    // A challenge game is named by its header even while it is hidden.
    cs->shown = false;
    gs->isWeeklyChallenge = true;
    gs->levelHeader->text->text = "DAILY CHALLENGE 2";
    gs->levelHeader->active = false;
    seconds(0.1f);
    EXPECT_EQ(engine->title(), "Solitaire - DAILY CHALLENGE 2");
}

TEST_F(Screens, TheMenuBarsButtonsOpenTheirDialogs) {
    auto* bar = gs->portraitMenu;
    // A click runs its handler at once, so the dialog is active without a frame.
    bar->find("OptionsButton")->button->click();
    EXPECT_TRUE(shell->optionsDialog->active);
    shell->closeOptions();
    seconds(0.3f);
    bar->find("MenuButton")->button->click();
    EXPECT_TRUE(shell->retryGameMenu->active);
    // The buttons' availability follows the dialogs only as frames run, unlike the dialog itself.
    seconds(0.1f);
    // Hint and undo wait while a dialog is open.
    EXPECT_FALSE(bar->find("HintButton")->button->interactable);
    shell->hideRetryMenu();
    seconds(0.3f);
    EXPECT_TRUE(bar->find("UndoButton")->button->interactable);
}
