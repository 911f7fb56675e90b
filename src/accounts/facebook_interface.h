#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/engine.h"
#include "platform/hooks.h"
#include "platform/lifetime.h"
#include "platform/social_login.h"

class Backend;
class GameScript;

// The social network's client for the game: its token, which becomes a
// sign-in credential, and the player's profile picture.
class FacebookInterface {
public:
    struct FBUser {
        std::string userID, firstName, name;
        std::optional<plat::SocialImage> avatar;
        static std::shared_ptr<FBUser> thisUser;
    };

    FacebookInterface(plat::Engine& engine, plat::SocialLogin* sdk, Backend* backend);

    plat::SocialLogin* sdk;
    // The last token a refresh obtained.
    std::optional<plat::SocialAccessToken> accessToken;

    // What a refresh or a profile reaches in the game, set by the HUD.
    struct Hooks {
        plat::HookSet set;
        // HUD: a refresh found the player signed in.
        plat::Hook<void()> onRefreshLoggedIn{set, "onRefreshLoggedIn"};
        // HUD: show the profile's picture.
        plat::Hook<void(const plat::SocialImage&)> showProfilePicture{set, "showProfilePicture"};
    } hooks;

    void InitCallback();
    void OnHideUnity(bool isGameShown);
    void SetTheToken();
    void RefreshCallback(const plat::SocialLoginResult& result);
    // Logs in with the read permissions unless already logged in (then the
    // action does not run).
    void Login(std::function<void()> action);
    void AuthCallback(const plat::SocialLoginResult& result);
    // The profile picture chain; callback(false) on any failure.
    void getUserInfo(std::function<void(bool)> callback);

private:
    plat::Engine& engine_;
    Backend* backend_;
    // The network's answers that come after the interface is gone do nothing.
    plat::Lifetime life_;
};

// The game's side of the social network: the HUD's profile picture, the
// share of the game's page, and the small log-out popup.
class FacebookHud {
public:
    FacebookHud(GameScript& gs, FacebookInterface& facebook);
    ~FacebookHud();
    FacebookHud(const FacebookHud&) = delete;
    FacebookHud& operator=(const FacebookHud&) = delete;

    static constexpr const char* kLogo = "Textures/GameHud/facebookF";
    // The game's page, configuration of the game's social application.
    std::string pageUrl = "https://www.facebook.com/velmarksolitaire";

    plat::SceneObject* facebookProfilePicture = nullptr; // image, with an "Initials" text child
    plat::SceneObject* FBLogoutDialog = nullptr;
    int32_t FBLogoutGameState = 0; // a GameScript::GameState
    plat::SceneObject* win_signoutButton = nullptr;
    std::string lastShareOutcome;

    void shareToFacebook();
    void ShareCallback(const plat::ShareResult& result);
    void showFBLogoutDialog();
    void hideFBLogoutDialog();
    void FBLogoutCancel();
    void FBLogout();
    // The picture shows the logo again.
    void showLogo();
    void showAvatar(const plat::SocialImage& avatar);
    bool showsLogo() const;

private:
    static constexpr float kPictureY = 800; // over the map; over the table as far from the top edge
    GameScript& gs_;
    FacebookInterface& facebook_;
    int updateId_ = 0;
    // What this set on other objects, unset when it goes (the last member).
    plat::Connections links_;
};
