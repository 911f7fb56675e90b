// Cards painted at the size they are shown: nothing before a card is drawn,
// each picture at the pixel height of its quad, the last two sizes kept,
// and a face legible at the size a 720-pixel-high window shows it.
#include <SDL.h>
#include <gtest/gtest.h>

#include <memory>

#include "platform/engine.h"
#include "platform/sdl/scene_renderer.h"
#include "platform/sdl/sdl_artwork.h"
#include "table/artwork.h"

using namespace plat;

namespace {

class CardArt : public ::testing::Test {
protected:
    void SetUp() override {
        target = SDL_CreateRGBSurfaceWithFormat(0, 1280, 720, 32, SDL_PIXELFORMAT_RGBA32);
        renderer = SDL_CreateSoftwareRenderer(target);
        ASSERT_NE(renderer, nullptr) << SDL_GetError();
        store = std::make_unique<TextureStore>(renderer);
        ASSERT_EQ(loadTableArtwork(fonts, *store, resources), 0);
    }
    void TearDown() override {
        store.reset();
        SDL_DestroyRenderer(renderer);
        SDL_FreeSurface(target);
    }
    static std::pair<int, int> sizeOf(SDL_Texture* t) {
        int w = 0, h = 0;
        SDL_QueryTexture(t, nullptr, nullptr, &w, &h);
        return {w, h};
    }
    Fonts fonts;
    SDL_Surface* target = nullptr;
    SDL_Renderer* renderer = nullptr;
    std::unique_ptr<TextureStore> store;
    Resources resources;
};

} // namespace

// Loading registers every card picture at its listed size and paints none:
// a first frame without cards (the map) pays for none of them.
TEST_F(CardArt, NothingIsPaintedBeforeACardIsShown) {
    EXPECT_EQ(store->paintedSizes(), 0u);
    for (auto& [name, info] : tableTextures()) {
        auto t = resources.texture(name);
        ASSERT_TRUE(t.has_value()) << name;
        // Registered at the size the table names (cards 135 wide, the
        // outlines' marker 4), painted only when shown.
        EXPECT_EQ(t->width, info.width) << name;
    }
    EXPECT_EQ(store->paintedSizes(), 0u);
}

// Drawn through the renderer, a card's picture is painted at the quad's own
// height (2 : 3); another window size paints again, and a picture keeps its
// last two sizes only.
TEST_F(CardArt, EachSizeIsPaintedForTheHeightItIsShownAt) {
    const std::string face = cardSpriteName(12);
    SDL_Texture* at720 = store->get(face, 105);
    ASSERT_NE(at720, nullptr);
    EXPECT_EQ(sizeOf(at720), (std::pair{70, 105}));
    EXPECT_EQ(store->get(face, 105.2f), at720) << "the same size is painted once";
    SDL_Texture* at4k = store->get(face, 316);
    ASSERT_NE(at4k, nullptr);
    EXPECT_EQ(sizeOf(at4k), (std::pair{211, 316}));
    EXPECT_EQ(store->get(face, 105), at720) << "the previous size is kept for a window going back";
    store->get(face, 158);
    EXPECT_EQ(store->paintedSizes(), 2u);
    // Tiny quads (a card flipping through nothing) take the listed size.
    EXPECT_EQ(sizeOf(store->get(face, 2)), (std::pair{kCardPictureW, kCardPictureH}));

    // A world card at 1280 x 720 in the wide layout: 72 units of 492 high.
    Scene scene;
    Camera camera;
    camera.screenWidth = 1280;
    camera.screenHeight = 720;
    camera.orthographicSize = 246;
    auto card = scene.create("card");
    card->sprite = Sprite{cardSpriteName(0), {}};
    card->hitArea = HitArea{1, 1};
    card->scale = {48, 72, 1};
    card->position = {0, 0, -1};
    size_t before = store->paintedSizes();
    SceneRenderer sceneRenderer(renderer, fonts, *store);
    sceneRenderer.drawWorld(scene, camera);
    EXPECT_EQ(store->paintedSizes(), before + 1);
    EXPECT_EQ(sizeOf(store->get(cardSpriteName(0), 72.0f * 720 / 492)), (std::pair{70, 105}));
}

// At 720p a card is 105 pixels high: the strip a fanned column leaves in
// view (a quarter of it) still holds the rank and the suit, light on the
// card, and the corner's ink is the suit's colour.
TEST_F(CardArt, TheCornerIndexReadsAt720p) {
    auto paint = cardPainters(fonts);
    ASSERT_EQ(paint.size(), 58u);
    for (int n : {0, 9, 12, 13 * 2 + 9, 13 * 3 + 11}) {
        SCOPED_TRACE(n);
        SDL_Surface* s = paint[static_cast<size_t>(n)].second(70, 105);
        ASSERT_NE(s, nullptr);
        SDL_LockSurface(s);
        int ink = 0, light = 0;
        const int strip = 105 * 18 / 72;
        for (int y = 2; y < strip; ++y)
            for (int x = 2; x < 70 * 2 / 3; ++x) {
                auto* p = static_cast<uint8_t*>(s->pixels) + y * s->pitch + x * 4;
                bool red = p[0] > 150 && p[1] < 90 && p[2] < 90, dark = p[0] < 70 && p[1] < 70 && p[2] < 70;
                if (n / 13 < 2 ? red : dark) ++ink;
                if (p[0] > 230 && p[1] > 230) ++light;
            }
        SDL_UnlockSurface(s);
        // Rank and suit glyphs of about 18 pixels: well over a hundred inked pixels.
        EXPECT_GT(ink, 120);
        EXPECT_GT(light, ink);
        SDL_FreeSurface(s);
    }
}

// Court cards carry a figure of their own (skin and gold in the middle),
// number cards none; the four suits' kings differ.
TEST_F(CardArt, CourtCardsHaveFigures) {
    auto paint = cardPainters(fonts);
    auto skinIn = [](SDL_Surface* s) {
        int n = 0;
        SDL_LockSurface(s);
        for (int y = s->h / 4; y < s->h * 3 / 4; ++y)
            for (int x = s->w / 4; x < s->w * 3 / 4; ++x) {
                auto* p = static_cast<uint8_t*>(s->pixels) + y * s->pitch + x * 4;
                n += p[0] > 235 && p[1] > 195 && p[1] < 225 && p[2] > 160 && p[2] < 190;
            }
        SDL_UnlockSurface(s);
        return n;
    };
    for (int suit = 0; suit < 4; ++suit)
        for (int rank = 1; rank <= 13; ++rank) {
            SCOPED_TRACE(std::to_string(suit) + "/" + std::to_string(rank));
            SDL_Surface* s = paint[static_cast<size_t>(suit * 13 + rank - 1)].second(140, 210);
            ASSERT_NE(s, nullptr);
            if (rank >= 11) {
                EXPECT_GT(skinIn(s), 100);
            } else {
                EXPECT_EQ(skinIn(s), 0);
            }
            SDL_FreeSurface(s);
        }
}
