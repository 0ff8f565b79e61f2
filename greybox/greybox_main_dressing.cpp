// The world dressing's places in the start-up: the hub's fountain plaza and the dressing pass
// over the grey box. Both run synchronously, before the hero exists.
#include "greybox/greybox_main.h"

#include "dress/fountain.h"

// Start-up step "fountain" (maps with `fountain`).
void GreyboxMain::_fill_fountain() {
    fountain = new Fountain();
    fountain->build(this);
}

// Start-up step "dressing" (maps with `dress_zones`, without --nodress): the dresser dresses
// the built world here once it exists.
void GreyboxMain::_dress_streets() {}
