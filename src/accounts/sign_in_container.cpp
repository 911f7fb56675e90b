/*
 * Builds the sign-in popup once, switches its pages, and turns a social or platform login into a
 * sign-in with the authentication service. Buttons move between pages by setting active flags;
 * nothing is rebuilt. A provider's login comes first, then its token goes to signInWithCredential,
 * and the request is kept in a member that Update polls each frame. Success closes the popup
 * through CloseWholeDialog, which also empties the forms and puts the options page back for the
 * next opening. The map and the social client may both be null.
 */
#include "accounts/sign_in_container.h"

#include <algorithm>

#include "accounts/facebook_interface.h"
#include "map/calendar_script.h"
#include "platform/canvas.h"
#include "platform/log.h"
#include "platform/social_login.h"
#include "table/game_script.h"

using plat::Vec3;

namespace {
const plat::Color kPanel{0.1f, 0.12f, 0.2f, 1};
const plat::Color kInk{1, 1, 1, 1};
const plat::Color kError{1, 0.55f, 0.5f, 1};
const plat::Color kFieldInk{0.1f, 0.1f, 0.12f, 1};
} // namespace

SignInContainer::SignInContainer(GameScript& gs, calendarScript* cs, FacebookInterface* facebook)
    : gs_(gs), cs_(cs), facebook_(facebook) {
    // Has to come first, since the lines below use the buttons and the root it makes.
    build();
    buildNumber = "1.9.10";
    plat::Log::write("build number " + buildNumber);
    // The social button shows from the first shown frame on; the device
    // sign-in whenever this device has an identity provider (a version
    // string, a kernel's among them, says nothing about that).
    facebookButton->active = false;
    appleButton->active = gs_.engine.services.platformSignIn != nullptr;
    updateId_ = gs_.engine.addUpdate([this] { Update(); });
    // The map now holds a pointer to the popup's root, which the destructor has to take back.
    if (cs_) cs_->signInContainer = root;
}

// The frame callback goes first, as it uses the dialogs. The map's pointer is cleared only if it
// still points to this root, so the root of a newer popup stays set.
SignInContainer::~SignInContainer() {
    gs_.engine.removeCallback(updateId_);
    if (cs_ && cs_->signInContainer == root) cs_->signInContainer = nullptr;
    if (root) gs_.engine.scene.destroy(root);
}

// Asked for at each use and not kept. It may be null, so callers check it.
plat::Auth* SignInContainer::auth() const { return gs_.engine.services.auth; }

void SignInContainer::logEvent(const std::string& name) {
    if (gs_.analytics) gs_.analytics->logEvent(name);
}

// Makes the whole tree. The closures of buttons and fields hold this and references to the member
// forms, so the container must stay at one address for as long as the tree lives. The members are
// plain pointers to objects that the destructor has the scene destroy with the root.
void SignInContainer::build() {
    auto& sc = gs_.engine.scene;
    auto* canvas = sc.find("Canvas");
    auto obj = [&](plat::SceneObject* parent, const std::string& n, Vec3 pos, plat::Vec2 size) {
        auto* o = sc.create(n, parent, plat::Layer::UI).get();
        o->position = pos;
        o->size = size;
        return o;
    };
    auto text = [&](plat::SceneObject* parent, const std::string& n, Vec3 pos, plat::Vec2 size, float fontSize, plat::Color c,
                    const std::string& s) {
        auto* o = obj(parent, n, pos, size);
        o->text = plat::Text{s, fontSize, c};
        return o;
    };
    auto button = [&](plat::SceneObject* parent, const std::string& n, const std::string& label, Vec3 pos, plat::Vec2 size,
                      std::function<void()> fn, plat::Color c = {0.2f, 0.45f, 0.8f, 1}) {
        auto* b = obj(parent, n, pos, size);
        b->image = plat::Image{"", c};
        b->button = plat::Button{true, std::move(fn)};
        // The label's size follows the button's height up to a cap of 40: a height of 90 gives
        // 37.8, while a height of 120 would give 50.4 and gets 40.
        text(b, "Text", {0, 0, 0}, {size.x - 16, size.y}, std::min(40.0f, size.y * 0.42f), kInk, label);
        return b;
    };
    auto field = [&](plat::SceneObject* parent, const std::string& n, const std::string& placeholder, float y, bool password,
                     SignInForm& form) {
        auto* f = obj(parent, n, {0, y, 0}, {760, 100});
        f->image = plat::Image{"", {1, 1, 1, 1}};
        f->text = plat::Text{"", 40, kFieldInk};
        f->inputField = plat::InputField{};
        f->inputField->isPassword = password;
        f->inputField->placeholder = placeholder;
        f->inputField->onValueChanged = [&form](const std::string&) { form.OnFieldChanged(); };
        return f;
    };
    // Pages share one place and size, so whatever opens a page has to hide the one it was opened
    // from.
    auto page = [&](const std::string& n, const std::string& title, int sortOrder) {
        auto* p = obj(root, n, {0, 0, 0}, {940, 1240});
        p->image = plat::Image{"", kPanel};
        p->sortOrder = sortOrder;
        text(p, "Title", {0, 520, 0}, {880, 90}, 56, {0.98f, 0.82f, 0.3f, 1}, title);
        button(p, "Close", "X", {410, 560, 0}, {90, 90}, [this] { CloseWholeDialog(); }, {0.6f, 0.2f, 0.2f, 1});
        return p;
    };
    // Esc goes back to the options page, Return submits.
    auto formShape = [&](SignInForm& form, plat::SceneObject* p, float errorY) {
        form.root = p;
        form.signInContainer = this;
        form.errorTextField = text(p, "ErrorText", {0, errorY, 0}, {860, 120}, 32, kError, "Something went wrong, please try again");
        form.errorTextField->active = false;
        auto* back = button(p, "Back", "Back", {0, -520, 0}, {300, 90}, [this] { CloseSignInOrLoginShowOptions(); }, {0.35f, 0.35f, 0.45f, 1});
        // Reads form.submitButton, so each form's submit button has to be made before formShape is
        // called.
        p->dialogKeys = plat::buttonKeys(back, form.submitButton);
        p->active = false;
    };

    // Covers the whole window and is modal. The pages keep their own active flags beneath it,
    // whether the root shows or not.
    root = obj(canvas, "SignInContainer", {0, 0, 0}, plat::kWholeWindow);
    root->image = plat::Image{"", {0, 0, 0, 0.55f}};
    root->sortOrder = 30;
    root->modal = true;
    root->active = false;

    signInOptionsDialog = page("SignInOptionsDialog", "Save your progress", 1);
    text(signInOptionsDialog, "Description", {0, 400, 0}, {860, 120}, 34, kInk,
         "Sign in to keep your crowns and gems on every device.");
    button(signInOptionsDialog, "LoginButton", "Log in with e-mail", {0, 220, 0}, {700, 120}, [this] { LoginSelected(); });
    button(signInOptionsDialog, "RegisterButton", "Register with e-mail", {0, 70, 0}, {700, 120}, [this] { SignUpSelected(); },
           {0.2f, 0.6f, 0.3f, 1});
    facebookButton = button(signInOptionsDialog, "FacebookButton", "Continue with Facebook", {0, -110, 0}, {700, 120},
                            [this] { SignInWithFacebookSelected(); }, {0.23f, 0.35f, 0.6f, 1});
    appleButton = button(signInOptionsDialog, "AppleButton", "Sign in with Apple", {0, -260, 0}, {700, 120}, [this] { RegisterSelected(); },
                         {0.05f, 0.05f, 0.05f, 1});
    facebookError = text(signInOptionsDialog, "FacebookError", {0, -400, 0}, {860, 120}, 30, kError, "");
    signInOptionsDialog->dialogKeys = plat::buttonKeys(
        button(signInOptionsDialog, "Exit", "Not now", {0, -520, 0}, {300, 90}, [this] { CloseWholeDialog(); }, {0.35f, 0.35f, 0.45f, 1}));

    auto* login = page("LoginDialog", "Log in", 2);
    loginDialog.emailField = field(login, "EmailField", "e-mail address", 300, false, loginDialog);
    loginDialog.passwordField = field(login, "PasswordField", "password", 160, true, loginDialog);
    loginDialog.submitButton = button(login, "Submit", "Log in", {0, 0, 0}, {500, 120}, [this] { loginDialog.OnLoginPressed(); },
                                      {0.2f, 0.6f, 0.3f, 1});
    button(login, "ForgotPassword", "Forgot password?", {0, -140, 0}, {500, 90}, [this] { ForgotPasswordSelected(); },
           {0.25f, 0.3f, 0.5f, 1});
    formShape(loginDialog, login, -300);
    // Part of the login page, so it shows only there. PasswordWasReset turns it on and clearForms
    // turns it off.
    passwordSetNotice = text(login, "PasswordSetNotice", {0, -400, 0}, {860, 80}, 32, {0.6f, 0.95f, 0.6f, 1},
                             "Your new password is set: log in with it.");
    passwordSetNotice->active = false;

    auto* signUp = page("SignUpDialog", "Register", 3);
    // The password's rule above the fields: in its placeholder it would not fit.
    text(signUp, "Description", {0, 425, 0}, {860, 70}, 32, kInk, "The password needs 6 characters or more.");
    signUpDialog.emailField = field(signUp, "EmailField", "e-mail address", 330, false, signUpDialog);
    signUpDialog.passwordField = field(signUp, "PasswordField", "password", 200, true, signUpDialog);
    signUpDialog.verifyPasswordField = field(signUp, "VerifyPasswordField", "the password again", 70, true, signUpDialog);
    signUpDialog.submitButton = button(signUp, "Submit", "Register", {0, -90, 0}, {500, 120}, [this] { signUpDialog.OnSignUpPressed(); },
                                       {0.2f, 0.6f, 0.3f, 1});
    formShape(signUpDialog, signUp, -300);

    auto* reset = page("ForgotPasswordDialog", "Reset password", 4);
    text(reset, "Description", {0, 400, 0}, {860, 120}, 32, kInk, "We will send you an e-mail to set a new password.");
    forgotPasswordDialog.emailField = field(reset, "EmailField", "e-mail address", 240, false, forgotPasswordDialog);
    forgotPasswordDialog.submitButton = button(reset, "Submit", "Send", {0, 80, 0}, {500, 120},
                                               [this] { forgotPasswordDialog.OnLoginPressed(); }, {0.2f, 0.6f, 0.3f, 1});
    formShape(forgotPasswordDialog, reset, -200);
    button(reset, "HaveCode", "I have a code", {0, -60, 0}, {500, 90}, [this] { ShowResetCode(""); }, {0.25f, 0.3f, 0.5f, 1});

    auto* code = page("ResetCodeDialog", "New password", 5);
    text(code, "Description", {0, 400, 0}, {860, 120}, 32, kInk, "Enter the code from the e-mail and a new password (6 characters or more).");
    resetCodeDialog.codeField = field(code, "CodeField", "code", 260, false, resetCodeDialog);
    resetCodeDialog.passwordField = field(code, "PasswordField", "new password", 120, true, resetCodeDialog);
    resetCodeDialog.submitButton = button(code, "Submit", "Set password", {0, -40, 0}, {500, 120},
                                          [this] { resetCodeDialog.OnSetPasswordPressed(); }, {0.2f, 0.6f, 0.3f, 1});
    formShape(resetCodeDialog, code, -200);
}

// Reached from the options page and from PasswordWasReset, so it hides the reset-code page too.
// The password notice is left alone; PasswordWasReset shows it afterwards.
void SignInContainer::LoginSelected() {
    signInOptionsDialog->active = false;
    forgotPasswordDialog.root->active = false;
    resetCodeDialog.root->active = false;
    loginDialog.root->active = true;
    logEvent("LoginSelected");
}

// Opened from the login form, which would show through beside it.
void SignInContainer::ForgotPasswordSelected() {
    signInOptionsDialog->active = false;
    signUpDialog.root->active = false;
    loginDialog.root->active = false;
    forgotPasswordDialog.root->active = true;
    logEvent("ForgotPasswordSelected");
}

// With a code, the code field is filled in and the focus goes to the password; with an empty one
// the focus goes to the code field. Both reset forms are cleared before setText, so the given code
// stays in its field.
void SignInContainer::ShowResetCode(const std::string& code) {
    for (plat::SceneObject* p : {signInOptionsDialog, loginDialog.root, signUpDialog.root, forgotPasswordDialog.root}) p->active = false;
    forgotPasswordDialog.clear();
    resetCodeDialog.clear();
    if (!code.empty()) resetCodeDialog.codeField->inputField->setText(code);
    resetCodeDialog.root->active = true;
    // The field to type into first.
    gs_.engine.focusField(code.empty() ? resetCodeDialog.codeField : resetCodeDialog.passwordField);
    logEvent("ResetCodeSelected");
}

// Clears the form as well as leaving its page, so the new password does not stay behind in the
// field.
void SignInContainer::PasswordWasReset() {
    resetCodeDialog.clear();
    LoginSelected();
    passwordSetNotice->active = true;
    logEvent("password_reset_success");
}

// Brings the popup back to the state it opens in: empty forms, no notice or error, the options
// page, no focused field. The verify field belongs to the sign-up form only, so its colour is set
// apart from the loop.
void SignInContainer::clearForms() {
    for (SignInForm* f : std::initializer_list<SignInForm*>{&loginDialog, &signUpDialog, &forgotPasswordDialog, &resetCodeDialog}) f->clear();
    if (signUpDialog.verifyPasswordField && signUpDialog.verifyPasswordField->image)
        signUpDialog.verifyPasswordField->image->color = SignUpDialog::kWhite;
    passwordSetNotice->active = false;
    if (facebookError && facebookError->text) facebookError->text->text.clear();
    CloseSignInOrLoginShowOptions();
    gs_.engine.focusField(nullptr);
}

void SignInContainer::SignUpSelected() {
    signInOptionsDialog->active = false;
    signUpDialog.root->active = true;
}

// Hides all four forms without asking which was open, so Back works from each of them. It does not
// empty the fields; that is for clearForms.
void SignInContainer::CloseSignInOrLoginShowOptions() {
    loginDialog.root->active = false;
    signUpDialog.root->active = false;
    forgotPasswordDialog.root->active = false;
    resetCodeDialog.root->active = false;
    signInOptionsDialog->active = true;
}

// Whatever was typed goes with the popup: a later one starts empty.
void SignInContainer::CloseWholeDialog() {
    // With a map the hiding is left to it; without one the root is hidden here. The forms are
    // cleared either way.
    if (cs_) cs_->HideLoginOptions();
    else if (root) root->active = false;
    clearForms();
    logEvent("ExitSignInContainer");
}

// ---- The social login.

void SignInContainer::SignInWithFacebookSelected() {
    logEvent("login_with_facebook");
    plat::SocialLogin* sdk = facebook_ ? facebook_->sdk : nullptr;
    // While the SDK is still starting up the button does nothing: a login needs a finished init.
    if (!sdk || !sdk->isInitialized()) return;
    sdk->activateApp();
    facebook_->Login([this] {
        plat::SocialLogin* s = facebook_->sdk;
        if (!s->isLoggedIn()) return; // cancelled: the popup stays as it is
        // The refresh may answer later, and credentialStep does not wait for it: it looks at the
        // SDK's current token first.
        facebook_->SetTheToken();
        facebook_->getUserInfo([](bool) {});
        credentialStep();
    });
}

// Picks a token and starts the sign-in, whose result pollFacebook handles. facebook_ and its SDK
// must not be null here; SignInWithFacebookSelected has checked both.
void SignInContainer::credentialStep() {
    plat::Auth* a = auth();
    if (!a) return;
    std::string token;
    if (auto current = facebook_->sdk->currentAccessToken()) token = current->tokenString;
    else if (facebook_->accessToken) token = facebook_->accessToken->tokenString;
    // Covers a current token whose string is empty: the branch above then never looked at the
    // refreshed one.
    if (token.empty() && facebook_->accessToken) token = facebook_->accessToken->tokenString;
    plat::AuthCredential credential;
    credential.providerId = "facebook.com";
    credential.accessToken = token;
    facebookSignIn_ = RunningRequest::of(a->signInWithCredential(credential));
}

void SignInContainer::pollFacebook() {
    if (!facebookSignIn_) return;
    plat::TaskStatus st = facebookSignIn_.status();
    if (st == plat::TaskStatus::Pending) return;
    // The member is emptied before the result is acted on, so a result is handled once. The local
    // keeps the error for the message below.
    RunningRequest done = std::move(facebookSignIn_);
    facebookSignIn_ = {};
    if (st == plat::TaskStatus::Faulted) {
        if (facebookError && facebookError->text) facebookError->text->text = "ERROR: " + done.error().message;
        // FacebookInterface::Login returns at once while the SDK is logged in, so without this
        // log-out another press of the button would not start a new try.
        if (facebook_ && facebook_->sdk) facebook_->sdk->logOut();
        return;
    }
    if (st == plat::TaskStatus::Cancelled) return;
    CloseWholeDialog();
    logEvent("login_facebook_success");
}

// ---- The platform's sign-in.

void SignInContainer::RegisterSelected() { ButtonPress(); }

void SignInContainer::ButtonPress() {
    // Null where the device has no identity provider; the constructor hides the button then.
    plat::PlatformSignIn* p = gs_.engine.services.platformSignIn;
    if (!p) return;
    hasCreatedApple = true;
    p->login([this](plat::PlatformSignIn::CredentialState state, const plat::PlatformSignInUser& user, const std::string& error) {
        OnLogin(state, user, error);
    });
}

void SignInContainer::OnLogin(plat::PlatformSignIn::CredentialState, const plat::PlatformSignInUser& user, const std::string&) {
    // The answer is judged by its tokens alone: with either of them empty, no request is started.
    if (user.idToken.empty() || user.accessToken.empty()) return;
    plat::Auth* a = auth();
    if (!a) return;
    plat::AuthCredential credential;
    credential.providerId = "apple.com";
    credential.idToken = user.idToken;
    // The access token goes in the raw-nonce argument.
    credential.rawNonce = user.accessToken;
    appleSignIn_ = RunningRequest::of(a->signInWithCredential(credential));
}

// Works like pollFacebook, but a failure goes to the log only: the popup stays open and unchanged.
void SignInContainer::pollApple() {
    if (!appleSignIn_) return;
    plat::TaskStatus st = appleSignIn_.status();
    if (st == plat::TaskStatus::Pending) return;
    RunningRequest done = std::move(appleSignIn_);
    appleSignIn_ = {};
    if (st != plat::TaskStatus::Completed) {
        plat::Log::write(st == plat::TaskStatus::Cancelled ? "platform sign-in was cancelled"
                                                            : "platform sign-in failed: " + done.error().message);
        return;
    }
    CloseWholeDialog();
    logEvent("login_facebook_success");
}

void SignInContainer::Update() {
    // The polls come before the shown check, so a social or platform sign-in still gets its result
    // handled when the popup was closed meanwhile.
    loginDialog.poll();
    signUpDialog.poll();
    forgotPasswordDialog.poll();
    resetCodeDialog.poll();
    pollFacebook();
    pollApple();
    if (!shown()) return;
    // Counts shown frames only. Starting from 0, the sixtieth gives 60 > 60, which is false; the
    // sixty-first makes the button active and sets the count back to 0.
    if (++count > 60) {
        count = 0;
        facebookButton->active = true;
    }
}
