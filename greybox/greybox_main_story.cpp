// The story's places in the start-up: the prologue, the hub's ending check and the one set
// piece a session opens with (opening flight, prologue, prologue outro, first-visit intro or
// mission fly-in). Each starts and runs on by itself; start-up does not wait for it.
#include "greybox/greybox_main.h"

#include "core/game.h"

// Start-up step "ending check" (hub, not a test session).
void GreyboxMain::_ending_check() {}

// Set piece "opening": the opening flight, then the prologue.
void GreyboxMain::_play_opening_flight() {}

// Set piece "outro": the prologue's outro on the hub.
void GreyboxMain::_play_outro() { prologue_outro = false; }

// Set piece "intro": the first visit of a world with an `intro`; sets "intro_<map id>".
void GreyboxMain::_play_intro() {}

// Set piece "fly-in": the mission's camera flight from its `cam`.
void GreyboxMain::_play_fly_in() {}
