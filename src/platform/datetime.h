#pragma once
#include <cstdint>
#include <optional>
#include <string>

namespace plat {

// Stored moments: signed 64-bit count of 100 ns ticks since 0001-01-01 00:00
// (local time), kept in settings as decimal text.
constexpr int64_t kTicksPerSecond = 10'000'000;
constexpr int64_t kTicksPerDay = 86'400 * kTicksPerSecond;

struct CivilTime {
    int year = 1, month = 1, day = 1, hour = 0, minute = 0, second = 0;
    int64_t subTicks = 0; // below one second
};

int64_t ticksFromCivil(const CivilTime& c);
CivilTime civilFromTicks(int64_t ticks);
// Ticks of a Unix time (seconds since 1970-01-01) in the same calendar.
int64_t ticksFromUnixSeconds(double unixSeconds);
// Ticks of a Unix time in milliseconds (a server time stamp); nullopt for a
// moment outside the years 1 to 9999, which the ticks cannot hold.
std::optional<int64_t> ticksFromUnixMs(int64_t unixMs);

std::string ticksToText(int64_t ticks);
// Decimal text back to ticks; nullopt for anything that is not a whole number.
std::optional<int64_t> ticksFromText(const std::string& text);

} // namespace plat
