#pragma once
#include <string>

#include "platform/push_messaging.h"

namespace plat::local {

// The embedded push-messaging service: an inbox folder "push_inbox" in the
// cloud folder. A message file dropped there (a JSON object with optional
// "notification" {"title", "body", "android_channel_id"}, "from", "link" and
// "data" {key: text}) is delivered at the next poll and moved to
// "push_delivered"; a file that cannot be read is moved there too, with
// ".bad" added, so it is not offered again. The device token is made once
// and kept in "push_token" beside the inbox.
class LocalPushMessaging : public PushMessaging {
public:
    explicit LocalPushMessaging(std::string cloudDir);
    // A message larger than this is rejected unread.
    static constexpr size_t kMaxMessageBytes = 1u << 20;

    bool tokenRegistrationOnInitEnabled() const override { return tokenOnInit_; }
    void setTokenRegistrationOnInitEnabled(bool on) override { tokenOnInit_ = on; }

    // Delivers the token (once, when registration on init is on) and every
    // message waiting in the inbox, in file-name order. Main thread.
    void poll();
    const std::string& token() const { return token_; }
    std::string inboxDir() const;

private:
    std::string cloudDir_;
    std::string token_;
    bool tokenOnInit_ = true;
    bool tokenSent_ = false;
};

// Reads one message file's text; nullopt (with the reason) when it is not one.
std::optional<PushMessage> parsePushMessage(const std::string& text, std::string* error = nullptr);

} // namespace plat::local
