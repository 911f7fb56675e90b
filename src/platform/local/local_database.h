#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/auth.h"
#include "platform/database.h"
#include "platform/engine.h"

namespace plat::local {

// The embedded realtime database: a tree of text values in the cloud
// folder's SQLite file, shared by every game process on the machine.
//
// Requests run as jobs on `worker` (a ThreadTimers of the services' own in
// the window, the headless engine's virtual timers in tests) and complete
// there. Child events are collected on the worker and handed to their
// handlers on the main thread by the frame loop (`pump`, registered with
// `mainLoop`). Writes of other processes are found by polling the change
// log every `pollIntervalMs`. A new subscription first hears of the
// children that exist (as added); one that may no longer read (its user
// signed out) ends with a permission-denied event.
//
// Every request acts as its process: the signed-in user that `auth` vouches
// for (its token is checked against the cloud's sessions), and the device
// identifier. A user reads and writes only nodes under their own id
// ("player_progress/<uid>"); a device only "daily_challenge_timestamp/<id>".
class LocalDatabase : public Database {
public:
    struct Options {
        int busyTimeoutMs = 5000;
        int pollIntervalMs = 100;
        // The service's clock for server time stamps: milliseconds since 1970.
        // Read on the worker. Empty: the system clock.
        std::function<int64_t()> nowMs;
        // Where the device identifier comes from while setDeviceId has not
        // been called. Read on the thread that makes the request.
        std::function<std::string()> deviceId;
    };

    // `auth` may be null (no signed-in user ever); it must outlive this.
    LocalDatabase(Engine& mainLoop, std::string cloudDir, Timers& worker, const Auth* auth);
    LocalDatabase(Engine& mainLoop, std::string cloudDir, Timers& worker, const Auth* auth, Options options);
    // Requests still pending are cancelled; no handler runs afterwards.
    ~LocalDatabase() override;

    Task<DataSnapshot> getValue(const std::string& path) override;
    Task<void> setValue(const std::string& path, const std::string& text) override;
    Task<void> setServerTimestamp(const std::string& path) override;
    int subscribeChildren(const std::string& path, std::function<void(const ChildEvent&)> handler) override;
    void unsubscribe(int subscription) override;
    void setDeviceId(const std::string& deviceId) override;

    // Main thread: hands the collected child events to their handlers. The
    // frame loop calls it; tools without one may call it themselves.
    void pump();

    const std::string& cloudDir() const;

private:
    struct Impl;
    std::shared_ptr<Impl> impl_;
    Engine& mainLoop_;
    int updateId_ = 0;
};

} // namespace plat::local
