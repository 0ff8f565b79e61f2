// Builds the six spirit figures from primitive parts (materials from the shared kit, so only
// the body and the wraith's screen are per spirit) and poses them every tick.
#include "objects/spirit_look.h"

#include "dress/dress_kit.h"
#include "engine/render/image.h"
#include "engine/render/label_3d.h"
#include "engine/render/mesh_instance_3d.h"
#include "engine/render/texture.h"
#include "engine/scene/node3d.h"

#include <cmath>
#include <numbers>
#include <random>

using eng::Color;
using eng::Node3D;
using eng::Ref;
using eng::Vec3;

// Also the outline colour in spirit.cpp, so dark parts and ink match.
const Color SpiritLook::DARK = Color::html("140a1c");

namespace {

constexpr double PI = std::numbers::pi;

using Mat = Ref<eng::StandardMaterial3D>;

// Treat the result as shared with other figures: copy it before changing a property, as build_mite
// does for its glass.
Mat stdm(const char* hex, double rough, double metal = 0.0, double emit = 0.0) {
    return DressKit::std(Color::html(hex), rough, metal, emit);
}
Mat white() { return stdm("f4f1ea", 0.4); }
Mat black() { return DressKit::std(SpiritLook::DARK, 0.6, 0.0, 0.0); }
Mat glow(const char* hex, double e) { return SpiritLook::glow(Color::html(hex), e); }

Ref<eng::BoxMesh> box(double x, double y, double z) { return DressKit::box(Vec3(float(x), float(y), float(z))); }
// `a` is the top radius and `b` the bottom one, so a zero gives a point at that end; `n` is the
// number of sides.
Ref<eng::CylinderMesh> cyl(double a, double b, double h, int n) {
    return std::make_shared<eng::CylinderMesh>(float(a), float(b), float(h), n);
}
Ref<eng::SphereMesh> sphere(double r, int n) { return std::make_shared<eng::SphereMesh>(float(r), n, n / 2); }
Ref<eng::CylinderMesh> cone(double r, double h, int seg = 8) { return SpiritLook::cone(r, h, seg); }

Vec3 v(double x, double y, double z) { return Vec3(float(x), float(y), float(z)); }

// The built angles, so posing one axis leaves the others as they were made (read back from
// the basis they would be ambiguous past a quarter turn).
void keep_rot(Node3D* n, const Vec3& rot) { n->set_meta("rot0", rot); }
// Parts that never stored their angles fall back to the present rotation, which serves joints
// built unrotated, such as the mite's legs.
Vec3 rot0(const Node3D* n) {
    const eng::Variant& m = n->get_meta("rot0");
    return m.is_nil() ? n->get_rotation() : m.as_vec3();
}

eng::MeshInstance3D* part(Node3D* parent, Ref<eng::Mesh> mesh, Ref<eng::Material> mat, const Vec3& at,
                          const Vec3& rot = Vec3(0.0f), const Vec3& sc = Vec3(1.0f)) {
    return DressKit::part(parent, std::move(mesh), std::move(mat), at, rot, sc);
}

// A joint with no mesh of its own: whatever hangs on it turns, shifts or scales with it.
Node3D* empty(Node3D* parent, const std::string& name, const Vec3& at) {
    auto* n = parent->add_with<Node3D>([&](Node3D* n) {
        n->set_position(at);
    }, name);
    return n;
}

// Close-grained grey noise, fine enough to read as a television's snow.
Ref<eng::StandardMaterial3D> screen_material() {
    auto img = eng::Image::create(96, 64);
    // A fixed seed, so every wraith starts from the same picture; the movement comes from animate
    // shifting the texture.
    std::minstd_rand rng(96064);
    std::uniform_real_distribution<float> u(0.0f, 1.0f);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 96; ++x) {
            float g = u(rng);
            img->set_pixel(x, y, Color(g, g, g, 1.0f));
        }
    auto tex = eng::ImageTexture::create_from_image(img);
    auto m = std::make_shared<eng::StandardMaterial3D>();
    m->albedo_texture = tex;
    m->emission_enabled = true;
    m->emission = Color::html("b8b0ff");
    m->emission_energy_multiplier = 1.6f;
    // The same noise masks the glow, so bright specks shine and dark ones stay dark. The material
    // is made anew for each wraith because animate changes its offset.
    m->emission_texture = tex;
    m->uv1_scale = Vec3(1.0f);
    return m;
}

void build_shade(Node3D* b, SpiritAnim& a, const Mat& base, double r, double h) {
    const double half = h / 2, top = half - r;
    Mat red_dark = stdm("7a0f1e", 0.6);
    part(b, cyl(0.78 * r, 0.86 * r, 0.2, 18), black(), v(0, half - 0.06, 0.02));
    part(b, box(1.4 * r, 0.04, 0.3), black(), v(0, half - 0.13, -0.85 * r), v(0.25, 0, 0));
    part(b, sphere(0.06, 8), glow("ffcf3a", 1.5), v(0, half, -0.82 * r));
    // Each pass makes one side; multiplying x and the tilt by `sx` mirrors the part.
    for (int sx : {-1, 1}) {
        part(b, box(0.17, 0.05, 0.04), glow("fff04a", 4.0), v(0.13 * sx, top + 0.08, -0.97 * r), v(0, 0, 0.38 * sx));
        part(b, box(0.2, 0.04, 0.05), black(), v(0.13 * sx, top + 0.15, -0.98 * r), v(0, 0, 0.45 * sx));
    }
    part(b, box(0.3, 0.1, 0.04), black(), v(0, top - 0.13, -0.99 * r));
    Node3D* jaw = empty(b, "Jaw", v(0, top - 0.18, -0.99 * r));
    // The built height is stored so animate can measure the jaw's drop from it; dropping from the
    // current height would sink the jaw further every tick.
    jaw->set_meta("y0", double(jaw->get_position().y));
    a.jaw = jaw;
    // The upper teeth are fixed to the body and turned over to point down. The lower ones hang on
    // the jaw and move with it.
    for (int k = 0; k < 5; ++k) {
        part(b, cone(0.03, 0.09), white(), v(-0.12 + 0.06 * k, top - 0.1, -r), v(PI, 0, 0));
        part(jaw, cone(0.028, 0.08), white(), v(-0.12 + 0.06 * k, 0.03, 0));
    }
    part(b, box(0.13, 0.62 * h, 0.04), stdm("ffcf3a", 0.5), v(0, -0.05, -0.98 * r), v(0, 0, 0.62));
    part(b, cyl(0.035, 0.035, 0.14, 8), stdm("d9d9e0", 0.25, 0.9), v(0.12, top - 0.42, -1.02 * r), v(PI / 2, 0, 0));
    for (int sx : {-1, 1}) part(b, cone(0.08, 0.28), red_dark, v(0.9 * r * sx, top - 0.2, 0), v(0, 0, -0.9 * sx));
    for (int sx : {-1, 1})
        a.arms.push_back(SpiritLook::_arm(b, base, v(sx * (r + 0.06), top - 0.28, 0), 1.05, 0.09, 3, 0.22, white()));
    // A hem of eight downward spikes, 45 degrees apart. Their half turn about x is stored because
    // flutter rewrites z and must leave x as built.
    for (int k = 0; k < 8; ++k) {
        double ang = k * 2 * PI / 8;
        auto* p = part(b, cone(0.09, 0.32), red_dark, v(0.85 * r * std::cos(ang), -half + 0.05, 0.85 * r * std::sin(ang)),
                       v(PI, 0, 0));
        keep_rot(p, v(PI, 0, 0));
        a.flutter.push_back(p);
    }
}

void build_ghost(Node3D* b, SpiritAnim& a, const Mat& base, double r, double h) {
    const double half = h / 2, top = half - r;
    // The tail is 1.2 long and centred 0.55 below the capsule's end, so its top overlaps the body
    // by 0.05 and no gap shows.
    auto* tail = part(b, cyl(0.98 * r, 0.04, 1.2, 16), base, v(0, -half - 0.55, 0));
    keep_rot(tail, Vec3(0.0f));
    a.flutter.push_back(tail);
    for (int k = 0; k < 6; ++k) {
        double ang = k * 2 * PI / 6;
        auto* s = part(b, cone(0.1, 0.55), base, v(0.8 * r * std::cos(ang), -half - 0.1, 0.8 * r * std::sin(ang)), v(PI, 0, 0));
        keep_rot(s, v(PI, 0, 0));
        a.flutter.push_back(s);
    }
    for (int sx : {-1, 1}) {
        part(b, sphere(0.12, 12), black(), v(0.15 * sx, top + 0.05, -0.82 * r), Vec3(0.0f), v(1, 1.35, 0.5));
        part(b, sphere(0.04, 8), glow("ff4fd8", 5.0), v(0.15 * sx, top + 0.03, -0.92 * r));
    }
    // The 1.4 in the scale is the jaw's resting height, repeated in animate, which overwrites this
    // scale; change both together.
    a.jaw = part(b, sphere(0.17, 14), black(), v(0, top - 0.3, -0.84 * r), Vec3(0.0f), v(1, 1.4, 0.45));
    for (int k = 0; k < 4; ++k) part(b, cone(0.03, 0.12), white(), v(-0.09 + 0.06 * k, top - 0.12, -0.95 * r), v(PI, 0, 0));
    for (int sx : {-1, 1}) {
        Node3D* arm = SpiritLook::_arm(b, base, v(sx * (r + 0.02), top - 0.35, -0.05), 0.8, 0.07, 3, 0.2, white());
        // _arm stored a zero rotation, so the raised pose must be stored again. animate also holds
        // this -1.0 as the ghost's base angle about x and would otherwise drop the arms.
        arm->set_rotation(v(-1.0, 0, 0));
        keep_rot(arm, v(-1.0, 0, 0));
        a.arms.push_back(arm);
    }
    // Frames the phone that Spirit::_setup places at the same x and y, slightly in front of it.
    part(b, std::make_shared<eng::TorusMesh>(0.2f, 0.25f), glow("ffffff", 3.0), v(0.35, 0.1, -0.56), v(PI / 2, 0, 0));
    Node3D* badge = empty(b, "Badge", v(0, half + 0.45, 0));
    part(badge, cyl(0.2, 0.2, 0.05, 12), glow("1d9bf0", 2.5), Vec3(0.0f), v(PI / 2, 0, 0));
    part(badge, box(0.05, 0.12, 0.06), glow("ffffff", 2.0), v(-0.05, -0.02, 0), v(0, 0, 0.7));
    part(badge, box(0.05, 0.2, 0.06), glow("ffffff", 2.0), v(0.04, 0.02, 0), v(0, 0, -0.6));
    a.spin.push_back(badge);
}

// The kind's own material is not used here: the cloak has its own, and the television stands in
// for a head. There is no jaw to pose, so the face is fixed to the set.
void build_wraith(Node3D* b, SpiritAnim& a, const Mat&, double r, double h) {
    const double half = h / 2;
    Mat cloak = stdm("1a1030", 0.8);
    auto* tv = part(b, box(0.95, 0.72, 0.7), stdm("2a2a32", 0.5, 0.3), v(0, half + 0.12, 0));
    a.static_mat = screen_material();
    // The quad is turned half round to face the front and sits at -0.36, just clear of the set's
    // face at -0.35. The eyes and mouth lie further out, or the screen would cover them.
    part(tv, std::make_shared<eng::QuadMesh>(eng::Vec2(0.78f, 0.56f)), a.static_mat, v(0, 0, -0.36), v(0, PI, 0));
    for (int sx : {-1, 1}) part(tv, box(0.16, 0.07, 0.02), glow("ff1a3a", 6.0), v(0.17 * sx, 0.1, -0.375), v(0, 0, 0.4 * sx));
    // Squares on their corners at alternating heights, making a zigzag mouth.
    for (int k = 0; k < 6; ++k)
        part(tv, box(0.07, 0.07, 0.02), glow("ff1a3a", 6.0), v(-0.2 + 0.08 * k, k % 2 == 0 ? -0.09 : -0.14, -0.375),
             v(0, 0, PI / 4));
    for (int sx : {-1, 1}) {
        auto* ant = part(tv, cyl(0.015, 0.03, 0.8, 6), stdm("a0a0b0", 0.3, 0.9), v(0.22 * sx, 0.7, 0), v(0, 0, -0.55 * sx));
        // Hung on the antenna, whose tilt it follows; 0.42 is just past the tip, half of 0.8.
        a.flicker.push_back(part(ant, sphere(0.07, 8), glow("d8d0ff", 5.0), v(0, 0.42, 0)));
    }
    for (int k = 0; k < 12; ++k) {
        double ang = k * 2 * PI / 12;
        auto* s = part(b, cone(0.16, 0.85 * h, 6), cloak, v((r + 0.02) * std::cos(ang), -0.25, (r + 0.02) * std::sin(ang)),
                       v(PI, 0, 0));
        keep_rot(s, v(PI, 0, 0));
        a.flutter.push_back(s);
    }
    for (int sx : {-1, 1}) {
        Node3D* arm = SpiritLook::_arm(b, cloak, v(sx * (r + 0.08), half - 0.45, 0), 1.6, 0.08, 4, 0.38, stdm("e8e2f0", 0.4));
        // The outward splay is about z and animate sets only x on arms, so storing it here keeps
        // the arms spread while they swing.
        arm->set_rotation(v(0, 0, 0.35 * sx));
        keep_rot(arm, v(0, 0, 0.35 * sx));
        a.arms.push_back(arm);
    }
    a.spin.push_back(part(b, std::make_shared<eng::TorusMesh>(float(r + 0.35), float(r + 0.45)), glow("9b8cff", 3.0),
                          v(0, -0.3, 0)));
}

void build_mite(Node3D* b, SpiritAnim& a, const Mat&, double r, double) {
    // Dereferencing copies the kit's material, so the transparency set next stays with this glass
    // and does not reach others using the same one.
    Mat glass = std::make_shared<eng::StandardMaterial3D>(*DressKit::std(Color(0.85f, 0.95f, 1.0f, 0.35f), 0.05, 0.1, 0.0));
    glass->transparency = eng::StandardMaterial3D::TRANSPARENCY_ALPHA;
    Mat brass = stdm("c8902a", 0.3, 0.8);
    Mat sand = glow("ffb347", 0.8);
    // The two bulbs have radius 0.336 and centres 0.4 apart, so they overlap into a waist. The
    // brass discs cap the ends at 0.44, near the mite's half height of 0.45.
    for (int sy : {-1, 1}) {
        part(b, sphere(1.05 * r, 14), glass, v(0, 0.2 * sy, 0));
        part(b, cyl(1.1 * r, 1.1 * r, 0.06, 12), brass, v(0, 0.44 * sy, 0));
    }
    // The lower heap points up and the upper one points down, like sand running through.
    part(b, cyl(0, 0.8 * r, 0.22, 10), sand, v(0, -0.28, 0));
    part(b, cyl(0.6 * r, 0, 0.16, 10), sand, v(0, 0.16, 0));
    for (int k = 0; k < 3; ++k) {
        double ang = k * 2 * PI / 3;
        part(b, cyl(0.02, 0.02, 0.88, 6), brass, v(1.08 * r * std::cos(ang), 0, 1.08 * r * std::sin(ang)));
    }
    auto* head = part(b, sphere(0.17, 12), stdm("3a1a08", 0.5), v(0, -0.12, -r - 0.1));
    // The two inner eyes sit a little higher than the outer ones.
    for (int k = 0; k < 4; ++k)
        part(head, sphere(0.035, 6), glow("ff2020", 6.0), v(-0.09 + 0.06 * k, (k == 1 || k == 2) ? 0.08 : 0.06, -0.14));
    Node3D* jaw = empty(head, "Jaw", v(0, -0.06, -0.14));
    for (int sx : {-1, 1}) {
        // animate tells the fangs apart by the sign of x, so neither may be placed at 0. It
        // replaces the 0.5 about z and keeps the stored turn about x.
        auto* m = part(jaw, cone(0.04, 0.22), stdm("1a0a04", 0.4), v(0.07 * sx, 0, -0.06), v(-PI / 2, 0, 0.5 * sx));
        keep_rot(m, v(-PI / 2, 0, 0.5 * sx));
    }
    a.jaw = jaw;
    for (int k = 0; k < 4; ++k) part(b, cone(0.04, 0.16), brass, v(0, 0.45 - 0.22 * k, r + 0.02), v(-1.2, 0, 0));
    Mat leg = stdm("2a1206", 0.5);
    // The first three legs go left and the rest right, with `k % 3` setting them at -0.18, 0 and
    // 0.18 along the body. Both segments hang on one joint, so a leg swings as a whole.
    for (int k = 0; k < 6; ++k) {
        double side = k < 3 ? -1.0 : 1.0;
        Node3D* j = empty(b, "Leg", v(0.8 * r * side, -0.2, -0.18 + 0.18 * (k % 3)));
        part(j, cyl(0.025, 0.025, 0.36, 6), leg, v(0.16 * side, 0.1, 0), v(0, 0, -side));
        part(j, cyl(0.012, 0.025, 0.42, 6), leg, v(0.34 * side, -0.08, 0), v(0, 0, 0.35 * side));
        a.legs.push_back(j);
    }
}

void build_wisp(Node3D* b, SpiritAnim& a, const Mat& base, double r, double h) {
    const double half = h / 2, top = half - r;
    for (int k = 0; k < 6; ++k) {
        double ang = k * 2 * PI / 6;
        // Flames and tail use the body's material, so they fade with the wisp; each flame leans by
        // 0.3 according to its place on the circle.
        a.flicker.push_back(part(b, cone(0.12, 0.55), base, v(0.5 * r * std::cos(ang), half - 0.05, 0.5 * r * std::sin(ang)),
                                 v(0.3 * std::cos(ang), 0, -0.3 * std::sin(ang))));
    }
    auto* tail = part(b, cyl(0.9 * r, 0.02, 0.9, 12), base, v(0, -half - 0.4, 0));
    keep_rot(tail, Vec3(0.0f));
    a.flutter.push_back(tail);
    auto* eye = part(b, sphere(0.22, 16), glow("fff6c8", 1.5), v(0, top + 0.02, -0.62 * r), Vec3(0.0f), v(1, 1, 0.7));
    part(eye, sphere(0.13, 12), glow("ffb000", 3.0), v(0, 0, -0.14));
    part(eye, box(0.035, 0.2, 0.02), black(), v(0, 0, -0.27));
    // The 0.55 is the resting height animate uses for this jaw and must match it there.
    a.jaw = part(b, sphere(0.15, 12), black(), v(0, top - 0.3, -0.82 * r), Vec3(0.0f), v(1.4, 0.55, 0.4));
    for (int k = 0; k < 3; ++k) part(b, cone(0.025, 0.09), white(), v(-0.06 + 0.06 * k, top - 0.26, -0.95 * r), v(PI, 0, 0));
    Node3D* orbit = empty(b, "Orbit", v(0, 0.2, 0));
    for (int k = 0; k < 3; ++k) {
        auto q_owner = std::make_unique<eng::Label3D>("?");
        // The plain pointer is taken before ownership passes to the orbit node, since the
        // unique_ptr is empty after the move.
        eng::Label3D* q = q_owner.get();
        q->font_size = 96;
        q->outline_size = 18;
        q->modulate = Color::html("d8c8ff");
        q->outline_modulate = Color::html("2a1a4a");
        // Keeps each question mark turned to the viewer while the orbit carries it round.
        q->billboard = eng::StandardMaterial3D::BILLBOARD_ENABLED;
        double ang = k * 2 * PI / 3;
        q->set_position(v(0.85 * std::cos(ang), 0.2 * k, 0.85 * std::sin(ang)));
        orbit->add(std::move(q_owner));
    }
    a.orbit = orbit;
}

void build_contract(Node3D* b, SpiritAnim& a, const Mat& base, double r, double h) {
    const double half = h / 2, top = half - r;
    Mat shirt = stdm("e8e4dc", 0.6), ink = stdm("15121c", 0.6);
    for (int sx : {-1, 1}) {
        part(b, box(0.18, 0.55, 0.04), shirt, v(0.1 * sx, 0.2, -0.98 * r), v(0, 0, 0.25 * sx));
        part(b, box(0.34, 0.12, 0.5), base, v(sx * (r + 0.05), top - 0.3, 0));
    }
    auto* face = part(b, box(0.62, 0.78, 0.06), stdm("f6f0e0", 0.8), v(0, half - 0.12, -0.62 * r));
    // The sheet is 0.06 thick, so its front is at -0.03; lines, brows, eyes and grin are set
    // slightly beyond that to show.
    for (int k = 0; k < 5; ++k) part(face, box(0.46, 0.015, 0.01), stdm("8a8478", 0.8), v(0, 0.3 - 0.035 * k, -0.035));
    for (int sx : {-1, 1}) {
        part(face, box(0.17, 0.05, 0.01), ink, v(0.13 * sx, 0.08, -0.036), v(0, 0, 0.45 * sx));
        part(face, sphere(0.035, 8), glow("ff2a2a", 4.0), v(0.13 * sx, 0.03, -0.04));
    }
    // Mouth and teeth share this joint, so stretching it in y opens them together about the middle
    // of the grin.
    Node3D* grin = empty(face, "Grin", v(0, -0.17, -0.036));
    part(grin, box(0.4, 0.13, 0.01), ink, Vec3(0.0f));
    for (int k = 0; k < 7; ++k)
        part(grin, box(0.045, 0.045, 0.012), white(), v(-0.15 + 0.05 * k, k % 2 == 0 ? 0.03 : -0.03, -0.002), v(0, 0, PI / 4));
    a.jaw = grin;
    part(face, box(0.22, 0.02, 0.01), stdm("1d3a9a", 0.6), v(0.12, -0.33, -0.036), v(0, 0, 0.15));
    part(b, cyl(1.25 * r, 1.25 * r, 0.04, 18), black(), v(0, half + 0.28, -0.05));
    part(b, cyl(0.62 * r, 0.72 * r, 0.26, 16), black(), v(0, half + 0.42, -0.05));
    part(b, cyl(0.73 * r, 0.73 * r, 0.06, 16), stdm("c3202e", 0.5), v(0, half + 0.33, -0.05));
    // With no claws asked for, the claw material is never used and may be null. The case and its
    // handle hang on the joint and swing with the arm.
    Node3D* left = SpiritLook::_arm(b, base, v(-(r + 0.08), top - 0.35, 0), 0.9, 0.09, 0, 0.0, nullptr);
    part(left, box(0.12, 0.42, 0.55), stdm("5a3418", 0.5), v(0, -1.05, 0));
    part(left, box(0.14, 0.05, 0.12), stdm("ffcf3a", 0.3, 0.9), v(0, -0.82, 0));
    Node3D* right = SpiritLook::_arm(b, base, v(r + 0.08, top - 0.35, 0), 0.9, 0.09, 0, 0.0, nullptr);
    // Raised to hold the pen; animate repeats the -1.9 as this arm's base angle.
    right->set_rotation(v(-1.9, 0, 0));
    keep_rot(right, v(-1.9, 0, 0));
    auto* pen = part(right, cyl(0.04, 0.04, 0.6, 8), stdm("101018", 0.2, 0.6), v(0, -0.95, -0.1), v(0.3, 0, 0));
    part(pen, cone(0.04, 0.2), stdm("ffcf3a", 0.2, 0.9), v(0, -0.4, 0), v(PI, 0, 0));
    // The order matters: animate gives the raised base angle to index 1, which must be the pen
    // arm.
    a.arms = {left, right};
}

// Sets one angle outright and takes the other two from the stored pose, so repeated calls do not
// add up.
void set_axis(Node3D* n, int axis, double angle) {
    Vec3 r = rot0(n);
    r[axis] = float(angle);
    n->set_rotation(r);
}

}  // namespace

Ref<eng::StandardMaterial3D> SpiritLook::glow(const Color& c, double e) { return DressKit::std(c, 0.35, 0.0, e); }

Ref<eng::CylinderMesh> SpiritLook::cone(double r, double h, int seg) {
    return std::make_shared<eng::CylinderMesh>(0.0f, float(r), float(h), seg);
}

// The joint sits at the shoulder and the capsule hangs half its length below, so turning the joint
// swings the arm from there. The stored rotation is zero; a builder that poses the arm must store
// its own.
Node3D* SpiritLook::_arm(Node3D* body, Ref<eng::Material> m, const Vec3& shoulder, double length, double thick, int claws,
                         double claw_len, Ref<eng::Material> claw_m) {
    Node3D* joint = empty(body, "Arm", shoulder);
    part(joint, DressKit::capsule(thick, length), m, v(0, -length / 2, 0));
    for (int k = 0; k < claws; ++k) {
        // Fans the claws evenly about the middle: three give -0.35, 0 and 0.35, four give -0.525,
        // -0.175, 0.175 and 0.525.
        double a = 0.35 * (k - (claws - 1) / 2.0);
        part(joint, SpiritLook::cone(0.45 * thick, claw_len), claw_m,
             v(thick * std::sin(a), -length - 0.35 * claw_len, -0.6 * thick), v(PI - 0.35, 0, a));
    }
    keep_rot(joint, Vec3(0.0f));
    return joint;
}

// `built` is what Spirit's tick checks before posing. It is set even without a body or for an
// unknown kind, where no parts are added.
SpiritLookRecord SpiritLook::build(Node3D* body, const std::string& kind, Ref<eng::StandardMaterial3D> base, double r,
                                   double h) {
    SpiritLookRecord rec;
    rec.built = true;
    if (!body) return rec;
    if (kind == "shade") build_shade(body, rec.anim, base, r, h);
    else if (kind == "ghost") build_ghost(body, rec.anim, base, r, h);
    else if (kind == "wraith") build_wraith(body, rec.anim, base, r, h);
    else if (kind == "mite") build_mite(body, rec.anim, base, r, h);
    else if (kind == "wisp") build_wisp(body, rec.anim, base, r, h);
    else if (kind == "contract") build_contract(body, rec.anim, base, r, h);
    return rec;
}

// Most poses are worked out afresh from `t`, so a missed tick leaves no drift; only spin and orbit
// add up `dt`. Parts a kind lacks are skipped by empty lists and null tests.
void SpiritLook::animate(SpiritAnim& a, double t, double dt, bool chasing, const std::string& kind) {
    const bool lively = chasing;
    // 1. arms, the pair in opposite phase
    const double w = lively ? 5.0 : 1.6, amp = lively ? 0.35 : 0.12;
    const double reach = (lively && (kind == "shade" || kind == "wraith")) ? -0.9 : 0.0;
    for (size_t i = 0; i < a.arms.size(); ++i) {
        // The base angles repeat those the builders gave. A chasing shade swings about -0.9,
        // between -1.25 and -0.55; an idle ghost between -1.12 and -0.88.
        double base = kind == "ghost" ? -1.0 : (kind == "contract" && i == 1) ? -1.9 : 0.0;
        set_axis(a.arms[i], 0, base + reach + amp * std::sin(w * t + double(i) * PI));
    }
    // 2. jaw
    if (a.jaw) {
        // Runs from 0, closed, to 1, fully open; the absolute value gives two openings per sine
        // period.
        const double open = std::abs(std::sin(t * (lively ? 9.0 : 2.5)));
        Node3D* j = a.jaw;
        if (kind == "shade") {
            Vec3 p = j->get_position();
            // Drops by up to 0.08 from the stored height when lively and 0.024 when not.
            p.y = float(j->get_meta("y0", double(p.y)).as_number() - open * 0.08 * (lively ? 1.0 : 0.3));
            j->set_position(p);
        } else if (kind == "mite") {
            set_axis(j, 1, 0.0);
            for (eng::Node* c : j->get_children())
                if (auto* m = dynamic_cast<Node3D*>(c)) {
                    double sign = m->get_position().x > 0 ? 1.0 : m->get_position().x < 0 ? -1.0 : 0.0;
                    // The sign mirrors the pair: each fang moves between 0.25 and 0.75 on its own
                    // side.
                    set_axis(m, 2, sign * (0.25 + 0.5 * open));
                }
        } else if (kind == "contract") {
            Vec3 s = j->get_scale();
            s.y = float(1.0 + open * (lively ? 0.6 : 0.2));
            j->set_scale(s);
        } else {
            Vec3 s = j->get_scale();
            // Multiplies the resting height the builder gave, so the flattened shape survives; a
            // lively ghost goes from 1.4 to 2.1.
            s.y = float((kind == "ghost" ? 1.4 : 0.55) * (1.0 + open * (lively ? 0.5 : 0.15)));
            j->set_scale(s);
        }
    }
    // 3. legs
    for (size_t i = 0; i < a.legs.size(); ++i)
        set_axis(a.legs[i], 0, 0.45 * std::sin(t * (lively ? 22.0 : 6.0) + 1.7 * double(i)));
    // 4. flutter
    for (size_t i = 0; i < a.flutter.size(); ++i) set_axis(a.flutter[i], 2, 0.12 * std::sin(3.1 * t + 1.3 * double(i)));
    // 5. spin
    for (Node3D* n : a.spin) n->rotate_y(float(2.2 * dt));
    // 6. flicker
    for (size_t i = 0; i < a.flicker.size(); ++i)
        a.flicker[i]->set_scale(Vec3(float(0.8 + 0.35 * std::abs(std::sin(11.0 * t + 2.1 * double(i))))));
    // 7. static
    if (a.static_mat) {
        static std::minstd_rand rng{std::random_device{}()};
        std::uniform_real_distribution<float> u(0.0f, 1.0f);
        // A new random offset on every call makes the noise jump like snow without redrawing the
        // image.
        a.static_mat->uv1_offset = Vec3(u(rng), u(rng), 0.0f);
    }
    // 8. orbit
    if (a.orbit) a.orbit->rotate_y(float(1.4 * dt));
}
