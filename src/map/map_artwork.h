#pragma once
#include <string>
#include <utility>
#include <vector>

#include "platform/engine.h"

// The pictures the map names, with their sizes: the front end paints them,
// the headless engine only knows their sizes.
std::vector<std::pair<std::string, plat::TextureInfo>> mapTextures();
void registerMapTextures(plat::Resources& resources);
std::string castleTextureName(int velmarkNumber, bool open);
