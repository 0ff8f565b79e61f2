// The prologue's places in the start-up: whether the house plays it, the "prologue" step that
// makes it, the set piece that runs it, and the end of its skip test on the hub.
#include "greybox/greybox_main.h"

#include "engine/scene/scene_tree.h"
#include "selftest/self_test_lines.h"
#include "story/prologue.h"

#include <cmath>

bool GreyboxMain::_prologue_wanted() const { return map_id == "home" && Prologue::wanted(*this); }

// Start-up step "prologue": creates the prologue and sets it up with the controller.
void GreyboxMain::_make_prologue() {
    prologue = add<Prologue>();
    prologue->setup(this);
    // The bot and the prologue's own test runs end by themselves; a hang fails in simulated time.
    for (const char* key : {"prologue-bot", "prologue-skiptest", "walkin-test"})
        if (has_arg(key) && tests) {
            static int64_t used = 0;
            eng::start(prologue, SelfTestLines::watchdog(*prologue, "PROLOGUE",
                                                    (int64_t)std::llround(tests->prologue_budget_s() * 60.0), used));
            break;
        }
}

// Set piece "prologue" (and the end of "opening"): a new game walks in from the front door first.
void GreyboxMain::_run_prologue() { eng::start(this, _prologue_routine(_set_piece == "opening")); }

// The prologue owns its parts, so they end with it (it frees itself when it is done).
eng::Task GreyboxMain::_prologue_routine(bool walk_in_first) {
    eng::WeakRef<Prologue> p(prologue);
    if (walk_in_first && p) co_await eng::start(p.get(), p->walk_in());
    if (!p) co_return;
    co_await eng::start(p.get(), p->run());
}

void GreyboxMain::_prologue_skiptest_end() {
    SelfTestLines::print(SelfTestLines::format("PROLOGUE SKIPTEST hub loaded outro=%s", SelfTestLines::yes(_set_piece == "outro")));
    if (eng::SceneTree* tree = get_tree()) tree->quit(0);
}
