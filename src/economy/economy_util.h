#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "platform/scene.h"

class GameScript;

namespace econ {

// A remote whole number: the activated value, or the given default while no
// remote settings are attached.
int remoteInt(const GameScript& gs, const std::string& key, int fallback);

// The local clock in stored-moment ticks.
int64_t nowTicks(const GameScript& gs);

// A stored moment that reads as a whole number of ticks; a text that does not
// parse counts as absent (the caller rewrites it).
std::optional<int64_t> readMoment(const std::string& text);

// "h:mm:ss" of a positive span: whole hours, then two-digit minutes and seconds.
std::string hoursMinutesSeconds(int64_t ticks);
// "mm:ss": the minutes and seconds components of a span.
std::string minutesSeconds(int64_t ticks);
std::string twoDigits(int64_t v);

void setText(plat::SceneObject* obj, const std::string& text);

} // namespace econ
