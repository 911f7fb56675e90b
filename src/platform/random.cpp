/*
 * Produces the game's pseudo-random numbers from four 32-bit words of state. Seeding fills the
 * words, next() shifts them along by one and mixes a new last word, and the range and float draws
 * each reduce one such result. The shared generator starts from mixed clock, process and device
 * entropy.
 */
#include "platform/random.h"

#include <unistd.h>

#include <chrono>
#include <mutex>
#include <random>

namespace plat {

void Random::seed(int32_t s) {
    x_ = static_cast<uint32_t>(s);
    // Seed 0 gives x_ = 0 but y_ = 1, so the state is never all zero, from which next() would
    // return 0 for ever.
    y_ = x_ * 1812433253u + 1u;
    z_ = y_ * 1812433253u + 1u;
    w_ = z_ * 1812433253u + 1u;
}

uint32_t Random::next() {
    uint32_t t = x_ ^ (x_ << 11);
    x_ = y_;
    y_ = z_;
    z_ = w_;
    w_ = w_ ^ (w_ >> 19) ^ t ^ (t >> 8);
    return w_;
}

int32_t Random::range(int32_t a, int32_t b) {
    if (b <= a) return a;
    // The 64-bit difference cannot overflow even for the widest bounds. With a = 5 and b = 8 the
    // span is 3, and a draw of 10 gives 5 + 1 = 6.
    uint32_t span = static_cast<uint32_t>(static_cast<int64_t>(b) - a);
    return static_cast<int32_t>(a + static_cast<int64_t>(next() % span));
}

float Random::value() {
    return static_cast<float>(next() & 0x7FFFFFu) / 8388607.0f;
}

float Random::range(float a, float b) {
    return a + value() * (b - a);
}

int32_t Random::entropySeed() {
    uint64_t t = static_cast<uint64_t>(std::chrono::high_resolution_clock::now().time_since_epoch().count());
    uint64_t v = t ^ (static_cast<uint64_t>(::getpid()) << 32);
    try {
        std::random_device device;
        v ^= static_cast<uint64_t>(device()) << 16 ^ device();
    } catch (const std::exception&) {
        // No entropy source: the clock and the process id still differ per start.
    }
    // splitmix64's finaliser spreads nearby clocks over all 32 bits.
    v ^= v >> 30;
    v *= 0xbf58476d1ce4e5b9ull;
    v ^= v >> 27;
    v *= 0x94d049bb133111ebull;
    v ^= v >> 31;
    return static_cast<int32_t>(static_cast<uint32_t>(v));
}

void Random::seedGlobalOnce(int32_t s) {
    static std::once_flag once;
    std::call_once(once, [s] { global().seed(s); });
}

Random& Random::global() {
    static Random g = [] {
        Random r;
        r.seed(entropySeed());
        return r;
    }();
    return g;
}

} // namespace plat
