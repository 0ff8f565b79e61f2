// The signs the themed worlds hang up (the tour billboards by the highway, the phone on the
// snow world's billboards) and the mural on the school's west wall.
#include "tools/art_gen/pictures.h"

#include <algorithm>
#include <cmath>

namespace artgen {

namespace {

constexpr float PI = 3.14159265f;

// Text centred on (cx, cy), with an outline when one is given.
void text(Canvas& cv, const Font& f, const std::string& s, int px, float cx, float cy, const Rgba& fill, const Rgba* rim = nullptr,
          float rim_w = 0.0f, int max_w = 0) {
    std::vector<float> strokes;
    if (rim) strokes.push_back(rim_w);
    Font::Set set = f.render(s, px, strokes);
    if (max_w > 0 && !set.layers.empty() && set.layers[0].w > max_w) {
        const int fit = std::max(8, int(px * float(max_w) / float(set.layers[0].w)));
        set = f.render(s, fit, strokes);
    }
    if (set.layers.empty()) return;
    const int ox = int(cx) - set.layers[0].w / 2, oy = int(cy) - set.layers[0].h / 2;
    if (rim) cv.paint(set.layers[1], ox, oy, *rim);
    cv.paint(set.layers[0], ox, oy, fill);
}

void vgradient(Canvas& cv, const Rgba& top, const Rgba& bottom) {
    cv.fill([&](float, float v) { return mix(top, bottom, v); });
}

// A standing silhouette: head, shoulders and body, feet at (x, y).
void person(Canvas& cv, float x, float y, float h, const Rgba& c) {
    cv.disc(x, y - h * 0.88f, h * 0.11f, c);
    cv.rect(x - h * 0.16f, y - h * 0.75f, x + h * 0.16f, y - h * 0.3f, c);
    cv.disc(x - h * 0.12f, y - h * 0.72f, h * 0.06f, c);
    cv.disc(x + h * 0.12f, y - h * 0.72f, h * 0.06f, c);
    cv.rect(x - h * 0.12f, y - h * 0.3f, x - h * 0.02f, y, c);
    cv.rect(x + h * 0.02f, y - h * 0.3f, x + h * 0.12f, y, c);
}

// The tour poster all three billboards share: a stage, one performer in a spotlight and an
// empty-looking crowd of one.
Canvas tour_poster(const Ctx& c) {
    Canvas cv(1024, 428);
    vgradient(cv, hex(0x3b1a6a), hex(0x120a24));
    // The spotlight cone from above.
    for (int y = 0; y < cv.h; ++y)
        for (int x = 0; x < cv.w; ++x) {
            const float u = (x + 0.5f) / cv.w, v = (y + 0.5f) / cv.h;
            const float half = 0.04f + 0.12f * v, d = std::fabs(u - 0.72f);
            if (d < half) cv.over(x, y, hex(0xfff1c8), 0.22f * (1.0f - d / half));
        }
    cv.rect(0, 330, 1024, 428, hex(0x0a0612));
    cv.rect(560, 318, 900, 332, hex(0xe8b931));
    person(cv, 730, 318, 150, hex(0x0a0612));
    // The crowd: one fan at the front.
    person(cv, 700, 428, 70, hex(0x231a3a));
    const Rgba rim = hex(0x1a0f24);
    text(cv, c.heading, "SOLO CROWD", 112, 290, 150, hex(0xe8b931), &rim, 8.0f, 520);
    text(cv, c.heading, "TOUR 2020", 64, 290, 250, hex(0xff9ad5), &rim, 6.0f, 480);
    return cv;
}

Canvas tour_cancelled(const Ctx& c) {
    Canvas cv = tour_poster(c);
    // Washed out under a red band across the middle.
    for (auto& p : cv.px) p = mix(p, hex(0x5a5060), 0.45f);
    for (int y = 0; y < cv.h; ++y)
        for (int x = 0; x < cv.w; ++x) {
            const float d = std::fabs((y - cv.h * 0.5f) - (x - cv.w * 0.5f) * 0.18f);
            if (d < 52.0f) cv.over(x, y, hex(0xe63946), std::clamp((52.0f - d) * 0.5f, 0.0f, 1.0f) * 0.95f);
        }
    const Rgba rim = hex(0x2a0a10);
    text(cv, c.heading, "CANCELLED", 96, 512, 214, hex(0xffffff), &rim, 6.0f, 800);
    return cv;
}

Canvas tour_sold_out(const Ctx& c) {
    Canvas cv = tour_poster(c);
    // A round stamp over the corner.
    cv.disc(860, 130, 112, hex(0xffe14d));
    cv.ring(860, 130, 94, 102, hex(0xe63946));
    const Rgba rim = hex(0xffe14d);
    text(cv, c.heading, "SOLD", 62, 860, 104, hex(0xe63946), &rim, 1.0f, 170);
    text(cv, c.heading, "OUT", 62, 860, 162, hex(0xe63946), &rim, 1.0f, 170);
    return cv;
}

// A phone screen playing a video of tally marks, with its view count under it.
Canvas tallymarks_phone(const Ctx& c) {
    Canvas cv(504, 896);
    vgradient(cv, hex(0x15131a), hex(0x221e2e));
    // The video: a chalkboard.
    cv.rect(24, 150, 480, 560, hex(0x1f4a3a));
    Rng rng(1234);
    for (int g = 0; g < 12; ++g) {
        const float gx = 60.0f + (g % 4) * 104.0f, gy = 190.0f + (g / 4) * 120.0f;
        for (int k = 0; k < 4; ++k) {
            const float x = gx + k * 16.0f + rng.uniform(-2.0f, 2.0f);
            cv.rect(x, gy, x + 5.0f, gy + 80.0f, hex(0xf4f1ea, 0.9f));
        }
        // The fifth stroke across the four.
        for (int t = 0; t < 76; ++t) {
            const float x = gx - 8.0f + t * 1.0f, y = gy + 70.0f - t * 0.85f;
            cv.disc(x, y, 3.0f, hex(0xf4f1ea, 0.9f));
        }
    }
    // A play button and the progress bar.
    for (int y = -40; y <= 40; ++y) cv.rect(230.0f, 355.0f + y, 230.0f + (40 - std::abs(y)) * 1.2f, 356.0f + y, hex(0xffffff, 0.8f));
    cv.rect(24, 566, 480, 574, hex(0x3a3a48));
    cv.rect(24, 566, 330, 574, hex(0xe63946));
    cv.disc(330, 570, 10, hex(0xe63946));
    const Rgba rim = hex(0x0a0a10);
    text(cv, c.heading, "TALLY MARKS", 52, 252, 640, hex(0xffffff), &rim, 3.0f, 440);
    text(cv, c.heading, "Q.Z.5", 36, 252, 700, hex(0xb7aec4), nullptr, 0.0f, 440);
    // The notch and the home bar.
    cv.rect(192, 30, 312, 44, hex(0x000000));
    cv.rect(182, 860, 322, 866, hex(0xb7aec4));
    return cv;
}

// The school's mural: tilted colour blocks round a sun, a musician with headphones in front,
// the school's name down the foot.
Canvas block_tints_mural(const Ctx& c) {
    Canvas cv(768, 1056);
    vgradient(cv, hex(0x2b1458), hex(0x6a3fb0));
    const uint32_t tints[] = {0xff4d6d, 0xffb703, 0xffe14d, 0x5fe08a, 0x4cc9f0, 0x9b5de5, 0xff6fae, 0xff8c42};
    Rng rng(2020);
    for (int i = 0; i < 70; ++i) {
        const float cx = rng.uniform(-40.0f, 808.0f), cy = rng.uniform(-40.0f, 1096.0f);
        const float hw = rng.uniform(30.0f, 110.0f), hh = rng.uniform(30.0f, 110.0f), a = rng.uniform(-0.5f, 0.5f);
        const Rgba col = hex(tints[rng.range(0, 7)], rng.uniform(0.55f, 0.9f));
        const float ca = std::cos(a), sa = std::sin(a);
        const int r = int(std::max(hw, hh) * 1.5f);
        for (int y = int(cy) - r; y <= int(cy) + r; ++y)
            for (int x = int(cx) - r; x <= int(cx) + r; ++x) {
                if (x < 0 || y < 0 || x >= cv.w || y >= cv.h) continue;
                const float dx = x - cx, dy = y - cy, lx = dx * ca + dy * sa, ly = -dx * sa + dy * ca;
                if (std::fabs(lx) < hw && std::fabs(ly) < hh) cv.over(x, y, col);
            }
    }
    // The sun with its rays.
    for (int k = 0; k < 16; ++k) {
        const float a = 2 * PI * k / 16;
        for (float t = 190; t < 330; t += 2) cv.disc(384 + std::cos(a) * t, 360 + std::sin(a) * t, 7.0f, hex(0xffe14d, 0.8f));
    }
    cv.disc(384, 360, 170, hex(0xffb703));
    cv.disc(384, 360, 150, hex(0xffe14d));
    // The musician: a dark figure with headphones, mic in hand.
    const Rgba ink = hex(0x1a0f24);
    cv.disc(384, 330, 78, ink);
    cv.rect(290, 400, 478, 820, ink);
    cv.disc(290, 430, 40, ink);
    cv.disc(478, 430, 40, ink);
    cv.ring(384, 330, 86, 100, hex(0x4cc9f0));
    cv.rect(278, 300, 300, 370, hex(0x4cc9f0));
    cv.rect(468, 300, 490, 370, hex(0x4cc9f0));
    cv.rect(470, 470, 520, 600, ink);
    cv.disc(520, 460, 26, hex(0xd8dbe6));
    // Notes floating off.
    for (int k = 0; k < 5; ++k) {
        const float x = 130 + k * 120 + (k % 2) * 30, y = 130 + (k % 3) * 60;
        cv.disc(x, y, 18, hex(0xf4eee2));
        cv.rect(x + 12, y - 70, x + 18, y, hex(0xf4eee2));
    }
    cv.rect(0, 860, 768, 1056, hex(0x1d1236));
    const Rgba rim = hex(0x1a0f24);
    text(cv, c.heading, "WESTSIDE", 140, 384, 950, hex(0xffcf3a), &rim, 8.0f, 700);
    return cv;
}

}  // namespace

const std::vector<Picture>& signs() {
    static const std::vector<Picture> all = {
        {"art/signs/tour_solo_crowd.png", tour_poster},
        {"art/signs/tour_cancelled.png", tour_cancelled},
        {"art/signs/tour_sold_out.png", tour_sold_out},
        {"art/signs/tallymarks_phone.png", tallymarks_phone},
        {"ui/block_tints_mural.png", block_tints_mural},
    };
    return all;
}

}  // namespace artgen
