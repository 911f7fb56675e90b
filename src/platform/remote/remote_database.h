#pragma once
#include <functional>
#include <memory>
#include <string>

#include "platform/auth.h"
#include "platform/database.h"
#include "platform/engine.h"

namespace plat::remote {

// The realtime database of a cloud server. One-time reads and writes run as
// jobs on `worker` and complete there; child events are worked out on a
// thread of the client's own that waits for the server's change notices
// (long polling), and handed to their handlers on the main thread by the
// frame loop. When the server cannot be reached, requests fault with
// DatabaseErrorUnavailable and each subscription hears of it once; on
// reconnection every subscribed node is read again, so the changes missed
// meanwhile arrive as events. Each request carries the session token of
// `auth` and the device identifier; the server checks both.
class RemoteDatabase : public Database {
public:
    struct Options {
        int waitMs = 20'000;   // how long one change request may wait at the server
        int retryMs = 1'000;   // between attempts while the server is away
        int readTimeoutMs = 15'000;
        // While the server is away: how long a check for its return waits
        // for the answer (a connection that went dark answers never).
        int probeTimeoutMs = 2'000;
        std::function<std::string()> deviceId;
    };

    // `auth` may be null; it must outlive this.
    RemoteDatabase(Engine& mainLoop, std::string url, Timers& worker, const Auth* auth);
    RemoteDatabase(Engine& mainLoop, std::string url, Timers& worker, const Auth* auth, Options options);
    ~RemoteDatabase() override;

    Task<DataSnapshot> getValue(const std::string& path) override;
    Task<void> setValue(const std::string& path, const std::string& text) override;
    Task<void> setServerTimestamp(const std::string& path) override;
    int subscribeChildren(const std::string& path, std::function<void(const ChildEvent&)> handler) override;
    void unsubscribe(int subscription) override;
    void setDeviceId(const std::string& deviceId) override;

    void pump();

private:
    struct Impl;
    std::shared_ptr<Impl> impl_;
    Engine& mainLoop_;
    int updateId_ = 0;
};

} // namespace plat::remote
