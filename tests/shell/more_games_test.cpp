/*
 * Checks that each entry of the more games menu sends its address to the system browser and
 * reports the press as an event. An address comes from Shell::siblingGames unless a remote value
 * for the entry's key replaces it. FixedRemote serves such values from a map that the test fills.
 * The browser calls are read back from the captured log, which grows during a test, so the remote
 * cases compare counts before and after a press.
 */
#include <map>

#include "platform/remote_config.h"
#include "prefs/remote_settings.h"
#include "shell_world.h"

namespace {
// Remote values the test sets.
class FixedRemote : public plat::RemoteConfig {
public:
    std::map<std::string, std::string> values;
    plat::Task<void> setDefaults(const plat::ConfigDefaults&) override { return plat::Task<void>::fromResult(); }
    plat::Task<void> fetch(int64_t) override { return plat::Task<void>::fromResult(); }
    plat::Task<bool> activate() override { return plat::Task<bool>::fromResult(false); }
    plat::ConfigInfo info() const override { return {}; }
    // Looks the key up on each call, so a change to the map shows at the next read. An absent key
    // gives a default-constructed value.
    plat::ConfigValue getValue(const std::string& key) const override {
        auto it = values.find(key);
        return it == values.end() ? plat::ConfigValue{} : plat::ConfigValue{it->second, plat::ValueSource::Remote};
    }
};
} // namespace

class MoreGames : public ShellWorld {
protected:
    void SetUp() override {
        ShellWorld::SetUp();
        boot();
        acceptAndFinishTutorial();
        settings().setInt(gs->tutorialKey, 5);
        playLevel(0, 0);
    }
    // The addresses the entries sent to the system browser.
    static std::vector<std::string> opened() {
        std::vector<std::string> out;
        // The marker is 10 characters long, so the address starts 10 past its position. Addresses
        // come out in the order they were logged.
        for (const std::string& l : plat::Log::captured())
            if (l.find("open url: ") != std::string::npos) out.push_back(l.substr(l.find("open url: ") + 10));
        return out;
    }
    // The key must match the end of the entry's object name. A failed assertion leaves only this
    // helper, not the test.
    void pressEntry(const std::string& key) {
        auto* b = shell->moreGamesMenu->find("Show_" + key);
        ASSERT_NE(b, nullptr) << key;
        ASSERT_TRUE(b->active);
        b->button->click();
    }
};

TEST_F(MoreGames, EachEntryOpensItsGamesPageInTheBrowser) {
    // The options show the menu's button, which opens a menu with entries.
    shell->showOptions();
    seconds(0.3f);
    auto* more = shell->optionsDialog->find("MoreGamesButton");
    // Looks at the parents too, so an active button inside a hidden panel would fail.
    ASSERT_TRUE(more->activeInHierarchy());
    more->button->click();
    ASSERT_TRUE(shell->moreGamesMenu->active);
    std::vector<std::string> want;
    for (const auto& g : Shell::siblingGames) {
        pressEntry(g.key);
        want.push_back(g.url);
        // want grows by one each round, so its size is the number of events expected so far.
        EXPECT_EQ(events.count("cross_show_game"), static_cast<int>(want.size()));
        EXPECT_EQ(events.events.back().param, "game");
        EXPECT_EQ(events.events.back().value, g.key);
    }
    EXPECT_EQ(opened(), want);
    for (const std::string& u : want) EXPECT_EQ(u.rfind("https://", 0), 0u) << u;
}

// A remote address replaces the local one; one that is not a web address
// never leaves the game.
TEST_F(MoreGames, RemoteAddressesAreTakenOnlyWhenTheyAreWebAddresses) {
    FixedRemote remote;
    // The callback runs whatever it is given at once, so nothing is left waiting for a later
    // frame.
    RemoteSettings rs(remote, [](std::function<void()> f) { f(); });
    gs->remoteSettings = &rs;
    struct Case { const char* value; bool opens; };
    // The scheme has to stand at the very first character: the value with a leading space is
    // refused although a web address follows it.
    const Case cases[] = {
        {"https://games.example.org/lexitrek", true},
        {"http://games.example.org/lexitrek", true},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"market://details?id=x", false},
        {" https://lead.example.org", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        remote.values["more_games_url_lexitrek"] = c.value;
        size_t before = opened().size();
        int sent = events.count("cross_show_game");
        shell->showMoreGamesMenu();
        pressEntry("lexitrek");
        auto now = opened();
        // A refused value adds no address at all, so it does not fall back to the local one. Only
        // a missing value does.
        ASSERT_EQ(now.size(), before + (c.opens ? 1 : 0));
        if (c.opens) {
            EXPECT_EQ(now.back(), c.value);
        }
        EXPECT_EQ(events.count("cross_show_game"), sent + (c.opens ? 1 : 0));
    }
    // Without a remote value the local address stands.
    remote.values.clear();
    pressEntry("towerloom");
    EXPECT_EQ(opened().back(), Shell::siblingGames[1].url);
    // remote and rs live on this test's stack, so gs has to drop its pointer before they are
    // destroyed.
    gs->remoteSettings = nullptr;
}
