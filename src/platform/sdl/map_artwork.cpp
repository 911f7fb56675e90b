// The level map's pictures, each painted when first drawn: markers, path pieces, a
// castle per velmark (in colour when open, grey when not), the parchment and
// footer behind the path, the celebration's beams and star, the win badges.
#include "platform/sdl/map_artwork.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

#include "platform/log.h"

namespace plat {

namespace {

// Channels are plain ints from 0 to 255, so the painters can add, subtract and multiply them
// without wrapping. Three values in braces give an opaque colour.
struct Rgba {
    int r, g, b, a = 255;
};

// A new, fully clear surface that the caller owns, or null when SDL cannot create it; the painters
// hand that null on to their own caller.
SDL_Surface* canvas(int w, int h) {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);
    if (s) SDL_FillRect(s, nullptr, SDL_MapRGBA(s->format, 0, 0, 0, 0));
    return s;
}

// lround() of a value from 0 to 255.5: halves away from zero, as lround.
inline int roundHalfUp(float v) {
    // The cast cuts towards zero, so this holds for values from 0 up: 2.4 gives 2 and 2.5 gives 3.
    int i = static_cast<int>(v);
    return v - static_cast<float>(i) >= 0.5f ? i + 1 : i;
}

// Source-over blend of one pixel. The canvases are RGBA32: bytes r, g, b, a.
// An opaque source replaces the pixel; a clear one leaves it.
inline void blendAt(uint8_t* px, Rgba c, float cover) {
    // Coverage from a soft edge scales the colour's own alpha, so the rest of the blend deals with
    // one number.
    float sa = std::clamp(static_cast<float>(c.a) / 255.0f * cover, 0.0f, 1.0f);
    if (sa >= 1.0f) {
        px[0] = static_cast<uint8_t>(c.r);
        px[1] = static_cast<uint8_t>(c.g);
        px[2] = static_cast<uint8_t>(c.b);
        px[3] = 255;
        return;
    }
    if (sa <= 0.0f) return;
    float da = static_cast<float>(px[3]) / 255.0f;
    // Colours are stored without alpha multiplied in, so the mix is weighted by both alphas and
    // divided by the result's alpha. White at half cover on opaque black gives 127.5, rounded to
    // 128; on a clear pixel it stays 255 and just the alpha drops. The early return for sa <= 0
    // keeps oa above zero.
    float oa = sa + da * (1 - sa);
    auto mix = [&](int sc, int dc) { return static_cast<uint8_t>(roundHalfUp((static_cast<float>(sc) * sa + static_cast<float>(dc) * da * (1 - sa)) / oa)); };
    px[0] = mix(c.r, px[0]);
    px[1] = mix(c.g, px[1]);
    px[2] = mix(c.b, px[2]);
    px[3] = static_cast<uint8_t>(roundHalfUp(oa * 255));
}

// Rows are stepped by pitch, which is in bytes and may be larger than four times the width.
inline uint8_t* pixelRow(SDL_Surface* s, int y) { return static_cast<uint8_t*>(s->pixels) + y * s->pitch; }

void blend(SDL_Surface* s, int x, int y, Rgba c, float cover = 1) {
    if (x < 0 || y < 0 || x >= s->w || y >= s->h) return;
    blendAt(pixelRow(s, y) + x * 4, c, cover);
}

// Whole pixels from floor(x0) to ceil(x1), row by row.
void fillRect(SDL_Surface* s, float x0, float y0, float x1, float y1, Rgba c) {
    int fromY = std::max(0, static_cast<int>(std::floor(y0))), toY = std::min(s->h, static_cast<int>(std::ceil(y1)));
    int fromX = std::max(0, static_cast<int>(std::floor(x0))), toX = std::min(s->w, static_cast<int>(std::ceil(x1)));
    // A rectangle wholly left or right of the canvas leaves the range empty or reversed, and
    // std::fill must not be given a reversed one.
    if (fromX >= toX) return;
    for (int y = fromY; y < toY; ++y) {
        uint8_t* px = pixelRow(s, y) + fromX * 4;
        if (c.a >= 255) {
            // An opaque colour needs no blending, so whole pixels are written at once. SDL_MapRGBA
            // packs them in the surface's own byte order.
            Uint32 v = SDL_MapRGBA(s->format, static_cast<Uint8>(c.r), static_cast<Uint8>(c.g), static_cast<Uint8>(c.b), 255);
            std::fill(reinterpret_cast<Uint32*>(px), reinterpret_cast<Uint32*>(px) + (toX - fromX), v);
        } else {
            for (int x = fromX; x < toX; ++x, px += 4) blendAt(px, c, 1);
        }
    }
}

// Filled ellipse with a soft one-pixel edge.
void ellipse(SDL_Surface* s, float cx, float cy, float rx, float ry, Rgba c) {
    // Converts the relative distance below into pixels. On a flat ellipse the smaller radius sets
    // the softness all the way round.
    const float edge = std::min(rx, ry);
    // One pixel more than the radius on each side leaves room for the soft edge, clipped to the
    // canvas.
    int fromY = std::max(0, static_cast<int>(cy - ry - 1)), toY = std::min(s->h - 1, static_cast<int>(cy + ry + 1));
    int fromX = std::max(0, static_cast<int>(cx - rx - 1)), toX = std::min(s->w - 1, static_cast<int>(cx + rx + 1));
    for (int y = fromY; y <= toY; ++y) {
        float dy = (static_cast<float>(y) + 0.5f - cy) / ry;
        float dy2 = dy * dy;
        uint8_t* row = pixelRow(s, y);
        for (int x = fromX; x <= toX; ++x) {
            float dx = (static_cast<float>(x) + 0.5f - cx) / rx;
            float d = std::sqrt(dx * dx + dy2);
            // d is 1 on the outline, where cover is one half. With both radii 10, a pixel centre
            // 9.5 away is fully covered and one 10.5 away is untouched.
            float cover = std::clamp((1 - d) * edge + 0.5f, 0.0f, 1.0f);
            if (cover > 0) blendAt(row + x * 4, c, cover);
        }
    }
}

// Filled polygon (even-odd), vertices in pixels.
void polygon(SDL_Surface* s, const std::vector<std::pair<float, float>>& v, Rgba c) {
    float minY = 1e9f, maxY = -1e9f;
    for (auto& p : v) {
        minY = std::min(minY, p.second);
        maxY = std::max(maxY, p.second);
    }
    std::vector<float> xs;
    for (int y = static_cast<int>(minY); y <= static_cast<int>(maxY); ++y) {
        // Each row is sampled once, through the middle of its pixels.
        float fy = static_cast<float>(y) + 0.5f;
        xs.clear();
        for (size_t i = 0; i < v.size(); ++i) {
            auto a = v[i], b = v[(i + 1) % v.size()];
            // One end of each edge is included and the other left out, so a corner where the
            // outline passes on up or down counts once and the crossings stay in pairs. Horizontal
            // edges match neither case, which also keeps the division below from having a zero
            // divisor.
            if ((a.second <= fy && b.second > fy) || (b.second <= fy && a.second > fy))
                xs.push_back(a.first + (fy - a.second) / (b.second - a.second) * (b.first - a.first));
        }
        std::sort(xs.begin(), xs.end());
        // The inside lies between the first and second crossing, the third and fourth, and so on.
        // fillRect widens each span to whole pixels, so polygons have hard edges, and clips
        // whatever lies off the canvas.
        for (size_t i = 0; i + 1 < xs.size(); i += 2) fillRect(s, xs[i], static_cast<float>(y), xs[i + 1], static_cast<float>(y + 1), c);
    }
}

void text(SDL_Surface* s, TTF_Font* font, const std::string& t, Rgba c, int x, int y) {
    // Without a font the picture is still made, just without its lettering.
    if (!font) return;
    SDL_Surface* g = TTF_RenderUTF8_Blended(font, t.c_str(), SDL_Color{static_cast<Uint8>(c.r), static_cast<Uint8>(c.g), static_cast<Uint8>(c.b), 255});
    if (!g) return;
    // x and y name the centre of the text, not its corner.
    SDL_Rect r{x - g->w / 2, y - g->h / 2, g->w, g->h};
    SDL_BlitSurface(g, nullptr, s, &r);
    SDL_FreeSurface(g);
}

Rgba grey(Rgba c) {
    int l = (c.r * 30 + c.g * 59 + c.b * 11) / 100;
    // Squeezes brightness into 90 to 175, so a closed castle keeps its light and dark parts
    // without black or white: 0 gives 90, and 255 gives 90 + 85.
    l = 90 + l / 3;
    return {l, l, l, c.a};
}

Rgba hsv(float h, float sat, float val) {
    // The hue is in degrees and must not be negative; callers reduce it modulo 360. hp is the
    // sixth of the colour circle it falls in, c the strongest channel's share and x the second
    // one's. Hue 47, saturation 0.35 and value 0.85 give 216, 200, 140.
    float c = val * sat, hp = std::fmod(h, 360.0f) / 60.0f, x = c * (1 - std::fabs(std::fmod(hp, 2.0f) - 1));
    float r = 0, g = 0, b = 0;
    if (hp < 1) { r = c; g = x; } else if (hp < 2) { r = x; g = c; } else if (hp < 3) { g = c; b = x; }
    else if (hp < 4) { g = x; b = c; } else if (hp < 5) { r = x; b = c; } else { r = c; b = x; }
    float m = val - c;
    return {static_cast<int>((r + m) * 255), static_cast<int>((g + m) * 255), static_cast<int>((b + m) * 255)};
}

void crown(SDL_Surface* s, float cx, float cy, float w, Rgba fill, Rgba rim) {
    float h = w * 0.62f, x0 = cx - w / 2, y1 = cy + h / 2, y0 = cy - h / 2;
    std::vector<std::pair<float, float>> v = {{x0, y1}, {x0, y0 + h * 0.15f}, {x0 + w * 0.25f, y0 + h * 0.55f}, {cx, y0},
                                              {x0 + w * 0.75f, y0 + h * 0.55f}, {x0 + w, y0 + h * 0.15f}, {x0 + w, y1}};
    std::vector<std::pair<float, float>> outer;
    // The same outline, 12 percent larger about the centre. Painted first, it shows as a rim
    // around the fill.
    for (auto [x, y] : v) outer.push_back({cx + (x - cx) * 1.12f, cy + (y - cy) * 1.12f});
    polygon(s, outer, rim);
    polygon(s, v, fill);
    // A ball on each tip; the middle tip stands higher than the outer two, hence the test against
    // cx.
    for (float px : {x0, cx, x0 + w}) ellipse(s, px, px == cx ? y0 : y0 + h * 0.15f, w * 0.07f, w * 0.07f, rim);
    fillRect(s, x0, y1 - h * 0.2f, x0 + w, y1, rim);
}

// One marker: a round plaque 70 x 54.
SDL_Surface* marker(Fonts& fonts, int kind) {
    SDL_Surface* s = canvas(70, 54);
    if (!s) return s;
    Rgba shadow{60, 40, 20, 110};
    // Painted first and set off by one pixel right and three down, so that a sliver shows below
    // the plaque. A kind outside 0 to 3 would get nothing but this shadow.
    ellipse(s, 36, 29, 30, 23, shadow);
    switch (kind) {
    case 0: // current: a bright plaque, the number is drawn over it
        ellipse(s, 35, 26, 30, 23, {160, 90, 20});
        ellipse(s, 35, 26, 26, 19, {255, 236, 170});
        ellipse(s, 35, 22, 20, 11, {255, 250, 225, 150});
        break;
    case 1: // locked: grey stone with a padlock
        ellipse(s, 35, 26, 30, 23, {90, 90, 96});
        ellipse(s, 35, 26, 26, 19, {150, 150, 158});
        ellipse(s, 35, 20, 7, 8, {70, 70, 76});
        // The plaque's own grey over the dark ellipse leaves a ring, the shackle; the body painted
        // next hides its lower part.
        ellipse(s, 35, 20, 4, 5, {150, 150, 158});
        fillRect(s, 26, 22, 44, 36, {70, 70, 76});
        ellipse(s, 35, 28, 2.2f, 2.2f, {190, 190, 196});
        break;
    case 2: // silver crown
        ellipse(s, 35, 26, 30, 23, {110, 116, 128});
        ellipse(s, 35, 26, 26, 19, {214, 220, 232});
        crown(s, 35, 27, 32, {235, 240, 250}, {120, 126, 140});
        break;
    case 3: // gold crown
        ellipse(s, 35, 26, 30, 23, {150, 96, 10});
        ellipse(s, 35, 26, 26, 19, {250, 206, 70});
        crown(s, 35, 27, 32, {255, 226, 90}, {168, 104, 12});
        break;
    }
    (void)fonts;
    return s;
}

// Castle of velmark n: its own colour, towers and banner; grey when closed.
SDL_Surface* castle(Fonts& fonts, int n, bool open) {
    SDL_Surface* s = canvas(420, 320);
    if (!s) return s;
    // 47 shares no factor with 360, so the hues of castles 1 to 50 all differ. The roof takes the
    // opposite hue, 180 degrees on, and the flag steps by 83, which shares none either.
    Rgba stone = hsv(static_cast<float>((n * 47) % 360), 0.35f, 0.85f);
    Rgba dark = hsv(static_cast<float>((n * 47) % 360), 0.45f, 0.55f);
    Rgba roof = hsv(static_cast<float>((n * 47 + 180) % 360), 0.75f, 0.75f);
    Rgba flag = hsv(static_cast<float>((n * 83) % 360), 0.85f, 0.95f);
    if (!open) {
        stone = grey(stone);
        dark = grey(dark);
        roof = grey(roof);
        flag = grey(flag);
    }
    // Hill.
    ellipse(s, 210, 330, 230, 70, open ? Rgba{96, 150, 70} : Rgba{130, 130, 130});
    // Gives 2 to 4 towers: castle 1 has 3, castle 2 has 4, castle 3 has 2. At least two are
    // needed, as the spacing below divides by towers - 1.
    int towers = 2 + n % 3;
    // span is the distance between the first and last tower centres, 420 - 80 - 58 = 282. Three
    // towers therefore stand at x 69, 210 and 351.
    float tw = 58, left = 40, span = 420 - 2 * left - tw;
    // Wall with battlements and a gate.
    fillRect(s, 70, 150, 350, 285, stone);
    // Seven merlons, 22 wide and 40 apart, reach two pixels into the wall so no gap shows.
    for (int i = 0; i < 7; ++i) fillRect(s, 74 + i * 40.0f, 132, 96 + i * 40.0f, 152, stone);
    // The ellipse's upper half is the gate's arch; the rectangle below covers its lower half and
    // runs to the foot of the wall.
    ellipse(s, 210, 240, 34, 34, dark);
    fillRect(s, 176, 240, 244, 285, dark);
    for (int i = 0; i < towers; ++i) {
        float cx = left + tw / 2 + span * static_cast<float>(i) / static_cast<float>(towers - 1);
        // A smaller top is a taller tower. The remainder varies the heights and the middle tower
        // gains 30: castle 1 gets tops at 81, 65 and 53.
        float top = 95 - static_cast<float>((n + i * 3) % 4) * 14 - (i == towers / 2 ? 30 : 0);
        fillRect(s, cx - tw / 2, top, cx + tw / 2, 285, stone);
        // A dark strip down the left side gives the tower depth.
        fillRect(s, cx - tw / 2, top, cx - tw / 2 + 6, 285, dark);
        polygon(s, {{cx - tw / 2 - 8, top + 2}, {cx, top - 60}, {cx + tw / 2 + 8, top + 2}}, roof);
        fillRect(s, cx - 1.5f, top - 90, cx + 1.5f, top - 58, dark);
        polygon(s, {{cx + 1.5f, top - 90}, {cx + 30, top - 81}, {cx + 1.5f, top - 72}}, flag);
        ellipse(s, cx, top + 40, 8, 12, dark);
    }
    // The velmark's number on a shield over the gate.
    ellipse(s, 210, 185, 30, 30, open ? Rgba{250, 214, 80} : Rgba{200, 200, 200});
    ellipse(s, 210, 185, 25, 25, open ? Rgba{120, 40, 30} : Rgba{110, 110, 110});
    // Two digits take a smaller font to stay within the shield.
    text(s, fonts.get(n >= 10 ? 28 : 34, true), std::to_string(n), {255, 255, 255}, 210, 185);
    return s;
}

SDL_Surface* parchment() {
    SDL_Surface* s = canvas(520, 900);
    if (!s) return s;
    for (int y = 0; y < 900; ++y) {
        const float wave = std::sin(static_cast<float>(y) * 0.05f);
        for (int x = 0; x < 520; ++x) {
            // Distance in pixels to the nearest side of the sheet.
            float e = std::min({static_cast<float>(x), static_cast<float>(519 - x), static_cast<float>(y), static_cast<float>(899 - y)});
            // The rim colour fades into the sheet over 40 pixels: 20 pixels in, the red channel is
            // halfway between 196 and 238, at 217, before the grain.
            float edge = std::clamp(e / 40.0f, 0.0f, 1.0f);
            // The grain is a sum of sines, at most 7 up or down, so the sheet comes out the same
            // each time it is painted.
            float n = std::sin(static_cast<float>(x) * 0.11f + wave * 2) * 4 +
                      std::sin(static_cast<float>(y) * 0.07f + static_cast<float>(x) * 0.02f) * 3;
            int v = static_cast<int>(n);
            Rgba c{std::clamp(238 + v, 0, 255), std::clamp(222 + v, 0, 255), std::clamp(178 + v, 0, 255), 255};
            Rgba rim{196, 160, 104, 255};
            Rgba m{static_cast<int>(rim.r + (c.r - rim.r) * edge), static_cast<int>(rim.g + (c.g - rim.g) * edge),
                   static_cast<int>(rim.b + (c.b - rim.b) * edge), 255};
            // True along all four sides, not just at the corners: the outer two pixels stay clear.
            bool corner = e < 2;
            if (!corner) blend(s, x, y, m);
        }
    }
    return s;
}

SDL_Surface* footer() {
    SDL_Surface* s = canvas(520, 90);
    if (!s) return s;
    // The points at x 30 and 490 cut a notch into each ribbon end; the plank painted next covers
    // everything between them.
    polygon(s, {{0, 10}, {30, 45}, {0, 80}, {520, 80}, {490, 45}, {520, 10}}, {110, 60, 30});
    fillRect(s, 30, 6, 490, 84, {140, 78, 40});
    // A light strip along the top and a dark one along the bottom make the plank look raised.
    fillRect(s, 30, 6, 490, 12, {176, 108, 60});
    fillRect(s, 30, 78, 490, 84, {90, 46, 20});
    return s;
}

SDL_Surface* heart() {
    SDL_Surface* s = canvas(110, 100);
    if (!s) return s;
    Rgba pink{236, 70, 120};
    ellipse(s, 33, 35, 26, 26, pink);
    ellipse(s, 77, 35, 26, 26, pink);
    // Fills the space between the two lobes and draws them down to the point at the bottom.
    polygon(s, {{9, 45}, {55, 95}, {101, 45}, {55, 30}}, pink);
    ellipse(s, 30, 28, 9, 6, {255, 200, 220, 200});
    return s;
}

SDL_Surface* beams() {
    SDL_Surface* s = canvas(450, 450);
    if (!s) return s;
    for (int i = 0; i < 12; ++i) {
        // Twelve beams, 30 degrees apart and 0.16 radians, about 9 degrees, wide. Their length of
        // 320 is just over the 318 pixels from centre to corner, so they reach the edge in every
        // direction; polygon() clips the rest.
        float a0 = static_cast<float>(i) * 3.14159265f / 6, a1 = a0 + 0.16f;
        polygon(s, {{225, 225}, {225 + std::cos(a0) * 320, 225 + std::sin(a0) * 320}, {225 + std::cos(a1) * 320, 225 + std::sin(a1) * 320}},
                {255, 240, 160, 120});
    }
    ellipse(s, 225, 225, 70, 70, {255, 250, 200, 110});
    return s;
}

SDL_Surface* star(int size, Rgba fill) {
    SDL_Surface* s = canvas(size, size);
    if (!s) return s;
    std::vector<std::pair<float, float>> v;
    float c = static_cast<float>(size) / 2;
    for (int i = 0; i < 10; ++i) {
        // Starts straight up, since y grows downwards, and turns 36 degrees a step.
        float a = -3.14159265f / 2 + static_cast<float>(i) * 3.14159265f / 5;
        // Even steps are tips and odd ones the notches between them, at 0.42 of the tip's radius.
        // The factor 0.95 leaves a small margin to the canvas edge.
        float r = (i % 2 ? 0.42f : 1.0f) * c * 0.95f;
        v.push_back({c + std::cos(a) * r, c + std::sin(a) * r});
    }
    polygon(s, v, fill);
    return s;
}

SDL_Surface* badge(bool gold) {
    SDL_Surface* s = canvas(300, 300);
    if (!s) return s;
    Rgba rim = gold ? Rgba{168, 104, 12} : Rgba{110, 116, 128};
    Rgba fill = gold ? Rgba{250, 206, 70} : Rgba{214, 220, 232};
    // The smaller ellipse on top leaves an 18 pixel ring of rim colour.
    ellipse(s, 150, 150, 140, 140, rim);
    ellipse(s, 150, 150, 122, 122, fill);
    crown(s, 150, 155, 150, gold ? Rgba{255, 230, 110} : Rgba{240, 244, 252}, rim);
    return s;
}

// One picture of the map: its name, size and painter; a passing one (a
// castle: one shows at a time) need not stay painted.
struct MapPicture {
    // The size is given apart from the painter so that it is known before anything is painted; it
    // must match the painter's canvas. Each call of paint makes a new surface, or null on failure.
    std::string name;
    TextureInfo size;
    std::function<SDL_Surface*()> paint;
    bool passing = false;
};

SDL_Surface* connectorVertical() {
    SDL_Surface* v = canvas(14, 30);
    if (v) {
        ellipse(v, 7, 8, 5, 5, {170, 120, 60});
        ellipse(v, 7, 22, 5, 5, {170, 120, 60});
    }
    return v;
}

SDL_Surface* connectorHorizontal() {
    SDL_Surface* h = canvas(40, 14);
    if (h) {
        for (float x : {8.0f, 20.0f, 32.0f}) ellipse(h, x, 7, 5, 5, {170, 120, 60});
    }
    return h;
}

// Laurel wings either side of the last marker: the way into the castle.
SDL_Surface* connectorCastle() {
    SDL_Surface* c = canvas(110, 40);
    if (c) {
        for (int i = 0; i < 4; ++i) {
            // Four leaves climb inwards from (6, 30) to (24, 9), each with a mirror image at 110 -
            // dx.
            float dx = 6.0f + static_cast<float>(i) * 6, dy = 30.0f - static_cast<float>(i) * 7;
            ellipse(c, dx, dy, 7, 4, {90, 150, 60});
            ellipse(c, 110 - dx, dy, 7, 4, {90, 150, 60});
        }
        polygon(c, {{55, 0}, {65, 14}, {45, 14}}, {250, 206, 70});
    }
    return c;
}

// The one table behind both functions below. The marker and castle painters hold fonts by
// reference, so it must still exist whenever one of them runs.
std::vector<MapPicture> mapPictures(Fonts& fonts) {
    std::vector<MapPicture> out;
    const std::string g = "Textures/VelmarkGraphics/";
    // The order must match the kinds in marker(), as the index is passed on as the kind.
    static const char* const markers[] = {"marker_current", "marker_locked", "marker_silver", "marker_gold"};
    for (int k = 0; k < 4; ++k) out.push_back({g + markers[k], {70, 54}, [&fonts, k] { return marker(fonts, k); }});
    out.push_back({g + "connector_vertical", {14, 30}, connectorVertical});
    out.push_back({g + "connector_horizontal", {40, 14}, connectorHorizontal});
    out.push_back({g + "connector_castle", {110, 40}, connectorCastle});
    // An open and a closed picture for each of 50 numbers, all marked as passing.
    for (int n = 1; n <= 50; ++n) {
        out.push_back({g + "Castles/FullColor/castle_" + std::to_string(n) + "_on", {420, 320}, [&fonts, n] { return castle(fonts, n, true); }, true});
        out.push_back({g + "Castles/GrayedOut/castle_" + std::to_string(n) + "_off", {420, 320}, [&fonts, n] { return castle(fonts, n, false); }, true});
    }
    out.push_back({g + "parchment", {520, 900}, parchment});
    out.push_back({g + "footer", {520, 90}, footer});
    out.push_back({g + "heart", {110, 100}, heart});
    out.push_back({g + "beams", {450, 450}, beams});
    out.push_back({g + "star", {90, 90}, [] { return star(90, {255, 224, 80}); }});
    out.push_back({"Textures/WinGraphics/win_top_badge", {300, 300}, [] { return badge(true); }});
    out.push_back({"Textures/WinGraphics/win_top_badge_silver", {300, 300}, [] { return badge(false); }});
    return out;
}

} // namespace

std::vector<Painting> paintMapArtwork(Fonts& fonts) {
    std::vector<Painting> out;
    // Paints everything at once, the hundred castles included. An entry's surface is null when its
    // canvas could not be made.
    for (auto& p : mapPictures(fonts)) out.push_back({p.name, p.paint()});
    return out;
}

int loadMapArtwork(Fonts& fonts, TextureStore& store, Resources& resources) {
    // Painted when first drawn: the first frame shows one castle of the hundred.
    for (auto& p : mapPictures(fonts)) store.addLazy(p.name, p.size, std::move(p.paint), p.passing, &resources);
    return 0;
}

} // namespace plat
