// tex_gen: writes the dressing's seamless procedural textures into the game data.
//   assets/textures/t64/<name>.webp      painted colour textures (brick, wood_planks, ...)
//   assets/textures/cc0/<name>_<layer>.jpg  detail normal and roughness maps
// Every picture tiles: its noise lives on a lattice that wraps at the picture's edge. Run by the
// build (target `textures`); usage: tex_gen <assets folder> [size]
#include <stb/stb_image_write.h>
#include <webp/encode.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Computes tiling pictures as pure functions of (u, v) and encodes them to image files. The noise
// is layered: lattice hashes grid points, noise blends four of them and fbm sums several scales,
// with bricks building on top. The tables in painted and details pair an output name with a
// pattern, and main samples each at every texel centre. Painted patterns go out as colour, while
// detail patterns yield heights that main turns into normals and roughness. Seeds are fixed, so a
// given size repeats the same texels.
struct RGB {
    float r, g, b;
};
RGB operator*(RGB a, float k) { return {a.r * k, a.g * k, a.b * k}; }
RGB operator+(RGB a, RGB b) { return {a.r + b.r, a.g + b.g, a.b + b.b}; }
// The weight t is not clamped: 0 gives a, 1 gives b, and values outside that range extrapolate.
RGB mix(RGB a, RGB b, float t) { return a * (1 - t) + b * t; }
// Unpacks 0xRRGGBB with no gamma conversion: 0xb39a8c becomes about (0.70, 0.60, 0.55).
RGB hexc(uint32_t h) { return {((h >> 16) & 255) / 255.0f, ((h >> 8) & 255) / 255.0f, (h & 255) / 255.0f}; }

// Rounding down rather than toward zero keeps negative input in range: -0.25 gives 0.75.
float fract(float x) { return x - std::floor(x); }
// The slope is zero at 0 and 1, so neighbouring noise cells meet without a crease.
float smooth(float t) { return t * t * (3 - 2 * t); }

// Integer hash of a lattice point, wrapped at `period` so the noise tiles.
float lattice(int x, int y, int period, uint32_t seed) {
    // The remainder of a negative number is negative in C++, hence the second step: -1 with period
    // 8 goes to -1, then 7. The period must be above zero.
    x = ((x % period) + period) % period;
    y = ((y % period) + period) % period;
    // Unsigned arithmetic wraps on overflow by definition; the same products in int would be
    // undefined.
    uint32_t h = uint32_t(x) * 374761393u + uint32_t(y) * 668265263u + seed * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    // Keeps 24 bits, as many as a float holds exactly, so the result lies in 0 to 1 with both ends
    // included.
    return float((h ^ (h >> 16)) & 0xffffff) / float(0xffffff);
}

// Value noise over the unit square with `cells` cells across; tiles at 1.
float noise(float u, float v, int cells, uint32_t seed) {
    float x = u * cells, y = v * cells;
    // With 8 cells, u = 0.99 falls in cell 7, whose right neighbour 8 wraps to column 0. That is
    // where the tiling comes from.
    int xi = int(std::floor(x)), yi = int(std::floor(y));
    float fx = smooth(x - xi), fy = smooth(y - yi);
    float a = lattice(xi, yi, cells, seed), b = lattice(xi + 1, yi, cells, seed);
    float c = lattice(xi, yi + 1, cells, seed), d = lattice(xi + 1, yi + 1, cells, seed);
    return (a * (1 - fx) + b * fx) * (1 - fy) + (c * (1 - fx) + d * fx) * fy;
}

// Each octave doubles the cell count and halves the weight. Doubling keeps a whole number of cells
// across the square, so every octave still tiles: 8 cells and 5 octaves use 8, 16, 32, 64 and 128.
float fbm(float u, float v, int cells, uint32_t seed, int octaves = 4) {
    float sum = 0, amp = 0.5f, norm = 0;
    for (int o = 0; o < octaves; ++o) {
        sum += amp * noise(u, v, cells << o, seed + uint32_t(o) * 17u);
        norm += amp;
        amp *= 0.5f;
    }
    // Four octaves weigh 0.9375 together; dividing by that sum keeps the result in 0 to 1 for any
    // positive octave count.
    return sum / norm;
}

// One texel of a pattern: colour and height (0 low .. 1 high) at (u, v) in [0, 1).
struct Texel {
    RGB c;
    float h;
};
using Pattern = std::function<Texel(float u, float v)>;

// Bricks in running bond: `rows` courses, `cols` bricks per course; mortar low and pale.
Texel bricks(float u, float v, int rows, int cols, float mortar, RGB brick, RGB joint, uint32_t seed, float jitter) {
    float row = std::floor(v * rows);
    // Odd courses move by half a brick. The number of rows must be even, or the top and bottom
    // courses would carry the same shift where the picture repeats.
    float shift = std::fmod(row, 2.0f) * 0.5f;
    float bu = u * cols + shift, bv = v * rows;
    float fu = fract(bu), fv = fract(bv);
    // A shifted course cuts one brick at the picture's edge. With 4 columns its right half has
    // index 4, which wraps to 0 and so shares the shade of its left half.
    int id_u = int(std::floor(bu)) % cols, id_v = int(row);
    // Both distances are measured in course heights so joints are equally thick either way. With 8
    // rows and 4 columns, a tenth of a brick's width counts as 0.2.
    float edge = std::min(std::min(fu, 1 - fu) / cols * rows, std::min(fv, 1 - fv));
    float var = lattice(id_u, id_v, 1 << 16, seed);
    float grain = fbm(u, v, 32, seed + 5, 3);
    RGB b = brick * (1.0f - jitter + 2 * jitter * var) * (0.85f + 0.3f * grain);
    // Ramps from joint to brick over 0.02: with mortar 0.06, an edge distance of 0.07 gives 0.5.
    float in = std::clamp((edge - mortar) / 0.02f, 0.0f, 1.0f);
    return {mix(joint * (0.9f + 0.2f * grain), b, in), in * (0.8f + 0.2f * grain)};
}

// The list is built on the first call and lives until the program ends, so the returned reference
// stays valid. The string becomes the file name.
const std::vector<std::pair<std::string, Pattern>>& painted() {
    static const std::vector<std::pair<std::string, Pattern>> list = {
        {"brick", [](float u, float v) { return bricks(u, v, 8, 4, 0.06f, hexc(0xb39a8c), hexc(0xd8d2c8), 11, 0.12f); }},
        {"castle_stone",
         [](float u, float v) {
             Texel t = bricks(u, v, 4, 2, 0.05f, hexc(0x9c98a6), hexc(0x5e5a66), 23, 0.2f);
             float n = fbm(u, v, 8, 29, 5);
             t.c = t.c * (0.75f + 0.5f * n);
             t.h *= 0.7f + 0.3f * n;
             return t;
         }},
        {"wood_planks",
         [](float u, float v) {
             // Boards along u, six across; grain streaks and a dark seam between boards.
             float board = std::floor(v * 6);
             float fv = fract(v * 6);
             float off = lattice(int(board), 0, 1 << 16, 41);
             // Each board slides its grain along u by its own offset; the noise tiles at 1, so the
             // wrap shows no jump. The jumps along v fall on the seams between boards.
             float grain = fbm(fract(u + off), v * 0.25f + board * 0.13f, 4, 43, 3);
             // The factor 84 makes 42 full waves over the picture, seven per board, and the grain
             // bends them by up to 4.5 waves.
             float streak = 0.5f + 0.5f * std::sin((v * 6 * 14 + grain * 9) * 3.14159f);
             float seam = std::clamp(std::min(fv, 1 - fv) / 0.05f, 0.0f, 1.0f);
             RGB wood = mix(hexc(0x9c8268), hexc(0xc4ad90), 0.4f * streak + 0.6f * off);
             return Texel{wood * (0.55f + 0.45f * seam), seam * (0.85f + 0.15f * streak)};
         }},
        {"plaster_wall",
         [](float u, float v) {
             float n = fbm(u, v, 8, 51, 5), fine = fbm(u, v, 64, 53, 2);
             RGB c = hexc(0xd9d1c4) * (0.85f + 0.2f * n + 0.08f * fine);
             return Texel{c, 0.5f + 0.3f * n + 0.2f * fine};
         }},
        {"roof_shingles_slate",
         [](float u, float v) {
             Texel t = bricks(u, v, 10, 5, 0.035f, hexc(0x4a4f5e), hexc(0x1e2028), 61, 0.25f);
             float lap = fract(v * 10);  // each course darker toward its lower lip
             t.c = t.c * (0.7f + 0.3f * lap);
             t.h *= 0.6f + 0.4f * lap;
             return t;
         }},
        {"roof_tiles",
         [](float u, float v) {
             // Rounded clay tiles: a wave across each column, courses overlapping down the roof.
             float col = fract(u * 8), course = fract(v * 8);
             float round = std::sin(col * 3.14159f);
             float var = lattice(int(std::floor(u * 8)), int(std::floor(v * 8)), 1 << 16, 71);
             RGB c = hexc(0xb5513a) * (0.7f + 0.3f * round) * (0.85f + 0.3f * var) * (0.75f + 0.25f * course);
             return Texel{c, round * (0.6f + 0.4f * course)};
         }},
        {"bark",
         [](float u, float v) {
             // Ridges up the trunk (along v) broken by noise.
             float n = fbm(u, v, 4, 81, 4);
             // The absolute sine repeats every tenth of u, giving ten ridges that close up at the
             // picture's edge.
             float ridge = std::fabs(std::sin((u * 10 + n * 3) * 3.14159f));
             RGB c = mix(hexc(0x3e2a1c), hexc(0x7a5a40), ridge * (0.6f + 0.4f * n));
             return Texel{c, ridge};
         }},
        {"grass",
         [](float u, float v) {
             float n = fbm(u, v, 8, 91, 4), blades = fbm(u, v, 64, 93, 2);
             RGB c = mix(hexc(0x3f7a2e), hexc(0x8cc05a), 0.5f * n + 0.5f * blades);
             return Texel{c, blades};
         }},
        {"leaf_canopy",
         [](float u, float v) {
             float n = fbm(u, v, 16, 101, 3);
             // The power pushes middle values down, 0.5 to about 0.35, so dark gaps outweigh
             // bright leaves.
             float leaves = std::pow(fbm(u, v, 32, 103, 2), 1.5f);
             RGB c = mix(hexc(0x2e5a22), hexc(0x9ad05e), leaves) * (0.7f + 0.5f * n);
             return Texel{c, leaves};
         }},
    };
    return list;
}

// Height patterns of the detail maps (normal and roughness).
const std::vector<std::pair<std::string, std::function<float(float, float)>>>& details() {
    // The brick entry uses the same rows, columns and mortar as the painted brick, so its relief
    // lines up with the painted joints.
    static const std::vector<std::pair<std::string, std::function<float(float, float)>>> list = {
        {"brick", [](float u, float v) { return bricks(u, v, 8, 4, 0.06f, {1, 1, 1}, {0, 0, 0}, 11, 0.0f).h; }},
        {"concrete", [](float u, float v) { return 0.6f * fbm(u, v, 16, 111, 5) + 0.4f * fbm(u, v, 128, 113, 1); }},
        {"asphalt", [](float u, float v) { return 0.3f * fbm(u, v, 8, 121, 3) + 0.7f * noise(u, v, 128, 123); }},
        {"grass", [](float u, float v) { return fbm(u, v, 64, 131, 3); }},
    };
    return list;
}

bool write_webp(const fs::path& path, const std::vector<uint8_t>& rgb, int n) {
    uint8_t* out = nullptr;
    size_t size = WebPEncodeRGB(rgb.data(), n, n, n * 3, 88.0f, &out);
    if (!size) return false;
    FILE* f = std::fopen(path.string().c_str(), "wb");
    bool ok = f && std::fwrite(out, 1, size, f) == size;
    // Buffered data may reach the disk only at fclose, so its result counts too. The call stands
    // first in the condition so that the file is closed even after a short write.
    if (f) ok = std::fclose(f) == 0 && ok;
    WebPFree(out);
    return ok;
}

// Clamping must come before the narrowing: 1.13 would round to 288 and wrap to 32.
uint8_t byte(float v) { return uint8_t(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); }

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: tex_gen <assets folder> [size]\n");
        return 2;
    }
    fs::path root = argv[1];
    // Text that is not a number reads as 0, which the range check below turns into 256.
    int n = argc > 2 ? std::atoi(argv[2]) : 256;
    if (n < 16 || n > 4096) n = 256;
    // The error code keeps create_directories from throwing on a file system error; a missing
    // folder then shows up as failed writes.
    std::error_code ec;
    fs::create_directories(root / "textures/t64", ec);
    fs::create_directories(root / "textures/cc0", ec);
    int failed = 0;

    for (const auto& [name, pattern] : painted()) {
        std::vector<uint8_t> rgb(size_t(n) * n * 3);
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x) {
                // Sampling at texel centres keeps u and v below 1, which the row and column
                // indices rely on, and leaves an even one-texel step across the wrap.
                Texel t = pattern((x + 0.5f) / n, (y + 0.5f) / n);
                uint8_t* p = &rgb[(size_t(y) * n + x) * 3];
                p[0] = byte(t.c.r), p[1] = byte(t.c.g), p[2] = byte(t.c.b);
            }
        if (!write_webp(root / "textures/t64" / (name + ".webp"), rgb, n)) {
            std::fprintf(stderr, "tex_gen: cannot write %s.webp\n", name.c_str());
            ++failed;
        }
    }

    for (const auto& [name, height] : details()) {
        std::vector<float> h(size_t(n) * n);
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x) h[size_t(y) * n + x] = height((x + 0.5f) / n, (y + 0.5f) / n);
        // Adding n once is enough for the neighbours asked for here: -1 reads n - 1, and n reads
        // 0.
        auto at = [&](int x, int y) { return h[size_t((y + n) % n) * n + size_t((x + n) % n)]; };
        std::vector<uint8_t> normal(size_t(n) * n * 3), rough(size_t(n) * n);
        const float strength = 3.0f;
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x) {
                // Wrapped central differences keep the normal map seamless too.
                float dx = (at(x + 1, y) - at(x - 1, y)) * strength, dy = (at(x, y + 1) - at(x, y - 1)) * strength;
                float len = std::sqrt(dx * dx + dy * dy + 1.0f);
                uint8_t* p = &normal[(size_t(y) * n + x) * 3];
                // Packs the unit normal from -1..1 into bytes; flat ground gives 128, 128, 255.
                // The signs tilt it away from rising height.
                p[0] = byte(0.5f - 0.5f * dx / len), p[1] = byte(0.5f - 0.5f * dy / len), p[2] = byte(0.5f + 0.5f / len);
                // High spots come out smoother: height 1 gives 140 and height 0 gives 242.
                rough[size_t(y) * n + x] = byte(0.55f + 0.4f * (1.0f - at(x, y)));
            }
        std::string base = (root / "textures/cc0" / name).string();
        // If the normal map fails, the roughness map is not attempted, and the pair counts as one
        // failure.
        if (!stbi_write_jpg((base + "_normal.jpg").c_str(), n, n, 3, normal.data(), 92) ||
            !stbi_write_jpg((base + "_rough.jpg").c_str(), n, n, 1, rough.data(), 92)) {
            std::fprintf(stderr, "tex_gen: cannot write %s maps\n", name.c_str());
            ++failed;
        }
    }
    // A failed picture does not stop the others, but the exit status still reports it.
    return failed ? 1 : 0;
}
