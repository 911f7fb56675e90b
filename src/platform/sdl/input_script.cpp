/*
 * Turns the text of an input script into a list of timed events, line by line, and stops at the
 * first mistake. The result holds either every event or an error that names the line, not a
 * partial list. Each line is split into a time, a verb and the verb's arguments; key names go
 * through scriptKeyCode and numbers through range checks.
 */
#include "platform/sdl/input_script.h"

#include <algorithm>
#include <cctype>
#include <sstream>

#include "platform/engine.h"
#include "platform/text.h"

namespace plat {

std::optional<int> scriptKeyCode(const std::string& name) {
    std::string n = name;
    std::transform(n.begin(), n.end(), n.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // A single letter or digit becomes its upper-case character code, so "a" and "A" both give 65.
    // The casts matter because the character functions are undefined for negative values.
    if (n.size() == 1 && std::isalnum(static_cast<unsigned char>(n[0]))) return std::toupper(static_cast<unsigned char>(n[0]));
    static const std::pair<const char*, int> named[] = {
        {"space", KeySpace}, {"escape", KeyEscape}, {"return", KeyReturn}, {"backspace", KeyBackspace}, {"tab", KeyTab},
        {"left", KeyLeft},   {"right", KeyRight},   {"up", KeyUp},         {"down", KeyDown}, {"f11", KeyF11}, {"ctrl", KeyControl},
        {"f1", KeyF1},       {"f2", KeyF2},         {"f3", KeyF3},         {"f4", KeyF4},   {"shift", KeyShift},
    };
    for (auto& [k, v] : named)
        if (n == k) return v;
    return std::nullopt;
}

ScriptParse parseInputScript(const std::string& text) {
    ScriptParse out;
    std::istringstream lines(text);
    std::string line;
    int number = 0;
    double last = 0;
    auto fail = [&](const std::string& why) {
        out.error = "line " + std::to_string(number) + ": " + why;
        // Events read so far are dropped, so a caller cannot replay half a script.
        out.events.clear();
        return out;
    };
    while (std::getline(lines, line)) {
        ++number;
        // The cut is made anywhere in the line, also inside a word: "1 text a#b" types just "a".
        if (auto hash = line.find('#'); hash != std::string::npos) line.erase(hash);
        std::istringstream in(line);
        std::string timeText, verb;
        // Blank and comment-only lines end here but have been counted, so error messages match the
        // line numbers of the text.
        if (!(in >> timeText)) continue;
        ScriptEvent e;
        // Finite and at most a day: "nan", "inf" or 1e308 would never come.
        auto t = parseNumber<double>(timeText);
        if (!t) return fail("not a time: " + timeText);
        if (*t > kMaxScriptTime) return fail("time past " + std::to_string(static_cast<int>(kMaxScriptTime)) + " s: " + timeText);
        e.time = *t;
        if (e.time < 0) return fail("negative time");
        // Equal times are allowed, and such events keep their order in the text.
        if (e.time < last) return fail("time goes backwards");
        last = e.time;
        if (!(in >> verb)) return fail("missing event");
        // Reads both coordinates as words first and sets the event only when both are valid
        // numbers within a million either way.
        auto point = [&]() {
            std::string xs, ys;
            if (!(in >> xs >> ys)) return false;
            auto x = parseNumber<float>(xs, -1e6f, 1e6f), y = parseNumber<float>(ys, -1e6f, 1e6f);
            if (!x || !y) return false;
            e.x = *x;
            e.y = *y;
            return true;
        };
        if (verb == "rclick" || verb == "wrclick") {
            if (!point()) return fail(verb + " needs X Y");
            e.kind = verb == "rclick" ? ScriptEvent::RightClick : ScriptEvent::WorldRightClick;
        } else if (verb == "down" || verb == "move" || verb == "wdown" || verb == "wmove") {
            if (!point()) return fail(verb + " needs X Y");
            e.kind = verb == "down" ? ScriptEvent::Down : verb == "move" ? ScriptEvent::Move : verb == "wdown" ? ScriptEvent::WorldDown : ScriptEvent::WorldMove;
        } else if (verb == "up") {
            e.kind = ScriptEvent::Up;
        } else if (verb == "key") {
            std::string name;
            if (!(in >> name)) return fail("key needs a name");
            // A plus with something after it splits off a modifier: "shift+1" gives modifier
            // KeyShift and key 49. In "shift+" the plus stays in the name, which then fails as an
            // unknown key.
            if (auto plus = name.find('+'); plus != std::string::npos && plus + 1 < name.size()) {
                auto mod = scriptKeyCode(name.substr(0, plus));
                if (!mod || (*mod != KeyShift && *mod != KeyControl)) return fail("not a modifier: " + name.substr(0, plus));
                e.modifier = *mod;
                name = name.substr(plus + 1);
            }
            auto code = scriptKeyCode(name);
            if (!code) return fail("unknown key: " + name);
            e.kind = ScriptEvent::Key;
            e.key = *code;
        } else if (verb == "text") {
            if (!(in >> e.file)) return fail("text needs a word");
            e.kind = ScriptEvent::Text;
        } else if (verb == "screenshot") {
            if (!(in >> e.file)) return fail("screenshot needs a file");
            e.kind = ScriptEvent::Screenshot;
        } else if (verb == "quit") {
            e.kind = ScriptEvent::Quit;
        } else {
            return fail("unknown event: " + verb);
        }
        std::string extra;
        // Refuses leftovers such as a third number after X Y, or a second word after "text".
        if (in >> extra) return fail("unexpected text: " + extra);
        out.events.push_back(e);
    }
    return out;
}

} // namespace plat
