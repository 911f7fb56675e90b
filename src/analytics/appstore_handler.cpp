/*
 * Keeps the one store handler behind a mutex and opens store pages through it. Instance() makes
 * the handler on first use, Quit() ends it and blocks a new one, and Reset() ends it but lets the
 * next Instance() build another. The mutex covers finding, making and ending the handler, not its
 * use, so fetch the pointer anew instead of keeping it across Quit() or Reset().
 */
#include "analytics/appstore_handler.h"

#include <memory>

#include "platform/log.h"
#include "platform/store.h"
#include "table/game_script.h"

namespace {
std::mutex& lock() {
    static std::mutex m;
    return m;
}
std::unique_ptr<AppstoreHandler>& one() {
    static std::unique_ptr<AppstoreHandler> h;
    return h;
}
bool& quitting() {
    static bool q = false;
    return q;
}
} // namespace

AppstoreHandler* AppstoreHandler::Instance() {
    std::lock_guard<std::mutex> l(lock());
    if (quitting()) {
        plat::Log::write("[Singleton] Instance '~AppstoreHandler' already destroyed on application quit. Won't create again - returning null.");
        return nullptr;
    }
    if (!one()) {
        // The store is read once: a handler made while there is no table keeps a null store until
        // Reset() and only logs requests to open a page.
        plat::Store* store = GameScript::instance ? GameScript::instance->engine.services.store : nullptr;
        one() = std::make_unique<AppstoreHandler>(store);
        plat::Log::write("[Singleton] An instance of AppstoreHandler is needed in the scene, so '~AppstoreHandler' was created.");
    }
    return one().get();
}

void AppstoreHandler::Quit() {
    std::lock_guard<std::mutex> l(lock());
    one().reset();
    quitting() = true;
}

void AppstoreHandler::Reset() {
    std::lock_guard<std::mutex> l(lock());
    one().reset();
    quitting() = false;
}

AppstoreHandler::AppstoreHandler(plat::Store* store) : store_(store) {}

void AppstoreHandler::openAppInStore(const std::string& appID) {
    if (!store_) {
        plat::Log::write("no store plugin; cannot open " + appID);
        return;
    }
    store_->openStorePage("market://details?id=" + appID);
}

void AppstoreHandler::appstoreClosed() { plat::Log::write("appstoreClosed"); }
