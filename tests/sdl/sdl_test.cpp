// The window front end's pieces that need no display: artwork, drawing into
// a software renderer, interface geometry, scripts, PNG, sounds, input.
#include <SDL.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <unistd.h>
#include <optional>
#include <set>

#include "platform/datetime.h"
#include "platform/files.h"
#include "platform/sdl/input_script.h"
#include "platform/sdl/png_writer.h"
#include "platform/sdl/scene_renderer.h"
#include "platform/sdl/sdl_artwork.h"
#include "platform/sdl/sdl_audio.h"
#include "platform/sdl/sdl_engine.h"
#include "table/screen_rects.h"
#include "table/artwork.h"
#include "table/game_stats.h"

using namespace plat;

namespace {

// One pixel with its components from 0 to 255, whatever format the surface it came from has.
struct Rgba {
    uint8_t r, g, b, a;
};

// The whole surface is converted to RGBA32 first, whose bytes lie in memory as r, g, b, a on any
// machine, so the indexes 0 to 3 below hold. The converted copy is freed here and the source stays
// the caller's. x and y count from the top left and are not checked, so they must lie inside the
// picture.
Rgba pixel(SDL_Surface* s, int x, int y) {
    SDL_Surface* c = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_RGBA32, 0);
    // A row takes pitch bytes, which can be more than w * 4, so rows are stepped by pitch and
    // pixels by 4.
    auto* p = static_cast<uint8_t*>(c->pixels) + y * c->pitch + x * 4;
    Rgba out{p[0], p[1], p[2], p[3]};
    SDL_FreeSurface(c);
    return out;
}

// Counts strongly red and dark pixels of a picture.
void inks(SDL_Surface* s, int& red, int& dark) {
    red = dark = 0;
    SDL_Surface* c = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_RGBA32, 0);
    for (int y = 0; y < c->h; ++y)
        for (int x = 0; x < c->w; ++x) {
            auto* p = static_cast<uint8_t*>(c->pixels) + y * c->pitch + x * 4;
            // Faint pixels are skipped: a fully transparent corner is often 0, 0, 0, 0 and would
            // otherwise count as dark ink.
            if (p[3] < 200) continue;
            // Red needs r above 150 and dark needs r below 70, so no pixel counts as both.
            if (p[0] > 150 && p[1] < 90 && p[2] < 90) ++red;
            if (p[0] < 70 && p[1] < 70 && p[2] < 70) ++dark;
        }
    SDL_FreeSurface(c);
}

// The pixels alone, copied row by row without the padding at the row ends, so two pictures compare
// by what they show. Pixel (x, y) starts at byte (y * w + x) * 4, which the strip comparison
// relies on. The size is not part of the string.
std::string bytesOf(SDL_Surface* s) {
    SDL_Surface* c = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_RGBA32, 0);
    std::string out;
    for (int y = 0; y < c->h; ++y) out.append(static_cast<char*>(c->pixels) + y * c->pitch, static_cast<size_t>(c->w) * 4);
    SDL_FreeSurface(c);
    return out;
}

// The paintings are made once and shared by the tests of this fixture, so a test must only read
// them and never free one.
class Artwork : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        fonts = new Fonts();
        paintings = paintTableArtwork(*fonts);
    }
    static void TearDownTestSuite() {
        // The surfaces are plain pointers owned by this fixture: they are freed by hand before
        // clear drops the entries that point to them.
        for (auto& p : paintings) SDL_FreeSurface(p.surface);
        paintings.clear();
        delete fonts;
    }
    // Gives a borrowed surface, or null for a name that was not painted. Neither pixel nor bytesOf
    // takes null, so a name that may be missing needs an ASSERT first.
    static SDL_Surface* find(const std::string& n) {
        for (auto& p : paintings)
            if (p.name == n) return p.surface;
        return nullptr;
    }
    static Fonts* fonts;
    static std::vector<Painting> paintings;
};
Fonts* Artwork::fonts = nullptr;
std::vector<Painting> Artwork::paintings;

} // namespace

TEST_F(Artwork, PaintsEveryTextureTheTableNames) {
    std::string why;
    ASSERT_TRUE(fonts->ok(&why)) << why;
    for (auto& [name, info] : tableTextures()) {
        SDL_Surface* s = find(name);
        ASSERT_NE(s, nullptr) << name;
        EXPECT_EQ(s->w, info.width) << name;
        EXPECT_EQ(s->h, info.height) << name;
    }
    // The painter and the table name cards separately and meet only through these strings, so both
    // must give the same name for each index from 0 to 51.
    for (int n = 0; n < 52; ++n) EXPECT_EQ(generatedCardName(n), cardSpriteName(n));
}

TEST_F(Artwork, FacesFollowTheSheetOrderInTheirSuitColour) {
    std::set<std::string> distinct;
    for (int n = 0; n < 52; ++n) {
        SDL_Surface* s = find(generatedCardName(n));
        ASSERT_NE(s, nullptr);
        int red = 0, dark = 0;
        inks(s, red, dark);
        // Thirteen cards a suit: card 25 gives 25 / 13 = 1 and is red, card 26 gives 2 and is
        // black.
        bool redSuit = n / 13 < 2; // diamonds, hearts, then spades, clubs
        if (redSuit) {
            EXPECT_GT(red, 300) << n;
            EXPECT_LT(dark, 50) << n;
        } else {
            EXPECT_GT(dark, 300) << n;
            EXPECT_LT(red, 50) << n;
        }
        // A light card with transparent rounded corners.
        EXPECT_EQ(pixel(s, 0, 0).a, 0) << n;
        Rgba mid = pixel(s, 20, 120); // left of the middle, clear of the corners
        EXPECT_GT(mid.r, 200) << n;
        // Whole pictures go into the set, so 52 entries at the end mean that no two faces are
        // alike pixel for pixel.
        distinct.insert(bytesOf(s));
    }
    EXPECT_EQ(distinct.size(), 52u);
}

// In a fanned column only the top strip of a covered face-up card shows
// (18 of its 72 units): that strip alone tells every card apart, so K of
// spades is not taken for K of clubs.
TEST_F(Artwork, TheStripAFanShowsNamesRankAndSuit) {
    // Multiplied before dividing: 190 * 18 / 72 is 47 rows in whole numbers, while 18 / 72 taken
    // first would be 0.
    const int strip = 190 * 18 / 72;
    // Same rank, same colour, other suit: diamonds and hearts, spades and
    // clubs. The strips must differ by a whole glyph, not a few pixels.
    for (int rank = 0; rank < 13; ++rank)
        for (int pair : {0, 2}) {
            // pair is the first suit of the two compared, 0 against 1 or 2 against 3. With pair 2
            // and rank 12 the cards are 2 * 13 + 12 = 38 and 3 * 13 + 12 = 51.
            SDL_Surface* a = find(generatedCardName(pair * 13 + rank));
            SDL_Surface* b = find(generatedCardName((pair + 1) * 13 + rank));
            ASSERT_TRUE(a && b);
            std::string pa = bytesOf(a), pb = bytesOf(b);
            int differ = 0;
            // Walks the first strip rows, four bytes a pixel. The limit comes from the width of a
            // alone and indexes both strings, so both cards must have the same size.
            for (size_t i = 0; i < static_cast<size_t>(a->w) * strip * 4; i += 4) {
                // A plain char may be signed: a channel of 200 would then read as -56 and the
                // differences would be wrong.
                auto u = [](char c) { return static_cast<int>(static_cast<unsigned char>(c)); };
                // The comparison binds more loosely than the sums, so a pixel adds 1 when its red,
                // green and blue differences together pass 120, and 0 otherwise. Alpha is left
                // out.
                differ += std::abs(u(pa[i]) - u(pb[i])) + std::abs(u(pa[i + 1]) - u(pb[i + 1])) + std::abs(u(pa[i + 2]) - u(pb[i + 2])) > 120;
            }
            EXPECT_GT(differ, 100) << "rank " << rank + 1 << ", suits " << pair << " and " << pair + 1;
        }
}

TEST_F(Artwork, BacksAndPlaceholdersDifferFromFaces) {
    std::set<std::string> seen;
    // The set starts with the faces, and insert then reports false for a picture already in it. So
    // the six names below are checked against the faces and against each other at once.
    for (int n = 0; n < 52; ++n) seen.insert(bytesOf(find(generatedCardName(n))));
    for (const char* n : {"Textures/hide5", "Textures/back_04", "Textures/card_placeholder", "Textures/card_placeholder_restart",
                          "Textures/frame_inset", "Textures/frame_inset_blank"}) {
        ASSERT_NE(find(n), nullptr) << n;
        EXPECT_TRUE(seen.insert(bytesOf(find(n))).second) << n << " repeats another picture";
    }
    // Backs are opaque, placeholders see-through.
    EXPECT_EQ(pixel(find("Textures/hide5"), 67, 95).a, 255);
    EXPECT_LT(pixel(find("Textures/card_placeholder"), 67, 60).a, 128);
}

namespace {
// A software renderer on a surface: drawing without a display.
class Drawing : public ::testing::Test {
protected:
    void SetUp() override {
        target = SDL_CreateRGBSurfaceWithFormat(0, 540, 960, 32, SDL_PIXELFORMAT_RGBA32);
        // The renderer draws straight into the pixels of target, so target must live longer than
        // the renderer, and a test can read the result from it without a copy back.
        renderer = SDL_CreateSoftwareRenderer(target);
        ASSERT_NE(renderer, nullptr) << SDL_GetError();
        store = std::make_unique<TextureStore>(renderer);
        ASSERT_EQ(loadTableArtwork(fonts, *store, resources), 0);
        camera.screenWidth = 540;
        camera.screenHeight = 960;
    }
    void TearDown() override {
        // Users go before what they use: the scene renderer refers to the store, the store's
        // textures belong to the SDL renderer, and that draws into target. gtest also comes here
        // after a failed ASSERT in SetUp, and reset accepts the pointers that are still null.
        sceneRenderer.reset();
        store.reset();
        SDL_DestroyRenderer(renderer);
        SDL_FreeSurface(target);
    }
    void clear() {
        // The background has green 80 and no red or blue. Tests recognise an uncovered point by g
        // == 80, so this value and theirs must change together.
        SDL_SetRenderDrawColor(renderer, 0, 80, 0, 255);
        SDL_RenderClear(renderer);
    }
    // A unit square scaled to 48 x 72 world units about the given point. The scene keeps the
    // object, so a test may drop the returned reference and the card is still drawn.
    ObjectRef card(const std::string& texture, Vec3 at) {
        auto o = scene.create("card");
        o->sprite = Sprite{texture, {}};
        o->hitArea = HitArea{1, 1};
        o->scale = {48, 72, 1};
        o->position = at;
        return o;
    }
    // Reads back what was drawn at a world point. The camera counts y from the bottom and surface
    // rows count from the top, hence 960 - y. The point must be inside the window, as pixel checks
    // no range.
    Rgba at(Vec3 world) {
        Vec3 s = camera.worldToScreen(world);
        return pixel(target, static_cast<int>(s.x), 960 - static_cast<int>(s.y));
    }
    Fonts fonts;
    SDL_Surface* target = nullptr;
    SDL_Renderer* renderer = nullptr;
    std::unique_ptr<TextureStore> store;
    // Made by the tests that draw a scene, after they are done preparing the store; null in the
    // others.
    std::unique_ptr<SceneRenderer> sceneRenderer;
    Resources resources;
    Scene scene;
    Camera camera;
};
} // namespace

// A picture given to the store with its painter is painted when first
// drawn, once; a passing one is let go of after kKeepFrames drawn frames
// without it and painted again when drawn again; one that cannot be painted
// is tried once.
TEST_F(Drawing, LazyPicturesArePaintedWhenFirstDrawn) {
    int kept = 0, passing = 0, broken = 0;
    // Makes a painter that counts its own runs. The inner lambda refers to the counter handed in,
    // not to the parameter, so it stays valid after this call returns, but only while the test
    // body runs. TearDown drops the store without asking for a picture.
    auto painter = [](int& count) {
        return [&count] {
            ++count;
            SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 8, 6, 32, SDL_PIXELFORMAT_RGBA32);
            SDL_FillRect(s, nullptr, SDL_MapRGBA(s->format, 200, 10, 10, 255));
            return s;
        };
    };
    // size counts painted pictures, not registered ones: it is the same after the three addLazy
    // calls below. The generation does change with them, though nothing has been painted yet.
    size_t before = store->size();
    uint64_t generation = store->generation();
    store->addLazy("lazy/kept", {8, 6}, painter(kept), false, &resources);
    store->addLazy("lazy/passing", {8, 6}, painter(passing), true, &resources);
    store->addLazy("lazy/broken", {8, 6}, [&broken]() -> SDL_Surface* { ++broken; return nullptr; }, true, &resources);
    EXPECT_NE(store->generation(), generation);
    EXPECT_EQ(kept + passing + broken, 0);
    EXPECT_EQ(store->size(), before);
    ASSERT_TRUE(resources.texture("lazy/passing").has_value());
    // The width comes from the {8, 6} given at registration, since the painter has not run at this
    // point.
    EXPECT_EQ(resources.texture("lazy/passing")->width, 8);

    ASSERT_NE(store->get("lazy/kept"), nullptr);
    ASSERT_NE(store->get("lazy/passing"), nullptr);
    EXPECT_EQ(store->get("lazy/broken"), nullptr);
    // Asked a second time on purpose: the failure is remembered, and broken is still 1 at the end
    // of the drawing part.
    EXPECT_EQ(store->get("lazy/broken"), nullptr);
    // The kept and the passing picture were painted; the one whose painter gave null takes no
    // place.
    EXPECT_EQ(store->size(), before + 2);
    // Drawn every frame: kept.
    for (uint64_t f = 0; f < 3 * TextureStore::kKeepFrames; ++f) {
        // Asking for the picture marks it as used in this frame. Three times the limit passes, so
        // it would be gone if its age were counted from its painting and not from its last use.
        store->get("lazy/passing");
        store->endFrame();
    }
    EXPECT_EQ(passing, 1);
    EXPECT_EQ(store->size(), before + 2);
    // Not drawn for a while: the passing one goes, the kept one stays.
    for (uint64_t f = 0; f < TextureStore::kKeepFrames + 60; ++f) store->endFrame();
    // One of the two is left. The loop runs 60 frames past the limit, so the exact frame of the
    // release is not fixed by this test.
    EXPECT_EQ(store->size(), before + 1);
    clear();
    auto o = card("lazy/passing", {0, 0, 0});
    // This time the picture is asked for by the scene renderer while it draws the card, not by the
    // test. The count of 2 and the red of 200 from the painter's fill show that it was painted
    // anew and reached the target.
    sceneRenderer = std::make_unique<SceneRenderer>(renderer, fonts, *store);
    sceneRenderer->drawWorld(scene, camera);
    EXPECT_EQ(passing, 2);
    EXPECT_EQ(at({0, 0, 0}).r, 200);
    EXPECT_EQ(kept, 1);
    EXPECT_EQ(broken, 1);
    // Given again as a finished picture, the name is no longer painted.
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 8, 6, 32, SDL_PIXELFORMAT_RGBA32);
    // A finished picture replaces the failed entry: get now gives a texture and the old painter is
    // not tried again.
    ASSERT_TRUE(store->add("lazy/broken", s, &resources));
    EXPECT_NE(store->get("lazy/broken"), nullptr);
    EXPECT_EQ(broken, 1);
}

// The table's artwork is registered without painting a picture (the first
// frame paints what it shows), each under the size its painter makes.
TEST_F(Drawing, TheTablesArtworkIsPaintedOnlyWhenDrawnAtItsRegisteredSize) {
    EXPECT_EQ(store->size(), 0u);
    // This paints the whole list directly as surfaces, past the store, to get the true sizes to
    // compare with the registered ones. The surfaces belong to this loop, which frees them one by
    // one.
    for (auto& p : paintTableArtwork(fonts)) {
        ASSERT_NE(p.surface, nullptr) << p.name;
        auto t = resources.texture(p.name);
        ASSERT_TRUE(t.has_value()) << p.name;
        EXPECT_EQ(t->width, p.surface->w) << p.name;
        EXPECT_EQ(t->height, p.surface->h) << p.name;
        SDL_FreeSurface(p.surface);
    }
    // A single request paints a single picture, so the size goes from 0 to 1.
    ASSERT_NE(store->get("gamePaused"), nullptr);
    EXPECT_EQ(store->size(), 1u);
}

TEST_F(Drawing, RegistersRealTexturesUnderTheTablesNames) {
    for (auto& [name, info] : tableTextures()) {
        EXPECT_NE(store->get(name), nullptr) << name;
        auto t = resources.texture(name);
        ASSERT_TRUE(t.has_value()) << name;
        EXPECT_EQ(t->width, info.width) << name;
        EXPECT_EQ(t->height, info.height) << name;
    }
    EXPECT_EQ(resources.texture("Textures/Cards/card_00")->width, 135);
    // The folder holds the faces alone. Backs and placeholders are named directly under Textures,
    // and any further name in the folder would break this count.
    EXPECT_EQ(resources.texturesIn("Textures/Cards").size(), 52u);
}

TEST_F(Drawing, CardsAreTexturedQuadsAtTheirWorldPlace) {
    sceneRenderer = std::make_unique<SceneRenderer>(renderer, fonts, *store);
    card("Textures/hide5", {0, 0, -1});
    clear();
    sceneRenderer->drawWorld(scene, camera);
    // The card reaches 24 units to either side of the middle, so x 60 is well outside and must
    // still show the background.
    Rgba inside = at({0, 0, 0}), outside = at({60, 0, 0});
    EXPECT_EQ(outside.g, 80);
    EXPECT_NE(inside.g, 80);
    // The quad is 48 x 72 units: 64 x 96 pixels at 0.75 units per pixel.
    EXPECT_NE(at({22, 34, 0}).g, 80);
    // The edge lies at 24 units: x 22 above is still card, x 26 is background. In height 34 is
    // inside the half of 36.
    EXPECT_EQ(at({26, 0, 0}).g, 80);
}

TEST_F(Drawing, TheNearerCardCoversAndATurnedAwayCardIsNotDrawn) {
    sceneRenderer = std::make_unique<SceneRenderer>(renderer, fonts, *store);
    auto back = card("Textures/hide5", {0, 0, -1});   // blue back
    auto front = card("Textures/back_04", {0, 0, -2}); // red, nearer
    clear();
    sceneRenderer->drawWorld(scene, camera);
    Rgba c = at({0, 0, 0});
    EXPECT_GT(c.r, c.b);
    // Turned 180 about y the nearer card faces away and is left out, so the blue back behind it
    // becomes visible.
    front->rotation = {0, 180, 0};
    clear();
    sceneRenderer->drawWorld(scene, camera);
    c = at({0, 0, 0});
    EXPECT_GT(c.b, c.r);
    (void)back;
}

TEST(WorldQuads, OrderSquashTurnAndParents) {
    Scene scene;
    Camera camera;
    camera.screenWidth = 1080;
    camera.screenHeight = 1920;
    auto make = [&](const std::string& n, Vec3 at) {
        auto o = scene.create(n);
        o->sprite = Sprite{"Textures/hide5", {}};
        o->hitArea = HitArea{1, 1};
        o->scale = {48, 72, 1};
        o->position = at;
        return o;
    };
    // Created in the order far, near, mid, so neither the order of creation nor its reverse gives
    // the far-to-near order expected below.
    auto far = make("far", {0, 0, 5});
    auto near = make("near", {10, 0, -5});
    auto mid = make("mid", {0, 0, 0});
    auto hidden = make("hidden", {0, 0, 0});
    hidden->sprite->visible = false;
    auto noTexture = make("blank", {0, 0, 0});
    noTexture->sprite->texture.clear();
    auto q = worldQuads(scene, camera);
    // Five objects were made; the invisible one and the one without a texture name give no quad.
    ASSERT_EQ(q.size(), 3u);
    EXPECT_EQ(q[0].object, far.get());
    EXPECT_EQ(q[1].object, mid.get());
    EXPECT_EQ(q[2].object, near.get());
    // 0.375 units per pixel; centre of the screen at world (0, 0); y flips.
    EXPECT_NEAR(q[2].cx, 540 + 10 / 0.375f, 1e-3);
    EXPECT_NEAR(q[2].cy, 960, 1e-3);
    // 48 / 0.375 = 128 and 72 / 0.375 = 192. The card stands at z -5 and is not enlarged for it:
    // depth decides the order, not the size.
    EXPECT_NEAR(q[2].w, 128, 1e-3);
    EXPECT_NEAR(q[2].h, 192, 1e-3);

    mid->rotation = {0, 60, 30};
    q = worldQuads(scene, camera);
    EXPECT_NEAR(q[1].w, 64, 1e-2); // cos 60 squashes to half
    // The sign turns because world y goes up and window y goes down: 30 about z in the world is
    // -30 on the screen.
    EXPECT_NEAR(q[1].angle, -30, 1e-4);

    // A child turned 180 about y shows exactly when its parent is turned away.
    auto backOfMid = scene.create("back", mid.get());
    backOfMid->sprite = Sprite{"Textures/back_04", {}};
    // Turns about y add up along the parents: with mid at 0 this child stands at 180 and faces
    // away, and with mid at 150 it stands at 330 and faces the camera.
    backOfMid->rotation = {0, 180, 0};
    mid->rotation = {0, 0, 0};
    auto names = [&] {
        std::set<std::string> s;
        for (auto& x : worldQuads(scene, camera)) s.insert(x.object->name);
        return s;
    };
    EXPECT_EQ(names().count("back"), 0u);
    EXPECT_EQ(names().count("mid"), 1u);
    mid->rotation = {0, 150, 0};
    EXPECT_EQ(names().count("back"), 1u);
    EXPECT_EQ(names().count("mid"), 0u);

    // Cards parked out of play at z 1000 lie past the far plane.
    auto parked = make("parked", {0, 0, 1000});
    EXPECT_EQ(names().count("parked"), 0u);
    // The two depths bracket the far plane: a card at z 690 is still listed, one at 1000 is not.
    parked->position = {0, 0, 690};
    EXPECT_EQ(names().count("parked"), 1u);
}

TEST(UiGeometry, ItemsHitsAndTheShellsScreenRectanglesAgree) {
    Scene scene;
    auto canvas = scene.create("Canvas", nullptr, Layer::UI);
    auto panel = scene.create("Panel", canvas.get());
    panel->size = {800, 500};
    panel->image = Image{"", {0, 0, 0, 0.9f}};
    auto ok = scene.create("OK", panel.get());
    // Positions are relative to the parent's centre with y upwards. The panel sits at the canvas
    // centre, so the button's centre is (0, -100) on the canvas too.
    ok->position = {0, -100, 0};
    ok->size = {300, 100};
    ok->image = Image{};
    ok->button = Button{true, nullptr};
    auto label = scene.create("Text", ok.get());
    label->text = Text{"OK", 30};
    label->size = {300, 100};
    auto off = scene.create("Off", panel.get());
    off->position = {0, 150, 0};
    off->size = {300, 100};
    off->image = Image{};
    off->button = Button{false, nullptr};
    auto hiddenBtn = scene.create("Hidden", canvas.get());
    // Its 2000 x 4000 would cover the whole canvas, so if inactive objects were counted, the hit
    // tests below would all end on it.
    hiddenBtn->active = false;
    hiddenBtn->size = {2000, 4000};
    hiddenBtn->button = Button{};

    for (auto [w, h] : {std::pair{1080, 1920}, std::pair{540, 960}, std::pair{1920, 1080}}) {
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
        // The same canvas points are tried in a portrait window, one of half its size and a
        // landscape one. The layout turns them into pixels, so no expected value below is tied to
        // one window.
        UiLayout l = UiLayout::fit(w, h);
        auto items = uiItems(scene, l);
        ASSERT_EQ(items.size(), 5u); // canvas, panel, OK, its text, Off
        Vec2 okCentre = l.toPixels({0, -100});
        UiHit hit = uiHitTest(items, okCentre);
        EXPECT_EQ(hit.target, ok.get()); // through the label on top of it
        hit = uiHitTest(items, l.toPixels({0, 150}));
        EXPECT_EQ(hit.target, nullptr); // a disabled button blocks like its panel
        EXPECT_TRUE(hit.blocked);
        hit = uiHitTest(items, l.toPixels({0, 200}));
        // 200 is the top edge of the Off button and lies inside the panel, which reaches 250, so
        // the press is blocked whichever of the two takes it.
        EXPECT_TRUE(hit.blocked);
        hit = uiHitTest(items, l.toPixels({0, 600})); // above the panel: the table's
        EXPECT_EQ(hit.target, nullptr);
        // The canvas is among the items but has neither image nor button, so it does not hold a
        // press back.
        EXPECT_FALSE(hit.blocked);
        for (auto& i : items)
            if (i.object == ok.get()) {
                EXPECT_NEAR(i.rect.x, okCentre.x - 150 * l.scale, 1e-3);
                EXPECT_NEAR(i.rect.width, 300 * l.scale, 1e-3);
            }
    }
}

TEST(InputScript, ReadsEveryEventKind) {
    auto p = parseInputScript(
        "# a comment\n"
        "\n"
        "0.5 down 540 1500\n"
        "0.6 move 10 20   # trailing comment\n"
        "0.7 up\n"
        "0.8 wdown 150 200\n"
        "0.8 wmove -100.5 90\n"
        "1 key space\n"
        "1 key q\n"
        "2 screenshot out.png\n"
        "3 quit\n");
    ASSERT_EQ(p.error, "");
    // The comment line and the blank line give no event. Equal times, as in the two lines at 0.8,
    // are accepted and keep their order.
    ASSERT_EQ(p.events.size(), 9u);
    EXPECT_EQ(p.events[0].kind, ScriptEvent::Down);
    EXPECT_DOUBLE_EQ(p.events[0].time, 0.5);
    EXPECT_EQ(p.events[0].x, 540);
    EXPECT_EQ(p.events[0].y, 1500);
    EXPECT_EQ(p.events[1].kind, ScriptEvent::Move);
    EXPECT_EQ(p.events[2].kind, ScriptEvent::Up);
    EXPECT_EQ(p.events[3].kind, ScriptEvent::WorldDown);
    EXPECT_EQ(p.events[4].kind, ScriptEvent::WorldMove);
    EXPECT_FLOAT_EQ(p.events[4].x, -100.5f);
    EXPECT_EQ(p.events[5].key, KeySpace);
    // A letter key is stored as its capital, whatever case the script uses.
    EXPECT_EQ(p.events[6].key, 'Q');
    EXPECT_EQ(p.events[7].file, "out.png");
    EXPECT_EQ(p.events[8].kind, ScriptEvent::Quit);
}

TEST(InputScript, RejectsBadLinesWithTheirNumber) {
    struct Case { const char* text; const char* error; };
    // nan, inf and the 1.5 of 1.5s are all things that C's strtod would read as numbers, yet they
    // count as no time here. 1e308 is an ordinary finite number and is stopped by the limit of
    // 86400 s instead.
    for (Case c : {Case{"x down 1 2\n", "line 1: not a time: x"}, Case{"1 down 1\n", "line 1: down needs X Y"},
                   Case{"1 up\n0.5 up\n", "line 2: time goes backwards"}, Case{"1 jump\n", "line 1: unknown event: jump"},
                   Case{"1 key f13\n", "line 1: unknown key: f13"}, Case{"1 up now\n", "line 1: unexpected text: now"},
                   Case{"-1 up\n", "line 1: negative time"}, Case{"1\n", "line 1: missing event"},
                   Case{"1 screenshot\n", "line 1: screenshot needs a file"}, Case{"1.5s up\n", "line 1: not a time: 1.5s"},
                   Case{"nan up\n", "line 1: not a time: nan"}, Case{"inf up\n", "line 1: not a time: inf"},
                   Case{"1e308 up\n", "line 1: time past 86400 s: 1e308"}, Case{"1 down nan 2\n", "line 1: down needs X Y"}}) {
        auto p = parseInputScript(c.text);
        EXPECT_EQ(p.error, c.error) << c.text;
        // One bad line empties the whole result: in the case where time goes backwards, the good
        // first line is not kept either.
        EXPECT_TRUE(p.events.empty()) << c.text;
    }
}

TEST(Png, EncodesPixelsThatDecodeBack) {
    const int w = 3, h = 2;
    std::vector<uint8_t> px;
    // Red, green and blue get different values, so swapped channels would show. The largest red is
    // 5 * 40 = 200 and fits a byte.
    for (int i = 0; i < w * h; ++i) px.insert(px.end(), {static_cast<uint8_t>(i * 40), 7, static_cast<uint8_t>(255 - i), 255});
    auto png = encodePng(w, h, px);
    ASSERT_GT(png.size(), 8u);
    EXPECT_EQ(std::memcmp(png.data(), "\x89PNG\r\n\x1a\n", 8), 0);
    // PNG stores its numbers with the high byte first. The bytes are widened to 32 unsigned bits
    // before the shift, as a byte of 128 or more shifted by 24 would not fit an int.
    auto be32 = [&](size_t at) { return uint32_t{png[at]} << 24 | uint32_t{png[at + 1]} << 16 | uint32_t{png[at + 2]} << 8 | png[at + 3]; };
    size_t at = 8;
    std::vector<uint8_t> idat;
    std::vector<std::string> types;
    // Walks the chunks: 4 bytes of length, 4 of type, the data, 4 of checksum, so the next one
    // starts 12 + len further on. The condition keeps the reads of length and type inside the
    // file.
    while (at + 8 <= png.size()) {
        uint32_t len = be32(at);
        std::string type(reinterpret_cast<const char*>(&png[at + 4]), 4);
        types.push_back(type);
        // The checksum covers the type and the data but not the length, hence the start at at + 4
        // and the len + 4 bytes.
        uLong crc = crc32(0, &png[at + 4], len + 4);
        EXPECT_EQ(crc, be32(at + 8 + len)) << type;
        if (type == "IHDR") {
            EXPECT_EQ(be32(at + 8), 3u);
            EXPECT_EQ(be32(at + 12), 2u);
            // After the width and height come the bit depth, 8, and the colour type, 6, which is
            // RGBA.
            EXPECT_EQ(png[at + 16], 8);
            EXPECT_EQ(png[at + 17], 6);
        }
        if (type == "IDAT") idat.insert(idat.end(), png.begin() + static_cast<long>(at + 8), png.begin() + static_cast<long>(at + 8 + len));
        at += 12 + len;
    }
    EXPECT_EQ(types, (std::vector<std::string>{"IHDR", "IDAT", "IEND"}));
    // Each row is preceded by one filter byte: (3 * 4 + 1) * 2 = 26 bytes. uncompress takes the
    // room in rawLen and leaves the true length there, which must match exactly.
    std::vector<uint8_t> raw((w * 4 + 1) * h);
    uLongf rawLen = raw.size();
    ASSERT_EQ(uncompress(raw.data(), &rawLen, idat.data(), static_cast<uLong>(idat.size())), Z_OK);
    ASSERT_EQ(rawLen, raw.size());
    for (int y = 0; y < h; ++y) {
        // Filter 0 means the row is stored as it is, so its bytes can be compared directly with
        // the source pixels.
        EXPECT_EQ(raw[static_cast<size_t>(y) * (w * 4 + 1)], 0);
        EXPECT_EQ(std::memcmp(&raw[static_cast<size_t>(y) * (w * 4 + 1) + 1], &px[static_cast<size_t>(y) * w * 4], w * 4), 0);
    }
    EXPECT_TRUE(encodePng(0, 2, px).empty());
    EXPECT_TRUE(encodePng(4, 4, px).empty()); // too few pixels
}

// A screenshot replaces the file whole, leaving nothing beside it; a failed
// one leaves the previous picture.
TEST(Png, WriteReplacesTheFileWhole) {
    // The process number keeps runs at the same time apart, and the folder is emptied first in
    // case an earlier process with that number left one.
    auto dir = std::filesystem::temp_directory_path() / ("sol_png_" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    std::string path = (dir / "shot.png").string();
    std::vector<uint8_t> red{255, 0, 0, 255}, blue{0, 0, 255, 255};
    ASSERT_TRUE(writePng(path, 1, 1, red));
    ASSERT_TRUE(writePng(path, 1, 1, blue));
    EXPECT_EQ(Files::readBytes(path), encodePng(1, 1, blue));
    EXPECT_FALSE(writePng(path, 2, 2, blue)); // too few pixels: nothing written
    // The folder "no" does not exist: the write fails and does not create it, as the listing below
    // also shows.
    EXPECT_FALSE(writePng((dir / "no" / "shot.png").string(), 1, 1, red));
    EXPECT_EQ(Files::readBytes(path), encodePng(1, 1, blue));
    std::vector<std::string> names;
    for (auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
    // The exact list proves that neither the successful nor the failed writes left a temporary
    // file behind.
    EXPECT_EQ(names, (std::vector<std::string>{"shot.png"}));
    std::filesystem::remove_all(dir);
}

TEST(Sounds, EveryTableClipIsAudibleAndItsOwn) {
    std::set<std::vector<int16_t>> distinct;
    for (std::string n : {"deal1", "deal2", "deal3", "shuffle", "harp", "applause", "winner", "thunk", "slide"}) {
        auto s = synthesizeClip(n);
        ASSERT_FALSE(s.empty()) << n;
        int peak = 0;
        for (int16_t v : s) peak = std::max(peak, std::abs(static_cast<int>(v)));
        // The full range of a sample is about 32767, so the loudest one must reach roughly a
        // quarter of it.
        EXPECT_GT(peak, 8000) << n;
        EXPECT_LT(s.size(), static_cast<size_t>(kAudioRate * 3)) << n;
        EXPECT_TRUE(distinct.insert(s).second) << n;
        // Made a second time, the clip must match sample for sample, so nothing random may differ
        // between two calls.
        EXPECT_EQ(s, synthesizeClip(n)) << n << " is not the same every time";
    }
    EXPECT_TRUE(synthesizeClip("nothing").empty());
    auto base = synthesizeClip("deal1");
    // A higher pitch plays through the clip faster, so its length is divided by the factor: 1.1
    // shortens it and 0.9 lengthens it. Two samples are allowed for rounding.
    EXPECT_NEAR(static_cast<double>(repitch(base, 1.1f).size()), base.size() / 1.1, 2);
    EXPECT_NEAR(static_cast<double>(repitch(base, 0.9f).size()), base.size() / 0.9, 2);
    EXPECT_EQ(repitch(base, 1.0f), base);
}

TEST(RealClock, LocalAndUtcTicksDifferByTheZoneOffset) {
    RealClock c;
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    int64_t utc = c.utcNowTicks(), loc = c.nowTicks();
    // now holds whole seconds and was read a little before the clock, so the two differ by a
    // fraction of a second or more; 2 s are allowed.
    EXPECT_NEAR(static_cast<double>(utc - ticksFromUnixSeconds(static_cast<double>(now))), 0, 2.0 * kTicksPerSecond);
    // tm_gmtoff is in seconds east of UTC: two hours east gives 7200 seconds' worth of ticks. The
    // two clock readings are not simultaneous, hence the slack of 1 s.
    EXPECT_NEAR(static_cast<double>(loc - utc), static_cast<double>(local.tm_gmtoff) * kTicksPerSecond, 1.0 * kTicksPerSecond);
}

namespace {
// The engine without a window: its frame runs every phase but drawing.
class WindowlessEngine : public ::testing::Test {
protected:
    void SetUp() override {
        // The folder carries the process number and the test's name, so no test finds the settings
        // another one saved.
        dir = std::filesystem::temp_directory_path() / ("sol_sdl_" + std::to_string(::getpid()) + "_" +
                                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
        SdlOptions o;
        o.width = 1080;
        o.height = 1920;
        // A frame moves the clock on by a fixed step and not by the time that really passed, so
        // the tests can name the exact frame in which something happens.
        o.fixedStep = true;
        o.audio = false;
        engine = std::make_unique<SdlEngine>(dir.string(), o);
        // Notes the input state once a frame, so entry 0 of each list is the first frame. The
        // callback uses this fixture's lists, which is fine because TearDown ends the engine
        // before they go.
        engine->addUpdate([this] {
            held.push_back(engine->input().mouseButton(0));
            spaceDown.push_back(engine->input().keyDown(KeySpace));
            spaceUp.push_back(engine->input().keyUp(KeySpace));
        });
    }
    void TearDown() override {
        // The engine keeps its settings file in this folder, so it is ended before the folder is
        // removed.
        engine.reset();
        std::filesystem::remove_all(dir);
    }
    std::filesystem::path dir;
    std::unique_ptr<SdlEngine> engine;
    std::vector<bool> held, spaceDown, spaceUp;
};
} // namespace

TEST_F(WindowlessEngine, APressAndReleaseTogetherAreTwoFrames) {
    auto p = parseInputScript("0.05 down 540 960\n0.05 up\n0.05 key space\n");
    ASSERT_EQ(p.error, "");
    engine->setScript(p.events);
    for (int i = 0; i < 6; ++i) engine->frame();
    // Frames at 1/60 s: the events fall due on the third frame.
    EXPECT_EQ(held, (std::vector<bool>{false, false, true, false, false, false}));
    // The key came after the release, so it waits with it: order is kept.
    EXPECT_EQ(spaceDown, (std::vector<bool>{false, false, false, true, false, false}));
    // The script has no event for letting a key go: the key rises by itself one frame after it
    // went down.
    EXPECT_EQ(spaceUp, (std::vector<bool>{false, false, false, false, true, false}));
    // Pointer y has its origin at the bottom.
    EXPECT_EQ(engine->input().mousePosition(), (Vec2{540, 960}));
    EXPECT_TRUE(engine->scriptDone());
}

TEST_F(WindowlessEngine, PressesOnInterfaceButtonsClickThemAndStayOffTheTable) {
    auto canvas = engine->scene.create("Canvas", nullptr, Layer::UI);
    auto b = engine->scene.create("B", canvas.get());
    // Canvas y counts up from the centre and script y down from the top: 1920 / 2 + 880 = 1840,
    // the y of the presses below.
    b->position = {0, -880, 0};
    b->size = {200, 100};
    int clicks = 0;
    b->button = Button{true, [&] { ++clicks; }};
    auto t = engine->scene.create("T", canvas.get());
    t->position = {300, -880, 0};
    t->size = {100, 100};
    t->toggle = Toggle{};
    // Button centre: canvas (0, -880) is pixel (540, 1840) from the top.
    engine->setScript(parseInputScript("0.02 down 540 1840\n0.1 up\n0.2 down 840 1840\n0.3 up\n0.4 down 540 1840\n0.45 move 540 100\n0.5 up\n")
                          .events);
    // 40 frames are about 0.67 s, past the last event at 0.5 s.
    for (int i = 0; i < 40; ++i) engine->frame();
    EXPECT_EQ(clicks, 1); // the third press was released elsewhere
    EXPECT_TRUE(t->toggle->isOn);
    // The button state seen by the table stays false even while the third press is moved off the
    // button to y 100: a press that began on the interface stays with it to the end.
    for (bool h : held) EXPECT_FALSE(h);
}

TEST_F(WindowlessEngine, TimersRunOnTheGameClockUntilStopped) {
    std::vector<int64_t> firedAt;
    engine->timers().runAfter(100, [&] { firedAt.push_back(engine->clock().frameCount); });
    for (int i = 0; i < 10; ++i) engine->frame();
    ASSERT_EQ(firedAt.size(), 1u);
    EXPECT_EQ(firedAt[0], 6); // 0.1 s at 60 frames a second
    // The marks -1 and -2 would tell which timer ran wrongly: -1 was waiting when the timers
    // stopped, -2 was asked for afterwards. Neither may run in the ten frames that follow.
    engine->timers().runAfter(10, [&] { firedAt.push_back(-1); });
    engine->stopTimers();
    engine->timers().runAfter(10, [&] { firedAt.push_back(-2); });
    for (int i = 0; i < 10; ++i) engine->frame();
    EXPECT_EQ(firedAt.size(), 1u);
}

TEST_F(WindowlessEngine, SettingsLiveInTheDataFolder) {
    engine->settings().setInt("isDraw3", 1);
    EXPECT_TRUE(engine->settings().save());
    // Looked for while the engine is still alive, so it is save that wrote the file and not the
    // engine's end.
    EXPECT_TRUE(std::filesystem::exists(dir / "settings.db"));
}

// Interface items turn like cards: a turn about y squashes them and one
// turned away is not drawn.
TEST(UiGeometry, TurnedItemsSquashAndTheirBacksAreNotDrawn) {
    Scene scene;
    auto canvas = scene.create("Canvas", nullptr, Layer::UI);
    auto card = scene.create("Card", canvas.get());
    card->size = {100, 150};
    card->image = Image{};
    UiLayout l = UiLayout::fit(1080, 1920);
    // Builds the items anew on each call, so it sees the latest rotation. Empty means the card is
    // not in the list, which is why the tests check for a value before reading it.
    auto width = [&]() -> std::optional<float> {
        for (auto& i : uiItems(scene, l))
            if (i.object == card.get()) return i.rect.width;
        return std::nullopt;
    };
    ASSERT_TRUE(width());
    EXPECT_NEAR(*width(), 100, 1e-3);
    card->rotation = {0, 60, 0};
    ASSERT_TRUE(width());
    EXPECT_NEAR(*width(), 50, 1e-2);
    card->rotation = {0, 180, 0};
    EXPECT_FALSE(width());
    // cos 300 is 0.5 as for 60, so the card faces the viewer again at half its width.
    card->rotation = {0, 300, 0};
    ASSERT_TRUE(width());
    EXPECT_NEAR(*width(), 50, 1e-2);
    canvas->rotation = {0, 60, 0}; // parents' turns add up: 360 in all
    ASSERT_TRUE(width());
    EXPECT_NEAR(*width(), 100, 1e-2);
}

// "<color=#rrggbb>text</color>" draws the text in that colour.
TEST_F(Drawing, ColourTagsColourTheText) {
    sceneRenderer = std::make_unique<SceneRenderer>(renderer, fonts, *store);
    auto canvas = scene.create("Canvas", nullptr, Layer::UI);
    auto label = scene.create("Label", canvas.get());
    label->size = {1000, 300};
    label->text = Text{"<color=#ff0000>BUST</color>", 200, {1, 1, 1, 1}};
    // The largest lead of red over green near the text. White text has both equal and gives about
    // 0, the background gives 0 - 80 and never beats the starting 0, and full red gives up to 255.
    auto reddest = [&] {
        clear();
        sceneRenderer->drawUi(uiItems(scene, UiLayout::fit(540, 960)), nullptr);
        int best = 0;
        SDL_Surface* c = SDL_ConvertSurfaceFormat(target, SDL_PIXELFORMAT_RGBA32, 0);
        // Only the 160 rows around the middle, 480, are searched, where the centred label draws
        // its text.
        for (int y = 400; y < 560; ++y)
            for (int x = 0; x < 540; ++x) {
                auto* p = static_cast<uint8_t*>(c->pixels) + y * c->pitch + x * 4;
                best = std::max(best, static_cast<int>(p[0]) - static_cast<int>(p[1]));
            }
        SDL_FreeSurface(c);
        return best;
    };
    EXPECT_GT(reddest(), 150);
    // The same word without tags is the counter-check: it takes the label's own white, so the red
    // seen before came from the tag.
    label->text->text = "BUST";
    EXPECT_LT(reddest(), 50);
    // Named colours and the long form too; an unknown name is only stripped.
    for (auto [text, red] : {std::pair{"<color=red>BUST</color>", true}, std::pair{"<color=#ff0000ff>BUST</color>", true},
                             std::pair{"<color=white>BUST</color>", false}, std::pair{"<color=nosuch>BUST</color>", false}}) {
        label->text->text = text;
        // For the unknown name the label's own white remains, so it falls on the same side as the
        // tag that names white.
        if (red) EXPECT_GT(reddest(), 150) << text;
        else EXPECT_LT(reddest(), 50) << text;
    }
}
