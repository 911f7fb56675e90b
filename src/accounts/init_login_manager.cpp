/*
 * Follows the current user of the authentication service and passes changes on to the wallet and
 * the map. The first Update creates the wallet, subscribes and checks the current user; later
 * state changes arrive through the subscription.
 */
#include "accounts/init_login_manager.h"

#include "economy/inventory_manager.h"
#include "map/calendar_script.h"
#include "platform/log.h"

InitLoginManager* InitLoginManager::instance = nullptr;

InitLoginManager::InitLoginManager(plat::Engine& engine, calendarScript* cs, std::function<InventoryManager*()> inventory)
    : engine_(engine), cs_(cs), inventory_(std::move(inventory)) {
    updateId_ = engine_.addUpdate([this] { Update(); });
}

InitLoginManager::~InitLoginManager() {
    engine_.removeCallback(updateId_);
    // A subscription_ of -1 means none was taken.
    if (auth && subscription_ >= 0) auth->unsubscribeStateChanged(subscription_);
    if (instance == this) instance = nullptr;
}

void InitLoginManager::Update() {
    if (!instance) instance = this;
    if (hasInitCloud) return;
    // The wallet exists before any sign-in reaches it.
    if (inventory_) inventory_();
    // Set before connecting, so a missing authentication service is logged once and not tried
    // again each frame.
    hasInitCloud = true;
    InitializeCloud();
}

void InitLoginManager::InitializeCloud() {
    auth = engine_.services.auth;
    if (!auth) {
        plat::Log::write("no authentication service");
        return;
    }
    subscription_ = auth->subscribeStateChanged([this] { AuthStateChanged(); });
    // Picks up a user who was signed in before the subscription began.
    AuthStateChanged();
}

void InitLoginManager::AuthStateChanged() {
    if (!auth) return;
    std::optional<plat::AuthUser> c = auth->currentUser();
    // Drops repeats: none to none, or "u1" to "u1". Going from "u1" straight to "u2" passes and is
    // handled as a sign-in, with no signed-out step between.
    if (c.has_value() == user.has_value() && (!c || c->userId == user->userId)) return;
    bool signedIn = c.has_value();
    user = c;
    if (signedIn) {
        if (InventoryManager* inv = inventory_ ? inventory_() : nullptr) inv->MonitorDatabase(c->userId);
        if (cs_) {
            cs_->UpdateSignedInState(true, c);
            cs_->SetDatabaseReferencesForCalendar();
        }
        plat::Log::write("Signed in " + c->userId + " " + c->email);
    } else {
        if (cs_) cs_->UpdateSignedInState(false, std::nullopt);
    }
}
