// The spirit figures: what each kind hands to the posing, shared materials, and the poses
// that must hold (chewing mouths keep their width, the shade's jaw returns home, the contract
// spirit's arms stay near their rest angles).
#include "objects/spirit_look.h"

#include "dress/dress_kit.h"
#include "engine/render/mesh_instance_3d.h"
#include "engine/scene/node3d.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using eng::Vec3;

namespace {

// The swing about x of a joint turned about x only, read from where its -y axis points
// (Euler angles read back are ambiguous past a quarter turn).
float swing_x(const eng::Node3D* n) {
    // A turn by a about x sends (0, -1, 0) to (0, -cos a, -sin a), so atan2 of the two negated
    // parts gives a back over the full circle: an arm turned by -1.9, which is past -pi/2, reads
    // as -1.9.
    const Vec3 down = n->get_basis() * Vec3(0, -1, 0);
    return std::atan2(-down.z, -down.y);
}

struct Look : ::testing::Test {
    // build() replaces this body, so the previous figure's root is destroyed with it. A record
    // from an earlier build may be used afterwards only if that body was moved out first.
    std::unique_ptr<eng::Node3D> body;
    eng::Ref<eng::StandardMaterial3D> base = std::make_shared<eng::StandardMaterial3D>();
    SpiritLookRecord build(const std::string& kind, double r, double h) {
        body = std::make_unique<eng::Node3D>("Body");
        return SpiritLook::build(body.get(), kind, base, r, h);
    }
};

TEST_F(Look, EachKindHandsItsMovingParts) {
    struct Case {
        const char* kind;
        double r, h;
        size_t arms, legs;
        bool jaw;
        size_t flutter, spin, flicker;
        bool screen, orbit;
    };
    // The columns follow Case: radius and height for build(), then how many arms and legs, whether
    // there is a jaw, the lengths of the three lists, and whether a screen material and an orbit
    // node are set.
    const Case cases[] = {
        {"shade", 0.45, 2.0, 2, 0, true, 8, 0, 0, false, false},
        {"ghost", 0.45, 2.0, 2, 0, true, 7, 1, 0, false, false},
        {"wraith", 0.7, 2.8, 2, 0, false, 12, 1, 2, true, false},
        {"mite", 0.32, 0.9, 0, 6, true, 0, 0, 0, false, false},
        {"wisp", 0.4, 1.4, 0, 0, true, 1, 0, 6, false, true},
        {"contract", 0.5, 2.2, 2, 0, true, 0, 0, 0, false, false},
        {"boss", 0.5, 2.0, 0, 0, false, 0, 0, 0, false, false},
    };
    for (const Case& c : cases) {
        SpiritLookRecord rec = build(c.kind, c.r, c.h);
        const SpiritAnim& a = rec.anim;
        EXPECT_EQ(a.arms.size(), c.arms) << c.kind;
        EXPECT_EQ(a.legs.size(), c.legs) << c.kind;
        EXPECT_EQ(a.jaw != nullptr, c.jaw) << c.kind;
        EXPECT_EQ(a.flutter.size(), c.flutter) << c.kind;
        EXPECT_EQ(a.spin.size(), c.spin) << c.kind;
        EXPECT_EQ(a.flicker.size(), c.flicker) << c.kind;
        EXPECT_EQ(a.static_mat != nullptr, c.screen) << c.kind;
        EXPECT_EQ(a.orbit != nullptr, c.orbit) << c.kind;
        // The name "boss" gets no figure: body stays childless and the lists and pointers checked
        // above are empty or null. The std::string wrapper makes this a comparison of text; two
        // char pointers would compare addresses.
        EXPECT_EQ(body->get_children().empty(), std::string(c.kind) == "boss") << c.kind;
        // Every pose works on whatever the record holds, none-entries included.
        for (bool lively : {false, true}) SpiritLook::animate(rec.anim, 0.7, 0.016, lively, c.kind);
    }
}

TEST_F(Look, MaterialsComeFromTheSharedKitAndFadingPartsUseTheBody) {
    // This compares the two handles, not their contents, so equal arguments must yield one and the
    // same material object.
    EXPECT_EQ(SpiritLook::glow(eng::Color::html("fff04a"), 4.0), SpiritLook::glow(eng::Color::html("fff04a"), 4.0));
    build("wisp", 0.4, 1.4);
    int on_base = 0;
    for (eng::Node* n : body->get_children())
        if (auto* mi = dynamic_cast<eng::MeshInstance3D*>(n); mi && mi->material_override == base) ++on_base;
    EXPECT_EQ(on_base, 7);  // six flames and the tail fade with the body
    // The two wraiths' screens are their own; their antenna tips are not.
    SpiritLookRecord a = build("wraith", 0.7, 2.8);
    // Without this move the second build would destroy the first wraith, and its antenna tip is
    // still read below.
    auto keep = std::move(body);
    SpiritLookRecord b = build("wraith", 0.7, 2.8);
    EXPECT_NE(a.anim.static_mat, b.anim.static_mat);
    auto tip_mat = [](eng::Node3D* n) { return static_cast<eng::MeshInstance3D*>(n)->material_override; };
    // Taking tip 0 of one wraith and tip 1 of the other checks sharing across figures and across
    // the two tips at once.
    EXPECT_EQ(tip_mat(a.anim.flicker[0]), tip_mat(b.anim.flicker[1]));
}

TEST_F(Look, MouthsChewInHeightOnly) {
    SpiritLookRecord g = build("ghost", 0.45, 2.0);
    for (double t = 0.0; t < 3.0; t += 0.05) {
        SpiritLook::animate(g.anim, t, 0.016, false, "ghost");
        Vec3 s = g.anim.jaw->get_scale();
        EXPECT_NEAR(s.x, 1.0f, 1e-4f);
        EXPECT_NEAR(s.z, 0.45f, 1e-4f);
        // The height may grow from 1.4 to 1.61, which is 15 percent, and may not shrink below 1.4;
        // the 1e-4 absorbs float rounding.
        EXPECT_GE(s.y, 1.4f - 1e-4f);
        EXPECT_LE(s.y, 1.61f + 1e-4f);
    }
    SpiritLookRecord w = build("wisp", 0.4, 1.4);
    SpiritLook::animate(w.anim, 0.3, 0.016, true, "wisp");
    EXPECT_NEAR(w.anim.jaw->get_scale().x, 1.4f, 1e-4f);
    EXPECT_NEAR(w.anim.jaw->get_scale().z, 0.4f, 1e-4f);
}

TEST_F(Look, ShadeJawReturnsHomeWhenClosed) {
    SpiritLookRecord rec = build("shade", 0.45, 2.0);
    // Home is read before the first animate call, because a pose may already have moved the jaw
    // after it.
    const float y0 = rec.anim.jaw->get_position().y;
    // The jaw swings with sin(9t), and 9 * 0.17 = 1.53 is close to pi/2, so it is almost fully
    // open here.
    SpiritLook::animate(rec.anim, 0.17, 0.016, true, "shade");
    EXPECT_LT(rec.anim.jaw->get_position().y, y0);
    SpiritLook::animate(rec.anim, M_PI / 9.0, 0.016, true, "shade");  // sin(pi) = 0
    // A pose that lowered the jaw from its current place instead of from home would still be low
    // here, since the opening before it would remain.
    EXPECT_NEAR(rec.anim.jaw->get_position().y, y0, 1e-5f);
    SpiritLook::animate(rec.anim, 0.0, 0.016, false, "shade");
    EXPECT_FLOAT_EQ(rec.anim.jaw->get_position().y, y0);
}

TEST_F(Look, ArmsStayNearTheirRestAngles) {
    SpiritLookRecord rec = build("contract", 0.5, 2.2);
    for (bool lively : {false, true})
        for (double t = 0.0; t < 4.0; t += 0.07) {
            SpiritLook::animate(rec.anim, t, 0.016, lively, "contract");
            // The swing may reach 0.35 either way, with 0.001 of slack. The second arm can get to
            // -2.25, beyond a quarter turn, which is why swing_x is used and not get_rotation().
            EXPECT_NEAR(swing_x(rec.anim.arms[0]), 0.0f, 0.351f);
            EXPECT_NEAR(swing_x(rec.anim.arms[1]), -1.9f, 0.351f);
        }
    // The wraith reaches forward while chasing, and keeps its arms' outward tilt.
    SpiritLookRecord w = build("wraith", 0.7, 2.8);
    SpiritLook::animate(w.anim, 0.0, 0.016, true, "wraith");
    // -0.9 is within a quarter turn, so the Euler angles can be read back directly here.
    EXPECT_NEAR(w.anim.arms[0]->get_rotation().x, -0.9f, 1e-4f);
    EXPECT_NEAR(w.anim.arms[0]->get_rotation().z, -0.35f, 1e-4f);
    EXPECT_NEAR(w.anim.arms[1]->get_rotation().z, 0.35f, 1e-4f);
}

TEST_F(Look, TurnsAndFlickers) {
    SpiritLookRecord w = build("wisp", 0.4, 1.4);
    // Time is 0 and only the step is 0.5 s, so the turn must come from adding up steps: 1.4 rad/s
    // * 0.5 s = 0.7.
    SpiritLook::animate(w.anim, 0.0, 0.5, false, "wisp");
    EXPECT_NEAR(w.anim.orbit->get_rotation().y, 0.7f, 1e-4f);
    EXPECT_NEAR(w.anim.flicker[0]->get_scale().x, 0.8f, 1e-4f);
    SpiritLookRecord wr = build("wraith", 0.7, 2.8);
    SpiritLook::animate(wr.anim, 0.0, 0.1, false, "wraith");
    const Vec3 off = wr.anim.static_mat->uv1_offset;
    EXPECT_GE(off.x, 0.0f);
    EXPECT_LE(off.x, 1.0f);
    EXPECT_FLOAT_EQ(off.z, 0.0f);
    EXPECT_NEAR(wr.anim.spin[0]->get_rotation().y, 0.22f, 1e-4f);
    // Mandibles open symmetrically about the jaw.
    SpiritLookRecord m = build("mite", 0.32, 0.9);
    SpiritLook::animate(m.anim, 0.1, 0.016, true, "mite");
    auto* left = static_cast<eng::Node3D*>(m.anim.jaw->get_children()[0]);
    auto* right = static_cast<eng::Node3D*>(m.anim.jaw->get_children()[1]);
    // At t = 0.1 this is sin(0.9) = 0.783, so each mandible should stand 0.25 + 0.5 * 0.783 =
    // 0.642 rad from the middle, with opposite signs.
    const double open = std::abs(std::sin(0.1 * 9.0));
    for (auto [n, sign] : {std::pair{left, -1.0}, std::pair{right, 1.0}}) {
        // With x at a quarter turn, different Euler triples describe the same pose, so the
        // matrices are compared element by element instead of the angles.
        const eng::Mat3 want = eng::basis_from_euler(Vec3(float(-M_PI / 2), 0.0f, float(sign * (0.25 + 0.5 * open))));
        for (int c = 0; c < 3; ++c)
            for (int r = 0; r < 3; ++r) EXPECT_NEAR(n->get_basis()[c][r], want[c][r], 1e-4f);
    }
}

}  // namespace
