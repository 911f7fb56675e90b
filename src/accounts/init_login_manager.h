#pragma once
#include <functional>
#include <optional>
#include <string>

#include "platform/auth.h"
#include "platform/engine.h"

class calendarScript;
class InventoryManager;

// Watches the authentication state and tells the map and the wallet when a
// user signs in or out. Connects itself on its first frame.
class InitLoginManager {
public:
    // The map and the wallet may be absent (tests, tools); the wallet is
    // asked for on demand.
    InitLoginManager(plat::Engine& engine, calendarScript* cs, std::function<InventoryManager*()> inventory);
    ~InitLoginManager();
    InitLoginManager(const InitLoginManager&) = delete;
    InitLoginManager& operator=(const InitLoginManager&) = delete;

    static InitLoginManager* instance;

    plat::Auth* auth = nullptr;
    std::optional<plat::AuthUser> user;
    bool hasInitCloud = false;

    void Update();
    void InitializeCloud();
    void AuthStateChanged();

private:
    plat::Engine& engine_;
    calendarScript* cs_;
    std::function<InventoryManager*()> inventory_;
    int updateId_ = 0;
    int subscription_ = -1;
};
