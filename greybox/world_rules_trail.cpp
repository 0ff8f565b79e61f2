// What the world rules do every frame for the first hero after the hit checks: the Crate Dig
// trail of flying notes (and the sniffing that finds dig spots), the headphones' beams and the
// golden hat's magnet, the Guide tip after a spell of stillness, and the song's sky lines.
#include "greybox/world_rules.h"

#include "core/game.h"
#include "core/settings.h"
#include "dress/dress_kit.h"
#include "engine/input/input.h"
#include "engine/physics/area3d.h"
#include "engine/render/camera_3d.h"
#include "engine/render/label_3d.h"
#include "engine/render/material.h"
#include "engine/render/mesh_instance_3d.h"
#include "engine/render/primitive_mesh.h"
#include "engine/render/render_scene.h"
#include "engine/scene/scene_tree.h"
#include "engine/task/tween.h"
#include "greybox/cue_sheet.h"
#include "greybox/greybox_builder.h"
#include "greybox/greybox_weather.h"
#include "greybox/map_keys.h"
#include "objects/dig_spot.h"
#include "player/coop.h"
#include "player/outfits.h"
#include "player/qz5_player.h"
#include "ui/pause_menu.h"
#include "ui/photo_mode.h"
#include "ui/speech_bubbles.h"

#include <algorithm>
#include <cmath>
#include <limits>

using eng::Color;
using eng::Vec3;

namespace {

// A null area gives a null entry, which callers test before reading keys.
MapEntry marker_of(const eng::Area3D* area) { return area ? area->get_meta("marker").as_entry() : nullptr; }

// A pickup still out there to be taken: in the tree, not leaving, and detecting.
bool detecting(const eng::Area3D* a) { return a && a->is_inside_tree() && !a->is_queued_for_deletion() && a->is_monitoring(); }

constexpr const char* EVERYTHING_OWNED =
    "Every Master Tape here is collected. Try for better times, or race your ghost (pause menu).";

std::string fmt_goal(double metres, const std::string& goal, const std::string& how) {
    char buf[64];
    // Only the distance goes through the fixed buffer; goal and how are joined as strings, so
    // their length does not matter. 42.4 gives "GOAL (42 m away): ".
    std::snprintf(buf, sizeof buf, "GOAL (%.0f m away): ", metres);
    return buf + goal + "\n" + how;
}

}  // namespace

// ============================================================ Crate Dig

std::vector<Vec3> WorldRules::dig_targets() const {
    std::vector<Vec3> out;
    if (!main || !main->builder) return out;
    Game* game = Game::instance();
    for (const auto& ref : main->builder->touch_areas) {
        eng::Area3D* a = ref.get();
        if (!detecting(a)) continue;
        MapEntry m = marker_of(a);
        if (!m) continue;
        const std::string type = MarkerKeys::type(*m);
        // Entries count whenever they can still be taken. Tapes count only while unowned, and
        // without a Game instance every tape is taken as unowned.
        bool want = type == "entry";
        if (type == "tape") want = !(game && game->has_tape(main->mission_id(MarkerKeys::id(*m))));
        if (want) out.push_back(a->get_global_position());
    }
    for (const auto& ref : main->builder->digs)
        if (DigSpot* d = ref.get(); d && !d->done) out.push_back(d->target_point());
    return out;
}

void WorldRules::_tick_dig(double dt) {
    if (!player || !player->digging || !main) return;
    const Vec3 at = player->get_global_position();
    if (main->builder)
        for (const auto& ref : main->builder->digs)
            if (DigSpot* d = ref.get()) d->sniff(at);
    _trail_t -= dt;
    if (_trail_t > 0.0) return;
    // Set before the search, so the target list is built at most once per interval even when
    // nothing is in reach.
    _trail_t = TRAIL_EVERY;

    const Vec3 from = at + Vec3(0.0f, 1.1f, 0.0f);
    // The range is the first value to beat, so one test does both jobs: a target must be nearer
    // than 50 and nearer than the last pick.
    double best = DIG_RANGE;
    std::optional<Vec3> to;
    for (const Vec3& p : dig_targets()) {
        const double d = glm::distance(from, p);
        if (d < best) {
            best = d;
            to = p;
        }
    }
    if (!to) return;

    auto mat = std::make_shared<eng::StandardMaterial3D>(Color::html("ffd84a"));
    mat->emission_enabled = true;
    mat->emission = Color::html("ffb300");
    mat->emission_energy_multiplier = 2.0f;
    auto mesh = DressKit::sphere(0.09, 8);
    auto* note = main->add_with<eng::MeshInstance3D>([&](eng::MeshInstance3D* note) {
        note->set_name("DigNote");
        note->set_surface_override_material(0, mat);
        note->add_to_group("dig_note");
        note->set_position(from);
    }, mesh);

    const Vec3 target = *to;
    // The arc's control point is raised by a quarter of the distance, up to 6: a target 20 away
    // lifts it by 5, and from 24 on it stays at 6.
    const Vec3 mid = (from + target) * 0.5f + Vec3(0.0f, float(std::min(0.25 * best, 6.0)), 0.0f);
    // The share of the curve a note covers. A target 40 away gives 0.3, so the note only shows the
    // direction; one within 12 gives 1 and the note arrives. The lower bound of 0.1 avoids
    // dividing by zero.
    const double reach = std::min(1.0, NOTE_FLIGHT / std::max(best, 0.1));
    // Bound to the note: a note freed early takes its flight with it.
    eng::WeakRef<eng::Node3D> w(note);
    auto tw = eng::create_tween(note);
    // Every flight lasts one second whatever its reach; then the callback below frees the note.
    tw->tween_method([this, w, from, mid, target](const double& k) { _move_note(k, w.get(), from, mid, target); }, 0.0,
                     reach, 1.0);
    tw->tween_callback([w] {
        if (eng::Node3D* n = w.get()) n->queue_free();
    });
}

void WorldRules::_move_note(double k, eng::Node3D* note, Vec3 from, Vec3 mid, Vec3 to) {
    if (!note || note->is_queued_for_deletion()) return;
    const float t = float(k);
    // Mixing twice gives a quadratic curve that starts at from, is pulled towards mid and ends at
    // to. It does not pass through mid: with the control point raised by 5, the highest rise above
    // the straight line is 2.5.
    note->set_global_position(glm::mix(glm::mix(from, mid, t), glm::mix(mid, to, t), t));
}

// ============================================================ outfit powers

void WorldRules::_tick_powers(double dt) {
    if (!player || !main) return;
    const std::string outfit = Outfits::current();
    // Beams are compared only every 0.4 s, so one may appear or go that much late; the magnet
    // below works each tick.
    _beam_t -= dt;
    if (_beam_t <= 0.0) {
        _beam_t = BEAM_EVERY;
        _update_beams(outfit);
    }
    if (outfit != "gold" || !is_inside_tree()) return;
    // CDs are drawn to a point one unit above his origin.
    const Vec3 goal = player->get_global_position() + Vec3(0.0f, 1.0f, 0.0f);
    for (eng::Node* n : get_tree()->get_nodes_in_group("drop")) {
        auto* cd = dynamic_cast<eng::Node3D*>(n);
        if (!cd || cd->is_queued_for_deletion()) continue;
        const Vec3 p = cd->get_global_position();
        const double d = glm::distance(goal, p);
        if (d >= Outfits::MAGNET_RANGE) continue;
        // The pull grows as a CD comes nearer: 6 units per second at the rim and 4 more for each
        // unit inside it, so 2 units in gives 14.
        const double step = (6.0 + (Outfits::MAGNET_RANGE - d) * 4.0) * dt;
        // Never past the hero: a CD that would overshoot lands on the point.
        cd->set_global_position(step >= d ? goal : p + (goal - p) * float(step / d));
    }
}

// Works out which markers should have a beam, drops the beams no longer wanted and then adds the
// new ones, so beams that stay are not rebuilt.
void WorldRules::_update_beams(const std::string& outfit) {
    std::vector<Vec3> seers;
    if (outfit == "cans") seers.push_back(player->get_global_position());
    // The second player's hat counts by itself, so either player can bring up the beams.
    if (main->coop && main->coop->active() && main->coop->hat2 == "cans")
        if (QZ5Player* p2 = main->coop->p2.get()) seers.push_back(p2->get_global_position());

    std::map<std::string, Vec3> wanted;
    if (!seers.empty() && main->builder)
        for (const auto& ref : main->builder->touch_areas) {
            eng::Area3D* a = ref.get();
            if (!detecting(a)) continue;
            MapEntry m = marker_of(a);
            if (!m) continue;
            const std::string type = MarkerKeys::type(*m);
            // Tapes get no beam, although the dig trail does point to them.
            if (type != "entry" && type != "part") continue;
            const Vec3 p = a->get_global_position();
            for (const Vec3& s : seers)
                if (glm::distance(s, p) < Outfits::BEAM_RANGE) {
                    // One seer in range is enough. The map holds one place per marker id, so with
                    // a repeated id the first place found stays.
                    wanted.emplace(MarkerKeys::id(*m), p);
                    break;
                }
        }

    // erase returns the next iterator, so the loop steps forward itself only when it keeps a beam.
    for (auto it = _beams.begin(); it != _beams.end();) {
        if (wanted.contains(it->first)) {
            ++it;
            continue;
        }
        if (eng::Node3D* b = it->second.get()) b->queue_free();
        it = _beams.erase(it);
    }
    for (const auto& [id, p] : wanted) {
        // A living beam is left where it was made. An entry whose beam was freed elsewhere falls
        // through and gets a new one.
        if (_beams.contains(id) && _beams[id].get()) continue;
        // Made at the first beam and then shared by all of them.
        if (!_beam_mat) {
            _beam_mat = std::make_shared<eng::StandardMaterial3D>(Color(1.0f, 0.9f, 0.5f, 0.22f));
            _beam_mat->shading_mode = eng::StandardMaterial3D::SHADING_MODE_UNSHADED;
            _beam_mat->transparency = eng::StandardMaterial3D::TRANSPARENCY_ALPHA;
            _beam_mat->cull_mode = eng::StandardMaterial3D::CULL_DISABLED;
        }
        auto* beam = main->add_with<eng::MeshInstance3D>([&](eng::MeshInstance3D* beam) {
            beam->set_name("Beam_" + valid_node_name(id));
            beam->set_surface_override_material(0, _beam_mat);
            beam->set_position(p + Vec3(0.0f, float(BEAM_HEIGHT / 2.0), 0.0f));
        }, DressKit::cyl(0.5, 0.5, BEAM_HEIGHT, 16));
        _beams[id] = beam;
    }
}

// ============================================================ Guide tips

void WorldRules::_tick_guide(double dt) {
    if (!player || !main) return;
    // An ending, the pause menu, an open speech bubble or photo mode each hold the tip back.
    const bool busy = main->_now_ms() < main->ending_until || (main->pause_menu && main->pause_menu->visible()) ||
                      (main->bubbles && main->bubbles->is_open()) || (main->photo && main->photo->is_open());
    const eng::Input& in = eng::Input::singleton();
    const eng::Vec2 cam = in.get_vector("cam_left", "cam_right", "cam_up", "cam_down");
    // Turning the camera counts as activity too, so someone looking around is not interrupted.
    const bool moving = player->speed() > 0.2 || !player->is_grounded_state() || glm::length(cam) > 0.1f;
    Settings* s = Settings::instance();
    // Tips are on unless the setting says otherwise, also when there is no Settings instance.
    const bool tips = !s || s->get_value("guide_tips", true).as_bool(true);
    if (busy || moving || !tips) {
        // Activity clears the tip and the count together, so the next tip needs a full new wait.
        _idle = 0.0;
        guide_text.clear();
        return;
    }
    _idle += dt;
    // Once a text stands it is kept until activity clears it, so the search below runs once per
    // rest and not every frame.
    if (_idle < GUIDE_IDLE || !guide_text.empty()) return;

    Game* game = Game::instance();
    const Vec3 at = player->get_global_position();
    double best = std::numeric_limits<double>::infinity();
    MapEntry pick;
    for (const MapEntry& m : main->data.missions) {
        if (!m) continue;
        const std::string marker = MapData::text(*m, "marker", "");
        auto it = main->missions.find(marker);
        // Takes only the mission the controller has registered under that marker; another entry
        // naming the same marker is skipped.
        if (marker.empty() || it == main->missions.end() || it->second != m) continue;
        const std::string id = MapData::text(*m, "id", "");
        if (game && game->has_tape(id)) continue;
        MapEntry mk = main->marker_by_id(marker);
        if (!mk || !mk->is_object() || mk->empty()) continue;
        // Straight-line distance, height included, and the same figure is shown in the tip.
        const double d = glm::distance(at, MapData::pos_of(*mk));
        if (d < best) {
            best = d;
            pick = m;
        }
    }
    // The closing text appears when the checks above leave no mission to point to.
    guide_text = pick ? fmt_goal(best, MapData::text(*pick, "goal", ""), MapData::text(*pick, "how", "")) : EVERYTHING_OWNED;
}

// ============================================================ sky lines

void WorldRules::_read_sky_lines() {
    // Emptied first, so a map without a sheet does not keep older lines, and _tick_sky then
    // returns at once.
    sky_lines.clear();
    if (!main) return;
    const std::string path = CueSheet::path_for(main->map_id);
    if (path.empty()) return;
    const CueSheet sheet = CueSheet::load(path);
    // Lines are taken only from a sheet that was really read from a file.
    if (sheet.from_file) sky_lines = sheet.sky_lines;
}

void WorldRules::_tick_sky() {
    if (sky_lines.empty() || !main || !main->weather) return;
    // Built on first need and held weakly: if the label is freed with its parent, the next tick
    // makes a new one.
    if (!_sky.get()) {
        auto* sky = main->add_with<eng::Label3D>([&](eng::Label3D* sky) {
            sky->set_name("SkyLine");
            sky->font_size = 300;
            sky->pixel_size = 0.03f;
            sky->outline_size = 40;
            // Starts fully clear; the alpha is set further down on every tick.
            sky->modulate = Color(1.0f, 0.92f, 0.6f, 0.0f);
            sky->outline_modulate = Color(0.1f, 0.05f, 0.2f, 0.0f);
            sky->billboard = eng::StandardMaterial3D::BILLBOARD_ENABLED;
            sky->no_depth_test = true;
        });
        _sky = sky;
    }
    eng::Label3D* sky = _sky.get();
    const double t = main->weather->song_time;
    std::string text;
    double k = 0.0;
    // There is no early exit, so where two lines overlap the later one in the list is shown. A
    // line's end time is already outside it, so back-to-back lines do not clash.
    for (const SkyLine& line : sky_lines)
        if (line.start <= t && t < line.start + line.duration) {
            text = line.text;
            // Fades in and out over 0.4 s. A line from 10 to 14 has k = 0.25 at 10.1 and 1 at 12;
            // one shorter than 0.8 s never reaches full strength.
            k = std::clamp(std::min(t - line.start, line.start + line.duration - t) / SKY_FADE, 0.0, 1.0);
        }
    sky->set_text(text);
    sky->modulate.a = float(0.9 * k);
    sky->outline_modulate.a = float(0.7 * k);
    // Comes after the text and alpha are set, so a finished line is wiped even though the label is
    // not moved.
    if (text.empty() || !sky->is_inside_tree()) return;
    eng::Camera3D* cam = get_world_3d() ? get_world_3d()->ext<eng::RenderScene>().get_current_camera(nullptr) : nullptr;
    if (!cam) return;
    const eng::Transform3D g = cam->get_global_transform();
    // The camera looks along its own -Z; the height is then removed so that tilting the view does
    // not move the text up or down.
    Vec3 fwd = -g.basis[2];
    fwd.y = 0.0f;
    // Looking straight up or down leaves no heading to normalize, so the label keeps its last
    // place.
    if (glm::length(fwd) < 1e-4f) return;
    fwd = glm::normalize(fwd);
    // Placed from the camera and not the hero: 140 ahead and 55 up is about 21 degrees above the
    // horizon.
    sky->set_global_position(g.origin + fwd * float(SKY_AHEAD) + Vec3(0.0f, float(SKY_UP), 0.0f));
}
