/*
 * Small helpers shared by the economy's code: remote numbers with a fallback, the clock in ticks,
 * and spans of ticks turned into text. The formatters cut ticks down to whole seconds first.
 */
#include "economy/economy_util.h"

#include "platform/datetime.h"
#include "platform/scene.h"
#include "prefs/remote_settings.h"
#include "table/game_script.h"

namespace econ {

int remoteInt(const GameScript& gs, const std::string& key, int fallback) {
    return gs.remoteSettings ? gs.remoteSettings->getInt(key) : fallback;
}

int64_t nowTicks(const GameScript& gs) { return gs.engine.clock().nowTicks(); }

std::optional<int64_t> readMoment(const std::string& text) {
    if (text.empty()) return std::nullopt;
    return plat::ticksFromText(text);
}

std::string twoDigits(int64_t v) { return (v < 10 ? "0" : "") + std::to_string(v); }

std::string hoursMinutesSeconds(int64_t ticks) {
    int64_t s = ticks / plat::kTicksPerSecond;
    // 3725 seconds give "1:02:05"; the hours are not wrapped at 24.
    return std::to_string(s / 3600) + ":" + twoDigits(s / 60 % 60) + ":" + twoDigits(s % 60);
}

std::string minutesSeconds(int64_t ticks) {
    int64_t s = ticks / plat::kTicksPerSecond;
    // Whole hours drop out: 3725 seconds give "02:05".
    return twoDigits(s / 60 % 60) + ":" + twoDigits(s % 60);
}

void setText(plat::SceneObject* obj, const std::string& text) {
    if (obj && obj->text) obj->text->text = text;
}

} // namespace econ
