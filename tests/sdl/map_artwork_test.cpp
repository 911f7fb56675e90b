/*
 * Checks the painted map pictures against the names and sizes in mapTextures(), and that colour
 * marks are cut out of text. The first test indexes the painted surfaces by name, compares sizes,
 * then hashes castle pixels to tell them apart, and frees the surfaces last because the index only
 * borrows them. It is skipped when the fonts cannot be used; the second test needs neither fonts
 * nor surfaces.
 */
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
