// Seeded random numbers that come out the same on every machine and library: PCG32 with our
// own conversions to ranges (no std distributions, whose results differ between libraries).
#pragma once

#include <cstdint>

namespace eng {

class RandomNumberGenerator {
public:
    // Sequence number whose increment (2 * n + 1) is the reference default, 1442695040888963407.
    static constexpr uint64_t kDefaultStream = 721347520444481703ULL;

    RandomNumberGenerator() { seed(0); }
    explicit RandomNumberGenerator(uint64_t s) { seed(s); }

    // The reference seeding (state from s, stream from the sequence number).
    void seed(uint64_t s, uint64_t stream = kDefaultStream);
    // Seeds from the system's entropy and the clock.
    void randomize();
    uint64_t get_seed() const { return _seed; }
    // The full position in the sequence, to pause and resume it exactly.
    uint64_t get_state() const { return _state; }
    void set_state(uint64_t state) { _state = state; }

    // 32 random bits.
    uint32_t randi();
    // [0, 1), multiples of 2^-32.
    double randf();
    // a + (b - a) * randf(): from a towards b, never b itself unless rounding lands there.
    double randf_range(double a, double b);
    // Every whole number from a to b inclusive with equal chance (bounds may come in either
    // order).
    int64_t randi_range(int64_t a, int64_t b);
    // Normal distribution (Box-Muller; libm's log and cos may differ in the last bit).
    double randfn(double mean = 0.0, double deviation = 1.0);

private:
    uint64_t bounded(uint64_t bound);  // [0, bound), bound >= 1, without modulo bias

    uint64_t _state = 0;
    uint64_t _inc = 1;
    uint64_t _seed = 0;
};

// The process-wide generator, for random numbers whose sequence nobody replays. It starts
// with seed 0, so a headless run is repeatable until something calls randomize().
RandomNumberGenerator& global_rng();
void seed(uint64_t s);
void randomize();
uint32_t randi();
double randf();
double randf_range(double a, double b);
int64_t randi_range(int64_t a, int64_t b);
double randfn(double mean = 0.0, double deviation = 1.0);

}  // namespace eng
