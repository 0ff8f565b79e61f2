// The world dressing's places in the start-up: the hub's fountain plaza and the dressing pass
// over the grey box. Both run synchronously, before the hero exists.
#include "greybox/greybox_main.h"

#include "dress/fountain.h"
#include "dress/world_dresser.h"

// Start-up step "fountain" (maps with `fountain`).
void GreyboxMain::_fill_fountain() {
    fountain = world_root()->add<Fountain>();
    fountain->build(this);
}

// Start-up step "dressing" (maps with `dress_zones`, without --nodress): one pass over the
// built grey box; the controller keeps the dresser until the scene reloads.
void GreyboxMain::_dress_streets() {
    dresser = std::make_unique<WorldDresser>();
    dresser->dress(this);
}
