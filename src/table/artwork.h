#pragma once
#include <string>
#include <utility>
#include <vector>

#include "platform/engine.h"

// Every texture the table refers to by name, with its pixel size. The front
// end draws pixels for each; the headless engine only knows the names.
std::vector<std::pair<std::string, plat::TextureInfo>> tableTextures();
// Name of card picture n of the sheet (diamonds ace..king, hearts, spades, clubs).
std::string cardSpriteName(int cardNum);
void registerTableTextures(plat::Resources& resources);
