// PCG32 (XSH-RR output, 64-bit state) as in O'Neill's reference pcg32_srandom_r / pcg32_random_r,
// with range conversions that use only integer arithmetic and one fixed scale.
#include "engine/io/random_number_generator.h"

#include <chrono>
#include <cmath>
#include <random>

namespace eng {

namespace {
// Steps a 64-bit linear congruential state and scrambles each old state into 32 output bits, from
// which the other draws are built. Seeding must come first, as it sets both the state and the odd
// increment that selects the stream. The free functions share one generator, so a draw by any
// caller shifts the sequence for the rest.
constexpr uint64_t kMultiplier = 6364136223846793005ULL;
}

void RandomNumberGenerator::seed(uint64_t s, uint64_t stream) {
    _seed = s;
    _state = 0;
    // Forced odd, which the generator needs to run through all 2^64 states.
    _inc = (stream << 1u) | 1u;
    randi();
    _state += s;
    randi();
}

void RandomNumberGenerator::randomize() {
    std::random_device rd;
    uint64_t s = (uint64_t(rd()) << 32) ^ uint64_t(rd());
    s ^= uint64_t(std::chrono::steady_clock::now().time_since_epoch().count());
    seed(s);
}

uint32_t RandomNumberGenerator::randi() {
    uint64_t old = _state;
    _state = old * kMultiplier + _inc;
    uint32_t xorshifted = uint32_t(((old >> 18u) ^ old) >> 27u);
    uint32_t rot = uint32_t(old >> 59u);
    // Rotates right by the top five state bits; the mask keeps the left shift at 0 rather than 32,
    // which would be undefined, when rot is 0.
    return (xorshifted >> rot) | (xorshifted << ((-rot) & 31u));
}

double RandomNumberGenerator::randf() { return double(randi()) * 0x1p-32; }

double RandomNumberGenerator::randf_range(double a, double b) { return a + (b - a) * randf(); }

uint64_t RandomNumberGenerator::bounded(uint64_t bound) {
    if (bound <= (uint64_t(1) << 32)) {
        // Handled apart because this bound becomes 0 as a uint32_t and would divide by zero below.
        if (bound == (uint64_t(1) << 32)) return randi();
        // Reject the few low values that would make some results more likely.
        uint32_t b = uint32_t(bound);
        // Equals 2^32 mod b. For b = 6 it is 4, so draws 0 to 3 are rejected and the 4294967292
        // left divide evenly by 6.
        uint32_t threshold = uint32_t(-b) % b;
        while (true) {
            uint32_t r = randi();
            if (r >= threshold) return r % b;
        }
    }
    uint64_t threshold = (0 - bound) % bound;
    while (true) {
        uint64_t r = (uint64_t(randi()) << 32) | randi();
        if (r >= threshold) return r % bound;
    }
}

// For -3 to 4 the span is 7, so bounded(8) gives 0 to 7 and adding a wraps back into range. The
// full int64 range is taken separately, since span + 1 would wrap to 0.
int64_t RandomNumberGenerator::randi_range(int64_t a, int64_t b) {
    if (a > b) std::swap(a, b);
    uint64_t span = uint64_t(b) - uint64_t(a);  // wraps correctly for any int64 pair
    if (span == UINT64_MAX) return int64_t((uint64_t(randi()) << 32) | randi());
    return int64_t(uint64_t(a) + bounded(span + 1));
}

double RandomNumberGenerator::randfn(double mean, double deviation) {
    // The smallest value is 2^-32, which limits results to about 6.66 deviations from the mean.
    double u1 = 1.0 - randf();  // (0, 1], so the log stays finite
    double u2 = randf();
    return mean + deviation * std::sqrt(-2.0 * std::log(u1)) * std::cos(6.283185307179586 * u2);
}

RandomNumberGenerator& global_rng() {
    static RandomNumberGenerator rng;
    return rng;
}

void seed(uint64_t s) { global_rng().seed(s); }
void randomize() { global_rng().randomize(); }
uint32_t randi() { return global_rng().randi(); }
double randf() { return global_rng().randf(); }
double randf_range(double a, double b) { return global_rng().randf_range(a, b); }
int64_t randi_range(int64_t a, int64_t b) { return global_rng().randi_range(a, b); }
double randfn(double mean, double deviation) { return global_rng().randfn(mean, deviation); }

}  // namespace eng
