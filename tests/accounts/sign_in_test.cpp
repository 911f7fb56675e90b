/*
 * Plays the account flows from the player's side: registering, logging in, resetting a password,
 * signing in through the social network or the device, sharing and logging out. Tests build a
 * world with the fixture, press buttons or call the container's methods, wait for the result and
 * then compare popup, map, wallet and service. Most answers come over later frames, so a check
 * usually follows a runUntil or a settle. Tests about restarts and second devices call makeWorld
 * again and rely on the folders that stay in place between worlds.
 */
#include "accounts_fixture.h"

#include "platform/files.h"
#include "platform/log.h"

namespace {
// Puts the same password into both password fields, so the form's comparison of the two passes and
// the test reaches the service.
void fill(SignUpDialog& f, const std::string& email, const std::string& password) {
    f.emailField->inputField->setText(email);
    f.passwordField->inputField->setText(password);
    f.verifyPasswordField->inputField->setText(password);
}
} // namespace

TEST_F(AccountsTest, RegisteringGivesTheMapItsSignedInLookAndClosesThePopup) {
    makeWorld();
    EXPECT_EQ(loginTitle(), "Log In/Register to:");
    EXPECT_TRUE(cs->loginButton->active);
    openSignIn();
    // The options dialog gives way to the form, while the popup around both stays open until the
    // service has answered.
    click(box().signInOptionsDialog->find("RegisterButton"));
    EXPECT_FALSE(shown(box().signInOptionsDialog));
    fill(box().signUpDialog, "pat@example.com", "secret-pass");
    click(box().signUpDialog.submitButton);
    // The submit returns before the account exists; the closing popup is the sign that the whole
    // exchange went through.
    ASSERT_TRUE(runUntil([&] { return !box().shown(); }));
    EXPECT_EQ(events.count("signup_success"), 1);
    EXPECT_EQ(events.count("ExitSignInContainer"), 1);
    EXPECT_FALSE(box().signUpDialog.errorShown());
    // The listener, not the form, reports the user to the map and the wallet.
    ASSERT_TRUE(auth->currentUser());
    EXPECT_EQ(accounts->initLoginManager->user->userId, auth->currentUser()->userId);
    EXPECT_EQ(loginTitle(), "Logged in");
    EXPECT_FALSE(cs->loginButton->active);
    EXPECT_TRUE(cs->syncingData->active);
    EXPECT_EQ(cs->uuidText->text->text, auth->currentUser()->userId);
    // The wallet has to follow the same user as the map, or gems would be synchronised for
    // somebody else.
    EXPECT_TRUE(economy->inventory->alreadyMonitoring);
    EXPECT_EQ(economy->inventory->userId, auth->currentUser()->userId);
    // The start prompt shows the synchronised badge instead of its sign-in button.
    cs->showStartGamePrompt(0, 0);
    EXPECT_TRUE(cs->dataSyncedButtonOnStartGameScreen->active);
    EXPECT_FALSE(cs->signInButtonOnStartGameScreen->active);
}

TEST_F(AccountsTest, RegisteringAnAddressInUseAndAWrongPasswordKeepThePopup) {
    makeWorld();
    ASSERT_NO_FATAL_FAILURE(patSignedOutAtTheSignIn());
    click(box().signInOptionsDialog->find("RegisterButton"));
    fill(box().signUpDialog, "PAT@example.com", "other-pass");
    click(box().signUpDialog.submitButton);
    ASSERT_TRUE(runUntil([&] { return box().signUpDialog.errorShown(); }));
    EXPECT_EQ(box().signUpDialog.errorText(), "Email already in use. If this is your email, Exit and choose Login option");

    click(box().signUpDialog.root->find("Back"));
    EXPECT_TRUE(shown(box().signInOptionsDialog));
    // Called directly instead of through a button; the event count below shows that the choice is
    // still recorded.
    box().LoginSelected();
    EXPECT_EQ(events.count("LoginSelected"), 1);
    type(box().loginDialog.emailField, "pat@example.com");
    type(box().loginDialog.passwordField, "wrong-pass");
    click(box().loginDialog.submitButton);
    ASSERT_TRUE(runUntil([&] { return box().loginDialog.errorShown(); }));
    EXPECT_EQ(box().loginDialog.errorText(), "Wrong password, try again!");
    EXPECT_TRUE(box().shown());
    // A refused password must leave nobody signed in, and the map must keep its signed-out title.
    EXPECT_FALSE(auth->currentUser());
    EXPECT_EQ(loginTitle(), "Log In/Register to:");

    type(box().loginDialog.passwordField, "secret-pass");
    // Typing alone clears the old error, before anything is submitted. This also matters for waits
    // on errorShown, which would otherwise end at once on the earlier message.
    EXPECT_FALSE(box().loginDialog.errorShown());
    click(box().loginDialog.submitButton);
    ASSERT_TRUE(runUntil([&] { return !box().shown(); }));
    EXPECT_EQ(events.count("login_success"), 1);
    EXPECT_EQ(loginTitle(), "Logged in");
}

// Walks through a whole password reset: an unknown address, a known one, refused codes and
// passwords, the accepted change, and finally a login with the old and the new password.
TEST_F(AccountsTest, ResetRequests) {
    makeWorld();
    ASSERT_NO_FATAL_FAILURE(patSignedOutAtTheSignIn());
    box().LoginSelected();
    click(box().loginDialog.root->find("ForgotPassword"));
    EXPECT_EQ(events.count("ForgotPasswordSelected"), 1);
    ForgotPasswordDialog& f = box().forgotPasswordDialog;
    ASSERT_TRUE(shown(f.root));
    // An address the service does not know: the error shows what it held.
    f.errorTextField->text->text = "earlier text";
    type(f.emailField, "nobody@example.com");
    click(f.submitButton);
    ASSERT_TRUE(runUntil([&] { return f.errorShown(); }));
    EXPECT_EQ(f.errorText(), "earlier text");
    EXPECT_TRUE(box().shown());
    // A known one: the mail goes out and the step for its code follows.
    type(f.emailField, "pat@example.com");
    click(f.submitButton);
    ResetCodeDialog& r = box().resetCodeDialog;
    // Success is seen by the next dialog appearing. The popup stays open, since the player still
    // has to enter the code from the mail.
    ASSERT_TRUE(runUntil([&] { return shown(r.root); }));
    EXPECT_TRUE(box().shown());
    EXPECT_FALSE(shown(f.root));
    EXPECT_FALSE(f.errorShown());
    EXPECT_EQ(SignInForm::fieldText(r.codeField), "");
    // The local service writes its mails to a file in the cloud folder, which is where the test
    // picks up the code.
    auto outbox = plat::Files::readText(cloud + "/" + plat::local::LocalAuth::kOutboxFile);
    ASSERT_TRUE(outbox);
    EXPECT_NE(outbox->find("pat@example.com"), std::string::npos);
    // Searches from the end to take the last code in the file. "code=" is 5 characters long, so
    // the code starts at at + 5, and 32 characters are read from there.
    size_t at = outbox->rfind("code=");
    ASSERT_NE(at, std::string::npos);
    std::string code = outbox->substr(at + 5, 32);
    // Asking for a mail must not sign anybody in.
    EXPECT_FALSE(auth->currentUser());
    // A wrong code and a short password are refused with their reasons.
    struct Case { const char* code; const char* password; const char* error; };
    // The entries point into the string code, which must stay unchanged while the table is in use.
    const Case refused[] = {
        {"0000", "new-password", "This code is not valid or has expired. Ask for a new mail."},
        {code.c_str(), "short", "Weak password, use another password"},
        {code.c_str(), "", "Missing password, please enter a password"},
    };
    // Two of the refused tries carry the valid code with an unusable password. The same code is
    // accepted afterwards, so a refused password must not use it up.
    for (const Case& c : refused) {
        SCOPED_TRACE(c.error);
        type(r.codeField, c.code);
        type(r.passwordField, c.password);
        click(r.submitButton);
        // The previous round's error has to be gone by now; otherwise this wait would end at once
        // and the text would be compared with the earlier reason.
        ASSERT_TRUE(runUntil([&] { return r.errorShown(); }));
        EXPECT_EQ(r.errorText(), c.error);
    }
    type(r.codeField, code);
    type(r.passwordField, "fresh-pass");
    click(r.submitButton);
    // A successful reset leads back to the login form with a notice, not straight into the
    // account.
    ASSERT_TRUE(runUntil([&] { return shown(box().loginDialog.root); }));
    EXPECT_TRUE(shown(box().passwordSetNotice));
    // Code and password are emptied, so neither is left in the form for the next time it opens.
    EXPECT_EQ(SignInForm::fieldText(r.codeField), "");
    EXPECT_EQ(SignInForm::fieldText(r.passwordField), "");
    // The old password is gone, the new one signs in.
    type(box().loginDialog.emailField, "pat@example.com");
    type(box().loginDialog.passwordField, "secret-pass");
    click(box().loginDialog.submitButton);
    // The old password has to fail first. Trying just the new one would not show that the old one
    // was replaced.
    ASSERT_TRUE(runUntil([&] { return box().loginDialog.errorShown(); }));
    type(box().loginDialog.passwordField, "fresh-pass");
    click(box().loginDialog.submitButton);
    ASSERT_TRUE(runUntil([&] { return !box().shown(); }));
    ASSERT_TRUE(auth->currentUser());
    EXPECT_EQ(auth->currentUser()->email, "pat@example.com");
}

// Covers a restart with a stored sign-in: the player is recognised without a form, and progress
// written to the cloud in between reaches the map.
TEST_F(AccountsTest, AKeptSignInGivesTheSignedInLookAtStartWithoutAForm) {
    makeWorld();
    std::string uid;
    ASSERT_NO_FATAL_FAILURE(registerPat(&uid));
    // Lets the work started by the sign-in run before the cloud copy is overwritten, so that the
    // value below is written last.
    settle(30);
    // Another device put a crown into the cloud copy meanwhile.
    auto w = db->setValue("player_progress/" + uid, "7,0");
    ASSERT_TRUE(runUntil([&] { return w.isDone(); }));
    ASSERT_TRUE(w.isCompleted());

    makeWorld(); // the next start of the same data folder
    // Checked right after makeWorld, which runs two frames itself: the stored sign-in is there
    // without any further waiting.
    ASSERT_TRUE(auth->currentUser());
    EXPECT_EQ(accounts->initLoginManager->user->userId, uid);
    EXPECT_TRUE(accounts->initLoginManager->hasInitCloud);
    EXPECT_EQ(loginTitle(), "Logged in");
    EXPECT_FALSE(cs->loginButton->active);
    EXPECT_FALSE(box().shown());
    // The first number of the stored "7,0" must arrive as goldWord(0). The map is up before the
    // cloud copy has been read, hence the wait; the value is printed if it never comes.
    ASSERT_TRUE(runUntil([&] { return cs->goldWord(0) == 7; })) << cs->goldWord(0);
}

// The counterpart to a kept sign-in: the first report from the service counts as received even
// when it holds no user, and neither map nor wallet starts to synchronise.
TEST_F(AccountsTest, NobodySignedInAtStartReportsNothing) {
    makeWorld();
    settle(30);
    EXPECT_TRUE(accounts->initLoginManager->hasInitCloud);
    EXPECT_EQ(InitLoginManager::instance, accounts->initLoginManager.get());
    EXPECT_FALSE(accounts->initLoginManager->user);
    EXPECT_FALSE(economy->inventory->alreadyMonitoring);
    EXPECT_EQ(loginTitle(), "Log In/Register to:");
    EXPECT_FALSE(cs->syncingData->active);
}

// Signing out ends the link to the account but must not take away what was earned on this device,
// neither in memory nor in the saved data.
TEST_F(AccountsTest, SignOutRestoresTheButtonAndKeepsCrownsAndGems) {
    makeWorld();
    openSignIn();
    click(box().signInOptionsDialog->find("RegisterButton"));
    fill(box().signUpDialog, "pat@example.com", "secret-pass");
    click(box().signUpDialog.submitButton);
    // Waits for the map's title and not for the popup, because the title changes when the listener
    // has reported the user.
    ASSERT_TRUE(runUntil([&] { return loginTitle() == "Logged in"; }));
    cs->calendarData.flags[0] = 3;
    cs->Save();
    economy->inventory->AddGemsSyncToServer(6);
    settle(60);
    int gems = economy->inventory->NumGemsAvailable();
    // The 30 includes the 6 added above, which leaves 24 that the wallet had from elsewhere.
    EXPECT_EQ(gems, 30);

    gs->LogOut();
    // The map is restored by the listener as well, so the sign-out needs frames to show.
    ASSERT_TRUE(runUntil([&] { return loginTitle() == "Log In/Register to:"; }));
    EXPECT_TRUE(cs->loginButton->active);
    EXPECT_FALSE(cs->syncingData->active);
    EXPECT_FALSE(cs->uuidText->active);
    EXPECT_FALSE(auth->currentUser());
    EXPECT_FALSE(accounts->initLoginManager->user);
    EXPECT_EQ(cs->goldWord(0), 3u);
    EXPECT_EQ(economy->inventory->NumGemsAvailable(), gems);
    // Load reads the saved copy back, so this covers the stored crowns, where goldWord covers
    // those in memory.
    EXPECT_EQ(cs->Load().flags[0], 3u);
}

TEST_F(AccountsTest, TheSocialButtonShowsFromTheFirstShownFrame) {
    makeWorld();
    // Many frames with the popup closed must leave the button off; after opening, a single frame
    // is enough to turn it on.
    settle(200);
    EXPECT_FALSE(box().facebookButton->active);
    cs->ShowLoginOptions();
    engine->step();
    EXPECT_TRUE(box().facebookButton->active);
    EXPECT_TRUE(box().canShowFBLogin());
}

namespace {
// A provider that reports a system name chosen by the test. Its login never calls back, which is
// enough for tests that just look at the button.
class OsOnly : public plat::PlatformSignIn {
public:
    std::string os;
    std::string operatingSystem() const override { return os; }
    void login(std::function<void(CredentialState, const plat::PlatformSignInUser&, const std::string&)>) override {}
};
} // namespace

// The device button shows wherever the device has an identity provider,
// whatever its system's version string says (kernels have numbers like 5.10.0-12).
TEST_F(AccountsTest, ThePlatformButtonShowsWheneverTheProviderIsThere) {
    makeWorld();
    OsOnly p;
    // The provider is a local of this test, so the service pointer has to be put back before the
    // test ends: the world is torn down later, when p no longer exists.
    engine->services.platformSignIn = &p;
    for (const char* os : {"Linux 5.10.0-12-amd64", "Linux 6.1.0-11-amd64", "Linux 6.8.0", "iOS 12.4", ""}) {
        p.os = os;
        // A new container per name, because the button's state is checked straight after
        // construction. The empty name is included: the presence of a provider decides, not its
        // text.
        SignInContainer c(*gs, nullptr, nullptr);
        EXPECT_TRUE(c.appleButton->active) << os;
    }
    engine->services.platformSignIn = nullptr;
    SignInContainer none(*gs, nullptr, nullptr);
    EXPECT_FALSE(none.appleButton->active);
    engine->services.platformSignIn = platformSignIn.get();
}

TEST_F(AccountsTest, SocialSignInThroughTheLocalNetwork) {
    makeWorld();
    // Capturing starts before the login, so any log line that holds the access token would be
    // caught by the search further down.
    plat::Log::startCapture();
    openSignIn();
    // The social button is switched on by the first frame after the popup opens, so one step is
    // needed before it is clicked.
    engine->step();
    EXPECT_TRUE(accounts->facebookHud->showsLogo());
    click(box().facebookButton);
    EXPECT_EQ(events.count("login_with_facebook"), 1);
    ASSERT_TRUE(social->loginPage());
    // A cancelled login leaves the popup as it was.
    click(social->loginPage()->find("Cancel"));
    // Gives the cancelled login time to come back, so that a late answer which closed the popup or
    // signed somebody in would be noticed.
    settle(10);
    EXPECT_FALSE(social->loginPage());
    EXPECT_TRUE(box().shown());
    EXPECT_FALSE(auth->currentUser());
    EXPECT_FALSE(social->isLoggedIn());

    click(box().facebookButton);
    ASSERT_TRUE(social->loginPage());
    social->loginPage()->find("NameField")->inputField->setText("Pat Quill");
    social->loginPage()->find("EmailField")->inputField->setText("pat@example.com");
    click(social->loginPage()->find("LogIn"));
    ASSERT_TRUE(runUntil([&] { return !box().shown(); }));
    EXPECT_EQ(events.count("login_facebook_success"), 1);
    ASSERT_TRUE(auth->currentUser());
    EXPECT_EQ(auth->currentUser()->providerId, "facebook.com");
    EXPECT_EQ(auth->currentUser()->email, "pat@example.com");
    EXPECT_EQ(loginTitle(), "Logged in");
    // The three graph answers put the player's picture in place of the logo.
    ASSERT_TRUE(runUntil([&] { return !accounts->facebookHud->showsLogo(); }));
    // The local picture is drawn as initials: "Pat Quill" gives "PQ".
    EXPECT_EQ(accounts->facebookHud->facebookProfilePicture->find("Initials")->text->text, "PQ");
    ASSERT_TRUE(FacebookInterface::FBUser::thisUser);
    EXPECT_EQ(FacebookInterface::FBUser::thisUser->name, "Pat Quill");
    EXPECT_EQ(FacebookInterface::FBUser::thisUser->firstName, "Pat");
    std::string token = social->currentAccessToken()->tokenString;
    // Ends the capture and goes through its lines; the token must not occur in any of them.
    for (const auto& line : plat::Log::stopCapture()) EXPECT_EQ(line.find(token), std::string::npos) << line;

    // The same person on the network is the same user on a second device.
    std::string uid = auth->currentUser()->userId;
    // Logging out of the game also ends the network login and brings the logo back. Compare the
    // picture's own popup, which ends just the network login.
    gs->LogOut();
    settle(10);
    EXPECT_FALSE(social->isLoggedIn());
    EXPECT_TRUE(accounts->facebookHud->showsLogo());
    // Another data folder with the same cloud folder, so nothing is signed in here but the account
    // is known. uid was copied beforehand because the old services are destroyed in this call.
    makeWorld("device2");
    openSignIn();
    engine->step();
    click(box().facebookButton);
    social->loginPage()->find("NameField")->inputField->setText("Pat Quill");
    // Written in capitals to check that the network finds the same person whatever the case of the
    // address.
    social->loginPage()->find("EmailField")->inputField->setText("PAT@example.com");
    click(social->loginPage()->find("LogIn"));
    ASSERT_TRUE(runUntil([&] { return !box().shown(); }));
    EXPECT_EQ(auth->currentUser()->userId, uid);
}

TEST_F(AccountsTest, ARefusedSocialTokenShowsItsErrorAndLogsOutOfTheNetwork) {
    makeWorld();
    openSignIn();
    engine->step();
    click(box().facebookButton);
    social->loginPage()->find("NameField")->inputField->setText("Pat Quill");
    social->loginPage()->find("EmailField")->inputField->setText("pat@example.com");
    // The network forgets the token before the game hands it on.
    auto* page = social->loginPage();
    click(page->find("LogIn"));
    // No frame passes between the click and this call, so the token is already void when the
    // sign-in service comes to verify it.
    social->store()->revoke(social->currentAccessToken()->tokenString);
    ASSERT_TRUE(runUntil([&] { return !box().facebookError->text->text.empty(); }));
    // rfind with start position 0 can match just at the beginning, so this tests that the text
    // starts with "ERROR: ".
    EXPECT_EQ(box().facebookError->text->text.rfind("ERROR: ", 0), 0u);
    EXPECT_TRUE(box().shown());
    EXPECT_FALSE(auth->currentUser());
    // A refusal by the game's service must undo the network login too; otherwise the player would
    // be logged in to one and not the other.
    EXPECT_FALSE(social->isLoggedIn());
}

TEST_F(AccountsTest, PlatformSignInThroughTheLocalProvider) {
    makeWorld();
    openSignIn();
    // RegisterSelected opens the device provider's page here, unlike the RegisterButton of the
    // options dialog, which leads to the form for an address and password.
    box().RegisterSelected();
    ASSERT_TRUE(platformSignIn->page());
    EXPECT_TRUE(box().hasCreatedApple);
    // A cancelled page must leave the popup usable, which the second RegisterSelected below relies
    // on.
    click(platformSignIn->page()->find("Cancel"));
    settle(10);
    EXPECT_TRUE(box().shown());
    EXPECT_FALSE(auth->currentUser());

    box().RegisterSelected();
    click(platformSignIn->page()->find("Continue"));
    ASSERT_TRUE(runUntil([&] { return !box().shown(); }));
    // The device sign-in is counted under the same event name as the social one.
    EXPECT_EQ(events.count("login_facebook_success"), 1);
    ASSERT_TRUE(auth->currentUser());
    EXPECT_EQ(auth->currentUser()->providerId, "apple.com");
    EXPECT_EQ(loginTitle(), "Logged in");
    std::string uid = auth->currentUser()->userId;

    // A second device of the same system user reaches the same account.
    makeWorld("device2");
    openSignIn();
    box().RegisterSelected();
    click(platformSignIn->page()->find("Continue"));
    ASSERT_TRUE(runUntil([&] { return !box().shown(); }));
    // Both worlds use the same system user, "pat", set by the fixture, and share the cloud folder,
    // so the account found must be the first one and not a new one.
    EXPECT_EQ(auth->currentUser()->userId, uid);
}

// Checks the verifier directly: an id token counts together with the access token issued with it,
// which is passed as the nonce, and for as long as its lifetime lasts.
TEST_F(AccountsTest, PlatformTokensOnlyCountTogether) {
    makeWorld();
    // Two accounts with a lifetime of 60,000 ms, so that tokens of different owners can be mixed.
    auto a = platformSignIn->store()->issue("device:pat", "pat", "pat@device.invalid", 60'000);
    auto b = platformSignIn->store()->issue("device:sam", "sam", "sam@device.invalid", 60'000);
    ASSERT_TRUE(a && b);
    auto v = platformSignIn->verifier();
    auto check = [&](const std::string& id, const std::string& nonce) {
        return v->verify(plat::AuthCredential{"apple.com", id, "", nonce});
    };
    ASSERT_TRUE(check(a->idToken, a->accessToken));
    EXPECT_EQ(check(a->idToken, a->accessToken)->subject, a->account.id);
    // Three wrong pairs: another account's access token, an access token in the place of the id
    // token, and no access token at all.
    EXPECT_FALSE(check(a->idToken, b->accessToken));
    EXPECT_FALSE(check(a->accessToken, a->accessToken));
    EXPECT_FALSE(check(a->idToken, ""));
    // Moves the clock 60,001 ms on, one past the lifetime. The pair checked next belongs together,
    // so its age is what makes it fail.
    clockMs->fetch_add(60'001);
    EXPECT_FALSE(check(b->idToken, b->accessToken));
    // Only digests are on disk.
    auto file = plat::Files::readText(cloud + "/" + plat::local::LocalPlatformSignIn::kAccountsFile);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->find(a->idToken), std::string::npos);
    EXPECT_EQ(file->find(a->accessToken), std::string::npos);
}

TEST_F(AccountsTest, TheLogOutPopupRestoresTheTableStateOnBothButtons) {
    makeWorld();
    FacebookHud& hud = *accounts->facebookHud;
    for (const char* button : {"Cancel", "Logout"}) {
        // Set anew in each round, so both buttons are tested from the same starting state.
        gs->gameState = GameScript::GameState::playing;
        hud.showFBLogoutDialog();
        EXPECT_TRUE(hud.FBLogoutDialog->active);
        EXPECT_EQ(gs->gameState, GameScript::GameState::overlaid);
        click(hud.FBLogoutDialog->find(button));
        EXPECT_FALSE(hud.FBLogoutDialog->active) << button;
        EXPECT_EQ(gs->gameState, GameScript::GameState::playing) << button;
    }
    // Not over another overlay.
    gs->gameState = GameScript::GameState::overlaid;
    // The table is already overlaid, so the call must do nothing: the popup stays closed.
    hud.showFBLogoutDialog();
    EXPECT_FALSE(hud.FBLogoutDialog->active);
}

TEST_F(AccountsTest, ShareOpensTheNetworksPageAndReportsItsOutcome) {
    makeWorld();
    FacebookHud& hud = *accounts->facebookHud;
    // Sharing without a network login must report an error and not open a page. The outcome comes
    // through a callback, hence the few frames.
    hud.shareToFacebook();
    settle(3);
    EXPECT_EQ(hud.lastShareOutcome, "ShareLink Error: not logged in");
    openSignIn();
    engine->step();
    click(box().facebookButton);
    social->loginPage()->find("NameField")->inputField->setText("Pat Quill");
    social->loginPage()->find("EmailField")->inputField->setText("pat@example.com");
    click(social->loginPage()->find("LogIn"));
    ASSERT_TRUE(runUntil([&] { return !box().shown(); }));
    hud.shareToFacebook();
    ASSERT_TRUE(social->sharePage());
    EXPECT_EQ(social->sharePage()->find("Link")->text->text, hud.pageUrl);
    click(social->sharePage()->find("Cancel"));
    settle(3);
    EXPECT_EQ(hud.lastShareOutcome, "ShareLink Error: cancelled");
    hud.shareToFacebook();
    click(social->sharePage()->find("Share"));
    settle(3);
    // Compares just the beginning, "Shared " followed by the user id and an underscore; what comes
    // after is left open.
    EXPECT_EQ(hud.lastShareOutcome.rfind("Shared " + social->currentAccessToken()->userId + "_", 0), 0u) << hud.lastShareOutcome;
}

TEST_F(AccountsTest, TheSocialLoginIsKeptAcrossStartsAndItsPictureFetchedAgain) {
    makeWorld();
    openSignIn();
    engine->step();
    click(box().facebookButton);
    social->loginPage()->find("NameField")->inputField->setText("Pat Quill");
    social->loginPage()->find("EmailField")->inputField->setText("pat@example.com");
    click(social->loginPage()->find("LogIn"));
    // Waits for both the closed popup and the picture, since the picture needs further answers
    // from the network after the sign-in.
    ASSERT_TRUE(runUntil([&] { return !box().shown() && !accounts->facebookHud->showsLogo(); }));
    auto session = plat::Files::readText(dataDir + "/" + plat::local::LocalSocialLogin::kSessionFile);
    ASSERT_TRUE(session);
    // The session file must give the group no access: masking with group_all has to leave no bit
    // set.
    EXPECT_EQ(fs::status(dataDir + "/" + plat::local::LocalSocialLogin::kSessionFile).permissions() & fs::perms::group_all, fs::perms::none);

    // The next start refreshes the token and shows the picture again.
    makeWorld();
    EXPECT_TRUE(social->isLoggedIn());
    // Allows 120 frames instead of the usual 1200, so the picture must return soon after the
    // start.
    ASSERT_TRUE(runUntil([&] { return !accounts->facebookHud->showsLogo(); }, 120));
    ASSERT_TRUE(accounts->facebookInterface->accessToken);
    // The interface must hold the token that is valid now, not one it remembered from before the
    // restart.
    EXPECT_EQ(accounts->facebookInterface->accessToken->tokenString, social->currentAccessToken()->tokenString);

    // Logging out from the picture's popup keeps the game's sign-in.
    std::string uid = auth->currentUser()->userId;
    accounts->facebookHud->showFBLogoutDialog();
    click(accounts->facebookHud->FBLogoutDialog->find("Logout"));
    EXPECT_TRUE(accounts->facebookHud->showsLogo());
    EXPECT_FALSE(social->isLoggedIn());
    // The network login and the game's sign-in are separate here: the first has ended, while the
    // same user stays signed in to the game.
    ASSERT_TRUE(auth->currentUser());
    EXPECT_EQ(auth->currentUser()->userId, uid);
    // A token the network revoked is not taken up at the next start.
    makeWorld();
    EXPECT_FALSE(social->isLoggedIn());
    // Leaves time for a late answer, so that a picture coming back after the first frames would be
    // noticed.
    settle(60);
    EXPECT_TRUE(accounts->facebookHud->showsLogo());
}
