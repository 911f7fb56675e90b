/*
 * Takes the social SDK from start-up through login to the player's name and picture, and shows the
 * outcome in the HUD. The work runs in callbacks: a refresh or a login that leaves the player
 * logged in starts a chain of graph requests, whose last answer publishes the user and calls a
 * hook. FacebookInterface reaches the HUD only through its hooks, which FacebookHud sets in its
 * constructor and unsets in its destructor. The HUD keeps a reference to the interface, so the
 * interface has to outlive it.
 */
#include "accounts/facebook_interface.h"

#include "accounts/backend.h"
#include "platform/log.h"
#include "table/game_script.h"

// Null until a getUserInfo chain first gets as far as the picture. A chain that fails on the way
// leaves the earlier user here.
std::shared_ptr<FacebookInterface::FBUser> FacebookInterface::FBUser::thisUser;

FacebookInterface::FacebookInterface(plat::Engine& engine, plat::SocialLogin* s, Backend* backend)
    : sdk(s), engine_(engine), backend_(backend) {
    if (!sdk) return;
    // An SDK that is already running gets no init call, so this branch does the work of
    // InitCallback itself.
    if (sdk->isInitialized()) {
        sdk->activateApp();
        SetTheToken();
    } else {
        // The closures hold a plain this and may run after the interface is gone. They carry the
        // guard and ask it first, before they touch a member.
        plat::Lifetime::Guard life = life_.guard();
        sdk->init([this, life] { if (life.alive()) InitCallback(); },
                  [this, life](bool shown) { if (life.alive()) OnHideUnity(shown); });
    }
}

void FacebookInterface::InitCallback() {
    if (!sdk->isInitialized()) {
        plat::Log::write("Failed to Initialize the Facebook SDK");
        return;
    }
    sdk->activateApp();
    SetTheToken();
}

void FacebookInterface::OnHideUnity(bool isGameShown) { engine_.clock().timeScale = isGameShown ? 1.0f : 0.0f; }

void FacebookInterface::SetTheToken() {
    if (!sdk) return;
    plat::Lifetime::Guard life = life_.guard();
    sdk->refreshCurrentAccessToken([this, life](const plat::SocialLoginResult& r) {
        if (life.alive()) RefreshCallback(r);
    });
}

void FacebookInterface::RefreshCallback(const plat::SocialLoginResult& result) {
    if (!sdk->isLoggedIn()) return;
    if (hooks.onRefreshLoggedIn) hooks.onRefreshLoggedIn();
    // The chain takes its token from the SDK, not from the accessToken member, so it does not
    // depend on the assignment below.
    getUserInfo([](bool) {});
    accessToken = result.accessToken;
}

// The action runs after a cancelled login too, so the caller has to ask isLoggedIn itself. Without
// an SDK it does not run.
void FacebookInterface::Login(std::function<void()> action) {
    if (!sdk || sdk->isLoggedIn()) return;
    plat::Lifetime::Guard life = life_.guard();
    sdk->logInWithReadPermissions({"public_profile", "email"}, [this, life, action](const plat::SocialLoginResult& r) {
        if (!life.alive()) return;
        AuthCallback(r);
        if (action) action();
    });
}

void FacebookInterface::AuthCallback(const plat::SocialLoginResult&) {
    if (!sdk->isLoggedIn()) {
        plat::Log::write("User cancelled login");
        return;
    }
    getUserInfo([](bool) {});
}

// Three requests, each started by the answer before it: /me gives the id, the id gives the names,
// then the picture. An id of 42 leads to /42?fields=first_name,name and then to
// /42/picture?type=small. Success does not call callback(true) here: the callback is passed on to
// the back end. Nor is it called when the interface is gone before an answer comes.
void FacebookInterface::getUserInfo(std::function<void(bool)> callback) {
    if (!sdk) {
        if (callback) callback(false);
        return;
    }
    // Taken before the first request, so the back end gets the token the chain started with, even
    // if the SDK's token changes meanwhile.
    std::optional<plat::SocialAccessToken> token = sdk->currentAccessToken();
    plat::Lifetime::Guard life = life_.guard();
    auto fail = [callback] {
        if (callback) callback(false);
    };
    sdk->graphRequest("/me?fields=first_name,id", [this, life, token, callback, fail](const plat::GraphResult& me) {
        if (!life.alive()) return;
        auto id = me.values.find("id");
        if (!me.error.empty() || id == me.values.end() || id->second.empty()) return fail();
        // Filled in across the requests and assigned to thisUser only at the end, so the chain
        // never publishes a user without a picture.
        auto user = std::make_shared<FBUser>();
        user->userID = id->second;
        sdk->graphRequest("/" + user->userID + "?fields=first_name,name", [this, life, token, callback, fail, user](const plat::GraphResult& info) {
            if (!life.alive()) return;
            if (!info.error.empty()) return fail();
            // A missing name is no failure, unlike a missing id: the field just stays empty.
            if (auto f = info.values.find("first_name"); f != info.values.end()) user->firstName = f->second;
            if (auto n = info.values.find("name"); n != info.values.end()) user->name = n->second;
            sdk->graphRequest("/" + user->userID + "/picture?type=small", [this, life, token, callback, fail, user](const plat::GraphResult& pic) {
                if (!life.alive()) return;
                // A log-out while the chain ran leaves the logo in place.
                if (!pic.error.empty() || !pic.image || !sdk->isLoggedIn()) return fail();
                user->avatar = pic.image;
                FBUser::thisUser = user;
                if (hooks.showProfilePicture) hooks.showProfilePicture(*user->avatar);
                if (backend_ && token) backend_->loginWithFacebook(token->tokenString, callback, Backend::retryCount);
            });
        });
    });
}

// ---- The HUD's side.

FacebookHud::FacebookHud(GameScript& gs, FacebookInterface& facebook) : gs_(gs), facebook_(facebook) {
    auto& sc = gs_.engine.scene;
    auto* canvas = sc.find("Canvas");
    auto make = [&](plat::SceneObject* parent, const std::string& n, plat::Vec3 pos, plat::Vec2 size) {
        auto* o = sc.create(n, parent, plat::Layer::UI).get();
        o->position = pos;
        o->size = size;
        return o;
    };
    auto button = [&](plat::SceneObject* parent, const std::string& n, const std::string& label, plat::Vec3 pos, plat::Vec2 size,
                      std::function<void()> fn, plat::Color c) {
        auto* b = make(parent, n, pos, size);
        b->image = plat::Image{"", c};
        b->button = plat::Button{true, std::move(fn)};
        make(b, "Text", {0, 0, 0}, size)->text = plat::Text{label, 38, {1, 1, 1, 1}};
        return b;
    };
    facebookProfilePicture = make(canvas, "FacebookProfilePicture", {-458, kPictureY, 0}, {84, 84});
    facebookProfilePicture->sortOrder = 6;
    facebookProfilePicture->button = plat::Button{true, [this] { showFBLogoutDialog(); }};
    make(facebookProfilePicture, "Initials", {0, 0, 0}, {84, 84})->text = plat::Text{"", 44, {1, 1, 1, 1}};
    showLogo();

    FBLogoutDialog = make(canvas, "FBLogoutDialog", {0, 0, 0}, {760, 460});
    FBLogoutDialog->image = plat::Image{"", {0.1f, 0.12f, 0.2f, 1}};
    FBLogoutDialog->sortOrder = 40;
    FBLogoutDialog->modal = true;
    make(FBLogoutDialog, "Description", {0, 110, 0}, {700, 120})->text = plat::Text{"Log out of Facebook?", 44, {1, 1, 1, 1}};
    auto* logout = button(FBLogoutDialog, "Logout", "Log out", {-170, -110, 0}, {300, 110}, [this] { FBLogout(); }, {0.6f, 0.2f, 0.2f, 1});
    auto* cancel = button(FBLogoutDialog, "Cancel", "Cancel", {170, -110, 0}, {300, 110}, [this] { FBLogoutCancel(); }, {0.35f, 0.35f, 0.45f, 1});
    FBLogoutDialog->dialogKeys = plat::buttonKeys(cancel, logout);
    FBLogoutDialog->active = false;

    links_.set(facebook_.hooks.showProfilePicture, [this](const plat::SocialImage& a) { showAvatar(a); });
    links_.set(facebook_.hooks.onRefreshLoggedIn, [this] {
        if (win_signoutButton) win_signoutButton->scale = {0.75f, 0.75f, 1};
    });
    updateId_ = gs_.engine.addUpdate([this] { gs_.placeOverTable(facebookProfilePicture, {-458, kPictureY, 0}); });
}

FacebookHud::~FacebookHud() {
    // The update and the hooks go first: both use facebookProfilePicture, which is destroyed
    // below.
    gs_.engine.removeCallback(updateId_);
    links_.disconnect();
    gs_.engine.scene.destroy(FBLogoutDialog);
    gs_.engine.scene.destroy(facebookProfilePicture);
}

void FacebookHud::showLogo() {
    facebookProfilePicture->image = plat::Image{kLogo, {0.23f, 0.35f, 0.6f, 1}};
    facebookProfilePicture->find("Initials")->text->text = "f";
}

void FacebookHud::showAvatar(const plat::SocialImage& avatar) {
    // A sprite over the whole picture, pivot in the middle.
    facebookProfilePicture->image = plat::Image{"", avatar.background};
    facebookProfilePicture->find("Initials")->text->text = avatar.initials;
}

bool FacebookHud::showsLogo() const { return facebookProfilePicture->image && facebookProfilePicture->image->texture == kLogo; }

void FacebookHud::shareToFacebook() {
    if (!facebook_.sdk) return;
    facebook_.sdk->shareLink(pageUrl, "", "", "", [this](const plat::ShareResult& r) { ShareCallback(r); });
}

void FacebookHud::ShareCallback(const plat::ShareResult& result) {
    // A cancel counts before an error text, and either of them before a post id. A post id of 77
    // gives "Shared 77"; without one it is plain success.
    if (result.cancelled || !result.error.empty()) lastShareOutcome = "ShareLink Error: " + (result.cancelled ? std::string("cancelled") : result.error);
    else if (!result.postId.empty()) lastShareOutcome = "Shared " + result.postId;
    else lastShareOutcome = "ShareLink success!";
    plat::Log::write(lastShareOutcome);
}

void FacebookHud::showFBLogoutDialog() {
    using GS = GameScript::GameState;
    // A second call while the popup is up would save overlaid as the state to go back to, and
    // closing the popup would then leave the game overlaid.
    if (gs_.gameState == GS::overlaid) return;
    FBLogoutGameState = static_cast<int32_t>(gs_.gameState);
    gs_.gameState = GS::overlaid;
    FBLogoutDialog->active = true;
}

void FacebookHud::hideFBLogoutDialog() {
    FBLogoutDialog->active = false;
    gs_.gameState = static_cast<GameScript::GameState>(FBLogoutGameState);
}

void FacebookHud::FBLogoutCancel() { hideFBLogoutDialog(); }

// Ends the social login only; the authentication service's user is not touched here.
void FacebookHud::FBLogout() {
    if (facebook_.sdk) facebook_.sdk->logOut();
    showLogo();
    hideFBLogoutDialog();
}
