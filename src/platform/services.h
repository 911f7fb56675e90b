#pragma once

namespace plat {

class Auth;
class Database;
class RemoteConfig;
class SocialLogin;
class PlatformSignIn;

// The hosted services the game reaches, filled in by the program (the
// embedded ones by default). A null entry is a service this run does not
// have: callers treat it like a request that failed.
struct Services {
    Auth* auth = nullptr;
    Database* database = nullptr;
    RemoteConfig* remoteConfig = nullptr;
    SocialLogin* socialLogin = nullptr;       // the social network's login, graph and share
    PlatformSignIn* platformSignIn = nullptr; // the platform's own sign-in
};

} // namespace plat
