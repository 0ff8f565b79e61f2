// The pictures. Every size here is what the screens that show them assume: the title's logo
// box is 780 x 488 (aspect 1.6) and its twinkles sit at the logo's corners; the bands are
// stretched across the screen and scroll, so they tile across their width.
#include "tools/art_gen/pictures.h"

#include <algorithm>
#include <cmath>

namespace artgen {

namespace {

constexpr float PI = 3.14159265f;

float smoothstep(float a, float b, float x) {
    const float t = std::clamp((x - a) / (b - a), 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
}

// A mask scaled by k with bilinear sampling (text is rendered once, at its real size, where
// possible; this only fits a word into a box).
Mask shifted_blur(const Mask& m, int r) { return m.blurred(r); }

// One word in layered rims: layers[0] the fill, then rims outward; the shadow under all.
struct Word {
    Font::Set set;
    int x = 0, y = 0;  // frame top-left on the canvas
    int w() const { return set.layers.empty() ? 0 : set.layers[0].w; }
    int h() const { return set.layers.empty() ? 0 : set.layers[0].h; }
};

Word set_word(const Font& f, const std::string& text, int px, const std::vector<float>& rims, int max_w,
              float tracking) {
    Word wd;
    wd.set = f.render(text, px, rims, tracking);
    if (max_w > 0 && wd.w() > max_w) {
        const int fit = std::max(8, int(px * float(max_w) / float(wd.w())));
        wd.set = f.render(text, fit, rims, tracking * fit / px);
    }
    return wd;
}

// Lays a word: drop shadow from its widest rim, then the rims outermost first, then the fill
// with a vertical gradient and a gloss on its upper part.
void lay_word(Canvas& cv, const Word& wd, const std::vector<Rgba>& rims, Rgba top, Rgba mid, Rgba bottom,
              int shadow_dy) {
    if (wd.set.layers.empty()) return;
    const Mask& widest = wd.set.layers.back();
    cv.paint(shifted_blur(widest, 8), wd.x, wd.y + shadow_dy, hex(0x07030f, 0.6f));
    for (size_t i = wd.set.layers.size() - 1; i >= 1; --i) cv.paint(wd.set.layers[i], wd.x, wd.y, rims[i - 1]);
    const float y0 = float(wd.y), hh = float(wd.h());
    const Mask& fill = wd.set.layers[0];
    for (int y = 0; y < fill.h; ++y)
        for (int x = 0; x < fill.w; ++x) {
            const float k = fill.v[size_t(y) * fill.w + x];
            if (k <= 0.0f) continue;
            const float v = (y + 0.5f) / hh;
            Rgba c = v < 0.5f ? mix(top, mid, v / 0.5f) : mix(mid, bottom, (v - 0.5f) / 0.5f);
            // The gloss: a pale band over the top 40 %, edged softly.
            const float gloss = 0.3f * (1.0f - smoothstep(0.3f, 0.44f, v));
            c = mix(c, hex(0xffffff), gloss);
            cv.over(wd.x + x, wd.y + y, c, k);
        }
    (void)y0;
}

// Horizontal wrap: draws a rectangle at x and once more a picture's width to either side.
void rect_wrapped(Canvas& cv, float x0, float y0, float x1, float y1, const Rgba& c) {
    for (int k = -1; k <= 1; ++k) cv.rect(x0 + k * cv.w, y0, x1 + k * cv.w, y1, c);
}

}  // namespace

Canvas title_logo(const Ctx& c, int w, int h, bool burst) {
    Canvas cv(w, h);
    if (burst) {
        // Gold rays from behind the name, fading outward.
        const float cx = w * 0.5f, cy = h * 0.56f;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const float dx = x + 0.5f - cx, dy = y + 0.5f - cy;
                const float a = std::atan2(dy, dx), d = std::hypot(dx, dy) / (0.5f * w);
                const float ray = 0.5f + 0.5f * std::cos(a * 14.0f);
                const float k = smoothstep(0.35f, 0.75f, ray) * (1.0f - smoothstep(0.2f, 1.0f, d));
                cv.over(x, y, hex(0xffcf3a), 0.55f * k);
            }
    }
    const float u = w / 1280.0f;  // the layout is drawn for 1280 wide
    const int max_w = int(w * 0.9f);
    Word top = set_word(c.heading, "SUPER", int(210 * u), {11.0f * u, 24.0f * u}, int(max_w * 0.62f), 14.0f * u);
    Word name = set_word(c.heading, "Q.Z.5", int(430 * u), {10.0f * u, 20.0f * u, 34.0f * u}, max_w, 6.0f * u);
    const int gap = int(-24 * u);  // the rims overlap a little: one badge, not two lines
    const int total = top.h() + gap + name.h();
    top.x = (w - top.w()) / 2;
    top.y = (h - total) / 2;
    name.x = (w - name.w()) / 2;
    name.y = top.y + top.h() + gap;
    lay_word(cv, name, {hex(0xb3202d), hex(0xffd84a), hex(0x1d0b26)}, hex(0xfff6c2), hex(0xffcf3a), hex(0xff8a1f),
             int(16 * u));
    lay_word(cv, top, {hex(0xffffff), hex(0x1d0b26)}, hex(0xff8a96), hex(0xe8384d), hex(0xa3152a), int(12 * u));
    return cv;
}

Canvas label_logo(const Ctx& c) {
    const int w = 1200, h = 800;
    Canvas cv(w, h);
    const float cx = w * 0.5f, cy = h * 0.5f, r = 360.0f;
    cv.disc(cx, cy + 10.0f, r + 8.0f, hex(0x000000, 0.5f), 18.0f);  // soft shadow
    cv.disc(cx, cy, r, hex(0x0d0b10));
    for (int g = 0; g < 26; ++g) {
        const float rr = 175.0f + g * 7.0f;
        cv.ring(cx, cy, rr, rr + 1.6f, hex(0x2a2433, g % 3 == 0 ? 0.9f : 0.55f));
    }
    // A sheen across the grooves.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const float dx = x + 0.5f - cx, dy = y + 0.5f - cy, d = std::hypot(dx, dy);
            if (d > r || d < 160.0f) continue;
            const float a = std::atan2(dy, dx);
            const float k = std::pow(std::max(0.0f, std::cos(2.0f * (a + 0.7f))), 12.0f);
            cv.over(x, y, hex(0xb8c0ff), 0.22f * k);
        }
    cv.disc(cx, cy, 160.0f, hex(0xb3202d));
    cv.ring(cx, cy, 146.0f, 152.0f, hex(0xe8b931));
    cv.disc(cx, cy, 9.0f, hex(0x0d0b10));
    Word name = set_word(c.heading, "OKU", 130, {6.0f}, 250, 4.0f);
    name.x = int(cx) - name.w() / 2;
    name.y = int(cy) - name.h() + 22;
    lay_word(cv, name, {hex(0x3a0a14)}, hex(0xfff6e0), hex(0xf2ede4), hex(0xe0d4c0), 4);
    Word sub = set_word(c.heading, "RECORDS", 40, {}, 220, 8.0f);
    sub.x = int(cx) - sub.w() / 2;
    sub.y = int(cy) + 44;
    if (!sub.set.layers.empty()) cv.paint(sub.set.layers[0], sub.x, sub.y, hex(0xffd84a));
    return cv;
}

Canvas skyline_night(const Ctx&) {
    const int w = 2048, h = 512;
    Canvas cv(w, h);
    // The city's glow behind the towers.
    for (int y = 0; y < h; ++y) {
        const float v = (y + 0.5f) / h, k = 0.3f * smoothstep(0.25f, 0.9f, v);
        for (int x = 0; x < w; ++x) cv.over(x, y, hex(0xff7a59), k);
    }
    Rng rng(20090101);
    struct Layer {
        uint32_t body;
        float min_h, max_h, lit, glow;
        int count;
    };
    // Far to near: paler and taller behind, darker and lower in front.
    const Layer layers[] = {{0x2e2656, 0.30f, 0.62f, 0.18f, 0.45f, 34},
                            {0x1f1a3d, 0.22f, 0.52f, 0.30f, 0.75f, 30},
                            {0x120e22, 0.12f, 0.36f, 0.36f, 1.0f, 26}};
    const Rgba window_colours[] = {hex(0xffd27a), hex(0xffe9b0), hex(0xffc05a), hex(0x9fd3ff)};
    for (int li = 0; li < 3; ++li) {
        const Layer& L = layers[li];
        for (int b = 0; b < L.count; ++b) {
            const float bw = rng.uniform(50.0f, 130.0f);
            const float x0 = float(b) * w / L.count + rng.uniform(-30.0f, 30.0f);
            const float bh = h * rng.uniform(L.min_h, L.max_h);
            const float top = h - bh;
            const Rgba body = hex(L.body);
            rect_wrapped(cv, x0, top, x0 + bw, float(h), body);
            // Roofs: a stepped crown, a spire with a red light, or flat.
            const int roof = rng.range(0, 4);
            if (roof == 0) rect_wrapped(cv, x0 + bw * 0.2f, top - 18.0f, x0 + bw * 0.8f, top, body);
            if (roof == 1) {
                const float sx = x0 + bw * 0.5f;
                rect_wrapped(cv, sx - 2.0f, top - 60.0f, sx + 2.0f, top, body);
                for (int k = -1; k <= 1; ++k) cv.disc(sx + k * w, top - 62.0f, 3.5f, hex(0xff3a4d), 1.5f);
            }
            // Windows in a grid, some lit.
            const float cell_w = rng.uniform(11.0f, 15.0f), cell_h = rng.uniform(14.0f, 19.0f);
            const int cols = std::max(1, int((bw - 10.0f) / cell_w));
            const float pad = (bw - cols * cell_w) * 0.5f;
            for (float y = top + 10.0f; y < h - 12.0f; y += cell_h)
                for (int col = 0; col < cols; ++col) {
                    if (rng.uniform() > L.lit) continue;
                    const float wx = x0 + pad + col * cell_w + 2.5f;
                    Rgba wc = window_colours[rng.range(0, 3)];
                    wc.a = L.glow * rng.uniform(0.6f, 1.0f);
                    rect_wrapped(cv, wx, y, wx + cell_w - 5.0f, y + cell_h * 0.5f, wc);
                }
        }
        // One landmark per layer: a round-topped tall tower in the middle layer.
        if (li == 1) {
            const float tx = w * 0.62f, tw = 70.0f, top = h * 0.12f;
            rect_wrapped(cv, tx, top, tx + tw, float(h), hex(L.body));
            for (int k = -1; k <= 1; ++k) {
                cv.disc(tx + tw * 0.5f + k * w, top, tw * 0.62f, hex(L.body));
                cv.ring(tx + tw * 0.5f + k * w, top, tw * 0.5f, tw * 0.55f, hex(0x8ff0f0, 0.8f));
                cv.disc(tx + tw * 0.5f + k * w, top - tw * 0.62f - 24.0f, 3.5f, hex(0xff3a4d), 1.5f);
            }
            rect_wrapped(cv, tx + tw * 0.5f - 2.0f, top - tw * 0.62f - 24.0f, tx + tw * 0.5f + 2.0f, top, hex(L.body));
        }
    }
    // The ground line, so the band never shows a gap at its foot.
    rect_wrapped(cv, 0.0f, h - 10.0f, float(w), float(h), hex(0x0c0a18));
    return cv;
}

Canvas clouds_night(const Ctx&) {
    const int w = 2048, h = 768;
    Canvas cv(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const float u = (x + 0.5f) / w, v = (y + 0.5f) / h;
            // Long wisps: stretched across, repeating every picture width.
            const float n = tiled_fbm(u * 6.0f, v * 3.0f, 6, 5, 7u);
            const float shelf = 0.5f + 0.14f * std::cos(v * PI * 3.0f);
            const float cover = smoothstep(shelf - 0.1f, shelf + 0.2f, n);
            if (cover <= 0.0f) continue;
            // Moonlight from above: lighter where the noise just above is thinner.
            const float above = tiled_fbm(u * 6.0f, (v - 0.03f) * 3.0f, 6, 5, 7u);
            const float lit = std::clamp((n - above) * 5.0f + 0.4f, 0.0f, 1.0f);
            Rgba c = mix(hex(0x27244a), hex(0x9a9ad6), lit * (1.0f - 0.4f * v));
            c.a = 0.85f * cover;
            cv.at(x, y) = c;
        }
    return cv;
}

const std::vector<Picture>& pictures() {
    static const std::vector<Picture> all = {
        {"ui/logo.png", [](const Ctx& c) { return title_logo(c, 1280, 800, false); }},
        {"ui/credits/oku_logo.png", label_logo},
        {"ui/credits/qz5_logo.png", [](const Ctx& c) { return title_logo(c, 1280, 800, true); }},
        {"art/horizon/atlanta_night.png", skyline_night},
        {"art/clouds/night.png", clouds_night},
        {"ui/loading_qz5.png", loading_portrait},
    };
    static const std::vector<Picture> every = [] {
        std::vector<Picture> v = all;
        for (const auto* more : {&scenery(), &signs()}) v.insert(v.end(), more->begin(), more->end());
        return v;
    }();
    return every;
}

}  // namespace artgen
