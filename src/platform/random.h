#pragma once
#include <cstdint>

namespace plat {

// The one global generator. Its exact sequence is part of the product: the
// seed list, the tutorial deck and every recorded game depend on it.
class Random {
public:
    void seed(int32_t s);
    uint32_t next();
    // Integer in [a, b); a when b <= a.
    int32_t range(int32_t a, int32_t b);
    // Float in [0, 1].
    float value();
    // Float in [a, b].
    float range(float a, float b);

    // The program's generator. It starts from the clock and process entropy,
    // so installations differ (the protected store's key number is drawn
    // from it); runs that must repeat seed it themselves.
    static Random& global();
    // Seeds the program's generator with s the first time it is called in
    // the process and never again; thread-safe. (A run that must repeat from
    // a known state seeds it itself.)
    static void seedGlobalOnce(int32_t s);
    // A seed from the clock, the process id and the system's entropy source.
    static int32_t entropySeed();

private:
    uint32_t x_ = 0, y_ = 0, z_ = 0, w_ = 0;
};

} // namespace plat
