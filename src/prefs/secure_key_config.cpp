/*
 * Reads three short key parts from name=value text and checks their shape. fromText stores only
 * well-formed values, and valid applies the same test to the whole set, so a part that was missing
 * from the text is judged there.
 */
#include "prefs/secure_key_config.h"

#include <sstream>

#include "platform/log.h"
#include "platform/text.h"

namespace econ {

namespace {

// Compares plain ASCII ranges, so the result does not depend on the locale.
bool isKeyText(const std::string& s, size_t len) {
    if (s.size() != len) return false;
    for (unsigned char c : s)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return false;
    return true;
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
        // The comment is cut before the search for '=', so a commented-out setting is skipped
        // whole.
        if (auto h = line.find('#'); h != std::string::npos) line.resize(h);
        auto eq = line.find('=');
        if (eq == std::string::npos) continue;
        std::string name(plat::trim(std::string_view(line).substr(0, eq)));
        std::string value(plat::trim(std::string_view(line).substr(eq + 1)));
        std::string* field = nullptr;
        size_t len = 0;
        if (name == "prefix") { field = &c.prefix; len = 4; }
        else if (name == "rand") { field = &c.rand; len = 3; }
        else if (name == "suffix") { field = &c.suffix; len = 1; }
        if (!field) continue;
        // A malformed value leaves the field as it was, and a later well-formed duplicate replaces
        // an earlier one. The log gets the name, not the value.
        if (isKeyText(value, len)) *field = value;
        else plat::Log::write("Protected store config: ignoring malformed " + name);
    }
    return c;
}

} // namespace econ
