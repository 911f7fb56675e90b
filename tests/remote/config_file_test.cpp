// The server and the operator's tool given a settings file that is not one:
// a folder, a FIFO (which would block whoever opens it), a missing file,
// text that is not JSON. Each ends at once with a clear error, no abort.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>

#include "server_fixture.h"

namespace {

using namespace servertest;

TEST(ConfigFileTest, ASettingsFileThatIsNotOneIsReportedAndNothingHangs) {
    fs::path dir = fs::temp_directory_path() / ("sol_cfg_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "folder");
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    std::ofstream(dir / "text") << "not json";
    struct Case {
        const char* file;
        const char* says;
    } cases[] = {
        {"folder", "is not a regular file"},
        {"fifo", "is not a regular file"},
        {"missing", "cannot read"},
        {"text", "is not a JSON object"},
    };
    std::vector<std::pair<std::string, std::vector<std::string>>> programs = {{SOL_CLOUDD, {}}};
#ifdef SOL_CLOUDTOOL
    programs.push_back({SOL_CLOUDTOOL, {"users"}});
#endif
    for (const auto& [program, rest] : programs) {
        for (const auto& c : cases) {
            std::string what = program + " --config " + c.file;
            fs::path log = dir / "stderr";
            fs::remove(log);
            std::vector<std::string> argv{program, "--config", (dir / c.file).string()};
            argv.insert(argv.end(), rest.begin(), rest.end());
            Child p;
            ASSERT_TRUE(p.start(argv, log.string(), {}, 0, {{"CLOUDD_KEY_FILE", (dir / "no-key").string()}})) << what;
            auto status = p.wait(10000);
            ASSERT_TRUE(status) << what << " hangs";
            EXPECT_EQ(*status, 1) << what;
            std::ifstream in(log);
            std::string err((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            EXPECT_NE(err.find(c.says), std::string::npos) << what << ": " << err;
        }
    }
    // The FIFO is still there, never opened for writing.
    struct stat st {};
    EXPECT_EQ(::stat((dir / "fifo").c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    fs::remove_all(dir);
}

} // namespace
