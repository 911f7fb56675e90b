/*
 * Serves configuration values from three layers: the activated ones, the defaults, and an empty
 * text when neither has the key. fetch() only queues a request; after the delay Impl::complete()
 * runs on the worker, reads the operator's file or answers from the cache or the throttle, and
 * saves the state. Fetched values stay apart until activate() copies them over the active ones, so
 * getValue() does not change in the middle of a run by itself. One mutex guards the shared state,
 * and a second one lets the destructor wait for continuations that are still running.
 */
#include "platform/local/local_remote_config.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

#include "platform/datetime.h"
#include "platform/files.h"
#include "platform/json.h"
#include "platform/log.h"

namespace plat::local {

namespace {

// These names are stored in the state file, so statusFromName() must know the same words; renaming
// one makes older files read as pending.
const char* statusName(LastFetchStatus s) {
    switch (s) {
    case LastFetchStatus::Success: return "success";
    case LastFetchStatus::Failure: return "failure";
    default: return "pending";
    }
}

LastFetchStatus statusFromName(const std::string& s) {
    if (s == "success") return LastFetchStatus::Success;
    if (s == "failure") return LastFetchStatus::Failure;
    return LastFetchStatus::Pending;
}

const char* reasonName(FetchFailureReason r) {
    switch (r) {
    case FetchFailureReason::Throttled: return "throttled";
    case FetchFailureReason::Error: return "error";
    default: return "invalid";
    }
}

FetchFailureReason reasonFromName(const std::string& s) {
    if (s == "throttled") return FetchFailureReason::Throttled;
    if (s == "error") return FetchFailureReason::Error;
    return FetchFailureReason::Invalid;
}

// Anything but an integer reads as 0, which complete() takes as "no fetch yet" when it checks the
// cache.
int64_t ticksOf(const Json& v) { return v.is_number_integer() ? v.get<int64_t>() : 0; }

int64_t ticksOf(const Json& doc, const char* key) {
    auto it = doc.find(key);
    return it == doc.end() ? 0 : ticksOf(*it);
}

bool flagOf(const Json& doc, const char* key) {
    auto it = doc.find(key);
    return it != doc.end() && it->is_boolean() && it->get<bool>();
}

// The pointer leads into doc and holds only as long as doc does.
const std::string* textOf(const Json& doc, const char* key) {
    auto it = doc.find(key);
    return it != doc.end() && it->is_string() ? it->get_ptr<const std::string*>() : nullptr;
}

using Values = std::map<std::string, std::string>;

// Entries that are not text are skipped, and a missing or non-object member gives an empty map.
Values valuesFrom(const Json& doc, const char* key) {
    Values out;
    auto it = doc.find(key);
    if (it == doc.end() || !it->is_object()) return out;
    for (auto& [k, val] : it->items())
        if (val.is_string()) out[k] = val.get<std::string>();
    return out;
}

// The operator's file: one object of key to number, bool or text. A number
// passes on as its JSON text (integers exactly, others in shortest form).
bool parseOperatorValues(const std::string& text, Values& out, std::string& error) {
    auto doc = parseJson(text);
    if (!doc.value) {
        error = doc.error;
        return false;
    }
    if (!doc.value->is_object()) {
        error = "expected an object of values";
        return false;
    }
    // One unusable value fails the whole file: {"a": 1, "b": null} is refused because of "b". By
    // then out may already hold "a", so a caller must discard it on false.
    for (auto& [k, v] : doc.value->items()) {
        if (v.is_number()) out[k] = v.dump();
        else if (v.is_boolean()) out[k] = v.get<bool>() ? "true" : "false";
        else if (v.is_string()) out[k] = v.get<std::string>();
        else {
            error = "value of \"" + k + "\" is not a number, bool or text";
            return false;
        }
    }
    return true;
}

} // namespace

// Held by a shared pointer so that a completion running on the worker keeps it alive while the
// service itself is being destroyed.
struct LocalRemoteConfig::Impl {
    Impl(std::string d, Timers& w, std::function<int64_t()> n, Options o)
        : dir(std::move(d)), worker(w), now(std::move(n)), opt(o) {}

    std::string dir;
    Timers& worker;
    std::function<int64_t()> now;
    Options opt;

    mutable std::mutex mu;
    // Only fetched and active go to the state file; defaults must be set again in each run.
    Values defaults, fetched, active;
    bool hasFetched = false;
    // True from a successful fetch until activate() takes its values over. It is saved too, so
    // values fetched in one run can be activated in the next.
    bool pendingActivation = false;
    ConfigInfo info;
    std::vector<int64_t> history; // moments of fetches that reached the network
    // Requests not yet answered. Whoever takes an entry out, complete() or the destructor, has to
    // finish its source, so each is finished once.
    std::map<int, TaskSource<void>> pending;
    int nextId = 1;
    // Atomic because complete() reads it a second time after letting go of mu.
    std::atomic<bool> closed = false;
    // Held while a completion's continuations run on the worker.
    std::mutex delivering;

    std::string operatorPath() const { return dir + "/" + kOperatorFile; }
    std::string statePath() const { return dir + "/" + kStateFile; }

    // The caller holds mu. Members missing from the file leave empty values or the initial ones.
    void load() {
        auto doc = readOwnJsonObject(statePath(), "Remote config: the state, starting afresh");
        if (!doc) return;
        const Json& s = *doc;
        fetched = valuesFrom(s, "fetched");
        active = valuesFrom(s, "active");
        hasFetched = flagOf(s, "has_fetched");
        pendingActivation = flagOf(s, "pending_activation");
        info.fetchTime = ticksOf(s, "fetch_time");
        info.throttledEndTime = ticksOf(s, "throttled_until");
        if (auto* st = textOf(s, "last_status")) info.lastFetchStatus = statusFromName(*st);
        if (auto* r = textOf(s, "last_failure")) info.lastFetchFailureReason = reasonFromName(*r);
        if (auto h = s.find("fetch_history"); h != s.end() && h->is_array())
            for (auto& t : *h) history.push_back(ticksOf(t));
    }

    void persistLocked() const {
        Json o = {
            {"last_status", statusName(info.lastFetchStatus)},
            {"last_failure", reasonName(info.lastFetchFailureReason)},
            {"fetch_time", info.fetchTime},
            {"throttled_until", info.throttledEndTime},
            {"fetch_history", history},
            {"has_fetched", hasFetched},
            {"pending_activation", pendingActivation},
            {"fetched", fetched},
            {"active", active},
        };
        Files::ensurePrivateDir(dir);
        // The replace handler writes a substitute character for text that is not valid UTF-8,
        // where the default would throw on the worker.
        if (!Files::writeAtomic(statePath(), o.dump(2, ' ', false, Json::error_handler_t::replace) + "\n"))
            Log::write("Remote config: cannot write " + statePath());
    }

    // Leaves the fetch time and all values alone, so a failed fetch does not disturb what an
    // earlier one brought.
    void fail(FetchFailureReason reason, int code, const std::string& message, std::optional<TaskError>& err) {
        info.lastFetchStatus = LastFetchStatus::Failure;
        info.lastFetchFailureReason = reason;
        err = TaskError{code, message};
    }

    // Runs on the worker: the fetch's whole outcome.
    void complete(int id, int64_t expirationSeconds) {
        std::optional<TaskError> err;
        TaskSource<void> source;
        {
            std::lock_guard<std::mutex> l(mu);
            auto it = pending.find(id);
            // Nothing to do when the destructor has already taken the request over; it cancels the
            // source itself.
            if (closed || it == pending.end()) return;
            source = it->second;
            pending.erase(it);

            int64_t t = now();
            int64_t window = opt.throttleWindowSeconds * kTicksPerSecond;
            // With an expiration of 600 seconds, a success 599 seconds old is reused and one 600
            // seconds old is not. An expiration of 0 always goes past the cache, and so does a
            // fetch time in the future, as after the clock was set back.
            bool cached = hasFetched && info.fetchTime > 0 && expirationSeconds > 0 &&
                          t - info.fetchTime >= 0 && t - info.fetchTime < expirationSeconds * kTicksPerSecond;
            if (cached) {
                info.lastFetchStatus = LastFetchStatus::Success;
            } else {
                // Moments later than now are dropped as well; after the clock was set back they
                // would otherwise count against the limit until it caught up.
                std::erase_if(history, [&](int64_t h) { return t - h >= window || h > t; });
                // With the default options, fetches at 0, 10, 20, 30 and 40 seconds fill the
                // window. One at 50 is refused with an end time of 3600, and at 3600 the first has
                // left, so the next goes through.
                if (static_cast<int>(history.size()) >= opt.maxFetchesPerWindow) {
                    // The history can be empty here only when the limit is zero or less; the
                    // window then counts from now.
                    int64_t oldest = history.empty() ? t : *std::min_element(history.begin(), history.end());
                    info.throttledEndTime = oldest + window;
                    fail(FetchFailureReason::Throttled, RemoteConfigErrorThrottled, "fetch throttled", err);
                } else {
                    auto text = Files::readText(operatorPath());
                    Values values;
                    std::string why;
                    // Only a fetch the service answered counts against the
                    // window: offline starts must not use it up.
                    if (text) history.push_back(t);
                    if (!text) {
                        fail(FetchFailureReason::Error, RemoteConfigErrorUnavailable, "service unavailable", err);
                    } else if (!parseOperatorValues(*text, values, why)) {
                        Log::write("Remote config: operator file malformed: " + why + " (" + operatorPath() + ", left as it is)");
                        fail(FetchFailureReason::Error, RemoteConfigErrorMalformed, "malformed operator values: " + why,
                             err);
                    } else {
                        // Replaces the whole set, so a key removed from the operator's file is
                        // gone from the next activation and falls back to its default.
                        fetched = std::move(values);
                        hasFetched = true;
                        pendingActivation = true;
                        info.lastFetchStatus = LastFetchStatus::Success;
                        info.fetchTime = t;
                        info.throttledEndTime = 0;
                    }
                }
            }
            // Saved for every outcome, failures and cache answers included, so the throttle window
            // and the last status hold across runs.
            persistLocked();
        }
        // Outside the lock: continuations read this service. The service's
        // destructor waits for this delivery to end.
        std::lock_guard<std::mutex> d(delivering);
        // The destructor may have run since mu was released. This source had already left pending,
        // so it was not cancelled there and must be here.
        if (closed) {
            source.setCancelled();
            return;
        }
        if (err) source.setError(*err);
        else source.setResult();
    }
};

LocalRemoteConfig::LocalRemoteConfig(std::string cloudDir, Timers& worker, std::function<int64_t()> utcNowTicks)
    : LocalRemoteConfig(std::move(cloudDir), worker, std::move(utcNowTicks), Options{}) {}

LocalRemoteConfig::LocalRemoteConfig(std::string cloudDir, Timers& worker, std::function<int64_t()> utcNowTicks,
                                     Options options)
    : impl_(std::make_shared<Impl>(std::move(cloudDir), worker, std::move(utcNowTicks), options)) {
    std::lock_guard<std::mutex> l(impl_->mu);
    impl_->load();
}

// Waits for running continuations, so it must not itself be called from one of them.
LocalRemoteConfig::~LocalRemoteConfig() {
    std::map<int, TaskSource<void>> left;
    {
        std::lock_guard<std::mutex> l(impl_->mu);
        // Set under mu, so a completion either sees it at its first check or has already taken its
        // source off the list.
        impl_->closed = true;
        left.swap(impl_->pending);
    }
    // Done after mu is released, because a continuation may call back into code that locks it.
    for (auto& [id, src] : left) src.setCancelled();
    // A completion already taken off the list may be running its
    // continuations, which call this service: they end first.
    std::lock_guard<std::mutex> d(impl_->delivering);
}

const std::string& LocalRemoteConfig::cloudDir() const { return impl_->dir; }

// Replaces the earlier defaults as a whole, and the returned task is already complete.
Task<void> LocalRemoteConfig::setDefaults(const ConfigDefaults& defaults) {
    std::lock_guard<std::mutex> l(impl_->mu);
    impl_->defaults.clear();
    for (auto& [k, v] : defaults) impl_->defaults[k] = configDefaultText(v);
    return Task<void>::fromResult();
}

Task<void> LocalRemoteConfig::fetch(int64_t cacheExpirationSeconds) {
    TaskSource<void> source;
    int id;
    {
        std::lock_guard<std::mutex> l(impl_->mu);
        id = impl_->nextId++;
        // Registered before the timer is set, since the worker may run the completion before this
        // method returns.
        impl_->pending.emplace(id, source);
    }
    // A weak reference lets the timer outlive the service: the late callback then finds nothing
    // and does nothing.
    std::weak_ptr<Impl> weak = impl_;
    impl_->worker.runAfter(impl_->opt.completionDelayMs, [weak, id, cacheExpirationSeconds] {
        if (auto impl = weak.lock()) impl->complete(id, cacheExpirationSeconds);
    });
    return source.task();
}

// False when nothing has been fetched since the last activation, so a second call in a row gives
// false. fetched is copied, not moved, because a cached fetch still relies on it.
Task<bool> LocalRemoteConfig::activate() {
    std::lock_guard<std::mutex> l(impl_->mu);
    if (!impl_->hasFetched || !impl_->pendingActivation) return Task<bool>::fromResult(false);
    impl_->active = impl_->fetched;
    impl_->pendingActivation = false;
    impl_->persistLocked();
    return Task<bool>::fromResult(true);
}

ConfigInfo LocalRemoteConfig::info() const {
    std::lock_guard<std::mutex> l(impl_->mu);
    return impl_->info;
}

// An activated value wins even when it is an empty text; the source in the result tells that apart
// from a key nobody has set.
ConfigValue LocalRemoteConfig::getValue(const std::string& key) const {
    std::lock_guard<std::mutex> l(impl_->mu);
    if (auto it = impl_->active.find(key); it != impl_->active.end()) return {it->second, ValueSource::Remote};
    if (auto it = impl_->defaults.find(key); it != impl_->defaults.end()) return {it->second, ValueSource::Default};
    return {"", ValueSource::Static};
}

} // namespace plat::local
