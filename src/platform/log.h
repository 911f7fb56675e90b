#pragma once
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace plat {

// The debug log: fixed English lines for developers. Never carries secrets.
class Log {
public:
    static void write(const std::string& line);
    // Lines go to stderr when echo is on (tools and the window), always to the
    // capture when one is installed (tests), and to the log file when set.
    static void setEcho(bool on);
    static void setFile(const std::string& path);
    static void startCapture();
    static std::vector<std::string> stopCapture();
    static std::vector<std::string> captured();
    static bool contains(const std::string& fragment);
};

} // namespace plat
