// The seeded generator: the reference PCG32 outputs, pinned sequences for our default
// stream, and range bounds.
#include "engine/io/random_number_generator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

using namespace eng;

TEST(Rng, MatchesTheReferencePcg32) {
    // pcg32_srandom_r(&rng, 42, 54) in O'Neill's reference demo.
    RandomNumberGenerator rng;
    // The second argument picks the stream. The six values must come in this order from one
    // generator, as each draw moves the state on.
    rng.seed(42, 54);
    for (uint32_t want : {0xa15c02b7u, 0x7b47f409u, 0xba1d3330u, 0x83d2f293u, 0xbfa4784bu, 0xcbed606eu})
        EXPECT_EQ(rng.randi(), want);
}

TEST(Rng, PinnedSequencesForTheDefaultStream) {
    // Saved runs and dressing passes depend on these never changing.
    RandomNumberGenerator rng(99);
    std::vector<uint32_t> got;
    for (int i = 0; i < 4; ++i) got.push_back(rng.randi());
    EXPECT_EQ(got, (std::vector<uint32_t>{0x1637497fu, 0xf72199abu, 0xc9b3996au, 0xb4c60899u}));

    // Seeding with one argument must restart the same sequence the constructor gave, so the first
    // value above returns.
    rng.seed(99);
    EXPECT_EQ(rng.randi(), 0x1637497fu);
    EXPECT_EQ(rng.get_seed(), 99u);
    // The three draws below share one state, so their order matters: another draw put between them
    // would shift every value after it.
    rng.seed(7);
    EXPECT_DOUBLE_EQ(rng.randf(), 0.29650168656371534);
    EXPECT_EQ(rng.randi_range(1, 6), 1);
    EXPECT_DOUBLE_EQ(rng.randfn(0, 1), 0.78044413480444252);
}

TEST(Rng, StateResumesExactly) {
    RandomNumberGenerator a(5);
    a.randi();
    // Taken after one draw, so the value to repeat is the second of the sequence. The other
    // generator has drawn nothing and can match it only through the restored state.
    uint64_t saved = a.get_state();
    uint32_t next = a.randi();
    RandomNumberGenerator b(5);
    b.set_state(saved);
    EXPECT_EQ(b.randi(), next);
}

TEST(Rng, RangesStayInBoundsAndReachBothEnds) {
    RandomNumberGenerator rng(1);
    std::set<int64_t> seen;
    for (int i = 0; i < 2000; ++i) {
        int64_t v = rng.randi_range(-3, 3);
        ASSERT_GE(v, -3);
        ASSERT_LE(v, 3);
        seen.insert(v);
    }
    // Both bounds are included: -3 to 3 gives seven values. The fixed seed makes the outcome the
    // same on every run.
    EXPECT_EQ(seen.size(), 7u);
    for (int i = 0; i < 200; ++i) {
        int64_t v = rng.randi_range(10, 8);  // reversed bounds
        ASSERT_TRUE(v >= 8 && v <= 10);
    }
    EXPECT_EQ(rng.randi_range(4, 4), 4);
    // Spans at and past 32 bits.
    for (int i = 0; i < 200; ++i) {
        // This span holds 2^32 values, one more than a 32-bit count can express; the next one
        // holds 2^41 + 1.
        int64_t v = rng.randi_range(0, 4294967295LL);
        ASSERT_TRUE(v >= 0 && v <= 4294967295LL);
        int64_t w = rng.randi_range(-(int64_t(1) << 40), int64_t(1) << 40);
        ASSERT_TRUE(w >= -(int64_t(1) << 40) && w <= (int64_t(1) << 40));
    }
    // The range has 2^64 values, a count that wraps to 0 in 64 bits. Every result is in range, so
    // there is nothing to compare.
    rng.randi_range(INT64_MIN, INT64_MAX);  // the whole range, no overflow

    // randf excludes 1.0, while randf_range is allowed to return its upper bound.
    for (int i = 0; i < 2000; ++i) {
        double f = rng.randf();
        ASSERT_GE(f, 0.0);
        ASSERT_LT(f, 1.0);
        double r = rng.randf_range(-2.0, 5.0);
        ASSERT_GE(r, -2.0);
        ASSERT_LE(r, 5.0);
        ASSERT_TRUE(std::isfinite(rng.randfn(3, 2)));
    }
}

TEST(Rng, NormalHasItsMeanAndDeviation) {
    RandomNumberGenerator rng(3);
    double sum = 0, sq = 0;
    const int n = 20000;
    for (int i = 0; i < n; ++i) {
        double v = rng.randfn(10.0, 2.0);
        sum += v;
        sq += v * v;
    }
    // The deviation is the root of the mean square minus the squared mean: ideally 104 - 100 = 4,
    // so 2. With 20000 draws the mean's standard error is about 0.014, well inside the 0.1
    // allowed.
    double mean = sum / n, dev = std::sqrt(sq / n - mean * mean);
    EXPECT_NEAR(mean, 10.0, 0.1);
    EXPECT_NEAR(dev, 2.0, 0.1);
}

TEST(Rng, GlobalGeneratorIsSeedable) {
    seed(11);
    uint32_t a = randi();
    seed(11);
    EXPECT_EQ(randi(), a);
    // After randomize the value cannot be predicted, so only its range is checked.
    randomize();
    double f = randf();
    EXPECT_TRUE(f >= 0.0 && f < 1.0);
}
