#include <gtest/gtest.h>
#include <SDL.h>

#include <map>
#include <set>

#include "map/map_artwork.h"
#include "platform/sdl/map_artwork.h"
#include "platform/sdl/scene_renderer.h"

// Every picture the map names is painted, at the size the headless runs
// measure the map with; the castles differ from velmark to velmark.
TEST(MapArtwork, PaintsEveryNamedPictureAtItsSize) {
    plat::Fonts fonts;
    std::string why;
    if (!fonts.ok(&why)) GTEST_SKIP() << why;
    auto paintings = plat::paintMapArtwork(fonts);
    std::map<std::string, SDL_Surface*> byName;
    for (auto& p : paintings) byName[p.name] = p.surface;
    for (auto& [name, info] : mapTextures()) {
        SCOPED_TRACE(name);
        auto it = byName.find(name);
        ASSERT_NE(it, byName.end());
        ASSERT_NE(it->second, nullptr);
        EXPECT_EQ(it->second->w, info.width);
        EXPECT_EQ(it->second->h, info.height);
    }
    // FNV-1a over pitch times height bytes, so the hash takes in any row padding as well as the
    // pixels.
    auto digest = [](SDL_Surface* s) {
        uint64_t h = 1469598103934665603ull;
        auto* px = static_cast<uint8_t*>(s->pixels);
        for (int i = 0; i < s->pitch * s->h; ++i) h = (h ^ px[i]) * 1099511628211ull;
        return h;
    };
    std::set<uint64_t> open, closed;
    for (int k = 1; k <= 50; ++k) {
        open.insert(digest(byName[castleTextureName(k, true)]));
        closed.insert(digest(byName[castleTextureName(k, false)]));
    }
    // A set drops repeats, so 50 entries mean that no two open castles share a digest.
    EXPECT_EQ(open.size(), 50u);
    EXPECT_EQ(closed.size(), 50u);
    EXPECT_NE(digest(byName[castleTextureName(1, true)]), digest(byName[castleTextureName(1, false)]));
    for (auto& p : paintings) SDL_FreeSurface(p.surface);
}

// The pictures painted row by row are the ones painted pixel by pixel
// before, to the byte: the digest of every picture without lettering
// (lettering depends on the font files), taken from the pixel painter.
TEST(MapArtwork, PaintsThePixelsOfThePixelByPixelPainter) {
    plat::Fonts fonts;
    std::string why;
    if (!fonts.ok(&why)) GTEST_SKIP() << why;
    uint64_t h = 1469598103934665603ull;
    int pictures = 0;
    for (auto& p : plat::paintMapArtwork(fonts)) {
        bool lettered = p.name.find("Castles/") != std::string::npos;
        if (!lettered) {
            ++pictures;
            for (char ch : p.name) h = (h ^ static_cast<uint8_t>(ch)) * 1099511628211ull;
            auto* px = static_cast<uint8_t*>(p.surface->pixels);
            for (int y = 0; y < p.surface->h; ++y)
                for (int i = 0; i < p.surface->w * 4; ++i) h = (h ^ px[y * p.surface->pitch + i]) * 1099511628211ull;
        }
        SDL_FreeSurface(p.surface);
    }
    EXPECT_EQ(pictures, 14);
    EXPECT_EQ(h, 0x29a51af433b210aeull);
}

// Registered, the map's pictures have their sizes at once but are painted
// only when first drawn: the first frame shows one castle of the hundred.
TEST(MapArtwork, LoadsEveryPictureUnpaintedUntilDrawn) {
    plat::Fonts fonts;
    std::string why;
    if (!fonts.ok(&why)) GTEST_SKIP() << why;
    SDL_Surface* target = SDL_CreateRGBSurfaceWithFormat(0, 64, 64, 32, SDL_PIXELFORMAT_RGBA32);
    SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(target);
    ASSERT_NE(renderer, nullptr) << SDL_GetError();
    {
        plat::TextureStore store(renderer);
        plat::Resources resources;
        EXPECT_EQ(plat::loadMapArtwork(fonts, store, resources), 0);
        EXPECT_EQ(store.size(), 0u);
        for (auto& [name, info] : mapTextures()) {
            auto t = resources.texture(name);
            ASSERT_TRUE(t.has_value()) << name;
            EXPECT_EQ(t->width, info.width) << name;
            EXPECT_EQ(t->height, info.height) << name;
        }
        SDL_Texture* castle = store.get(castleTextureName(3, true));
        ASSERT_NE(castle, nullptr);
        int w = 0, h = 0;
        SDL_QueryTexture(castle, nullptr, nullptr, &w, &h);
        EXPECT_EQ(w, 420);
        EXPECT_EQ(h, 320);
        EXPECT_EQ(store.size(), 1u);
    }
    SDL_DestroyRenderer(renderer);
    SDL_FreeSurface(target);
}

TEST(RichText, ColourMarksInsideATextAreNotDrawn) {
    struct Case {
        const char* in;
        const char* out;
    };
    // A mark that is not closed by its bracket takes the rest of the text with it.
    const Case cases[] = {
        {"Replay and defeat <color=#f7ce46>1</color> silver crowns", "Replay and defeat 1 silver crowns"},
        {"<color=white>5</color>", "5"},
        {"no marks", "no marks"},
        {"a <color=#ffffff>b", "a b"},
        {"broken <color=#ff", "broken "},
    };
    for (const Case& c : cases) EXPECT_EQ(plat::stripColorTags(c.in), c.out) << c.in;
}
