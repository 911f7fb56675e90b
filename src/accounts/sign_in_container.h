#pragma once
#include <functional>
#include <string>

#include "accounts/sign_in_forms.h"
#include "platform/auth.h"
#include "platform/engine.h"
#include "platform/platform_sign_in.h"

class GameScript;
class calendarScript;
class FacebookInterface;

// The sign-in popup opened from the map: an options page and the three
// e-mail forms, and the ways in through the social login and the
// platform's sign-in. Built under the interface canvas, hidden.
class SignInContainer {
public:
    SignInContainer(GameScript& gs, calendarScript* cs, FacebookInterface* facebook);
    ~SignInContainer();
    SignInContainer(const SignInContainer&) = delete;
    SignInContainer& operator=(const SignInContainer&) = delete;

    plat::SceneObject* root = nullptr; // the popup, "SignInContainer"
    plat::SceneObject* signInOptionsDialog = nullptr;
    LoginDialog loginDialog;
    SignUpDialog signUpDialog;
    ForgotPasswordDialog forgotPasswordDialog;
    ResetCodeDialog resetCodeDialog;
    // On the login form after a reset: the new password is set.
    plat::SceneObject* passwordSetNotice = nullptr;
    plat::SceneObject* facebookError = nullptr; // text for social login failures
    plat::SceneObject* facebookButton = nullptr;
    plat::SceneObject* appleButton = nullptr;
    std::string buildNumber;
    int count = 60;
    bool hasCreatedApple = false;

    // Options page and forms.
    void LoginSelected();
    void ForgotPasswordSelected();
    // Ours: the options page's registration control.
    void SignUpSelected();
    void CloseSignInOrLoginShowOptions();
    // Starts the platform's sign-in.
    void RegisterSelected();
    void SignInWithFacebookSelected();
    void CloseWholeDialog();
    // The reset's second step, with the code filled in when one is known
    // (a reset link the game was started with).
    void ShowResetCode(const std::string& code);
    // The new password is set: the login form, with a word that it is.
    void PasswordWasReset();
    // Every form empty again, and the options page the one shown next:
    // on close, on success and on sign-out.
    void clearForms();
    bool canShowFBLogin() const { return true; }

    // The platform sign-in.
    void ButtonPress();
    void OnLogin(plat::PlatformSignIn::CredentialState state, const plat::PlatformSignInUser& user, const std::string& error);

    // Each frame: the requests' outcomes, and while shown the button count.
    void Update();

    plat::Auth* auth() const;
    void logEvent(const std::string& name);
    bool shown() const { return root && root->active; }

private:
    GameScript& gs_;
    calendarScript* cs_;
    FacebookInterface* facebook_;
    int updateId_ = 0;
    // The social credential's sign-in, and the platform's.
    RunningRequest facebookSignIn_, appleSignIn_;
    void build();
    void credentialStep();
    void pollFacebook();
    void pollApple();
};
