/*
 * Sends each line to up to three outputs: stderr, an appended file and an in-memory list, each
 * with its own switch. One non-recursive mutex guards all of that state, so every entry point
 * takes it first and none may call another while holding it.
 */
#include "platform/log.h"

#include <cstdio>

namespace plat {
namespace {
// Constructed on first use, so the mutex is ready even during static initialisation elsewhere.
std::mutex& mu() { static std::mutex m; return m; }
bool g_echo = false;
bool g_capturing = false;
std::vector<std::string> g_lines;
std::FILE* g_file = nullptr;
} // namespace

void Log::write(const std::string& line) {
    std::lock_guard<std::mutex> lock(mu());
    if (g_echo) std::fprintf(stderr, "%s\n", line.c_str());
    // Flushed per line, so a crash of the program loses no finished line.
    if (g_file) { std::fprintf(g_file, "%s\n", line.c_str()); std::fflush(g_file); }
    if (g_capturing) g_lines.push_back(line);
}

void Log::setEcho(bool on) { std::lock_guard<std::mutex> lock(mu()); g_echo = on; }

void Log::setFile(const std::string& path) {
    std::lock_guard<std::mutex> lock(mu());
    if (g_file) std::fclose(g_file);
    g_file = path.empty() ? nullptr : std::fopen(path.c_str(), "a");
}

void Log::startCapture() {
    std::lock_guard<std::mutex> lock(mu());
    g_capturing = true;
    g_lines.clear();
}

std::vector<std::string> Log::stopCapture() {
    std::lock_guard<std::mutex> lock(mu());
    g_capturing = false;
    return std::move(g_lines);
}

std::vector<std::string> Log::captured() {
    std::lock_guard<std::mutex> lock(mu());
    return g_lines;
}

bool Log::contains(const std::string& fragment) {
    std::lock_guard<std::mutex> lock(mu());
    for (auto& l : g_lines)
        if (l.find(fragment) != std::string::npos) return true;
    return false;
}

} // namespace plat
