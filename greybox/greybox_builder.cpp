#include "greybox/greybox_builder.h"

// The grey box is built in later steps of the world runtime; until then a map loads empty.
void GreyboxBuilder::build(const Map& data) { ghost_style = data.text("ghost_style", ""); }
void GreyboxBuilder::build_markers(const Map&) {}
void GreyboxBuilder::set_ghosts(bool, double) {}
void GreyboxBuilder::set_beat(int) {}
void GreyboxBuilder::set_calm(bool) {}
