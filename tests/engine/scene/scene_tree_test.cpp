// The tree's semantics that the game's start-up, rules and self-tests rely on.
#include "engine/scene/node3d.h"
#include "engine/scene/scene_tree.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

using namespace eng;

namespace {

// Steps a SceneTree by hand and checks when and in what order it acts on its nodes. Logged nodes
// append "name:event" to the vector g_log points at, which the fixture sets to its own log while a
// test runs. Tests drive the tree with physics_tick, process_frame and end_frame; queued frees,
// deferred calls and scene changes wait for the last of these. The Node3D tests at the end need no
// log: they read transforms, visibility and move notices straight from nodes they build
// themselves.
std::vector<std::string>* g_log = nullptr;

struct Logged : Node {
    explicit Logged(std::string n) : Node(std::move(n)) {}
    void log(const char* what) {
        // The fixture's tree is destroyed after TearDown has cleared g_log, so a node that leaves
        // the tree that late finds null here and logs nothing.
        if (g_log) g_log->push_back(get_name() + ":" + what);
    }
    void _enter_tree() override { log("enter"); }
    void _ready() override { log("ready"); }
    void _exit_tree() override { log("exit"); }
    void _process(double) override { log("process"); }
    void _physics_process(double) override { log("physics"); }
};

struct SceneTreeTest : ::testing::Test {
    // Declared before the tree, so it is destroyed after it and outlives the nodes that write to
    // it.
    std::vector<std::string> log;
    SceneTree tree;
    void SetUp() override { g_log = &log; }
    void TearDown() override { g_log = nullptr; }
    void frame() {
        tree.physics_tick(1.0 / 60);
        tree.process_frame(1.0 / 60);
        tree.end_frame();
    }
};

}  // namespace

TEST_F(SceneTreeTest, EnterTopDownReadyBottomUpAndAtOnce) {
    auto* a = new Logged("A");
    a->add_child(new Logged("B"));
    a->get_child(0)->add_child(new Logged("C"));
    // B and C already hang below A, so this one call brings in the whole branch. No tick follows
    // before the check, which means both the enter and the ready pass have to finish inside
    // add_child.
    tree.get_root()->add_child(a);
    EXPECT_EQ(log, (std::vector<std::string>{"A:enter", "B:enter", "C:enter", "C:ready", "B:ready", "A:ready"}));
    EXPECT_TRUE(a->is_node_ready());
}

TEST_F(SceneTreeTest, CallbacksRunInPreOrderAndNewNodesWaitForTheNextPass) {
    struct Adder : Logged {
        using Logged::Logged;
        void _physics_process(double d) override {
            Logged::_physics_process(d);
            // The child count is 0 in the first tick and 1 afterwards, so Late is added once and
            // the second tick shows a settled tree.
            if (get_child_count() == 0) add_child(new Logged("Late"));
        }
    };
    auto* a = new Adder("A");
    tree.get_root()->add_child(a);
    // B comes after A among the siblings. Its entry landing behind Late:ready shows that Late
    // entered in the middle of A's callback, not once the pass was over.
    a->get_parent()->add_child(new Logged("B"));
    log.clear();
    tree.physics_tick(1.0 / 60);
    // Late entered and got ready inside the tick, but only processes from the next pass.
    EXPECT_EQ(log, (std::vector<std::string>{"A:physics", "Late:enter", "Late:ready", "B:physics"}));
    log.clear();
    tree.physics_tick(1.0 / 60);
    EXPECT_EQ(log, (std::vector<std::string>{"A:physics", "Late:physics", "B:physics"}));
}

TEST_F(SceneTreeTest, QueueFreeWaitsForTheEndOfTheFrameAndWeakRefsSeeIt) {
    auto* a = tree.get_root()->add<Logged>("A");
    WeakRef<Logged> w(a);
    a->queue_free();
    a->queue_free();  // twice is harmless
    // Queuing leaves the node alive, so pointers to it stay usable for the rest of the frame.
    EXPECT_EQ(w.get(), a);
    tree.end_frame();
    EXPECT_EQ(w.get(), nullptr);
    EXPECT_EQ(log.back(), "A:exit");  // the derived exit ran: the node left the tree whole
}

// Taken off the tree in the frame the tree ends (a world left, a menu closed at exit): the
// queue is the node's only owner, and the tree's end frees it.
TEST(SceneTreeEnd, FreesNodesQueuedOffTheTree) {
    // Declared outside the block so that they can still be asked once the tree is gone.
    WeakRef<Node> off, child, on;
    {
        SceneTree tree;
        Node* a = tree.get_root()->add<Node>("A");
        // Never queued itself: it has to go down with its parent.
        child = a->add<Node>("Child");
        tree.get_root()->remove_child(a);
        a->queue_free();
        off = a;
        on = tree.get_root()->add<Node>("B");
        // The block ends with no end_frame, so emptying the queue is left to the tree's
        // destructor, both for this node and for the one already removed.
        on.get()->queue_free();
    }
    EXPECT_EQ(off.get(), nullptr);
    EXPECT_EQ(child.get(), nullptr);
    EXPECT_EQ(on.get(), nullptr);
}

// The second node of a name gets the suffix 2 and the third gets 3, with nothing in between. A
// prefix search therefore still finds the whole family, while an exact name picks out one member.
TEST_F(SceneTreeTest, SiblingNamesStayUniqueKeepingThePrefix) {
    Node* root = tree.get_root();
    auto* a = root->add<Node>("Rail yard");
    auto* b = root->add<Node>("Rail yard");
    auto* c = root->add<Node>("Rail yard");
    EXPECT_EQ(a->get_name(), "Rail yard");
    EXPECT_EQ(b->get_name(), "Rail yard2");
    EXPECT_EQ(c->get_name(), "Rail yard3");
    EXPECT_EQ(root->find_children_with_prefix("Rail yard").size(), 3u);
    EXPECT_EQ(root->get_node("Rail yard2"), b);
}

TEST_F(SceneTreeTest, PauseModes) {
    struct Counter : Node {
        int n = 0;
        void _process(double) override { ++n; }
    };
    Node* root = tree.get_root();
    auto* inherit = root->add<Counter>();
    auto* always_parent = root->add<Node>();
    always_parent->set_process_mode(Node::PROCESS_MODE_ALWAYS);
    // Sets no mode of its own, so it runs by its parent's.
    auto* under_always = always_parent->add<Counter>();
    auto* when_paused = root->add<Counter>();
    when_paused->set_process_mode(Node::PROCESS_MODE_WHEN_PAUSED);
    auto* disabled = root->add<Counter>();
    disabled->set_process_mode(Node::PROCESS_MODE_DISABLED);

    // One frame runs unpaused and two paused. That gives the inheriting node 1 + 0, the one under
    // the always-running parent 1 + 2, the paused-only one 0 + 2 and the disabled one 0.
    tree.process_frame(0.016);
    tree.set_pause(true);
    tree.process_frame(0.016);
    tree.process_frame(0.016);
    EXPECT_EQ(inherit->n, 1);
    EXPECT_EQ(under_always->n, 3);
    EXPECT_EQ(when_paused->n, 2);
    EXPECT_EQ(disabled->n, 0);
}

TEST_F(SceneTreeTest, GroupsKeepInsertionOrderAndForgetLeavers) {
    Node* root = tree.get_root();
    auto* a = new Node("a");
    a->add_to_group("hittable");  // before entering: registered when it enters
    auto* b = root->add<Node>("b");
    b->add_to_group("hittable");
    // a joined the group first but enters the tree after b, and the group lists nodes in the order
    // the tree registered them, so b comes first.
    root->add_child(a);
    auto nodes = tree.get_nodes_in_group("hittable");
    ASSERT_EQ(nodes.size(), 2u);
    EXPECT_EQ(nodes[0], b);
    EXPECT_EQ(nodes[1], a);
    // Leaving the tree takes b off the tree's list while b itself remembers its group. Nobody owns
    // b from here on, hence the delete at the end.
    root->remove_child(b);
    EXPECT_EQ(tree.get_nodes_in_group("hittable").size(), 1u);
    EXPECT_TRUE(b->is_in_group("hittable"));
    delete b;
}

TEST_F(SceneTreeTest, SignalsDropTargetsThatWereFreed) {
    Signal<int> sig;
    auto* t = tree.get_root()->add<Node>();
    int got = 0, untargeted = 0;
    // Passing t ties this connection to the node's life. The first emit gives both sums 2; by the
    // second, t has been freed, so got stays at 2 and untargeted reaches 2 + 3 = 5.
    sig.connect(t, [&](int v) { got += v; });
    sig.connect([&](int v) { untargeted += v; });
    sig.emit(2);
    t->queue_free();
    tree.end_frame();
    sig.emit(3);
    EXPECT_EQ(got, 2);
    EXPECT_EQ(untargeted, 5);
    EXPECT_EQ(sig.connection_count(), 1);
}

TEST_F(SceneTreeTest, DeferredCallsRunAtEndOfFrameAndSkipFreedOwners) {
    auto* a = tree.get_root()->add<Node>();
    int calls = 0;
    a->call_deferred([&] { ++calls; });
    // The outer call counts nothing; the inner one does, and it joins the queue while end_frame is
    // working through it. A total of 2 needs that same end_frame to run it too.
    tree.call_deferred([&] { tree.call_deferred([&] { ++calls; }); });  // queued by a deferred call
    auto* b = tree.get_root()->add<Node>();
    // Adds 100 so that running it by mistake would stand out from the two expected steps.
    b->call_deferred([&] { calls += 100; });
    Node::free_now(b);
    EXPECT_EQ(calls, 0);
    tree.end_frame();
    EXPECT_EQ(calls, 2);
}

TEST_F(SceneTreeTest, MetadataHoldsSharedEntriesAndNodeHandles) {
    auto entry = std::make_shared<Json>(Json{{"id", "t1"}, {"type", "tape"}});
    auto* a = tree.get_root()->add<Node>();
    auto* b = tree.get_root()->add<Node>();
    a->set_meta("marker", entry);
    b->set_meta("label", a);
    // Changes the entry through the test's own pointer. The node sees "t2" because its metadata
    // shares the object instead of holding a copy.
    entry->at("id") = "t2";
    EXPECT_EQ(a->get_meta("marker").as_json()["id"], "t2");
    EXPECT_EQ(a->get_meta("marker").as_entry(), entry);
    EXPECT_EQ(b->get_meta("label").as_node(), a);
    EXPECT_TRUE(a->get_meta("missing").is_nil());
    Node::free_now(a);
    // Node metadata does not keep the node alive: once a is freed, the handle reads as null.
    EXPECT_EQ(b->get_meta("label").as_node(), nullptr);
}

TEST_F(SceneTreeTest, OrphansAreListedUntilAddedOrFreed) {
    // The list spans more than this tree, so the test compares against a starting count and not
    // against zero.
    size_t before = Node::orphan_nodes().size();
    auto* lone = new Node("lone");
    EXPECT_EQ(Node::orphan_nodes().size(), before + 1);
    tree.get_root()->add_child(lone);
    EXPECT_EQ(Node::orphan_nodes().size(), before);
    tree.get_root()->remove_child(lone);
    EXPECT_EQ(Node::orphan_nodes().size(), before + 1);
    delete lone;
    EXPECT_EQ(Node::orphan_nodes().size(), before);
}

TEST_F(SceneTreeTest, SceneChangesCoalesceAtTheEndOfTheFrame) {
    // Counts factory runs and also numbers the scene names, so the log tells the old world from
    // the new.
    int made = 0;
    tree.register_scene("world", [&] {
        ++made;
        return new Logged("World" + std::to_string(made));
    });
    ASSERT_TRUE(tree.change_scene("world"));
    tree.end_frame();
    ASSERT_NE(tree.get_current_scene(), nullptr);
    WeakRef<> first(tree.get_current_scene());
    log.clear();
    // Two requests in one frame must build one scene: made goes from 1 to 2, not to 3.
    tree.reload_current_scene();
    tree.reload_current_scene();
    EXPECT_TRUE(first);  // nothing happens before the end of the frame
    tree.end_frame();
    EXPECT_EQ(made, 2);
    EXPECT_FALSE(first);
    // The old scene left entirely before the new one was made.
    EXPECT_EQ(log, (std::vector<std::string>{"World1:exit", "World2:enter", "World2:ready"}));
    EXPECT_FALSE(tree.change_scene("nowhere"));
}

TEST(Node3DTest, GlobalTransformsFollowParentsAndTopLevel) {
    SceneTree tree;
    auto* p = tree.get_root()->add<Node3D>();
    auto* c = p->add<Node3D>();
    p->set_position({1, 0, 0});
    // The quarter turn takes c's local (0, 0, -1) to (-1, 0, 0); adding p's (1, 0, 0) lands it on
    // the origin.
    p->rotate_y(3.14159265f / 2);
    c->set_position({0, 0, -1});
    Vec3 g = c->get_global_position();
    EXPECT_NEAR(g.x, 0.0f, 1e-5);
    EXPECT_NEAR(g.z, 0.0f, 1e-5);
    c->set_global_position({5, 5, 5});
    EXPECT_NEAR(glm::length(c->get_global_position() - Vec3(5, 5, 5)), 0.0f, 1e-5);
    // Switching keeps the global position c has at that moment, and later moves of p no longer
    // reach it.
    c->set_as_top_level(true);
    p->set_position({10, 0, 0});
    EXPECT_NEAR(glm::length(c->get_global_position() - Vec3(5, 5, 5)), 0.0f, 1e-5);

    // Top level cuts c off from its parent's transform but not from its visibility, and c's own
    // flag stays set.
    p->set_visible(false);
    EXPECT_FALSE(c->is_visible_in_tree());
    EXPECT_TRUE(c->is_visible());
}

// Moves of an ancestor that is dirty already skip the walk below it, except for the nodes
// that asked for notices: they hear every move, however deep, and however the tree changes.
TEST(Node3DTest, NoticesReachEveryListenerBelowAMovingNode) {
    struct Listener : Node3D {
        int heard = 0;
        void _transform_changed() override { ++heard; }
    };
    SceneTree tree;
    auto* p = tree.get_root()->add<Node3D>();
    auto* mid = p->add<Node3D>();
    auto* deep = mid->add<Listener>();
    auto* quiet = p->add<Listener>();  // no notices asked for yet
    deep->set_notify_transform(true);
    for (int i = 0; i < 3; ++i) p->set_position({float(i), 0, 0});  // nothing read between
    EXPECT_EQ(deep->heard, 3);
    EXPECT_EQ(quiet->heard, 0);
    EXPECT_NEAR(deep->get_global_position().x, 2.0f, 1e-6);

    quiet->set_notify_transform(true);  // asked for later
    auto* late = mid->add<Listener>();  // came later
    late->set_notify_transform(true);
    p->set_position({7, 0, 0});
    EXPECT_EQ(quiet->heard, 1);
    EXPECT_EQ(late->heard, 1);
    EXPECT_EQ(deep->heard, 4);
    mid->set_as_top_level(true);  // the walk stops above it now
    // Taken after the switch to top level, so a notice sent by the switch itself would not upset
    // the comparison.
    const int before = deep->heard;
    p->set_position({8, 0, 0});
    EXPECT_EQ(deep->heard, before);
    // quiet hangs directly from p, outside mid's branch, so it hears this move as well: 1 + 1.
    EXPECT_EQ(quiet->heard, 2);
}

TEST(Node3DTest, ANodeAddedUnderAMovedParentReadsThroughIt) {
    SceneTree tree;
    auto* p = tree.get_root()->add<Node3D>();
    p->set_position({5, 0, 0});
    auto* c = new Node3D();
    c->set_position({0, 1, 0});
    // Reads the global position first, so that a result worked out without a parent would show up
    // if it survived add_child.
    EXPECT_EQ(c->get_global_position(), Vec3(0, 1, 0));  // read while it has no parent
    p->add_child(c);
    EXPECT_EQ(c->get_global_position(), Vec3(5, 1, 0));
    p->set_position({6, 0, 0});
    p->set_position({7, 0, 0});
    EXPECT_EQ(c->get_global_position(), Vec3(7, 1, 0));
}

TEST(Node3DTest, EulerScaleRoundTripAndYawConvention) {
    Node3D n;
    n.set_rotation({0.3f, -1.2f, 0.1f});
    // Three different scales and three nonzero angles, so the rotation comes back right only if
    // scale is separated from it on each axis.
    n.set_scale({2, 3, 4});
    Vec3 r = n.get_rotation(), s = n.get_scale();
    EXPECT_NEAR(r.x, 0.3f, 1e-4);
    EXPECT_NEAR(r.y, -1.2f, 1e-4);
    EXPECT_NEAR(r.z, 0.1f, 1e-4);
    EXPECT_NEAR(s.y, 3.0f, 1e-4);
    // yaw 0 faces -z; a node turned by yaw faces yaw_forward(yaw)
    for (float yaw : {0.0f, 1.0f, -2.5f}) {
        Vec3 f = yaw_forward(yaw);
        EXPECT_NEAR(yaw_toward(f), yaw, 1e-5);
        Mat3 b = basis_from_euler({0, yaw, 0});
        // The third column is where local +z ends up, so its negative is the way the node faces.
        Vec3 facing = -b[2];
        EXPECT_NEAR(glm::length(facing - f), 0.0f, 1e-5);
    }
}
