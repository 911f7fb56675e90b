#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/auth.h"
#include "platform/engine.h"

namespace plat::local {

// The embedded authentication service. Accounts, password digests (argon2id)
// and sessions live in the cloud folder's SQLite file, shared by every game
// process on the machine; the signed-in user of a data folder is kept in
// "auth_user.json" there, so it holds across runs.
//
// Requests run as jobs on `worker` and complete there; state-changed events
// reach their handlers on the main thread through the frame loop (`pump`,
// registered with `mainLoop`). Passwords, digests and tokens are never
// logged. After `maxFailedAttempts` wrong passwords in a row an account
// refuses sign-in for `lockoutMs` on the service's clock (doubling with
// each further lockout up to `maxLockoutMs`).
class LocalAuth : public Auth {
public:
    // What an outside login vouches for once its token checked out.
    struct VerifiedIdentity {
        std::string subject; // the provider's own, stable id of the person
        std::string email;
        std::string displayName;
    };
    // Checks the token of one outside login (a social login's access token,
    // a platform sign-in's identity token and nonce). Called on the worker.
    class CredentialVerifier {
    public:
        virtual ~CredentialVerifier() = default;
        virtual std::optional<VerifiedIdentity> verify(const AuthCredential& credential) = 0;
    };

    struct Options {
        // argon2id cost. The defaults suit a game on a desktop; tests use the
        // library's minimum.
        unsigned long long opsLimit = 2;
        size_t memLimit = 19u * 1024 * 1024;
        int maxFailedAttempts = 5;
        int64_t lockoutMs = 30'000;
        int64_t maxLockoutMs = 15 * 60'000;
        int64_t resetCodeLifetimeMs = 60 * 60'000;
        // How often the current sign-in is checked against the cloud, so that
        // one ended elsewhere (the account removed) signs this process out.
        // 0: only at start.
        int sessionCheckMs = 60'000;
        // A session no process used for this long has ended (checked as
        // above); a process signed in keeps its own alive.
        int64_t sessionLifetimeMs = 30LL * 24 * 3600'000;
        int busyTimeoutMs = 5000;
        // The service's clock: milliseconds since 1970, read on the worker.
        // Empty: the system clock.
        std::function<int64_t()> nowMs;
    };
    static constexpr const char* kUserFile = "auth_user.json";
    static constexpr const char* kOutboxFile = "mail_outbox.jsonl";

    LocalAuth(Engine& mainLoop, std::string dataDir, std::string cloudDir, Timers& worker);
    LocalAuth(Engine& mainLoop, std::string dataDir, std::string cloudDir, Timers& worker, Options options);
    // Requests still pending are cancelled; no handler runs afterwards.
    ~LocalAuth() override;

    // Credentials of `providerId` ("facebook.com", "apple.com") are checked
    // by `verifier`; without one they are refused.
    void addProvider(const std::string& providerId, std::shared_ptr<CredentialVerifier> verifier);

    std::optional<AuthUser> currentUser() const override;
    std::string currentToken() const override;
    int subscribeStateChanged(std::function<void()> handler) override;
    void unsubscribeStateChanged(int subscription) override;
    Task<AuthUser> createUserWithEmailAndPassword(const std::string& email, const std::string& password) override;
    Task<AuthUser> signInWithEmailAndPassword(const std::string& email, const std::string& password) override;
    Task<void> sendPasswordResetEmail(const std::string& email) override;
    Task<AuthUser> signInWithCredential(const AuthCredential& credential) override;
    void signOut() override;
    // Signs out here and ends every other session of the account.
    void signOutEverywhere();

    // Sets a new password with the code of a reset mail (the page the mail's
    // link opens). Faults with AuthErrorInvalidCredential for an unknown,
    // used or expired code, and like sign-up for a weak password.
    Task<void> confirmPasswordReset(const std::string& code, const std::string& newPassword) override;

    // Main thread: runs the state-changed handlers when the user changed.
    void pump();

private:
    struct Impl;
    std::shared_ptr<Impl> impl_;
    Engine& mainLoop_;
    int updateId_ = 0;
};

// The e-mail key under which an address is unique: lower case.
std::string emailKey(const std::string& email);
// The service's judgement of an address's form.
bool plausibleEmail(const std::string& email);

} // namespace plat::local
