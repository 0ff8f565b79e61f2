// The distant scenery: horizon bands (a picture repeated four times round the world, so each
// one tiles across its width and is transparent where the sky should show) and cloud domes
// (repeated three times round, transparent between the clouds). One function per picture,
// built from a few shared painters: skylines, mountain ridges, mesas, cloud banks and cloud
// cover.
#include "tools/art_gen/pictures.h"

#include <algorithm>
#include <cmath>

namespace artgen {

namespace {

constexpr float PI = 3.14159265f;
constexpr int BAND_W = 2048, BAND_H = 512;
constexpr int SKY_W = 1024, SKY_H = 384;

float smoothstep(float a, float b, float x) {
    const float t = std::clamp((x - a) / (b - a), 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
}

void rect_wrapped(Canvas& cv, float x0, float y0, float x1, float y1, const Rgba& c) {
    for (int k = -1; k <= 1; ++k) cv.rect(x0 + k * cv.w, y0, x1 + k * cv.w, y1, c);
}
void disc_wrapped(Canvas& cv, float cx, float cy, float r, const Rgba& c, float soft = 1.0f) {
    for (int k = -1; k <= 1; ++k) cv.disc(cx + k * cv.w, cy, r, c, soft);
}

// A glow rising from the foot of the band, strongest at the bottom.
void foot_glow(Canvas& cv, const Rgba& c, float from, float strength) {
    for (int y = 0; y < cv.h; ++y) {
        const float v = (y + 0.5f) / cv.h, k = strength * smoothstep(from, 1.0f, v);
        if (k > 0.0f)
            for (int x = 0; x < cv.w; ++x) cv.over(x, y, c, k);
    }
}

// ---------------------------------------------------------------- skylines

struct Skyline {
    uint32_t bodies[3];  // far, middle, near
    float heights[3][2];  // min and max share of the band's height per layer
    int counts[3];
    float lit;            // share of lit windows in the near layer
    uint32_t windows[4];
    float window_glow;
    uint32_t glow;        // behind the towers
    float glow_k;
    uint32_t ground;
    uint32_t beacon;      // roof lights
    bool day;             // glass that reflects the sky instead of lit rooms
    uint64_t seed;
};

Canvas skyline(const Skyline& s) {
    Canvas cv(BAND_W, BAND_H);
    const int w = cv.w, h = cv.h;
    if (s.glow_k > 0.0f) foot_glow(cv, hex(s.glow), 0.3f, s.glow_k);
    Rng rng(s.seed);
    for (int li = 0; li < 3; ++li) {
        const float lit = s.lit * (0.5f + 0.25f * li);
        for (int b = 0; b < s.counts[li]; ++b) {
            const float bw = rng.uniform(50.0f, 130.0f);
            const float x0 = float(b) * w / s.counts[li] + rng.uniform(-30.0f, 30.0f);
            const float bh = h * rng.uniform(s.heights[li][0], s.heights[li][1]);
            const float top = h - bh;
            Rgba body = hex(s.bodies[li]);
            if (s.day) body = mix(body, hex(0xffffff), rng.uniform(0.0f, 0.18f));
            rect_wrapped(cv, x0, top, x0 + bw, float(h), body);
            const int roof = rng.range(0, 4);
            if (roof == 0) rect_wrapped(cv, x0 + bw * 0.2f, top - 18.0f, x0 + bw * 0.8f, top, body);
            if (roof == 1) {
                const float sx = x0 + bw * 0.5f;
                rect_wrapped(cv, sx - 2.0f, top - 60.0f, sx + 2.0f, top, body);
                disc_wrapped(cv, sx, top - 62.0f, 3.5f, hex(s.beacon), 1.5f);
            }
            if (roof == 2 && s.day) {  // a water tank on legs
                const float tx = x0 + bw * 0.3f;
                rect_wrapped(cv, tx, top - 26.0f, tx + 22.0f, top - 8.0f, mix(body, hex(0x000000), 0.3f));
                rect_wrapped(cv, tx + 3.0f, top - 8.0f, tx + 5.0f, top, mix(body, hex(0x000000), 0.4f));
                rect_wrapped(cv, tx + 17.0f, top - 8.0f, tx + 19.0f, top, mix(body, hex(0x000000), 0.4f));
            }
            const float cell_w = rng.uniform(11.0f, 15.0f), cell_h = rng.uniform(14.0f, 19.0f);
            const int cols = std::max(1, int((bw - 10.0f) / cell_w));
            const float pad = (bw - cols * cell_w) * 0.5f;
            for (float y = top + 10.0f; y < h - 12.0f; y += cell_h)
                for (int col = 0; col < cols; ++col) {
                    const float wx = x0 + pad + col * cell_w + 2.5f;
                    if (s.day) {
                        // Glass: pale toward the top of the band, always there.
                        Rgba g = mix(hex(s.windows[rng.range(0, 3)]), hex(0xffffff), 0.3f * (1.0f - y / h));
                        g.a = 0.55f + 0.35f * rng.uniform();
                        rect_wrapped(cv, wx, y, wx + cell_w - 5.0f, y + cell_h * 0.55f, g);
                        continue;
                    }
                    if (rng.uniform() > lit) continue;
                    Rgba wc = hex(s.windows[rng.range(0, 3)]);
                    wc.a = s.window_glow * (0.55f + 0.15f * li) * rng.uniform(0.6f, 1.0f) / 0.85f;
                    rect_wrapped(cv, wx, y, wx + cell_w - 5.0f, y + cell_h * 0.5f, wc);
                }
        }
    }
    rect_wrapped(cv, 0.0f, h - 10.0f, float(w), float(h), hex(s.ground));
    return cv;
}

// ---------------------------------------------------------------- mountains

// A ridge line as a share of the band's height (0 top, 1 bottom) along u in 0..1, tiling.
float ridge(float u, float base, float amp, int period, uint32_t seed, float sharp) {
    float n = tiled_fbm(u * period, 0.5f, period, 5, seed);
    // Sharpened: peaks come to points, valleys stay rounded.
    n = std::pow(std::clamp(n, 0.0f, 1.0f), sharp);
    return base - amp * n;
}

struct Range {
    float base, amp;
    int period;
    float sharp;
    uint32_t rock, shade;
    float snowline;  // share of the band's height above which snow lies; <0 none
    uint32_t seed;
};

void mountains(Canvas& cv, const Range& r, const Rgba& snow, const Rgba& snow_shade, float haze, const Rgba& haze_c) {
    const int w = cv.w, h = cv.h;
    for (int x = 0; x < w; ++x) {
        const float u = (x + 0.5f) / w, du = 1.0f / w;
        const float top = ridge(u, r.base, r.amp, r.period, r.seed, r.sharp);
        // The slope tells the lit side from the shaded one.
        // Measured over a few metres of ridge, so small wiggles do not stripe the faces.
        const float slope = (ridge(u + du * 12, r.base, r.amp, r.period, r.seed, r.sharp) -
                             ridge(u - du * 12, r.base, r.amp, r.period, r.seed, r.sharp)) * w / 24.0f;
        // Faces turn from shade to light over a small range of slope, not at a hard line.
        const float lit = std::clamp(slope * 1.5f + 0.5f, 0.0f, 1.0f);
        for (int y = std::max(0, int(top * h) - 1); y < h; ++y) {
            const float v = (y + 0.5f) / h;
            const float k = std::clamp((v - top) * h, 0.0f, 1.0f);
            if (k <= 0.0f) continue;
            Rgba c = mix(hex(r.shade), hex(r.rock), lit);
            if (r.snowline >= 0.0f) {
                // Snow sits on the high parts, ragged at its lower edge.
                const float edge = r.snowline + 0.05f * tiled_fbm(u * 40.0f, v * 8.0f, 40, 3, r.seed + 9);
                const float depth = v - top;
                const Rgba white = mix(snow_shade, snow, lit);
                if (v < edge && depth < 0.35f) c = white;
                else if (v < edge + 0.02f && depth < 0.4f) c = mix(white, c, 0.5f);
            }
            c = mix(c, haze_c, haze * (1.0f - 0.6f * v));
            cv.over(x, y, c, k);
        }
    }
}

// Half as tall again as the other bands, so the band stands taller around the world: the
// snow world rings itself with hills 20 to 35 m high at a third of the band's distance, and
// its peaks have to rise well clear of them.
Canvas snow_peaks(const Ctx&) {
    Canvas cv(BAND_W, BAND_H * 3 / 2);
    const Rgba mist = hex(0xbcd2ee);
    mountains(cv, {0.84f, 0.95f, 5, 1.4f, 0x6f84b0, 0x4c5f8e, 0.5f, 11u}, hex(0xf4f8ff), hex(0xbcc9e6), 0.4f, mist);
    mountains(cv, {0.92f, 0.7f, 7, 1.4f, 0x4f6394, 0x35456f, 0.66f, 23u}, hex(0xffffff), hex(0xb0bedf), 0.18f, mist);
    mountains(cv, {0.99f, 0.3f, 11, 1.2f, 0x2c3a5c, 0x1f2a46, -1.0f, 37u}, hex(0xffffff), hex(0xffffff), 0.05f, mist);
    // Dark pines along the foot.
    Rng rng(4242);
    for (int i = 0; i < 420; ++i) {
        const float x = rng.uniform(0.0f, float(cv.w)), hh = rng.uniform(14.0f, 34.0f), base = cv.h - rng.uniform(0.0f, 10.0f);
        for (int y = 0; y < int(hh); ++y) {
            const float half = (y / hh) * hh * 0.28f;
            rect_wrapped(cv, x - half, base - hh + y, x + half + 1.0f, base - hh + y + 1.0f, hex(0x142238));
        }
    }
    rect_wrapped(cv, 0.0f, cv.h - 8.0f, float(cv.w), float(cv.h), hex(0xdfe9f5));
    return cv;
}

Canvas highway_hills(const Ctx&) {
    Canvas cv(BAND_W, BAND_H);
    foot_glow(cv, hex(0xff9a5a), 0.5f, 0.25f);
    const Rgba haze = hex(0x6a4a7a);
    mountains(cv, {0.86f, 0.5f, 6, 1.4f, 0x4a4a6a, 0x383a56, -1.0f, 51u}, hex(0), hex(0), 0.35f, haze);
    mountains(cv, {0.96f, 0.25f, 9, 1.2f, 0x2c2f4a, 0x22254a, -1.0f, 52u}, hex(0), hex(0), 0.1f, haze);
    // The highway's lights running along the foot.
    Rng rng(77);
    for (float x = 0.0f; x < cv.w; x += rng.uniform(6.0f, 14.0f)) {
        disc_wrapped(cv, x, cv.h - 16.0f, 1.6f, hex(0xffd27a), 1.0f);
        disc_wrapped(cv, x + 3.0f, cv.h - 12.0f, 1.4f, hex(0xff4d5e), 1.0f);
    }
    rect_wrapped(cv, 0.0f, cv.h - 8.0f, float(cv.w), float(cv.h), hex(0x141226));
    return cv;
}

// ---------------------------------------------------------------- desert

Canvas desert_mesas(const Ctx&) {
    Canvas cv(BAND_W, BAND_H);
    const int w = cv.w, h = cv.h;
    foot_glow(cv, hex(0xffc27a), 0.4f, 0.3f);
    struct Mesa {
        float cx, half_top, half_foot, top;  // pixels; top as a share of the height
        int tone;
    };
    Rng rng(1977);
    std::vector<Mesa> mesas;
    for (int i = 0; i < 9; ++i) {
        const float cx = (i + rng.uniform(0.1f, 0.9f)) * w / 9.0f;
        const float ht = rng.uniform(60.0f, 150.0f);
        mesas.push_back({cx, ht, ht + rng.uniform(40.0f, 90.0f), rng.uniform(0.42f, 0.68f), rng.range(0, 2)});
    }
    const uint32_t lit[3] = {0xd2703f, 0xc65f34, 0xe08a5a}, shade[3] = {0x9a4a2c, 0x8a3e26, 0xa8583a};
    for (const Mesa& m : mesas)
        for (int x = int(m.cx - m.half_foot) - 1; x <= int(m.cx + m.half_foot) + 1; ++x) {
            const float dx = std::fabs(x + 0.5f - m.cx);
            if (dx > m.half_foot) continue;
            // Straight cliffs under the cap, then a talus slope out to the foot.
            const float cliff = dx <= m.half_top ? 0.0f : (dx - m.half_top) / (m.half_foot - m.half_top);
            const float top = m.top + (1.0f - m.top) * std::pow(cliff, 0.6f) * 0.85f;
            const int px = ((x % w) + w) % w;
            const bool right = x + 0.5f > m.cx;
            for (int y = int(top * h); y < h; ++y) {
                const float v = (y + 0.5f) / h;
                // Strata: bands of tone down the cliff.
                const float band = 0.5f + 0.5f * std::sin((v - m.top) * 90.0f + m.cx * 0.01f);
                Rgba c = mix(hex(right ? shade[m.tone] : lit[m.tone]), hex(right ? 0x7a3420 : 0xf0a070), 0.25f * band);
                if (y < int(m.top * h) + 5 && cliff == 0.0f) c = hex(0x6a3a22);  // the cap's dark rim
                c = mix(c, hex(0xe8b080), 0.25f);
                cv.over(px, y, c, 1.0f);
            }
        }
    // Dunes in front: long smooth swells.
    for (int x = 0; x < w; ++x) {
        const float u = (x + 0.5f) / w;
        const float top = 0.84f - 0.06f * std::sin(u * 2 * PI * 7 + 1.0f) - 0.04f * std::sin(u * 2 * PI * 13);
        const float slope = std::cos(u * 2 * PI * 7 + 1.0f);
        for (int y = int(top * h); y < h; ++y) cv.over(x, y, slope > 0 ? hex(0xe0a85a) : hex(0xc88e48), 1.0f);
    }
    rect_wrapped(cv, 0.0f, h - 8.0f, float(w), float(h), hex(0xd09a58));
    return cv;
}

// ---------------------------------------------------------------- cloud banks

// Billowing cloud tops along the foot of a band, lit from above.
Canvas cloud_sea(const Ctx&) {
    Canvas cv(BAND_W, BAND_H);
    const int w = cv.w, h = cv.h;
    Rng rng(808);
    for (int layer = 0; layer < 3; ++layer) {
        const float base = 0.62f + 0.12f * layer, size = 70.0f - 18.0f * layer;
        const Rgba top = layer == 0 ? hex(0xffe6d0) : hex(0xfff6ee), low = layer == 0 ? hex(0xc9a6c8) : hex(0xe6c8d6);
        for (float x = 0.0f; x < w; x += size * rng.uniform(0.5f, 0.9f)) {
            const float r = size * rng.uniform(0.7f, 1.3f), cy = base * h + rng.uniform(-12.0f, 12.0f);
            for (int k = -1; k <= 1; ++k)
                for (int y = int(cy - r); y < h; ++y)
                    for (int xx = int(x - r); xx <= int(x + r); ++xx) {
                        const int px = xx + k * w;
                        if (px < 0 || px >= w || y < 0) continue;
                        const float dx = xx + 0.5f - x, dy = y + 0.5f - cy;
                        // A puff: round on top, carried straight down below its middle.
                        const float d = dy < 0 ? std::sqrt(dx * dx + dy * dy) : std::fabs(dx);
                        if (d > r) continue;
                        const float lit = std::clamp(-dy / r * 0.8f + 0.5f, 0.0f, 1.0f);
                        cv.over(px, y, mix(low, top, lit), std::clamp((r - d) * 0.5f, 0.0f, 1.0f));
                    }
        }
    }
    return cv;
}

// ---------------------------------------------------------------- the void

Canvas abyss_spires(const Ctx&) {
    Canvas cv(BAND_W, BAND_H);
    const int w = cv.w, h = cv.h;
    foot_glow(cv, hex(0xff2040), 0.55f, 0.45f);
    Rng rng(666);
    for (int layer = 0; layer < 2; ++layer) {
        const Rgba body = layer == 0 ? hex(0x2a0a16) : hex(0x0a0206);
        for (int i = 0; i < 60 + 40 * layer; ++i) {
            const float x = rng.uniform(0.0f, float(w)), half = rng.uniform(6.0f, 22.0f) * (1.0f + layer * 0.4f);
            const float ht = h * rng.uniform(0.25f, 0.8f) * (layer == 0 ? 1.0f : 0.7f);
            for (int y = int(h - ht); y < h; ++y) {
                const float t = (y - (h - ht)) / ht;  // 0 at the tip
                const float hw = half * std::pow(t, 0.7f);
                rect_wrapped(cv, x - hw, float(y), x + hw, float(y + 1), body);
                // A red vein down some spires.
                if (layer == 1 && i % 3 == 0 && t > 0.2f)
                    rect_wrapped(cv, x - 0.8f + 2.0f * std::sin(y * 0.08f), float(y), x + 0.8f + 2.0f * std::sin(y * 0.08f), float(y + 1),
                                 hex(0xff2040, 0.8f * t));
            }
        }
    }
    rect_wrapped(cv, 0.0f, h - 10.0f, float(w), float(h), hex(0x050104));
    return cv;
}

// ---------------------------------------------------------------- cloud domes

struct Cover {
    uint32_t dark, lit;
    float scale_u, scale_v;  // noise frequencies across and up
    float shelf;             // higher: fewer clouds
    float alpha;
    float light_from_above;  // how much the lit colour follows thin tops
    uint32_t seed;
    float stretch;           // >1 makes long streaks
};

Canvas cloud_cover(const Cover& c) {
    Canvas cv(SKY_W, SKY_H);
    const int period = std::max(1, int(c.scale_u));
    for (int y = 0; y < cv.h; ++y)
        for (int x = 0; x < cv.w; ++x) {
            const float u = (x + 0.5f) / cv.w, v = (y + 0.5f) / cv.h;
            const float n = tiled_fbm(u * c.scale_u, v * c.scale_v / c.stretch, period, 5, c.seed);
            const float shelf = c.shelf + 0.08f * std::cos(v * PI * 2.0f);
            const float cover = smoothstep(shelf - 0.1f, shelf + 0.18f, n);
            if (cover <= 0.0f) continue;
            const float above = tiled_fbm(u * c.scale_u, (v - 0.03f) * c.scale_v / c.stretch, period, 5, c.seed);
            const float lit = std::clamp((n - above) * 5.0f * c.light_from_above + 0.45f, 0.0f, 1.0f);
            Rgba col = mix(hex(c.dark), hex(c.lit), lit * (1.0f - 0.3f * v));
            col.a = c.alpha * cover;
            cv.at(x, y) = col;
        }
    return cv;
}

}  // namespace

const std::vector<Picture>& scenery() {
    static const std::vector<Picture> all = {
        // A dusk skyline: violet towers against an orange glow, warm windows.
        {"art/horizon/atlanta_dusk.png",
         [](const Ctx&) {
             return skyline({{0x5a2f6e, 0x3e2056, 0x26143a}, {{0.3f, 0.62f}, {0.22f, 0.5f}, {0.12f, 0.34f}}, {34, 30, 26}, 0.32f,
                             {0xffd27a, 0xffe9b0, 0xffb060, 0xff9ad5}, 0.9f, 0xff8a4c, 0.45f, 0x1a1030, 0xff3a4d, false, 31});
         }},
        // The night city: tall and dense, neon-pink and cyan windows among the warm ones.
        {"art/horizon/city_night.png",
         [](const Ctx&) {
             return skyline({{0x241a4a, 0x1a1238, 0x0e0a20}, {{0.4f, 0.8f}, {0.3f, 0.62f}, {0.15f, 0.4f}}, {40, 34, 30}, 0.4f,
                             {0xffd27a, 0xff6fae, 0x4cc9f0, 0xb06bff}, 1.0f, 0xb06bff, 0.35f, 0x0a0818, 0xff3a4d, false, 57});
         }},
        // A bright day's skyline in party colours, glass catching the sky.
        {"art/horizon/block_party.png",
         [](const Ctx&) {
             return skyline({{0xf7b0c8, 0xffc65a, 0x4cb8e0}, {{0.3f, 0.6f}, {0.22f, 0.5f}, {0.12f, 0.34f}}, {30, 26, 24}, 0.0f,
                             {0x9fd8ff, 0xbfe8ff, 0x7cc4f0, 0xd8f0ff}, 1.0f, 0xffffff, 0.0f, 0x3f8a4a, 0xe63946, true, 83});
         }},
        {"art/horizon/snow.png", snow_peaks},
        {"art/horizon/highway.png", highway_hills},
        {"art/horizon/desert.png", desert_mesas},
        {"art/horizon/cloud_sea.png", cloud_sea},
        {"art/horizon/abyss.png", abyss_spires},
        {"art/clouds/dusk.png",
         [](const Ctx&) { return cloud_cover({0x7a3a6a, 0xffb08a, 6, 3, 0.52f, 0.85f, 1.0f, 101, 1.6f}); }},
        {"art/clouds/frost_break.png",
         [](const Ctx&) { return cloud_cover({0x8a9cc8, 0xf4f8ff, 5, 3, 0.5f, 0.8f, 1.0f, 202, 1.2f}); }},
        {"art/clouds/storm_night.png",
         [](const Ctx&) { return cloud_cover({0x1a1430, 0x6a5a9a, 6, 3, 0.42f, 0.9f, 0.7f, 303, 1.4f}); }},
        {"art/clouds/summer.png",
         [](const Ctx&) { return cloud_cover({0xc8d8f0, 0xffffff, 8, 5, 0.56f, 0.95f, 1.4f, 404, 1.0f}); }},
        {"art/clouds/desert.png",
         [](const Ctx&) { return cloud_cover({0xb07a4a, 0xffe0b0, 5, 2, 0.58f, 0.6f, 0.8f, 505, 3.0f}); }},
        {"art/clouds/sunrise.png",
         [](const Ctx&) { return cloud_cover({0xe09ab0, 0xfff0c8, 7, 4, 0.54f, 0.9f, 1.2f, 606, 1.3f}); }},
        {"art/clouds/abyss.png",
         [](const Ctx&) { return cloud_cover({0x100408, 0x8a1a2a, 5, 3, 0.5f, 0.8f, 0.8f, 707, 2.2f}); }},
        {"art/clouds/road_dusk.png",
         [](const Ctx&) { return cloud_cover({0x4a2a5a, 0xff9a6a, 6, 2, 0.55f, 0.75f, 1.0f, 808, 2.4f}); }},
    };
    return all;
}

}  // namespace artgen
