#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/math.h"

namespace plat {

// The social network's client library: its login, token, graph and share
// dialog. Answers reach their callbacks on the main thread.
struct SocialAccessToken {
    std::string tokenString; // never logged
    std::string userId;
    std::vector<std::string> permissions;
    int64_t expiresMs = 0; // milliseconds since 1970
};

struct SocialLoginResult {
    bool cancelled = false;
    std::string error;
    std::optional<SocialAccessToken> accessToken;
};

// A picture the graph hands out. The embedded network draws avatars itself:
// a coloured square with the person's initials.
struct SocialImage {
    int width = 0, height = 0;
    Color background;
    std::string initials;
};

struct GraphResult {
    std::string error; // empty on success
    std::map<std::string, std::string> values;
    std::optional<SocialImage> image;
};

struct ShareResult {
    bool cancelled = false;
    std::string error;
    std::string postId;
};

class SocialLogin {
public:
    virtual ~SocialLogin() = default;
    // onInitComplete runs once the library is ready; onHideGame(shown) when
    // its own pages cover the game (false) or leave it (true).
    virtual void init(std::function<void()> onInitComplete, std::function<void(bool isGameShown)> onHideGame) = 0;
    virtual bool isInitialized() const = 0;
    virtual bool isLoggedIn() const = 0;
    virtual void activateApp() = 0;
    virtual void logInWithReadPermissions(const std::vector<std::string>& permissions, std::function<void(const SocialLoginResult&)> done) = 0;
    virtual void logOut() = 0;
    virtual void refreshCurrentAccessToken(std::function<void(const SocialLoginResult&)> done) = 0;
    virtual std::optional<SocialAccessToken> currentAccessToken() const = 0;
    // A GET of the graph: "/me?fields=...", "/<id>?fields=...", "/<id>/picture?type=small".
    virtual void graphRequest(const std::string& path, std::function<void(const GraphResult&)> done) = 0;
    virtual void shareLink(const std::string& contentUrl, const std::string& title, const std::string& description,
                           const std::string& photoUrl, std::function<void(const ShareResult&)> done) = 0;
};

} // namespace plat
