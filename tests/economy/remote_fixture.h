/*
 * Extends the economy fixture with remote settings that read a JSON file from the test's own
 * directory. A test writes the file with operatorSets, then calls fetch to bring the values in;
 * until then the economy keeps its earlier ones.
 */
#pragma once
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "economy_fixture.h"
#include "platform/files.h"
#include "platform/local/local_remote_config.h"
#include "prefs/remote_settings.h"

// The economy over real remote settings: the operator writes the service's
// values, the start's fetch brings them in.
class RemoteEconomyTest : public EconomyTest {
protected:
    // Goes from user to used: the world holds a raw pointer to the settings, the settings refer to
    // the service, and the service reads the engine's clock.
    void TearDown() override {
        dropWorld();
        remote.reset();
        service.reset();
        EconomyTest::TearDown();
    }
    void beforeEconomy() override {
        service = std::make_unique<plat::local::LocalRemoteConfig>((dir_ / "cloud").string(), engine->timers(),
                                                                   [e = engine.get()] { return e->clock().utcNowTicks(); });
        remote = std::make_unique<RemoteSettings>(*service, engine->mainQueue);
        gs->remoteSettings = remote.get();
    }
    void operatorSets(const std::string& json) {
        // The directory may not exist before the first write; an existing one is no error.
        std::filesystem::create_directories(dir_ / "cloud");
        ASSERT_TRUE(plat::Files::writeAtomic((dir_ / "cloud" / "remote_config.json").string(), json));
    }
    // The start's fetch, run through the table's frame loop.
    void fetch() {
        // The settings were given the engine's main queue, so it has to be drained each frame for
        // the fetch to finish. The callback is removed afterwards so that later frames run without
        // it.
        int id = engine->addUpdate([this] { engine->mainQueue.drain(); });
        auto t = gs->InitializeRemoteConfig();
        ASSERT_TRUE(engine->stepUntil([&] { return t.isDone(); }, 600));
        engine->steps(2);
        engine->removeCallback(id);
    }
    std::unique_ptr<plat::local::LocalRemoteConfig> service;
    std::unique_ptr<RemoteSettings> remote;
};
