// The townsperson's body, its hair styles and accessories, and its idle motion.
#include "dress/idle_figure.h"

#include "dress/dress_kit.h"
#include "engine/io/random_number_generator.h"
#include "engine/render/mesh_instance_3d.h"
#include "engine/scene/scene_tree.h"

#include <cmath>

using namespace eng;

namespace {

// Turns the look fields into a tree of primitive parts once, then animates that tree by moving
// four pivots. _ready seeds the clock and calls _build, which hangs the head and both arms under
// _body, so whatever moves the body carries them along. The hair and accessory helpers attach to
// _head or _body and so run only after those exist. Each frame _process advances the clock and
// _pose derives the rotations from it. The figure faces -z and stands on y = 0, with angles in
// radians.
constexpr float QUARTER = float(M_PI / 2);

// Scales toward black and keeps alpha: k = 0.35 leaves 65% of each channel. Nothing is clamped, so
// k has to stay within 0 to 1.
Color darkened(const Color& c, float k) { return {c.r * (1 - k), c.g * (1 - k), c.b * (1 - k), c.a}; }
Color lightened(const Color& c, float k) { return {c.r + (1 - c.r) * k, c.g + (1 - c.g) * k, c.b + (1 - c.b) * k, c.a}; }
Color hex(const char* h) { return Color::html(h); }

Ref<TorusMesh> torus(float inner, float outer) { return std::make_shared<TorusMesh>(inner, outer); }

// The face's small parts drop out first with distance.
MeshInstance3D* detail(MeshInstance3D* m) {
    // Being nonzero, this end also survives the sweep that closes _build.
    m->visibility_range_end = IdleFigure::FACE_END;
    m->cast_shadow = GeometryInstance3D::SHADOW_CASTING_SETTING_OFF;
    return m;
}

}  // namespace

// The hat can change the result: look_i = 7 gives 7 % 5 = 2, but with a cap on it becomes 0.
int IdleFigure::hair_style() const {
    if (woman() || look_i < 0) return -1;
    int s = look_i % 5;
    if (hat.a > 0 && (s == 1 || s == 2)) return 0;  // big hair and locs don't fit under a cap
    return s;
}

// Dividing by 5 first makes the accessory change once per full round of hair styles: look_i = 7
// gives 7 / 5 = 1. The pairs repeat after 20 looks.
int IdleFigure::accessory() const { return woman() || look_i < 0 ? -1 : (look_i / 5) % 4; }

void IdleFigure::_ready() {
    _seed = randf() * 10.0;
    _t = _seed;
    _build();
    // The idle motion only shows: a run that draws nothing keeps the figure still.
    if (get_tree()->never_drawn) set_process(false);
}

void IdleFigure::_build() {
    using K = DressKit;
    auto h = K::std(hoodie, 0.8), p = K::std(pants, 0.85), s = K::std(skin, 0.6);
    _body = add<Node3D>("Body");
    if (woman()) {
        for (float x : {-0.1f, 0.1f}) {
            K::part(_body, K::capsule(0.075, 0.8), s, {x, 0.42f, 0});
            // 0.08 high and centred at 0.04, so the sole rests on y = 0.
            K::part(_body, K::box({0.14f, 0.08f, 0.26f}), K::std(darkened(accent, 0.35f), 0.5), {x, 0.04f, -0.04f});
        }
        K::part(_body, K::cyl(0.22, 0.4, 0.62, 22), h, {0, 0.74f, 0});
        // Slightly wider than the skirt's 0.4 lower radius, so the hem band shows outside it.
        K::part(_body, K::cyl(0.405, 0.405, 0.05), K::std(darkened(hoodie, 0.25f), 0.7), {0, 0.45f, 0});
        K::part(_body, K::capsule(0.21, 0.66), h, {0, 1.2f, 0});
        K::part(_body, K::cyl(0.215, 0.215, 0.06, 20), K::std(accent, 0.35, 0.6), {0, 1.02f, 0});
    } else {
        for (float x : {-0.14f, 0.14f}) {
            K::part(_body, K::capsule(0.1, 0.86), p, {x, 0.45f, 0});
            K::part(_body, K::box({0.2f, 0.12f, 0.32f}), K::std(hex("f4f1ea"), 0.5), {x, 0.06f, -0.05f});
        }
        K::part(_body, K::capsule(0.27, 0.78), h, {0, 1.18f, 0});
    }

    _head = _body->add<Node3D>("Head");
    _head->set_position({0, 1.7f, 0});
    K::part(_head, K::sphere(0.2), s, {0, 0, 0});
    auto white = K::std(hex("ffffff"), 0.3);
    for (float x : {-0.07f, 0.07f}) detail(K::part(_head, K::sphere(0.03), white, {x, 0.03f, -0.18f}));

    if (woman()) {
        auto hr = K::std(hair, 0.75);
        // Set back by 0.02, the hair reaches z = -0.195 in front, leaving the eyes, which stand
        // out to -0.21, uncovered.
        K::part(_head, K::sphere(0.215), hr, {0, 0.035f, 0.02f}, Vec3(0.0f), {1, 0.92f, 1});
        K::part(_head, K::sphere(0.12), hr, {0, 0.2f, 0.12f});
        detail(K::part(_head, K::sphere(0.035), K::std(hex("c2185b"), 0.4), {0, -0.07f, -0.19f}));
        auto gold = K::std(accent, 0.25, 0.9);
        for (float x : {-0.2f, 0.2f}) detail(K::part(_head, torus(0.035f, 0.05f), gold, {x, -0.1f, 0}, {0, 0, QUARTER}));
    }
    if (hat.a > 0) {
        auto cap = K::std(hat, 0.6);
        K::part(_head, K::cyl(0.21, 0.22, 0.14), cap, {0, 0.15f, 0});
        K::part(_head, K::box({0.22f, 0.03f, 0.18f}), cap, {0, 0.1f, -0.2f});
    }

    // The face.
    auto pupil = K::std(hex("1a1210"), 0.4), brow = K::std(darkened(hair, 0.2f), 0.8);
    for (float x : {-0.07f, 0.07f}) {
        // The pupil reaches z = -0.219, just past the white's -0.21; further back it would vanish
        // inside.
        detail(K::part(_head, K::sphere(0.014), pupil, {x, 0.03f, -0.205f}));
        // Tilted with the outer end down.
        detail(K::part(_head, K::box({0.07f, 0.018f, 0.02f}), brow, {x, 0.075f, -0.185f}, {0, 0, x < 0 ? 0.12f : -0.12f}));
        K::part(_head, K::sphere(0.045), s, {x < 0 ? -0.2f : 0.2f, 0, 0});
    }
    detail(K::part(_head, K::sphere(0.035), s, {0, -0.02f, -0.2f}));
    detail(K::part(_head, K::box({0.08f, 0.016f, 0.02f}), K::std(darkened(skin, 0.45f), 0.6), {0, -0.085f, -0.185f}));

    // A woman or a negative look_i also goes without the pocket and cords. Past this test
    // accessory() can't be -1, since both methods rule out the same cases.
    if (int hs = hair_style(); hs >= 0) {
        _hair_style(hs);
        _accessory(accessory());
        K::part(_body, K::box({0.34f, 0.16f, 0.04f}), K::std(darkened(hoodie, 0.15f), 0.8), {0, 1.02f, -0.26f});
        auto cord = K::std(hex("f4f1ea"), 0.6);
        for (float x : {-0.06f, 0.06f}) detail(K::part(_body, K::cyl(0.01, 0.01, 0.22, 4), cord, {x, 1.42f, -0.27f}));
    }

    // Arms, the left at -x.
    float ax = woman() ? 0.27f : 0.33f;
    auto sleeve = woman() ? s : h;
    for (float side : {-1.0f, 1.0f}) {
        Node3D* arm = _body->add<Node3D>(side < 0 ? "ArmL" : "ArmR");
        // The pivot sits at the shoulder and the parts hang below it, so rotating the node swings
        // the whole arm.
        arm->set_position({side * ax, 1.48f, 0});
        K::part(arm, K::capsule(woman() ? 0.065 : 0.08, 0.62), sleeve, {0, -0.3f, 0});
        K::part(arm, K::sphere(0.07), s, {0, -0.64f, 0});
        (side < 0 ? _arm_l : _arm_r) = arm;
    }

    // Only the face details have a nearer end; the rest goes at the far one.
    for_each_descendant([](Node* n) {
        // Zero marks a part with no range set yet. This has to come after all parts are added, or
        // later ones would keep no far limit.
        if (auto* g = dynamic_cast<GeometryInstance3D*>(n); g && g->visibility_range_end == 0.0f) g->visibility_range_end = FAR_END;
    });
}

void IdleFigure::_hair_style(int st) {
    using K = DressKit;
    auto hr = K::std(hair, 0.85);
    switch (st) {
    case 0:
        K::part(_head, K::sphere(0.207), hr, {0, 0.05f, 0.015f}, Vec3(0.0f), {1, 0.75f, 1});
        break;
    case 1:
        K::part(_head, K::sphere(0.3), hr, {0, 0.12f, 0.05f});
        break;
    case 2: {
        K::part(_head, K::sphere(0.215), hr, {0, 0.04f, 0.02f});
        auto bead = K::std(accent, 0.6);
        for (int k = 0; k <= 10; ++k) {
            // Runs from -1.9 to 1.9 rad, with 0 at the back of the head (k = 5). The gap left in
            // front keeps the face open.
            float a = -1.9f + 0.38f * k;
            MeshInstance3D* loc = K::part(_head, K::capsule(0.03, 0.34), hr, {std::sin(a) * 0.19f, -0.08f, std::cos(a) * 0.19f},
                                          {std::cos(a) * 0.25f, 0, -std::sin(a) * 0.25f});
            // A child of the loc, so it follows the tilt; -0.17 is half the loc's 0.34 length, its
            // lower tip.
            detail(K::part(loc, K::sphere(0.032), bead, {0, -0.17f, 0}));
        }
        break;
    }
    case 3: {
        K::part(_head, K::sphere(0.207), hr, {0, 0.04f, 0.015f}, Vec3(0.0f), {1, 0.9f, 1});
        auto ridge = K::std(lightened(hair, 0.15f), 0.8);
        // The ridges drop 0.02 per step from the middle to follow the skull: y is 0.2 at k = 2 and
        // 0.16 at k = 0.
        for (int k = 0; k <= 4; ++k)
            K::part(_head, K::box({0.025f, 0.03f, 0.36f}), ridge, {-0.12f + 0.06f * k, 0.2f - 0.02f * std::abs(k - 2), 0.02f});
        break;
    }
    case 4:
        K::part(_head, K::sphere(0.17), hr, {0, -0.1f, -0.06f}, Vec3(0.0f), {1.05f, 0.8f, 0.9f});
        // The beard reaches about z = -0.213 and buries the mouth _build made, so a second one
        // sits further forward.
        detail(K::part(_head, K::box({0.09f, 0.02f, 0.02f}), K::std(hex("5a2a20"), 0.5), {0, -0.085f, -0.215f}));
        break;
    default:
        break;
    }
}

void IdleFigure::_accessory(int a) {
    using K = DressKit;
    auto gold = K::std(hex("ffcf3a"), 0.25, 0.95);
    switch (a) {
    case 0: {
        K::part(_head, torus(0.22f, 0.25f), K::std(hex("1a1a22"), 0.4, 0.3), {0, 0.03f, 0}, {0, 0, QUARTER}, {1, 1, 0.5f});
        auto cup = K::std(accent, 0.4, 0.2);
        // The quarter turn lays the cylinder's axis along x, so the flat ends face the ears.
        for (float x : {-0.22f, 0.22f}) K::part(_head, K::cyl(0.08, 0.08, 0.06), cup, {x, 0, 0}, {0, 0, QUARTER});
        break;
    }
    case 1:
        for (int k = 0; k <= 10; ++k) {
            // Sweeps -1 to 1 rad; the chain hangs lowest at b = 0, y = 1.46, just above the
            // pendant. On _body, it stays put when the head turns.
            float b = -1.0f + 0.2f * k;
            detail(K::part(_body, K::sphere(0.022), gold,
                           {std::sin(b) * 0.2f, 1.62f - std::cos(b) * 0.16f, -0.2f - 0.05f * std::abs(std::cos(b))}));
        }
        K::part(_body, K::box({0.07f, 0.09f, 0.02f}), gold, {0, 1.38f, -0.27f});
        break;
    case 2: {
        // Its front face at z = 0.22 sinks into the torso, whose radius is 0.27, so no gap shows.
        K::part(_body, K::box({0.4f, 0.46f, 0.2f}), K::std(darkened(accent, 0.2f), 0.7), {0, 1.22f, 0.32f});
        auto strap = K::std(hex("1a1a22"), 0.7);
        for (float x : {-0.14f, 0.14f}) K::part(_body, K::box({0.05f, 0.5f, 0.02f}), strap, {x, 1.28f, -0.27f});
        break;
    }
    case 3:
        K::part(_head, K::box({0.34f, 0.07f, 0.03f}), K::std(hex("08080c"), 0.1, 0.6), {0, 0.035f, -0.205f});
        break;
    default:
        break;
    }
}

void IdleFigure::_process(double dt) {
    _t += dt;
    _pose();
}

// Works from absolute time rather than adding to the last pose, so errors don't build up and frame
// rate doesn't alter the motion.
void IdleFigure::_pose() {
    // The pivots are null until _build has run.
    if (!_body) return;
    const double t = _t;
    _body->set_position({0, float(std::sin(1.6 * t) * 0.015), 0});
    _body->set_rotation({0, 0, float(std::sin(0.37 * t) * 0.035)});
    _head->set_rotation({0, float(std::sin(0.23 * t + _seed) * 0.6), 0});
    // Cutting off the negative half of the sine rests the right arm for half of each cycle of
    // about 12.6 seconds.
    double talk = std::max(std::sin(0.5 * t + _seed), 0.0);
    // The quick wave is scaled by talk too, so it fades out with the gesture and the arm hangs
    // still at talk = 0.
    _arm_r->set_rotation({float(-1.1 * talk + 0.12 * talk * std::sin(5.0 * t)), 0, 0});
    _arm_l->set_rotation({float(0.05 * std::sin(0.8 * t)), 0, 0});
}
