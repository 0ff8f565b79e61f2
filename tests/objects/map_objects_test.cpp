// The four simple map objects on their own: the switch's reach and one-time press with its
// beam, the crate's single burst and its planks, the Cue Point's touch report and colours,
// and the dig spot's sniffing and digging.
#include "objects/bass_switch.h"
#include "objects/cue_point.h"
#include "objects/dig_spot.h"
#include "objects/record_crate.h"

#include "engine/physics/shape3d.h"
#include "engine/physics/static_body3d.h"
#include "engine/render/light_3d.h"
#include "engine/render/material.h"
#include "engine/render/mesh_instance_3d.h"
#include "engine/scene/scene_tree.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

using eng::Color;
using eng::Vec3;

namespace {

// Each test builds an object from a short JSON entry, adds it to a world node in a live scene
// tree, and calls its hit, slam, sniff or light methods directly, or moves a body into its reach.
// Return values, signals, materials and node positions are then checked. What a call changes at
// once is read before the next frame, while fades, springs, flying planks, touch reports and
// removals need frames run in between. Those waits are frame counts based on DT, so a different
// step would change how many seconds they cover.
constexpr double DT = 1.0 / 60.0;
// The hero's slam radius: 1.6 m scaled by the move set's size factor.
constexpr double SLAM_R = 1.6 * 1.44;

// Takes plain JSON text and wraps the parsed result in a shared pointer, the form the make
// functions take, so a test can show its whole entry inline.
MapEntry entry(const char* json) { return std::make_shared<eng::Json>(eng::Json::parse(json)); }

// Compares red, green and blue but not alpha, which the tests check separately where a fade
// matters. The tolerance is finer than one step of an 8-bit channel (1/255 is about 0.0039), so a
// code that is off by one still fails.
void expect_colour(const Color& got, const char* hex, const std::string& what) {
    const Color want = Color::html(hex);
    EXPECT_NEAR(got.r, want.r, 1e-3f) << what;
    EXPECT_NEAR(got.g, want.g, 1e-3f) << what;
    EXPECT_NEAR(got.b, want.b, 1e-3f) << what;
}

// GoogleTest creates a new fixture for each test, so every test starts with an empty world and its
// child counts and name searches see only what it placed there.
struct Objects : ::testing::Test {
    eng::SceneTree tree;
    eng::Node3D* world = nullptr;

    void SetUp() override {
        world = new eng::Node3D("World");
        tree.set_current_scene(world);
    }
    void TearDown() override { tree.set_current_scene(nullptr); }

    // One full engine step. end_frame has to come last and cannot be left out, because the tests
    // rely on it to carry out removals queued earlier in the frame.
    void frame() {
        tree.physics_tick(DT);
        tree.process_frame(DT);
        tree.end_frame();
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) frame();
    }
    template <class T>
    T* place(std::unique_ptr<T> node) {
        // The world takes ownership, so the pointer handed back is only for looking and calling.
        // It dangles once the node has been freed.
        return world->add(std::move(node));
    }
};

// ------------------------------------------------------------------ Bass Drop switch

TEST_F(Objects, SwitchPressesWithinItsFlatReachOnce) {
    struct Case {
        Vec3 landing;
        bool presses;
        const char* why;
    };
    // The switch stands at (10, 0, 0); the reach is the slam radius + 1.2 m, flat.
    const std::vector<Case> cases = {
        {{13.5f, 0.0f, 0.0f}, true, "3.5 m flat, limit 3.504 m"},
        {{10.0f, 0.0f, 3.51f}, false, "just past the limit"},
        {{12.0f, 5.0f, 2.0f}, true, "height does not count"},
        {{10.0f, 0.0f, 0.0f}, true, "dead centre"},
    };
    // Each case gets a fresh switch, since a pressed one would refuse the next landing. The height
    // case lands 2.83 m away when measured flat but 5.74 m in 3D, so it would fail if height
    // counted.
    for (const Case& c : cases) {
        BassSwitch* s = place(BassSwitch::make(entry(R"({"type": "switch", "id": "S 1", "pos": [10, 0]})")));
        // Only the start of the name is checked, because the id contains a space. Calling rfind
        // with position 0 makes it a starts-with test.
        EXPECT_EQ(s->get_name().rfind("Switch_S", 0), 0u);
        EXPECT_TRUE(s->is_in_group("slammable"));
        int emitted = 0;
        BassSwitch* got = nullptr;
        // The handler writes to locals of this loop pass, so the switch must be gone before the
        // pass ends. The queue_free and frame at the bottom see to that.
        s->pressed.connect(s, [&](BassSwitch* who) {
            ++emitted;
            got = who;
        });
        EXPECT_EQ(s->on_slam(c.landing, SLAM_R), c.presses) << c.why;
        EXPECT_EQ(s->is_pressed, c.presses) << c.why;
        EXPECT_EQ(emitted, c.presses ? 1 : 0) << c.why;
        if (c.presses) {
            EXPECT_EQ(got, s);
            EXPECT_NEAR(s->_cap->get_position().y, BassSwitch::CAP_DOWN, 1e-5f);
            expect_colour(s->_cap_mat->albedo_color, BassSwitch::PRESSED_COL, c.why);
            // A second Bass Drop on a pressed switch does nothing.
            EXPECT_FALSE(s->on_slam(c.landing, SLAM_R));
            EXPECT_EQ(emitted, 1);
        } else {
            EXPECT_NEAR(s->_cap->get_position().y, BassSwitch::CAP_UP, 1e-5f);
        }
        EXPECT_EQ(s->find_child("Beam"), nullptr) << "no beam without the marker's beam key";
        s->queue_free();
        // Runs the queued removal, so the next case does not share the spot with the old switch.
        frame();
    }
}

// Position and light are read before any frame has run, so they must already have their final
// values when on_slam returns. Only the beam's alpha is animated: it starts below 0.05 and must
// reach 0.35 within 45 frames, which is 0.75 s.
TEST_F(Objects, SwitchBeamFadesInInTheMarkersColour) {
    BassSwitch* s = place(BassSwitch::make(entry(R"({"type": "switch", "id": "B", "pos": [0, 0], "beam": "#ff8800"})")));
    ASSERT_TRUE(s->on_slam(Vec3(0.0f), SLAM_R));
    ASSERT_NE(s->_beam, nullptr);
    ASSERT_NE(s->_beam_light, nullptr);
    EXPECT_NEAR(s->_beam->get_position().y, 30.5f, 1e-4f);
    EXPECT_NEAR(s->_beam_light->light_energy, 3.0f, 1e-5f);
    EXPECT_NEAR(s->_beam_light->omni_range, 8.0f, 1e-5f);
    expect_colour(s->_beam_light->light_color, "ff8800", "light");
    EXPECT_EQ(s->_beam_mat->blend_mode, eng::StandardMaterial3D::BLEND_MODE_ADD);
    EXPECT_LT(s->_beam_mat->albedo_color.a, 0.05f);
    frames(45);
    EXPECT_NEAR(s->_beam_mat->albedo_color.a, 0.35f, 1e-4f);
}

// Needs no fixture, as beam_colour is called without a switch or a tree. Text that is neither a
// code nor a known name gives white.
TEST(BassSwitchColour, CodesAndNames) {
    expect_colour(BassSwitch::beam_colour("ff0000"), "ff0000", "bare code");
    expect_colour(BassSwitch::beam_colour("#00ff00"), "00ff00", "code with #");
    expect_colour(BassSwitch::beam_colour("Gold"), "ffd700", "name in any case");
    expect_colour(BassSwitch::beam_colour("deep sky blue"), "00bfff", "name with spaces");
    expect_colour(BassSwitch::beam_colour("not a colour"), "ffffff", "unknown text");
}

// ------------------------------------------------------------------ record crate

TEST_F(Objects, CrateFromItsBlockBurstsOnceWhateverHitsIt) {
    for (const char* how : {"punch", "kick", "dive", "slam"}) {
        RecordCrate* c = place(RecordCrate::make(entry(R"({"kind": "crate", "rect": [4, 6, 2, 1], "y": 1, "h": 0.8, "drops": 7})")));
        EXPECT_TRUE(c->is_in_group("hittable") && c->is_in_group("slammable"));
        // The rect gives a corner and a size, while the node sits at the centre of the box: x is 4
        // + 2/2 = 5, y is 1 + 0.8/2 = 1.4 and z is 6 + 1/2 = 6.5.
        EXPECT_NEAR(glm::distance(c->get_position(), Vec3(5.0f, 1.4f, 6.5f)), 0.0f, 1e-4f);
        std::vector<std::pair<Vec3, int>> bursts;
        c->burst.connect(c, [&](Vec3 at, int n) { bursts.emplace_back(at, n); });
        // The crate is freed during the frame below, so its end is checked through a weak
        // reference and not through the raw pointer.
        eng::WeakRef<RecordCrate> ref(c);
        const Vec3 far(50.0f, 0.0f, 50.0f);  // the dispatch filters by distance, not the crate
        // Held as a std::string so that the comparison with "slam" below compares text and not
        // pointers.
        const std::string kind = how;
        for (int twice = 0; twice < 2; ++twice)
            EXPECT_TRUE(kind == "slam" ? c->on_slam(far, 0.1) : c->on_hit(far, 0.1, kind)) << how;
        // Both hits fall in the same frame, before the crate is removed. The second is still
        // accepted with true, but must not burst again.
        ASSERT_EQ(bursts.size(), 1u) << how;
        EXPECT_EQ(bursts[0].second, 7);
        EXPECT_NEAR(glm::distance(bursts[0].first, Vec3(5.0f, 1.4f, 6.5f)), 0.0f, 1e-4f);
        frame();
        EXPECT_FALSE(ref) << "removed at the end of the frame it broke in";
        // Two seconds, long enough for this crate's planks to disappear before the next one is
        // placed.
        frames(120);
    }
}

TEST_F(Objects, CratePlanksFlyThenGo) {
    RecordCrate* c = place(RecordCrate::make(entry(R"({"kind": "crate", "rect": [0, 0, 1.4, 1.4]})")));
    // Counted with the crate included. It stays in the world until the frame ends, so right after
    // the hit the count grows by exactly the number of planks.
    const size_t before = world->get_child_count();
    c->on_hit(Vec3(0.0f), 1.0, "punch");
    std::vector<eng::Node*> planks = world->find_children_with_prefix("Plank");
    ASSERT_EQ(planks.size(), size_t(RecordCrate::PLANKS));
    EXPECT_EQ(world->get_child_count(), before + RecordCrate::PLANKS);
    frames(20);
    auto* p = dynamic_cast<eng::Node3D*>(world->find_child("Plank", false));
    ASSERT_NE(p, nullptr);
    EXPECT_GT(p->get_position().y, 0.5f) << "planks are thrown up";
    frames(60);
    EXPECT_TRUE(world->find_children_with_prefix("Plank").empty()) << "gone after 0.7 s";
    // Zero, not just free of planks: the broken crate must have left as well.
    EXPECT_EQ(world->get_child_count(), 0);
}

// ------------------------------------------------------------------ Cue Point

struct CueFixture : Objects {
    eng::StaticBody3D* body = nullptr;
    const Vec3 away{30.0f, 0.5f, 0.0f};

    // Places the body far off and runs a frame there, so that a later move into the post's reach
    // counts as an entry from outside.
    eng::StaticBody3D* walker(bool is_player) {
        auto* b = new eng::StaticBody3D("Walker");
        b->add_shape(std::make_shared<eng::SphereShape3D>(0.4f));
        if (is_player) b->add_to_group("player");
        world->add_child(b);
        b->set_global_position(away);
        frame();
        return b;
    }
    // The frame after the move lets the physics step notice the new overlap. Without it no touch
    // would be reported.
    void move(eng::Node3D* b, const Vec3& p) {
        b->set_global_position(p);
        frame();
    }
};

TEST_F(CueFixture, UnlitPostReportsEachEntryOfAPlayer) {
    CuePoint* cue = place(CuePoint::make(entry(R"({"type": "cue", "id": "C1", "pos": [0, 0], "facing": 90})")));
    EXPECT_EQ(cue->get_name(), "Cue_C1");
    EXPECT_NEAR(cue->facing, M_PI / 2, 1e-6);
    const Vec3 spawn = cue->respawn_point();
    // Facing 90 degrees points along +x, so the respawn point lies 1.6 m that way from the post
    // and 0.2 m up.
    EXPECT_NEAR(glm::distance(spawn, Vec3(1.6f, 0.2f, 0.0f)), 0.0f, 1e-4f);
    int touched = 0;
    cue->touched.connect(cue, [&](CuePoint* who) {
        EXPECT_EQ(who, cue);
        ++touched;
    });
    eng::StaticBody3D* stranger = walker(false);
    move(stranger, Vec3(0.0f, 1.0f, 0.0f));
    EXPECT_EQ(touched, 0) << "only a member of the player group counts";

    eng::StaticBody3D* hero = walker(true);
    move(hero, Vec3(0.5f, 1.0f, 0.0f));
    EXPECT_EQ(touched, 1);
    frames(10);
    EXPECT_EQ(touched, 1) << "standing inside is one entry";
    // Moving from one place inside the reach to another would not be an entry, so the hero has to
    // leave for a frame first.
    move(hero, away);
    move(hero, Vec3(0.0f, 1.0f, 0.5f));
    EXPECT_EQ(touched, 2) << "a new entry reports again";

    cue->set_lit(true);
    move(hero, away);
    move(hero, Vec3(0.0f, 1.0f, 0.0f));
    EXPECT_EQ(touched, 2) << "a lit post ignores entries";
}

TEST_F(Objects, CueColoursFollowLit) {
    CuePoint* cue = place(CuePoint::make(entry(R"({"type": "cue", "id": "C2", "pos": [0, 0]})")));
    EXPECT_FALSE(cue->lit);
    expect_colour(cue->_lamp_mat->albedo_color, CuePoint::UNLIT_COL, "unlit lamp");
    EXPECT_NEAR(cue->_beam_mat->albedo_color.a, 0.22f, 1e-5f);
    EXPECT_NEAR(cue->_light->light_energy, 0.9f, 1e-5f);
    cue->set_lit(true);
    expect_colour(cue->_lamp_mat->albedo_color, CuePoint::LIT_COL, "lit lamp");
    expect_colour(cue->_lamp_mat->emission, "ffb300", "lit glow");
    EXPECT_NEAR(cue->_lamp_mat->emission_energy_multiplier, 3.0f, 1e-5f);
    EXPECT_NEAR(cue->_beam_mat->albedo_color.a, 0.16f, 1e-5f);
    EXPECT_NEAR(cue->_ring_mat->albedo_color.a, 0.7f, 1e-5f);
    EXPECT_NEAR(cue->_light->light_energy, 1.6f, 1e-5f);
    // Read before any frame runs, so set_lit itself must set the enlarged scale. The 40 frames
    // that follow last 0.67 s, a little more than the spring needs.
    EXPECT_NEAR(cue->_head->get_scale().x, 1.6f, 1e-3f) << "the head pops when lit";
    frames(40);
    EXPECT_NEAR(cue->_head->get_scale().x, 1.0f, 1e-3f) << "and springs back within 0.5 s";
    cue->set_lit(false);
    expect_colour(cue->_lamp_mat->albedo_color, CuePoint::UNLIT_COL, "unlit again");
}

// ------------------------------------------------------------------ dig spot

TEST_F(Objects, DigSpotMustBeFoundBeforeABassDropDigsIt) {
    DigSpot* d = place(DigSpot::make(entry(R"({"type": "dig", "id": "D1", "pos": [0, 0]})")));
    EXPECT_EQ(d->get_name(), "Dig_D1");
    EXPECT_TRUE(d->is_in_group("slammable") && d->is_in_group("dig_target"));
    int dug = 0;
    d->dug.connect(d, [&](DigSpot*) { ++dug; });

    // Lands dead centre, so distance cannot be the reason for the refusal.
    EXPECT_FALSE(d->on_slam(Vec3(0.0f), SLAM_R)) << "not found yet";
    EXPECT_FALSE(d->_x->is_visible());
    d->sniff(Vec3(3.05f, 0.0f, 0.0f));
    EXPECT_FALSE(d->found) << "beyond 3 m";
    d->sniff(Vec3(0.0f, 2.0f, 2.2f));
    // The point is sqrt(2² + 2.2²) = 2.97 m away, just inside the limit.
    EXPECT_TRUE(d->found) << "within 3 m, measured in 3D";
    EXPECT_TRUE(d->_x->is_visible());
    EXPECT_NEAR(d->_patch_mat->albedo_color.a, 0.9f, 1e-5f);

    // Reach: slam radius + 1.3 m, straight-line.
    EXPECT_FALSE(d->on_slam(Vec3(0.0f, 3.0f, 2.0f), SLAM_R));
    // The slam above lands sqrt(3² + 2²) = 3.606 m away, just past the 3.604 m reach, though only
    // 2 m away when measured flat. It fails only because height counts here, unlike for the
    // switch.
    EXPECT_EQ(dug, 0);
    EXPECT_TRUE(d->on_slam(Vec3(3.5f, 0.0f, 0.0f), SLAM_R));
    EXPECT_TRUE(d->done);
    EXPECT_EQ(dug, 1);
    EXPECT_FALSE(d->_x->is_visible());
    EXPECT_NEAR(d->_patch_mat->albedo_color.a, 0.95f, 1e-5f);
    EXPECT_FALSE(d->on_slam(Vec3(0.0f), SLAM_R)) << "dug once";
    d->sniff(Vec3(0.0f));
    // Neither another slam nor another sniff may report a second dig once the spot is done.
    EXPECT_EQ(dug, 1);
    EXPECT_NEAR(glm::distance(d->target_point(), Vec3(0.0f, 0.5f, 0.0f)), 0.0f, 1e-5f);
}

}  // namespace
