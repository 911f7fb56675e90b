#include <algorithm>
#include <iterator>
#include <set>
#include <string>

#include "remote_fixture.h"

// The economy sets hooks on the table, the map and the remote settings, which
// outlive it: once it is gone they are as they were before it came, so what
// calls them later finds no destroyed economy.
class EconomyLifetimeTest : public RemoteEconomyTest {
protected:
    struct SetHooks {
        std::set<std::string> table, map, remote;
    };
    static std::set<std::string> setIn(const plat::HookSet& hooks) {
        std::set<std::string> all, unset;
        for (const auto& e : hooks.entries()) all.insert(e.name);
        for (const auto& n : hooks.unset()) unset.insert(n);
        std::set<std::string> out;
        std::set_difference(all.begin(), all.end(), unset.begin(), unset.end(), std::inserter(out, out.end()));
        return out;
    }
    SetHooks setHooks() const { return {setIn(gs->hooks.set), setIn(cs->hooks.set), setIn(remote->hooks.set)}; }
    // A fresh table and map over the same remote settings, with no economy.
    void tableAndMapAlone() {
        dropWorld();
        cs = std::make_unique<calendarScript>();
        gs = std::make_unique<GameScript>(*engine);
        gs->cs = cs.get();
        gs->analytics = &events;
        gs->remoteSettings = remote.get();
    }
};

TEST_F(EconomyLifetimeTest, ADestroyedEconomyLeavesTheHooksItSetUnset) {
    tableAndMapAlone();
    const SetHooks before = setHooks();
    ASSERT_EQ(cs->livesFlowDialogs, nullptr);

    economy = std::make_unique<Economy>(*gs);
    economy->attachMap(*cs);
    economy->Start();
    const SetHooks attached = setHooks();
    struct Side {
        const char* name;
        const std::set<std::string>& before;
        const std::set<std::string>& attached;
    };
    // Each side holds hooks into the economy now (a side it left set from an
    // earlier economy would show no new ones).
    for (const Side& s : {Side{"table", before.table, attached.table}, Side{"map", before.map, attached.map},
                          Side{"remote settings", before.remote, attached.remote}}) {
        EXPECT_TRUE(std::includes(s.attached.begin(), s.attached.end(), s.before.begin(), s.before.end())) << s.name;
        EXPECT_GT(s.attached.size(), s.before.size()) << s.name;
    }
    EXPECT_NE(cs->livesFlowDialogs, nullptr);

    economy.reset();
    const SetHooks after = setHooks();
    EXPECT_EQ(after.table, before.table);
    EXPECT_EQ(after.map, before.map);
    EXPECT_EQ(after.remote, before.remote);
    EXPECT_EQ(cs->livesFlowDialogs, nullptr); // the map's popup no longer shows the gone dialogs

    // A fetch completing now runs the remote settings' refresh, which skips
    // the readers that went with the economy.
    operatorSets(R"({"max_num_hints": 7})");
    fetch();
}
