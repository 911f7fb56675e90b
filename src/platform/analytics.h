#pragma once
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace plat {

// A social app event's parameter: text or a whole number.
using SocialValue = std::variant<int, std::string>;
using SocialParams = std::map<std::string, SocialValue>;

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
    // With a value to sum and parameters; an outlet that keeps only names
    // gets the name.
    virtual void socialEvent(const std::string& name, std::optional<float> valueToSum, const SocialParams& params) {
        (void)valueToSum;
        (void)params;
        socialEvent(name);
    }
};

// Drops every event: the outlet of a run that attaches none (tools).
class DiscardingAnalytics : public Analytics {
public:
    void logEvent(const std::string&) override {}
    void logEvent(const std::string&, const std::string&, int) override {}
    void logEvent(const std::string&, const std::string&, const std::string&) override {}
    void attributionEvent(const std::string&, const std::map<std::string, std::string>&) override {}
    void socialEvent(const std::string&) override {}
    void socialEvent(const std::string&, std::optional<float>, const SocialParams&) override {}
};

// Keeps every event in order (tests, and a run without an outlet attached).
class RecordingAnalytics : public Analytics {
public:
    struct Event {
        std::string outlet; // "analytics", "attribution", "social"
        std::string name, param, value;
        std::map<std::string, std::string> params;
        std::optional<float> valueToSum = std::nullopt; // social events only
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
    // Parameters kept as text (whole numbers in decimal).
    void socialEvent(const std::string& name, std::optional<float> valueToSum, const SocialParams& params) override {
        std::map<std::string, std::string> text;
        for (auto& [k, v] : params) text[k] = std::holds_alternative<int>(v) ? std::to_string(std::get<int>(v)) : std::get<std::string>(v);
        events.push_back({"social", name, "", "", std::move(text), valueToSum});
    }

    int count(const std::string& name) const {
        int n = 0;
        for (auto& e : events) n += e.name == name;
        return n;
    }
    int count(const std::string& outlet, const std::string& name) const {
        int n = 0;
        for (auto& e : events) n += e.outlet == outlet && e.name == name;
        return n;
    }
};

} // namespace plat
