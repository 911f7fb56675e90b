#pragma once
// What the suites against cloudd share: their fixture, a recorder of a
// node's children, and the operator's tool run as its own process.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "server_fixture.h"

namespace servertest {

// The tests of one suite on the program's cluster: every table emptied
// first, and a folder of their own for the players' data.
class PlayerTest : public ::testing::Test {
protected:
    explicit PlayerTest(std::string folder) : folder_(std::move(folder)) {}
    void SetUp() override {
        std::string why;
        ASSERT_TRUE(cloudUp(why)) << why;
        cloud().wipe();
        root = fs::temp_directory_path() / (folder_ + "_" + std::to_string(::getpid()));
        fs::remove_all(root);
        fs::create_directories(root);
    }
    void TearDown() override { fs::remove_all(root); }

    std::unique_ptr<Player> player(const std::string& name, const std::string& url,
                                   plat::remote::RemoteDatabase::Options o = Player::quickRetry()) {
        fs::create_directories(root / name);
        return std::make_unique<Player>(root / name, url, std::move(o));
    }
    // A single number the database answers with.
    int64_t count(const std::string& sql) {
        pqxx::connection c(cloud().url());
        pqxx::nontransaction tx(c);
        return tx.exec(sql)[0][0].as<int64_t>();
    }
    // The URL of a new empty database on the cluster (an older one of that
    // name dropped first).
    std::string freshDatabase(const std::string& name) {
        {
            pqxx::connection c(cloud().url());
            pqxx::nontransaction tx(c);
            tx.exec("DROP DATABASE IF EXISTS " + name);
            tx.exec("CREATE DATABASE " + name);
        }
        std::string url = cloud().url();
        url.replace(url.find("dbname=postgres"), 15, "dbname=" + name);
        return url;
    }
    fs::path root;

private:
    std::string folder_;
};

// The latest value of each child of a subscribed node.
struct Children {
    std::map<std::string, std::string> latest;
    std::vector<int> errors;
    std::function<void(const plat::ChildEvent&)> handler() {
        return [this](const plat::ChildEvent& e) {
            if (e.error) errors.push_back(e.error);
            else if (e.type == plat::ChildEventType::Removed) latest.erase(e.snapshot.key());
            else latest[e.snapshot.key()] = e.snapshot.value();
        };
    }
    std::string of(const std::string& key) const {
        auto it = latest.find(key);
        return it == latest.end() ? "" : it->second;
    }
    bool has(const std::string& key) const { return latest.count(key) > 0; }
};

struct ToolRun {
    int status = -1;
    std::string out, err;
};

// Runs a program with these arguments; `env` entries are set (an empty
// value unsets). Stdout and stderr come back apart.
inline ToolRun runProgram(const std::string& program, const std::vector<std::string>& args,
                          const std::map<std::string, std::string>& env = {}) {
    ToolRun r;
    char errName[] = "/tmp/sol_tool_err_XXXXXX";
    int errFd = ::mkstemp(errName);
    int out[2];
    if (errFd < 0 || ::pipe2(out, O_CLOEXEC) != 0) return r;
    pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(out[1], 1);
        ::dup2(errFd, 2);
        for (const auto& [k, v] : env) {
            if (v.empty()) ::unsetenv(k.c_str());
            else ::setenv(k.c_str(), v.c_str(), 1);
        }
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        _exit(127);
    }
    ::close(out[1]);
    char buf[4096];
    ssize_t n;
    while ((n = ::read(out[0], buf, sizeof buf)) > 0) r.out.append(buf, static_cast<size_t>(n));
    ::close(out[0]);
    int st = 0;
    if (pid > 0 && ::waitpid(pid, &st, 0) == pid) r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    std::ifstream e(errName);
    std::stringstream ss;
    ss << e.rdbuf();
    r.err = ss.str();
    ::close(errFd);
    ::unlink(errName);
    return r;
}

} // namespace servertest
