#include "platform/local/local_push.h"

#include <algorithm>
#include <filesystem>
#include <random>
#include <vector>

#include "platform/files.h"
#include "platform/json.h"
#include "platform/log.h"

namespace fs = std::filesystem;

namespace plat::local {

namespace {
// A missing key and a value of another type both give "", so callers cannot tell them from an
// empty text.
std::string text(const Json& o, const char* key) {
    auto it = o.find(key);
    return it != o.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// 32 hex digits of 4 bits each make 128 random bits.
std::string makeToken() {
    std::random_device rd;
    static const char digits[] = "0123456789abcdef";
    std::string t;
    for (int i = 0; i < 32; ++i) t += digits[rd() % 16];
    return t;
}
} // namespace

std::optional<PushMessage> parsePushMessage(const std::string& body, std::string* error) {
    auto parsed = parseJson(body);
    if (!parsed.value || !parsed.value->is_object()) {
        if (error) *error = parsed.value ? "not an object" : parsed.error;
        return std::nullopt;
    }
    const Json& v = *parsed.value;
    PushMessage m;
    if (auto n = v.find("notification"); n != v.end() && n->is_object())
        m.notification = PushNotification{text(*n, "title"), text(*n, "body"), text(*n, "android_channel_id")};
    m.from = text(v, "from");
    m.link = text(v, "link");
    // Values that are not text are kept as their JSON text: 5 becomes "5" and true becomes "true".
    if (auto d = v.find("data"); d != v.end() && d->is_object())
        for (auto& [k, val] : d->items()) m.data[k] = val.is_string() ? val.get<std::string>() : val.dump();
    return m;
}

LocalPushMessaging::LocalPushMessaging(std::string cloudDir) : cloudDir_(std::move(cloudDir)) {
    Files::ensurePrivateDir(cloudDir_);
    std::string tokenPath = cloudDir_ + "/push_token";
    if (auto t = Files::readText(tokenPath); t && !t->empty()) token_ = *t;
    else {
        token_ = makeToken();
        if (!Files::writeAtomic(tokenPath, token_)) Log::write("push: cannot keep the token in " + tokenPath);
    }
}

std::string LocalPushMessaging::inboxDir() const { return cloudDir_ + "/push_inbox"; }

void LocalPushMessaging::poll() {
    if (tokenOnInit_ && !tokenSent_) {
        tokenSent_ = true;
        if (tokenReceived) tokenReceived(token_);
    }
    std::error_code ec;
    if (!fs::is_directory(inboxDir(), ec)) return;
    std::vector<fs::path> files;
    for (auto& e : fs::directory_iterator(inboxDir(), ec))
        if (e.is_regular_file() && e.path().filename().string()[0] != '.') files.push_back(e.path());
    if (files.empty()) return;
    std::sort(files.begin(), files.end());
    // A message that does not read goes to push_rejected/, out of the
    // inbox (it would come again at every poll) and kept for a look.
    fs::path done = cloudDir_ + "/push_delivered";
    fs::path rejected = cloudDir_ + "/push_rejected";
    fs::create_directories(done, ec);
    for (auto& f : files) {
        auto body = Files::readText(f.string(), kMaxMessageBytes);
        std::string why = body ? "" : "cannot be read, or larger than " + std::to_string(kMaxMessageBytes) + " bytes";
        std::optional<PushMessage> m = body ? parsePushMessage(*body, &why) : std::nullopt;
        if (!m) fs::create_directories(rejected, ec);
        fs::path target = (m ? done : rejected) / f.filename();
        for (int n = 1; fs::exists(target, ec) && n < 10000; ++n)
            target = (m ? done : rejected) / (f.filename().string() + "." + std::to_string(n));
        fs::rename(f, target, ec);
        if (ec) {
            // Left where it is it would come again at every poll.
            Log::write("push: cannot move " + f.filename().string() + " out of the inbox; removed");
            fs::remove(f, ec);
        }
        if (!m) {
            Log::write("push: rejected message " + f.filename().string() + " (" + why + "), moved to push_rejected/");
            continue;
        }
        Log::write("push: delivered " + f.filename().string());
        if (messageReceived) messageReceived(*m);
    }
}

} // namespace plat::local
