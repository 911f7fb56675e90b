// The Twenty One screen: its objects, the slides of its buttons and banner,
// the overlays, entering and leaving.
#include <algorithm>

#include "platform/canvas.h"
#include "platform/random.h"
#include "prefs/secure_player_prefs.h"
#include "twentyone/twenty_one_dir.h"
#include "twentyone/twenty_one_tutorial.h"

using plat::Vec3;
using GS = TwentyOneDir::GameStates;

namespace {
const plat::Color kWhite{1, 1, 1, 1};
const plat::Color kGold{0.98f, 0.8f, 0.3f, 1};
const plat::Color kPale{0.85f, 0.95f, 0.88f, 1};
} // namespace

// Creates the screen's objects on the UI layer. Labels and images are built on node(), and buttons
// on image(), so a change to node() reaches them all. The returned pointers do not own the
// objects.
struct TwentyOneDir::ScreenMaker {
    plat::Scene& sc;
    plat::SceneObject* node(plat::SceneObject* parent, const std::string& n, Vec3 pos) const {
        auto o = sc.create(n, parent, plat::Layer::UI);
        o->position = pos;
        return o.get();
    }
    plat::SceneObject* label(plat::SceneObject* parent, const std::string& n, Vec3 pos, float size, const std::string& text,
                             plat::Color c = kWhite) const {
        auto* o = node(parent, n, pos);
        o->text = plat::Text{text, size, c};
        return o;
    }
    plat::SceneObject* image(plat::SceneObject* parent, const std::string& n, Vec3 pos, plat::Vec2 size, plat::Color c) const {
        auto* o = node(parent, n, pos);
        o->size = size;
        o->image = plat::Image{"", c};
        return o;
    }
    plat::SceneObject* button(plat::SceneObject* parent, const std::string& n, const std::string& text, Vec3 pos, plat::Vec2 size, plat::Color c,
                              std::function<void()> fn) const {
        auto* b = image(parent, n, pos, size, c);
        b->button = plat::Button{true, std::move(fn)};
        // The caption is a child named "Text", and buildResultAndChoices() looks it up by that
        // name to relabel the continue button. Its size follows the button's height: 140 high
        // gives 53.2.
        label(b, "Text", {0, 0, 0}, size.y * 0.38f, text);
        return b;
    }
};

// The container comes first because the other builders hang their objects under it.
// resetBannerAndButtons() comes last because it touches buttons, banner and badges without null
// checks, so they must exist by then.
void TwentyOneDir::buildScreen() {
    buildContainer();
    ScreenMaker make{engine.scene};
    buildProgressPanel(make);
    buildCardCanvas(make);
    buildCountsAndBadges(make);
    buildResultAndChoices(make);
    buildCoverAndWayIn(make);
    buildStreakOverlay(make);
    buildFinalScreen(make);
    twentyOneIntroTutorial = std::make_unique<TwentyOneIntroTutorialView>(*this, twentOneContainer);
    resetBannerAndButtons();
}

void TwentyOneDir::buildContainer() {
    auto& sc = engine.scene;
    // A container already registered in this slot is reused. Otherwise one is made under "Canvas",
    // which is itself created when the scene has none, and is stored in the slot so that the game
    // script finds the same object.
    twentOneContainer = gameScript.blockingDialogs[GameScript::TwentyOne];
    if (!twentOneContainer) {
        plat::SceneObject* root = sc.find("Canvas");
        if (!root) root = sc.create("Canvas", nullptr, plat::Layer::UI).get();
        twentOneContainer = sc.create("TwentyOneScreen", root, plat::Layer::UI).get();
        gameScript.blockingDialogs[GameScript::TwentyOne] = twentOneContainer;
    }
    twentOneContainer->setActive(false);
    // Covers the whole window, whatever its shape, as the map does.
    twentOneContainer->size = plat::kWholeWindow;
    twentOneContainer->sortOrder = 40;
    twentOneContainer->modal = true;
    twentOneContainer->image = plat::Image{"", {0.05f, 0.32f, 0.2f, 1}};
}

// The day's progress, streaks and gems; the way out and the tutorial's button.
void TwentyOneDir::buildProgressPanel(const ScreenMaker& make) {
    plat::SceneObject* root = twentOneContainer;
    gameStats = make.node(root, "GameStats", {0, 0, 0});
    currentLevelText = make.label(gameStats, "CurrentLevelText", {0, 820, 0}, 54, "", kGold);
    make.image(gameStats, "LevelBarBack", {0, 755, 0}, {800, 34}, {0, 0, 0, 0.35f});
    // The pivot sits at the bar's left edge and the 800 wide bar is shifted back by half its
    // width, so scaling the pivot grows the bar to the right. A scale of 0.3 fills 240 units, from
    // -400 to -160.
    auto* pivot = make.node(gameStats, "LevelBarPivot", {-400, 755, 0});
    pivot->scale = {0, 1, 1};
    currentLevelBar = make.image(pivot, "CurrentLevelBar", {400, 0, 0}, {800, 34}, kGold);
    currentLevelBarProgressText = make.label(gameStats, "CurrentLevelBarProgressText", {0, 705, 0}, 28, "", kPale);
    make.label(gameStats, "StreakTitle", {-330, 645, 0}, 30, "STREAK", kPale);
    make.label(gameStats, "BestTitle", {0, 645, 0}, 30, "BEST", kPale);
    GemsEarnedCollectedLabel = make.label(gameStats, "GemsEarnedCollectedLabel", {330, 645, 0}, 30, "coins EARNED", kPale);
    score = make.label(gameStats, "Score", {-330, 585, 0}, 60, "0");
    bestStreakText = make.label(gameStats, "BestStreakText", {0, 585, 0}, 60, "0");
    gemsEarnedText = make.label(gameStats, "GemsEarnedText", {330, 585, 0}, 60, "0", kGold);
    collectGemsButton = make.button(gameStats, "CollectGemsButton", "COLLECT", {330, 515, 0}, {260, 70}, {0.85f, 0.55f, 0.1f, 1},
                                    [this] { ShowFinalWinScreenIfReady(false); });
    collectGemsButton->setActive(false);
    infoButton = make.button(gameStats, "InfoButton", "?", {450, 900, 0}, {110, 80}, {0, 0, 0, 0.3f}, [this] { ShowTutorial(); });
    exitGUI = make.button(root, "ExitGUI", "EXIT", {-420, 900, 0}, {180, 80}, {0, 0, 0, 0.3f}, [this] { Exit(); });
    // Esc leaves; Return is LET'S GO or CONTINUE when one is shown. HIT and
    // STAY are the player's choice and have no key.
    root->dialogKeys = plat::buttonKeys(exitGUI);
    // Both buttons are built after this panel, so the lambda reads the members when the key is
    // pressed rather than copying pointers that are still null here. The first one visible wins,
    // and with neither shown the key does nothing.
    root->dialogKeys->main = [this] {
        for (plat::SceneObject* b : {letsGoButton, dealText})
            if (b && b->activeInHierarchy()) return plat::pressButton(b);
    };
}

// The cards live in a canvas of their own, scaled up.
void TwentyOneDir::buildCardCanvas(const ScreenMaker& make) {
    canvas = make.node(twentOneContainer, "TwentyOnePiles", {0, 0, 0});
    // Positions of cards and placeholders are in this canvas's own units: the deck's x of 165 lies
    // 363 units from the middle of the container. Objects outside the canvas, such as the counts,
    // are placed unscaled.
    canvas->scale = {2.2f, 2.2f, 1};
    canvas->sortOrder = 1;
    gameScript.leftBy.twentyOne.twentyOnePiles = canvas;
    deckPlaceholder = make.node(canvas, "DeckPlaceholder", {165, 150, 0});
    dealerPlaceholder = make.node(canvas, "DealerPlaceholder", {20, 150, 0});
    playerPlaceholder = make.node(canvas, "PlayerPlaceholder", {60, -90, 0});
    offscreenPlaceholder = make.node(canvas, "OffscreenPlaceholder", {0, 1000, 0});
    auto* deckFrame = make.node(canvas, "DeckFrame", {165, 150, 1});
    deckFrame->size = {96, 144};
    deckFrame->image = plat::Image{"Textures/card_placeholder", {1, 1, 1, 1}};
    deckFrame->sortOrder = -1000;
}

// The two totals and the win and loss badges beside them.
void TwentyOneDir::buildCountsAndBadges(const ScreenMaker& make) {
    plat::SceneObject* root = twentOneContainer;
    player_count_title = make.label(root, "PlayerCountTitle", {-400, -140, 0}, 34, "YOU", kPale);
    player_count = make.label(root, "PlayerCount", {-400, -215, 0}, 80, "0");
    dealer_count_title = make.label(root, "DealerCountTitle", {-360, 390, 0}, 34, "DEALER", kPale);
    dealer_count = make.label(root, "DealerCount", {-360, 315, 0}, 80, "0");
    playerWin = make.button(root, "PlayerWin", "WIN", {-400, -300, 0}, {160, 56}, {0.2f, 0.65f, 0.3f, 1}, nullptr);
    playerLoss = make.button(root, "PlayerLoss", "LOSS", {-400, -300, 0}, {160, 56}, {0.75f, 0.15f, 0.15f, 1}, nullptr);
    dealerWin = make.button(root, "DealerWin", "WIN", {-360, 240, 0}, {160, 56}, {0.2f, 0.65f, 0.3f, 1}, nullptr);
    dealerLoss = make.button(root, "DealerLoss", "LOSS", {-360, 240, 0}, {160, 56}, {0.75f, 0.15f, 0.15f, 1}, nullptr);
    // Badges borrow a button's image and caption, then lose the button part so they cannot be
    // pressed. A win and a loss badge share one spot on each side, so showResult() must hide both
    // before it shows one.
    for (auto* b : {playerWin, playerLoss, dealerWin, dealerLoss}) {
        b->button.reset();
        b->setActive(false);
    }
}

// The result banner, the continue button, Hit and Stay, the streak's gems.
void TwentyOneDir::buildResultAndChoices(const ScreenMaker& make) {
    plat::SceneObject* root = twentOneContainer;
    resultBanner = make.image(root, "ResultBanner", {0, 70, 0}, {1000, 150}, {0.96f, 0.93f, 0.8f, 1});
    resultBanner->sortOrder = 10;
    // Has the banner's own size, so switching it on turns the whole banner red. The result text is
    // sorted one above it to stay readable.
    lossBadge = make.image(resultBanner, "LossBadge", {0, 0, 0}, {1000, 150}, {0.75f, 0.15f, 0.15f, 1});
    handScore = make.label(resultBanner, "HandScore", {0, 0, 0}, 64, "");
    handScore->sortOrder = 1;
    dealText = make.button(root, "DealText", "CONTINUE", {0, -520, 0}, {560, 130}, {0.9f, 0.65f, 0.15f, 1}, [this] { TapDeal(); });
    dealButtonText = dealText->find("Text");
    hitText = make.button(root, "HitText", "HIT", {-260, -760, 0}, {440, 160}, {0.2f, 0.6f, 0.3f, 1}, [this] { TapHit(); });
    stayText = make.button(root, "StayText", "STAY", {260, -760, 0}, {440, 160}, {0.75f, 0.2f, 0.2f, 1}, [this] { TapDealerHit(); });
    gemsStreakTitleText = make.label(root, "GemsStreakTitleText", {-120, -410, 0}, 34, "", kGold);
    gemStreakWinAmountText = make.label(root, "GemStreakWinAmountText", {170, -410, 0}, 40, "", kGold);
    gemStreakImage = make.image(root, "GemStreakImage", {260, -410, 0}, {40, 40}, {0.3f, 0.8f, 1, 1});
    gemStreakImage->rotation = {0, 0, 45};
}

// The cover and the way in.
void TwentyOneDir::buildCoverAndWayIn(const ScreenMaker& make) {
    plat::SceneObject* root = twentOneContainer;
    bgOverlay = make.image(root, "BgOverlay", {0, 0, 0}, plat::kWholeWindow, {0.03f, 0.16f, 0.1f, 1});
    // The cover, logo and start button take orders 50 to 52, above the banner at 10. The streak
    // overlay at 60 and the final screen at 61 go above the cover in turn. A new layer has to fit
    // into this sequence.
    bgOverlay->sortOrder = 50;
    bgOverlayLogo = make.label(root, "BgOverlayLogo", {0, 250, 0}, 120, "TWENTY ONE", kGold);
    bgOverlayLogo->sortOrder = 51;
    letsGoButton = make.button(root, "LetsGoButton", "LET'S GO", {0, -420, 0}, {600, 160}, {0.9f, 0.65f, 0.15f, 1}, [this] { LetsGO(); });
    letsGoButton->sortOrder = 52;
}

void TwentyOneDir::buildStreakOverlay(const ScreenMaker& make) {
    gemsWonScreen = make.image(twentOneContainer, "GemsWonScreen", {0, 0, 0}, {900, 1000}, {0.1f, 0.12f, 0.2f, 1});
    gemsWonScreen->sortOrder = 60;
    make.label(gemsWonScreen, "Title", {0, 390, 0}, 64, "STREAK OVER", kGold);
    make.label(gemsWonScreen, "StreakCaption", {0, 290, 0}, 36, "WINS IN A ROW", kPale);
    winScreenLevelLabel = make.label(gemsWonScreen, "WinScreenLevelLabel", {0, 200, 0}, 100, "0");
    make.label(gemsWonScreen, "GemsCaption", {0, 60, 0}, 36, "GEMS EARNED", kPale);
    winScreenGemLabel = make.label(gemsWonScreen, "WinScreenGemLabel", {0, -50, 0}, 140, "0", kGold);
    // There are two Continue buttons with the same action: this one stands alone in the middle,
    // the other makes room for DOUBLE at its left. ShowWinGemsOveraly() picks the layout.
    centerContinue = make.button(gemsWonScreen, "CenterContinue", "CONTINUE", {0, -340, 0}, {520, 140}, {0.9f, 0.65f, 0.15f, 1},
                                 [this] { CloseWinScreen(); });
    rightContinue = make.button(gemsWonScreen, "RightContinue", "CONTINUE", {215, -340, 0}, {390, 140}, {0.9f, 0.65f, 0.15f, 1},
                                [this] { CloseWinScreen(); });
    doubleGems = make.button(gemsWonScreen, "DoubleGems", "DOUBLE", {-215, -340, 0}, {390, 140}, {0.25f, 0.55f, 0.9f, 1}, [this] { DoubleClicked(); });
    hideStreakOverlay();
}

// The final screen of the day.
void TwentyOneDir::buildFinalScreen(const ScreenMaker& make) {
    gameOverScreen = make.image(twentOneContainer, "GameOverScreen", {0, 0, 0}, {900, 1100}, {0.1f, 0.12f, 0.2f, 1});
    gameOverScreen->sortOrder = 61;
    make.label(gameOverScreen, "Title", {0, 440, 0}, 60, "DAY COMPLETE", kGold);
    make.label(gameOverScreen, "WonCaption", {0, 320, 0}, 36, "GEMS WON TODAY", kPale);
    gameOverGemImageItem = make.image(gameOverScreen, "GameOverGemImageItem", {-200, 220, 0}, {70, 70}, {0.3f, 0.8f, 1, 1});
    gameOverGemImageItem->rotation = {0, 0, 45};
    totalGemsWonWinScreen = make.label(gameOverScreen, "TotalGemsWonWinScreen", {40, 220, 0}, 100, "0", kGold);
    make.label(gameOverScreen, "WalletCaption", {0, 90, 0}, 36, "GEMS IN YOUR WALLET", kPale);
    gameOverInventoryGemCount = make.label(gameOverScreen, "GameOverInventoryGemCount", {0, 0, 0}, 90, "0");
    gameOverCollectGemsButton = make.button(gameOverScreen, "GameOverCollectGemsButton", "COLLECT", {0, -250, 0}, {520, 140},
                                            {0.9f, 0.65f, 0.15f, 1}, [this] { CollectGemsFromFinalWinScreen(); });
    // Shares its place with COLLECT, so ShowFinalWinScreen() switches on one or the other.
    gameOverKeepPlayingButton = make.button(gameOverScreen, "GameOverKeepPlayingButton", "KEEP PLAYING", {0, -250, 0}, {520, 140},
                                            {0.2f, 0.6f, 0.3f, 1}, [this] { KeepPlayingFromWinScreen(); });
    gameOverExitButton = make.button(gameOverScreen, "GameOverExitButton", "EXIT", {0, -420, 0}, {520, 140}, {0.45f, 0.45f, 0.5f, 1},
                                     [this] { ExitGameFromWinScreen(); });
    hideFinalScreen();
}

// Hidden, with its keys: Esc is Exit, Return collects or keeps playing.
void TwentyOneDir::hideFinalScreen() {
    gameOverScreen->dialogKeys = plat::buttonKeys(gameOverExitButton);
    gameOverScreen->dialogKeys->main = [this] {
        // Decided at the key press, since the same screen is shown with either button.
        plat::pressButton(gameOverCollectGemsButton->activeInHierarchy() ? gameOverCollectGemsButton : gameOverKeepPlayingButton);
    };
    gameOverScreen->setActive(false);
}

// Hidden, with its keys: Esc and Return are the shown Continue.
void TwentyOneDir::hideStreakOverlay() {
    gemsWonScreen->dialogKeys = plat::DialogKeys{};
    // The visible button is looked up at the key press because RefreshGems() can swap the right
    // Continue for the centre one while the overlay is open.
    gemsWonScreen->dialogKeys->close = gemsWonScreen->dialogKeys->main = [this] {
        plat::pressButton(centerContinue->activeInHierarchy() ? centerContinue : rightContinue);
    };
    gemsWonScreen->setActive(false);
}

// Leaving.

void TwentyOneDir::Exit() {
    // Ends the visit and puts the screen back to a state it can be entered from again. The
    // controller is disabled first. The cards then go in dependency order: their objects are
    // hidden, the hands, stock and list drop their raw pointers, and cardOwner, which owns the
    // cards, is emptied last. Clearing it earlier would leave dangling pointers in the others.
    if (canvas) canvas->setActive(false);
    enabled_ = false;
    if (twentOneContainer) twentOneContainer->setActive(false);
    gameScript.fadeCalendarAlpha(1, 0.15f);
    // With the sprite names gone, imagesLoaded() is false until they are filled in again.
    cardSprites.clear();
    for (auto it = cardList.rbegin(); it != cardList.rend(); ++it) (*it)->gameobject->setActive(false);
    playerHand.clear();
    dealerHand.clear();
    cards.clear();
    cardList.clear();
    cardOwner.clear();
    gameStats->setActive(false);
    exitGUI->setActive(false);
    resetBannerAndButtons();
    player_count->text->text = "0";
    currentCardCount_player = currentCardCount_dealer = toCardCount_player = toCardCount_dealer = 0;
    allowStart = false;
    hideFinalScreen();
    hideStreakOverlay();
    twentyOneIntroTutorial->hide();
    shouldAnimateCollectionOfGems = false;
    // Work of this entry still waiting (timers, queued steps) is dropped: its
    // cards are gone.
    ++entry_;
    // Takes out steps already posted to this lane and leaves the rest of the main queue alone.
    // Raising entry_ deals with guarded callbacks that have yet to fire, so both are needed.
    engine.mainQueue.clear(mainLane);
}

void TwentyOneDir::ExitGameFromWinScreen() {
    // Exit() does not touch canHitAgain, so it is restored separately for the next visit.
    Exit();
    canHitAgain = true;
}

void TwentyOneDir::KeepPlayingFromWinScreen() {
    hideFinalScreen();
    // ShowFinalWinScreen() hid the card canvas, so it must be back before the next deal.
    // canHitAgain is set last and therefore holds whatever TapDeal() did with it.
    showHands(true);
    TapDeal();
    canHitAgain = true;
}

// Puts the buttons, banner and badges back to hidden and at rest. Running slides are killed first,
// or they would go on moving the objects away from the positions set here.
void TwentyOneDir::resetBannerAndButtons() {
    for (auto* o : {hitText, stayText, resultBanner, dealText}) engine.tweens.killAll(o);
    // The stored rest heights start at 0 and are used only once measured_ is set. Until then
    // objects stay where they were built: HIT and STAY keep their -760 instead of jumping to the
    // middle of the screen.
    hitText->position.y = stayText->position.y = measured_ ? showHideOrigY : hitText->position.y;
    if (measured_) {
        resultBanner->position.y = resultBannerRestingPosition;
        dealText->position.y = resultDealRestingPosition;
    }
    for (auto* o : {hitText, stayText, resultBanner, dealText, dealer_count_title, dealer_count, lossBadge, playerWin, playerLoss, dealerWin, dealerLoss})
        o->setActive(false);
    // These flags are normally cleared as slides end or the hand moves on. With the slides killed,
    // they are cleared by hand, or a later show or hide could be refused as already under way.
    hidigBanner = animatingHide = animatingShowHide = hasShownDealButton = bannerShowing = false;
}

void TwentyOneDir::showHands(bool show) {
    // Hides the whole card canvas, including the stock and the deck's frame, not just the two
    // hands.
    if (canvas) canvas->setActive(show);
}

// Hit and Stay.

void TwentyOneDir::killHitStay() {
    engine.tweens.killAll(hitText);
    engine.tweens.killAll(stayText);
}

// Moves both buttons to one height with the same delay and duration. The callback hangs on HIT's
// move alone, so it runs once for the pair, and guarded() keeps it from acting after the visit has
// ended.
void TwentyOneDir::slideHitStay(float toY, float duration, plat::Ease ease, float delay, std::function<void()> done) {
    auto& tw = engine.tweens;
    auto* h = hitText;
    auto* s = stayText;
    tw.localMove(engine.scene.refOf(s), {s->position.x, toY, s->position.z}, duration)->delay(delay)->ease(ease);
    tw.localMove(engine.scene.refOf(h), {h->position.x, toY, h->position.z}, duration)->delay(delay)->ease(ease)->onComplete(guarded(std::move(done)));
}

// Slides HIT and STAY in or out as a pair. animatingShowHide marks a slide in and animatingHide a
// slide out. During a slide in, further calls are ignored unless weHave21 is set, and with
// weHave21 the buttons leave even when show is true.
void TwentyOneDir::ShowHitStay(bool show, bool shortDelay) {
    if (animatingShowHide && !weHave21) return;
    // Runs when a slide out ends: the buttons stay active until they have left, and are then
    // switched off.
    auto hideBoth = [this] {
        hitText->setActive(false);
        stayText->setActive(false);
        animatingHide = false;
    };
    if (weHave21) {
        // A 21 needs no choice: the buttons leave at once.
        if (!hitText->active && !stayText->active) return;
        // A slide in may still be running here. It is stopped and its flag cleared, so that two
        // moves do not pull the buttons in opposite directions.
        killHitStay();
        animatingShowHide = false;
        animatingHide = true;
        slideHitStay(showHideNewY, 0.25f, plat::Ease::InQuint, 0, hideBoth);
        return;
    }
    if (show) {
        // Already up and at rest, so a repeated request does not restart the slide.
        if (hitText->active && !animatingHide && hitText->position.y == showHideOrigY) return;
        if (animatingHide) {
            // The slide out has to be stopped, because hideBoth at its end would switch off the
            // buttons being brought back.
            killHitStay();
            animatingHide = false;
        }
        hitText->setActive(true);
        stayText->setActive(true);
        hitText->position.y = stayText->position.y = showHideNewY;
        animatingShowHide = true;
        // With the short delay the buttons are in place 1 second after the call (0.25 + 0.75),
        // otherwise after 1.85 seconds (1.1 + 0.75).
        slideHitStay(showHideOrigY, 0.75f, plat::Ease::OutQuint, shortDelay ? 0.25f : 1.1f, [this] { animatingShowHide = false; });
    } else {
        if (animatingHide || !hitText->active) return;
        animatingHide = true;
        slideHitStay(showHideNewY, 0.85f, plat::Ease::InQuint, 0, hideBoth);
    }
}

// The result.

void TwentyOneDir::ShowBanner() {
    // bannerShowing stays true from here until the slide out has finished, so calls in between
    // return without restarting the banner.
    if (bannerShowing) return;
    bannerShowing = true;
    hidigBanner = false;
    resultBanner->setActive(true);
    // Once a result is up there is nothing left to choose, so HIT and STAY slide away as the
    // banner comes in.
    ShowHitStay(false, false);
    // Zero stands for a height that has not been set. The fallback is the same -1500 that
    // HideBanner() slides to.
    if (resultBannerOffScreenPosition == 0) resultBannerOffScreenPosition = -1500;
    // An older slide has to go before the start height is set, or it would overwrite it. The new
    // one reaches its rest 1 second after the call.
    engine.tweens.killAll(resultBanner);
    resultBanner->position.y = resultBannerOffScreenPosition;
    engine.tweens.localMove(engine.scene.refOf(resultBanner), {resultBanner->position.x, resultBannerRestingPosition, 0}, 0.75f)
        ->delay(0.25f)
        ->ease(plat::Ease::OutQuint);
}

void TwentyOneDir::HideBanner() {
    if (!bannerShowing || hidigBanner) return;
    // Marks the slide out as running, so a second call does not restart it. Both flags are cleared
    // when the slide ends, which is also when the banner is switched off.
    hidigBanner = true;
    engine.tweens.killAll(resultBanner);
    engine.tweens.localMove(engine.scene.refOf(resultBanner), {resultBanner->position.x, -1500, 0}, 0.85f)
        ->ease(plat::Ease::InQuint)
        ->onComplete(guarded([this] {
            resultBanner->setActive(false);
            bannerShowing = false;
            hidigBanner = false;
        }));
}

void TwentyOneDir::setDealLabel(const std::string& text) {
    if (dealButtonText && dealButtonText->text) dealButtonText->text->text = text;
}

// Shows a result text, or takes the banner away when it is empty. Wins and losses are recognised
// by the text itself, so these comparisons must be kept in step with resultText(). "DRAW" and
// "DECK COMPLETE" match neither and show the banner without badges.
void TwentyOneDir::showResult(const std::string& r) {
    for (auto* b : {playerWin, playerLoss, dealerWin, dealerLoss}) b->setActive(false);
    bool lost = r == "BUST" || r == "LOSS : NOT BEST";
    // Tests for a leading "WIN", which covers "WIN : 21", "WIN : BEST" and "WIN : DIDN'T BUST" at
    // once.
    bool won = r.rfind("WIN", 0) == 0;
    if (won) {
        playerWin->setActive(true);
        dealerLoss->setActive(true);
    } else if (lost) {
        dealerWin->setActive(true);
        playerLoss->setActive(true);
    }
    lossBadge->setActive(lost);
    if (r.empty()) {
        HideBanner();
        return;
    }
    // White is for the red loss badge that covers the banner, the dark green for the banner's own
    // pale colour.
    handScore->text->text = "<color=" + std::string(lost ? "#ffffff" : "#416d5c") + ">" + r + "</color>";
    ShowBanner();
    // A loss shows its continue button from the end of its game.
    if (!lost) delayShowingDealButton(false);
}

// Brings in the continue button after 1.25 or 2 seconds. The streak's gem row is updated at once:
// hidden first, then filled again if an award is waiting. That flag is cleared on use, so one
// award is announced once.
void TwentyOneDir::delayShowingDealButton(bool longDelay) {
    for (auto* o : {gemsStreakTitleText, gemStreakWinAmountText, gemStreakImage}) o->setActive(false);
    if (wantsToShowGemsAwardAtEndOfStreak) {
        ShowGemStreakWithStreakAmount();
        wantsToShowGemsAwardAtEndOfStreak = false;
    }
    RunOnMainAfter(longDelay ? 2.0f : 1.25f, [this] {
        // Checked when the timer fires rather than when it is set, so if several timers are
        // pending the first shows the button and the others do nothing.
        if (hasShownDealButton) return;
        // With too few cards for another hand, the button announces a shuffle and the banner's
        // result text is replaced by "DECK COMPLETE".
        if (stockTooShort()) {
            setDealLabel("SHUFFLE DECK");
            handScore->text->text = "<color=#416d5c>DECK COMPLETE</color>";
        }
        hasShownDealButton = true;
        dealText->setActive(true);
        engine.tweens.killAll(dealText);
        // Starts 1200 units below its rest height: for a rest at -520 it comes up from -1720.
        dealText->position.y = resultDealRestingPosition - 1200;
        engine.tweens.localMove(engine.scene.refOf(dealText), {dealText->position.x, resultDealRestingPosition, 0}, 0.65f)->ease(plat::Ease::OutQuint);
    });
}

// Also takes away the continue button and the banner. Clearing hasShownDealButton matters most,
// since otherwise the next result's timer would return without showing the button.
void TwentyOneDir::HideDealerUI() {
    dealer_count_title->setActive(false);
    dealer_count->setActive(false);
    engine.tweens.killAll(dealText);
    dealText->setActive(false);
    hasShownDealButton = false;
    HideBanner();
}

void TwentyOneDir::ShowDealerUI() {
    dealer_count_title->setActive(true);
    dealer_count->setActive(true);
}

// Clearing.

void TwentyOneDir::clearHand() {
    auto& tw = engine.tweens;
    Vec3 off = offscreenPlaceholder->position;
    float delay = 0;
    for (auto* hand : {&dealerHand, &playerHand})
        for (BJCard* c : *hand) {
            c->gameobject->position.z += 8;
            tw.localMove(c->gameobject, off, 0.2f)->delay(delay);
            delay += 1.0f / 30;
        }
    dealerHand = {};
    playerHand = {};
    dealer_count->text->text = "0";
    currentCardCount_dealer = 0;
    toCardCount_player = toCardCount_dealer = 0;
}

// Clears both hands and the stock off the table, then shuffles and deals anew. The stock's cards
// follow one another faster than the hands', at 1/240 second instead of 0.05, so a large stock
// does not hold up the game.
void TwentyOneDir::clearTable() {
    gameState = GS::GameStateClearTable;
    HideDealerUI();
    auto& tw = engine.tweens;
    Vec3 off = offscreenPlaceholder->position;
    float delay = 0;
    for (auto* hand : {&dealerHand, &playerHand})
        for (BJCard* c : *hand) {
            tw.localMove(c->gameobject, off, 0.2f)->delay(delay);
            delay += 0.05f;
        }
    for (BJCard* c : cards) {
        tw.localMove(c->gameobject, off, 0.2f)->delay(delay);
        delay += 1.0f / 240;
    }
    dealerHand = {};
    playerHand = {};
    dealer_count->text->text = "0";
    currentCardCount_dealer = 0;
    toCardCount_player = toCardCount_dealer = 0;
    // The delay has grown past the last card's start, and the extra 0.3 seconds outlast its 0.2
    // second slide. With 4 hand cards and 40 in stock this fires after about 0.67 seconds.
    // shuffleDeck() must run before deal(), which needs the new order. Leaving the screen
    // meanwhile drops the call.
    tw.delayedCall(delay + 0.3f, guarded([this] {
        shuffleDeck();
        deal();
    }));
}

// Progress, overlays and the final screen.

void TwentyOneDir::UpdateLevelProgressInfo() {
    int level = GetCurrentLevel();
    int done = GetGamesCompleted();
    GemsEarnedCollectedLabel->text->text = "coins EARNED";
    // The level counts from 0 and is shown from 1, capped at the maximum: with 10 levels, both
    // level 9 and level 10 read "game 10 of 10".
    currentLevelText->text->text = "game " + std::to_string(std::min(level + 1, maxLevels)) + " of " + std::to_string(maxLevels);
    currentLevelBarProgressText->text->text = std::to_string(done) + " of " + std::to_string(maxLevels) + " GAMES PLAYED TO COLLECT COINS";
    collectGemsButton->setActive(false);
    if (done >= maxLevels) {
        currentLevelText->text->text = "COMPLETE";
        currentLevelBarProgressText->text->text = "All " + std::to_string(maxLevels) + " games Complete. Win more coins tomorrow!";
        // The key carries the day's name, so collecting on one day does not mark the next as
        // collected. Nothing stored yet counts as not collected.
        bool collected = SecurePlayerPrefs::GetBool(key("collected_gems_key"), false);
        collectGemsButton->setActive(!collected);
        collectGemsButton->button->interactable = !collected;
        if (collected) GemsEarnedCollectedLabel->text->text = "COLLECTED";
    }
    // Games played beyond the maximum keep the bar full, so 12 of 10 gives 1. A maximum of 0 also
    // shows a full bar and avoids a division by zero.
    float fill = maxLevels > 0 ? static_cast<float>(std::min(done, maxLevels)) / static_cast<float>(maxLevels) : 1.0f;
    // The parent pivot is scaled, not the bar, which keeps the left edge in place.
    if (auto* pivot = currentLevelBar->parent()) engine.tweens.scaleTo(engine.scene.refOf(pivot), {fill, 1, 1}, 0.1f);
}

void TwentyOneDir::ShowWinGemsOveraly() {
    showHands(false);
    gemsWonScreen->setActive(true);
    auto ref = engine.scene.refOf(gemsWonScreen);
    // CloseWinScreen() may still be shrinking the overlay. Unless that is stopped, its end would
    // switch off the overlay just opened.
    engine.tweens.killAll(gemsWonScreen);
    gemsWonScreen->scale = {0.55f, 0.55f, 1};
    engine.tweens.scaleTo(ref, {0.72f, 0.72f, 1}, 0.3f)->ease(plat::Ease::OutBack);
    for (auto* b : {centerContinue, rightContinue, doubleGems}) b->setActive(false);
    // An unset hook counts as no video, which leaves the single Continue in the middle.
    bool video = hooks.CanShowDoubleGemsForTwentyOneRewardedVideo && hooks.CanShowDoubleGemsForTwentyOneRewardedVideo();
    if (video) {
        rightContinue->setActive(true);
        doubleGems->setActive(true);
        logEvent("twentyone_rewarded_option_shown");
    } else {
        centerContinue->setActive(true);
        logEvent("twentyone_rewarded_option_na");
    }
    // The streak was credited at the loss; the overlay shows it.
    showStreakGems();
    winScreenLevelLabel->text->text = std::to_string(currentStreakInt);
    winScreenGemLabel->text->text = std::to_string(GetGemAmountForCurrentStreak());
    gemsEarnedText->text->text = std::to_string(totalEarned);
    logEvent("twentyone_end_streak_win", "level", GetCurrentLevel());
}

// Asks for the video and logs the streak's amount. No gems are added here, so a click alone does
// not change the total.
void TwentyOneDir::DoubleClicked() {
    if (hooks.ShowDoubleGemsForTwentyOneRewardedAd) hooks.ShowDoubleGemsForTwentyOneRewardedAd();
    logEvent("twentyone_double_gems", "amount", GetGemAmountForCurrentStreak());
}

// Shrinks the overlay away and moves on without waiting for the 0.25 seconds to pass. When the
// day's final screen is due it takes the place of the next hand, and the cards stay hidden.
// Otherwise they must be shown again, since the overlay hid them.
void TwentyOneDir::CloseWinScreen() {
    logEvent("twentyone_close_win_screen");
    engine.tweens.killAll(gemsWonScreen);
    engine.tweens.scaleTo(engine.scene.refOf(gemsWonScreen), {0, 0, 1}, 0.25f)
        ->ease(plat::Ease::OutCubic)
        ->onComplete(guarded([this] { gemsWonScreen->setActive(false); }));
    if (ShouldShowFinalWinScreen()) {
        ShowFinalWinScreenIfReady(false);
    } else {
        showHands(true);
        TapDeal();
    }
}

// Rereads the amounts into the open overlay and leaves just the centre Continue, so DOUBLE is no
// longer on offer for this streak.
void TwentyOneDir::RefreshGems() {
    for (auto* b : {centerContinue, rightContinue, doubleGems}) b->setActive(false);
    winScreenGemLabel->text->text = std::to_string(GetGemAmountForCurrentStreak());
    gemsEarnedText->text->text = std::to_string(totalEarned);
    centerContinue->setActive(true);
}

// With offerCollect set, COLLECT is the one button on view. Without it the player chooses between
// playing on and leaving. The wallet reads 0 while its hook is unset.
void TwentyOneDir::ShowFinalWinScreen(bool offerCollect) {
    gameOverCollectGemsButton->setActive(offerCollect);
    gameOverKeepPlayingButton->setActive(!offerCollect);
    gameOverExitButton->setActive(!offerCollect);
    gameOverGemImageItem->setActive(true);
    totalGemsWonWinScreen->text->text = std::to_string(totalEarned);
    gameOverInventoryGemCount->text->text = std::to_string(hooks.NumGemsAvailable ? hooks.NumGemsAvailable() : 0);
    gameOverScreen->setActive(true);
    // Stops a scaling still running from an earlier showing, so that the panel grows evenly from
    // 0.55 to 0.72.
    engine.tweens.killAll(gameOverScreen);
    gameOverScreen->scale = {0.55f, 0.55f, 1};
    engine.tweens.scaleTo(engine.scene.refOf(gameOverScreen), {0.72f, 0.72f, 1}, 0.3f)->ease(plat::Ease::OutBack);
    showHands(false);
}

void TwentyOneDir::ShowTutorial() {
    // The cards are hidden before the tutorial opens, and this method does not bring them back.
    showHands(false);
    twentyOneIntroTutorial->show();
    logEvent("twentyone_info_show_tute_again");
}
