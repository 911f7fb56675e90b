/*
 * Runs the save tool's shell script as one test, passing it the built binary and the fixture
 * folder, and turns the script's exit status into the result.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;

// The save tool, run end to end by its script against the reference streams.
TEST(SaveTool, DumpsAndMakesFilesAndRefusesBadInput) {
    fs::path self = fs::read_symlink("/proc/self/exe");
    fs::path tool = self.parent_path().parent_path() / "apps" / "savetool" / "savetool";
    // A missing binary or python3 skips the test instead of failing it.
    if (!fs::exists(tool)) GTEST_SKIP() << "savetool not built at " << tool;
    if (std::system("command -v python3 >/dev/null 2>&1") != 0) GTEST_SKIP() << "python3 missing";
    fs::path script = fs::path(SOL_TEST_DIR).parent_path() / "apps" / "savetool" / "savetool_test.sh";
    std::string cmd = "bash " + script.string() + " " + tool.string() + " " + std::string(SOL_FIXTURE_DIR) + "/nrbf";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
}
