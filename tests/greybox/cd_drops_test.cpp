// CDs on a small world made in code: trails laid on the ground under their points, burst
// rings, cell keys, the chain pitch, counts and the stored tally, and the taken keys that a
// rebuilt world removes again.
#include "greybox/cd_drops.h"

#include "core/game.h"
#include "engine/input/input.h"
#include "engine/io/paths.h"
#include "engine/physics/area3d.h"
#include "engine/render/mesh_instance_3d.h"
#include "engine/scene/scene_tree.h"
#include "greybox/greybox_builder.h"
#include "greybox/greybox_main.h"
#include "greybox/ghost_run.h"
#include "player/coop.h"
#include "player/qz5_player.h"

#include "tests/support/idle_main.h"
#include "tests/support/temp_home.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using eng::Json;
using eng::Vec3;

namespace {

// One frame at 60 Hz. Both the physics tick and the process step get it, so the 30 frames that the
// burst tests run come to half a second.
constexpr double DT = 1.0 / 60.0;
// Where start() parks the hero: inside the lot, which runs from -40 to 40, but more than 45 m from
// the trails and bursts, so no CD is picked up before a test moves the hero.
const Vec3 AWAY(-35.0f, 0.05f, -35.0f);

// ------------------------------------------------------------------ pure arithmetic

TEST(CdKeys, CellsAreHalfAMetreAcrossAndThreeMetresHigh) {
    // Each coordinate is divided by its cell size and rounded to the nearest whole number, so
    // cells are centred on multiples of 0.5 m and 3 m. For example, 0.24 / 0.5 = 0.48 gives 0,
    // while 0.25 / 0.5 = 0.5 already gives 1.
    struct Case {
        Vec3 at;
        CdKey key;
    } cases[] = {
        {{0.0f, 0.0f, 0.0f}, {0, 0, 0}},
        {{0.24f, 1.49f, -0.24f}, {0, 0, 0}},
        {{0.25f, 1.5f, -0.25f}, {1, 1, -1}},  // halves away from zero
        {{-0.25f, -1.5f, 0.75f}, {-1, -1, 2}},
        {{10.0f, 2.9f, 3.1f}, {20, 1, 6}},
        {{-90.0f, 399.0f, 60.0f}, {-180, 133, 120}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CdDrops::key(c.at), c.key) << c.at.x << "," << c.at.y << "," << c.at.z;
    }
    // This text is the form kept in _taken and in resume records, so a changed separator or axis
    // order would stop saved keys from matching.
    EXPECT_EQ(CdDrops::key({-0.25f, -1.5f, 0.75f}).text(), "-1,-1,2");
}

TEST(CdTrails, SegmentsAreCutIntoStepsOfAtMostTheSpacing) {
    using Pts = std::vector<std::pair<double, double>>;
    // Each segment gets equal steps, as few as the limit allows. 12 m in four steps shows that 3 m
    // is allowed, and 10 m in four shows that 3.33 m is not. The corner case adds two steps per 5
    // m segment to one starting CD, 1 + 2 + 2 = 5, so the shared corner is laid once.
    struct Case {
        const char* name;
        Pts pts;
        size_t cds;
        double gap;  // between the first two, 0 when not checked
    } cases[] = {
        {"10 m", {{0, 0}, {10, 0}}, 5, 2.5},
        {"12 m", {{0, 0}, {0, 12}}, 5, 3.0},
        {"2 m", {{0, 0}, {2, 0}}, 2, 2.0},
        {"one point", {{4, 4}}, 1, 0},
        {"no points", {}, 0, 0},
        {"a corner", {{0, 0}, {5, 0}, {5, 5}}, 5, 2.5},
        {"a repeated point", {{1, 1}, {1, 1}}, 2, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Pts got = CdDrops::trail(c.pts);
        ASSERT_EQ(got.size(), c.cds);
        // front() and back() on an empty vector are undefined, so the case without points must
        // stop here.
        if (c.cds == 0) continue;
        EXPECT_EQ(got.back(), c.pts.back()) << "the last point is laid";
        EXPECT_EQ(got.front(), c.pts.front());
        if (c.gap > 0) {
            EXPECT_NEAR(std::hypot(got[1].first - got[0].first, got[1].second - got[0].second), c.gap, 1e-9);
        }
    }
}

TEST(CdTrails, MalformedPointsAreSkipped) {
    // An entry needs at least two numbers: [3], "x" and null drop out, while [4, 5, 6] stays with
    // its third number ignored.
    Json path = Json::parse(R"({"kind": "drops", "pts": [[1, 2], [3], "x", [4, 5, 6], null]})");
    auto pts = CdDrops::path_points(path);
    ASSERT_EQ(pts.size(), 2u);
    EXPECT_EQ(pts[1], std::make_pair(4.0, 5.0));
    EXPECT_TRUE(CdDrops::path_points(Json::parse(R"({"kind": "drops"})")).empty());
}

TEST(CdChain, QuickPickupsRaiseThePitchToATopAndAGapStartsAgain) {
    int chain = 0;
    // With last at 0 and now at 100000 the first pickup comes after a long gap, so it starts at
    // chain 0 and plain pitch 1.0.
    int64_t last = 0, now = 100000;
    std::vector<double> pitches;
    for (int i = 0; i < 12; ++i, now += 500) {
        chain = CdDrops::next_chain(chain, last, now);
        last = now;
        pitches.push_back(CdDrops::chain_pitch(chain));
    }
    // Pickup i has chain i, so i = 10 gives 1.0 + 0.6 = 1.6. The twelfth would reach 1.66 without
    // the cap and must stay at 1.6.
    for (int i = 0; i < 11; ++i) EXPECT_NEAR(pitches[size_t(i)], 1.0 + 0.06 * i, 1e-12) << i;
    EXPECT_NEAR(pitches[11], 1.6, 1e-12);
    EXPECT_EQ(CdDrops::next_chain(5, 1000, 1899), 6);
    EXPECT_EQ(CdDrops::next_chain(5, 1000, 1900), 0) << "900 ms is already a gap";
}

// ------------------------------------------------------------------ on a world

// A lot at height 0, a 2 m block, and a roof 5-6 m up over open ground.
const char* const WORLD = R"({
    "id": "t_cd", "title": "Test Town: CDs",
    "areas": [{"id": "ground", "kind": "lot", "rect": [-40, -40, 80, 80]}],
    "blocks": [
        {"rect": [19, -2, 12, 4], "h": 2},
        {"kind": "roof", "rect": [0, 18, 10, 4], "y": 5, "h": 1}
    ],
    "paths": [
        {"kind": "drops", "pts": [[0, 0], [10, 0]]},
        {"kind": "drops", "pts": [[20, 0], [30, 0]]},
        {"kind": "drops", "pts": [[5, 20]], "y": 0},
        {"kind": "drops", "pts": [[5, 20]]},
        {"kind": "drops", "pts": []},
        {"kind": "patrol", "pts": [[0, 30], [10, 30]]}
    ]
})";

// Fixture for a whole world with a fake clock and recorded callbacks. A test calls start(), then
// lays CDs with _place_drops() or spawn_drops(), and picks them up through _on_touch() or by
// moving the hero with take().
struct Cds : TempHome {
    std::unique_ptr<Game> game;
    eng::SceneTree tree;
    // Plain pointers into the scene held by the tree; nothing here deletes them. A second start()
    // points both at the new world, so pointers saved from the old one must not be used
    // afterwards.
    IdleMain* main = nullptr;
    QZ5Player* hero = nullptr;
    int64_t now_ms = 100000;
    int heals = 0;
    // Each count passed to _drops_changed, in call order, so a test can check the number of calls
    // as well as the values.
    std::vector<int> told;

    void SetUp() override {
        TempHome::SetUp();
        game = std::make_unique<Game>("t_cd");
        for (const std::string& a : GreyboxMain::MT_ACTIONS) eng::Input::singleton().map().add_action(a, 0.2f);
    }
    void TearDown() override {
        // Teardown runs in the reverse order of setup: the world goes while the game still exists,
        // and the game goes before its temporary home.
        tree.set_current_scene(nullptr);
        game.reset();
        TempHome::TearDown();
    }

    // Builds the world but lays no CDs. now_ms, heals and told carry over when a test calls it
    // again.
    void start(const char* json = WORLD) {
        main = new IdleMain();
        tree.set_current_scene(main);
        main->map_id = "t_cd";
        main->data = MapData::from_json(Json::parse(json), "t_cd");
        main->builder = std::make_unique<GreyboxBuilder>(main);
        main->builder->build(main->data);
        hero = main->add<QZ5Player>();
        main->player = hero;
        hero->teleport(AWAY);
        // These callbacks capture the fixture, and the clock moves only when a test changes
        // now_ms, so pitch chains do not depend on how fast the test runs.
        main->_ms_clock = [this] { return now_ms; };
        main->_heal = [this](int n) { heals += n; };
        main->_drops_changed = [this](int n) { told.push_back(n); };
        frame();  // bodies settle into the space
        main->_ready_done = true;
    }
    // One full frame. Taken CDs are freed in end_frame(), so a raw pointer to one is dead once
    // this returns.
    void frame() {
        tree.physics_tick(DT);
        tree.process_frame(DT);
        tree.end_frame();
    }
    // Tests index this list by laying order, so all[5] is the first CD over the block. It is a
    // snapshot and does not follow later pickups.
    std::vector<eng::Area3D*> cds() {
        std::vector<eng::Area3D*> out;
        for (eng::Node* n : tree.get_nodes_in_group("drop"))
            if (auto* a = dynamic_cast<eng::Area3D*>(n)) out.push_back(a);
        return out;
    }
    int count() const { return main->counts["drop"].get<int>(); }
    int total() const { return main->totals["drop"].get<int>(); }
    // CDs float 0.9 m above the ground, so subtracting that stands the hero on the ground under
    // one. The frame then lets physics find the overlap, instead of the test calling _on_touch().
    void take(eng::Area3D* cd) {
        hero->teleport(cd->get_global_position() - Vec3(0.0f, 0.9f, 0.0f));
        frame();
    }
};

TEST_F(Cds, TrailsLieOnTheGroundUnderTheirPoints) {
    start();
    main->_place_drops();
    auto all = cds();
    // 5 on the lot, 5 over the block, 1 under the roof, 1 on the roof; none for the empty path
    // or the patrol.
    ASSERT_EQ(all.size(), 12u);
    EXPECT_EQ(total(), 12);
    for (int i = 0; i < 5; ++i) {
        EXPECT_NEAR(glm::distance(all[size_t(i)]->get_global_position(), Vec3(2.5f * i, 0.9f, 0.0f)), 0.0f, 1e-3f) << i;
    }
    // The block's top is at 2 m, plus the 0.9 m float.
    for (int i = 5; i < 10; ++i) EXPECT_NEAR(all[size_t(i)]->get_global_position().y, 2.9f, 1e-3f) << i;
    EXPECT_NEAR(all[10]->get_global_position().y, 0.9f, 1e-3f) << "a low path finds the floor, not the roof";
    // The roof starts at 5 m and is 1 m thick, so its top is at 6 m and the CD floats at 6.9 m.
    EXPECT_NEAR(all[11]->get_global_position().y, 6.9f, 1e-3f) << "the default probe lands on the roof";

    // The node: mesh second, the kit's materials, label colours cycling every seven.
    eng::Area3D* first = all[0];
    EXPECT_TRUE(first->get_meta("drop", false).as_bool(false));
    ASSERT_EQ(first->get_child_count(), 2);
    auto* mesh = dynamic_cast<eng::MeshInstance3D*>(first->get_child(1));
    ASSERT_NE(mesh, nullptr);
    // all[7] is the third CD of the second trail, so matching all[0] shows that the colour cycle
    // runs on across paths and does not restart with each one.
    EXPECT_EQ(mesh->get_surface_override_material(1), dynamic_cast<eng::MeshInstance3D*>(all[7]->get_child(1))->get_surface_override_material(1));
    EXPECT_NE(mesh->get_surface_override_material(1), dynamic_cast<eng::MeshInstance3D*>(all[1]->get_child(1))->get_surface_override_material(1));
    EXPECT_EQ(mesh->get_surface_override_material(0), dynamic_cast<eng::MeshInstance3D*>(all[1]->get_child(1))->get_surface_override_material(0));
}

TEST_F(Cds, NothingUnderAProbeGivesHeightZero) {
    start();
    EXPECT_DOUBLE_EQ(main->_ground_at(500.0, 500.0), 0.0);
    EXPECT_NEAR(main->_ground_at(25.0, 0.0), 2.0, 1e-3);
    // The hero standing on the spot is not the ground.
    hero->teleport(Vec3(25.0f, 2.0f, 0.0f));
    // Physics must take in the hero's new place first, or the probe below would not be tested
    // against a body standing there.
    frame();
    EXPECT_NEAR(main->_ground_at(25.0, 0.0), 2.0, 1e-3);
}

TEST_F(Cds, ABurstRingsItsPointAndLandsOnTheGround) {
    start();
    main->spawn_drops(Vec3(0.0f, 5.0f, 0.0f), 8);
    main->spawn_drops(Vec3(0.0f, 5.0f, 0.0f), 0);
    auto all = cds();
    ASSERT_EQ(all.size(), 8u);
    EXPECT_EQ(total(), 8);
    EXPECT_NEAR(glm::distance(all[0]->get_global_position(), Vec3(0.0f, 5.0f, 0.0f)), 0.0f, 1e-4f) << "made at the point";
    for (int i = 0; i < 30; ++i) frame();
    // The first CD of a ring goes along +x, at the full radius of 1.6 m.
    EXPECT_NEAR(glm::distance(all[0]->get_global_position(), Vec3(1.6f, 0.9f, 0.0f)), 0.0f, 1e-3f);
    for (eng::Area3D* cd : all) {
        Vec3 p = cd->get_global_position();
        EXPECT_NEAR(p.y, 0.9f, 1e-3f);
        EXPECT_NEAR(std::hypot(p.x, p.z), 1.6f, 1e-3f);
    }
}

TEST_F(Cds, TakingCdsChainsThePitchCountsAndStoresTheTally) {
    start();
    main->spawn_drops(Vec3(0.0f, 0.5f, 0.0f), 12);
    for (int i = 0; i < 30; ++i) frame();
    auto all = cds();
    ASSERT_EQ(all.size(), 12u);
    // The raw pointers in all dangle once the frame below frees the taken CDs; weak references
    // turn empty instead.
    std::vector<eng::WeakRef<eng::Area3D>> refs(all.begin(), all.end());

    // No frame runs inside this loop, so time passes only through now_ms, and steps of 500 ms keep
    // the chain going.
    for (int i = 0; i < 11; ++i) {
        main->_on_touch(hero, refs[size_t(i)].get());
        EXPECT_NEAR(main->_cd_pitch, 1.0 + 0.06 * i, 1e-9) << i;
        EXPECT_EQ(count(), i + 1);
        EXPECT_EQ(told.back(), i + 1);
        now_ms += 500;
        if (i == 8) {
            EXPECT_EQ(game->data["drops"].value("T_CD", 0), 0) << "9 is not stored";
        }
        if (i == 9) {
            EXPECT_EQ(game->data["drops"].value("T_CD", 0), 10) << "a multiple of 10 is stored";
        }
    }
    EXPECT_EQ(heals, 11);
    frame();
    EXPECT_FALSE(refs[0]) << "a taken CD is freed at the end of the frame";
    EXPECT_EQ(cds().size(), 1u);
    // Twelve even steps round a 1.6 m ring put neighbours about 0.83 m apart, more than the 0.71 m
    // diagonal of a cell, so no two share a key.
    EXPECT_EQ(main->_taken.size(), 11u) << "each landing cell is its own key";

    // The loop already added 500 ms after its last pickup.
    now_ms += 400;  // 900 ms after the last: a new chain
    main->_on_touch(hero, refs[11].get());
    EXPECT_DOUBLE_EQ(main->_cd_pitch, 1.0);
    EXPECT_EQ(count(), 12);
    EXPECT_EQ(game->data["drops"].value("T_CD", 0), 12) << "the last CD of the world stores the tally";
}

TEST_F(Cds, AWalkInCollectsAndBothHeroesInOneTickCountOnce) {
    start();
    main->_place_drops();
    auto all = cds();
    eng::WeakRef<eng::Area3D> cd(all[1]);
    // Player 2 as the game brings them in: through Coop, wired by the world start.
    main->_step_ghost_coop();
    main->ghost->set_physics_process(false);
    main->coop->join(1, true);
    QZ5Player* p2 = main->coop->p2.get();
    ASSERT_TRUE(p2);
    // Both heroes are placed before any frame runs, so take() shows physics both overlaps in the
    // same tick.
    p2->teleport(cd->get_global_position() - Vec3(0.3f, 0.9f, 0.0f));
    take(cd.get());
    EXPECT_EQ(count(), 1);
    EXPECT_EQ(heals, 1);
    EXPECT_FALSE(cd);
    EXPECT_EQ(main->_taken.size(), 1u);
    // Laid at (2.5, 0.9, 0): 2.5 / 0.5 = 5, and 0.9 / 3 = 0.3 rounds to 0.
    EXPECT_TRUE(main->_taken.contains("5,0,0"));
}

TEST_F(Cds, TheGoldOutfitCountsTwiceAndNineGoesToElevenUnstored) {
    start();
    main->_place_drops();
    game->data["outfit"] = "gold";
    auto all = cds();
    for (int i = 0; i < 9; ++i) {
        main->counts["drop"] = i;
        // With false a CD counts once even in the gold outfit: the last call goes from 8 to 9.
        main->_collect_drop(all[size_t(i)], false);
    }
    EXPECT_EQ(count(), 9);
    main->_on_touch(hero, all[9]);
    EXPECT_EQ(count(), 11);
    EXPECT_EQ(game->data["drops"].value("T_CD", 0), 0);
    // Two left: the gold pickups step past the total of 12, and the last one stores anyway.
    main->_on_touch(hero, all[10]);
    // The count runs 11, 13, 15 and never equals 12, so a store that waited for count and total to
    // match would miss the end.
    main->_on_touch(hero, all[11]);
    EXPECT_EQ(count(), 15);
    EXPECT_EQ(game->data["drops"].value("T_CD", 0), 15);
}

TEST_F(Cds, AMagnetPulledCdIsKeyedWhereItWasLaid) {
    start();
    main->_place_drops();
    eng::Area3D* cd = cds()[2];  // laid at (5, 0.9, 0)
    // The cell here would be 15,1,2. A rebuilt world lays the CD at its old place again, so only
    // the laid key, 10,0,0, can find it.
    cd->set_global_position(Vec3(7.3f, 1.9f, 1.2f));
    main->_on_touch(hero, cd);
    EXPECT_TRUE(main->_taken.contains("10,0,0"));
    EXPECT_EQ(main->_taken.size(), 1u);
}

TEST_F(Cds, AResumeRecordRemovesItsTakenCdsAndRestoresTheCount) {
    start();
    main->_place_drops();
    // The braced list is complete before the first touch, so all three indexes refer to the full
    // set of twelve.
    for (eng::Area3D* cd : {cds()[0], cds()[3], cds()[11]}) main->_on_touch(hero, cd);
    frame();
    // The record must be built before start() replaces main, as it copies the keys out of the old
    // world.
    Json record = {{"map", "t_cd"}, {"taken", main->_taken}, {"drop", 3}};
    const int made = total();

    // The rebuilt world lays its trails again, then reads the record.
    start();
    told.clear();
    main->_place_drops();
    ASSERT_EQ(cds().size(), 12u);
    main->_resume_drops(record);
    EXPECT_EQ(cds().size(), 9u) << "taken CDs leave the group at once";
    frame();
    EXPECT_EQ(cds().size(), 9u);
    EXPECT_EQ(count(), 3);
    EXPECT_EQ(total(), made) << "removed CDs were made";
    EXPECT_EQ(told, std::vector<int>{3});
    EXPECT_EQ(main->_taken, record["taken"]);
    for (eng::Area3D* cd : cds()) EXPECT_FALSE(record["taken"].contains(main->_drop_key(cd->get_global_position())));

    // A record without keys or count changes nothing but the count.
    main->_resume_drops(Json::object());
    EXPECT_EQ(cds().size(), 9u);
    EXPECT_EQ(count(), 0);
}

}  // namespace
