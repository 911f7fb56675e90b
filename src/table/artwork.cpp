/*
 * Names the textures the table draws with, gives each its pixel size, and adds to the engine's
 * resources those whose names are not there yet, so registering a second time changes nothing.
 */
#include "table/artwork.h"

#include <cstdio>

#include "table/frame_marker.h"

// The number is padded to two digits: 7 gives "Textures/Cards/card_07" and 51 gives
// "Textures/Cards/card_51".
std::string cardSpriteName(int cardNum) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "Textures/Cards/card_%02d", cardNum);
    return buf;
}

std::vector<std::pair<std::string, plat::TextureInfo>> tableTextures() {
    std::vector<std::pair<std::string, plat::TextureInfo>> out;
    for (int i = 0; i < 52; ++i) out.push_back({cardSpriteName(i), {135, 190}});
    for (const char* n : {"Textures/hide5", "Textures/back_04"}) out.push_back({n, {135, 190}});
    for (const char* n : {"Textures/card_placeholder_restart", "Textures/card_placeholder", "Textures/frame_inset_blank",
                          "Textures/frame_inset"})
        out.push_back({n, {135, 190}});
    out.push_back({kMarkerTexture, {4, 4}});
    return out;
}

void registerTableTextures(plat::Resources& resources) {
    for (auto& [name, info] : tableTextures())
        if (!resources.hasTexture(name)) resources.addTexture(name, info);
}
