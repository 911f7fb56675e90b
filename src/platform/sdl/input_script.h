#pragma once
#include <optional>
#include <string>
#include <vector>

namespace plat {

// A timed list of pointer and key events for repeatable runs of the window.
//
// One event per line, "#" starts a comment, blank lines are skipped:
//   TIME down X Y        press at window pixel (X, Y), origin top left
//   TIME move X Y        pointer to window pixel (X, Y)
//   TIME up              release
//   TIME wdown X Y       press at the world point (X, Y) seen through the camera
//   TIME wmove X Y       pointer to the world point (X, Y)
//   TIME rclick X Y      right button pressed and released at window pixel (X, Y)
//   TIME wrclick X Y     the same at the world point (X, Y)
//   TIME key NAME        press and release a key: a letter or digit, space,
//                        escape, return, backspace, tab, left, right, up, down,
//                        f1 to f4, f11, ctrl, shift; MOD+NAME (shift+1,
//                        ctrl+z) holds ctrl or shift around the key
// A double-click is two down/up pairs close together, as the hand makes it.
//   TIME text WORD       type WORD (no spaces) into the focused input field
//   TIME screenshot FILE save the frame as PNG
//   TIME quit            end the program
// TIME is seconds since start on the game clock, at most kMaxScriptTime;
// times never go backwards.
constexpr double kMaxScriptTime = 86400;

struct ScriptEvent {
    enum Kind { Down, Move, Up, WorldDown, WorldMove, Key, Text, Screenshot, Quit, RightClick, WorldRightClick };
    double time = 0;
    Kind kind = Move;
    float x = 0, y = 0;
    int key = 0;
    int modifier = 0; // a key held around `key` (KeyShift, KeyControl), or 0
    std::string file; // the screenshot's path, or the text typed
};

struct ScriptParse {
    std::vector<ScriptEvent> events;
    std::string error; // empty when the whole text was read
};

ScriptParse parseInputScript(const std::string& text);
// Key code of a script key name, nullopt for an unknown name.
std::optional<int> scriptKeyCode(const std::string& name);

} // namespace plat
