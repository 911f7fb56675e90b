#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "platform/auth.h"
#include "platform/scene.h"
#include "platform/task.h"

class SignInContainer;

// A request a form waits for, polled frame by frame.
struct RunningRequest {
    std::function<plat::TaskStatus()> status;
    std::function<plat::TaskError()> error;
    template <class T>
    static RunningRequest of(const plat::Task<T>& t) {
        return {[t] { return t.status(); }, [t] { return t.error(); }};
    }
    explicit operator bool() const { return static_cast<bool>(status); }
};

// What the three e-mail forms share: input fields, a submit button, an error
// text hidden at start and on every change, and the running request.
class SignInForm {
public:
    virtual ~SignInForm() = default;
    plat::SceneObject* root = nullptr;
    plat::SceneObject* submitButton = nullptr;
    plat::SceneObject* errorTextField = nullptr;
    SignInContainer* signInContainer = nullptr;
    RunningRequest registrationCoroutine;

    // Hides the form.
    void CloseDialog();
    // Empties every field, hides the error and forgets the running request.
    void clear();
    // Every change of a field: the error goes, the state is recomputed.
    void OnFieldChanged();
    // Main thread, each frame: the running request's outcome.
    void poll();

    std::string errorText() const;
    bool errorShown() const;
    static std::string fieldText(const plat::SceneObject* field);

protected:
    virtual void recompute() = 0;
    // The text for a service error code; empty: keep the text already held.
    virtual std::string textFor(int code) const = 0;
    virtual void succeeded() = 0;
    void start(RunningRequest r) { registrationCoroutine = std::move(r); }
    // When the form's state is Ok, starts the request `make` builds on the
    // service; without a service the error field shows what it holds.
    void submit(bool stateOk, const std::function<RunningRequest(plat::Auth&)>& make);
    void showError(const std::string& text);
};

class LoginDialog : public SignInForm {
public:
    enum class FormState : int32_t { EnterEmail = 0, EnterPassword = 1, Ok = 2 };
    plat::SceneObject* emailField = nullptr;
    plat::SceneObject* passwordField = nullptr;
    FormState currentState = FormState::EnterEmail;
    void OnLoginPressed();

protected:
    void recompute() override;
    std::string textFor(int code) const override;
    void succeeded() override;
};

class SignUpDialog : public SignInForm {
public:
    enum class FormState : int32_t { EnterEmail = 0, EnterPassword = 1, VerifyPassword = 2, PasswordsDoNotMatch = 3, Ok = 4 };
    plat::SceneObject* emailField = nullptr;
    plat::SceneObject* passwordField = nullptr;
    plat::SceneObject* verifyPasswordField = nullptr;
    FormState currentState = FormState::EnterEmail;
    void OnSignUpPressed();

    static constexpr plat::Color kRed{1, 0.35f, 0.35f, 1};
    static constexpr plat::Color kWhite{1, 1, 1, 1};

protected:
    void recompute() override;
    std::string textFor(int code) const override;
    void succeeded() override;
};

class ForgotPasswordDialog : public SignInForm {
public:
    enum class FormState : int32_t { EnterEmail = 0, Ok = 1 };
    plat::SceneObject* emailField = nullptr;
    FormState currentState = FormState::EnterEmail;
    // The reset form's submit.
    void OnLoginPressed();

protected:
    void recompute() override;
    std::string textFor(int code) const override;
    void succeeded() override;
};

// The reset's second step: the code from the mail (or from the link that
// started the game) and the new password.
class ResetCodeDialog : public SignInForm {
public:
    enum class FormState : int32_t { EnterCode = 0, EnterPassword = 1, Ok = 2 };
    plat::SceneObject* codeField = nullptr;
    plat::SceneObject* passwordField = nullptr;
    FormState currentState = FormState::EnterCode;
    void OnSetPasswordPressed();

protected:
    void recompute() override;
    std::string textFor(int code) const override;
    void succeeded() override;
};
