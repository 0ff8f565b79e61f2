// Trigger areas: enters and exits reported after each tick (by the tree's own hook), on
// teleports and on monitoring switched on with a body inside, and safe against handlers that
// free areas or bodies or switch monitoring while the reports run.
#include "physics_fixture.h"

#include <string>
#include <vector>

using namespace physics_test;

namespace {

struct Areas : PhysicsWorld {
    std::vector<std::string> log;

    Area3D* touch(const Vec3& at, float radius = 1.0f, const std::string& name = "Touch") {
        auto* a = new Area3D(name);
        a->add_shape(std::make_shared<SphereShape3D>(radius));
        a->set_collision_layer(0);  // itself not detectable
        a->set_collision_mask(1);
        a->set_position(at);
        scene->add_child(a);
        a->body_entered.connect([this, a](Node3D* b) { log.push_back("enter " + a->get_name() + " " + b->get_name()); });
        a->body_exited.connect([this, a](Node3D* b) { log.push_back("exit " + a->get_name() + " " + b->get_name()); });
        return a;
    }
    CharacterBody3D* body(const Vec3& at) {
        auto* c = hero(at);
        c->set_name("Hero");
        return c;
    }
};

TEST_F(Areas, TeleportInAndOutReportsEnterThenExit) {
    auto* a = touch({10, 1, 0});
    auto* c = body({0, 0, 0});
    tick();
    EXPECT_TRUE(log.empty());
    c->set_global_position({10, 0.5f, 0});
    EXPECT_TRUE(log.empty());  // reported after the tick, not at the move
    tick();
    EXPECT_EQ(log, (std::vector<std::string>{"enter Touch Hero"}));
    ASSERT_EQ(a->get_overlapping_bodies().size(), 1u);
    EXPECT_EQ(a->get_overlapping_bodies()[0], c);
    tick(3);
    EXPECT_EQ(log.size(), 1u);  // staying inside is no new entry
    c->set_global_position({0, 0, 0});
    tick();
    EXPECT_EQ(log, (std::vector<std::string>{"enter Touch Hero", "exit Touch Hero"}));
    EXPECT_FALSE(a->overlaps_body(c));
}

TEST_F(Areas, ReportsBodiesThatMoveInDuringTheTick) {
    auto* a = touch({3, 0.3f, 0}, 0.5f);
    auto* ground = box({20, 1, 20}, {0, -0.5f, 0});
    ground->set_name("Ground");
    tick();
    EXPECT_EQ(log, (std::vector<std::string>{"enter Touch Ground"}));  // static bodies count too
    log.clear();
    auto* c = body({0, 0.005f, 0});
    every_tick([&](double) {
        c->velocity = {6, -0.5f, 0};
        c->move_and_slide();
    });
    tick(60);
    EXPECT_EQ(log, (std::vector<std::string>{"enter Touch Hero", "exit Touch Hero"}));
    EXPECT_EQ(a->get_overlapping_bodies(), (std::vector<Node3D*>{ground}));
}

TEST_F(Areas, MonitoringSwitchedOnWithABodyInsideReportsAnEntry) {
    auto* a = touch({0, 1, 0});
    a->set_monitoring(false);  // a hidden pickup
    body({0, 0.5f, 0});
    tick(2);
    EXPECT_TRUE(log.empty());
    a->set_monitoring(true);  // revealed while the hero stands in it
    tick();
    EXPECT_EQ(log, (std::vector<std::string>{"enter Touch Hero"}));
    a->set_monitoring(false);
    tick();
    EXPECT_EQ(log.back(), "exit Touch Hero");
    EXPECT_TRUE(a->get_overlapping_bodies().empty());
    a->set_monitoring(true);
    tick();
    EXPECT_EQ(log.back(), "enter Touch Hero");
}

TEST_F(Areas, OnlyWatchedLayersAndLiveBodiesCount) {
    auto* a = touch({0, 1, 0});
    auto* c = body({0, 0.5f, 0});
    c->set_collision_layer(2);
    tick();
    EXPECT_TRUE(log.empty());
    c->set_collision_layer(1);
    tick();
    EXPECT_EQ(log.size(), 1u);
    // A body switched off (no layer) is gone from the area at the next report.
    c->set_collision_layer(0);
    tick();
    EXPECT_EQ(log.back(), "exit Touch Hero");
    c->set_collision_layer(1);
    tick();
    // A body freed while inside is simply dropped: there is no node left to report.
    Node::free_now(c);
    tick();
    EXPECT_EQ(log.back(), "enter Touch Hero");
    EXPECT_TRUE(a->get_overlapping_bodies().empty());
}

TEST_F(Areas, HandlersMayFreeAreasAndSwitchMonitoring) {
    auto* first = touch({0, 1, 0}, 1.0f, "First");
    auto* second = touch({0, 1, 0}, 1.0f, "Second");
    auto* third = touch({0, 1, 0}, 1.0f, "Third");
    // Collecting a pickup: the first handler frees the second area at once and switches the
    // third off; the third area's report still runs safely.
    first->body_entered.connect([&](Node3D*) {
        Node::free_now(second);
        third->set_monitoring(false);
    });
    // Deferred switch-off of an area freed before the end of the frame touches nothing.
    third->body_entered.connect([&](Node3D*) {});
    body({0, 0.5f, 0});
    tick();
    EXPECT_EQ(log, (std::vector<std::string>{"enter First Hero"}));
    WeakRef<Area3D> w(first);
    first->call_deferred([w] {
        if (auto* a = w.get()) a->set_monitoring(false);
    });
    first->queue_free();
    tick();
    EXPECT_FALSE(w.get());
}

TEST_F(Areas, AreasAddedDuringReportsWaitForTheNextTick) {
    auto* a = touch({0, 1, 0}, 1.0f, "First");
    Area3D* later = nullptr;
    a->body_entered.connect([&](Node3D*) {
        if (!later) later = touch({0, 1, 0}, 1.0f, "Later");
    });
    body({0, 0.5f, 0});
    tick();
    EXPECT_EQ(log, (std::vector<std::string>{"enter First Hero"}));
    tick();
    EXPECT_EQ(log, (std::vector<std::string>{"enter First Hero", "enter Later Hero"}));
}

TEST_F(Areas, NoReportsWhilePausedAndManualFlush) {
    auto* a = touch({0, 1, 0});
    auto* c = body({5, 0, 0});
    tick();
    tree.set_pause(true);
    c->set_global_position({0, 0.5f, 0});
    tick(3);
    EXPECT_TRUE(log.empty());
    tree.set_pause(false);
    tick();
    EXPECT_EQ(log.size(), 1u);
    // The app may flush by itself as well; a second flush with no change reports nothing.
    c->set_global_position({5, 0, 0});
    space().flush();
    space().flush();
    EXPECT_EQ(log.back(), "exit Touch Hero");
    EXPECT_EQ(log.size(), 2u);
    (void)a;
}

TEST_F(Areas, RaysSeeAreasOnlyWhenAskedAndOnlyOnALayer) {
    auto* a = touch({0, 0, 5});
    EXPECT_FALSE(space().intersect_ray({0, 0, 0}, {0, 0, 10}, {}, kAllLayers, true));  // layer 0
    a->set_collision_layer(4);
    EXPECT_FALSE(space().intersect_ray({0, 0, 0}, {0, 0, 10}));
    RayResult r = space().intersect_ray({0, 0, 0}, {0, 0, 10}, {}, kAllLayers, true);
    ASSERT_TRUE(r);
    EXPECT_EQ(r.collider, a);
    EXPECT_NEAR(r.position.z, 4.0f, 1e-3f);
}

TEST_F(Areas, SceneReloadTearsDownQuietly) {
    touch({0, 1, 0});
    body({0, 0.5f, 0});
    tick();
    ASSERT_EQ(log.size(), 1u);
    auto* fresh = new Node3D("Scene");
    tree.set_current_scene(fresh);  // frees the old scene, areas and bodies together
    scene = fresh;
    tick();
    EXPECT_EQ(log.size(), 1u);
    EXPECT_EQ(space().get_object_count(), 0);
    // Deleted outright while in the tree: gone from the space, no report, nothing dangling.
    auto* a = touch({0, 1, 0});
    auto* c = body({0, 0.5f, 0});
    tick();
    delete c;
    delete a;
    tick();
    EXPECT_EQ(space().get_object_count(), 0);
    EXPECT_FALSE(space().intersect_ray({0, 5, 0}, {0, -5, 0}));
}

}  // namespace

namespace {

// Areas are tested again only when something near them changed: every change that can alter
// what an area overlaps must still be seen, with no body moving at all.
TEST_F(Areas, AnAreaThatMovedSeesABodyComeToItsNewPlace) {
    auto* a = touch({0, 0, 0});
    auto* h = body({20, 0, 0});
    tick(2);
    h->set_global_position({21, 0, 0});  // far off, but the area looks where it stands
    tick();
    a->set_position({10, 0, 0});
    tick();
    h->set_global_position({20, 0, 0});
    tick();
    EXPECT_TRUE(log.empty());
    h->set_global_position({10, 0, 0});
    tick();
    EXPECT_EQ(log, (std::vector<std::string>{"enter Touch Hero"}));
}

TEST_F(Areas, ChangesOtherThanABodyMovingAreStillSeen) {
    struct Case {
        const char* what;
        std::function<void(Area3D*, StaticBody3D*, Ref<BoxShape3D>)> change;
    };
    const Case cases[] = {
        {"area moves onto the box", [](Area3D* a, StaticBody3D*, Ref<BoxShape3D>) { a->set_position({0, 0, 0}); }},
        {"box shape grows into the area",
         [](Area3D*, StaticBody3D*, Ref<BoxShape3D> s) { s->set_size({14, 1, 1}); }},
        {"area mask starts watching the box's layer",
         [](Area3D* a, StaticBody3D* b, Ref<BoxShape3D>) {
             a->set_collision_mask(2);
             b->set_collision_layer(2);
             a->set_position({0, 0, 0});
         }},
    };
    for (const Case& c : cases) {
        log.clear();
        auto* a = touch({6, 0, 0}, 0.5f);
        auto shape = std::make_shared<BoxShape3D>(Vec3(1, 1, 1));
        auto* b = new StaticBody3D();
        b->set_name("Box");
        b->add_shape(shape);
        b->set_collision_mask(0);
        scene->add_child(b);
        auto* far = body({200, 0, 200});  // moving far away must change nothing here
        every_tick([far](double) { far->set_global_position(far->get_global_position() + Vec3(0.1f, 0, 0)); });
        tick(2);
        EXPECT_TRUE(log.empty()) << c.what;
        c.change(a, b, shape);
        tick();
        EXPECT_EQ(log, (std::vector<std::string>{"enter Touch Box"})) << c.what;
        EXPECT_TRUE(a->overlaps_body(b)) << c.what;
        a->set_collision_mask(4);  // no longer watched: it leaves without moving
        tick();
        EXPECT_EQ(log.back(), "exit Touch Box") << c.what;
        for (Node* n : scene->get_children()) n->queue_free();
        tick();
    }
}

}  // namespace
