#pragma once
#include <functional>
#include <map>
#include <optional>
#include <string>

namespace plat {

// A push message as the messaging service hands it over.
struct PushNotification {
    std::string title, body, channelId;
};
struct PushMessage {
    std::optional<PushNotification> notification;
    std::string from;
    std::string link;
    std::map<std::string, std::string> data;
};

// The hosted push-messaging service: the device's registration token and
// incoming messages. Handlers are called on the main thread.
class PushMessaging {
public:
    virtual ~PushMessaging() = default;
    std::function<void(const std::string& token)> tokenReceived;
    std::function<void(const PushMessage&)> messageReceived;
    virtual bool tokenRegistrationOnInitEnabled() const = 0;
    virtual void setTokenRegistrationOnInitEnabled(bool on) = 0;
};

} // namespace plat
