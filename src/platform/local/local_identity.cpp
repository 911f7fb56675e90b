#include "platform/local/local_identity.h"

#include <sys/utsname.h>
#include <unistd.h>

#include <chrono>
#include <cctype>
#include <cstdlib>
#include <filesystem>

#include "platform/files.h"
#include "platform/json.h"
#include "platform/local/cloud_store.h"
#include "platform/log.h"

namespace plat::local {

namespace {

// Default clock when the store is given none. It has to be wall time: expiry times are written to
// disk and compared again after a restart or by another process, which a steady clock could not
// support.
int64_t identityClockMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

Json readDoc(const std::string& path) {
    // A damaged store goes aside: the next write would otherwise drop its accounts.
    return readOwnJsonObject(path, "Identity: starting empty").value_or(Json::object());
}

// A missing key and a value of another type both read as an empty string, so callers compare the
// result without checking types first.
std::string str(const Json& o, const char* key) {
    auto it = o.find(key);
    return it != o.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Anything but an integer reads as 0: a missing key, "5" in quotes or 1.5. For expires_ms that
// means long expired, so a malformed token entry is refused.
int64_t num(const Json& o, const char* key) {
    auto it = o.find(key);
    return it != o.end() && it->is_number_integer() ? it->get<int64_t>() : 0;
}

IdentityStore::Account accountFrom(const std::string& id, const Json& a) {
    return {id, str(a, "name"), str(a, "first_name"), str(a, "email")};
}

// UI pieces of the embedded pages.
SceneObject* make(Engine& e, SceneObject* parent, const std::string& n, Vec3 pos, Vec2 size) {
    // The scene keeps the object; the pointer returned here is borrowed and must not be used after
    // scene.destroy.
    auto* o = e.scene.create(n, parent, Layer::UI).get();
    o->position = pos;
    o->size = size;
    return o;
}
SceneObject* label(Engine& e, SceneObject* parent, const std::string& n, Vec3 pos, Vec2 size, float fontSize, const std::string& s,
                   Color c = {1, 1, 1, 1}) {
    auto* o = make(e, parent, n, pos, size);
    o->text = Text{s, fontSize, c};
    return o;
}
SceneObject* button(Engine& e, SceneObject* parent, const std::string& n, const std::string& s, Vec3 pos, std::function<void()> fn,
                    Color c) {
    auto* b = make(e, parent, n, pos, {360, 110});
    b->image = Image{"", c};
    // The handler is moved into the button and lives as long as it does, so whatever it captures
    // must stay valid while the page is open.
    b->button = Button{true, std::move(fn)};
    label(e, b, "Text", {0, 0, 0}, {340, 110}, 40, s);
    return b;
}
SceneObject* field(Engine& e, SceneObject* parent, const std::string& n, const std::string& placeholder, float y) {
    auto* f = make(e, parent, n, {0, y, 0}, {760, 100});
    f->image = Image{"", {1, 1, 1, 1}};
    f->text = Text{"", 40, {0.1f, 0.1f, 0.12f, 1}};
    // What the player types is read from inputField->text, not from the text component set above.
    f->inputField = InputField{};
    f->inputField->placeholder = placeholder;
    return f;
}
SceneObject* makePage(Engine& e, const std::string& n, const std::string& title, Color c) {
    // The canvas is looked up on each opening, so a page attaches to the one that exists at that
    // moment.
    auto* p = make(e, e.scene.find("Canvas"), n, {0, 0, 0}, {900, 900});
    p->image = Image{"", c};
    p->sortOrder = 90;
    p->modal = true;
    label(e, p, "Title", {0, 360, 0}, {860, 90}, 52, title);
    return p;
}

} // namespace

// ---- The store.

IdentityStore::IdentityStore(std::string path, std::function<int64_t()> nowMs)
    : path_(std::move(path)), nowMs_(nowMs ? std::move(nowMs) : std::function<int64_t()>(&identityClockMs)) {}

std::optional<IdentityStore::Issued> IdentityStore::issue(const std::string& key, const std::string& name, const std::string& email,
                                                          int64_t lifetimeMs) {
    std::lock_guard<std::mutex> l(mu_);
    Json doc = readDoc(path_);
    // Members first: references into the document move when it grows.
    for (const char* k : {"accounts", "keys", "tokens"})
        if (!doc.contains(k) || !doc[k].is_object()) doc[k] = Json::object();
    Json& accounts = doc["accounts"];
    Json& keys = doc["keys"];
    Json& tokens = doc["tokens"];
    int64_t now = nowMs_();
    // Expired tokens go.
    for (auto it = tokens.begin(); it != tokens.end();) {
        if (!it->is_object() || num(*it, "expires_ms") <= now) it = tokens.erase(it);
        else ++it;
    }
    std::string id = keys.contains(key) && keys[key].is_string() ? keys[key].get<std::string>() : std::string();
    if (id.empty() || !accounts.contains(id)) {
        id = std::to_string(100000000000000LL + static_cast<int64_t>(std::stoull(randomHex(6), nullptr, 16) % 899999999999999LL));
        std::string first = name.substr(0, name.find(' '));
        accounts[id] = Json{{"name", name}, {"first_name", first}, {"email", email}};
        keys[key] = id;
    }
    Issued out;
    out.account = accountFrom(id, accounts[id]);
    out.accessToken = randomHex(32);
    out.idToken = randomHex(32);
    out.expiresMs = now + lifetimeMs;
    tokens[digestHex(out.accessToken)] = Json{{"account", id}, {"expires_ms", out.expiresMs}, {"kind", "access"}};
    tokens[digestHex(out.idToken)] =
        Json{{"account", id}, {"expires_ms", out.expiresMs}, {"kind", "id"}, {"access", digestHex(out.accessToken)}};
    Files::ensurePrivateDir(std::filesystem::path(path_).parent_path().string());
    if (!Files::writeAtomic(path_, doc.dump(1) + "\n", 0600)) {
        Log::write("Identity: cannot write " + path_);
        return std::nullopt;
    }
    return out;
}

// Empty when the token is unknown, of the other kind, expired or without an account. A token is
// already expired at the very millisecond of expires_ms. Expired entries are only refused here;
// the next issue removes them.
std::optional<IdentityStore::Account> IdentityStore::byAccessToken(const std::string& accessToken) const {
    if (accessToken.empty()) return std::nullopt;
    std::lock_guard<std::mutex> l(mu_);
    Json doc = readDoc(path_);
    auto tokens = doc.find("tokens");
    if (tokens == doc.end() || !tokens->is_object()) return std::nullopt;
    auto t = tokens->find(digestHex(accessToken));
    if (t == tokens->end() || !t->is_object() || str(*t, "kind") != "access" || num(*t, "expires_ms") <= nowMs_()) return std::nullopt;
    std::string id = str(*t, "account");
    auto accounts = doc.find("accounts");
    if (accounts == doc.end() || !accounts->is_object() || !accounts->contains(id)) return std::nullopt;
    return accountFrom(id, (*accounts)[id]);
}

// Needs both halves of one issue call. An identity token presented with the access token of a
// different login fails on the digest comparison, even when both tokens are live and belong to the
// same account.
std::optional<IdentityStore::Account> IdentityStore::byIdToken(const std::string& idToken, const std::string& accessToken) const {
    if (idToken.empty() || accessToken.empty()) return std::nullopt;
    std::lock_guard<std::mutex> l(mu_);
    Json doc = readDoc(path_);
    auto tokens = doc.find("tokens");
    if (tokens == doc.end() || !tokens->is_object()) return std::nullopt;
    auto t = tokens->find(digestHex(idToken));
    if (t == tokens->end() || !t->is_object() || str(*t, "kind") != "id" || num(*t, "expires_ms") <= nowMs_() ||
        str(*t, "access") != digestHex(accessToken))
        return std::nullopt;
    std::string id = str(*t, "account");
    auto accounts = doc.find("accounts");
    if (accounts == doc.end() || !accounts->is_object() || !accounts->contains(id)) return std::nullopt;
    return accountFrom(id, (*accounts)[id]);
}

// Looks up by id alone and checks no token, so a caller has to decide for itself who may see the
// result; graphRequest does so for the e-mail address.
std::optional<IdentityStore::Account> IdentityStore::account(const std::string& id) const {
    std::lock_guard<std::mutex> l(mu_);
    Json doc = readDoc(path_);
    auto accounts = doc.find("accounts");
    if (accounts == doc.end() || !accounts->is_object() || !accounts->contains(id) || !(*accounts)[id].is_object()) return std::nullopt;
    return accountFrom(id, (*accounts)[id]);
}

// Removes the access token and any identity token issued with it, so neither half verifies
// afterwards. An unknown token removes nothing. A failed write is only logged, and the tokens then
// remain in the file.
void IdentityStore::revoke(const std::string& accessToken) {
    if (accessToken.empty()) return;
    std::lock_guard<std::mutex> l(mu_);
    Json doc = readDoc(path_);
    auto tokens = doc.find("tokens");
    if (tokens == doc.end() || !tokens->is_object()) return;
    std::string d = digestHex(accessToken);
    tokens->erase(d);
    for (auto it = tokens->begin(); it != tokens->end();) {
        if (it->is_object() && str(*it, "access") == d) it = tokens->erase(it);
        else ++it;
    }
    if (!Files::writeAtomic(path_, doc.dump(1) + "\n", 0600)) Log::write("Identity: cannot write " + path_);
}

std::optional<LocalAuth::VerifiedIdentity> IdentityVerifier::verify(const AuthCredential& c) {
    // The platform sign-in has two tokens to present, so the access token travels in rawNonce; for
    // the social login only accessToken is read.
    std::optional<IdentityStore::Account> a =
        kind_ == Kind::AccessToken ? store_->byAccessToken(c.accessToken) : store_->byIdToken(c.idToken, c.rawNonce);
    if (!a) return std::nullopt;
    return LocalAuth::VerifiedIdentity{a->id, a->email, a->name};
}

// ---- Answers on the main thread.

MainThreadPost::MainThreadPost(Engine& engine) : engine_(engine), lane_(engine.mainQueue.addLane()) {
    updateId_ = engine_.addUpdate([this] { engine_.mainQueue.drainQueued(lane_); });
}
MainThreadPost::~MainThreadPost() {
    engine_.removeCallback(updateId_);
    engine_.mainQueue.closeLane(lane_);
}
void MainThreadPost::post(std::function<void()> fn) { engine_.mainQueue.post(std::move(fn), {.lane = lane_}); }

// ---- The social network.

LocalSocialLogin::LocalSocialLogin(Engine& engine, std::string dataDir, std::string cloudDir, std::function<int64_t()> nowMs)
    : engine_(engine),
      sessionPath_((std::filesystem::path(dataDir) / kSessionFile).string()),
      store_(std::make_shared<IdentityStore>((std::filesystem::path(cloudDir) / kAccountsFile).string(), std::move(nowMs))),
      post_(engine) {
    // Restores the login of an earlier run. The session file does not hold the permissions, so a
    // restored token carries the fixed pair below, whatever was asked for at login.
    Json s = readDoc(sessionPath_);
    std::string t = str(s, "access_token");
    if (!t.empty()) {
        token_ = SocialAccessToken{t, str(s, "user_id"), {"public_profile", "email"}, num(s, "expires_ms")};
        // A token the network no longer knows is forgotten.
        if (!store_->byAccessToken(t)) {
            token_.reset();
            keepSession();
        }
    }
}

LocalSocialLogin::~LocalSocialLogin() {
    life_.end();
    if (loginPage_) engine_.scene.destroy(loginPage_);
    if (sharePage_) engine_.scene.destroy(sharePage_);
}

std::shared_ptr<LocalAuth::CredentialVerifier> LocalSocialLogin::verifier() const {
    return std::make_shared<IdentityVerifier>(store_, IdentityVerifier::Kind::AccessToken);
}

// Without a token an empty object is written rather than the file being deleted; the constructor
// then reads an empty access_token and starts logged out.
void LocalSocialLogin::keepSession() {
    Json s = Json::object();
    if (token_) s = Json{{"access_token", token_->tokenString}, {"user_id", token_->userId}, {"expires_ms", token_->expiresMs}};
    Files::ensureDir(std::filesystem::path(sessionPath_).parent_path().string());
    if (!Files::writeAtomic(sessionPath_, s.dump() + "\n", 0600)) Log::write("Social: cannot keep the login in the data folder");
}

void LocalSocialLogin::init(std::function<void()> onInitComplete, std::function<void(bool)> onHideGame) {
    onHideGame_ = std::move(onHideGame);
    post_.post([this, life = life_.guard(), onInitComplete] {
        if (!life.alive()) return;
        initialized_ = true;
        if (onInitComplete) onInitComplete();
    });
}

// Compares only the remembered expiry and reads no file. A token revoked in the store by another
// process still counts as logged in here, while me() comes back empty.
bool LocalSocialLogin::isLoggedIn() const { return token_ && token_->expiresMs > store_->now(); }

std::optional<SocialAccessToken> LocalSocialLogin::currentAccessToken() const { return isLoggedIn() ? token_ : std::nullopt; }

std::optional<IdentityStore::Account> LocalSocialLogin::me() const {
    if (!isLoggedIn()) return std::nullopt;
    return store_->byAccessToken(token_->tokenString);
}

void LocalSocialLogin::logInWithReadPermissions(const std::vector<std::string>& permissions, std::function<void(const SocialLoginResult&)> done) {
    if (loginPage_) {
        post_.post([done] { done(SocialLoginResult{true, "", std::nullopt}); });
        return;
    }
    loginPage_ = makePage(engine_, "SocialLoginPage", "Log in to the social network", {0.15f, 0.25f, 0.5f, 1});
    std::string asked;
    for (auto& p : permissions) asked += (asked.empty() ? "" : ", ") + p;
    label(engine_, loginPage_, "Permissions", {0, 270, 0}, {860, 60}, 30, "The game asks for: " + asked);
    auto* name = field(engine_, loginPage_, "NameField", "your name", 150);
    auto* email = field(engine_, loginPage_, "EmailField", "your e-mail address", 20);
    auto* error = label(engine_, loginPage_, "Error", {0, -90, 0}, {860, 60}, 30, "", {1, 0.6f, 0.55f, 1});
    std::vector<std::string> perms = permissions;
    auto* logIn = button(engine_, loginPage_, "LogIn", "Log in", {-200, -280, 0},
           [this, name, email, error, perms, done] {
               std::string n = name->inputField->text, e = email->inputField->text;
               if (n.empty() || e.empty() || e.find('@') == std::string::npos) {
                   error->text->text = "Enter your name and e-mail address";
                   return;
               }
               auto issued = store_->issue("email:" + emailKey(e), n, e, kTokenLifetimeMs);
               if (!issued) {
                   error->text->text = "The network cannot be reached";
                   return;
               }
               token_ = SocialAccessToken{issued->accessToken, issued->account.id, perms, issued->expiresMs};
               keepSession();
               closeLoginPage(SocialLoginResult{false, "", token_}, done);
           },
           {0.2f, 0.6f, 0.3f, 1});
    auto* cancel = button(engine_, loginPage_, "Cancel", "Cancel", {200, -280, 0},
                          [this, done] { closeLoginPage(SocialLoginResult{true, "", std::nullopt}, done); }, {0.4f, 0.4f, 0.45f, 1});
    loginPage_->dialogKeys = buttonKeys(cancel, logIn);
    if (onHideGame_) onHideGame_(false);
}

void LocalSocialLogin::closeLoginPage(const SocialLoginResult& result, std::function<void(const SocialLoginResult&)> done) {
    // Not from inside the page's own button: the page goes after this frame.
    SceneObject* p = loginPage_;
    loginPage_ = nullptr;
    p->active = false;
    post_.post([this, life = life_.guard(), p, result, done] {
        if (!life.alive()) return;
        engine_.scene.destroy(p);
        if (onHideGame_) onHideGame_(true);
        done(result);
    });
}

// The store needs the token text, so revoking comes before the reset. The session file is
// rewritten last, so a restart does not bring the login back.
void LocalSocialLogin::logOut() {
    if (token_) store_->revoke(token_->tokenString);
    token_.reset();
    keepSession();
}

void LocalSocialLogin::refreshCurrentAccessToken(std::function<void(const SocialLoginResult&)> done) {
    SocialLoginResult r;
    if (me()) r.accessToken = token_;
    else r.error = "not logged in";
    post_.post([life = life_.guard(), r, done] {
        if (life.alive()) done(r);
    });
}

SocialImage LocalSocialLogin::avatarFor(const IdentityStore::Account& a) {
    // FNV-1a over the account id. The colour depends on the id alone, so it is the same on each
    // run and does not change with the name.
    uint32_t h = 2166136261u;
    for (unsigned char ch : a.id) h = (h ^ ch) * 16777619u;
    // Maps one byte of the hash to 0.25 to 0.75, which avoids very dark and very bright channels:
    // byte 0 gives 0.25, 51 gives 0.35 and 255 gives 0.75.
    auto part = [&](int shift) { return 0.25f + static_cast<float>((h >> shift) & 0xFF) / 255.0f * 0.5f; };
    std::string initials;
    bool start = true;
    // Takes the first character of the first two words: "ada lovelace" gives "AL", "Ana Maria
    // Lopez" gives "AM" and a single word gives one letter. The cast is needed because toupper is
    // undefined for negative char values.
    for (char ch : a.name) {
        if (ch == ' ') start = true;
        else if (start && initials.size() < 2) {
            initials += static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
            start = false;
        } else start = false;
    }
    return SocialImage{50, 50, {part(0), part(8), part(16), 1}, initials};
}

void LocalSocialLogin::graphRequest(const std::string& path, std::function<void(const GraphResult&)> done) {
    GraphResult r;
    std::optional<IdentityStore::Account> self = me();
    std::string route = path.substr(0, path.find('?'));
    std::string query = path.find('?') == std::string::npos ? "" : path.substr(path.find('?') + 1);
    std::optional<IdentityStore::Account> who;
    bool picture = false;
    if (!self) {
        r.error = "An active access token must be used to query information about the current user.";
    } else if (route == "/me") {
        who = self;
    } else if (route.size() > 1 && route[0] == '/') {
        std::string rest = route.substr(1);
        if (rest.size() > 8 && rest.compare(rest.size() - 8, 8, "/picture") == 0) {
            rest.resize(rest.size() - 8);
            picture = true;
        }
        who = store_->account(rest);
        if (!who) r.error = "Unsupported get request.";
    } else {
        r.error = "Unsupported get request.";
    }
    if (who && picture) {
        r.image = avatarFor(*who);
    } else if (who) {
        std::string fields = query.rfind("fields=", 0) == 0 ? query.substr(7) : "id,name";
        size_t at = 0;
        while (at <= fields.size()) {
            size_t end = fields.find(',', at);
            std::string f = fields.substr(at, end == std::string::npos ? std::string::npos : end - at);
            if (f == "id") r.values["id"] = who->id;
            else if (f == "name") r.values["name"] = who->name;
            else if (f == "first_name") r.values["first_name"] = who->firstName;
            else if (f == "email" && who->id == self->id) r.values["email"] = who->email;
            if (end == std::string::npos) break;
            at = end + 1;
        }
    }
    post_.post([life = life_.guard(), r, done] {
        if (life.alive()) done(r);
    });
}

void LocalSocialLogin::shareLink(const std::string& contentUrl, const std::string&, const std::string&, const std::string&,
                                 std::function<void(const ShareResult&)> done) {
    std::optional<IdentityStore::Account> self = me();
    if (!self || sharePage_) {
        post_.post([life = life_.guard(), done, self] {
            if (life.alive()) done(ShareResult{false, self ? "a share is already open" : "not logged in", ""});
        });
        return;
    }
    sharePage_ = makePage(engine_, "SocialSharePage", "Share on your page", {0.15f, 0.25f, 0.5f, 1});
    label(engine_, sharePage_, "Link", {0, 150, 0}, {860, 120}, 34, contentUrl);
    auto finish = [this, done](ShareResult r) {
        SceneObject* p = sharePage_;
        sharePage_ = nullptr;
        p->active = false;
        post_.post([this, life = life_.guard(), p, r, done] {
            if (!life.alive()) return;
            engine_.scene.destroy(p);
            done(r);
        });
    };
    std::string owner = self->id;
    button(engine_, sharePage_, "Share", "Share", {-200, -250, 0}, [finish, owner] { finish(ShareResult{false, "", owner + "_" + randomHex(6)}); },
           {0.2f, 0.6f, 0.3f, 1});
    button(engine_, sharePage_, "Cancel", "Cancel", {200, -250, 0}, [finish] { finish(ShareResult{true, "", ""}); }, {0.4f, 0.4f, 0.45f, 1});
}

// ---- The platform sign-in.

LocalPlatformSignIn::LocalPlatformSignIn(Engine& engine, std::string cloudDir, std::string deviceUser, std::function<int64_t()> nowMs)
    : engine_(engine),
      deviceUser_(std::move(deviceUser)),
      store_(std::make_shared<IdentityStore>((std::filesystem::path(cloudDir) / kAccountsFile).string(), std::move(nowMs))),
      post_(engine) {
    // Falls back to the USER variable, and to "player" when that is unset or empty. The name is
    // part of the store key, so a different name means a different account.
    if (deviceUser_.empty()) {
        const char* u = std::getenv("USER");
        deviceUser_ = u && *u ? u : "player";
    }
}

LocalPlatformSignIn::~LocalPlatformSignIn() {
    if (page_) engine_.scene.destroy(page_);
}

std::shared_ptr<LocalAuth::CredentialVerifier> LocalPlatformSignIn::verifier() const {
    return std::make_shared<IdentityVerifier>(store_, IdentityVerifier::Kind::IdTokenWithNonce);
}

std::string LocalPlatformSignIn::operatingSystem() const {
    struct utsname u {};
    if (uname(&u) != 0) return "unknown";
    return std::string(u.sysname) + " " + u.release;
}

void LocalPlatformSignIn::login(std::function<void(CredentialState, const PlatformSignInUser&, const std::string&)> done) {
    if (page_) return;
    page_ = makePage(engine_, "PlatformSignInPage", "Sign in with this device", {0.08f, 0.08f, 0.1f, 1});
    label(engine_, page_, "Account", {0, 150, 0}, {860, 120}, 40, "Continue as " + deviceUser_ + "?");
    auto finish = [this, done](bool ok) {
        SceneObject* p = page_;
        page_ = nullptr;
        p->active = false;
        PlatformSignInUser user;
        CredentialState state = NotFound;
        std::string error;
        if (ok) {
            std::string email = deviceUser_ + "@device.invalid";
            auto issued = store_->issue("device:" + deviceUser_, deviceUser_, email, kTokenLifetimeMs);
            if (issued) {
                state = Authorized;
                user = {issued->account.id, email, deviceUser_, issued->idToken, issued->accessToken, "", 1};
            } else {
                error = "the sign-in could not be completed";
            }
        } else {
            error = "the sign-in was cancelled";
        }
        user.error = error;
        post_.post([this, p, state, user, error, done] {
            engine_.scene.destroy(p);
            done(state, user, error);
        });
    };
    auto* carryOn = button(engine_, page_, "Continue", "Continue", {-200, -250, 0}, [finish] { finish(true); }, {0.2f, 0.6f, 0.3f, 1});
    auto* cancel = button(engine_, page_, "Cancel", "Cancel", {200, -250, 0}, [finish] { finish(false); }, {0.4f, 0.4f, 0.45f, 1});
    page_->dialogKeys = buttonKeys(cancel, carryOn);
}

} // namespace plat::local
