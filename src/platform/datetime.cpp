/*
 * Converts between calendar dates, Unix times and ticks by way of a day count from 0001-01-01.
 * Both calendar directions use years that begin in March, grouped in 400-year eras of 146097 days,
 * so the leap day falls at the end of a year and needs no special case.
 */
#include "platform/datetime.h"

#include "platform/text.h"

#include <charconv>

namespace plat {
namespace {
// Days from 0001-01-01 to y-m-d in the proleptic Gregorian calendar.
int64_t daysFromCivil(int64_t y, unsigned m, unsigned d) {
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // March counts as month 0 and February as 11. For 1970-01-01 the year becomes 1969, era 4, yoe
    // 369, doy 306 and doe 135080, so fromEpoch1970 is 0 and the result 719162.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    const int64_t fromEpoch1970 = era * 146097 + static_cast<int64_t>(doe) - 719468;
    return fromEpoch1970 + 719162; // 0001-01-01 is 719162 days before 1970-01-01
}
} // namespace

int64_t ticksFromCivil(const CivilTime& c) {
    int64_t days = daysFromCivil(c.year, static_cast<unsigned>(c.month), static_cast<unsigned>(c.day));
    // Fields are not range-checked: second 60 simply runs on into the next minute.
    int64_t secs = days * 86400 + c.hour * 3600 + c.minute * 60 + c.second;
    return secs * kTicksPerSecond + c.subTicks;
}

CivilTime civilFromTicks(int64_t ticks) {
    int64_t days = ticks / kTicksPerDay;
    int64_t rem = ticks % kTicksPerDay;
    // Division truncates toward zero, so moments before year 1 need a borrow: tick -1 becomes day
    // -1 with the last tick of that day.
    if (rem < 0) { rem += kTicksPerDay; --days; }
    int64_t z = days - 719162 + 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    // Takes out the leap days before dividing. On the era's last day, doe 146096, this is (146096
    // - 100 + 4 - 1) / 365 = 399; undivided leap days would give 400.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t y = static_cast<int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    CivilTime c;
    c.year = static_cast<int>(y + (m <= 2));
    c.month = static_cast<int>(m);
    c.day = static_cast<int>(d);
    int64_t secs = rem / kTicksPerSecond;
    c.subTicks = rem % kTicksPerSecond;
    c.hour = static_cast<int>(secs / 3600);
    c.minute = static_cast<int>(secs / 60 % 60);
    c.second = static_cast<int>(secs % 60);
    return c;
}

int64_t ticksFromUnixSeconds(double unixSeconds) {
    return 719162LL * kTicksPerDay + static_cast<int64_t>(unixSeconds * kTicksPerSecond);
}

std::optional<int64_t> ticksFromUnixMs(int64_t unixMs) {
    constexpr int64_t kEpochMs = 719162LL * 86'400'000;
    // 0001-01-01 up to the last millisecond of 9999-12-31.
    constexpr int64_t kLastMs = 3652059LL * 86'400'000 - 1;
    constexpr int64_t kTicksPerMs = kTicksPerSecond / 1000;
    // Compared before the addition, so that an extreme unixMs cannot overflow it.
    if (unixMs < -kEpochMs || unixMs > kLastMs - kEpochMs) return std::nullopt;
    return (unixMs + kEpochMs) * kTicksPerMs;
}

std::string ticksToText(int64_t ticks) { return std::to_string(ticks); }

std::optional<int64_t> ticksFromText(const std::string& text) { return parseNumber<int64_t>(text); }

} // namespace plat
