#pragma once
#include <map>
#include <string>
#include <vector>

namespace plat {

// Outlets for events: the analytics service, install attribution and social
// app events. Fire and forget; nothing depends on delivery.
class Analytics {
public:
    virtual ~Analytics() = default;
    virtual void logEvent(const std::string& name) = 0;
    virtual void logEvent(const std::string& name, const std::string& param, int value) = 0;
    virtual void logEvent(const std::string& name, const std::string& param, const std::string& value) = 0;
    virtual void attributionEvent(const std::string& name, const std::map<std::string, std::string>& params) = 0;
    virtual void socialEvent(const std::string& name) = 0;
};

// Keeps every event in order; the default outlet until a service is attached.
class RecordingAnalytics : public Analytics {
public:
    struct Event {
        std::string outlet; // "analytics", "attribution", "social"
        std::string name, param, value;
        std::map<std::string, std::string> params;
    };
    std::vector<Event> events;

    void logEvent(const std::string& name) override { events.push_back({"analytics", name, "", "", {}}); }
    void logEvent(const std::string& name, const std::string& param, int value) override {
        events.push_back({"analytics", name, param, std::to_string(value), {}});
    }
    void logEvent(const std::string& name, const std::string& param, const std::string& value) override {
        events.push_back({"analytics", name, param, value, {}});
    }
    void attributionEvent(const std::string& name, const std::map<std::string, std::string>& params) override {
        events.push_back({"attribution", name, "", "", params});
    }
    void socialEvent(const std::string& name) override { events.push_back({"social", name, "", "", {}}); }

    int count(const std::string& name) const {
        int n = 0;
        for (auto& e : events) n += e.name == name;
        return n;
    }
};

} // namespace plat
