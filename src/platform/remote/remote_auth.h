#pragma once
#include <memory>
#include <string>

#include "platform/auth.h"
#include "platform/engine.h"

namespace plat::remote {

// The authentication service of a cloud server. Requests run as jobs on
// `worker` and complete there; state-changed events reach their handlers on
// the main thread through the frame loop. The signed-in user of a data
// folder and their session token are kept in "cloud_user.json" there (owner
// only), so the sign-in holds across runs. A server that cannot be reached
// faults requests with AuthErrorUnavailable.
class RemoteAuth : public Auth {
public:
    struct Options {
        // How often the current sign-in is checked with the server (0: only
        // at start).
        int sessionCheckMs = 60'000;
        int readTimeoutMs = 15'000;
    };
    static constexpr const char* kUserFile = "cloud_user.json";

    RemoteAuth(Engine& mainLoop, std::string dataDir, std::string url, Timers& worker);
    RemoteAuth(Engine& mainLoop, std::string dataDir, std::string url, Timers& worker, Options options);
    ~RemoteAuth() override;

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
    // Sets a new password with the code of a reset mail.
    Task<void> confirmPasswordReset(const std::string& code, const std::string& newPassword) override;

    void pump();

private:
    void endSession(const char* route);
    struct Impl;
    std::shared_ptr<Impl> impl_;
    Engine& mainLoop_;
    int updateId_ = 0;
};

} // namespace plat::remote
