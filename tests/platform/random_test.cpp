/*
 * Pins the generator to fixed outputs for given seeds, so a change to the seeding, the step or the
 * mapping to a range shows up as a wrong number. The expected values hold only for draws in this
 * order from a fresh seed.
 */
#include <gtest/gtest.h>

#include "platform/random.h"

using plat::Random;

TEST(Random, PublishedVectors) {
    Random r;
    r.seed(0);
    EXPECT_EQ(r.next(), 1900725526u);
    EXPECT_EQ(r.next(), 1900725046u);
    EXPECT_EQ(r.next(), 559298752u);
    EXPECT_EQ(r.next(), 107093222u);

    r.seed(12345);
    const int expected[] = {48, 32, 31, 2, 21, 17};
    for (int e : expected) EXPECT_EQ(r.range(0, 52), e);

    r.seed(7);
    EXPECT_NEAR(r.value(), 0.490209876f, 1e-7);
    EXPECT_NEAR(r.value(), 0.675279698f, 1e-7);
    EXPECT_NEAR(r.value(), 0.695219242f, 1e-7);
}

TEST(Random, RangeEdges) {
    Random r;
    r.seed(3);
    EXPECT_EQ(r.range(5, 5), 5);
    // An empty or reversed span returns its first bound.
    EXPECT_EQ(r.range(5, 2), 5);
    for (int i = 0; i < 1000; ++i) {
        int v = r.range(-3, 4);
        EXPECT_GE(v, -3);
        EXPECT_LT(v, 4);
        float f = r.range(0.9f, 1.1f);
        EXPECT_GE(f, 0.9f);
        // The int range excludes its upper bound, while the float one may reach it.
        EXPECT_LE(f, 1.1f);
    }
    // The full 32-bit span does not overflow: seed 1's first draw,
    // 3690984874, taken modulo 2^32 - 1 from INT32_MIN.
    r.seed(1);
    EXPECT_EQ(r.range(INT32_MIN, INT32_MAX), 1543501226);
}

TEST(Random, NegativeSeedsUseTheLowBits) {
    Random r;
    r.seed(-1);
    EXPECT_EQ(r.next(), 110471304u);
    EXPECT_EQ(r.next(), 1451848272u);
    EXPECT_EQ(r.next(), 305508131u);
}
