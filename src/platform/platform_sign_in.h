#pragma once
#include <functional>
#include <string>

namespace plat {

// The platform's own sign-in: a login that returns an identity token and an
// access token. Answers reach their callback on the main thread.
struct PlatformSignInUser {
    std::string userId, email, displayName;
    std::string idToken, accessToken; // never logged
    std::string error;
    int userDetectionStatus = 0;
};

class PlatformSignIn {
public:
    enum CredentialState { Revoked = 0, Authorized = 1, NotFound = 2 };
    virtual ~PlatformSignIn() = default;
    // The platform's operating-system description.
    virtual std::string operatingSystem() const = 0;
    virtual void login(std::function<void(CredentialState, const PlatformSignInUser&, const std::string& error)> done) = 0;
};

} // namespace plat
