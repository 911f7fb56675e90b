/*
 * Runs the e-mail forms: what the fields must hold before a request may go out, and what its
 * outcome does. A press recomputes the form's state, and only an Ok state lets submit() build a
 * request on the container's auth service and keep it in registrationCoroutine. poll() watches
 * that request until it leaves Pending, then calls the form's succeeded(), which passes control
 * back to the container, or shows a text for the error code. currentState is derived from the
 * fields, so each press works it out again before relying on it.
 */
#include "accounts/sign_in_forms.h"

#include "accounts/sign_in_container.h"
#include "platform/engine.h"
#include "platform/text.h"

void SignInForm::CloseDialog() {
    if (root) root->active = false;
}

// Dropping the request only ends the watch on it: nothing here cancels it at the service, but its
// outcome no longer reaches succeeded() or the error text.
void SignInForm::clear() {
    registrationCoroutine = {};
    // Only the direct children of root are visited, so an input field has to sit right under it to
    // be emptied.
    if (root)
        for (auto& c : root->children())
            if (c->inputField) c->inputField->setText("");
    if (errorTextField) errorTextField->active = false;
    // Comes after the emptying because the state is read from the fields.
    recompute();
}

void SignInForm::OnFieldChanged() {
    if (errorTextField) errorTextField->active = false;
    recompute();
}

// A null field or an object without an input reads as empty, so a form that lacks a required field
// never reaches Ok and sends nothing.
std::string SignInForm::fieldText(const plat::SceneObject* field) {
    return field && field->inputField ? field->inputField->text : std::string();
}

std::string SignInForm::errorText() const { return errorTextField && errorTextField->text ? errorTextField->text->text : ""; }
bool SignInForm::errorShown() const { return errorTextField && errorTextField->active; }

// An empty text means "keep": the field is shown with the words it already holds.
void SignInForm::showError(const std::string& text) {
    if (!errorTextField) return;
    if (!text.empty() && errorTextField->text) errorTextField->text->text = text;
    errorTextField->active = true;
}

void SignInForm::poll() {
    if (!registrationCoroutine) return;
    plat::TaskStatus st = registrationCoroutine.status();
    if (st == plat::TaskStatus::Pending) return;
    RunningRequest done = std::move(registrationCoroutine);
    // A moved-from std::function has no guaranteed state, so the explicit reset is what makes the
    // next poll() see no request. It also comes before succeeded(), so a request started from
    // there would not be wiped.
    registrationCoroutine = {};
    if (st == plat::TaskStatus::Completed) {
        succeeded();
        return;
    }
    // Cancelled requests carry no code: the error shows what it held.
    showError(st == plat::TaskStatus::Faulted ? textFor(done.error().code) : "");
}

namespace {
const char* kInvalidEmail = "Invalid Email";
const char* kWeakPassword = "Weak password, use another password";
const char* kMissingPassword = "Missing password, please enter a password";
} // namespace

// ---- Sign in.

void LoginDialog::recompute() {
    // The first gap wins, in the order the fields are checked: with both empty the state is
    // EnterEmail, not EnterPassword.
    if (fieldText(emailField).empty()) currentState = FormState::EnterEmail;
    else if (fieldText(passwordField).empty()) currentState = FormState::EnterPassword;
    else currentState = FormState::Ok;
}

// A code without its own case gives an empty text, which showError() takes as "keep what is
// there".
std::string LoginDialog::textFor(int code) const {
    switch (code) {
    case plat::AuthErrorWrongPassword: return "Wrong password, try again!";
    case plat::AuthErrorInvalidEmail: return kInvalidEmail;
    case plat::AuthErrorWeakPassword: return kWeakPassword;
    case plat::AuthErrorMissingPassword: return kMissingPassword;
    default: return "";
    }
}

void SignInForm::submit(bool stateOk, const std::function<RunningRequest(plat::Auth&)>& make) {
    if (!stateOk || !signInContainer) return;
    plat::Auth* auth = signInContainer->auth();
    if (!auth) {
        showError("");
        return;
    }
    // `make` runs here, within the press, so the fields it reads are the ones just checked.
    start(make(*auth));
}

void LoginDialog::OnLoginPressed() {
    recompute();
    submit(currentState == FormState::Ok, [this](plat::Auth& auth) { return RunningRequest::of(auth.signInWithEmailAndPassword(fieldText(emailField), fieldText(passwordField))); });
}

// The container is not tested again: submit() starts no request without one, so a success implies
// it is set.
void LoginDialog::succeeded() {
    signInContainer->CloseWholeDialog();
    signInContainer->logEvent("login_success");
}

// ---- Registration.

void SignUpDialog::recompute() {
    // The two passwords are compared only once both are filled: "abc" with an empty repeat is
    // VerifyPassword, "abc" with "abd" is PasswordsDoNotMatch.
    const std::string password = fieldText(passwordField), repeated = fieldText(verifyPasswordField);
    if (fieldText(emailField).empty()) currentState = FormState::EnterEmail;
    else if (password.empty()) currentState = FormState::EnterPassword;
    else if (repeated.empty()) currentState = FormState::VerifyPassword;
    else if (password != repeated) currentState = FormState::PasswordsDoNotMatch;
    else currentState = FormState::Ok;
}

std::string SignUpDialog::textFor(int code) const {
    switch (code) {
    case plat::AuthErrorEmailAlreadyInUse: return "Email already in use. If this is your email, Exit and choose Login option";
    case plat::AuthErrorInvalidEmail: return kInvalidEmail;
    case plat::AuthErrorWeakPassword: return kWeakPassword;
    case plat::AuthErrorMissingPassword: return kMissingPassword;
    default: return "";
    }
}

void SignUpDialog::OnSignUpPressed() {
    recompute();
    bool mismatch = currentState == FormState::PasswordsDoNotMatch;
    // Set on every press, not only on a mismatch, so a corrected repeat turns white again.
    if (verifyPasswordField && verifyPasswordField->image) verifyPasswordField->image->color = mismatch ? kRed : kWhite;
    if (mismatch) showError("ERROR: Passwords do not match!");
    submit(currentState == FormState::Ok, [this](plat::Auth& auth) { return RunningRequest::of(auth.createUserWithEmailAndPassword(fieldText(emailField), fieldText(passwordField))); });
}

void SignUpDialog::succeeded() {
    signInContainer->CloseWholeDialog();
    signInContainer->logEvent("signup_success");
}

// ---- Password reset.

void ForgotPasswordDialog::recompute() {
    currentState = fieldText(emailField).empty() ? FormState::EnterEmail : FormState::Ok;
}

std::string ForgotPasswordDialog::textFor(int code) const {
    switch (code) {
    case plat::AuthErrorWrongPassword: return "Wrong password, try again!";
    case plat::AuthErrorInvalidEmail: return kInvalidEmail;
    case plat::AuthErrorWeakPassword: return kWeakPassword;
    case plat::AuthErrorMissingPassword: return kMissingPassword;
    default: return "";
    }
}

void ForgotPasswordDialog::OnLoginPressed() {
    recompute();
    submit(currentState == FormState::Ok, [this](plat::Auth& auth) { return RunningRequest::of(auth.sendPasswordResetEmail(fieldText(emailField))); });
}

// The mail is on its way: the code and the new password are asked next.
void ForgotPasswordDialog::succeeded() { signInContainer->ShowResetCode(""); }

// ---- The reset's second step.

void ResetCodeDialog::recompute() {
    // Blanks around the code do not count, so "  " is still EnterCode; the request trims the same
    // way. The password is taken as typed, blanks included.
    if (plat::trim(fieldText(codeField)).empty()) currentState = FormState::EnterCode;
    else if (fieldText(passwordField).empty()) currentState = FormState::EnterPassword;
    else currentState = FormState::Ok;
}

std::string ResetCodeDialog::textFor(int code) const {
    switch (code) {
    case plat::AuthErrorInvalidCredential: return "This code is not valid or has expired. Ask for a new mail.";
    case plat::AuthErrorWeakPassword: return kWeakPassword;
    case plat::AuthErrorMissingPassword: return kMissingPassword;
    default: return "";
    }
}

void ResetCodeDialog::OnSetPasswordPressed() {
    recompute();
    // Said here because submit() returns without a word for any state but Ok.
    if (currentState == FormState::EnterPassword) showError(kMissingPassword);
    submit(currentState == FormState::Ok, [this](plat::Auth& auth) {
        return RunningRequest::of(auth.confirmPasswordReset(std::string(plat::trim(fieldText(codeField))), fieldText(passwordField)));
    });
}

void ResetCodeDialog::succeeded() { signInContainer->PasswordWasReset(); }
