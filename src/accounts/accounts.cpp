/*
 * Builds the sign-in parts for one table and, if given, its map, and wires them together. The
 * constructor publishes the backend and the Facebook interface through static pointers of
 * GameScript, then connects hooks so that the map's login button follows the sign-in state and the
 * table's onLogOut reaches LogOut. Without a map the button and its hooks are skipped.
 */
#include "accounts/accounts.h"

#include "map/calendar_script.h"
#include "table/game_script.h"

Accounts::Accounts(GameScript& g, calendarScript* cs, std::function<InventoryManager*()> inventory) : gs(g), cs_(cs) {
    GameScript::backend = &backend;
    facebookInterface = std::make_unique<FacebookInterface>(gs.engine, gs.engine.services.socialLogin, &backend);
    GameScript::facebookInterface = facebookInterface.get();
    facebookHud = std::make_unique<FacebookHud>(gs, *facebookInterface);
    signInContainer = std::make_unique<SignInContainer>(gs, cs, facebookInterface.get());
    if (cs) {
        loginManager.button = cs->loginButton;
        loginManager.title = cs->loginButton ? cs->loginButton->find("Text") : nullptr;
        // The signed-out title on two lines, in the room the map gives the button.
        if (plat::SceneObject* b = cs->loginButton; b && loginManager.title && loginManager.title->text) {
            loginManager.title->size = {270, 50};
            loginManager.title->position.y = 18;
            loginManager.title->text->fontSize = 26;
            auto line = gs.engine.scene.create("Subtitle", b, plat::Layer::UI);
            line->position = {0, -26, 0};
            line->size = {270, 40};
            line->text = plat::Text{"save your progress", 26, {0.85f, 0.9f, 1, 1}};
        }
        links_.set(cs->hooks.UpdateAsLoggedIn, [this] { loginManager.UpdateAsLoggedIn(); });
        links_.set(cs->hooks.UpdateAsLoggedOut, [this] { loginManager.UpdateAsLoggedOut(); });
    }
    loginManager.UpdateAsLoggedOut();
    links_.set(gs.hooks.onLogOut, [this] { LogOut(); });
    initLoginManager = std::make_unique<InitLoginManager>(gs.engine, cs, std::move(inventory));
}

Accounts::~Accounts() {
    // The hooks call back into this object, so they are cut before the container and HUD that
    // LogOut uses are destroyed. The HUD in turn goes before the interface it was given by
    // reference.
    initLoginManager.reset();
    links_.disconnect();
    signInContainer.reset();
    facebookHud.reset();
    // Cleared only while it still points here, so another Accounts that has since published its
    // own interface keeps it.
    if (GameScript::facebookInterface == facebookInterface.get()) GameScript::facebookInterface = nullptr;
    facebookInterface.reset();
    if (GameScript::backend == &backend) GameScript::backend = nullptr;
}

void Accounts::openPasswordReset(const std::string& code) {
    // With no map to show the login options, the container's root is activated directly.
    if (cs_) cs_->ShowLoginOptions();
    else signInContainer->root->active = true;
    signInContainer->ShowResetCode(code);
}

void Accounts::LogOut() {
    // The next player finds the forms empty.
    signInContainer->clearForms();
    if (plat::Auth* a = gs.engine.services.auth) a->signOut();
    if (plat::SocialLogin* s = gs.engine.services.socialLogin; s && s->isLoggedIn()) {
        s->logOut();
        if (facebookHud) facebookHud->showLogo();
    }
}
