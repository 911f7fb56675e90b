// The social network's answers that arrive after the game's client has gone
// reach nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "accounts/facebook_interface.h"
#include "platform/headless/headless_engine.h"

namespace {
// A network that keeps its callbacks for the test to answer when it likes.
struct HeldNetwork : plat::SocialLogin {
    bool initialized = false, loggedIn = false;
    int activated = 0;
    std::function<void()> initDone;
    std::function<void(bool)> hideGame;
    std::function<void(const plat::SocialLoginResult&)> loginDone, refreshDone;

    void init(std::function<void()> done, std::function<void(bool)> hide) override {
        initDone = std::move(done);
        hideGame = std::move(hide);
    }
    bool isInitialized() const override { return initialized; }
    bool isLoggedIn() const override { return loggedIn; }
    void activateApp() override { ++activated; }
    void logInWithReadPermissions(const std::vector<std::string>&, std::function<void(const plat::SocialLoginResult&)> done) override {
        loginDone = std::move(done);
    }
    void logOut() override {}
    void refreshCurrentAccessToken(std::function<void(const plat::SocialLoginResult&)> done) override { refreshDone = std::move(done); }
    std::optional<plat::SocialAccessToken> currentAccessToken() const override { return std::nullopt; }
    void graphRequest(const std::string&, std::function<void(const plat::GraphResult&)>) override {}
    void shareLink(const std::string&, const std::string&, const std::string&, const std::string&,
                   std::function<void(const plat::ShareResult&)>) override {}
};
} // namespace

// The same answers reach a client that lives and do nothing once it is gone:
// the library's start, its page over the game, a login.
TEST(SocialAnswers, AnswersAfterTheClientHasGoneReachNothing) {
    plat::HeadlessEngine engine((std::filesystem::temp_directory_path() / ("sol_social_" + std::to_string(::getpid()))).string());
    for (bool gone : {false, true}) {
        SCOPED_TRACE(gone ? "client gone" : "client alive");
        HeldNetwork net;
        engine.clock().timeScale = 1;
        auto client = std::make_unique<FacebookInterface>(engine, &net, nullptr);
        int afterLogin = 0;
        client->Login([&] { ++afterLogin; });
        ASSERT_TRUE(net.initDone && net.hideGame && net.loginDone);
        if (gone) client.reset();
        net.initialized = true;
        net.initDone();
        net.hideGame(false);
        net.loginDone({});
        EXPECT_EQ(net.activated, gone ? 0 : 1);
        EXPECT_EQ(static_cast<bool>(net.refreshDone), !gone);
        EXPECT_EQ(engine.clock().timeScale, gone ? 1.0f : 0.0f);
        EXPECT_EQ(afterLogin, gone ? 0 : 1);
    }
}
