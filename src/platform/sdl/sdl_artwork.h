#pragma once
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
    // A picture painted on first use at the size it is shown: `aspect` wide
    // per unit of the shown height (cards), or, with an aspect of 0, at the
    // shown rectangle itself (at most 1024 pixels a side); w x h is the size
    // registered and given where no size is known.
    void addSized(const std::string& name, int w, int h, float aspect, SizedPainter paint, Resources* resources);
    SDL_Texture* get(const std::string& name) const;
    // The picture for a shown size in pixels: a sized one painted for it.
    SDL_Texture* get(const std::string& name, float shownHeight, float shownWidth = 0) const;
    size_t size() const { return textures_.size() + sized_.size(); }
    // Sized pictures painted so far, over all sizes.
    size_t paintedSizes() const;

private:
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
    SDL_Texture* paintedAt(Sized& s, int w, int h) const;
    SDL_Renderer* renderer_;
    std::map<std::string, SDL_Texture*> textures_;
    mutable std::map<std::string, Sized> sized_;
};

// Paints and uploads the table's artwork; returns how many pictures failed.
int loadTableArtwork(Fonts& fonts, TextureStore& store, Resources& resources);

} // namespace plat
