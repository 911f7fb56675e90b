#pragma once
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

// Textures by resource name, owned.
class TextureStore {
public:
    explicit TextureStore(SDL_Renderer* r) : renderer_(r) {}
    ~TextureStore();
    TextureStore(const TextureStore&) = delete;
    TextureStore& operator=(const TextureStore&) = delete;
    // Uploads the surface (freed here) and registers its size with the resources.
    bool add(const std::string& name, SDL_Surface* surface, Resources* resources);
    SDL_Texture* get(const std::string& name) const;
    size_t size() const { return textures_.size(); }

private:
    SDL_Renderer* renderer_;
    std::map<std::string, SDL_Texture*> textures_;
};

// Paints and uploads the table's artwork; returns how many pictures failed.
int loadTableArtwork(Fonts& fonts, TextureStore& store, Resources& resources);

} // namespace plat
