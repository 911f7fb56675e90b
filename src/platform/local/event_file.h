#pragma once
#include <cstdint>
#include <cstdio>
#include <functional>
#include <mutex>
#include <string>

#include "platform/analytics.h"

namespace plat::local {

// The embedded analytics, install-attribution and social app-event services:
// every event becomes one JSON line {"outlet", "name", "parameters", "time"}
// (local time) appended to a file in the data folder. When the file would
// pass `maxBytes` it is renamed to "<file>.1" (the older ones move up, the
// oldest beyond `keepFiles` goes) and a new one starts. Calls may come from
// any thread. A parameter whose name says it holds a credential is written
// withheld, so no password or token reaches the file.
class EventFile : public Analytics {
public:
    struct Options {
        size_t maxBytes = 1u << 20;
        int keepFiles = 3;
        // Install attribution's start-up: a 22-character alphanumeric
        // developer key and the application id (configuration). Without a
        // valid key the attribution service does not start and drops its
        // events, as the hosted one would.
        std::string attributionDevKey;
        std::string attributionAppId;
    };
    static constexpr const char* kFileName = "events.jsonl";

    // `nowTicks`: the local moment of an event (stored-moment ticks).
    EventFile(std::string path, std::function<int64_t()> nowTicks, Options options);
    ~EventFile() override;
    EventFile(const EventFile&) = delete;
    EventFile& operator=(const EventFile&) = delete;

    static bool validDevKey(const std::string& key);
    bool attributionStarted() const { return attributionStarted_; }
    const std::string& path() const { return path_; }

    void logEvent(const std::string& name) override;
    void logEvent(const std::string& name, const std::string& param, int value) override;
    void logEvent(const std::string& name, const std::string& param, const std::string& value) override;
    void attributionEvent(const std::string& name, const std::map<std::string, std::string>& params) override;
    void socialEvent(const std::string& name) override;
    void socialEvent(const std::string& name, std::optional<float> valueToSum, const SocialParams& params) override;

    // "2026-12-23T15:55:31.123" for a moment in ticks.
    static std::string localTimeText(int64_t ticks);
    // Names of parameters that are never written as they are.
    static bool isSecretName(const std::string& name);

private:
    void write(const std::string& line);
    void rotate();
    bool open();

    std::string path_;
    std::function<int64_t()> nowTicks_;
    Options options_;
    bool attributionStarted_ = false;
    std::mutex mu_;
    std::FILE* file_ = nullptr;
    size_t size_ = 0;
    bool failed_ = false; // logged once
};

} // namespace plat::local
