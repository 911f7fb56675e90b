/*
 * Checks the three sign-in forms: the state they take from their fields, when a submit reaches the
 * service, and which text a service error gives. The request and error tests swap in ScriptedAuth,
 * choose its fault code and read its request counter. The state test only sets field texts, and
 * the last test reads the error fields of a newly built world.
 */
#include "accounts_fixture.h"

namespace {
// What an error field holds before anything has written to it.
const std::string kHeld = "Something went wrong, please try again";
}

// No submit is pressed here: the state must already be right once the last field has been set.
TEST_F(AccountsTest, FormStatesFollowEveryField) {
    makeWorld();
    using L = LoginDialog::FormState;
    using S = SignUpDialog::FormState;
    using F = ForgotPasswordDialog::FormState;
    struct SignUpCase {
        std::string email, password, repeated;
        S state;
    };
    // The first three rows leave one field empty each. The next three show that passwords are
    // compared exactly: a changed digit, a capital P and a trailing space all count as different.
    // The row with " " as the address is Ok, so the state asks only that the address is not empty,
    // not that it is well formed.
    for (const auto& c : std::vector<SignUpCase>{{"", "pw1234", "pw1234", S::EnterEmail},
                                                 {"a@b.co", "", "pw1234", S::EnterPassword},
                                                 {"a@b.co", "pw1234", "", S::VerifyPassword},
                                                 {"a@b.co", "pw1234", "pw1235", S::PasswordsDoNotMatch},
                                                 {"a@b.co", "Pw1234", "pw1234", S::PasswordsDoNotMatch},
                                                 {"a@b.co", "pw1234 ", "pw1234", S::PasswordsDoNotMatch},
                                                 {" ", "pw1234", "pw1234", S::Ok},
                                                 {"a@b.co", "pw1234", "pw1234", S::Ok}}) {
        type(box().signUpDialog.emailField, c.email);
        type(box().signUpDialog.passwordField, c.password);
        type(box().signUpDialog.verifyPasswordField, c.repeated);
        EXPECT_EQ(box().signUpDialog.currentState, c.state) << c.email << "|" << c.password << "|" << c.repeated;
    }
    struct LoginCase {
        std::string email, password;
        L state;
    };
    for (const auto& c : std::vector<LoginCase>{{"", "x", L::EnterEmail}, {"a", "", L::EnterPassword}, {"a", "x", L::Ok}}) {
        type(box().loginDialog.emailField, c.email);
        type(box().loginDialog.passwordField, c.password);
        EXPECT_EQ(box().loginDialog.currentState, c.state) << c.email << "|" << c.password;
    }
    type(box().forgotPasswordDialog.emailField, "");
    EXPECT_EQ(box().forgotPasswordDialog.currentState, F::EnterEmail);
    type(box().forgotPasswordDialog.emailField, "x");
    EXPECT_EQ(box().forgotPasswordDialog.currentState, F::Ok);
}

TEST_F(AccountsTest, SubmitActsOnlyWhenTheFormIsComplete) {
    makeWorld("device1", true);
    openSignIn();
    type(box().loginDialog.emailField, "pat@example.com");
    // The password is still empty, so the state is not Ok and the handler must send nothing.
    box().loginDialog.OnLoginPressed();
    type(box().signUpDialog.emailField, "pat@example.com");
    type(box().signUpDialog.passwordField, "secret");
    box().signUpDialog.OnSignUpPressed();
    box().forgotPasswordDialog.OnLoginPressed();
    // The sign-up form lacked its repeated password and the reset form its address. Incomplete
    // forms stay silent: no request goes out, and neither the login nor the sign-up form shows an
    // error.
    EXPECT_EQ(scripted->requests, 0);
    EXPECT_FALSE(box().loginDialog.errorShown());
    EXPECT_FALSE(box().signUpDialog.errorShown());
}

TEST_F(AccountsTest, PasswordsThatDifferInOneLetterAreCaughtBeforeAnyRequest) {
    makeWorld("device1", true);
    openSignIn();
    click(box().signInOptionsDialog->find("RegisterButton"));
    SignUpDialog& f = box().signUpDialog;
    ASSERT_TRUE(shown(f.root));
    type(f.emailField, "pat@example.com");
    type(f.passwordField, "secret-pass");
    // Differs from the password only in the capital S at the end. Unlike an empty field, this
    // mismatch does show an error on submit.
    type(f.verifyPasswordField, "secret-pasS");
    click(f.submitButton);
    EXPECT_TRUE(f.errorShown());
    EXPECT_EQ(f.errorText(), "ERROR: Passwords do not match!");
    EXPECT_EQ(f.verifyPasswordField->image->color, SignUpDialog::kRed);
    EXPECT_EQ(scripted->requests, 0);
    // Correcting the repetition hides the error on the change; the next
    // submit whitens the field and asks the service.
    type(f.verifyPasswordField, "secret-pass");
    EXPECT_FALSE(f.errorShown());
    click(f.submitButton);
    EXPECT_EQ(f.verifyPasswordField->image->color, SignUpDialog::kWhite);
    // Exactly one, so the earlier submit with differing passwords was answered by the form alone.
    EXPECT_EQ(scripted->requests, 1);
}

TEST_F(AccountsTest, EachServiceErrorHasItsTextPerForm) {
    makeWorld("device1", true);
    openSignIn();
    const std::string inUse = "Email already in use. If this is your email, Exit and choose Login option";
    const std::string wrong = "Wrong password, try again!";
    const std::string invalid = "Invalid Email";
    const std::string weak = "Weak password, use another password";
    const std::string missing = "Missing password, please enter a password";
    struct Case {
        int code;
        std::string login, signUp, reset; // empty: the text the field held
    };
    // One row per code, one column per form. An address in use has a text only for sign-up, and a
    // wrong password has one for login and reset but not for sign-up.
    const std::vector<Case> cases = {
        {plat::AuthErrorEmailAlreadyInUse, "", inUse, ""},
        {plat::AuthErrorWrongPassword, wrong, "", wrong},
        {plat::AuthErrorInvalidEmail, invalid, invalid, invalid},
        {plat::AuthErrorWeakPassword, weak, weak, weak},
        {plat::AuthErrorMissingPassword, missing, missing, missing},
        {plat::AuthErrorUnavailable, "", "", ""}, // no network
        {plat::AuthErrorUserNotFound, "", "", ""},
    };
    // The fields are filled once for all the runs, so that each submit passes the form's own check
    // and reaches the scripted service.
    type(box().loginDialog.emailField, "pat@example.com");
    type(box().loginDialog.passwordField, "secret-pass");
    type(box().signUpDialog.emailField, "pat@example.com");
    type(box().signUpDialog.passwordField, "secret-pass");
    type(box().signUpDialog.verifyPasswordField, "secret-pass");
    type(box().forgotPasswordDialog.emailField, "pat@example.com");
    struct FormRun {
        SignInForm& form;
        std::function<void()> submit;
        // Selects the column of the table for this form: with &Case::signUp, c.*(run.expected)
        // reads c.signUp.
        std::string Case::*expected;
    };
    std::vector<FormRun> forms = {{box().loginDialog, [this] { box().loginDialog.OnLoginPressed(); }, &Case::login},
                                  {box().signUpDialog, [this] { box().signUpDialog.OnSignUpPressed(); }, &Case::signUp},
                                  {box().forgotPasswordDialog, [this] { box().forgotPasswordDialog.OnLoginPressed(); }, &Case::reset}};
    for (auto& run : forms) {
        for (const auto& c : cases) {
            // What the field held before: a marker, so that "kept" is seen.
            std::string before = "held before " + std::to_string(c.code);
            run.form.errorTextField->text->text = before;
            // Hides the error left by the previous case. Without it the check that no error shows
            // while the request is pending would fail from the second case on.
            run.form.OnFieldChanged();
            // Has to be set before the submit, because the service copies the code when the
            // request is made.
            scripted->faultCode = c.code;
            run.submit();
            // Set while the request is pending and empty once it has been answered, which makes it
            // the signal to wait for below.
            ASSERT_TRUE(run.form.registrationCoroutine);
            EXPECT_FALSE(run.form.errorShown());
            ASSERT_TRUE(runUntil([&] { return !run.form.registrationCoroutine; }, 60)) << c.code;
            EXPECT_TRUE(run.form.errorShown()) << c.code;
            std::string want = c.*(run.expected);
            // For a wrong password the login form must show its own text, while the sign-up form,
            // whose column is empty, must still show the "held before" marker with that code.
            EXPECT_EQ(run.form.errorText(), want.empty() ? before : want) << c.code;
            // The popup stays open after a failure.
            EXPECT_TRUE(box().shown());
        }
    }
    // A change of any field hides the error.
    type(box().loginDialog.passwordField, "other-pass");
    // The login form's error was still up from its last case, since the later runs worked on the
    // other two forms.
    EXPECT_FALSE(box().loginDialog.errorShown());
}

TEST_F(AccountsTest, ANewSubmitStartsAnotherRequestWhileOneNeverAnswers) {
    makeWorld("device1", true);
    scripted->never = true;
    openSignIn();
    type(box().loginDialog.emailField, "pat@example.com");
    type(box().loginDialog.passwordField, "secret-pass");
    box().loginDialog.OnLoginPressed();
    // The request gets no answer in these 120 frames, and the form neither gives up nor closes the
    // popup.
    settle(120);
    EXPECT_TRUE(box().loginDialog.registrationCoroutine);
    EXPECT_TRUE(box().shown());
    box().loginDialog.OnLoginPressed();
    // The pending request does not block the second submit: each press is counted as a request of
    // its own.
    EXPECT_EQ(scripted->requests, 2);
}

TEST_F(AccountsTest, TheErrorFieldStartsHiddenWithItsDefaultText) {
    makeWorld();
    // Pointers to the common base let one loop visit three different form types. The popup has not
    // been opened, so this is how the forms stand after construction.
    for (SignInForm* f : std::initializer_list<SignInForm*>{&box().loginDialog, &box().signUpDialog, &box().forgotPasswordDialog}) {
        EXPECT_FALSE(f->errorShown());
        EXPECT_EQ(f->errorText(), kHeld);
    }
}
