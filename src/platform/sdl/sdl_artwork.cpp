#include "platform/sdl/sdl_artwork.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/log.h"

namespace plat {

Fonts::Fonts(std::string dir) : dir_(std::move(dir)) {
    if (!TTF_WasInit()) ttfStarted_ = TTF_Init() == 0;
}

Fonts::~Fonts() {
    for (auto& [k, f] : fonts_)
        if (f) TTF_CloseFont(f);
    if (ttfStarted_) TTF_Quit();
}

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

TTF_Font* Fonts::get(int pixels, bool bold) {
    pixels = std::max(4, pixels);
    auto key = std::make_pair(pixels, bold);
    if (auto it = fonts_.find(key); it != fonts_.end()) return it->second;
    std::string p = dir_ + (bold ? "/DejaVuSans-Bold.ttf" : "/DejaVuSans.ttf");
    TTF_Font* f = TTF_OpenFont(p.c_str(), pixels);
    if (!f) Log::write("cannot open font " + p + ": " + TTF_GetError());
    fonts_[key] = f;
    return f;
}

std::string generatedCardName(int cardNum) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "Textures/Cards/card_%02d", cardNum);
    return buf;
}

namespace {

constexpr int kCardW = 135, kCardH = 190;

SDL_Surface* newSurface(int w, int h) {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);
    if (s) SDL_FillRect(s, nullptr, SDL_MapRGBA(s->format, 0, 0, 0, 0));
    return s;
}

void putPixel(SDL_Surface* s, int x, int y, SDL_Color c) {
    if (x < 0 || y < 0 || x >= s->w || y >= s->h) return;
    auto* row = reinterpret_cast<Uint32*>(static_cast<uint8_t*>(s->pixels) + y * s->pitch);
    row[x] = SDL_MapRGBA(s->format, c.r, c.g, c.b, c.a);
}

bool insideRound(int x, int y, int rx, int ry, int w, int h, int r) {
    int lx = x - rx, ly = y - ry;
    if (lx < 0 || ly < 0 || lx >= w || ly >= h) return false;
    int cx = lx < r ? r : (lx >= w - r ? w - r - 1 : lx);
    int cy = ly < r ? r : (ly >= h - r ? h - r - 1 : ly);
    int dx = lx - cx, dy = ly - cy;
    return dx * dx + dy * dy <= r * r;
}

void roundRect(SDL_Surface* s, int x, int y, int w, int h, int r, SDL_Color c) {
    SDL_LockSurface(s);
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
        auto* src = reinterpret_cast<Uint32*>(static_cast<uint8_t*>(s->pixels) + y * s->pitch);
        auto* dst = reinterpret_cast<Uint32*>(static_cast<uint8_t*>(out->pixels) + (s->h - 1 - y) * out->pitch);
        for (int x = 0; x < s->w; ++x) dst[s->w - 1 - x] = src[x];
    }
    SDL_UnlockSurface(out);
    SDL_UnlockSurface(s);
    return out;
}

const char* kSuitGlyphs[] = {"\u2666", "\u2665", "\u2660", "\u2663"};
const char* kRanks[] = {"A", "2", "3", "4", "5", "6", "7", "8", "9", "10", "J", "Q", "K"};

SDL_Surface* paintFace(Fonts& fonts, int suit, int rank) {
    SDL_Surface* s = newSurface(kCardW, kCardH);
    if (!s) return nullptr;
    roundRect(s, 0, 0, kCardW, kCardH, 12, {90, 90, 90, 255});
    roundRect(s, 2, 2, kCardW - 4, kCardH - 4, 10, {252, 252, 248, 255});
    SDL_Color ink = suit < 2 ? SDL_Color{200, 24, 36, 255} : SDL_Color{22, 22, 28, 255};
    const char* glyph = kSuitGlyphs[suit];

    // The corner index, then the same corner turned for the opposite side.
    // It is painted on a band across the top left, wide enough for "10"
    // and its suit side by side, as high as the strip a fan leaves in view.
    constexpr int kCornerW = kCardW * 2 / 3, kCornerH = 50;
    SDL_Surface* corner = newSurface(kCornerW, kCornerH);
    if (corner) {
        // Rank and suit side by side in the top strip, the part of a
        // covered card a fanned column leaves in view.
        TTF_Font* rankFont = fonts.get(rank == 10 ? 30 : 36, true);
        int rankW = 0;
        if (rankFont) TTF_SizeUTF8(rankFont, kRanks[rank - 1], &rankW, nullptr);
        text(corner, rankFont, kRanks[rank - 1], ink, 8, 23, 0.0f);
        text(corner, fonts.get(30), glyph, ink, 8 + rankW + 2, 23, 0.0f);
        SDL_SetSurfaceBlendMode(corner, SDL_BLENDMODE_BLEND);
        SDL_BlitSurface(corner, nullptr, s, nullptr);
        if (SDL_Surface* t = turned(corner)) {
            SDL_SetSurfaceBlendMode(t, SDL_BLENDMODE_BLEND);
            SDL_Rect opposite{kCardW - kCornerW, kCardH - kCornerH, kCornerW, kCornerH};
            SDL_BlitSurface(t, nullptr, s, &opposite);
            SDL_FreeSurface(t);
        }
        SDL_FreeSurface(corner);
    }
    if (rank >= 11) {
        roundRect(s, 40, 45, 55, 100, 6, suit < 2 ? SDL_Color{250, 226, 226, 255} : SDL_Color{226, 230, 242, 255});
        text(s, fonts.get(52, true), kRanks[rank - 1], ink, kCardW / 2, 80);
        text(s, fonts.get(40), glyph, ink, kCardW / 2, 122);
    } else {
        text(s, fonts.get(rank == 1 ? 86 : 64), glyph, ink, kCardW / 2, kCardH / 2);
    }
    return s;
}

SDL_Surface* paintBack(SDL_Color base, SDL_Color line) {
    SDL_Surface* s = newSurface(kCardW, kCardH);
    if (!s) return nullptr;
    roundRect(s, 0, 0, kCardW, kCardH, 12, {245, 245, 245, 255});
    roundRect(s, 6, 6, kCardW - 12, kCardH - 12, 8, base);
    SDL_LockSurface(s);
    for (int y = 10; y < kCardH - 10; ++y)
        for (int x = 10; x < kCardW - 10; ++x)
            if ((x + y) % 14 == 0 || (x - y + 1000) % 14 == 0) putPixel(s, x, y, line);
    SDL_UnlockSurface(s);
    return s;
}

SDL_Surface* paintPlace(Fonts& fonts, SDL_Color edge, SDL_Color fill, const std::string& mark) {
    SDL_Surface* s = newSurface(kCardW, kCardH);
    if (!s) return nullptr;
    roundRect(s, 0, 0, kCardW, kCardH, 12, edge);
    roundRect(s, 4, 4, kCardW - 8, kCardH - 8, 9, fill);
    if (!mark.empty()) text(s, fonts.get(72, true), mark, edge, kCardW / 2, kCardH / 2);
    return s;
}

// Top transparent, bottom black: the fade above a page's bottom buttons.
SDL_Surface* paintFade() {
    SDL_Surface* s = newSurface(4, 64);
    if (!s) return nullptr;
    SDL_LockSurface(s);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 4; ++x) putPixel(s, x, y, {0, 0, 0, static_cast<Uint8>(y * 255 / 63)});
    SDL_UnlockSurface(s);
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
    roundRect(s, d, 0, d, d, d / 2, edge);
    roundRect(s, d + 8, 8, d - 16, d - 16, d / 2 - 8, kind == 0 ? SDL_Color{230, 215, 190, 255} : face);
    if (kind != 0) {
        SDL_Color crown = kind == 2 ? SDL_Color{170, 120, 20, 255} : SDL_Color{120, 120, 130, 255};
        SDL_Rect base{d + 30, 56, 36, 10};
        SDL_FillRect(s, &base, SDL_MapRGBA(s->format, crown.r, crown.g, crown.b, 255));
        for (int k = 0; k < 3; ++k) {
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

std::vector<Painting> paintTableArtwork(Fonts& fonts) {
    std::vector<Painting> out;
    for (int n = 0; n < 52; ++n) out.push_back({generatedCardName(n), paintFace(fonts, n / 13, n % 13 + 1)});
    out.push_back({"Textures/hide5", paintBack({30, 70, 160, 255}, {120, 160, 230, 255})});
    out.push_back({"Textures/back_04", paintBack({160, 30, 40, 255}, {230, 130, 130, 255})});
    out.push_back({"Textures/card_placeholder", paintPlace(fonts, {255, 255, 255, 110}, {0, 0, 0, 40}, "")});
    out.push_back({"Textures/card_placeholder_restart", paintPlace(fonts, {255, 255, 255, 140}, {0, 0, 0, 40}, "\u21bb")});
    out.push_back({"Textures/frame_inset", paintPlace(fonts, {0, 0, 0, 90}, {0, 40, 10, 90}, "")});
    out.push_back({"Textures/frame_inset_blank", paintPlace(fonts, {0, 0, 0, 60}, {0, 0, 0, 30}, "")});
    // The immediate-mode pages' button face and bottom fade.
    SDL_Surface* button = newSurface(64, 64);
    if (button) roundRect(button, 0, 0, 64, 64, 14, {56, 115, 204, 255});
    out.push_back({"guiButtonTexture", button});
    out.push_back({"guiTransparentBottomTexture", paintFade()});
    // (The trophy screen's castles are the map's, painted when first drawn.)
    static const char* badges[] = {"badge_coin_empty", "badge_coin_silver", "badge_coin_gold"};
    for (int k = 0; k < 3; ++k) out.push_back({std::string("Textures/VelmarkGraphics/") + badges[k], paintTrophyBadge(k)});
    out.push_back({"gamePaused", paintPaused(fonts)});
    SDL_Surface* parchment = newSurface(4, 4);
    if (parchment) SDL_FillRect(parchment, nullptr, SDL_MapRGBA(parchment->format, 246, 236, 214, 255));
    out.push_back({"Textures/VelmarkGraphics/trophy_background", parchment});
    // The win panel's pictures.
    out.push_back({"Textures/WinGraphics/beams", paintBeams()});
    out.push_back({"Textures/WinGraphics/star", paintStar(fonts)});
    out.push_back({"Textures/WinGraphics/win_top_badge", paintBadge(fonts, {196, 140, 30, 255}, {240, 190, 60, 255})});
    // The challenge panel's buttons and gem icons.
    out.push_back({"Textures/DailyChallenge/grid_button_item_locked_short", paintTile(fonts, 160, {78, 84, 104, 255}, "\u2715", {130, 136, 156, 255})});
    out.push_back({"Textures/Dialogs/current_day_item_crown", paintTile(fonts, 160, {240, 190, 60, 255}, "\u265b", {255, 255, 255, 255})});
    out.push_back({"Textures/DailyChallenge/grid_button_item_not_selected", paintTile(fonts, 160, {245, 245, 250, 255}, "", {0, 0, 0, 0})});
    out.push_back({"Textures/DailyChallenge/GemsAward/unlocked_check_gems_icon", paintTile(fonts, 64, {60, 190, 100, 255}, "\u2714", {255, 255, 255, 255})});
    out.push_back({"Textures/DailyChallenge/GemsAward/gems_locked_icon", paintTile(fonts, 64, {100, 106, 128, 255}, "\u25c6", {160, 166, 190, 255})});
    out.push_back({"Textures/WinGraphics/win_top_badge_silver", paintBadge(fonts, {130, 140, 155, 255}, {200, 208, 220, 255})});
    return out;
}

TextureStore::~TextureStore() {
    for (auto& [n, e] : textures_) SDL_DestroyTexture(e.texture);
}

SDL_Texture* TextureStore::upload(SDL_Surface* surface) const {
    SDL_Texture* t = SDL_CreateTextureFromSurface(renderer_, surface);
    SDL_FreeSurface(surface);
    if (t) SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
    return t;
}

bool TextureStore::add(const std::string& name, SDL_Surface* surface, Resources* resources) {
    if (!surface) return false;
    int w = surface->w, h = surface->h;
    SDL_Texture* t = upload(surface);
    if (!t) return false;
    lazy_.erase(name);
    if (auto it = textures_.find(name); it != textures_.end()) SDL_DestroyTexture(it->second.texture);
    textures_[name] = {t, nullptr};
    ++generation_;
    if (resources) resources->addTexture(name, {w, h});
    return true;
}

void TextureStore::addLazy(const std::string& name, TextureInfo size, Painter paint, bool passing, Resources* resources) {
    if (auto it = textures_.find(name); it != textures_.end()) {
        SDL_DestroyTexture(it->second.texture);
        textures_.erase(it);
    }
    lazy_[name] = {std::move(paint), passing, false, 0};
    ++generation_;
    if (resources) resources->addTexture(name, size);
}

SDL_Texture* TextureStore::get(const std::string& name) const {
    if (auto it = textures_.find(name); it != textures_.end()) {
        if (it->second.lazy) it->second.lazy->lastDrawn = frame_;
        return it->second.texture;
    }
    auto l = lazy_.find(name);
    if (l == lazy_.end() || l->second.failed) return nullptr;
    SDL_Surface* s = l->second.paint();
    SDL_Texture* t = s ? upload(s) : nullptr;
    if (!t) {
        // Tried once: a picture that cannot be made is drawn as missing.
        l->second.failed = true;
        Log::write("cannot make texture " + name);
        return nullptr;
    }
    l->second.lastDrawn = frame_;
    textures_[name] = {t, &l->second};
    return t;
}

void TextureStore::endFrame() {
    ++frame_;
    if (frame_ % 60 != 0) return;
    for (auto it = textures_.begin(); it != textures_.end();) {
        const Lazy* l = it->second.lazy;
        if (l && l->passing && l->lastDrawn + kKeepFrames < frame_) {
            SDL_DestroyTexture(it->second.texture);
            it = textures_.erase(it);
        } else {
            ++it;
        }
    }
}

int loadTableArtwork(Fonts& fonts, TextureStore& store, Resources& resources) {
    int failed = 0;
    for (auto& p : paintTableArtwork(fonts))
        if (!store.add(p.name, p.surface, &resources)) {
            Log::write("cannot make texture " + p.name);
            ++failed;
        }
    return failed;
}

} // namespace plat
