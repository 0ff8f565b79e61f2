// Track names over the tape markers: built once from the map, faded by the hero's distance.
#include "ui/area_names.h"

#include "core/game.h"
#include "core/ui_style.h"
#include "engine/render/label_3d.h"
#include "engine/render/material.h"
#include "greybox/map_data.h"
#include "player/qz5_player.h"
#include "ui/screen_world.h"

#include <algorithm>

// Creates the labels in _build, which _ready calls, and afterwards changes only their opacity and
// visibility in _process. Title, colour and check mark are fixed from the state at build time.
// _labels and _tapes are filled together, so an index means the same marker in both.
AreaNames::AreaNames() : eng::Node3D("AreaNames") {}

AreaNames::~AreaNames() = default;

// Distance 16 gives 0, 31 gives 0.5, and 46 or more gives 1.
float AreaNames::opacity_at(float d) { return std::clamp((d - NEAR) / FADE, 0.0f, 1.0f); }

void AreaNames::_ready() { _build(); }

void AreaNames::_build() {
    if (!main) return;
    Game* game = Game::instance();
    for (const MapEntry& m : main->world_data().markers) {
        if (!m || MapData::text(*m, "type") != "tape" || MapData::truth(*m, "hidden")) continue;
        const std::string id = MapData::text(*m, "id");
        std::string title;
        // The mission's name wins over the marker's own; a marker with neither gets no label.
        if (const MapEntry mission = main->mission_of(id)) title = MapData::text(*mission, "name");
        if (title.empty()) title = MapData::text(*m, "name");
        if (title.empty()) continue;

        const std::string tape = main->mission_id(id);
        // Without a Game instance every tape counts as not owned.
        const bool owned = game && game->has_tape(tape);
        auto* l = add_with<eng::Label3D>([&](eng::Label3D* l) {
            l->set_name("TrackName");
            l->font = UIStyle::HEAD();
            l->font_size = FONT_SIZE;
            l->outline_size = OUTLINE_SIZE;
            l->pixel_size = PIXEL_SIZE;
            l->modulate = UIStyle::rgb(owned ? 0xc8b27a : 0xffd76a);
            l->outline_modulate = UIStyle::OUTLINE;
            l->billboard = eng::StandardMaterial3D::BILLBOARD_ENABLED;
            l->no_depth_test = false;
            l->fixed_size = false;
            l->double_sided = true;
        }, owned ? CHECK + title : title);
        l->set_global_position(MapData::pos_of(*m) + eng::Vec3(0.0f, RAISE, 0.0f));
        _labels.push_back(l);
        _tapes.push_back(tape);
    }
}

void AreaNames::_process(double) {
    QZ5Player* hero = main ? main->hero() : nullptr;
    // With no hero the labels keep their last opacity.
    if (!hero) return;
    const eng::Vec3 at = hero->get_global_position();
    for (eng::Label3D* l : _labels) {
        const float a = opacity_at(glm::distance(l->get_global_position(), at));
        // Text and outline carry separate colours, so both must fade or the outline would remain.
        l->modulate.a = a;
        l->outline_modulate.a = a;
        l->set_visible(a > SHOWN_FROM);
    }
}
