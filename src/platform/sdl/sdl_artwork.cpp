/*
 * Paints the game's pictures in code and hands them to SDL as textures. The paint functions return
 * new surfaces, or null, and leave freeing to the receiver; for the store, TextureStore::upload()
 * does it. loadTableArtwork() only registers painters: the sized ones run when get() needs a size
 * not held, the lazy ones when first drawn. endFrame() counts frames and lets go of passing
 * pictures left undrawn. Many painters keep a pointer to Fonts, which therefore has to outlive the
 * store and any painter handed out.
 */
#include "platform/sdl/sdl_artwork.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/log.h"

namespace plat {

// SDL_ttf is started only if nothing else has done so, and ttfStarted_ records it, so that the
// destructor shuts down only what this object started.
Fonts::Fonts(std::string dir) : dir_(std::move(dir)) {
    if (!TTF_WasInit()) ttfStarted_ = TTF_Init() == 0;
}

Fonts::~Fonts() {
    for (auto& [k, f] : fonts_)
        if (f) TTF_CloseFont(f);
    if (ttfStarted_) TTF_Quit();
}

// Checks that both files can be read before asking about the library, so a missing font is the
// first thing reported. error may be null and is written only on failure.
bool Fonts::ok(std::string* error) const {
    for (const char* n : {"/DejaVuSans.ttf", "/DejaVuSans-Bold.ttf"}) {
        std::string p = dir_ + n;
        if (FILE* f = std::fopen(p.c_str(), "rb")) {
            std::fclose(f);
        } else {
            if (error) *error = "font missing: " + p + " (install fonts-dejavu-core)";
            return false;
        }
    }
    if (!TTF_WasInit()) {
        if (error) *error = std::string("TTF_Init failed: ") + TTF_GetError();
        return false;
    }
    return true;
}

// The font stays owned by this object, so callers must not close it. Sizes under 4 are raised to 4
// and share that entry.
TTF_Font* Fonts::get(int pixels, bool bold) {
    pixels = std::max(4, pixels);
    auto key = std::make_pair(pixels, bold);
    if (auto it = fonts_.find(key); it != fonts_.end()) return it->second;
    std::string p = dir_ + (bold ? "/DejaVuSans-Bold.ttf" : "/DejaVuSans.ttf");
    TTF_Font* f = TTF_OpenFont(p.c_str(), pixels);
    if (!f) Log::write("cannot open font " + p + ": " + TTF_GetError());
    // A failed open is stored as null as well: later calls get null from the map without another
    // try or log line.
    fonts_[key] = f;
    return f;
}

std::string generatedCardName(int cardNum) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "Textures/Cards/card_%02d", cardNum);
    return buf;
}

namespace {


// Code here that writes pixels as Uint32, such as putPixel(), roundRect() and turned(), relies on
// this 32-bit format. A new picture starts fully transparent; the caller frees it.
SDL_Surface* newSurface(int w, int h) {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);
    if (s) SDL_FillRect(s, nullptr, SDL_MapRGBA(s->format, 0, 0, 0, 0));
    return s;
}

// Overwrites the pixel, alpha included, instead of blending. Points outside are skipped, so shapes
// may reach over the edge; the callers lock the surface first.
void putPixel(SDL_Surface* s, int x, int y, SDL_Color c) {
    if (x < 0 || y < 0 || x >= s->w || y >= s->h) return;
    auto* row = reinterpret_cast<Uint32*>(static_cast<uint8_t*>(s->pixels) + y * s->pitch);
    row[x] = SDL_MapRGBA(s->format, c.r, c.g, c.b, c.a);
}

bool insideRound(int x, int y, int rx, int ry, int w, int h, int r) {
    int lx = x - rx, ly = y - ry;
    if (lx < 0 || ly < 0 || lx >= w || ly >= h) return false;
    // Takes the nearest corner centre, or the point itself away from the corners, and compares the
    // distance with r. For w = 10 and r = 3 the centres are 3 and 6, so columns 0 and 9 both lie 3
    // away.
    int cx = lx < r ? r : (lx >= w - r ? w - r - 1 : lx);
    int cy = ly < r ? r : (ly >= h - r ? h - r - 1 : ly);
    int dx = lx - cx, dy = ly - cy;
    return dx * dx + dy * dy <= r * r;
}

// Replaces the pixels inside, alpha too, which lets a second call with a smaller box turn the
// first into a border even when both are translucent.
void roundRect(SDL_Surface* s, int x, int y, int w, int h, int r, SDL_Color c) {
    SDL_LockSurface(s);
    // The span method needs corners that do not overlap, so at least 2r + 1 pixels each way;
    // smaller boxes and negative radii go pixel by pixel, the latter as plain rectangles.
    if (r < 0 || w < 2 * r + 1 || h < 2 * r + 1) {
        for (int py = y; py < y + h; ++py)
            for (int px = x; px < x + w; ++px)
                if (insideRound(px, py, x, y, w, h, r)) putPixel(s, px, py, c);
    } else {
        // Row by row: each row is one span, inset at the rounded corners
        // exactly where insideRound() starts to hold.
        const Uint32 colour = SDL_MapRGBA(s->format, c.r, c.g, c.b, c.a);
        for (int ly = 0; ly < h; ++ly) {
            int py = y + ly;
            if (py < 0 || py >= s->h) continue;
            int dy = ly < r ? ly - r : (ly >= h - r ? ly - (h - r - 1) : 0);
            // Steps in until the row meets the circle: with r = 3 the top row has dy = -3, and 9 +
            // 9, 4 + 9 and 1 + 9 all exceed 9, so it starts at 3.
            int inset = 0;
            while (inset < r && (r - inset) * (r - inset) + dy * dy > r * r) ++inset;
            int from = std::max(0, x + inset), to = std::min(s->w, x + w - inset);
            if (from >= to) continue;
            auto* row = reinterpret_cast<Uint32*>(static_cast<uint8_t*>(s->pixels) + py * s->pitch);
            std::fill(row + from, row + to, colour);
        }
    }
    SDL_UnlockSurface(s);
}

// Blits text with its anchor point at (x, y): ax/ay 0 = left/top, 0.5 = centre.
void text(SDL_Surface* dst, TTF_Font* font, const std::string& t, SDL_Color c, int x, int y, float ax = 0.5f, float ay = 0.5f) {
    if (!font) return;
    SDL_Surface* g = TTF_RenderUTF8_Blended(font, t.c_str(), c);
    if (!g) return;
    SDL_Rect r{x - static_cast<int>(static_cast<float>(g->w) * ax), y - static_cast<int>(static_cast<float>(g->h) * ay), g->w, g->h};
    SDL_SetSurfaceBlendMode(g, SDL_BLENDMODE_BLEND);
    SDL_BlitSurface(g, nullptr, dst, &r);
    SDL_FreeSurface(g);
}

// The same picture turned upside down.
SDL_Surface* turned(SDL_Surface* s) {
    SDL_Surface* out = newSurface(s->w, s->h);
    if (!out) return nullptr;
    SDL_LockSurface(s);
    SDL_LockSurface(out);
    for (int y = 0; y < s->h; ++y) {
        // Copies raw pixels, so s must have the 32-bit format newSurface() gives. Both directions
        // are reversed, a half turn and no mirror image: (0, 0) goes to (w - 1, h - 1).
        auto* src = reinterpret_cast<Uint32*>(static_cast<uint8_t*>(s->pixels) + y * s->pitch);
        auto* dst = reinterpret_cast<Uint32*>(static_cast<uint8_t*>(out->pixels) + (s->h - 1 - y) * out->pitch);
        for (int x = 0; x < s->w; ++x) dst[s->w - 1 - x] = src[x];
    }
    SDL_UnlockSurface(out);
    SDL_UnlockSurface(s);
    return out;
}

// The order matters: suits 0 and 1, diamonds and hearts, are the ones painted red wherever the
// code asks for suit < 2, and cardPainters() derives the suit from the card's number.
const char* kSuitGlyphs[] = {"\u2666", "\u2665", "\u2660", "\u2663"};
const char* kRanks[] = {"A", "2", "3", "4", "5", "6", "7", "8", "9", "10", "J", "Q", "K"};

int scaled(int size, float f) { return std::max(1, static_cast<int>(std::lround(static_cast<float>(size) * f))); }

// Blits a painted piece, turned upside down when `turn` is set, with its
// centre at (cx, cy).
void blitCentred(SDL_Surface* dst, SDL_Surface* piece, int cx, int cy, bool turn) {
    if (!piece) return;
    // If the turned copy cannot be made, the upright piece is drawn. Only the copy is freed; the
    // piece stays the caller's, to be placed again.
    SDL_Surface* t = turn ? turned(piece) : nullptr;
    SDL_Surface* src = t ? t : piece;
    SDL_SetSurfaceBlendMode(src, SDL_BLENDMODE_BLEND);
    SDL_Rect r{cx - src->w / 2, cy - src->h / 2, src->w, src->h};
    SDL_BlitSurface(src, nullptr, dst, &r);
    if (t) SDL_FreeSurface(t);
}

// In the pictures' own pixel format, so that turned() keeps its colours.
SDL_Surface* glyphSurface(TTF_Font* font, const std::string& t, SDL_Color c) {
    SDL_Surface* g = font ? TTF_RenderUTF8_Blended(font, t.c_str(), c) : nullptr;
    if (!g) return nullptr;
    SDL_Surface* out = SDL_ConvertSurfaceFormat(g, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(g);
    return out;
}

// Filled shapes for the court figures, in surface pixels.
void fillEllipse(SDL_Surface* s, float cx, float cy, float rx, float ry, SDL_Color c) {
    SDL_LockSurface(s);
    for (int y = static_cast<int>(cy - ry); y <= static_cast<int>(cy + ry) + 1; ++y)
        for (int x = static_cast<int>(cx - rx); x <= static_cast<int>(cx + rx) + 1; ++x) {
            float dx = (static_cast<float>(x) + 0.5f - cx) / rx, dy = (static_cast<float>(y) + 0.5f - cy) / ry;
            if (dx * dx + dy * dy <= 1) putPixel(s, x, y, c);
        }
    SDL_UnlockSurface(s);
}

// A convex polygon, row by row.
void fillPolygon(SDL_Surface* s, std::initializer_list<std::pair<float, float>> pts, SDL_Color c) {
    // Fills each row between its outermost crossings, which is right only for convex shapes. pts
    // must hold at least one point.
    std::vector<std::pair<float, float>> p(pts);
    float y0 = p[0].second, y1 = p[0].second;
    for (auto& q : p) y0 = std::min(y0, q.second), y1 = std::max(y1, q.second);
    SDL_LockSurface(s);
    for (int y = static_cast<int>(y0); y <= static_cast<int>(y1); ++y) {
        float fy = static_cast<float>(y) + 0.5f, lo = 1e9f, hi = -1e9f;
        for (size_t i = 0; i < p.size(); ++i) {
            auto a = p[i], b = p[(i + 1) % p.size()];
            // Counting one end of an edge and not the other takes a corner shared by two edges
            // once and leaves out level edges, whose height of 0 would be divided by next.
            if ((a.second <= fy && b.second > fy) || (b.second <= fy && a.second > fy)) {
                // For the triangle (0, 0), (10, 0), (5, 10) row 4 is cut at 4.5, which gives 2.25
                // and 7.75: pixels 2 to 7 are filled.
                float x = a.first + (fy - a.second) / (b.second - a.second) * (b.first - a.first);
                lo = std::min(lo, x);
                hi = std::max(hi, x);
            }
        }
        for (int x = static_cast<int>(std::lround(lo)); x < static_cast<int>(std::lround(hi)); ++x) putPixel(s, x, y, c);
    }
    SDL_UnlockSurface(s);
}

// One half of a court figure (the card shows it twice, head to head): a
// bust in a robe of the suit's colour, under a crown (king), a tiara
// (queen) or a feathered cap (jack), in a box of w x h.
SDL_Surface* paintCourtHalf(int rank, int suit, int w, int h) {
    // Each shape overwrites those before it, so the order is back to front: robe, hair, face,
    // headgear. Measures are mostly fractions of the box, so the figure grows with the card.
    SDL_Surface* s = newSurface(w, h);
    if (!s) return nullptr;
    bool red = suit < 2;
    SDL_Color robe = red ? SDL_Color{196, 30, 42, 255} : SDL_Color{34, 40, 70, 255};
    // No strong red on a black suit's card, no near-black on a red one: the
    // suit's colour stays the card's only ink.
    SDL_Color trim = red ? SDL_Color{40, 70, 160, 255} : SDL_Color{60, 130, 120, 255};
    SDL_Color lips{214, 120, 120, 255};
    SDL_Color gold{232, 180, 40, 255}, skin{246, 212, 176, 255}, ink{70, 50, 100, 255}, hair = rank == 12 ? SDL_Color{230, 196, 80, 255} : SDL_Color{110, 70, 40, 255};
    float W = static_cast<float>(w), H = static_cast<float>(h);
    float cx = W / 2;
    // Shoulders and robe down to the card's middle line.
    fillPolygon(s, {{W * 0.08f, H}, {W * 0.2f, H * 0.66f}, {W * 0.8f, H * 0.66f}, {W * 0.92f, H}}, robe);
    fillPolygon(s, {{cx - W * 0.08f, H}, {cx - W * 0.14f, H * 0.66f}, {cx + W * 0.14f, H * 0.66f}, {cx + W * 0.08f, H}}, trim);
    fillPolygon(s, {{W * 0.2f, H * 0.66f}, {W * 0.8f, H * 0.66f}, {W * 0.72f, H * 0.74f}, {W * 0.28f, H * 0.74f}}, gold); // collar
    // Hair behind the head, then the head.
    float hy = H * 0.45f, hr = W * 0.17f;
    if (rank == 12) fillEllipse(s, cx, hy + H * 0.05f, hr * 1.35f, H * 0.2f, hair);
    else fillEllipse(s, cx, hy, hr * 1.15f, hr * 1.1f, hair);
    fillEllipse(s, cx, hy + H * 0.02f, hr, hr * 1.12f, skin);
    // Eyes and mouth.
    fillEllipse(s, cx - hr * 0.4f, hy, std::max(0.8f, hr * 0.12f), std::max(0.8f, hr * 0.12f), ink);
    // A radius of 0.8 is more than the 0.71 from a pixel's corner to its centre, so however small
    // the card, an eye still covers at least one pixel.
    fillEllipse(s, cx + hr * 0.4f, hy, std::max(0.8f, hr * 0.12f), std::max(0.8f, hr * 0.12f), ink);
    fillEllipse(s, cx, hy + hr * 0.55f, hr * 0.3f, std::max(0.8f, hr * 0.08f), lips);
    if (rank == 13) { // beard and a five-pointed crown
        fillPolygon(s, {{cx - hr * 0.9f, hy + hr * 0.5f}, {cx + hr * 0.9f, hy + hr * 0.5f}, {cx, hy + hr * 1.7f}}, hair);
        // The beard has just covered the mouth, so it is drawn again.
        fillEllipse(s, cx, hy + hr * 0.55f, hr * 0.3f, std::max(0.8f, hr * 0.08f), lips);
        float base = hy - hr * 0.8f, top = hy - hr * 1.9f;
        fillPolygon(s, {{cx - hr, base}, {cx + hr, base}, {cx + hr, base - hr * 0.35f}, {cx - hr, base - hr * 0.35f}}, gold);
        for (int k = 0; k < 5; ++k) {
            float x = cx - hr + static_cast<float>(k) * hr / 2;
            fillPolygon(s, {{x - hr * 0.2f, base - hr * 0.3f}, {x + hr * 0.2f, base - hr * 0.3f}, {x, top}}, gold);
        }
    } else if (rank == 12) { // tiara with a jewel
        float base = hy - hr * 0.8f;
        fillPolygon(s, {{cx - hr * 0.9f, base}, {cx + hr * 0.9f, base}, {cx + hr * 0.5f, base - hr * 0.55f}, {cx, base - hr * 0.8f},
                        {cx - hr * 0.5f, base - hr * 0.55f}}, gold);
        fillEllipse(s, cx, base - hr * 0.35f, hr * 0.18f, hr * 0.18f, trim);
    } else { // a cap with a feather
        float base = hy - hr * 0.65f;
        fillEllipse(s, cx - hr * 0.1f, base - hr * 0.2f, hr * 1.25f, hr * 0.55f, trim);
        fillPolygon(s, {{cx + hr * 0.5f, base - hr * 0.4f}, {cx + hr * 1.6f, base - hr * 1.5f}, {cx + hr * 0.9f, base - hr * 0.3f}}, gold);
    }
    return s;
}

// Pip places of the number cards as (column -1/0/1, row 0..1 down the pip
// area); pips in the lower half stand upside down, as printed cards do.
const std::vector<std::pair<int, float>>& pipPlaces(int rank) {
    static const std::vector<std::pair<int, float>> places[11] = {
        {},
        {{0, 0.5f}},
        {{0, 0}, {0, 1}},
        {{0, 0}, {0, 0.5f}, {0, 1}},
        {{-1, 0}, {1, 0}, {-1, 1}, {1, 1}},
        {{-1, 0}, {1, 0}, {0, 0.5f}, {-1, 1}, {1, 1}},
        {{-1, 0}, {1, 0}, {-1, 0.5f}, {1, 0.5f}, {-1, 1}, {1, 1}},
        {{-1, 0}, {1, 0}, {0, 0.25f}, {-1, 0.5f}, {1, 0.5f}, {-1, 1}, {1, 1}},
        {{-1, 0}, {1, 0}, {0, 0.25f}, {-1, 0.5f}, {1, 0.5f}, {0, 0.75f}, {-1, 1}, {1, 1}},
        {{-1, 0}, {1, 0}, {-1, 1 / 3.0f}, {1, 1 / 3.0f}, {0, 0.5f}, {-1, 2 / 3.0f}, {1, 2 / 3.0f}, {-1, 1}, {1, 1}},
        {{-1, 0}, {1, 0}, {0, 1 / 6.0f}, {-1, 1 / 3.0f}, {1, 1 / 3.0f}, {-1, 2 / 3.0f}, {1, 2 / 3.0f}, {0, 5 / 6.0f}, {-1, 1}, {1, 1}},
    };
    return places[std::clamp(rank, 0, 10)];
}

// suit must be 0 to 3 and rank 1 to 13: both index tables here without a check. Signs whose font
// is missing are left out, and the card is still returned.
SDL_Surface* paintFace(Fonts& fonts, int suit, int rank, int W, int H) {
    SDL_Surface* s = newSurface(W, H);
    if (!s) return nullptr;
    int radius = scaled(W, 0.09f), rim = std::max(1, W / 64);
    roundRect(s, 0, 0, W, H, radius, {90, 90, 90, 255});
    roundRect(s, rim, rim, W - 2 * rim, H - 2 * rim, std::max(0, radius - rim), {252, 252, 248, 255});
    SDL_Color ink = suit < 2 ? SDL_Color{200, 24, 36, 255} : SDL_Color{22, 22, 28, 255};
    const char* glyph = kSuitGlyphs[suit];

    // The corner index, then the same corner turned for the opposite side.
    // It is painted on a band across the top left, wide enough for "10"
    // and its suit side by side, as high as the strip a fan leaves in view
    // (18 of the card's 72 units).
    int cornerW = W * 2 / 3, cornerH = std::max(4, H * 18 / 72 - rim);
    // On a card of 240 by 360 the band is 160 by 87 pixels. Painting it apart lets the same pixels
    // be turned for the far corner.
    SDL_Surface* corner = newSurface(cornerW, cornerH);
    if (corner) {
        TTF_Font* rankFont = fonts.get(scaled(H, rank == 10 ? 0.165f : 0.19f), true);
        // The rank's measured width tells where the suit goes beside it; without a font it stays 0
        // and the suit moves to the left.
        int rankW = 0;
        if (rankFont) TTF_SizeUTF8(rankFont, kRanks[rank - 1], &rankW, nullptr);
        int left = std::max(2, W / 16);
        text(corner, rankFont, kRanks[rank - 1], ink, left, cornerH / 2 + rim, 0.0f);
        text(corner, fonts.get(scaled(H, 0.16f)), glyph, ink, left + rankW + std::max(1, W / 60), cornerH / 2 + rim, 0.0f);
        SDL_SetSurfaceBlendMode(corner, SDL_BLENDMODE_BLEND);
        SDL_BlitSurface(corner, nullptr, s, nullptr);
        if (SDL_Surface* t = turned(corner)) {
            SDL_SetSurfaceBlendMode(t, SDL_BLENDMODE_BLEND);
            SDL_Rect opposite{W - cornerW, H - cornerH, cornerW, cornerH};
            SDL_BlitSurface(t, nullptr, s, &opposite);
            SDL_FreeSurface(t);
        }
        SDL_FreeSurface(corner);
    }
    // The middle, between the two corner bands.
    int top = H * 18 / 72 + rim, bottom = H - top;
    // Ranks 11 to 13 get a court figure, rank 1 a single large suit sign, the rest pips. For H =
    // 360 and a rim of 3 the middle runs from 93 to 267, equally far from either edge.
    if (rank >= 11) {
        // A framed court figure drawn twice, head to head, with the suit
        // beside each head.
        int fx = W / 6, fw = W - 2 * fx, fh = bottom - top;
        roundRect(s, fx, top, fw, fh, std::max(1, W / 30), ink);
        roundRect(s, fx + rim, top + rim, fw - 2 * rim, fh - 2 * rim, std::max(0, W / 30 - rim),
                  suit < 2 ? SDL_Color{252, 236, 214, 255} : SDL_Color{230, 234, 246, 255});
        // On a card of 240 by 360, fh is 174 and halfH 84, so the halves are centred at 138 and
        // 222, each 42 from the middle at 180.
        int halfH = (fh - 2 * rim) / 2;
        if (SDL_Surface* half = paintCourtHalf(rank, suit, fw - 2 * rim, halfH)) {
            blitCentred(s, half, W / 2, top + rim + halfH / 2, false);
            blitCentred(s, half, W / 2, top + rim + halfH + halfH / 2, true);
            SDL_FreeSurface(half);
        }
        if (SDL_Surface* g = glyphSurface(fonts.get(scaled(H, 0.1f)), glyph, ink)) {
            blitCentred(s, g, fx + rim + g->w / 2 + 1, top + rim + g->h / 2, false);
            blitCentred(s, g, fx + fw - rim - g->w / 2 - 1, bottom - rim - g->h / 2, true);
            SDL_FreeSurface(g);
        }
    } else if (rank == 1) {
        text(s, fonts.get(scaled(H, 0.42f)), glyph, ink, W / 2, H / 2);
    } else {
        // Pips on three columns over the middle.
        float pip = rank >= 9 ? 0.14f : 0.16f;
        // A 9 or a 10 has four pips down each outer column, where lower ranks have at most three,
        // hence the smaller sign.
        SDL_Surface* g = glyphSurface(fonts.get(scaled(H, pip)), glyph, ink);
        if (g) {
            float areaTop = static_cast<float>(top) + static_cast<float>(g->h) * 0.35f;
            float areaBottom = static_cast<float>(bottom) - static_cast<float>(g->h) * 0.35f;
            for (auto [col, row] : pipPlaces(rank)) {
                // At W = 240 the outer columns stand 52 pixels either side of the middle, at 68
                // and 172; integer division cuts towards zero, so both sides match.
                int x = W / 2 + col * W * 22 / 100;
                int y = static_cast<int>(std::lround(areaTop + (areaBottom - areaTop) * row));
                blitCentred(s, g, x, y, row > 0.5f);
            }
            SDL_FreeSurface(g);
        }
    }
    return s;
}

SDL_Surface* paintBack(SDL_Color base, SDL_Color line, int W, int H) {
    SDL_Surface* s = newSurface(W, H);
    if (!s) return nullptr;
    int radius = scaled(W, 0.09f), border = scaled(W, 0.045f), step = std::max(4, W / 10);
    roundRect(s, 0, 0, W, H, radius, {245, 245, 245, 255});
    roundRect(s, border, border, W - 2 * border, H - 2 * border, std::max(0, radius - border / 2), base);
    SDL_LockSurface(s);
    int in = border + std::max(1, W / 30);
    // Draws the pixels where x + y or x - y is a multiple of step, two sets of diagonals that
    // cross into diamonds; at W = 240 step is 24. The 100 * step added to x - y only shifts it by
    // whole steps.
    for (int y = in; y < H - in; ++y)
        for (int x = in; x < W - in; ++x)
            if ((x + y) % step == 0 || (x - y + 100 * step) % step == 0) putPixel(s, x, y, line);
    SDL_UnlockSurface(s);
    return s;
}

SDL_Surface* paintPlace(Fonts& fonts, SDL_Color edge, SDL_Color fill, const std::string& mark, int W, int H) {
    SDL_Surface* s = newSurface(W, H);
    if (!s) return nullptr;
    int radius = scaled(W, 0.09f), border = std::max(1, W * 4 / 135);
    roundRect(s, 0, 0, W, H, radius, edge);
    // The fill replaces the edge's pixels rather than lying over them, so in the middle only the
    // fill's alpha counts: with an edge of 110 and a fill of 40, the table shows through as under
    // 40.
    roundRect(s, border, border, W - 2 * border, H - 2 * border, std::max(0, radius - border), fill);
    if (!mark.empty()) text(s, fonts.get(scaled(H, 0.38f), true), mark, edge, W / 2, H / 2);
    return s;
}

// Top transparent, bottom black: the fade above a page's bottom buttons.
SDL_Surface* paintFade() {
    // Four columns are enough, as each row has a single alpha and can be stretched sideways. Row 0
    // gets 0, row 31 gets 125 and row 63 gets 255.
    SDL_Surface* s = newSurface(4, 64);
    if (!s) return nullptr;
    SDL_LockSurface(s);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 4; ++x) putPixel(s, x, y, {0, 0, 0, static_cast<Uint8>(y * 255 / 63)});
    SDL_UnlockSurface(s);
    return s;
}

// The land beside the map's parchment on a wide window: sky, far hills,
// nearer hills and a meadow with trees, painted to stand stretching.
constexpr int kSceneryW = 480, kSceneryH = 960;

SDL_Surface* paintScenery(int w, int h) {
    // Hills and trees keep their shape whatever the picture's: measured in
    // units of the picture's area, not of its width.
    float unit = std::sqrt(static_cast<float>(w) * static_cast<float>(h) / (480.0f * 960.0f));
    SDL_Surface* s = newSurface(w, h);
    if (!s) return nullptr;
    auto mix = [](SDL_Color a, SDL_Color b, float t) {
        auto c = [t](Uint8 x, Uint8 y) { return static_cast<Uint8>(std::lround(static_cast<float>(x) + (static_cast<float>(y) - static_cast<float>(x)) * t)); };
        return SDL_Color{c(a.r, b.r), c(a.g, b.g), c(a.b, b.b), 255};
    };
    SDL_LockSurface(s);
    for (int y = 0; y < h; ++y) {
        float fy = static_cast<float>(y) / h;
        for (int x = 0; x < w; ++x) {
            float fx = static_cast<float>(x) / (480 * unit);
            // far and near are two skylines as fractions of the height, each a slow wave with a
            // finer one on top. The divisors below stay above zero: far is at least 0.24, and the
            // second case runs only with far <= fy < near.
            float far = 0.3f + 0.04f * std::sin(fx * 9.0f + 1.0f) + 0.02f * std::sin(fx * 23.0f);
            float near = 0.42f + 0.05f * std::sin(fx * 5.0f + 2.5f) + 0.015f * std::sin(fx * 31.0f);
            SDL_Color c;
            if (fy < far) c = mix({150, 196, 232, 255}, {214, 232, 240, 255}, fy / far);
            else if (fy < near) c = mix({120, 160, 130, 255}, {104, 146, 112, 255}, (fy - far) / (near - far));
            else c = mix({96, 150, 78, 255}, {70, 120, 56, 255}, (fy - near) / (1 - near));
            // Furrows across the meadow.
            if (fy > near && static_cast<int>(fy * 160 + std::sin(fx * 6) * 3) % 9 == 0) c = mix(c, {60, 104, 48, 255}, 0.5f);
            putPixel(s, x, y, c);
        }
    }
    SDL_UnlockSurface(s);
    // Trees: more and bigger towards the bottom, always the same ones.
    uint32_t seed = 12345;
    // A linear congruential step; the top 24 bits divided by 2^24 give a number from 0 to just
    // under 1. The low bits are dropped because in such a generator they repeat soon.
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<float>(seed >> 8) / static_cast<float>(1u << 24);
    };
    // Trees keep their shape whatever the picture's: sized by its narrower
    // measure, as many as its area holds.
    for (int k = 0; k < 70; ++k) {
        // The root pushes trees down the picture: a draw of 0.25 becomes 0.5, so fy is 0.725 and
        // the size 21 units. Each tree takes four draws, and taking them in another order would
        // change the whole wood.
        float fy = 0.45f + 0.55f * std::sqrt(next());
        float fx = next();
        float size = (8 + 26 * (fy - 0.45f) / 0.55f) * unit;
        float cx = fx * w, base = fy * h;
        SDL_Rect trunk{static_cast<int>(cx - size * 0.1f), static_cast<int>(base - size * 0.5f), std::max(2, static_cast<int>(size * 0.2f)),
                       static_cast<int>(size * 0.5f)};
        SDL_FillRect(s, &trunk, SDL_MapRGBA(s->format, 96, 66, 40, 255));
        SDL_Color leaf = next() < 0.5f ? SDL_Color{40, 92, 44, 255} : SDL_Color{54, 110, 50, 255};
        if (next() < 0.5f) fillPolygon(s, {{cx - size * 0.5f, base - size * 0.4f}, {cx + size * 0.5f, base - size * 0.4f}, {cx, base - size * 1.6f}}, leaf);
        else fillEllipse(s, cx, base - size * 0.9f, size * 0.5f, size * 0.55f, leaf);
    }
    return s;
}

// A round badge: an empty ring, or a silver or gold coin with a crown mark.
SDL_Surface* paintTrophyBadge(int kind) {
    const int d = 96;
    SDL_Surface* s = newSurface(d * 3, d);
    if (!s) return nullptr;
    SDL_Color edge = kind == 2 ? SDL_Color{170, 120, 20, 255} : kind == 1 ? SDL_Color{120, 120, 130, 255} : SDL_Color{140, 110, 90, 200};
    SDL_Color face = kind == 2 ? SDL_Color{245, 200, 60, 255} : kind == 1 ? SDL_Color{210, 210, 220, 255} : SDL_Color{0, 0, 0, 0};
    // A ribbon across, the coin in the middle.
    SDL_Rect band{0, d / 2 - 14, d * 3, 28};
    SDL_FillRect(s, &band, SDL_MapRGBA(s->format, 200, 170, 130, 255));
    // A radius of 48 in a box of 96 makes a full circle; roundRect() would need 97 pixels for its
    // spans and so tests each pixel.
    roundRect(s, d, 0, d, d, d / 2, edge);
    // Kind 0 gets an opaque pale face, since roundRect() replaces pixels and a transparent one
    // would cut a hole in the ribbon.
    roundRect(s, d + 8, 8, d - 16, d - 16, d / 2 - 8, kind == 0 ? SDL_Color{230, 215, 190, 255} : face);
    if (kind != 0) {
        SDL_Color crown = kind == 2 ? SDL_Color{170, 120, 20, 255} : SDL_Color{120, 120, 130, 255};
        SDL_Rect base{d + 30, 56, 36, 10};
        SDL_FillRect(s, &base, SDL_MapRGBA(s->format, crown.r, crown.g, crown.b, 255));
        for (int k = 0; k < 3; ++k) {
            // The middle spike starts 6 higher and is 6 longer, so all three end at 58, inside the
            // base that begins at 56.
            SDL_Rect spike{d + 30 + k * 13, 34 + (k == 1 ? -6 : 0), 10, 24 - (k == 1 ? -6 : 0)};
            SDL_FillRect(s, &spike, SDL_MapRGBA(s->format, crown.r, crown.g, crown.b, 255));
        }
    }
    return s;
}

// The pause picture: a play sign and "PAUSED".
SDL_Surface* paintPaused(Fonts& fonts) {
    const int w = 360, h = 360;
    SDL_Surface* s = newSurface(w, h);
    if (!s) return nullptr;
    roundRect(s, 0, 0, w, h, 40, {255, 255, 255, 230});
    SDL_LockSurface(s);
    for (int y = 80; y < 240; ++y) {
        // Rows widen by 6/5 of a pixel each, from 0 at row 80 to 96 at row 160, and narrow again:
        // a triangle pointing right.
        int half = (y < 160 ? y - 80 : 240 - y) * 6 / 5;
        for (int x = 130; x < 130 + half; ++x) putPixel(s, x, y, {40, 110, 60, 255});
    }
    SDL_UnlockSurface(s);
    text(s, fonts.get(44, true), "PAUSED", {30, 40, 40, 255}, w / 2, 290);
    return s;
}

// The win panel's light: soft rays around the centre, fading outwards.
SDL_Surface* paintBeams() {
    const int n = 256;
    SDL_Surface* s = newSurface(n, n);
    if (!s) return nullptr;
    SDL_LockSurface(s);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            float dx = static_cast<float>(x) - n / 2.0f, dy = static_cast<float>(y) - n / 2.0f;
            float r = std::sqrt(dx * dx + dy * dy) / (n / 2.0f);
            if (r > 1) continue;
            // sin(10 * angle) rises above 0.2 ten times round the circle, which makes ten rays.
            // Half way out a ray has alpha 0.275, or 70, and a gap 0.05, or 13.
            float ray = std::sin(std::atan2(dy, dx) * 10.0f);
            float a = ray > 0.2f ? (1 - r) * 0.55f : (1 - r) * (1 - r) * 0.2f;
            putPixel(s, x, y, {255, 255, 255, static_cast<Uint8>(std::lround(a * 255))});
        }
    SDL_UnlockSurface(s);
    return s;
}

// A round medal with a crown, in gold or silver.
SDL_Surface* paintBadge(Fonts& fonts, SDL_Color rim, SDL_Color face) {
    const int n = 240;
    SDL_Surface* s = newSurface(n, n);
    if (!s) return nullptr;
    SDL_LockSurface(s);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            float dx = static_cast<float>(x) - n / 2.0f, dy = static_cast<float>(y) - n / 2.0f;
            float r = std::sqrt(dx * dx + dy * dy);
            if (r <= n / 2.0f - 1) putPixel(s, x, y, r > n / 2.0f - 14 ? rim : face);
        }
    SDL_UnlockSurface(s);
    text(s, fonts.get(130, true), "\u265b", {255, 255, 255, 255}, n / 2, n / 2 + 4);
    return s;
}

SDL_Surface* paintStar(Fonts& fonts) {
    SDL_Surface* s = newSurface(64, 64);
    if (!s) return nullptr;
    text(s, fonts.get(60, true), "\u2605", {255, 255, 255, 255}, 32, 32);
    return s;
}

// A challenge button or gem icon: a rounded tile with a glyph on it.
SDL_Surface* paintTile(Fonts& fonts, int size, SDL_Color fill, const std::string& glyph, SDL_Color ink) {
    SDL_Surface* s = newSurface(size, size);
    if (!s) return nullptr;
    roundRect(s, 0, 0, size, size, size / 5, fill);
    if (!glyph.empty()) text(s, fonts.get(size * 3 / 5, true), glyph, ink, size / 2, size / 2);
    return s;
}

} // namespace

namespace {
// size is told to Resources before anything is painted, so it has to match the picture that paint
// makes. paint returns a new surface, or null when it fails.
struct OtherPicture {
    std::string name;
    TextureInfo size;
    TextureStore::Painter paint;
};
std::vector<OtherPicture> otherPictures(Fonts& fonts);
} // namespace

std::vector<Painting> paintTableArtwork(Fonts& fonts) {
    std::vector<Painting> out;
    for (auto& [name, paint] : cardPainters(fonts)) out.push_back({name, paint(kCardPictureW, kCardPictureH)});
    for (auto& p : otherPictures(fonts)) out.push_back({p.name, p.paint()});
    return out;
}

std::vector<std::pair<std::string, SizedPainter>> cardPainters(Fonts& fonts) {
    std::vector<std::pair<std::string, SizedPainter>> out;
    Fonts* f = &fonts;
    // Card n is suit n / 13 and rank n % 13 + 1: 14 is the two of hearts, 51 the king of clubs.
    // The painters copy n and the pointer, since they may run long after this loop.
    for (int n = 0; n < 52; ++n)
        out.emplace_back(generatedCardName(n), [f, n](int w, int h) { return paintFace(*f, n / 13, n % 13 + 1, w, h); });
    out.emplace_back("Textures/hide5", [](int w, int h) { return paintBack({30, 70, 160, 255}, {120, 160, 230, 255}, w, h); });
    out.emplace_back("Textures/back_04", [](int w, int h) { return paintBack({160, 30, 40, 255}, {230, 130, 130, 255}, w, h); });
    auto place = [f](SDL_Color edge, SDL_Color fill, std::string mark) {
        return [f, edge, fill, mark](int w, int h) { return paintPlace(*f, edge, fill, mark, w, h); };
    };
    out.emplace_back("Textures/card_placeholder", place({255, 255, 255, 110}, {0, 0, 0, 40}, ""));
    out.emplace_back("Textures/card_placeholder_restart", place({255, 255, 255, 140}, {0, 0, 0, 40}, "\u21bb"));
    out.emplace_back("Textures/frame_inset", place({0, 0, 0, 90}, {0, 40, 10, 90}, ""));
    out.emplace_back("Textures/frame_inset_blank", place({0, 0, 0, 60}, {0, 0, 0, 30}, ""));
    return out;
}

namespace {

// Everything but the card pictures, by name and size, each painted when
// first drawn: the first frame shows few of them.
std::vector<OtherPicture> otherPictures(Fonts& fonts) {
    Fonts* f = &fonts;
    std::vector<OtherPicture> out;
    // The table's outlines (keyboard cursor, hint) are bars of this, tinted.
    out.push_back({"Textures/marker", {4, 4}, [] {
                       SDL_Surface* marker = newSurface(4, 4);
                       if (marker) SDL_FillRect(marker, nullptr, SDL_MapRGBA(marker->format, 255, 255, 255, 255));
                       return marker;
                   }});
    // The immediate-mode pages' button face and bottom fade.
    out.push_back({"guiButtonTexture", {64, 64}, [] {
                       SDL_Surface* button = newSurface(64, 64);
                       if (button) roundRect(button, 0, 0, 64, 64, 14, {56, 115, 204, 255});
                       return button;
                   }});
    out.push_back({"guiTransparentBottomTexture", {4, 64}, [] { return paintFade(); }});
    // (The trophy screen's castles are the map's, painted when first drawn.)
    static const char* badges[] = {"badge_coin_empty", "badge_coin_silver", "badge_coin_gold"};
    for (int k = 0; k < 3; ++k) out.push_back({std::string("Textures/VelmarkGraphics/") + badges[k], {96 * 3, 96}, [k] { return paintTrophyBadge(k); }});
    out.push_back({"gamePaused", {360, 360}, [f] { return paintPaused(*f); }});
    out.push_back({"Textures/VelmarkGraphics/trophy_background", {4, 4}, [] {
                       SDL_Surface* parchment = newSurface(4, 4);
                       if (parchment) SDL_FillRect(parchment, nullptr, SDL_MapRGBA(parchment->format, 246, 236, 214, 255));
                       return parchment;
                   }});
    // The win panel's pictures.
    out.push_back({"Textures/WinGraphics/beams", {256, 256}, [] { return paintBeams(); }});
    out.push_back({"Textures/WinGraphics/star", {64, 64}, [f] { return paintStar(*f); }});
    out.push_back({"Textures/WinGraphics/win_top_badge", {240, 240}, [f] { return paintBadge(*f, {196, 140, 30, 255}, {240, 190, 60, 255}); }});
    // The challenge panel's buttons and gem icons.
    auto tile = [&out, f](const char* name, int size, SDL_Color fill, std::string glyph, SDL_Color ink) {
        // out is reached by reference only while this function runs; the painter stored in it
        // holds copies of what it needs.
        out.push_back({name, {size, size}, [f, size, fill, glyph, ink] { return paintTile(*f, size, fill, glyph, ink); }});
    };
    tile("Textures/DailyChallenge/grid_button_item_locked_short", 160, {78, 84, 104, 255}, "\u2715", {130, 136, 156, 255});
    tile("Textures/Dialogs/current_day_item_crown", 160, {240, 190, 60, 255}, "\u265b", {255, 255, 255, 255});
    tile("Textures/DailyChallenge/grid_button_item_not_selected", 160, {245, 245, 250, 255}, "", {0, 0, 0, 0});
    tile("Textures/DailyChallenge/GemsAward/unlocked_check_gems_icon", 64, {60, 190, 100, 255}, "\u2714", {255, 255, 255, 255});
    tile("Textures/DailyChallenge/GemsAward/gems_locked_icon", 64, {100, 106, 128, 255}, "\u25c6", {160, 166, 190, 255});
    out.push_back({"Textures/WinGraphics/win_top_badge_silver", {240, 240}, [f] { return paintBadge(*f, {130, 140, 155, 255}, {200, 208, 220, 255}); }});
    return out;
}

} // namespace

TextureStore::~TextureStore() {
    for (auto& [n, e] : textures_) SDL_DestroyTexture(e.texture);
    for (auto& [n, s] : sized_)
        for (auto& m : s.made) SDL_DestroyTexture(m.texture);
}

// Takes the surface over and frees it whether or not a texture comes of it, so callers must read
// its size beforehand, as add() does.
SDL_Texture* TextureStore::upload(SDL_Surface* surface) const {
    SDL_Texture* t = SDL_CreateTextureFromSurface(renderer_, surface);
    SDL_FreeSurface(surface);
    if (t) SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
    return t;
}

// An aspect of 0 or less marks a picture of free shape, painted to both sides of the rectangle
// shown; otherwise the width follows from the height. Registering a name again destroys its sized
// textures, so pointers got earlier are dead.
void TextureStore::addSized(const std::string& name, int w, int h, float aspect, SizedPainter paint, Resources* resources) {
    Sized& s = sized_[name];
    for (auto& m : s.made) SDL_DestroyTexture(m.texture);
    s = Sized{std::move(paint), w, h, aspect, {}};
    ++generation_;
    if (resources) resources->addTexture(name, {w, h});
}

SDL_Texture* TextureStore::paintedAt(Sized& s, int w, int h) const {
    for (auto it = s.made.begin(); it != s.made.end(); ++it)
        if (it->w == w && it->h == h) {
            s.made.splice(s.made.begin(), s.made, it);
            return it->texture;
        }
    SDL_Surface* surface = s.paint ? s.paint(w, h) : nullptr;
    SDL_Texture* t = surface ? upload(surface) : nullptr;
    if (!t) return nullptr;
    s.made.push_front({w, h, t});
    // Only the two sizes used last are kept: a picture shown in two sizes at once is not
    // repainted, while a third size drops the one used longest ago, and pointers to it die.
    while (s.made.size() > 2) {
        SDL_DestroyTexture(s.made.back().texture);
        s.made.pop_back();
    }
    return t;
}

// Sized pictures come first; a name not among them goes to the plain get(), whatever the size
// asked for.
SDL_Texture* TextureStore::get(const std::string& name, float shownHeight, float shownWidth) const {
    auto it = sized_.find(name);
    if (it == sized_.end()) return get(name);
    Sized& s = it->second;
    if (s.aspect <= 0) {
        // The rectangle as shown, scaled down to 1024 pixels on its longer side.
        float big = std::max(shownWidth, shownHeight), k = big > 1024 ? 1024 / big : 1;
        // A rectangle of 2048 by 1024 has k = 0.5 and is painted at 1024 by 512, to be stretched
        // when drawn. Below 8 pixels either way the registered size is taken.
        int w = static_cast<int>(std::lround(shownWidth * k)), h = static_cast<int>(std::lround(shownHeight * k));
        return w < 8 || h < 8 ? paintedAt(s, s.w, s.h) : paintedAt(s, w, h);
    }
    // Tiny or absurd sizes (a card shrinking away) take the registered picture.
    int h = static_cast<int>(std::lround(shownHeight));
    if (h < 8 || h > 4096) return paintedAt(s, s.w, s.h);
    int w = std::max(1, static_cast<int>(std::lround(static_cast<float>(h) * s.aspect)));
    return paintedAt(s, w, h);
}

size_t TextureStore::paintedSizes() const {
    size_t n = 0;
    for (auto& [name, s] : sized_) n += s.made.size();
    return n;
}

bool TextureStore::add(const std::string& name, SDL_Surface* surface, Resources* resources) {
    if (!surface) return false;
    int w = surface->w, h = surface->h;
    SDL_Texture* t = upload(surface);
    if (!t) return false;
    // The old texture's entry may still point at the lazy record erased here; it is replaced just
    // below, before anything reads that pointer.
    lazy_.erase(name);
    if (auto it = textures_.find(name); it != textures_.end()) SDL_DestroyTexture(it->second.texture);
    textures_[name] = {t, nullptr};
    ++generation_;
    if (resources) resources->addTexture(name, {w, h});
    return true;
}

void TextureStore::addLazy(const std::string& name, TextureInfo size, Painter paint, bool passing, Resources* resources) {
    // A texture made from an earlier picture of this name goes first, so the next get() paints
    // with the new painter.
    if (auto it = textures_.find(name); it != textures_.end()) {
        SDL_DestroyTexture(it->second.texture);
        textures_.erase(it);
    }
    lazy_[name] = {std::move(paint), passing, false, 0};
    ++generation_;
    if (resources) resources->addTexture(name, size);
}

// Looks among finished textures, then lazy pictures, then sized ones at their registered size;
// null means there is nothing to draw.
SDL_Texture* TextureStore::get(const std::string& name) const {
    if (auto it = textures_.find(name); it != textures_.end()) {
        if (it->second.lazy) it->second.lazy->lastDrawn = frame_;
        return it->second.texture;
    }
    auto l = lazy_.find(name);
    if (l == lazy_.end()) {
        auto sized = sized_.find(name);
        return sized == sized_.end() ? nullptr : paintedAt(sized->second, sized->second.w, sized->second.h);
    }
    if (l->second.failed) return nullptr;
    SDL_Surface* s = l->second.paint();
    SDL_Texture* t = s ? upload(s) : nullptr;
    if (!t) {
        // Tried once: a picture that cannot be made is drawn as missing.
        l->second.failed = true;
        Log::write("cannot make texture " + name);
        return nullptr;
    }
    l->second.lastDrawn = frame_;
    // Keeps a pointer to the lazy record, so records in lazy_ must not move while the texture
    // lives.
    textures_[name] = {t, &l->second};
    return t;
}

// Meant to run once a frame, after drawing, since it may destroy textures got from get(). It
// sweeps on every 60th call only, so an idle picture can last somewhat longer than kKeepFrames.
void TextureStore::endFrame() {
    ++frame_;
    if (frame_ % 60 != 0) return;
    for (auto it = textures_.begin(); it != textures_.end();) {
        const Lazy* l = it->second.lazy;
        // Only passing pictures go; their lazy record stays, so the next get() paints them again.
        if (l && l->passing && l->lastDrawn + kKeepFrames < frame_) {
            SDL_DestroyTexture(it->second.texture);
            it = textures_.erase(it);
        } else {
            ++it;
        }
    }
}

int loadTableArtwork(Fonts& fonts, TextureStore& store, Resources& resources) {
    // Cards paint when first shown, at their size: none before the table is.
    for (auto& [name, paint] : cardPainters(fonts)) store.addSized(name, kCardPictureW, kCardPictureH, 48.0f / 72.0f, paint, &resources);
    // Shown only beside the map on a wide window: painted then, once.
    store.addSized("Textures/VelmarkGraphics/scenery", kSceneryW, kSceneryH, 0, [](int w, int h) { return paintScenery(w, h); }, &resources);
    // A picture that cannot be made is logged when first drawn.
    for (auto& p : otherPictures(fonts)) store.addLazy(p.name, p.size, std::move(p.paint), false, &resources);
    // The lazy pictures are registered with passing false, so endFrame() leaves them alone. No
    // painter has run by now, so there is no failure to count.
    return 0;
}

} // namespace plat
