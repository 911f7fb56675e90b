// Damaged and hostile JSON files of every kind the game reads at start: each
// is reported, the service goes on with its defaults, and the file is still
// on disk afterwards, in place (the operator's) or set aside (ours).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <functional>
#include <tuple>

#include "fresh_dir.h"
#include "platform/auth.h"
#include "platform/files.h"
#include "platform/headless/headless_engine.h"
#include "platform/kept_sign_in.h"
#include "platform/local/cloud_store.h"
#include "platform/local/local_ad_network.h"
#include "platform/local/local_push.h"
#include "platform/local/local_service_client.h"
#include "platform/local/local_identity.h"
#include "platform/local/local_remote_config.h"
#include "platform/local/local_reminders.h"
#include "platform/log.h"

namespace fs = std::filesystem;
using namespace plat::local;

namespace {

// Each kind of damage found by fuzzing the readers or by a cut-off write.
const std::vector<std::pair<const char*, std::string>> kDamage = {
    {"number beyond a double", R"({"n": 1e999, "data": {"n": -1e999}})"},
    {"truncated", R"({"next": "2026-03-02T10:00:00", "te)"},
    {"empty", ""},
    {"not an object", "[1, 2, 3]"},
    {"binary", std::string("\x00\xff\xfe\x01{\x80", 6)},
    {"invalid UTF-8 in a text", "{\"a\": \"\xc3\x28\"}"},
    {"nested too deep", std::string(100, '[') + std::string(100, ']')},
    {"wrong member types", R"({"next": 5, "text": [], "user_id": {}, "session": 1, "day": 3, "shown": [1e308]})"},
};

class HostileFiles : public ::testing::Test {
protected:
    void SetUp() override {
        root = freshTestDir("sol_hostile_");
        fs::create_directories(root / "data");
        fs::create_directories(root / "cloud");
        engine = std::make_unique<plat::HeadlessEngine>((root / "data").string());
    }
    void TearDown() override {
        plat::Log::stopCapture();
        engine.reset();
        fs::remove_all(root);
    }
    std::string cloud(const std::string& name) const { return (root / "cloud" / name).string(); }

    // The bytes are at `path` or at one of its set-aside copies.
    static bool keptSomewhere(const std::string& path, const std::string& bytes, bool mustBeAside) {
        if (!mustBeAside && plat::Files::readText(path) == bytes) return true;
        for (int n = 0; n < 20; ++n) {
            std::string aside = path + ".corrupt" + (n ? "." + std::to_string(n) : "");
            if (plat::Files::readText(aside) == bytes) return true;
        }
        return false;
    }

public:
    fs::path root;
    std::unique_ptr<plat::HeadlessEngine> engine;
};

// One reader per file: reads the damaged file the way the game does at start
// and checks that it went on with its defaults.
struct Reader {
    const char* file;
    bool ours; // ours: set aside; the operator's: left in place
    std::function<void(HostileFiles&, const std::string& path)> read;
};

const std::vector<Reader>& readers() {
    static const std::vector<Reader> all = {
        {"remote_config.json", false,
         [](HostileFiles& t, const std::string&) {
             LocalRemoteConfig rc((t.root / "cloud").string(), t.engine->timers(), [] { return int64_t{0}; });
             rc.setDefaults({{"max_num_hints", int32_t{15}}});
             auto f = rc.fetch(0);
             ASSERT_TRUE(t.engine->stepUntil([&] { return f.isDone(); }, 600));
             auto a = rc.activate();
             ASSERT_TRUE(t.engine->stepUntil([&] { return a.isDone(); }, 600));
             EXPECT_EQ(rc.getValue("max_num_hints").stringValue(), "15");
         }},
        {"remote_config_state.json", true,
         [](HostileFiles& t, const std::string&) {
             LocalRemoteConfig rc((t.root / "cloud").string(), t.engine->timers(), [] { return int64_t{0}; });
             EXPECT_EQ(rc.info().fetchTime, 0);
         }},
        {"ad_network.json", false,
         [](HostileFiles& t, const std::string&) {
             LocalAdNetwork ads(*t.engine, (t.root / "cloud").string(), "key");
             EXPECT_EQ(ads.setup().placements.size(), LocalAdNetwork::defaultSetup("key").placements.size());
         }},
        {"ad_network_state.json", true,
         [](HostileFiles& t, const std::string&) {
             LocalAdNetwork ads(*t.engine, (t.root / "cloud").string(), "key");
             EXPECT_EQ(ads.shownToday("DefaultRewardedVideo"), 0);
         }},
        {"reminder.json", true,
         [](HostileFiles& t, const std::string&) {
             LocalReminders r((t.root / "cloud").string(), [] { return int64_t{0}; });
             EXPECT_FALSE(r.scheduled());
         }},
        {"auth_user.json", true,
         [](HostileFiles&, const std::string& path) {
             plat::AuthUser u;
             std::string token;
             EXPECT_EQ(plat::readKeptSignIn(path, u, token), plat::KeptRead::Unreadable);
             EXPECT_TRUE(token.empty());
         }},
        {"social_accounts.json", true,
         [](HostileFiles&, const std::string& path) {
             IdentityStore store(path, [] { return int64_t{1000}; });
             EXPECT_FALSE(store.account("a1"));
             // A new account is written beside the set-aside copy, not over it.
             EXPECT_TRUE(store.issue("pat", "Pat", "pat@example.com", 60000));
         }},
    };
    return all;
}

// One case per file and kind of damage, each in a fresh folder.
class DamagedFile : public HostileFiles, public ::testing::WithParamInterface<std::tuple<size_t, size_t>> {};

TEST_P(DamagedFile, IsReportedKeptAndTheServiceGoesOn) {
    const Reader& r = readers()[std::get<0>(GetParam())];
    const auto& [damage, bytes] = kDamage[std::get<1>(GetParam())];
    std::string path = cloud(r.file);
    ASSERT_TRUE(plat::Files::writeAtomic(path, bytes));
    plat::Log::startCapture();
    r.read(*this, path);
    std::vector<std::string> log = plat::Log::stopCapture();
    bool said = false;
    for (auto& line : log) said = said || line.find(r.file) != std::string::npos;
    // "wrong member types" is a whole object: a reader takes what fits and
    // may rewrite it with its other members kept.
    if (std::string(damage) == "wrong member types") {
        EXPECT_TRUE(fs::exists(path) || keptSomewhere(path, bytes, true));
    } else {
        EXPECT_TRUE(said) << "no log line names the file";
        EXPECT_TRUE(keptSomewhere(path, bytes, r.ours)) << "the damaged file is gone";
    }
}

// "remote_config.json" and "not an object": remote_config_json_not_an_object.
std::string caseName(const ::testing::TestParamInfo<DamagedFile::ParamType>& info) {
    std::string name = std::string(readers()[std::get<0>(info.param)].file) + "_" + kDamage[std::get<1>(info.param)].first;
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(EveryFile, DamagedFile,
                         ::testing::Combine(::testing::Range<size_t>(0, readers().size()), ::testing::Range<size_t>(0, kDamage.size())), caseName);

} // namespace

// A push message with a number beyond a double ended every start; now it goes
// to push_rejected/ and the next message still arrives.
// (LocalServices.DroppedMessagesAreDeliveredInOrderOnceAndBadOnesSetAside.)

// The cloud folder holds password digests and tokens: owner-only, whichever
// service makes it first (it was 0755 when another service came before
// cloud.db).
TEST_F(HostileFiles, TheCloudFolderIsOwnerOnlyWhoeverMakesIt) {
    const std::vector<std::pair<const char*, std::function<void(HostileFiles&, const std::string&)>>> makers = {
        {"push messages", [](HostileFiles&, const std::string& d) { LocalPushMessaging push(d); }},
        {"reminders", [](HostileFiles&, const std::string& d) { LocalReminders(d, [] { return int64_t{0}; }).scheduleDaily("x", 1); }},
        {"ad network", [](HostileFiles& t, const std::string& d) { LocalAdNetwork ads(*t.engine, d, "key"); }},
        {"identity store", [](HostileFiles&, const std::string& d) { IdentityStore(d + "/social_accounts.json").issue("k", "Pat", "", 1000); }},
        {"service client repair",
         [](HostileFiles& t, const std::string& d) {
             LocalServiceClient client(d, t.engine->timers());
             client.fixDependencies();
             t.engine->step();
         }},
        {"remote config",
         [](HostileFiles& t, const std::string& d) {
             LocalRemoteConfig rc(d, t.engine->timers(), [] { return int64_t{0}; });
             auto f = rc.fetch(0);
             ASSERT_TRUE(t.engine->stepUntil([&] { return f.isDone(); }, 600));
         }},
        {"cloud database",
         [](HostileFiles&, const std::string& d) {
             CloudStore store(d);
             std::string error;
             EXPECT_TRUE(store.open(error)) << error;
         }},
    };
    for (auto& [name, make] : makers) {
        SCOPED_TRACE(name);
        std::string dir = (root / ("cloud_" + std::string(name))).string();
        make(*this, dir);
        struct stat st {};
        ASSERT_EQ(::stat(dir.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u);
    }
}
