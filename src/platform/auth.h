#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/task.h"

namespace plat {

// One more wrong password for an account with `failed` misses in a row and
// `lockouts` lockouts so far: the counts to store and the moment until which
// it is locked (0: not locked). maxFailed misses in a row lock it, each
// lockout twice as long as the last, at most maxLockoutMs. Both clouds keep
// this rule.
struct WrongPassword {
    int64_t failed = 0, lockouts = 0, lockedUntil = 0;
};
inline WrongPassword afterWrongPassword(int64_t failed, int64_t lockouts, int64_t now, int64_t maxFailed, int64_t lockoutMs,
                                        int64_t maxLockoutMs) {
    WrongPassword r{failed + 1, lockouts, 0};
    if (r.failed < maxFailed) return r;
    int64_t span = lockoutMs;
    for (int64_t i = 0; i < lockouts && span < maxLockoutMs; ++i) span *= 2;
    r.lockedUntil = now + (span < maxLockoutMs ? span : maxLockoutMs);
    r.failed = 0;
    ++r.lockouts;
    return r;
}

// The hosted authentication service. Requests complete later as tasks on the
// service's worker thread; state-changed events are delivered on the main
// thread (through the frame loop), like a hosted client library does.

// The service's own error numbers for the conditions the sign-in forms name.
enum AuthErrorCode : int {
    AuthErrorNone = 0,
    AuthErrorUnavailable = 1,        // the service could not be reached
    AuthErrorEmailAlreadyInUse = 8,
    AuthErrorUserNotFound = 9,
    AuthErrorInvalidCredential = 10, // a provider token the service does not accept
    AuthErrorInvalidEmail = 11,
    AuthErrorWrongPassword = 12,
    AuthErrorWeakPassword = 23,
    AuthErrorMissingEmail = 37,
    AuthErrorMissingPassword = 38,
    AuthErrorTooManyRequests = 39,   // sign-in refused for a while after repeated wrong passwords
};

struct AuthUser {
    std::string userId;
    std::string email;
    std::string displayName;
    std::string providerId; // "password", "facebook.com", "apple.com"
    bool operator==(const AuthUser& o) const { return userId == o.userId; }
};

// A credential from an outside login (a social login's access token, or a
// platform sign-in's identity token with its nonce).
struct AuthCredential {
    std::string providerId; // "facebook.com" or "apple.com"
    std::string idToken;
    std::string accessToken;
    std::string rawNonce;
};

class Auth {
public:
    virtual ~Auth() = default;

    // The signed-in user, also one kept from an earlier run.
    virtual std::optional<AuthUser> currentUser() const = 0;
    // A proof of the current user's identity that the database checks; empty
    // when nobody is signed in. Never logged. Safe to call from any thread
    // (the database asks on its worker).
    virtual std::string currentToken() const = 0;

    // Called on the main thread whenever the current user changes. Returns a
    // subscription number for unsubscribeStateChanged.
    virtual int subscribeStateChanged(std::function<void()> handler) = 0;
    virtual void unsubscribeStateChanged(int subscription) = 0;

    virtual Task<AuthUser> createUserWithEmailAndPassword(const std::string& email, const std::string& password) = 0;
    virtual Task<AuthUser> signInWithEmailAndPassword(const std::string& email, const std::string& password) = 0;
    virtual Task<void> sendPasswordResetEmail(const std::string& email) = 0;
    // Sets a new password with the code a reset mail carried; the code then
    // no longer works. A service without resets refuses it.
    virtual Task<void> confirmPasswordReset(const std::string& code, const std::string& newPassword) {
        (void)code;
        (void)newPassword;
        return Task<void>::fromError({AuthErrorUnavailable, "password resets are not offered here"});
    }
    virtual Task<AuthUser> signInWithCredential(const AuthCredential& credential) = 0;
    virtual void signOut() = 0;
};

} // namespace plat
