// Every screen at every window shape, portrait phones to a 4K monitor: the
// interface inside the window, no two buttons or texts over each other,
// the cards big on a wide window and a whole fanned column in view. The
// scene interface is looked at as the window draws it (`uiItems`), the
// immediate-mode pages as they were drawn this frame.
#include <algorithm>
#include <functional>

#include "accounts/accounts.h"
#include "program_world.h"
#include "table/pile.h"
#include "ui_layout.h"

using namespace plat;

namespace {

const std::pair<int, int> kWindowSizes[] = {{540, 960},   {1080, 2400}, {1536, 2048}, {1280, 720},
                                            {1920, 1080}, {2560, 1440}, {3840, 2160}};

std::string sizeName(int w, int h) { return std::to_string(w) + "x" + std::to_string(h); }

bool isAncestor(const SceneObject* a, const SceneObject* b) {
    for (const SceneObject* p = b ? b->parent() : nullptr; p; p = p->parent())
        if (p == a) return true;
    return false;
}

const SceneObject* owningButton(const SceneObject* o) {
    for (; o; o = o->parent())
        if (o->button) return o;
    return nullptr;
}

// The room an immediate-mode label's text takes, as uitest::textRect
// reckons it for scene texts.
Rect labelTextRect(const RecordingGui::Entry& e) {
    float px = e.style.fontSize > 0 ? e.style.fontSize : 14;
    float natural = static_cast<float>(uitest::glyphs(e.text)) * 0.62f * px;
    float w = natural, lines = 1;
    if (e.style.wordWrap && e.rect.width > 0 && natural > e.rect.width) {
        lines = std::ceil(natural / e.rect.width);
        w = e.rect.width;
    }
    float h = std::min(lines * 1.25f * px, std::max(e.rect.height, 1.25f * px));
    float x = e.rect.x + (e.rect.width - w) / 2;
    if (e.style.alignment < 0) x = e.rect.x;
    else if (e.style.alignment > 0) x = e.rect.x + e.rect.width - w;
    return {x, e.rect.y + (e.rect.height - h) / 2, w, h};
}

bool contains(Rect out, Rect in) { return uitest::inside(in, out); }

// An empty input field's placeholder as the window draws it: at half the
// field's height, from 8 pixels inside its left edge, reckoned as
// uitest::textRect reckons texts.
Rect placeholderRect(const UiItem& i) {
    float px = i.rect.height * 0.5f;
    float w = static_cast<float>(uitest::glyphs(i.object->inputField->placeholder)) * 0.62f * px, h = 1.25f * px;
    return {i.rect.x + 8, i.rect.y + (i.rect.height - h) / 2, w, h};
}

// The part of `r` inside `view`.
Rect clip(Rect r, Rect view) {
    float x0 = std::max(r.x, view.x), y0 = std::max(r.y, view.y);
    float x1 = std::min(r.x + r.width, view.x + view.width), y1 = std::min(r.y + r.height, view.y + view.height);
    return {x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0)};
}

} // namespace

class LayoutTable : public ProgramWorld {
protected:
    LayoutTable() : ProgramWorld("sol_layout_table_") {}
    void resize(int w, int h) {
        engine->setScreenSize(w, h);
        seconds(0.1f);
    }
    SignInContainer& signIn() { return *game->accounts->signInContainer; }
    float W() const { return static_cast<float>(engine->screenWidth()); }
    float H() const { return static_cast<float>(engine->screenHeight()); }
    bool coversWindow(Rect r) const { return r.x <= 0.5f && r.y <= 0.5f && r.x + r.width >= W() - 0.5f && r.y + r.height >= H() - 0.5f; }

    struct Piece {
        const SceneObject* object;
        Rect rect;
        bool text;
    };
    // The buttons and texts in view: what is drawn from the topmost dialog
    // or whole-window cover on (what lies under those is hidden).
    std::vector<Piece> pieces() const {
        std::vector<UiItem> items = drawn();
        size_t from = 0;
        for (size_t i = 0; i < items.size(); ++i) {
            const SceneObject* o = items[i].object;
            bool opaqueCover = coversWindow(items[i].rect) && o->image && o->image->color.a >= 0.5f;
            // A dialog's panel hangs from the canvas above the screens.
            bool dialog = o->image && o->parent() && !o->parent()->parent() && o->sortOrder >= 10;
            if (o->modal || opaqueCover || dialog) from = i;
        }
        std::vector<Piece> out;
        for (size_t i = from; i < items.size(); ++i) {
            const SceneObject* o = items[i].object;
            if (o->button && items[i].rect.width > 0 && !coversWindow(items[i].rect)) out.push_back({o, items[i].rect, false});
            if (o->text && !o->text->text.empty() && o->text->color.a > 0.05f) out.push_back({o, uitest::textRect(*engine, *o), true});
        }
        return out;
    }
    // Every rectangle drawn inside the window (whole-window covers aside),
    // and no two buttons or texts over each other (a button's own label and
    // badges aside).
    void expectSceneInterfaceFits(const char* screen) {
        SCOPED_TRACE(screen);
        Rect window{0, 0, W(), H()};
        for (const UiItem& i : drawn()) {
            if (i.rect.width <= 0 || coversWindow(i.rect)) continue;
            EXPECT_TRUE(uitest::inside(i.rect, window)) << i.object->path() << " at " << i.rect.x << "," << i.rect.y << " " << i.rect.width << "x"
                                                      << i.rect.height;
            // A placeholder stays inside its field.
            if (i.object->inputField && i.object->inputField->text.empty() && !i.object->inputField->placeholder.empty()) {
                Rect inner{i.rect.x + 8, i.rect.y, i.rect.width - 16, i.rect.height};
                EXPECT_TRUE(uitest::inside(placeholderRect(i), inner)) << "\"" << i.object->inputField->placeholder << "\" past " << i.object->path();
            }
        }
        std::vector<Piece> ps = pieces();
        for (const Piece& p : ps) {
            if (p.text) {
                EXPECT_TRUE(uitest::inside(p.rect, window)) << "text of " << p.object->path();
            }
        }
        for (size_t a = 0; a < ps.size(); ++a)
            for (size_t b = a + 1; b < ps.size(); ++b) {
                const SceneObject *x = ps[a].object, *y = ps[b].object;
                if (x == y || isAncestor(x, y) || isAncestor(y, x)) continue;
                if (owningButton(x) && owningButton(x) == owningButton(y)) continue;
                EXPECT_FALSE(uitest::overlap(ps[a].rect, ps[b].rect)) << x->path() << " over " << y->path();
            }
    }
    // The immediate-mode page drawn in the last frame: its rectangles in
    // window pixels (scroll views at their top), inside the window, and no
    // two labels or buttons over each other unless one holds the other.
    // With `pictures`, no two pictures either (each cut to its view).
    void expectPageFits(const char* screen, bool pictures = false) {
        SCOPED_TRACE(screen);
        Rect window{0, 0, W(), H()};
        std::vector<std::pair<Rect, const RecordingGui::Entry*>> shown, drawnPictures;
        std::vector<Rect> views;
        for (const auto& e : engine->recordingGui().entries()) {
            if (e.kind == "scroll") {
                EXPECT_TRUE(uitest::inside(e.rect, window)) << "scroll view";
                views.push_back(e.rect);
                continue;
            }
            if (e.kind == "endscroll") {
                if (!views.empty()) views.pop_back();
                continue;
            }
            Rect r = e.rect;
            if (!views.empty()) {
                r.x += views.back().x;
                r.y += views.back().y;
                // Out of the view's visible part: scrolled away.
                if (!uitest::overlap(r, views.back())) continue;
            } else if (coversWindow(r)) {
                continue;
            }
            // A label's own rectangle may reach past its text: the text counts.
            bool text = e.kind == "label" && !e.text.empty();
            if (text) r = labelTextRect({e.kind, r, e.text, e.style, e.color});
            if (views.empty()) {
                EXPECT_TRUE(uitest::inside(r, window)) << e.kind << " \"" << e.text << "\"";
            } else {
                EXPECT_LE(r.x + r.width, views.back().x + views.back().width + 0.5f) << e.kind << " \"" << e.text << "\" wider than its view";
                EXPECT_GE(r.x, views.back().x - 0.5f) << e.kind << " \"" << e.text << "\" left of its view";
            }
            if (text || e.kind == "button") shown.push_back({r, &e});
            if (pictures && e.kind == "texture") drawnPictures.push_back({views.empty() ? r : clip(r, views.back()), &e});
        }
        for (size_t a = 0; a < drawnPictures.size(); ++a)
            for (size_t b = a + 1; b < drawnPictures.size(); ++b) {
                Rect x = drawnPictures[a].first, y = drawnPictures[b].first;
                if (contains(x, y) || contains(y, x)) continue;
                EXPECT_FALSE(uitest::overlap(x, y)) << drawnPictures[a].second->text << " over " << drawnPictures[b].second->text << ": " << x.y << "+" << x.height << " and " << y.y << "+" << y.height;
            }
        for (size_t a = 0; a < shown.size(); ++a)
            for (size_t b = a + 1; b < shown.size(); ++b) {
                Rect x = shown[a].first, y = shown[b].first;
                if (contains(x, y) || contains(y, x)) continue;
                // A label centred on a button is that button's caption.
                auto captionOf = [](const std::pair<Rect, const RecordingGui::Entry*>& button, Rect label) {
                    return button.second->kind == "button" && button.first.contains({label.x + label.width / 2, label.y + label.height / 2});
                };
                if (captionOf(shown[a], y) || captionOf(shown[b], x)) continue;
                EXPECT_FALSE(uitest::overlap(x, y)) << "\"" << shown[a].second->text << "\" over \"" << shown[b].second->text << "\"";
            }
    }
    // The cards as drawn: window rectangles of every card of the table.
    std::vector<Rect> cardRects() const {
        std::vector<Rect> out;
        for (const WorldQuad& q : worldQuads(engine->scene, engine->camera))
            for (auto& c : gs->cards)
                if (q.object == c->gameobject.get()) out.push_back({q.cx - q.w / 2, q.cy - q.h / 2, q.w, q.h});
        return out;
    }
};

// The table with the longest column a deal can hold fanned out (19 cards
// face up) and the rest of the deck on the other piles.
TEST_F(LayoutTable, TheTableWithALongColumnFitsEveryWindow) {
    playLevel();
    // Nineteen cards face up on the first column, the rest where they are.
    pileTable& column = *gs->tablePile[0];
    for (auto& t : gs->tablePile)
        while (t.get() != &column && t->count() > 0 && column.count() < 19) {
            Card* c = t->getTopCard();
            t->removeCard(c);
            c->frontVisible = true;
            column.addCard(c);
        }
    while (column.count() < 19 && gs->deckPile->count() > 0) {
        Card* c = gs->deckPile->getTopCard();
        gs->deckPile->removeCard(c);
        c->frontVisible = true;
        column.addCard(c);
    }
    ASSERT_EQ(column.count(), 19);
    for (Card* c : column.cards) c->frontVisible = true;
    gs->isUpdateNeccessary = true;
    seconds(0.5f);
    for (auto [w, h] : kWindowSizes) {
        SCOPED_TRACE(sizeName(w, h));
        resize(w, h);
        gs->updateCards(true);
        seconds(0.1f);
        std::vector<Rect> cards = cardRects();
        ASSERT_EQ(cards.size(), gs->cards.size());
        Rect window{0, 0, W(), H()};
        for (const Rect& r : cards) EXPECT_TRUE(uitest::inside(r, window)) << "a card at " << r.x << "," << r.y;
        if (w > h) {
            // Sized by the window's height: 100 pixels wide or more at 1080.
            EXPECT_GE(cards.front().width, 100.0f * H() / 1080 - 0.5f);
            EXPECT_TRUE(gs->landscapeMenuRight->activeInHierarchy());
            EXPECT_FALSE(gs->portraitMenu->activeInHierarchy());
            // The side column's score, time, moves, gems and lives are
            // readable: 13 pixels high or more.
            const SceneObject* columns[] = {engine->scene.find("Canvas/Hud"), engine->scene.find("Canvas/EconomyHud")};
            for (const SceneObject* c : columns) ASSERT_NE(c, nullptr);
            int texts = 0;
            for (const Piece& p : pieces()) {
                if (!p.text || !std::any_of(std::begin(columns), std::end(columns), [&](auto* c) { return uitest::isWithin(p.object, c); }))
                    continue;
                ++texts;
                float px = p.object->text->fontSize * std::abs(p.object->worldScale().y) * uitest::fitOf(*engine).scale;
                EXPECT_GE(px, 13.0f - 0.01f) << p.object->path();
            }
            EXPECT_GE(texts, 8) << "score, time, moves and their captions, gems, lives";
        } else {
            EXPECT_TRUE(gs->portraitMenu->activeInHierarchy());
        }
        expectSceneInterfaceFits("table");
        // No button or text lies over a card.
        for (const Piece& p : pieces())
            for (const Rect& c : cards) EXPECT_FALSE(uitest::overlap(p.rect, c)) << p.object->path() << " over a card at " << c.x << "," << c.y;
    }
}

// The side bar follows the hand: on the left for left-handed play, and the
// bar's own buttons take the presses there.
TEST_F(LayoutTable, TheSideBarFollowsTheHand) {
    playLevel();
    resize(1920, 1080);
    auto bar = [&] { return uitest::pixelRect(*engine, *gs->landscapeMenuRight->find("OptionsButton")); };
    ASSERT_NE(gs->landscapeMenuRight->find("OptionsButton"), nullptr);
    EXPECT_GT(bar().x, W() / 2);
    EXPECT_GT(gs->deckPile->position().x, 0);
    gs->leftHandedToggle->toggle->isOn = true;
    gs->updateForLeftRightHand();
    seconds(0.1f);
    SceneObject* options = gs->landscapeMenu->find("OptionsButton");
    ASSERT_NE(options, nullptr);
    Rect r = uitest::pixelRect(*engine, *options);
    EXPECT_LT(r.x + r.width, W() / 2);
    EXPECT_LT(gs->deckPile->position().x, 0);
    EXPECT_EQ(uiHitTest(drawn(), {r.x + r.width / 2, r.y + r.height / 2}).target, options);
    expectSceneInterfaceFits("left-handed table");
    // Back to portrait: the bar is under the table again, in its row.
    resize(1080, 1920);
    ASSERT_NE(gs->portraitMenu->find("OptionsButton"), nullptr);
    EXPECT_EQ(gs->portraitMenu->find("OptionsButton")->position.y, 0);
    EXPECT_EQ(gs->portraitMenu->find("UndoButton")->position.x, 375);
    EXPECT_EQ(gs->deckPile->position().x, -150);
}

// Turning the window between portrait and landscape mid-game keeps the game:
// the same cards on the same piles, the clock and the moves, every card at
// its pile's new place.
TEST_F(LayoutTable, ResizingAcrossShapesKeepsTheGame) {
    playLevel();
    engine->tapWorld(gs->deckPile->position());
    seconds(0.5f);
    auto piles = [&] {
        std::vector<std::vector<Card*>> out;
        for (Pile* p : gs->allPiles()) out.push_back(p->cards);
        return out;
    };
    auto before = piles();
    int moves = gs->moves;
    for (auto [w, h] : {std::pair{1920, 1080}, std::pair{540, 960}, std::pair{3840, 2160}, std::pair{1080, 2400}}) {
        SCOPED_TRACE(sizeName(w, h));
        resize(w, h);
        seconds(1);
        EXPECT_EQ(piles(), before);
        EXPECT_EQ(gs->moves, moves);
        EXPECT_EQ(gs->gameState, GS::playing);
        for (auto& t : gs->tablePile) {
            if (Card* c = t->firstCard()) {
                EXPECT_NEAR(c->gameobject->position.x, t->position().x, 0.01f) << t->getPileName();
            }
        }
    }
}

// A window resized or turned while a dialog is open over the table (one
// that stops the table too) gets the table laid out for its new shape at
// once, as without the dialog: the piles with their cards, the menu bar and
// the score column where they belong, not the old shape's pieces around the
// dialog.
TEST_F(LayoutTable, ResizingUnderADialogLaysTheTableOut) {
    playLevel();
    auto places = [&] {
        std::vector<std::pair<std::string, Rect>> out;
        for (const UiItem& i : drawn())
            for (const SceneObject* a = i.object; a; a = a->parent())
                if (a == gs->portraitMenu || a == gs->landscapeMenu || a == gs->landscapeMenuRight || a == gs->hud.scoreText || a == gs->hud.movesText) {
                    out.push_back({i.object->name, i.rect});
                    break;
                }
        for (Pile* p : gs->allPiles()) {
            out.push_back({p->getPileName(), Rect{p->position().x, p->position().y, 0, 0}});
            for (Card* c : p->cards) out.push_back({p->getPileName() + " card", Rect{c->gameobject->position.x, c->gameobject->position.y, 0, 0}});
        }
        return out;
    };
    struct Dialog {
        const char* name;
        std::function<void()> open, close;
    };
    const Dialog dialogs[] = {
        {"options", [&] { shell->showOptions(); }, [&] { shell->closeOptions(); }},
        {"out of hints", [&] { economy->hintsUndoDialog->ShowOutOfHintsDialog(); }, [&] { economy->hintsUndoDialog->HideHintsUndoDialog(); }},
        {"gem shop", [&] { economy->buyMoreGems->ShowBuyMoreGemsDialog(false); }, [&] { economy->buyMoreGems->HideBuyMoreGemsDialog(true); }},
        {"game menu", [&] { shell->showGameResetMenu(); }, [&] { shell->hideRetryMenu(); }},
    };
    engine->tapWorld(gs->deckPile->position());
    seconds(0.5f);
    for (auto [w0, h0, w1, h1] : {std::tuple{1080, 1920, 1280, 720}, std::tuple{1920, 1080, 540, 960}}) {
        resize(w1, h1);
        seconds(0.5f);
        auto wanted = places();
        for (const Dialog& d : dialogs) {
            SCOPED_TRACE(std::string(d.name) + " from " + sizeName(w0, h0) + " to " + sizeName(w1, h1));
            resize(w0, h0);
            seconds(0.5f);
            d.open();
            seconds(0.5f);
            resize(w1, h1);
            seconds(0.5f);
            auto seen = places();
            ASSERT_EQ(seen.size(), wanted.size());
            for (size_t k = 0; k < seen.size(); ++k) {
                Rect a = seen[k].second, b = wanted[k].second;
                EXPECT_TRUE(seen[k].first == wanted[k].first && std::abs(a.x - b.x) < 1 && std::abs(a.y - b.y) < 1 &&
                            std::abs(a.width - b.width) < 1 && std::abs(a.height - b.height) < 1)
                    << seen[k].first << " at " << a.x << "," << a.y << " " << a.width << "x" << a.height << ", wanted " << wanted[k].first
                    << " at " << b.x << "," << b.y << " " << b.width << "x" << b.height;
            }
            d.close();
            gs->gameState = GS::playing;
            engine->clock().timeScale = 1;
            seconds(0.5f);
        }
    }
}

// The map, each dialog over the map and over the table, and the pages.
TEST_F(LayoutTable, EveryScreenFitsEveryWindow) {
    ASSERT_TRUE(cs->isShown());
    struct Screen {
        const char* name;
        std::function<void()> open, close;
        bool page = false;
        bool pictures = false; // the page's pictures may not overlap either
    };
    auto noop = [] {};
    const Screen overMap[] = {
        {"map", noop, noop, true},
        {"daily reward", [&] { economy->dailyRewardDialog->showDailyCrownRewardDialog(); }, [&] { economy->dailyRewardDialog->NoThanksJustClose(); }},
        {"prize wheel", [&] { economy->prizeWheel->ShowPrizeWheel(); }, [&] { economy->prizeWheel->HidePrizeWheel(); }},
        {"gem shop", [&] { economy->buyMoreGems->ShowBuyMoreGemsDialog(true); }, [&] { economy->buyMoreGems->HideBuyMoreGemsDialog(false); }},
        {"start prompt", [&] { cs->showStartGamePrompt(0, 0); }, [&] { cs->closeStartGamePrompt(true); }},
        {"info view", [&] { shell->showInfoView("Title", "Text"); }, [&] { shell->hideInfoView(); }},
        {"out of lives", [&] { economy->livesFlowDialogs->ShowOutOfLivesMenu(false); }, [&] { economy->livesFlowDialogs->HideOutOfLivesMenu(false); }},
        {"challenges", [&] { challenges->dialog.ShowDailyWeeklyChallengeDialog(false); }, [&] { challenges->dialog.HideDailyWeeklyChallengeDialog(true); }},
        {"rewards progress", [&] { challenges->rewards.ShowRewardsProgressDialog(); }, [&] { challenges->rewards.HideRewardsProgressDialog(); }},
        {"trophies", [&] { shell->showTrophyScreen(); }, [&] { shell->hideTrophyScreen(); }, true, true},
        {"sign in", [&] { cs->ShowLoginOptions(); }, [&] { cs->HideLoginOptions(); }},
        {"log in form", [&] { cs->ShowLoginOptions(), signIn().LoginSelected(); }, [&] { signIn().CloseWholeDialog(); }},
        {"register form", [&] { cs->ShowLoginOptions(), signIn().SignUpSelected(); }, [&] { signIn().CloseWholeDialog(); }},
        {"reset form", [&] { cs->ShowLoginOptions(), signIn().ForgotPasswordSelected(); }, [&] { signIn().CloseWholeDialog(); }},
        {"new password form", [&] { cs->ShowLoginOptions(), signIn().ShowResetCode(""); }, [&] { signIn().CloseWholeDialog(); }},
        {"social log out", [&] { game->accounts->facebookHud->showFBLogoutDialog(); }, [&] { game->accounts->facebookHud->FBLogoutCancel(); }},
    };
    // Each screen at each size, then back to the state under it.
    auto checkAll = [&](const auto& screens, GS under) {
        for (const Screen& s : screens)
            for (auto [w, h] : kWindowSizes) {
                SCOPED_TRACE(std::string(s.name) + " " + sizeName(w, h));
                resize(w, h);
                s.open();
                seconds(0.5f);
                expectSceneInterfaceFits(s.name);
                if (s.page) expectPageFits(s.name, s.pictures);
                s.close();
                gs->gameState = under;
                engine->clock().timeScale = 1;
                seconds(0.5f);
            }
    };
    checkAll(overMap, GS::gameSelect);

    playLevel();
    const Screen overTable[] = {
        {"options", [&] { shell->showOptions(); }, [&] { shell->closeOptions(); }},
        {"game menu", [&] { shell->showGameResetMenu(); }, [&] { shell->hideRetryMenu(); }},
        {"more games", [&] { shell->showMoreGamesMenu(); }, [&] { shell->hideMoreGamesMenu(); }},
        {"how to play", [&] { shell->showTutorialView(); }, [&] { shell->closeTutorialView(); }},
        {"out of hints", [&] { economy->hintsUndoDialog->ShowOutOfHintsDialog(); }, [&] { economy->hintsUndoDialog->HideHintsUndoDialog(); }},
        {"win dialog", [&] { gs->gameState = GS::gamewon; }, [&] { shell->deactivateWinDialog(); }},
        {"statistics", [&] { gs->showStats(); }, [&] { gs->gameState = GS::playing; }, true},
        {"rules", [&] { gs->showRules(); }, [&] { gs->closeRules(); }, true},
    };
    checkAll(overTable, GS::playing);
}

// The statistics page keeps a phone's proportions on a wide window: every
// row of one mode's table in view at 1920 x 1080, the type no larger than
// on a portrait phone of that height.
TEST_F(LayoutTable, StatisticsShowWholeTablesOnAWideWindow) {
    playLevel();
    resize(1920, 1080);
    gs->showStats();
    seconds(0.2f);
    const auto& entries = engine->recordingGui().entries();
    Rect view{};
    for (const auto& e : entries)
        if (e.kind == "scroll") view = e.rect;
    ASSERT_GT(view.height, 0);
    int rowsInView = 0;
    float font = 0;
    for (const auto& e : entries)
        if (e.kind == "label" && e.style.alignment == -1 && e.rect.y + e.rect.height <= view.height) {
            ++rowsInView;
            font = e.style.fontSize;
        }
    // Both headers and the eleven rows of the first mode, at least.
    EXPECT_GE(rowsInView, 12);
    EXPECT_LE(font, 18.0f * 1080 / 640 + 0.01f);
    EXPECT_LT(view.width, W() / 2);
}

// The current level's number sits in the middle of its marker at every
// window shape, clear of the marker's rim.
TEST_F(LayoutTable, TheLevelNumberSitsInTheMiddleOfItsMarker) {
    ASSERT_TRUE(cs->isShown());
    for (auto [w, h] : kWindowSizes) {
        SCOPED_TRACE(sizeName(w, h));
        resize(w, h);
        seconds(0.2f);
        Rect marker{}, number{};
        for (const auto& e : engine->recordingGui().entries()) {
            if (e.kind == "texture" && e.text == cs->currentDayItem) marker = e.rect;
            if (e.kind == "label" && e.text == "1") number = e.rect;
        }
        ASSERT_GT(marker.height, 0);
        ASSERT_GT(number.height, 0);
        EXPECT_NEAR(number.x + number.width / 2, marker.x + marker.width / 2, 1);
        EXPECT_NEAR(number.y + number.height / 2, marker.y + marker.height / 2, 1);
    }
}
