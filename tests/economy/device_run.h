#pragma once
#include <functional>
#include <memory>

#include "economy/economy.h"
#include "map/calendar_script.h"
#include "platform/headless/headless_engine.h"
#include "prefs/secure_key_config.h"
#include "prefs/secure_player_prefs.h"
#include "table/game_script.h"

// One start of the program on a device: the map, the table and the economy
// over the device's engine, whose main queue the wallet posts to (drained by
// the test in place of the table's frame loop). A device's engine and
// services outlive its starts.
struct DeviceRun {
    std::unique_ptr<calendarScript> cs;
    std::unique_ptr<GameScript> gs;
    std::unique_ptr<Economy> economy;
    InventoryManager& wallet() { return *economy->inventory; }

    void closeRun() {
        economy.reset();
        gs.reset();
        cs.reset();
    }
    // A fresh start (the settings stay).
    void openRun(plat::HeadlessEngine& engine) {
        closeRun();
        cs = std::make_unique<calendarScript>();
        gs = std::make_unique<GameScript>(engine);
        gs->cs = cs.get();
        economy = std::make_unique<Economy>(*gs);
        economy->Start();
    }
};

// Binds the protected store to the device whose work runs, with the keys its
// resources carry.
inline void activateDevice(plat::HeadlessEngine& engine) {
    SecurePlayerPrefs::Release();
    auto keys = engine.resources.text("config/protected_store.cfg");
    SecurePlayerPrefs::Init(engine.settings(), keys ? econ::SecureKeyConfig::fromText(*keys) : econ::SecureKeyConfig{});
}
