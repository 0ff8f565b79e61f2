// A routine stops for good once its owner is queued for deletion (or an ancestor is) or has
// left the tree, whatever it waits on, and those waiting for it hear that it ended.
#include "engine/task/task.h"
#include "engine/task/timer.h"
#include "engine/task/tween.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

using namespace eng;

namespace {

struct OwnerTest : ::testing::Test {
    SceneTree tree;
    void frame() {
        tree.physics_tick(1.0 / 60);
        tree.process_frame(1.0 / 60);
        tree.end_frame();
    }
};

enum class Wait { TICK, FRAME, SECONDS, SIGNAL, TWEEN, ROUTINE };

// Waits once in the given way, then counts each step after it.
Task wait_then_count(Wait how, Node* owner, Signal<>& sig, TaskRef other, int& after) {
    switch (how) {
        case Wait::TICK: co_await next_tick(); break;
        case Wait::FRAME: co_await next_frame(); break;
        case Wait::SECONDS: co_await seconds(0.05); break;
        case Wait::SIGNAL: co_await wait_for(sig); break;
        case Wait::TWEEN: {
            auto tw = create_tween(*owner->get_tree());  // a tree tween: it outlives the owner
            tw->tween_interval(0.05);
            co_await wait_for(tw);
            break;
        }
        case Wait::ROUTINE: co_await other; break;
    }
    ++after;
    co_await next_tick();
    ++after;
}

Task forever() {
    for (;;) co_await next_tick();
}

Task ticks(int n) {
    for (int i = 0; i < n; ++i) co_await next_tick();
}

}  // namespace

// The same routine, ended four ways, for each kind of wait: the wake-up arrives after the
// owner's end was decided but before the end-of-frame free (or with no free at all).
TEST_F(OwnerTest, NoWaitResumesAfterTheOwnerIsGoing) {
    struct Ending {
        const char* name;
        std::function<void(Node* parent, Node* owner)> end;
    };
    const Ending endings[] = {
        {"owner queued", [](Node*, Node* o) { o->queue_free(); }},
        {"parent queued", [](Node* p, Node*) { p->queue_free(); }},
        {"owner removed", [](Node* p, Node* o) { p->remove_child(o); }},
        {"parent removed", [](Node* p, Node*) { p->get_parent()->remove_child(p); }},
    };
    const Wait waits[] = {Wait::TICK, Wait::FRAME, Wait::SECONDS, Wait::SIGNAL, Wait::TWEEN, Wait::ROUTINE};
    for (const Ending& e : endings)
        for (Wait w : waits) {
            SCOPED_TRACE(std::string(e.name) + ", wait " + std::to_string(int(w)));
            auto* parent = tree.get_root()->add<Node>("Parent");
            auto* owner = parent->add<Node>("Owner");
            auto* keeper = tree.get_root()->add<Node>("Keeper");
            WeakRef<Node> pw(parent), ow(owner);
            Signal<> sig;
            TaskRef other = start(keeper, ticks(2));
            int after = 0;
            TaskRef ref = start(owner, wait_then_count(w, owner, sig, other, after));
            bool heard = false;
            auto listen = [](TaskRef r, bool& h) -> Task {
                co_await r;
                h = true;
            };
            start(keeper, listen(ref, heard));
            e.end(parent, owner);
            sig.emit();  // in the same frame as the end
            for (int i = 0; i < 8; ++i) frame();
            EXPECT_EQ(after, 0);
            EXPECT_TRUE(ref.is_done());
            EXPECT_TRUE(heard) << "a waiter of the ended routine is told";
            if (Node* p = pw.get()) {
                if (!p->is_inside_tree()) {
                    delete p;
                } else {
                    if (Node* o = ow.get(); o && !o->is_inside_tree()) delete o;
                    p->queue_free();
                }
            }
            keeper->queue_free();
            frame();
        }
    EXPECT_TRUE(Node::orphan_nodes().empty());
}

// A nested routine that ends its owner and returns without waiting does not run its caller on.
TEST_F(OwnerTest, CallerStopsWhenANestedRoutineEndsTheOwner) {
    auto* owner = tree.get_root()->add<Node>("Owner");
    int steps = 0;
    auto inner = [](Node* o) -> Task {
        o->queue_free();
        co_return;
    };
    auto outer = [](Node* o, int& s, decltype(inner) in) -> Task {
        ++s;
        co_await in(o);
        ++s;
    };
    TaskRef ref = start(owner, outer(owner, steps, inner));
    EXPECT_EQ(steps, 1);
    frame();
    EXPECT_EQ(steps, 1);
    EXPECT_TRUE(ref.is_done());
}

// Starting on a dying owner runs nothing; a node that was never in a tree still runs its own.
TEST_F(OwnerTest, StartOnADyingOwnerAndOnAnOrphan) {
    auto* dying = tree.get_root()->add<Node>("Dying");
    dying->queue_free();
    int ran = 0;
    auto count = [](int& r) -> Task {
        ++r;
        co_return;
    };
    EXPECT_TRUE(start(dying, count(ran)).is_done());
    EXPECT_EQ(ran, 0);
    frame();

    Node orphan("Orphan");
    int after = 0;
    auto later = [](int& a) -> Task {
        co_await next_tick();
        ++a;
    };
    TaskRef r = start(&orphan, later(after));
    frame();
    EXPECT_EQ(after, 1);
    EXPECT_TRUE(r.is_done());
}

// Moving a node within one frame keeps its routines; a tick spent out of the tree ends them,
// even when the node is added again later.
TEST_F(OwnerTest, ReparentKeepsRoutinesATickOutsideEndsThem) {
    auto* a = tree.get_root()->add<Node>("A");
    auto* b = tree.get_root()->add<Node>("B");
    auto* owner = a->add<Node>("Owner");
    TaskRef ref = start(owner, forever());
    frame();
    owner->reparent(b);
    frame();
    EXPECT_TRUE(ref.is_running());
    b->remove_child(owner);
    frame();
    a->add_child(owner);
    frame();
    EXPECT_TRUE(ref.is_done());
}
