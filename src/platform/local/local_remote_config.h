#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "platform/engine.h"
#include "platform/remote_config.h"

namespace plat::local {

// The embedded remote-configuration service. The operator's values live in
// "remote_config.json" in the cloud folder: one JSON object of key to
// number, bool or text. The service's own record (fetched and activated
// values, fetch times, throttling) is "remote_config_state.json" beside it,
// so the values last activated hold across runs.
//
// A fetch completes on `worker` after `completionDelayMs`: in the window a
// ThreadTimers of the services' own (the completion reads and writes files,
// which the engine's frame timers must not wait for), in tests the headless
// engine's virtual timers, so that stepping virtual time completes it. No operator file means no
// network: the fetch faults and the defaults (or earlier values) hold.
class LocalRemoteConfig : public RemoteConfig {
public:
    struct Options {
        int completionDelayMs = 300;
        // More than this many fetches that reach the "network" inside the
        // window are throttled until the oldest of them leaves the window.
        int maxFetchesPerWindow = 5;
        int64_t throttleWindowSeconds = 3600;
    };
    static constexpr const char* kOperatorFile = "remote_config.json";
    static constexpr const char* kStateFile = "remote_config_state.json";

    // `utcNowTicks` is read on the worker thread.
    LocalRemoteConfig(std::string cloudDir, Timers& worker, std::function<int64_t()> utcNowTicks);
    LocalRemoteConfig(std::string cloudDir, Timers& worker, std::function<int64_t()> utcNowTicks, Options options);
    // Requests still pending are cancelled.
    ~LocalRemoteConfig() override;

    Task<void> setDefaults(const ConfigDefaults& defaults) override;
    Task<void> fetch(int64_t cacheExpirationSeconds) override;
    Task<bool> activate() override;
    ConfigInfo info() const override;
    ConfigValue getValue(const std::string& key) const override;

    const std::string& cloudDir() const;

private:
    struct Impl;
    std::shared_ptr<Impl> impl_;
};

} // namespace plat::local
