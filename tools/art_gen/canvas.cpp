/*
 * Draws shapes and masks into a float picture and writes it out as an 8-bit PNG. The shape and
 * paint calls work out a coverage for each pixel and pass it to Canvas::over, which blends and
 * drops pixels outside the picture, so shapes may hang over its edges; fill instead replaces
 * pixels outright. Rng carries state from call to call, so its results depend on call order, while
 * tiled_fbm depends on its arguments alone. The stb_image_write body is compiled here too, and a
 * program may contain it only once.
 */
#include "tools/art_gen/canvas.h"

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

namespace artgen {

// hex(0xFF8000) gives 1, 128/255 = 0.502 and 0; the top byte is ignored.
Rgba hex(uint32_t rgb, float a) {
    return {float((rgb >> 16) & 255) / 255.0f, float((rgb >> 8) & 255) / 255.0f, float(rgb & 255) / 255.0f, a};
}

// k is not clamped: 0 gives x, 1 gives y, and values beyond extrapolate.
Rgba mix(const Rgba& x, const Rgba& y, float k) {
    return {x.r + (y.r - x.r) * k, x.g + (y.g - x.g) * k, x.b + (y.b - x.b) * k, x.a + (y.a - x.a) * k};
}

// Keeps a running sum, so the cost per pixel does not grow with r. Pixels outside count as 0, so a
// shape needs a margin of 2r or its blur is cut off. With r = 1, two passes along a row turn a
// single 1 into 1/9, 2/9, 3/9, 2/9, 1/9.
Mask Mask::blurred(int r) const {
    if (r <= 0) return *this;
    Mask a = *this, b(w, h);
    for (int pass = 0; pass < 2; ++pass) {
        for (int y = 0; y < h; ++y) {
            float sum = 0.0f;
            for (int x = -r; x <= r; ++x) sum += a.at(x, y);
            for (int x = 0; x < w; ++x) {
                b.ref(x, y) = sum / float(2 * r + 1);
                // Slides the window for the next x: one pixel enters on the right, one leaves on
                // the left.
                sum += a.at(x + r + 1, y) - a.at(x - r, y);
            }
        }
        // Columns go from b back into a, so a holds the result after each pass.
        for (int x = 0; x < w; ++x) {
            float sum = 0.0f;
            for (int y = -r; y <= r; ++y) sum += b.at(x, y);
            for (int y = 0; y < h; ++y) {
                a.ref(x, y) = sum / float(2 * r + 1);
                sum += b.at(x, y + r + 1) - b.at(x, y - r);
            }
        }
    }
    return a;
}

Canvas::Canvas(int w_, int h_) : w(w_), h(h_), px(size_t(w_) * h_) {}

void Canvas::over(int x, int y, const Rgba& c, float k) {
    if (x < 0 || y < 0 || x >= w || y >= h) return;
    const float sa = std::clamp(c.a * k, 0.0f, 1.0f);
    if (sa <= 0.0f) return;
    Rgba& d = at(x, y);
    const float oa = sa + d.a * (1.0f - sa);
    if (oa <= 0.0f) return;
    // Straight alpha needs the division by the new alpha. White at 0.5 over opaque black gives 0.5
    // grey; over an empty pixel it stays full white with alpha 0.5.
    d.r = (c.r * sa + d.r * d.a * (1.0f - sa)) / oa;
    d.g = (c.g * sa + d.g * d.a * (1.0f - sa)) / oa;
    d.b = (c.b * sa + d.b * d.a * (1.0f - sa)) / oa;
    d.a = oa;
}

void Canvas::fill(const std::function<Rgba(float, float)>& f) {
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) at(x, y) = f((x + 0.5f) / w, (y + 0.5f) / h);
}

void Canvas::rect(float x0, float y0, float x1, float y1, const Rgba& c) {
    const int ix0 = std::max(0, (int)std::floor(x0)), ix1 = std::min(w, (int)std::ceil(x1));
    const int iy0 = std::max(0, (int)std::floor(y0)), iy1 = std::min(h, (int)std::ceil(y1));
    for (int y = iy0; y < iy1; ++y)
        for (int x = ix0; x < ix1; ++x) {
            // Partial coverage on the edges keeps thin shapes from shimmering.
            float kx = std::min(x + 1.0f, x1) - std::max((float)x, x0);
            // A left edge at 2.25 gives pixel 2 a coverage of 0.75. Swapped edges come out
            // negative and clamp to nothing.
            float ky = std::min(y + 1.0f, y1) - std::max((float)y, y0);
            over(x, y, c, std::clamp(kx, 0.0f, 1.0f) * std::clamp(ky, 0.0f, 1.0f));
        }
}

void Canvas::disc(float cx, float cy, float r, const Rgba& c, float soft) {
    const int x0 = (int)std::floor(cx - r - soft), x1 = (int)std::ceil(cx + r + soft);
    const int y0 = (int)std::floor(cy - r - soft), y1 = (int)std::ceil(cy + r + soft);
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) {
            const float d = std::hypot(x + 0.5f - cx, y + 0.5f - cy);
            // The edge ramp is soft wide and centred on r: r = 10 with soft = 4 is full up to 8
            // and gone at 12. The lower limit avoids dividing by zero for a hard edge.
            over(x, y, c, std::clamp((r - d) / std::max(soft, 1e-3f) + 0.5f, 0.0f, 1.0f));
        }
}

void Canvas::ring(float cx, float cy, float r0, float r1, const Rgba& c) {
    const int x0 = (int)std::floor(cx - r1 - 1), x1 = (int)std::ceil(cx + r1 + 1);
    const int y0 = (int)std::floor(cy - r1 - 1), y1 = (int)std::ceil(cy + r1 + 1);
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) {
            const float d = std::hypot(x + 0.5f - cx, y + 0.5f - cy);
            // The nearer of the two edges decides, each with a one-pixel ramp that passes 0.5 on
            // the radius itself.
            over(x, y, c, std::clamp(std::min(d - r0, r1 - d) + 0.5f, 0.0f, 1.0f));
        }
}

// The colour function gets canvas coordinates, not mask ones, so one gradient runs on across
// several masks. For mask pixels off the canvas it is still called, with values outside 0..1.
void Canvas::paint(const Mask& m, int ox, int oy, const std::function<Rgba(float, float)>& colour) {
    for (int y = 0; y < m.h; ++y)
        for (int x = 0; x < m.w; ++x) {
            const float k = m.v[size_t(y) * m.w + x];
            if (k <= 0.0f) continue;
            const int px_ = ox + x, py_ = oy + y;
            over(px_, py_, colour((px_ + 0.5f) / w, (py_ + 0.5f) / h), k);
        }
}

void Canvas::paint(const Mask& m, int ox, int oy, const Rgba& c) {
    paint(m, ox, oy, [&c](float, float) { return c; });
}

bool Canvas::save_png(const std::string& path) const {
    std::vector<uint8_t> bytes(size_t(w) * h * 4);
    auto q = [](float f) { return (uint8_t)std::lround(std::clamp(f, 0.0f, 1.0f) * 255.0f); };
    for (size_t i = 0; i < px.size(); ++i) {
        bytes[i * 4 + 0] = q(px[i].r);
        bytes[i * 4 + 1] = q(px[i].g);
        bytes[i * 4 + 2] = q(px[i].b);
        bytes[i * 4 + 3] = q(px[i].a);
    }
    std::error_code ec;
    // An error here is not checked, since a missing directory makes the write below fail; the
    // rename then sets ec anew.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    // Write beside the goal and rename, so a game started meanwhile never reads half a file.
    const std::string tmp = path + ".tmp";
    if (!stbi_write_png(tmp.c_str(), w, h, 4, bytes.data(), w * 4)) return false;
    std::filesystem::rename(tmp, path, ec);
    return !ec;
}

// A xorshift generator with a final multiply. A state of 0 would stay 0 for good; the 1 added in
// the constructor keeps seed 0 away from it.
uint64_t Rng::next() {
    s ^= s >> 12;
    s ^= s << 25;
    s ^= s >> 27;
    return s * 2685821657736338717ull;
}

// Takes the top 24 bits, as many as a float holds exactly, so the default range never returns 1.
float Rng::uniform(float a, float b) { return a + (b - a) * float(next() >> 40) / float(1ull << 24); }

// Needs b >= a; with b = a - 1 the modulus would be zero.
int Rng::range(int a, int b) { return a + int(next() % uint64_t(b - a + 1)); }

namespace {

// Unsigned arithmetic wraps, so negative coordinates are fine. The result includes both 0 and 1.
float hash2(int x, int y, uint32_t seed) {
    uint32_t h = uint32_t(x) * 374761393u + uint32_t(y) * 668265263u + seed * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return float((h ^ (h >> 16)) & 0xffffff) / float(0xffffff);
}

// The slope is 0 at both ends, so neighbouring cells join without a crease.
float smooth(float t) { return t * t * (3.0f - 2.0f * t); }

float value_noise(float x, float y, int period, uint32_t seed) {
    const int xi = (int)std::floor(x), yi = (int)std::floor(y);
    const float fx = smooth(x - xi), fy = smooth(y - yi);
    // The second modulo brings negative columns into range: -1 with period 4 gives 3. Only x
    // wraps.
    auto cell = [&](int cx, int cy) { return hash2(((cx % period) + period) % period, cy, seed); };
    const float a = cell(xi, yi), b = cell(xi + 1, yi), c = cell(xi, yi + 1), d = cell(xi + 1, yi + 1);
    return (a + (b - a) * fx) + ((c + (d - c) * fx) - (a + (b - a) * fx)) * fy;
}

}  // namespace

// The period doubles along with x, so every octave repeats over the same width: a shift of 4
// becomes 8 in the second octave, whose period is then 8. Dividing by the summed weights (0.75 for
// two octaves) keeps the result in 0..1; octaves must be at least 1.
float tiled_fbm(float x, float y, int period, int octaves, uint32_t seed) {
    float sum = 0.0f, amp = 0.5f, norm = 0.0f;
    for (int o = 0; o < octaves; ++o) {
        sum += amp * value_noise(x, y, period, seed + uint32_t(o) * 101u);
        norm += amp;
        x *= 2.0f;
        y *= 2.0f;
        period *= 2;
        amp *= 0.5f;
    }
    return sum / norm;
}

}  // namespace artgen
