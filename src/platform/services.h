#pragma once

namespace plat {

class AdNetwork;
class Analytics;
class Auth;
class Database;
class RemoteConfig;
class PushMessaging;
class TimePicker;
class Reminders;
class ServiceClient;
class Store;
class SocialLogin;
class PlatformSignIn;

// The hosted services the game reaches, filled in by the program (the
// embedded ones by default). A null entry is a service this run does not
// have: callers treat it like a request that failed.
struct Services {
    Auth* auth = nullptr;
    Database* database = nullptr;
    RemoteConfig* remoteConfig = nullptr;
    PushMessaging* push = nullptr;
    TimePicker* timePicker = nullptr;
    Reminders* reminders = nullptr;
    ServiceClient* client = nullptr;
    AdNetwork* adNetwork = nullptr;
    // The three event outlets (analytics, install attribution, social app
    // events); the table's `analytics` points at them once attached.
    Analytics* analytics = nullptr;
    Store* store = nullptr;
    SocialLogin* socialLogin = nullptr;       // the social network's login, graph and share
    PlatformSignIn* platformSignIn = nullptr; // the platform's own sign-in
};

} // namespace plat
