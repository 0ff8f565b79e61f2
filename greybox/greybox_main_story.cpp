// The story's places in the start-up: the prologue, the hub's ending check and the one set
// piece a session opens with (opening flight, prologue, prologue outro, first-visit intro or
// mission fly-in). Each starts and runs on by itself; start-up does not wait for it.
#include "greybox/greybox_main.h"

#include "core/game.h"

// The prologue house is played as the prologue (not by a test's own start on "home").
bool GreyboxMain::_prologue_wanted() const {
    // The prologue comes with the story screens; until then the house is a plain map.
    return false;
}

// Start-up step "prologue": creates the prologue and sets it up with the controller.
void GreyboxMain::_make_prologue() {}

// Start-up step "ending check" (hub, not a test session).
void GreyboxMain::_ending_check() {}

// Set piece "opening": the opening flight, then the prologue.
void GreyboxMain::_play_opening_flight() {}

// Set piece "prologue": runs the prologue made by the "prologue" step.
void GreyboxMain::_run_prologue() {}

// Set piece "outro": the prologue's outro on the hub.
void GreyboxMain::_play_outro() { prologue_outro = false; }

// Set piece "intro": the first visit of a world with an `intro`; sets "intro_<map id>".
void GreyboxMain::_play_intro() {}

// Set piece "fly-in": the mission's camera flight from its `cam`.
void GreyboxMain::_play_fly_in() {}
