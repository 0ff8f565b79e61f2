// The hero's portrait on the loading screen: Q.Z.5 standing, front on, long ears up, in his
// red hoodie, headphones and paisley bucket hat, in the colours of his rigged model. The loading fill
// greys everything above its line, so the figure stands on a transparent ground and fills the
// picture from the soles to the hat; the box that shows it is 460 x 700.
#include "tools/art_gen/pictures.h"

#include <algorithm>
#include <cmath>

namespace artgen {

namespace {

struct V2 {
    float x, y;
};
V2 operator-(V2 a, V2 b) { return {a.x - b.x, a.y - b.y}; }
float len(V2 a) { return std::sqrt(a.x * a.x + a.y * a.y); }

// Signed distances in pixels, negative inside.
float sd_capsule(V2 p, V2 a, V2 b, float r) {
    const V2 pa = p - a, ba = b - a;
    const float t = std::clamp((pa.x * ba.x + pa.y * ba.y) / (ba.x * ba.x + ba.y * ba.y), 0.0f, 1.0f);
    return len({pa.x - ba.x * t, pa.y - ba.y * t}) - r;
}
float sd_ellipse(V2 p, V2 c, V2 rad) {
    // Scaled circle: exact on the axes, close enough elsewhere for shapes this round.
    const V2 q{(p.x - c.x) / rad.x, (p.y - c.y) / rad.y};
    return (len(q) - 1.0f) * std::min(rad.x, rad.y);
}
float sd_rbox(V2 p, V2 c, V2 half, float r) {
    const float qx = std::fabs(p.x - c.x) - half.x + r, qy = std::fabs(p.y - c.y) - half.y + r;
    return len({std::max(qx, 0.0f), std::max(qy, 0.0f)}) + std::min(std::max(qx, qy), 0.0f) - r;
}

// One piece of the figure: its distance, its colour, and the box its shading spans.
struct Piece {
    std::function<float(V2)> sd;
    Rgba colour;
    V2 lo, hi;
    float shade = 0.28f;  // how much darker its far side is (light from the upper left)
};

Piece capsule(V2 a, V2 b, float r, uint32_t c) {
    return {[=](V2 p) { return sd_capsule(p, a, b, r); }, hex(c),
            {std::min(a.x, b.x) - r, std::min(a.y, b.y) - r}, {std::max(a.x, b.x) + r, std::max(a.y, b.y) + r}};
}
Piece ellipse(V2 c, V2 rad, uint32_t col) {
    return {[=](V2 p) { return sd_ellipse(p, c, rad); }, hex(col), {c.x - rad.x, c.y - rad.y}, {c.x + rad.x, c.y + rad.y}};
}
Piece rbox(V2 c, V2 half, float r, uint32_t col) {
    return {[=](V2 p) { return sd_rbox(p, c, half, r); }, hex(col), {c.x - half.x, c.y - half.y},
            {c.x + half.x, c.y + half.y}};
}
Piece flat(Piece p) {
    p.shade = 0.0f;
    return p;
}

constexpr uint32_t HOODIE = 0xb3202d, POCKET = 0x9e1825, STRING = 0xf4f1ea, SKIN = 0x6e4429, EYE = 0xffffff,
                   PUPIL = 0x15131a, CANS = 0x16141b, JEANS = 0x2b3a55, SOLE = 0xf4f1ea, SNEAKER = 0xc3202e,
                   HAT = 0x8c1c2c, PAISLEY = 0xd9536a, OUTLINE = 0x1a0f24, EAR_IN = 0xc98a7a, NOSE = 0x2a1a14;

std::vector<Piece> figure() {
    std::vector<Piece> f;
    // Back to front: legs and shoes, the hood behind the head, body, arms, head, headphones, hat.
    for (float s : {-1.0f, 1.0f}) {
        f.push_back(capsule({230 + s * 36, 470}, {230 + s * 44, 632}, 31, JEANS));
        f.push_back(rbox({230 + s * 48, 652}, {40, 20}, 14, SNEAKER));
        f.push_back(flat(rbox({230 + s * 48, 672}, {43, 8}, 6, SOLE)));
    }
    f.push_back(ellipse({230, 290}, {100, 48}, POCKET));
    f.push_back(rbox({230, 385}, {98, 115}, 44, HOODIE));
    f.push_back(rbox({230, 440}, {58, 26}, 10, POCKET));
    for (float s : {-1.0f, 1.0f}) {
        f.push_back(flat(capsule({230 + s * 18, 300}, {230 + s * 20, 352}, 4, STRING)));
        f.push_back(capsule({230 + s * 96, 308}, {230 + s * 122, 452}, 29, HOODIE));
        f.push_back(ellipse({230 + s * 124, 472}, {24, 26}, SKIN));
    }
    // The long ears come up through the hat, pink inside.
    for (float s : {-1.0f, 1.0f}) {
        f.push_back(capsule({230 + s * 40, 150}, {230 + s * 92, 30}, 22, SKIN));
        f.push_back(flat(capsule({230 + s * 44, 140}, {230 + s * 88, 42}, 10, EAR_IN)));
    }
    f.push_back(ellipse({230, 205}, {80, 84}, SKIN));
    f.push_back(ellipse({230, 240}, {40, 28}, SKIN));
    f.push_back(flat(ellipse({230, 230}, {11, 8}, NOSE)));
    // The smile: a thin lower arc.
    f.push_back(flat({[](V2 p) {
                          const float ring = std::fabs(sd_ellipse(p, {230, 242}, {22, 18})) - 2.5f;
                          return std::max(ring, 258.0f - p.y);
                      },
                      hex(0x2a1410), {200, 250}, {260, 262}}));
    for (float s : {-1.0f, 1.0f}) {
        f.push_back(flat(ellipse({230 + s * 32, 200}, {20, 22}, EYE)));
        f.push_back(flat(ellipse({230 + s * 30, 204}, {10, 11}, PUPIL)));
        f.push_back(flat(ellipse({230 + s * 30 + 4, 199}, {3.5f, 3.5f}, EYE)));
    }
    // The headphones: the band over the head, the cups over the ears.
    f.push_back({[](V2 p) {
                     const float ring = std::fabs(sd_ellipse(p, {230, 205}, {94, 102})) - 7.0f;
                     return std::max(ring, p.y - 205.0f);
                 },
                 hex(CANS), {136, 103}, {324, 205}});
    for (float s : {-1.0f, 1.0f}) f.push_back(rbox({230 + s * 84, 214}, {15, 28}, 12, CANS));
    // The bucket hat: crown, then the brim wider and in front.
    f.push_back(rbox({230, 122}, {74, 48}, 30, HAT));
    f.push_back(ellipse({230, 160}, {124, 26}, HAT));
    return f;
}

// The paisley: small teardrops scattered over the hat, lighter than the cloth.
float paisley(V2 p) {
    static const V2 spots[] = {{190, 110}, {240, 96}, {272, 128}, {212, 140}, {150, 163}, {300, 160}, {232, 168},
                               {268, 100}, {180, 134}};
    float d = 1e9f;
    for (V2 s : spots) {
        d = std::min(d, sd_ellipse(p, s, {7, 5}));
        d = std::min(d, sd_capsule(p, {s.x + 5, s.y - 2}, {s.x + 10, s.y - 8}, 1.5f));
    }
    return d;
}

}  // namespace

Canvas loading_portrait(const Ctx&) {
    const int w = 460, h = 700;
    const std::vector<Piece> pieces = figure();
    Canvas fig(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const V2 p{x + 0.5f, y + 0.5f};
            for (size_t i = 0; i < pieces.size(); ++i) {
                const Piece& pc = pieces[i];
                const float k = std::clamp(0.5f - pc.sd(p), 0.0f, 1.0f);
                if (k <= 0.0f) continue;
                const float u = std::clamp((p.x - pc.lo.x) / std::max(1.0f, pc.hi.x - pc.lo.x), 0.0f, 1.0f);
                const float v = std::clamp((p.y - pc.lo.y) / std::max(1.0f, pc.hi.y - pc.lo.y), 0.0f, 1.0f);
                const float dark = pc.shade * std::clamp(0.65f * u + 0.35f * v, 0.0f, 1.0f);
                Rgba c = mix(pc.colour, hex(0x1a0f24), dark);
                // A thin dark seam where one piece lies over another.
                c = mix(c, hex(OUTLINE), 0.6f * std::clamp(1.0f - std::fabs(pc.sd(p) + 1.5f) / 1.5f, 0.0f, 1.0f) *
                                             (i > 0 && fig.at(x, y).a > 0.5f ? 1.0f : 0.0f));
                const bool on_hat = i + 2 >= pieces.size();
                if (on_hat) c = mix(c, hex(PAISLEY), std::clamp(0.5f - paisley(p), 0.0f, 1.0f));
                fig.over(x, y, c, k);
            }
        }
    // The toon outline: the figure's silhouette grown by a few pixels, laid under it.
    Mask sil(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) sil.ref(x, y) = fig.at(x, y).a;
    Mask rim = sil.blurred(3);
    for (float& k : rim.v) k = std::clamp(k * 4.0f, 0.0f, 1.0f);
    Canvas cv(w, h);
    cv.paint(rim, 0, 0, hex(OUTLINE));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const Rgba& c = fig.at(x, y);
            cv.over(x, y, {c.r, c.g, c.b, 1.0f}, c.a);
        }
    return cv;
}

}  // namespace artgen
