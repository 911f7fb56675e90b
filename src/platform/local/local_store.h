#pragma once
#include <string>

#include "platform/engine.h"
#include "platform/store.h"

namespace plat::local {

// The embedded store plugin: a store address ("market://details?id=<id>")
// opens the store's web page for that id in the system browser; the review
// request only notes itself in the log (a desktop has no in-app review).
class LocalStore : public Store {
public:
    static constexpr const char* kStoreScheme = "market://details?id=";
    // `webPage`: the page an app id is appended to (configuration).
    LocalStore(Engine& engine, std::string webPage);
    void openStorePage(const std::string& address) override;
    void requestReview() override;
    int reviewRequests() const { return reviewRequests_; }
    // App ids are letters, digits, dots and underscores.
    static bool validAppId(const std::string& id);

private:
    Engine& engine_;
    std::string webPage_;
    int reviewRequests_ = 0;
};

} // namespace plat::local
