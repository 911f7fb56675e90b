#pragma once
#include <string>

#include "platform/scene.h"

// The map's sign-in button: its title and whether it shows.
class LoginManager {
public:
    plat::SceneObject* button = nullptr;
    plat::SceneObject* title = nullptr; // the button's text

    static constexpr const char* kLoggedIn = "Logged in";
    static constexpr const char* kLoggedOut = "Log In/Register to:";

    void UpdateAsLoggedIn() {
        if (title && title->text) title->text->text = kLoggedIn;
        if (button) button->active = false;
    }
    void UpdateAsLoggedOut() {
        if (title && title->text) title->text->text = kLoggedOut;
        if (button) button->active = true;
    }
};
