#include "prefs/secure_key_config.h"

#include <sstream>

#include "platform/log.h"

namespace econ {

namespace {

bool isKeyText(const std::string& s, size_t len) {
    if (s.size() != len) return false;
    for (unsigned char c : s)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return false;
    return true;
}

std::string trim(const std::string& s) {
    size_t b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos) return "";
    size_t e = s.find_last_not_of(" \t\r");
    return s.substr(b, e - b + 1);
}

} // namespace

bool SecureKeyConfig::valid() const {
    return isKeyText(prefix, 4) && isKeyText(rand, 3) && isKeyText(suffix, 1);
}

SecureKeyConfig SecureKeyConfig::fromText(const std::string& text) {
    SecureKeyConfig c;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (auto h = line.find('#'); h != std::string::npos) line.resize(h);
        auto eq = line.find('=');
        if (eq == std::string::npos) continue;
        std::string name = trim(line.substr(0, eq));
        std::string value = trim(line.substr(eq + 1));
        std::string* field = nullptr;
        size_t len = 0;
        if (name == "prefix") { field = &c.prefix; len = 4; }
        else if (name == "rand") { field = &c.rand; len = 3; }
        else if (name == "suffix") { field = &c.suffix; len = 1; }
        if (!field) continue;
        if (isKeyText(value, len)) *field = value;
        else plat::Log::write("Protected store config: ignoring malformed " + name);
    }
    return c;
}

} // namespace econ
