#include "platform/local/local_remote_config.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

#include "platform/datetime.h"
#include "platform/files.h"
#include "platform/local/json_value.h"
#include "platform/log.h"
#include "platform/text.h"

namespace plat::local {

namespace {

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

int64_t ticksOf(const JsonValue* v) {
    if (!v || !v->isNumber()) return 0;
    return parseNumber<int64_t>(v->numberText()).value_or(0);
}

using Values = std::map<std::string, std::string>;

JsonValue valuesJson(const Values& values) {
    JsonValue::Object o;
    for (auto& [k, v] : values) o.emplace_back(k, JsonValue(v));
    return JsonValue(std::move(o));
}

Values valuesFrom(const JsonValue* v) {
    Values out;
    if (!v || !v->isObject()) return out;
    for (auto& [k, val] : v->asObject())
        if (val.isString()) out[k] = val.asString();
    return out;
}

// The operator's file: one object of key to number, bool or text.
bool parseOperatorValues(const std::string& text, Values& out, std::string& error) {
    auto doc = parseJson(text);
    if (!doc.value) {
        error = doc.error;
        return false;
    }
    if (!doc.value->isObject()) {
        error = "expected an object of values";
        return false;
    }
    for (auto& [k, v] : doc.value->asObject()) {
        if (v.isNumber()) out[k] = v.numberText();
        else if (v.isBool()) out[k] = v.asBool() ? "true" : "false";
        else if (v.isString()) out[k] = v.asString();
        else {
            error = "value of \"" + k + "\" is not a number, bool or text";
            return false;
        }
    }
    return true;
}

} // namespace

struct LocalRemoteConfig::Impl {
    Impl(std::string d, Timers& w, std::function<int64_t()> n, Options o)
        : dir(std::move(d)), worker(w), now(std::move(n)), opt(o) {}

    std::string dir;
    Timers& worker;
    std::function<int64_t()> now;
    Options opt;

    mutable std::mutex mu;
    Values defaults, fetched, active;
    bool hasFetched = false;
    bool pendingActivation = false;
    ConfigInfo info;
    std::vector<int64_t> history; // moments of fetches that reached the network
    std::map<int, TaskSource<void>> pending;
    int nextId = 1;
    std::atomic<bool> closed = false;
    // Held while a completion's continuations run on the worker.
    std::mutex delivering;

    std::string operatorPath() const { return dir + "/" + kOperatorFile; }
    std::string statePath() const { return dir + "/" + kStateFile; }

    void load() {
        auto text = Files::readText(statePath());
        if (!text) return;
        auto doc = parseJson(*text);
        if (!doc.value || !doc.value->isObject()) {
            Log::write("Remote config: state file unreadable, starting afresh (" + doc.error + ")");
            return;
        }
        const JsonValue& s = *doc.value;
        fetched = valuesFrom(s.find("fetched"));
        active = valuesFrom(s.find("active"));
        hasFetched = s.find("has_fetched") && s.find("has_fetched")->isBool() && s.find("has_fetched")->asBool();
        pendingActivation = s.find("pending_activation") && s.find("pending_activation")->isBool() &&
                            s.find("pending_activation")->asBool();
        info.fetchTime = ticksOf(s.find("fetch_time"));
        info.throttledEndTime = ticksOf(s.find("throttled_until"));
        if (auto* st = s.find("last_status"); st && st->isString()) info.lastFetchStatus = statusFromName(st->asString());
        if (auto* r = s.find("last_failure"); r && r->isString()) info.lastFetchFailureReason = reasonFromName(r->asString());
        if (auto* h = s.find("fetch_history"); h && h->isArray())
            for (auto& t : h->asArray()) history.push_back(ticksOf(&t));
    }

    void persistLocked() const {
        JsonValue::Array hist;
        for (int64_t t : history) hist.emplace_back(t);
        JsonValue::Object o;
        o.emplace_back("last_status", JsonValue(statusName(info.lastFetchStatus)));
        o.emplace_back("last_failure", JsonValue(reasonName(info.lastFetchFailureReason)));
        o.emplace_back("fetch_time", JsonValue(info.fetchTime));
        o.emplace_back("throttled_until", JsonValue(info.throttledEndTime));
        o.emplace_back("fetch_history", JsonValue(std::move(hist)));
        o.emplace_back("has_fetched", JsonValue(hasFetched));
        o.emplace_back("pending_activation", JsonValue(pendingActivation));
        o.emplace_back("fetched", valuesJson(fetched));
        o.emplace_back("active", valuesJson(active));
        Files::ensureDir(dir);
        if (!Files::writeAtomic(statePath(), JsonValue(std::move(o)).dump() + "\n"))
            Log::write("Remote config: cannot write " + statePath());
    }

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
            if (closed || it == pending.end()) return;
            source = it->second;
            pending.erase(it);

            int64_t t = now();
            int64_t window = opt.throttleWindowSeconds * kTicksPerSecond;
            bool cached = hasFetched && info.fetchTime > 0 && expirationSeconds > 0 &&
                          t - info.fetchTime >= 0 && t - info.fetchTime < expirationSeconds * kTicksPerSecond;
            if (cached) {
                info.lastFetchStatus = LastFetchStatus::Success;
            } else {
                std::erase_if(history, [&](int64_t h) { return t - h >= window || h > t; });
                if (static_cast<int>(history.size()) >= opt.maxFetchesPerWindow) {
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
                        Log::write("Remote config: operator file malformed: " + why);
                        fail(FetchFailureReason::Error, RemoteConfigErrorMalformed, "malformed operator values: " + why,
                             err);
                    } else {
                        fetched = std::move(values);
                        hasFetched = true;
                        pendingActivation = true;
                        info.lastFetchStatus = LastFetchStatus::Success;
                        info.fetchTime = t;
                        info.throttledEndTime = 0;
                    }
                }
            }
            persistLocked();
        }
        // Outside the lock: continuations read this service. The service's
        // destructor waits for this delivery to end.
        std::lock_guard<std::mutex> d(delivering);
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

LocalRemoteConfig::~LocalRemoteConfig() {
    std::map<int, TaskSource<void>> left;
    {
        std::lock_guard<std::mutex> l(impl_->mu);
        impl_->closed = true;
        left.swap(impl_->pending);
    }
    for (auto& [id, src] : left) src.setCancelled();
    // A completion already taken off the list may be running its
    // continuations, which call this service: they end first.
    std::lock_guard<std::mutex> d(impl_->delivering);
}

const std::string& LocalRemoteConfig::cloudDir() const { return impl_->dir; }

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
        impl_->pending.emplace(id, source);
    }
    std::weak_ptr<Impl> weak = impl_;
    impl_->worker.runAfter(impl_->opt.completionDelayMs, [weak, id, cacheExpirationSeconds] {
        if (auto impl = weak.lock()) impl->complete(id, cacheExpirationSeconds);
    });
    return source.task();
}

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

ConfigValue LocalRemoteConfig::getValue(const std::string& key) const {
    std::lock_guard<std::mutex> l(impl_->mu);
    if (auto it = impl_->active.find(key); it != impl_->active.end()) return {it->second, ValueSource::Remote};
    if (auto it = impl_->defaults.find(key); it != impl_->defaults.end()) return {it->second, ValueSource::Default};
    return {"", ValueSource::Static};
}

} // namespace plat::local
