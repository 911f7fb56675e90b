#pragma once
#include <vector>

#include "platform/sdl/sdl_artwork.h"

namespace plat {

// The level map's pictures by resource name ("Textures/VelmarkGraphics/...",
// the win badges); the caller frees the surfaces.
std::vector<Painting> paintMapArtwork(Fonts& fonts);
// Registers them with the store, each painted when first drawn; returns how
// many failed (none can before they are drawn).
int loadMapArtwork(Fonts& fonts, TextureStore& store, Resources& resources);

} // namespace plat
