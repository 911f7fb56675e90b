#pragma once
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/engine.h"

struct SDL_Renderer;
struct SDL_Surface;
struct SDL_Texture;
typedef struct _TTF_Font TTF_Font;

namespace plat {

#ifndef SOL_FONT_DIR
#define SOL_FONT_DIR "/usr/share/fonts/truetype/dejavu"
#endif

// DejaVu faces by pixel size, opened on first use.
class Fonts {
public:
    explicit Fonts(std::string dir = SOL_FONT_DIR);
    ~Fonts();
    Fonts(const Fonts&) = delete;
    Fonts& operator=(const Fonts&) = delete;
    // False with a message when the font files cannot be read.
    bool ok(std::string* error) const;
    TTF_Font* get(int pixels, bool bold = false);
    std::string regularPath() const { return dir_ + "/DejaVuSans.ttf"; }

private:
    std::string dir_;
    std::map<std::pair<int, bool>, TTF_Font*> fonts_;
    bool ttfStarted_ = false;
};

// One generated picture: its resource name and pixels (RGBA32, owned).
struct Painting {
    std::string name;
    SDL_Surface* surface = nullptr;
};

// Every picture the table names, drawn at start-up: the 52 faces in sheet
// order (diamonds, hearts, spades, clubs; ace to king), the two backs and
// the pile placeholders, and the statistics pages' button and fade. The
// caller frees the surfaces.
std::vector<Painting> paintTableArtwork(Fonts& fonts);
std::string generatedCardName(int cardNum);

// A picture that paints at any size, w x h pixels (the caller frees it).
using SizedPainter = std::function<SDL_Surface*(int w, int h)>;
// The card pictures (faces, backs, pile frames) by name: painted at the
// size they are shown, so a card is as sharp in a 4K window as at 720p.
std::vector<std::pair<std::string, SizedPainter>> cardPainters(Fonts& fonts);
// The card pictures' size when nothing asks for another: their registered size.
constexpr int kCardPictureW = 135, kCardPictureH = 190;

// Textures by resource name, owned.
class TextureStore {
public:
    explicit TextureStore(SDL_Renderer* r) : renderer_(r) {}
    ~TextureStore();
    TextureStore(const TextureStore&) = delete;
    TextureStore& operator=(const TextureStore&) = delete;
    // Uploads the surface (freed here) and registers its size with the resources.
    bool add(const std::string& name, SDL_Surface* surface, Resources* resources);
    // A picture painted (surface owned by the store) and uploaded only when
    // first drawn; its size is registered now. A passing one is let go of
    // once it has not been drawn for a while, and painted again when needed.
    using Painter = std::function<SDL_Surface*()>;
    void addLazy(const std::string& name, TextureInfo size, Painter paint, bool passing, Resources* resources);
    // A picture painted on first use at the size it is shown: `aspect` wide
    // per unit of the shown height (cards), or, with an aspect of 0, at the
    // shown rectangle itself (at most 1024 pixels a side); w x h is the size
    // registered and given where no size is known.
    void addSized(const std::string& name, int w, int h, float aspect, SizedPainter paint, Resources* resources);
    SDL_Texture* get(const std::string& name) const;
    // The picture for a shown size in pixels: a sized one painted for it.
    SDL_Texture* get(const std::string& name, float shownHeight, float shownWidth = 0) const;
    // A frame was drawn: passing pictures not drawn for kKeepFrames drawn frames go.
    void endFrame();
    static constexpr uint64_t kKeepFrames = 180;
    // Textures uploaded now.
    size_t size() const { return textures_.size() + paintedSizes(); }
    // Sized pictures painted so far, over all sizes.
    size_t paintedSizes() const;
    // Counts the pictures given by add(): a frame drawn after one may differ
    // though the scene names the same pictures.
    uint64_t generation() const { return generation_; }

private:
    struct Lazy {
        Painter paint;
        bool passing = false;
        mutable bool failed = false;
        mutable uint64_t lastDrawn = 0;
    };
    struct Entry {
        SDL_Texture* texture = nullptr;
        const Lazy* lazy = nullptr;
    };
    struct Sized {
        SizedPainter paint;
        int w = 0, h = 0;
        float aspect = 1;
        // Most recent first; a picture keeps its last two sizes (a resize
        // paints anew, and a window going back finds the old one).
        struct Made {
            int w, h;
            SDL_Texture* texture;
        };
        std::list<Made> made;
    };
    SDL_Texture* upload(SDL_Surface* surface) const;
    SDL_Texture* paintedAt(Sized& s, int w, int h) const;

    SDL_Renderer* renderer_;
    std::map<std::string, Lazy> lazy_;
    mutable std::map<std::string, Entry> textures_;
    mutable std::map<std::string, Sized> sized_;
    uint64_t frame_ = 0;
    uint64_t generation_ = 0;
};

// Registers the table's artwork, each picture painted and uploaded when
// first drawn; returns how many pictures failed now (none: a picture that
// cannot be made is logged when drawn).
int loadTableArtwork(Fonts& fonts, TextureStore& store, Resources& resources);

} // namespace plat
