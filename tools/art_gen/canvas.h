// The generator's drawing surface: a straight-alpha RGBA picture in floats with the few
// operations the pictures need (gradients, shapes, masks laid over in a colour, noise that
// tiles across the width), and a PNG writer.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace artgen {

struct Rgba {
    float r = 0, g = 0, b = 0, a = 0;
};
// 0xRRGGBB with an alpha.
Rgba hex(uint32_t rgb, float a = 1.0f);
Rgba mix(const Rgba& x, const Rgba& y, float k);

// A coverage mask (0..1 per pixel), as text and shapes come out of their rasterisers.
struct Mask {
    int w = 0, h = 0;
    std::vector<float> v;
    Mask() = default;
    Mask(int w_, int h_) : w(w_), h(h_), v(size_t(w_) * h_, 0.0f) {}
    float at(int x, int y) const { return x < 0 || y < 0 || x >= w || y >= h ? 0.0f : v[size_t(y) * w + x]; }
    float& ref(int x, int y) { return v[size_t(y) * w + x]; }
    // Box blur of radius r, twice (close to a small Gaussian); for soft shadows and glows.
    Mask blurred(int r) const;
};

class Canvas {
public:
    Canvas(int w, int h);
    int w, h;
    std::vector<Rgba> px;

    Rgba& at(int x, int y) { return px[size_t(y) * w + x]; }
    // Lays colour c over pixel (x, y) with coverage k (source-over, straight alpha).
    void over(int x, int y, const Rgba& c, float k = 1.0f);
    // Every pixel from a function of its centre in 0..1 picture coordinates.
    void fill(const std::function<Rgba(float u, float v)>& f);
    void rect(float x0, float y0, float x1, float y1, const Rgba& c);
    void disc(float cx, float cy, float r, const Rgba& c, float soft = 1.0f);
    void ring(float cx, float cy, float r0, float r1, const Rgba& c);
    // Lays a mask placed with its top-left at (ox, oy) in the colour the function gives for
    // each covered pixel (picture coordinates 0..1).
    void paint(const Mask& m, int ox, int oy, const std::function<Rgba(float u, float v)>& colour);
    void paint(const Mask& m, int ox, int oy, const Rgba& c);
    bool save_png(const std::string& path) const;
};

// A small seeded random source, so every run writes the same bytes.
class Rng {
public:
    explicit Rng(uint64_t seed) : s(seed * 0x9E3779B97F4A7C15ull + 1) {}
    uint64_t next();
    float uniform(float a = 0.0f, float b = 1.0f);
    int range(int a, int b);  // a..b inclusive
private:
    uint64_t s;
};

// Value-noise fBm in 0..1 that repeats every `period` units along x.
float tiled_fbm(float x, float y, int period, int octaves, uint32_t seed);

}  // namespace artgen
