/*
 * Shows a four-page introduction over a dimmed, modal background and then hands over to the game.
 * The constructor builds the objects once and leaves them hidden; show() turns the root on and
 * goes to page 1. NEXT, BACK and the Return key change pages through GotToScreen, which hides all
 * four pages and fades in the one asked for. PLAY and Esc both end in DoneWithTutorial, which
 * saves the progress setting before it calls the TwentyOneDir.
 */
#include "twentyone/twenty_one_tutorial.h"

#include "platform/canvas.h"
#include "twentyone/twenty_one_dir.h"

namespace {
struct PageText {
    const char* title;
    const char* body;
};
// Entry i is the text of page i + 1, so the order here is the reading order. The count of 4 is
// repeated in the constructor's loop, in the " / 4" label and in the range check of GotToScreen,
// and these must change together.
constexpr PageText kPages[4] = {
    {"TWENTY ONE", "Draw cards into your hand and get as close to 21 as you can without going over."},
    {"HIT OR STAY", "HIT draws another card. STAY lets the dealer add one card on top of yours: if that takes the total past 21, or below yours, you win."},
    {"ACES", "An ace counts 11, or 1 when 11 would take the hand over 21. Tens, jacks, queens and kings count 10."},
    {"STREAKS", "Wins in a row make a streak. When a streak ends it earns gems; after the day's games, collect them into your wallet."},
};

// Sets the opacity of o and its whole subtree, leaving the other colour channels alone. An object
// with neither image nor text is still walked through to reach its children.
void setAlpha(plat::SceneObject* o, float a) {
    if (o->image) o->image->color.a = a;
    if (o->text) o->text->color.a = a;
    for (auto& k : o->children()) setAlpha(k.get(), a);
}
} // namespace

TwentyOneIntroTutorialView::TwentyOneIntroTutorialView(TwentyOneDir& dir, plat::SceneObject* parent) : dir_(dir) {
    auto& sc = dir_.engine.scene;
    root = sc.create("TwentyOneIntroTutorial", parent, plat::Layer::UI).get();
    root->size = plat::kWholeWindow; // the dim
    root->image = plat::Image{"", {0, 0, 0, 0.85f}};
    root->sortOrder = 70;
    root->modal = true;
    auto button = [&](plat::SceneObject* p, const std::string& n, const std::string& text, plat::Vec3 pos, std::function<void()> fn) {
        auto b = sc.create(n, p, plat::Layer::UI);
        b->position = pos;
        b->size = {380, 130};
        b->image = plat::Image{"", {0.9f, 0.65f, 0.15f, 1}};
        b->button = plat::Button{true, std::move(fn)};
        auto t = sc.create("Text", b.get(), plat::Layer::UI);
        t->text = plat::Text{text, 46, {1, 1, 1, 1}};
        return b.get();
    };
    // Lets the loop fill the four named members by index. pages() reads the same members back, so
    // they must be set before GotToScreen runs.
    plat::SceneObject** slots[4] = {&screen_1, &screen_2, &screen_3, &screen_4};
    for (int i = 0; i < 4; ++i) {
        auto page = sc.create("screen_" + std::to_string(i + 1), root, plat::Layer::UI);
        page->size = {900, 1200};
        page->image = plat::Image{"", {0.08f, 0.3f, 0.2f, 1}};
        auto title = sc.create("Title", page.get(), plat::Layer::UI);
        title->position = {0, 440, 0};
        title->text = plat::Text{kPages[i].title, 76, {0.98f, 0.8f, 0.3f, 1}};
        auto body = sc.create("Body", page.get(), plat::Layer::UI);
        body->position = {0, 80, 0};
        body->size = {760, 500};
        body->text = plat::Text{kPages[i].body, 44, {1, 1, 1, 1}};
        auto pageNo = sc.create("Page", page.get(), plat::Layer::UI);
        pageNo->position = {0, -300, 0};
        pageNo->text = plat::Text{std::to_string(i + 1) + " / 4", 34, {0.85f, 0.95f, 0.88f, 1}};
        // Pages count from 1, so the page after index i is i + 2: index 0 is page 1 and leads to
        // 2, while index 3 gives 5, past the end, and gets PLAY instead of NEXT. The lambda copies
        // next because the local is gone by the time the button is pressed.
        int next = i + 2;
        if (next <= 4) button(page.get(), "Next", "NEXT", {200, -470, 0}, [this, next] { GotToScreen(next); });
        else button(page.get(), "Done", "PLAY", {200, -470, 0}, [this] { DoneWithTutorial(); });
        *slots[i] = page.get();
    }
    // BACK hangs on the root and not on a page, so one button serves pages 2 to 4. GotToScreen
    // therefore has to hide and fade it separately.
    backButton = button(root, "BackButton", "BACK", {-200, -470, 0}, [this] { GoBack(); });
    backButton->sortOrder = 1;
    // Esc skips to the game, Return turns the page (PLAY on the last).
    root->dialogKeys = plat::DialogKeys{[this] { DoneWithTutorial(); }, [this] {
                                            for (plat::SceneObject* p : pages())
                                                if (p->active) {
                                                    plat::SceneObject* b = p->find("Next");
                                                    plat::pressButton(b ? b : p->find("Done"));
                                                    // One key press turns one page. NEXT makes the
                                                    // following page active, and a loop that went on
                                                    // would find that page and press its button too.
                                                    return;
                                                }
                                        }};
    root->setActive(false);
}

void TwentyOneIntroTutorialView::show() {
    root->setActive(true);
    dir_.logEvent("twentyone_tutorial_loaded");
    GotToScreen(1);
}

void TwentyOneIntroTutorialView::hide() { root->setActive(false); }

// Everything is switched off and made transparent first, so the call works from any page and the
// fade starts from zero. An index outside 1 to 4 leaves just the dimmed background and logs no
// step.
void TwentyOneIntroTutorialView::GotToScreen(int index) {
    currentIndex = index;
    for (auto* p : pages()) {
        p->setActive(false);
        setAlpha(p, 0);
    }
    backButton->setActive(false);
    setAlpha(backButton, 0);
    if (index < 1 || index > 4) return;
    plat::SceneObject* page = pages()[static_cast<size_t>(index - 1)];
    page->setActive(true);
    if (index > 1) backButton->setActive(true);
    auto& tw = dir_.engine.tweens;
    std::vector<plat::SceneObject*> shown{page};
    if (index > 1) shown.push_back(backButton);
    for (auto* o : shown) {
        // The page and everything on it fade in together.
        std::function<void(plat::SceneObject*)> fadeIn = [&](plat::SceneObject* x) {
            float target = x == root ? 0.85f : 1.0f;
            tw.fade(dir_.engine.scene.refOf(x), target, 0.5f)->unscaled();
            for (auto& k : x->children()) fadeIn(k.get());
        };
        fadeIn(o);
    }
    dir_.logEvent("twentyone_tutorial_step_" + std::to_string(index));
}

void TwentyOneIntroTutorialView::GoBack() {
    // currentIndex is already lowered and the step logged when the back event follows: from page 3
    // the log gets twentyone_tutorial_step_2, then twentyone_tutorial_back.
    GotToScreen(currentIndex - 1);
    dir_.logEvent("twentyone_tutorial_back");
}

void TwentyOneIntroTutorialView::DoneWithTutorial() {
    // Esc comes here as well as PLAY, so a skipped tutorial is stored and logged as complete too.
    // The setting is saved before LetsGO takes over.
    dir_.engine.settings().setInt(TwentyOneDir::tutorialKey, 7);
    dir_.engine.settings().save();
    hide();
    dir_.logEvent("twentyone_tutorial_complete");
    dir_.LetsGO();
}
