/*
 * Turns a scene into flat lists in window pixels and paints them with SDL. worldQuads() and
 * uiItems() settle geometry and order, so later steps only walk the lists, forwards to paint and
 * backwards to find what a press meets. appendFrameKey() writes the same lists as bytes that can
 * be compared between frames. SceneRenderer draws them, with pictures from the TextureStore and
 * rendered text from its own cache. The lists hold plain pointers to scene objects and must be
 * used before the scene frees them.
 */
#include "platform/sdl/scene_renderer.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/sdl/sdl_artwork.h"

namespace plat {

namespace {
constexpr float kDeg = std::numbers::pi_v<float> / 180.0f;
constexpr size_t kTextCacheSize = 256;

uint8_t byte(float v) { return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255)); }
uint32_t packColor(Color c) { return (uint32_t{byte(c.r)} << 24) | (uint32_t{byte(c.g)} << 16) | (uint32_t{byte(c.b)} << 8) | byte(c.a); }

// Appends o and then its children, so a child is drawn over its parent and a whole subtree lies
// under the next sibling. An inactive or destroyed object takes its subtree with it.
void collectUi(SceneObject& o, const UiLayout& l, std::vector<UiItem>& out) {
    if (!o.active || o.destroyed()) return;
    Vec3 p = o.worldPosition();
    Vec3 s = o.worldScale();
    Vec2 c = l.toPixels({p.x, p.y});
    // A turn about y shows as a horizontal squash; an item turned away (a
    // card's back) is not drawn.
    float ry = 0;
    for (const SceneObject* a = &o; a; a = a->parent()) ry += a->rotation.y;
    float turn = std::cos(ry * kDeg);
    // The small margin keeps an item turned exactly 90 degrees, whose cosine comes out a hair
    // below zero in float; it stays in the list with almost no width. Returning here drops the
    // children too.
    if (turn < -1e-4f) return;
    float w = o.size.x * std::abs(s.x) * l.scale * std::abs(turn), h = o.size.y * std::abs(s.y) * l.scale;
    out.push_back({&o, {c.x - w / 2, c.y - h / 2, w, h}, (o.text ? o.text->fontSize : 0) * std::abs(s.y) * l.scale});
    std::vector<SceneObject*> kids;
    for (auto& k : o.children()) kids.push_back(k.get());
    std::stable_sort(kids.begin(), kids.end(), [](SceneObject* a, SceneObject* b) { return a->sortOrder < b->sortOrder; });
    for (auto* k : kids) collectUi(*k, l, out);
}

bool interactive(const SceneObject* o) {
    if (o->button) return o->button->interactable;
    if (o->toggle) return o->toggle->interactable;
    return o->inputField.has_value();
}
} // namespace

std::vector<WorldQuad> worldQuads(const Scene& scene, const Camera& camera) {
    std::vector<WorldQuad> out;
    float upp = camera.unitsPerPixel();
    scene.visitActive([&](const SceneObject& o) {
        if (o.layer != Layer::World || !o.sprite || !o.sprite->visible || o.sprite->texture.empty()) return;
        // Rotations add up along the parents; a sprite turned away from the
        // camera (its back showing) is not drawn, as a one-sided card.
        Vec3 rot = o.rotation;
        for (const SceneObject* a = o.parent(); a; a = a->parent()) rot += a->rotation;
        float turn = std::cos(rot.y * kDeg);
        if (turn < -1e-4f) return;
        Vec3 p = o.worldPosition();
        // Beyond the far plane nothing is drawn: cards parked out of play
        // wait there.
        float depth = p.z - camera.position.z;
        if (depth > camera.farClip) return;
        Vec3 s = o.worldScale();
        float hw = o.hitArea ? o.hitArea->width : 1, hh = o.hitArea ? o.hitArea->height : 1;
        Vec3 sc = camera.worldToScreen(p);
        WorldQuad q;
        q.object = &o;
        q.texture = o.sprite->texture;
        q.color = o.sprite->color;
        // A turn about y shows as a horizontal squash.
        q.w = std::abs(s.x * hw) / upp * std::abs(turn);
        q.h = std::abs(s.y * hh) / upp;
        q.cx = sc.x;
        // Camera screen heights count up from the bottom, window pixels down from the top: on a
        // screen 960 high, 200 becomes 760.
        q.cy = static_cast<float>(camera.screenHeight) - sc.y;
        q.angle = -rot.z;
        q.z = p.z;
        out.push_back(q);
    });
    // Sprites at the same z keep the scene's visiting order, so overlapping ones do not swap from
    // frame to frame.
    std::stable_sort(out.begin(), out.end(), [](const WorldQuad& a, const WorldQuad& b) { return a.z > b.z; });
    return out;
}


std::vector<UiItem> uiItems(const Scene& scene, const UiLayout& layout) {
    std::vector<UiItem> out;
    std::vector<SceneObject*> roots;
    for (auto& r : scene.roots())
        if (r->layer == Layer::UI) roots.push_back(r.get());
    std::stable_sort(roots.begin(), roots.end(), [](SceneObject* a, SceneObject* b) { return a->sortOrder < b->sortOrder; });
    for (auto* r : roots) collectUi(*r, layout, out);
    return out;
}

// Tries items from the topmost down, with `items` in the order uiItems() gives. Items without area
// cannot be hit, yet a modal one among them still ends the search.
UiHit uiHitTest(const std::vector<UiItem>& items, Vec2 px) {
    for (auto it = items.rbegin(); it != items.rend(); ++it) {
        const UiItem& i = *it;
        if (i.rect.width > 0 && i.rect.height > 0 && i.rect.contains(px)) {
            // Ends the search with neither a target nor a block, so the press counts as meeting no
            // interface at all, even with other items beneath.
            if (i.object->passThrough) return {};
            // A press on a label or icon belongs to the nearest control above it in the tree, so a
            // button's caption works as the button. The walk stops where the parents leave the UI
            // layer.
            for (SceneObject* o = i.object; o && o->layer == Layer::UI; o = o->parent())
                if (interactive(o)) return {o, false};
            if (i.object->image && i.object->image->raycastTarget && i.object->image->color.a > 0.01f) return {nullptr, true};
        }
        // Below a dialog nothing takes a press; its own parts come later in
        // drawing order and so were tried above.
        if (i.object->modal) return {nullptr, true};
    }
    return {};
}

namespace {
// Writes values as raw bytes, so only types without padding or pointers may go through the
// template; strings and colours have overloads of their own, which win over it.
struct KeyWriter {
    std::vector<uint8_t>& out;
    template <class T> void put(const T& v) {
        const auto* b = reinterpret_cast<const uint8_t*>(&v);
        out.insert(out.end(), b, b + sizeof(T));
    }
    void put(const std::string& s) {
        // The length goes first, so that "ab" followed by "c" and "a" followed by "bc" give
        // different bytes.
        put(s.size());
        out.insert(out.end(), s.begin(), s.end());
    }
    void put(const Color& c) {
        put(c.r);
        put(c.g);
        put(c.b);
        put(c.a);
    }
};
} // namespace

// Appends to what the key already holds, so the offsets in itemStarts count from the start of the
// whole key. Anything further that drawing takes from an object has to be written here as well.
void appendFrameKey(std::vector<uint8_t>& key, const std::vector<WorldQuad>& world, const std::vector<UiItem>& ui,
                    const SceneObject* focused, std::vector<size_t>* itemStarts) {
    KeyWriter k{key};
    k.put(world.size());
    // z is left out because it acts only through the order of the quads, which the key follows.
    for (const WorldQuad& q : world) {
        k.put(q.texture);
        k.put(q.color);
        k.put(q.cx);
        k.put(q.cy);
        k.put(q.w);
        k.put(q.h);
        k.put(q.angle);
    }
    k.put(ui.size());
    if (itemStarts) itemStarts->clear();
    for (const UiItem& i : ui) {
        if (itemStarts) itemStarts->push_back(key.size());
        const SceneObject& o = *i.object;
        k.put(i.rect.x);
        k.put(i.rect.y);
        k.put(i.rect.width);
        k.put(i.rect.height);
        k.put(i.textPixels);
        // One bit per fact, with all eight in use: a focused password field with an image gives 1
        // + 4 + 64 + 128 = 197. The low bits also tell which fields follow.
        uint8_t parts = (o.image ? 1 : 0) | (o.toggle ? 2 : 0) | (o.inputField ? 4 : 0) | (o.text ? 8 : 0) |
                        (o.button && !o.button->interactable ? 16 : 0) | (o.toggle && o.toggle->isOn ? 32 : 0) |
                        (&o == focused ? 64 : 0) | (o.inputField && o.inputField->isPassword ? 128 : 0);
        k.put(parts);
        if (o.image) {
            k.put(o.image->texture);
            k.put(o.image->color);
        }
        if (o.inputField) {
            k.put(o.inputField->text);
            k.put(o.inputField->placeholder);
        }
        if (o.text) {
            k.put(o.text->text);
            k.put(o.text->color);
            k.put(o.text->alignment);
        }
    }
    if (itemStarts) itemStarts->push_back(key.size());
}

// The SDL renderer must still exist here, since SDL frees a renderer's textures along with it.
SceneRenderer::~SceneRenderer() {
    for (auto& [k, c] : texts_) SDL_DestroyTexture(c.tex);
}

void SceneRenderer::fillRect(Rect r, Color c) {
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
    SDL_SetRenderDrawColor(renderer_, byte(c.r), byte(c.g), byte(c.b), byte(c.a));
    SDL_FRect f{r.x, r.y, r.width, r.height};
    SDL_RenderFillRectF(renderer_, &f);
}

void SceneRenderer::frameRect(Rect r, Color c) {
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
    SDL_SetRenderDrawColor(renderer_, byte(c.r), byte(c.g), byte(c.b), byte(c.a));
    SDL_FRect f{r.x, r.y, r.width, r.height};
    SDL_RenderDrawRectF(renderer_, &f);
}

void SceneRenderer::drawWorld(const std::vector<WorldQuad>& quads) {
    for (const WorldQuad& q : quads) {
        SDL_Texture* t = textures_.get(q.texture, q.h);
        SDL_FRect dst{q.cx - q.w / 2, q.cy - q.h / 2, q.w, q.h};
        if (!t) {
            fillRect({dst.x, dst.y, dst.w, dst.h}, {1, 0, 1, 0.6f});
            continue;
        }
        // Colour and alpha modulation stay on the shared texture, so they are set before each
        // copy; otherwise one sprite's tint would carry over to the next that uses the picture.
        SDL_SetTextureColorMod(t, byte(q.color.r), byte(q.color.g), byte(q.color.b));
        SDL_SetTextureAlphaMod(t, byte(q.color.a));
        SDL_RenderCopyExF(renderer_, t, nullptr, &dst, q.angle, nullptr, SDL_FLIP_NONE);
    }
}

// Returns a texture the cache owns: use it before asking for another text, which may evict it. w
// and h hold its size in pixels and count only when the result is not null.
SDL_Texture* SceneRenderer::textTexture(const std::string& s, int pixels, Color c, int wrap, int* w, int* h) {
    Key key{s, pixels, packColor(c), wrap};
    if (auto it = texts_.find(key); it != texts_.end()) {
        // splice() moves the entry to the front without copying it, so the iterator kept in `use`
        // stays valid.
        order_.splice(order_.begin(), order_, it->second.use);
        *w = it->second.w;
        *h = it->second.h;
        return it->second.tex;
    }
    TTF_Font* f = fonts_.get(pixels);
    if (!f) return nullptr;
    SDL_Color col{byte(c.r), byte(c.g), byte(c.b), 255};
    SDL_Surface* surf = wrap > 0 ? TTF_RenderUTF8_Blended_Wrapped(f, s.c_str(), col, static_cast<Uint32>(wrap))
                                 : TTF_RenderUTF8_Blended(f, s.c_str(), col);
    if (!surf) return nullptr;
    SDL_Texture* tex = SDL_CreateTextureFromSurface(renderer_, surf);
    *w = surf->w;
    *h = surf->h;
    SDL_FreeSurface(surf);
    if (!tex) return nullptr;
    // Room is made before inserting: at 256 entries the one at the back, used longest ago, goes.
    // order_ and texts_ must hold the same keys, since the lookup of order_.back() is not checked.
    while (texts_.size() >= kTextCacheSize) {
        auto old = texts_.find(order_.back());
        SDL_DestroyTexture(old->second.tex);
        texts_.erase(old);
        order_.pop_back();
    }
    order_.push_front(key);
    texts_[key] = {tex, *w, *h, order_.begin()};
    return tex;
}

// "<color=#rrggbb>text</color>": the text in that colour.
// Colour marks inside a text ("defeat <color=#f7ce46>1</color> silver"):
// the text without them, in the text's own colour.
std::string stripColorTags(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size();) {
        if (s.compare(i, 7, "<color=") == 0 || s.compare(i, 8, "</color>") == 0) {
            size_t end = s.find('>', i);
            // A mark that never closes swallows the rest: "7<color=#f" gives "7".
            if (end == std::string::npos) break;
            i = end + 1;
            continue;
        }
        out += s[i++];
    }
    return out;
}

// A colour mark's value: "#rrggbb", "#rrggbbaa" or one of the common names.
static bool markColor(const std::string& v, Color& c) {
    static const struct { const char* name; unsigned rgb; } names[] = {
        {"white", 0xffffff}, {"black", 0x000000}, {"red", 0xff0000},   {"green", 0x008000},  {"blue", 0x0000ff},
        {"yellow", 0xffff00}, {"orange", 0xffa500}, {"grey", 0x808080}, {"gray", 0x808080},  {"silver", 0xc0c0c0},
        {"cyan", 0x00ffff},  {"aqua", 0x00ffff},  {"magenta", 0xff00ff}, {"lime", 0x00ff00}, {"purple", 0x800080},
        {"brown", 0xa52a2a}, {"navy", 0x000080},  {"teal", 0x008080},  {"maroon", 0x800000}, {"olive", 0x808000}};
    unsigned rgb = 0;
    float a = c.a;
    if (!v.empty() && v[0] == '#' && (v.size() == 7 || v.size() == 9)) {
        unsigned long n = 0;
        for (size_t i = 1; i < v.size(); ++i) {
            char ch = v[i];
            int d = ch >= '0' && ch <= '9' ? ch - '0' : ch >= 'a' && ch <= 'f' ? ch - 'a' + 10 : ch >= 'A' && ch <= 'F' ? ch - 'A' + 10 : -1;
            if (d < 0) return false;
            n = n * 16 + static_cast<unsigned long>(d);
        }
        if (v.size() == 9) {
            // "#ff000080" reads as 0xff000080: the low byte 0x80 gives an alpha of about 0.5, and
            // the shift leaves 0xff0000.
            a = static_cast<float>(n & 0xff) / 255;
            n >>= 8;
        }
        rgb = static_cast<unsigned>(n);
    } else {
        auto it = std::find_if(std::begin(names), std::end(names), [&](const auto& e) { return v == e.name; });
        if (it == std::end(names)) return false;
        rgb = it->rgb;
    }
    c.r = static_cast<float>((rgb >> 16) & 0xff) / 255;
    c.g = static_cast<float>((rgb >> 8) & 0xff) / 255;
    c.b = static_cast<float>(rgb & 0xff) / 255;
    c.a = a;
    return true;
}

// A whole label in one colour mark: its text and colour.
static bool richColor(const std::string& s, std::string& inner, Color& c) {
    static const std::string open = "<color=", close = "</color>";
    // The least is 7 + 8 + 2 = 17 characters, room for a one-letter value and its '>'. It also
    // keeps the subtractions of lengths from running below zero.
    if (s.size() < open.size() + close.size() + 2 || s.compare(0, open.size(), open) != 0 ||
        s.compare(s.size() - close.size(), close.size(), close) != 0)
        return false;
    size_t end = s.find('>', open.size());
    if (end == std::string::npos || end + 1 > s.size() - close.size()) return false;
    // "<color=red>Win</color>" has 22 characters and its first '>' at 10, so this takes 22 - 8 -
    // 10 - 1 = 3 characters from 11 on: "Win".
    std::string body = s.substr(end + 1, s.size() - close.size() - end - 1);
    // Only one mark: "<color=a>x</color> <color=b>y</color>" is not one colour.
    if (body.find("<color=") != std::string::npos || body.find(close) != std::string::npos) return false;
    Color mark = c;
    if (!markColor(s.substr(open.size(), end - open.size()), mark)) return false;
    c = mark;
    inner = body;
    return true;
}

// Finds a text's texture and place without drawing it; itemBounds() and drawText() both go through
// here, so the bounds match what is drawn.
SDL_Texture* SceneRenderer::placeText(const std::string& text, const Text& style, Rect r, float pixels, bool wrap, Rect& at) {
    std::string inner;
    Text colored = style;
    bool rich = richColor(text, inner, colored.color);
    if (!rich && text.find("<color=") != std::string::npos) inner = stripColorTags(text);
    const std::string& s = rich || !inner.empty() ? inner : text;
    const Text& t = rich ? colored : style;
    if (s.empty() || pixels < 2) return nullptr;
    int w = 0, h = 0;
    int wrapWidth = wrap && r.width > 0 ? static_cast<int>(r.width) : 0;
    SDL_Texture* tex = textTexture(s, static_cast<int>(std::lround(pixels)), t.color, wrapWidth, &w, &h);
    if (!tex) return nullptr;
    SDL_SetTextureAlphaMod(tex, byte(t.color.a));
    float cx = r.x + r.width / 2, cy = r.y + r.height / 2;
    float x = cx - static_cast<float>(w) / 2;
    // In a rectangle at 100 and 200 wide, a text 60 wide starts at 100 when left, 170 when centred
    // and 240 when right. Without a width it starts or ends at the point itself.
    if (t.alignment < 0) x = r.width > 0 ? r.x : cx;
    else if (t.alignment > 0) x = r.width > 0 ? r.x + r.width - static_cast<float>(w) : cx - static_cast<float>(w);
    at = {x, cy - static_cast<float>(h) / 2, static_cast<float>(w), static_cast<float>(h)};
    return tex;
}

void SceneRenderer::drawText(const std::string& text, const Text& style, Rect r, float pixels, bool wrap) {
    Rect at;
    SDL_Texture* tex = placeText(text, style, r, pixels, wrap, at);
    if (!tex) return;
    SDL_FRect dst{at.x, at.y, at.width, at.height};
    SDL_RenderCopyF(renderer_, tex, nullptr, &dst);
}

namespace {
Rect unite(Rect a, Rect b) {
    float x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
    float x1 = std::max(a.x + a.width, b.x + b.width), y1 = std::max(a.y + a.height, b.y + b.height);
    return {x0, y0, x1 - x0, y1 - y0};
}
} // namespace

// Follows drawUi()'s choice of text, style, size and wrapping; a change in one has to be made in
// the other. The texts it looks up are then in the cache when drawUi() draws them.
Rect SceneRenderer::itemBounds(const UiItem& item) {
    const SceneObject& o = *item.object;
    Rect r = item.rect, b = r;
    // A toggle without a size draws its box around its point.
    if (o.toggle && r.width <= 0) b = unite(b, {r.x - 20, r.y - 20, 40, 40});
    Rect at;
    if (o.inputField) {
        std::string shown = o.inputField->isPassword ? std::string(o.inputField->text.size(), '*') : o.inputField->text;
        // In the colour drawUi() draws it in: the same cached text.
        Text style{"", 0, {0.1f, 0.1f, 0.1f, 1}, -1};
        if (shown.empty()) {
            shown = o.inputField->placeholder;
            style.color = {0.5f, 0.5f, 0.5f, 1};
        }
        if (placeText(shown, style, {r.x + 8, r.y, r.width - 16, r.height}, r.height * 0.5f, false, at)) b = unite(b, at);
    }
    if (o.text && placeText(o.text->text, *o.text, r, item.textPixels, r.width > 0, at)) b = unite(b, at);
    return b;
}

void SceneRenderer::drawUi(const std::vector<UiItem>& items, const SceneObject* focused, const SceneObject* hovered) {
    bounds_.clear();
    for (const UiItem& i : items) {
        bounds_.push_back(itemBounds(i));
        const SceneObject& o = *i.object;
        Rect r = i.rect;
        if (o.image) {
            // Asks for the picture at the rectangle's size; with no name or no picture the item
            // gets a plain fill in the image's colour.
            SDL_Texture* t = o.image->texture.empty() ? nullptr : textures_.get(o.image->texture, r.height, r.width);
            if (t && r.width > 0) {
                const Color& c = o.image->color;
                SDL_SetTextureColorMod(t, byte(c.r), byte(c.g), byte(c.b));
                SDL_SetTextureAlphaMod(t, byte(c.a));
                SDL_FRect dst{r.x, r.y, r.width, r.height};
                SDL_RenderCopyF(renderer_, t, nullptr, &dst);
            } else if (r.width > 0) {
                Color c = o.image->color;
                if (o.button && !o.button->interactable) c.a *= 0.5f;
                fillRect(r, c);
            }
        }
        if (o.toggle) {
            Rect box = r.width > 0 ? r : Rect{r.x - 20, r.y - 20, 40, 40};
            float side = std::min(box.width, box.height);
            Rect sq{box.x, box.y + (box.height - side) / 2, side, side};
            fillRect(sq, {1, 1, 1, 0.9f});
            frameRect(sq, {0.1f, 0.1f, 0.1f, 1});
            // 0.22 + 0.56 + 0.22 make up the whole side, so the mark sits in the middle: 8.8 in
            // and 22.4 wide on a side of 40.
            if (o.toggle->isOn) fillRect({sq.x + side * 0.22f, sq.y + side * 0.22f, side * 0.56f, side * 0.56f}, {0.15f, 0.55f, 0.25f, 1});
        }
        if (o.inputField) {
            if (!o.image && r.width > 0) fillRect(r, {1, 1, 1, 0.95f});
            if (&o == focused) frameRect(r, {0.2f, 0.45f, 0.9f, 1});
            std::string shown = o.inputField->isPassword ? std::string(o.inputField->text.size(), '*') : o.inputField->text;
            Text style{"", 0, {0.1f, 0.1f, 0.1f, 1}, -1};
            if (shown.empty()) {
                shown = o.inputField->placeholder;
                style.color = {0.5f, 0.5f, 0.5f, 1};
            }
            drawText(shown, style, {r.x + 8, r.y, r.width - 16, r.height}, r.height * 0.5f, false);
        }
        if (o.text) drawText(o.text->text, *o.text, r, i.textPixels, r.width > 0);
        // The hover state: the control's face lit, under its own text.
        if (&o == hovered && r.width > 0 && !(o.button && !o.button->interactable)) {
            fillRect(r, {1, 1, 1, 0.18f});
            frameRect(r, {1, 1, 1, 0.7f});
        }
    }
}

} // namespace plat
