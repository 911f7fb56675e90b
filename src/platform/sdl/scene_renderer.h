#pragma once
#include <cstdint>
#include <list>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "platform/canvas.h"
#include "platform/engine.h"

struct SDL_Renderer;
struct SDL_Texture;

namespace plat {

class Fonts;
class TextureStore;

// A world sprite as drawn: centre and size in window pixels (origin top
// left), turned by angle degrees clockwise on screen.
struct WorldQuad {
    const SceneObject* object = nullptr;
    std::string texture;
    Color color;
    float cx = 0, cy = 0, w = 0, h = 0;
    float angle = 0;
    float z = 0;
};

// World sprites back to front: larger z first, so a smaller z lies in front.
std::vector<WorldQuad> worldQuads(const Scene& scene, const Camera& camera);

using UiLayout = CanvasFit;

// An interface object as drawn: its rectangle in window pixels.
struct UiItem {
    SceneObject* object = nullptr;
    Rect rect;        // top-left origin
    float textPixels = 0;
};

// Active interface objects in drawing order (later ones on top).
std::vector<UiItem> uiItems(const Scene& scene, const UiLayout& layout);

// What a press at a window pixel meets: the topmost button, toggle or
// input field, or a panel that swallows it (blocked), or nothing.
struct UiHit {
    SceneObject* target = nullptr;
    bool blocked = false;
};
UiHit uiHitTest(const std::vector<UiItem>& items, Vec2 px);

// Everything the world and interface draw of a frame depends on, as bytes:
// two frames with the same key draw the same pixels.
// With `itemStarts`, where each interface item's bytes begin, and after the
// last one where they end (one more than the items).
void appendFrameKey(std::vector<uint8_t>& key, const std::vector<WorldQuad>& world, const std::vector<UiItem>& ui,
                    const SceneObject* focused, std::vector<size_t>* itemStarts = nullptr);

// The text without its colour marks ("<color=#f7ce46>7</color>" draws "7").
std::string stripColorTags(const std::string& s);

// Draws the world and the interface with SDL_Renderer.
class SceneRenderer {
public:
    SceneRenderer(SDL_Renderer* r, Fonts& fonts, TextureStore& textures) : renderer_(r), fonts_(fonts), textures_(textures) {}
    ~SceneRenderer();
    SceneRenderer(const SceneRenderer&) = delete;
    SceneRenderer& operator=(const SceneRenderer&) = delete;

    void drawWorld(const Scene& scene, const Camera& camera) { drawWorld(worldQuads(scene, camera)); }
    void drawWorld(const std::vector<WorldQuad>& quads);
    // `hovered`: the control under the pointer, drawn lighter.
    void drawUi(const std::vector<UiItem>& items, const SceneObject* focused, const SceneObject* hovered = nullptr);
    size_t cachedTexts() const { return texts_.size(); }
    // The window pixels an interface item covers when drawn: its rectangle
    // and its text's, which may reach past it.
    Rect itemBounds(const UiItem& item);
    // The bounds of the items the last drawUi() drew, in its order.
    const std::vector<Rect>& drawnBounds() const { return bounds_; }

private:
    SDL_Texture* textTexture(const std::string& s, int pixels, Color c, int wrap, int* w, int* h);
    // A text's texture and where it is drawn in r; null when nothing is drawn.
    SDL_Texture* placeText(const std::string& s, const Text& t, Rect r, float pixels, bool wrap, Rect& at);
    void drawText(const std::string& s, const Text& t, Rect r, float pixels, bool wrap);
    void fillRect(Rect r, Color c);
    void frameRect(Rect r, Color c);

    SDL_Renderer* renderer_;
    Fonts& fonts_;
    TextureStore& textures_;
    struct Cached {
        SDL_Texture* tex;
        int w, h;
        std::list<std::tuple<std::string, int, uint32_t, int>>::iterator use;
    };
    using Key = std::tuple<std::string, int, uint32_t, int>;
    std::map<Key, Cached> texts_;
    std::list<Key> order_; // most recent first
    std::vector<Rect> bounds_;
};

} // namespace plat
