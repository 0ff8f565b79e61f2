// The kit's prop builders: the pieces (and so the draws) each one is made of, what each draws
// from the generator, and the size-driven edge cases (awnings, fences, freight cars, arms).
#include "dress/dress_kit.h"

#include "engine/io/random_number_generator.h"
#include "engine/render/label_3d.h"
#include "engine/render/light_3d.h"
#include "engine/render/mesh_instance_3d.h"
#include "engine/render/multi_mesh.h"
#include "engine/scene/node3d.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using namespace eng;

namespace {

// Holds the kit's prop builders to exact results: how many mesh pieces a prop has, where key parts
// sit, and how many numbers it takes from the random generator. The draw counts matter because
// builders share one generator, so a single extra draw shifts what every later prop looks like.
// Tests compare generator states through draws_since() and walk node trees through count(). The
// fixture empties the kit's static caches before and after each test, so no test sees materials or
// meshes left by another.
struct Props : ::testing::Test {
    void SetUp() override { DressKit::clear_caches(); }
    void TearDown() override { DressKit::clear_caches(); }
};

// Counts the node itself as well as everything below it, and dynamic_cast also matches classes
// derived from T. The node must not be null, because its children are read without a check.
template <class T>
int count(Node* n) {
    int k = dynamic_cast<T*>(n) ? 1 : 0;
    for (Node* c : n->get_children()) k += count<T>(c);
    return k;
}
int meshes(Node* n) { return count<MeshInstance3D>(n); }

// How many draws a generator has made since `from`, by replaying its sequence.
int draws_since(const RandomNumberGenerator& from, const RandomNumberGenerator& now) {
    RandomNumberGenerator r = from;
    // Steps a copy forward until its state matches, so equal states give 0 and neither argument
    // changes. The limit stops the search when the two generators are not on the same sequence:
    // after 10000 comparisons the answer is -1, which no expected count equals.
    for (int i = 0; i < 10000; ++i) {
        if (r.get_state() == now.get_state()) return i;
        r.randi();
    }
    return -1;
}

}  // namespace

TEST_F(Props, PieceCountsOfEveryBuilder) {
    RandomNumberGenerator rng(99);
    struct Case {
        const char* name;
        std::unique_ptr<Node> node;
        int meshes;
    };
    // The checks after the loop pick rows by position: 0 and 1 are the cars, 2 the street light, 5
    // the barber pole, 7 the water tank and 10 the studio desk. Add new rows at the end, or those
    // indices point at other props. The rows expecting 0 still need a real, empty node, since
    // count() reads its children.
    Case cases[] = {
        {"car", std::unique_ptr<Node>(DressKit::car(Color::html("3a86ff"))), 17},
        {"car with plate", std::unique_ptr<Node>(DressKit::car(Color::html("c3202e"), "VANTO")), 18},
        {"street light", std::unique_ptr<Node>(DressKit::street_light()), 4},
        {"tree", std::unique_ptr<Node>(DressKit::tree(rng)), 5},
        {"cassette", std::unique_ptr<Node>(DressKit::cassette()), 5},
        {"barber pole", std::unique_ptr<Node>(DressKit::barber_pole()), 11},
        {"goal post", std::unique_ptr<Node>(DressKit::goal_post()), 4},
        {"water tank", std::unique_ptr<Node>(DressKit::water_tank(3, 9)), 2},
        {"telescope mic", std::unique_ptr<Node>(DressKit::telescope_mic()), 11},
        {"couch", std::unique_ptr<Node>(DressKit::couch(Color::html("9b5de5"))), 4},
        {"studio desk", std::unique_ptr<Node>(DressKit::studio_desk()), 16},
        {"record crate", std::unique_ptr<Node>(DressKit::record_crate()), 6},
        {"poster", std::unique_ptr<Node>(DressKit::poster("ZEN", "99", Color::html("ffcf3a"), Color::html("c3202e"))), 1},
        {"storm icon", std::unique_ptr<Node>(DressKit::weather_icon("storm", 1.5)), 2},
        {"snow icon", std::unique_ptr<Node>(DressKit::weather_icon("snow", 1.5)), 11},
        {"fog icon", std::unique_ptr<Node>(DressKit::weather_icon("fog", 1.5)), 4},
        {"sunshower icon", std::unique_ptr<Node>(DressKit::weather_icon("sunshower", 1.5)), 7},
        {"sand icon", std::unique_ptr<Node>(DressKit::weather_icon("sand", 1.5)), 2},
        {"sun icon", std::unique_ptr<Node>(DressKit::weather_icon("sun", 1.5)), 9},
        {"eclipse icon", std::unique_ptr<Node>(DressKit::weather_icon("eclipse", 1.5)), 2},
        {"rain icon (none)", std::unique_ptr<Node>(DressKit::weather_icon("rain", 1.5)), 0},
        {"awning 2 m", std::unique_ptr<Node>(DressKit::awning(2.0, Color::html("e63946"))), 2},
        {"awning 0.5 m", std::unique_ptr<Node>(DressKit::awning(0.5, Color::html("e63946"))), 0},
    };
    for (const Case& c : cases) EXPECT_EQ(meshes(c.node.get()), c.meshes) << c.name;
    // Texts and lights where the builders say.
    EXPECT_EQ(count<Label3D>(cases[1].node.get()), 1);
    EXPECT_EQ(count<Label3D>(cases[0].node.get()), 0);
    EXPECT_EQ(count<OmniLight3D>(cases[2].node.get()), 1);
    EXPECT_EQ(count<Label3D>(cases[7].node.get()), 2);
    EXPECT_EQ(count<OmniLight3D>(cases[10].node.get()), 1);
    EXPECT_NE(cases[5].node->find_child("Spin", false), nullptr);
}

TEST_F(Props, CarPlateSitsAtTheBack) {
    std::unique_ptr<Node3D> car(DressKit::car(Color::html("c3202e"), "VANTO"));
    auto* plate = dynamic_cast<Label3D*>(car->find_child("Plate"));
    ASSERT_NE(plate, nullptr);
    EXPECT_EQ(plate->text, "VANTO");
    EXPECT_GT(plate->get_position().z, 2.0f);
}

TEST_F(Props, TreeAndTreeBatchDrawTheSameCrowns) {
    RandomNumberGenerator a(7), b(7);
    // The copy keeps the starting state, because tree() moves a itself forward.
    RandomNumberGenerator a0 = a;
    std::unique_ptr<Node3D> tree(DressKit::tree(a, 1.0));
    EXPECT_EQ(draws_since(a0, a), 17);
    // One identity transform at scale 1 puts the batch's instances in the same space as the single
    // tree's children, so their positions compare directly. Equal end states then show that both
    // builders drew equally often.
    std::unique_ptr<Node3D> batch(DressKit::tree_batch({Transform3D()}, {1.0}, b));
    EXPECT_EQ(a.get_state(), b.get_state());
    ASSERT_EQ(batch->get_children().size(), 4u);
    // The four balls of the tree are the instances of one crown batch.
    std::vector<Vec3> balls;
    for (Node* c : tree->get_children())
        if (auto* mi = dynamic_cast<MeshInstance3D*>(c); mi && std::dynamic_pointer_cast<SphereMesh>(mi->mesh))
            balls.push_back(mi->get_position());
    ASSERT_EQ(balls.size(), 4u);
    int with = 0;
    // Child 0 is not a crown batch, so the search starts at 1. The three crown batches are
    // alternatives: the one chosen for this tree holds its four balls in the same order as the
    // tree's children, and the other two are empty.
    for (size_t p = 1; p < 4; ++p) {
        auto* mm = dynamic_cast<MultiMeshInstance3D*>(batch->get_children()[p]);
        ASSERT_NE(mm, nullptr);
        if (mm->multimesh->get_instance_count() == 0) continue;
        ++with;
        ASSERT_EQ(mm->multimesh->get_instance_count(), 4);
        for (int i = 0; i < 4; ++i) EXPECT_LT(glm::distance(mm->multimesh->get_instance_transform(i).origin, balls[size_t(i)]), 1e-4f);
    }
    EXPECT_EQ(with, 1);
}

TEST_F(Props, FencesRunAlongTheirLongSide) {
    struct Case {
        Vec3 size;
        int posts;
        bool along_x;
    } cases[] = {{{6, 8, 0.2f}, 3, true}, {{0.2f, 8, 10}, 4, false}, {{2, 8, 0.2f}, 2, true}};
    for (const Case& c : cases) {
        std::unique_ptr<Node3D> f(DressKit::security_fence(c.size));
        std::vector<Vec3> posts;
        for (Node* n : f->get_children())
            if (auto* mi = dynamic_cast<MeshInstance3D*>(n); mi && std::dynamic_pointer_cast<CylinderMesh>(mi->mesh))
                posts.push_back(mi->get_position());
        // Posts are recognised by their cylinder mesh, so the rail and wires must not be cylinders
        // or this count breaks. The order of children matters too, as the first and last posts are
        // taken for the two ends: a 6 long fence has them at -3 and 3.
        ASSERT_EQ(int(posts.size()), c.posts);
        float len = std::max(c.size.x, c.size.z);
        Vec3 first = posts.front(), last = posts.back();
        EXPECT_NEAR(c.along_x ? first.x : first.z, -len / 2, 1e-5f);
        EXPECT_NEAR(c.along_x ? last.x : last.z, len / 2, 1e-5f);
        EXPECT_EQ(meshes(f.get()), 1 + c.posts + 1 + 3);  // panel, posts, rail, three wires
    }
}

TEST_F(Props, RideLooksAndTheirDraws) {
    RandomNumberGenerator rng(99);
    RandomNumberGenerator before = rng;
    std::unique_ptr<Node3D> vanto(DressKit::ride_look("vanto", {2, 1.5f, 4.5f}, rng));
    // This look draws nothing, which the count of 1 for the car below also relies on, since it is
    // measured from the same starting copy.
    EXPECT_EQ(rng.get_state(), before.get_state());
    EXPECT_EQ(vanto->get_name(), "Look");
    std::unique_ptr<Node3D> car(DressKit::ride_look("car", {2, 1.5f, 4.5f}, rng));
    EXPECT_EQ(draws_since(before, rng), 1);
    // The car is lowered by half the ride's height, 1.5 / 2 = 0.75. If the first child has another
    // name the expression yields 0, which fails the check instead of skipping it.
    EXPECT_NEAR(car->get_children()[0]->get_name() == "Car" ? static_cast<Node3D*>(car->get_children()[0])->get_position().y : 0, -0.75f, 1e-5f);

    std::unique_ptr<Node3D> freight(DressKit::ride_look("freight", {3, 2.5f, 8}, rng));
    EXPECT_EQ(meshes(freight.get()), 1 + 2 + 5);  // body, two bogies, 8 / 1.6 ribs
    std::unique_ptr<Node3D> short_car(DressKit::ride_look("freight", {3, 2.5f, 1.5f}, rng));
    // A length of 1.5 is less than one rib spacing of 1.6, so no rib fits and only the body and
    // two bogies remain.
    EXPECT_EQ(meshes(short_car.get()), 3);
    std::unique_ptr<Node3D> arm(DressKit::ride_look("arm", {8, 0.5f, 1}, rng));
    EXPECT_EQ(meshes(arm.get()), 3 + 6 + 2);
    std::unique_ptr<Node3D> narrow(DressKit::ride_look("arm", {1, 0.5f, 1}, rng));
    EXPECT_EQ(meshes(narrow.get()), 3 + 0 + 2);
    std::unique_ptr<Node3D> bus(DressKit::ride_look("bus", {3, 3, 10}, rng));
    EXPECT_EQ(meshes(bus.get()), 1 + 2 * (6 + 1 + 2) + 1);
    std::unique_ptr<Node3D> lift(DressKit::ride_look("lift", {3, 0.5f, 2}, rng));
    EXPECT_EQ(meshes(lift.get()), 1 + 2 + 1 + 1 + 2);

    // A fresh copy is needed here because the looks built since the first snapshot may have moved
    // the generator. An unknown ride name must draw nothing and give one box of the asked size.
    RandomNumberGenerator quiet = rng;
    std::unique_ptr<Node3D> odd(DressKit::ride_look("hovercraft", {4, 0.5f, 4}, rng));
    EXPECT_EQ(rng.get_state(), quiet.get_state());
    ASSERT_EQ(meshes(odd.get()), 1);
    auto* box = dynamic_cast<MeshInstance3D*>(odd->get_children()[0]);
    auto bm = std::dynamic_pointer_cast<BoxMesh>(box->mesh);
    ASSERT_TRUE(bm);
    EXPECT_EQ(bm->size, Vec3(4, 0.5f, 4));
}

TEST_F(Props, StarfieldCoversTheSkyAboveTheHorizon) {
    RandomNumberGenerator rng(99);
    std::unique_ptr<MultiMeshInstance3D> stars(DressKit::starfield(rng));
    const MultiMesh& mm = *stars->multimesh;
    ASSERT_EQ(mm.get_instance_count(), 900);
    int big = 0;
    for (int i = 0; i < 900; ++i) {
        Transform3D t = mm.get_instance_transform(i);
        EXPECT_NEAR(glm::length(t.origin), 700.0f, 0.01f);
        // The lowest star allowed has a sine of 0.05, a height of 35 on the 700 radius. Comparing
        // angles with a small slack absorbs float rounding at that edge.
        EXPECT_GE(std::asin(t.origin.y / 700.0f), std::asin(0.05f) - 1e-4f);
        if (t.basis[0][0] > 1.6f + 1e-4f) ++big;
    }
    // The share of big stars is random, so it is bounded and not exact: 11 to 49 of the 900 pass.
    EXPECT_GT(big, 10);
    EXPECT_LT(big, 50);
}

TEST_F(Props, PuddleDrawsScaleThenTurn) {
    RandomNumberGenerator rng(5), check(5);
    std::unique_ptr<MeshInstance3D> p(DressKit::puddle(rng));
    // The second generator has the same seed and repeats the builder's draws. Declarators run left
    // to right, so sx takes the first number and sz the second. The ranges differ, so swapping the
    // two draws in the builder would show up here.
    float sx = float(check.randf_range(1.0, 3.2)), sz = float(check.randf_range(0.7, 2.0));
    EXPECT_NEAR(p->get_scale().x, sx, 1e-5f);
    EXPECT_NEAR(p->get_scale().z, sz, 1e-5f);
    EXPECT_EQ(draws_since(RandomNumberGenerator(5), rng), 3);
}

TEST_F(Props, ArtPanelOfAMissingPictureIsNothing) {
    size_t before = DressKit::_cache.size();
    // A failed lookup returns null, which callers have to expect, and leaves no empty entry in the
    // cache.
    EXPECT_EQ(DressKit::art_panel("no/such/picture", 2.0), nullptr);
    EXPECT_EQ(DressKit::_cache.size(), before);
}
