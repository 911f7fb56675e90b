/*
 * Lists the name and size of each map picture, castles included, and registers with the resources
 * those that are not there yet.
 */
#include "map/map_artwork.h"

#include "map/county_info.h"

// The number is 1-based, unlike the index into countyInfo(): 3 with open false gives
// ".../GrayedOut/castle_3_off".
std::string castleTextureName(int velmarkNumber, bool open) {
    return open ? "Textures/VelmarkGraphics/Castles/FullColor/castle_" + std::to_string(velmarkNumber) + "_on"
                : "Textures/VelmarkGraphics/Castles/GrayedOut/castle_" + std::to_string(velmarkNumber) + "_off";
}

std::vector<std::pair<std::string, plat::TextureInfo>> mapTextures() {
    std::vector<std::pair<std::string, plat::TextureInfo>> out;
    for (const char* n : {"Textures/VelmarkGraphics/marker_current", "Textures/VelmarkGraphics/marker_locked",
                          "Textures/VelmarkGraphics/marker_silver", "Textures/VelmarkGraphics/marker_gold"})
        out.push_back({n, {70, 54}});
    out.push_back({"Textures/VelmarkGraphics/connector_vertical", {14, 30}});
    out.push_back({"Textures/VelmarkGraphics/connector_horizontal", {40, 14}});
    out.push_back({"Textures/VelmarkGraphics/connector_castle", {110, 40}});
    // Runs from 1 through count to match the castle numbering, adding an open and a closed picture
    // per velmark, 100 entries for 50 velmarks.
    for (int k = 1; k <= velmarks::count; ++k) {
        out.push_back({castleTextureName(k, true), {420, 320}});
        out.push_back({castleTextureName(k, false), {420, 320}});
    }
    out.push_back({"Textures/VelmarkGraphics/parchment", {520, 900}});
    out.push_back({"Textures/VelmarkGraphics/footer", {520, 90}});
    out.push_back({"Textures/VelmarkGraphics/heart", {110, 100}});
    out.push_back({"Textures/VelmarkGraphics/beams", {450, 450}});
    out.push_back({"Textures/VelmarkGraphics/star", {90, 90}});
    out.push_back({"Textures/WinGraphics/win_top_badge", {300, 300}});
    out.push_back({"Textures/WinGraphics/win_top_badge_silver", {300, 300}});
    return out;
}

void registerMapTextures(plat::Resources& resources) {
    // A name already registered keeps its entry, so calling this again adds nothing new. A texture
    // that needs another size must therefore be registered before this runs.
    for (auto& [name, info] : mapTextures())
        if (!resources.hasTexture(name)) resources.addTexture(name, info);
}
