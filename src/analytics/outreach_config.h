#pragma once
#include <string>

// Identifiers of the outside services and stores: build settings
// (src/CMakeLists.txt), so that a release sets its own.
struct OutreachConfig {
    std::string attributionDevKey;
    std::string attributionAppId;
    // The web page a store address opens in the browser, before the app id.
    std::string storeWebPage;
    std::string lexitrekId, towerloomId, starbrineId;
    // The game's own store page, where a review is left.
    std::string reviewAddress() const { return "market://details?id=" + attributionAppId; }

    static OutreachConfig fromBuild();
};
