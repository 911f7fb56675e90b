#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "platform/task.h"

namespace plat {

// The hosted remote-configuration service: operator-tuned values with
// built-in defaults. Requests complete later as tasks on the service's
// worker thread; reads are answered at once from the activated values.

enum class LastFetchStatus { Success, Failure, Pending };
enum class FetchFailureReason { Invalid, Throttled, Error };

// Error codes of faulted fetch tasks.
enum RemoteConfigErrorCode : int {
    RemoteConfigErrorNone = 0,
    RemoteConfigErrorUnavailable = 1, // the service could not be reached
    RemoteConfigErrorThrottled = 2,
    RemoteConfigErrorMalformed = 3,   // the service answered with unusable data
};

struct ConfigInfo {
    LastFetchStatus lastFetchStatus = LastFetchStatus::Pending;
    FetchFailureReason lastFetchFailureReason = FetchFailureReason::Invalid;
    int64_t fetchTime = 0;        // UTC ticks of the last successful fetch (0 = never)
    int64_t throttledEndTime = 0; // UTC ticks until which fetches are refused (0 = none)
};

enum class ValueSource { Static, Default, Remote };

// One value as text, with typed readings; a reading that does not fit the
// text (say "abc" as a number) is nullopt.
class ConfigValue {
public:
    ConfigValue() = default;
    ConfigValue(std::string text, ValueSource source) : text_(std::move(text)), source_(source) {}

    const std::string& stringValue() const { return text_; }
    ValueSource source() const { return source_; }
    std::optional<int64_t> longValue() const;
    std::optional<double> doubleValue() const;
    // "true", "1", "yes", "on" (and "t", "y") are true; their opposites false.
    std::optional<bool> booleanValue() const;

private:
    std::string text_;
    ValueSource source_ = ValueSource::Static;
};

using ConfigDefault = std::variant<int32_t, int64_t, double, bool, std::string>;
using ConfigDefaults = std::vector<std::pair<std::string, ConfigDefault>>;

// The text form a default is kept in: decimal numbers, "true" / "false".
std::string configDefaultText(const ConfigDefault& v);

class RemoteConfig {
public:
    virtual ~RemoteConfig() = default;
    virtual Task<void> setDefaults(const ConfigDefaults& defaults) = 0;
    // Fetched values younger than the expiration are served from the cache.
    virtual Task<void> fetch(int64_t cacheExpirationSeconds) = 0;
    // Makes the last fetched values current; true when anything changed.
    virtual Task<bool> activate() = 0;
    virtual ConfigInfo info() const = 0;
    // The activated value, else the default, else an empty static value.
    virtual ConfigValue getValue(const std::string& key) const = 0;
};

} // namespace plat
