/*
 * Draws the shell's immediate-mode screens, the pause button and the scrolling trophy list, and
 * opens and closes the panels around them. OnGUI chooses by gs.gameState and then adds the trophy
 * list while trophyShown() holds. The list is laid out between two scene objects, trophyHeader and
 * trophyPlay, and drawn item by item from the picture names that createAchievmentImages fills in.
 * That method must have run before the first trophy is drawn, as the lists are indexed without a
 * check.
 */
#include <algorithm>

#include "platform/log.h"
#include "shell/shell.h"

using plat::Rect;

int Shell::oldTrophyWidth = 0;

namespace {
// The largest rectangle of the picture's proportions inside r, centred.
Rect fitInside(Rect r, const std::optional<plat::TextureInfo>& info) {
    // Without usable sizes the box is returned as it is, which also keeps zero out of the
    // divisions. A 200 by 100 picture in a 100 by 100 box gives k = 0.5, so it is drawn 100 by 50,
    // moved down by 25.
    if (!info || info->width <= 0 || info->height <= 0 || r.width <= 0 || r.height <= 0) return r;
    float k = std::min(r.width / static_cast<float>(info->width), r.height / static_cast<float>(info->height));
    float w = static_cast<float>(info->width) * k, h = static_cast<float>(info->height) * k;
    return {r.x + (r.width - w) / 2, r.y + (r.height - h) / 2, w, h};
}
} // namespace

void Shell::InitStyles() {
    // Built at the first OnGUI and then kept, so a later change of gs.retina does not reach this
    // font size.
    if (stylesBuilt) return;
    stylesBuilt = true;
    pausedStyle.fontSize = 24.0f * static_cast<float>(gs.retina);
    pausedStyle.alignment = 0;
}

void Shell::OnGUI() {
    InitStyles();
    auto& g = engine.gui();
    float w = static_cast<float>(engine.screenWidth()), h = static_cast<float>(engine.screenHeight());
    switch (gs.gameState) {
    case GS::pausing: {
        g.setColor({0, 0, 0, 0.75f});
        g.box({0, 0, w, h});
        // The button is a square of half the shorter side: in a 1920 by 1080 window it is 540 wide
        // and starts at 690, 270.
        float side = std::min(w, h) * 0.5f;
        Rect r{(w - side) / 2, (h - side) / 2, side, side};
        // The picture is the button: its own face is clear.
        g.setColor({1, 1, 1, 0});
        bool pressed = g.button(r, "Resume", pausedStyle);
        // Back to opaque before the picture, which would otherwise be drawn with the button's
        // clear colour. The press is handled after the drawing, so this pass is still complete.
        g.setColor({1, 1, 1, 1});
        g.texture(fitInside(r, engine.resources.texture(gamePaused)), gamePaused);
        if (pressed) {
            engine.clock().timeScale = 1;
            gs.gameState = GS::playing;
        }
        break;
    }
    case GS::stats:
    case GS::rules: gs.OnGUI(); break;
    default: break;
    }
    // Outside the switch, because showTrophyScreen sets the state to overlaid, for which the
    // switch draws nothing.
    if (trophyShown()) showTrophyScreenGUI();
}

// Trophies.

void Shell::createAchievmentImages() {
    // The lists are filled once. Entry i holds castle i + 1, in colour in one list and grey in the
    // other, and both need all 50 entries that showTrophyScreenGUI walks through.
    if (!castleRewardedItems.empty()) return;
    // The order counts: updateVelmarkImages uses the completion value 0, 1 or 2 as the index.
    trophyItems = {"Textures/VelmarkGraphics/badge_coin_empty", "Textures/VelmarkGraphics/badge_coin_silver",
                   "Textures/VelmarkGraphics/badge_coin_gold"};
    for (int i = 1; i <= 50; ++i) {
        castleRewardedItems.push_back("Textures/VelmarkGraphics/Castles/FullColor/castle_" + std::to_string(i) + "_on");
        std::string off = "Textures/VelmarkGraphics/Castles/GrayedOut/castle_" + std::to_string(i) + "_off";
        castleNotRewardedItems.push_back(off);
        plat::Log::write("castleOffName: " + off);
    }
}

void Shell::showTrophyScreen() {
    if (hooks.isBlockingTrophies && hooks.isBlockingTrophies()) return;
    // trophyShown() is among the guards because a second opening would save the overlaid state
    // over the one to return to.
    if (infoView->active || (dailyRewardDialog && dailyRewardDialog->active) || trophyShown()) return;
    plat::Log::write("show tropy screen");
    dailyChallengePromptState = gs.gameState;
    plat::Log::write("gameState " + std::to_string(static_cast<int>(gs.gameState)));
    gs.gameState = GS::overlaid;
    // Each opening starts at the top of the list; within one opening showTrophyScreenGUI carries
    // the position from pass to pass.
    gs.trophyScroll = {0, 0};
    gs.trophyScreenShown = true;
    fadeCalendar(0, 0.15f);
    showPopup(trophyView);
}

void Shell::hideTrophyScreen() {
    if (!trophyShown()) return;
    plat::Log::write("hide trophy screen");
    // The rewards progress panel opened the trophies over a faded map: the
    // map stays faded under it.
    if (!(hooks.isRewardsProgressShown && hooks.isRewardsProgressShown())) fadeCalendar(1, 0.25f);
    gs.trophyScreenShown = false;
    hidePopup(trophyView);
    gs.gameState = dailyChallengePromptState;
    if (notificationOnOffToggle) notificationOnOffToggle->toggle->interactable = true;
}

// The trophy view's width in pixels and its left edge: the screen's in a
// portrait window; in a wide one the view's own (its header's), so the list
// stays inside its frame.
std::pair<float, float> Shell::trophyColumn() const {
    if (engine.screenWidth() <= engine.screenHeight()) return {static_cast<float>(engine.screenWidth()), 0.0f};
    Rect head = gs.GetScreenRect(*trophyHeader);
    return {head.width, head.x};
}

// The list reaches from the header's lower edge to 10 pixels above the play button. For a column
// 1000 wide at retina 1 it starts 90 in and is 820 wide, which leaves 90 on the right too. If the
// two objects leave no room, the height is 0 rather than negative.
Rect Shell::trophyListArea() const {
    auto [w, x0] = trophyColumn();
    float r = static_cast<float>(gs.retina);
    Rect head = gs.GetScreenRect(*trophyHeader), play = gs.GetScreenRect(*trophyPlay);
    float top = head.y + head.height, bottom = play.y - 10;
    float x = x0 + w / 10 - 10 * r;
    return {x, top, w - 2 * (w / 10) + 20 * r, std::max(0.0f, bottom - top)};
}

void Shell::showTrophyScreenGUI() {
    auto& g = engine.gui();
    int w = static_cast<int>(trophyColumn().first);
    // The font follows the column's width, 40 for a width of 960, so the style is rebuilt only
    // when that width changes.
    if (!trophyStyleBuilt || w != oldTrophyWidth) {
        trophyStyleBuilt = true;
        trophyStyle = plat::GuiStyle{};
        trophyStyle.alignment = 0;
        trophyStyle.fontSize = static_cast<float>(w) / 24;
        trophyStyle.textColor = {140 / 255.0f, 76 / 255.0f, 56 / 255.0f, 1};
        oldTrophyWidth = w;
    }
    Rect area = trophyListArea();
    g.setColor({1, 1, 1, 1});
    g.texture(area, trophyBackground);
    // The height of one row. Fifty trophies in two columns make the 25 rows of the content below:
    // a column 1000 wide gives rows of 400 and a content height of 10000.
    float c = static_cast<float>(w) * 0.4f;
    Rect content{0, 0, area.width, c * 25};
    // The horizontal offset is passed as 0 and only y is read back, so the list scrolls up and
    // down only.
    plat::Vec2 s = g.beginScrollView(area, {0, gs.trophyScroll.y}, content);
    gs.trophyScroll.y = s.y;
    float half = area.width / 2;
    // Each row's castle above its own badge and below the badge of the row
    // over it: nothing of one row reaches into another.
    for (int i = 0; i < 50; ++i) {
        // Even numbers go left and odd ones right. Number 7 is in the right half of row 3, with y
        // at 3 * c; its castle takes 0.03 to 0.68 of the row and its badge 0.70 to 0.95.
        float x = static_cast<float>(i % 2) * half;
        float y = static_cast<float>(i / 2) * c;
        updateVelmarkImages(i, {x, y + 0.03f * c, half, 0.65f * c}, {x, y + 0.7f * c, half, 0.25f * c});
    }
    g.endScrollView();
}

void Shell::updateVelmarkImages(int index, Rect boxRect, Rect imageBoxRect) {
    auto& g = engine.gui();
    // The hook's value is held to 0..2 because it indexes trophyItems; without a hook nothing
    // counts as completed. Both 1 and 2 show the coloured castle and differ only in the badge.
    int done = hooks.didCompleteVelmark ? std::clamp(hooks.didCompleteVelmark(index), 0, 2) : 0;
    const std::string& castle = done != 0 ? castleRewardedItems[static_cast<size_t>(index)] : castleNotRewardedItems[static_cast<size_t>(index)];
    const std::string& badge = trophyItems[static_cast<size_t>(done)];
    g.texture(fitInside(boxRect, engine.resources.texture(castle)), castle);
    g.texture(fitInside(imageBoxRect, engine.resources.texture(badge)), badge);
    std::string name = hooks.velmarkName ? hooks.velmarkName(index) : "Velmark " + std::to_string(index + 1);
    Rect label = imageBoxRect;
    label.x += 4.0f * static_cast<float>(gs.retina);
    g.label(label, name, trophyStyle);
}

// Puts back whatever dailyChallengePromptState holds, so the state must have been saved there when
// the dialog was opened.
void Shell::hideDailyCrownScreen() {
    if (!dailyRewardDialog || !dailyRewardDialog->active) return;
    plat::Log::write("hide daily crown screen");
    gs.setCalendarAlpha(1);
    hidePopup(dailyRewardDialog);
    gs.gameState = dailyChallengePromptState;
    if (notificationOnOffToggle) notificationOnOffToggle->toggle->interactable = true;
}
