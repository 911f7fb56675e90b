#pragma once
#include <mutex>
#include <string>

namespace plat {
class Store;
}

// The handle on the platform's store plugin: opens an application's store
// page. One per run, reached through Instance(); gone for good once the
// application has quit.
class AppstoreHandler {
public:
    // Finds the one handler, or makes it on the store of the table's engine;
    // none after Quit().
    static AppstoreHandler* Instance();
    // The application quits: the handler ends and is not made again.
    static void Quit();
    // A fresh start (tests): a handler may be made again.
    static void Reset();

    explicit AppstoreHandler(plat::Store* store);
    void openAppInStore(const std::string& appID);
    // The plugin's answer when its page closes.
    void appstoreClosed();

private:
    plat::Store* store_;
};
