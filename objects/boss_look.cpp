// The boss's figure, built from primitives at its start-up: the shared suit, tie, mask and
// star ring, then the middleman's pinstripes, hat and gold or Vidivavez's horns and tendrils.
#include "dress/dress_kit.h"
#include "engine/render/label_3d.h"
#include "engine/render/light_3d.h"
#include "engine/render/mesh_instance_3d.h"
#include "objects/boss.h"

#include <array>
#include <cmath>

using eng::Color;
using eng::Vec3;

namespace {
constexpr double PI = 3.14159265358979323846;

// Returns the kit's shared material, so changing the result would change other figures too;
// glow_mat copies it for that reason.
eng::Ref<eng::StandardMaterial3D> std_mat(const char* hex, double rough, double metal, double emit) {
    return DressKit::std(Color::html(hex), rough, metal, emit);
}
// A kit material with an emission colour of its own: a copy, so the shared cached one (which
// any other figure of that colour uses) keeps glowing in its albedo.
eng::Ref<eng::StandardMaterial3D> glow_mat(const char* hex, double rough, double metal, double emit, const char* glow) {
    auto m = std::make_shared<eng::StandardMaterial3D>(*std_mat(hex, rough, metal, emit));
    m->emission = Color::html(glow);
    return m;
}

// A pivot at the shoulder. Parts hung on it are placed relative to it and take its tilt, so an arm
// is posed by one rotation.
eng::Node3D* joint(eng::Node3D* parent, const Vec3& at, const Vec3& rot) {
    auto* j = parent->add_with<eng::Node3D>([&](eng::Node3D* j) {
        j->set_position(at);
        j->set_rotation(rot);
    }, "Arm");
    return j;
}

Vec3 box_big(float x, float y, float z, float big) { return Vec3(x, y, z) * big; }
}  // namespace

// The front of the figure is -z, where tie and mask sit. Body and mask must exist before the
// kind's own look is called, because that hangs parts on both. Any kind other than "middleman"
// gets the second look at 1.6 times the size.
void Boss::_build_look() {
    if (_built) return;
    _built = true;
    const bool mm = is_middleman();
    const float big = mm ? 1.0f : 1.6f;
    auto suit = mm ? std_mat("15131a", 0.5, 0.1, 0.0) : glow_mat("2a0610", 0.5, 0.1, 0.4, "ff2040");

    _body = add<eng::Node3D>("Body");
    // Centred at half its 2.3 height, so the capsule stands on the boss's origin at either size.
    DressKit::part(_body, DressKit::capsule(0.55 * big, 2.3 * big), suit, {0, 1.15f * big, 0});
    DressKit::part(_body, DressKit::box(box_big(0.14f, 0.7f, 0.04f, big)), std_mat("c3202e", 0.5, 0, 0),
                   {0, 1.55f * big, -0.53f * big});

    // The mask's material is this boss's alone: hits grey it without marking any other figure.
    _mask_mat = std::make_shared<eng::StandardMaterial3D>(Color::html(mm ? "f4f1ea" : "ff2040"));
    _mask_mat->roughness = 0.3f;
    _mask_mat->metallic = 0.0f;
    _mask_mat->emission_enabled = true;
    _mask_mat->emission = Color::html(mm ? "ffffff" : "ff2040");
    _mask_mat->emission_energy_multiplier = mm ? 0.2f : 2.0f;
    _mask = DressKit::part(_body, DressKit::sphere(0.36 * big, 20), _mask_mat, {0, 2.25f * big, -0.28f * big}, Vec3(0.0f),
                           {1.0f, 1.15f, 0.55f});
    _mask->set_name("Mask");

    if (mm) {
        DressKit::part(_body, DressKit::cyl(0.3, 0.3, 0.42, 18), suit, {0, 2.75f, 0});
        DressKit::part(_body, DressKit::cyl(0.55, 0.55, 0.04, 22), suit, {0, 2.55f, 0});
        _middleman_look(suit);
    } else {
        _vidivavez_look(big);
    }

    // Hung on the boss and not on the body, so the stars stay level overhead while the tired body
    // sinks and leans.
    _dizzy = add_with<eng::Node3D>([&](eng::Node3D* _dizzy) {
        _dizzy->set_position({0, 3.2f * big, 0});
    }, "Dizzy");
    auto star = std_mat("ffe14d", 0.3, 0, 3.0);
    // Four stars at quarter turns, 0.7 m from the axis; turning the parent makes them circle.
    for (int k = 0; k < 4; ++k) {
        const double a = k * PI / 2;
        DressKit::part(_dizzy, DressKit::sphere(0.13, 8), star, {float(0.7 * std::cos(a)), 0, float(0.7 * std::sin(a))});
    }
    _dizzy->hide();
}

// Works in the middleman's own size, with no scale factor. It reads level for the shoulder pads,
// so the level must be set before the figure is built: level 1 gives pads at 1.12 times their
// size, level 3 at 1.36 and slightly higher up.
void Boss::_middleman_look(const eng::Ref<eng::StandardMaterial3D>& suit) {
    auto gold = std_mat("ffcf3a", 0.25, 0.95, 0);
    auto shirt = std_mat("efe9dc", 0.6, 0, 0);
    auto pin = std_mat("3a3448", 0.6, 0, 0);
    // Seven stripes at angles from -0.9 to 0.9 across the front. Their radius of 0.56 is just over
    // the body's 0.55, so they lie on the cloth instead of inside it.
    for (int k = 0; k <= 6; ++k) {
        const double a = -0.9 + 0.3 * k;
        DressKit::part(_body, DressKit::box({0.012f, 1.5f, 0.012f}), pin,
                       {float(0.56 * std::sin(a)), 1.2f, float(-0.56 * std::cos(a))});
    }
    auto finger = std_mat("d8d0c0", 0.5, 0, 0);
    // Both sides come from one set of numbers: s flips the x offsets and the roll, which makes the
    // right a mirror of the left.
    for (int sx : {-1, 1}) {
        const float s = float(sx);
        DressKit::part(_body, DressKit::box({0.2f, 0.6f, 0.04f}), shirt, {0.13f * s, 1.7f, -0.52f}, {0, 0, 0.3f * s});
        // The pads widen with the round: the later the round, the bigger the man.
        DressKit::part(_body, DressKit::box({0.48f, 0.18f, 0.62f}), suit, {0.62f * s, 1.95f + 0.04f * float(level), 0},
                       {0, 0, -0.18f * s}, Vec3(1.0f + 0.12f * float(level)));
        // From here y counts down from the shoulder: the cuff at -1.12 hangs about 0.73 above the
        // ground.
        eng::Node3D* arm = joint(_body, {0.72f * s, 1.85f, 0}, {0, 0, 0.12f * s});
        DressKit::part(arm, DressKit::capsule(0.13, 1.25), suit, {0, -0.55f, 0});
        DressKit::part(arm, DressKit::cyl(0.15, 0.15, 0.1, 10), shirt, {0, -1.12f, 0});
        DressKit::part(arm, DressKit::sphere(0.05, 8), gold, {0.15f * s, -1.12f, 0});
        for (int f = 0; f <= 3; ++f) {
            // Gives -0.33, -0.11, 0.11 and 0.33, an even fan about the middle of the hand; the
            // same angle sets each finger's place and its roll.
            const float fa = 0.22f * (float(f) - 1.5f);
            DressKit::part(arm, DressKit::cyl(0.015, 0.03, 0.42, 6), finger,
                           {0.08f * std::sin(fa), -1.38f, 0.05f * std::cos(fa) - 0.03f}, {0.15f, 0, fa});
        }
    }
    for (int k = 0; k <= 12; ++k) {
        const double a = -1.2 + 0.2 * k;
        DressKit::part(_body, DressKit::sphere(0.045, 6), gold,
                       {float(0.5 * std::sin(a)), float(2.1 - 0.38 * std::cos(a)), float(-0.42 + 0.1 * std::abs(std::sin(a)))});
    }
    auto* medal = DressKit::part(_body, DressKit::cyl(0.13, 0.13, 0.03, 16), gold, {0, 1.58f, -0.58f}, {float(PI / 2), 0, 0});
    medal->add_with<eng::Label3D>([&](eng::Label3D* dollar) {
        dollar->font_size = 48;
        dollar->modulate = Color::html("5a3a08");
        dollar->set_position({0, 0.02f, 0});
        dollar->set_rotation({float(-PI / 2), 0, 0});
    }, "$");
    // The band's radius of 0.31 against the crown's 0.3 lets it show around the hat.
    DressKit::part(_body, DressKit::cyl(0.31, 0.31, 0.07, 18), std_mat("c3202e", 0.5, 0, 0), {0, 2.6f, 0});

    // The face lives in the mask's squashed frame.
    auto ink = std_mat("15121c", 0.5, 0, 0);
    auto red = std_mat("ff1a2a", 0.3, 0, 5.0);
    // As children of the mask these take its scale, so a depth of -0.31 becomes about -0.17 from
    // its centre. They also shrink with it when a hit squashes the mask. The red spheres reach
    // 0.02 further forward than the dark ones, in mask units, and so stay visible.
    for (int sx : {-1, 1}) {
        const float s = float(sx);
        DressKit::part(_mask, DressKit::sphere(0.08, 10), ink, {0.13f * s, 0.08f, -0.31f}, {0, 0, 0.35f * s},
                       {1.3f, 0.7f, 0.5f});
        DressKit::part(_mask, DressKit::sphere(0.03, 8), red, {0.13f * s, 0.07f, -0.34f});
    }
    DressKit::part(_mask, DressKit::box({0.42f, 0.06f, 0.04f}), ink, {0, -0.14f, -0.31f});
    DressKit::part(_mask, DressKit::box({0.1f, 0.05f, 0.04f}), ink, {-0.24f, -0.1f, -0.29f}, {0, 0, 0.6f});
    DressKit::part(_mask, DressKit::box({0.1f, 0.05f, 0.04f}), ink, {0.24f, -0.1f, -0.29f}, {0, 0, -0.6f});
    auto tooth = std_mat("fffbea", 0.3, 0, 0);
    // Eight teeth from x -0.17 to about 0.17. Their front faces stand 0.015 ahead of the mouth
    // bar, or the bar would cover them.
    for (int k = 0; k <= 7; ++k)
        DressKit::part(_mask, DressKit::box({0.035f, 0.05f, 0.02f}), tooth, {-0.17f + 0.048f * float(k), -0.135f, -0.335f});
}

// Most sizes and offsets are multiplied by big, while angles are not, so the pose is the same at
// any scale.
void Boss::_vidivavez_look(double bigd) {
    const float big = float(bigd);
    auto horn = std_mat("0a0206", 0.3, 0.3, 0);
    auto hot = glow_mat("ff2a10", 0.3, 0, 5.0, "ff3a10");
    static const std::array<float, 6> HORN_LEN = {1.4f, 1.2f, 0.9f, 0.9f, 1.2f, 1.4f};
    // The angles run from -1.05 to 1.05 in steps of 0.42. The roll has the opposite sign, which
    // tips each horn away from the centre, and the outermost are the longest at 1.4 times big.
    for (int k = 0; k <= 5; ++k) {
        const float a = 0.42f * (float(k) - 2.5f);
        DressKit::part(_body, DressKit::cyl(0, 0.13 * big, HORN_LEN[size_t(k)] * big, 10), horn,
                       {0.36f * big * std::sin(a), 2.62f * big - 0.25f * std::abs(a), 0.05f * big}, {0.2f, 0, -0.9f * a});
    }
    // Ten glowing strips around the body. At a scale of 1.6 the radius r comes to 0.88, the same
    // as the body capsule's. The remainders vary length and height out of step with each other, so
    // the pattern looks irregular yet is the same for each boss. The yaw of -a turns each strip's
    // flat side outwards.
    for (int k = 0; k <= 9; ++k) {
        const float a = float(k) * float(2 * PI) / 10.0f;
        const float r = 0.86f * 0.64f * big;
        DressKit::part(_body, DressKit::box({0.04f, 0.5f + 0.25f * float(k % 3), 0.03f}), hot,
                       {r * std::sin(a), (1.0f + 0.45f * float(k % 4)) * big, -r * std::cos(a)},
                       {0, -a, k % 2 == 0 ? -0.4f : 0.4f});
    }
    auto skin = std_mat("2a0610", 0.5, 0, 0);
    for (int sx : {-1, 1}) {
        const float s = float(sx);
        eng::Node3D* arm = joint(_body, {0.62f * big * s, 1.85f * big, 0}, {-0.35f, 0, 0.22f * s});
        DressKit::part(arm, DressKit::sphere(0.3 * big, 12), skin, {0, 0, 0});
        DressKit::part(arm, DressKit::capsule(0.16 * big, 1.9 * big), skin, {0, -0.85f * big, 0});
        // The turn of nearly half a circle about x makes the cones point down from the hand as
        // claws.
        for (int f = 0; f <= 3; ++f) {
            const float fa = 0.3f * (float(f) - 1.5f);
            DressKit::part(arm, DressKit::cyl(0, 0.06 * big, 0.55 * big, 6), horn,
                           {0.15f * big * std::sin(fa), -1.85f * big, -0.1f * big}, {float(PI) - 0.5f, 0, fa});
        }
    }
    auto shadow = std_mat("12020a", 0.7, 0, 0);
    // _physics_process sways these by index, so the list must hold exactly the tendrils of this
    // figure. The pointers do not own the nodes, which belong to the body. The middleman's list
    // stays empty.
    _tendrils.clear();
    // Nine cones spaced evenly on a circle of radius big. The x and z rotations follow the angle
    // so that each leans away from the body.
    for (int k = 0; k <= 8; ++k) {
        const float a = float(k) * float(2 * PI) / 9.0f;
        _tendrils.push_back(DressKit::part(_body, DressKit::cyl(0, 0.18 * big, 1.6 * big, 6), shadow,
                                           {big * std::cos(a), 0.35f * big, big * std::sin(a)},
                                           {1.2f * std::sin(a), 0, -1.2f * std::cos(a)}));
    }
    // Placed at z -1.4, ahead of the body's front at -0.88, so the light falls on the chest and
    // mask from outside.
    _body->add_with<eng::OmniLight3D>([&](eng::OmniLight3D* glow) {
        glow->set_name("Glow");
        glow->light_color = Color::html("ff2040");
        glow->omni_range = 8.0f;
        glow->light_energy = 1.2f;
        glow->set_position({0, 1.0f * big, -1.4f});
    });

    auto ink = std_mat("0a0206", 0.5, 0, 0);
    auto eye = glow_mat("ffe14d", 0.2, 0, 6.0, "ffd020");
    static const std::array<std::array<float, 2>, 7> EYES = {
        {{-0.18f, 0.1f}, {0.18f, 0.1f}, {-0.08f, 0.22f}, {0.08f, 0.22f}, {0.0f, -0.02f}, {-0.26f, 0.0f}, {0.26f, 0.0f}}};
    // The first two entries are the main eyes and are larger, so their order in the table matters.
    // Positions are scaled by big here and then squashed by the mask.
    for (size_t k = 0; k < EYES.size(); ++k)
        DressKit::part(_mask, DressKit::sphere((k < 2 ? 0.05 : 0.035) * big, 8), eye,
                       Vec3(EYES[k][0], EYES[k][1], -0.35f) * big);
    DressKit::part(_mask, DressKit::box(box_big(0.5f, 0.14f, 0.05f, big)), ink, Vec3(0, -0.18f, -0.33f) * big);
    auto fang = std_mat("fff6e0", 0.3, 0, 0);
    // Even fangs are flipped to point down from the upper edge of the mouth, and odd ones point up
    // from the lower edge, so the two rows interlock. The nine run from x -0.22 to 0.22 before
    // scaling.
    for (int k = 0; k <= 8; ++k) {
        const bool even = k % 2 == 0;
        DressKit::part(_mask, DressKit::cyl(0, 0.025 * big, 0.13 * big, 6), fang,
                       Vec3(-0.22f + 0.055f * float(k), even ? -0.13f : -0.23f, -0.36f) * big,
                       {even ? float(PI) : 0.0f, 0, 0});
    }
}
