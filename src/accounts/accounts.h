#pragma once
#include <memory>

#include "platform/hooks.h"

#include "accounts/backend.h"
#include "accounts/facebook_interface.h"
#include "accounts/init_login_manager.h"
#include "accounts/login_manager.h"
#include "accounts/sign_in_container.h"

class GameScript;
class calendarScript;
class InventoryManager;

// Sign-in, registration and sign-out, and the social network's link: built
// once at start-up, after the map's screen. Sets the table's sign-out and
// game-over hooks and the map's sign-in looks and popup.
class Accounts {
public:
    Accounts(GameScript& gs, calendarScript* cs, std::function<InventoryManager*()> inventory);
    ~Accounts();
    Accounts(const Accounts&) = delete;
    Accounts& operator=(const Accounts&) = delete;

    GameScript& gs;
    Backend backend;
    std::unique_ptr<FacebookInterface> facebookInterface;
    std::unique_ptr<FacebookHud> facebookHud;
    LoginManager loginManager;
    std::unique_ptr<SignInContainer> signInContainer;
    std::unique_ptr<InitLoginManager> initLoginManager;

    // Signs out of the authentication service, and of the social network
    // when logged in there. Nothing local is deleted.
    void LogOut();
    // A reset link's code: the sign-in popup opens at the new-password step.
    void openPasswordReset(const std::string& code);

private:
    calendarScript* cs_;
    // What this set on other objects, unset when it goes (the last member).
    plat::Connections links_;
};
