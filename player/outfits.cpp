// The outfit table and `wear`. Player 2's outfit is not kept here: it lives with the co-op
// node and is never saved in the profile.
#include "player/outfits.h"

#include "core/game.h"
#include "player/qz5_player.h"
#include "player/qz5_visual.h"

const std::array<Outfit, 5> Outfits::LIST = {{
    {"bucket", "Paisley Bucket Hat", "The all-rounder: no special power."},
    {"durag", "Black Durag", "Wave Runner: runs 20% faster."},
    {"cans", "Halo Cans",
     "Headphones: Journal Entries and the pieces you hunt for (like VANTO's parts) shine a beam of light within 35 m."},
    {"crown", "Zen 99 Crown", "Royal Float: hold Jump while falling to float down slowly."},
    {"gold", "Gold Paisley Bucket Hat", "Golden Touch: CDs count double and fly to you from 5 m."},
}};

std::string Outfits::current() {
    Game* g = Game::instance();
    if (!g || !g->data.is_object()) return LIST[0].id;
    auto it = g->data.find("outfit");
    if (it == g->data.end() || it->is_null()) return LIST[0].id;
    return it->is_string() ? it->get<std::string>() : it->dump();
}

const Outfit& Outfits::info(const std::string& id) {
    for (const Outfit& o : LIST)
        if (o.id == id) return o;
    return LIST[0];
}

void Outfits::wear(const std::string& id, QZ5Player* player, QZ5Visual* vis) {
    if (Game* g = Game::instance()) {
        g->data["outfit"] = id;
        g->save();  // a failed write is ignored, as every profile write is
    }
    if (player) {
        // Powers never stack: each outfit sets both fields from scratch.
        player->speed_mult = id == "durag" ? DURAG_SPEED : 1.0;
        player->can_float = id == "crown";
    }
    if (vis) vis->set_hat(id);
}
