#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/engine.h"
#include "platform/local/local_auth.h"
#include "platform/platform_sign_in.h"
#include "platform/social_login.h"

namespace plat::local {

// An outside login's own accounts and the tokens it issued, in a JSON file
// of the cloud folder that every game process on the machine shares. Only
// digests of tokens are kept; the file is replaced atomically.
class IdentityStore {
public:
    struct Account {
        std::string id, name, firstName, email;
    };
    struct Issued {
        Account account;
        std::string accessToken, idToken; // never logged
        int64_t expiresMs = 0;
    };
    // nowMs: milliseconds since 1970 (empty: the system clock).
    explicit IdentityStore(std::string path, std::function<int64_t()> nowMs = {});

    // The account of `key` (made on first use, named `name`, reached at
    // `email`) with a fresh access token and identity token.
    std::optional<Issued> issue(const std::string& key, const std::string& name, const std::string& email, int64_t lifetimeMs);
    // The account a live access token belongs to.
    std::optional<Account> byAccessToken(const std::string& accessToken) const;
    // The account of a live identity token issued together with `accessToken`.
    std::optional<Account> byIdToken(const std::string& idToken, const std::string& accessToken) const;
    std::optional<Account> account(const std::string& id) const;
    void revoke(const std::string& accessToken);
    int64_t now() const { return nowMs_(); }

private:
    std::string path_;
    std::function<int64_t()> nowMs_;
    mutable std::mutex mu_;
};

// Checks credentials against an identity store for the authentication
// service: a social login's access token, or a platform sign-in's identity
// token with its access token in the nonce.
class IdentityVerifier : public LocalAuth::CredentialVerifier {
public:
    enum class Kind { AccessToken, IdTokenWithNonce };
    IdentityVerifier(std::shared_ptr<IdentityStore> store, Kind kind) : store_(std::move(store)), kind_(kind) {}
    std::optional<LocalAuth::VerifiedIdentity> verify(const AuthCredential& credential) override;

private:
    std::shared_ptr<IdentityStore> store_;
    Kind kind_;
};

// Answers for the main thread, handed over one frame later: a lane of the
// engine's main queue that a frame step of its own drains.
class MainThreadPost {
public:
    explicit MainThreadPost(Engine& engine);
    ~MainThreadPost();
    void post(std::function<void()> fn);

private:
    Engine& engine_;
    MainQueue::Lane lane_;
    int updateId_ = 0;
};

// The embedded social network: a login page in the game's window where the
// player names their account, a graph of that account with a generated
// avatar, and a share page. The logged-in token is kept in the data folder
// ("social_session.json", owner-only), like a client library's cache.
class LocalSocialLogin : public SocialLogin {
public:
    static constexpr const char* kProviderId = "facebook.com";
    static constexpr const char* kAccountsFile = "social_accounts.json";
    static constexpr const char* kSessionFile = "social_session.json";
    static constexpr int64_t kTokenLifetimeMs = 60LL * 24 * 3600 * 1000;

    LocalSocialLogin(Engine& engine, std::string dataDir, std::string cloudDir, std::function<int64_t()> nowMs = {});
    ~LocalSocialLogin() override;

    std::shared_ptr<IdentityStore> store() const { return store_; }
    // The verifier the authentication service registers for kProviderId.
    std::shared_ptr<LocalAuth::CredentialVerifier> verifier() const;

    void init(std::function<void()> onInitComplete, std::function<void(bool)> onHideGame) override;
    bool isInitialized() const override { return initialized_; }
    bool isLoggedIn() const override;
    void activateApp() override { ++activations; }
    void logInWithReadPermissions(const std::vector<std::string>& permissions, std::function<void(const SocialLoginResult&)> done) override;
    void logOut() override;
    void refreshCurrentAccessToken(std::function<void(const SocialLoginResult&)> done) override;
    std::optional<SocialAccessToken> currentAccessToken() const override;
    void graphRequest(const std::string& path, std::function<void(const GraphResult&)> done) override;
    void shareLink(const std::string& contentUrl, const std::string& title, const std::string& description, const std::string& photoUrl,
                   std::function<void(const ShareResult&)> done) override;

    int activations = 0;
    // The login page ("SocialLoginPage": "NameField", "EmailField", "LogIn",
    // "Cancel", "Error") and the share page ("SocialSharePage": "Share",
    // "Cancel"), under the interface canvas while open.
    SceneObject* loginPage() const { return loginPage_; }
    SceneObject* sharePage() const { return sharePage_; }

    // The generated avatar of an account.
    static SocialImage avatarFor(const IdentityStore::Account& account);

private:
    Engine& engine_;
    std::string sessionPath_;
    std::shared_ptr<IdentityStore> store_;
    MainThreadPost post_;
    bool initialized_ = false;
    std::function<void(bool)> onHideGame_;
    std::optional<SocialAccessToken> token_;
    SceneObject* loginPage_ = nullptr;
    SceneObject* sharePage_ = nullptr;
    Lifetime life_;
    void keepSession();
    void closeLoginPage(const SocialLoginResult& result, std::function<void(const SocialLoginResult&)> done);
    std::optional<IdentityStore::Account> me() const;
};

// The embedded platform sign-in: a page that offers the device's account
// (the system user) and issues an identity token with an access token.
class LocalPlatformSignIn : public PlatformSignIn {
public:
    static constexpr const char* kProviderId = "apple.com";
    static constexpr const char* kAccountsFile = "platform_accounts.json";
    static constexpr int64_t kTokenLifetimeMs = 10LL * 60 * 1000;

    // deviceUser: the account offered (empty: the system user's name).
    LocalPlatformSignIn(Engine& engine, std::string cloudDir, std::string deviceUser = "", std::function<int64_t()> nowMs = {});
    ~LocalPlatformSignIn() override;

    std::shared_ptr<IdentityStore> store() const { return store_; }
    std::shared_ptr<LocalAuth::CredentialVerifier> verifier() const;
    std::string operatingSystem() const override;
    void login(std::function<void(CredentialState, const PlatformSignInUser&, const std::string&)> done) override;
    // "PlatformSignInPage": "Continue", "Cancel", while open.
    SceneObject* page() const { return page_; }

private:
    Engine& engine_;
    std::string deviceUser_;
    std::shared_ptr<IdentityStore> store_;
    MainThreadPost post_;
    SceneObject* page_ = nullptr;
};

} // namespace plat::local
