// The session's frame step and physics step, the message line, the HUD labels, talking to
// figures and the developer's marker jumps.
#include "greybox/greybox_main.h"

#include "core/game.h"
#include "core/playtest_log.h"
#include "core/settings.h"
#include "dress/song_pulse.h"
#include "greybox/greybox_weather.h"
#include "greybox/ghost_run.h"
#include "greybox/world_rules.h"
#include "greybox/world_structure.h"
#include "player/coop.h"
#include "ui/game_hud.h"
#include "ui/pause_menu.h"
#include "ui/photo_mode.h"
#include "ui/speech_bubbles.h"
#include "ui/tracklist.h"
#include "engine/input/input.h"
#include "engine/ui/canvas_layer.h"
#include "engine/ui/label.h"
#include "greybox/greybox_builder.h"
#include "player/outfits.h"
#include "player/qz5_camera.h"
#include "player/qz5_player.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

using eng::Vec3;

namespace {

// The result is cut at 511 characters, since snprintf stops at the buffer's size. Arguments travel
// as C varargs, so a std::string has to be passed as c_str().
std::string fmt(const char* f, auto... args) {
    char buf[512];
    std::snprintf(buf, sizeof buf, f, args...);
    return buf;
}

// Reads the binding anew at each call, so a prompt follows a rebound key. Without the settings
// service the text still forms a sentence, with "unbound" as the key.
std::string prompt_of(const char* action) {
    Settings* s = Settings::instance();
    return s ? s->prompt(action) : "unbound";
}

// Without the settings service (tools, tests) an option has its default.
bool setting_on(const char* key) {
    if (Settings* s = Settings::instance()) return s->get_value(key).as_bool(false);
    for (const auto& [name, value] : Settings::DEFAULT_OPTIONS)
        if (name == key) return value.as_bool(false);
    // A key that is in neither place counts as off.
    return false;
}

// For "  Roof " a is 2 and b is 5, so substr takes 4 characters. Text of nothing but blanks has no
// first match and returns "" before b is used.
std::string strip(const std::string& s) {
    size_t a = s.find_first_not_of(" \t\r\n"), b = s.find_last_not_of(" \t\r\n");
    return a == std::string::npos ? "" : s.substr(a, b - a + 1);
}

bool pressed(const char* action) { return eng::Input::singleton().is_action_just_pressed(action); }

}  // namespace

// There is no queue: a new message replaces the old one at once. The remaining seconds, clamped to
// 0..1, serve as the opacity, so a 4 second message is solid for 3 seconds and fades during the
// last one; with 0.4 s left the alpha is 0.4. _process counts the time down.
void GreyboxMain::say(const std::string& text, double secs) {
    if (!_msg) return;  // before the HUD exists nothing is said
    _msg_text = text;
    _msg_time = secs;
    _msg->set_text(text);
    _msg->modulate.a = (float)std::clamp(_msg_time, 0.0, 1.0);
}

// Makes the layer, the GameHud and the four labels in one go. _update_hud tests only _hud before
// it writes to _prompt as well, so these labels have to come into being together.
void GreyboxMain::_make_hud() {
    _hud_layer = add<eng::CanvasLayer>(1, "HUD");
    _hud_layer->add_with<GameHud>([this](GameHud* hud) {
        hud->main = this;
        // Looks at rules when the HUD asks, not when the HUD is made, so rules may be set later.
        // nullopt means there are no rules, which differs from a volume of 0.
        hud->rules_volume = [this]() -> std::optional<int> {
            return rules ? std::optional<int>(rules->volume) : std::nullopt;
        };
    });
    // The dark outline keeps the text readable over bright scenery as well as dark.
    auto label = [this](int size) {
        auto* l = _hud_layer->add<eng::Label>();
        l->add_theme_font_size_override("font_size", size);
        l->add_theme_constant_override("outline_size", 8);
        l->add_theme_color_override("font_outline_color", eng::Color(0, 0, 0, 0.9f));
        return l;
    };
    // Placed in the 1920 x 1080 design space.
    _hud = label(18);
    _hud->set_position({18, 200});
    _msg = label(28);
    _msg->set_anchors_preset(eng::Control::PRESET_CENTER_BOTTOM, true);
    // Offsets of -700 and 700 around the centre anchor give a box 1400 wide, which the word wrap
    // needs. The line sits 370 above the bottom edge, at y = 710 of 1080.
    _msg->set_offset(eng::SIDE_LEFT, -700);
    _msg->set_offset(eng::SIDE_RIGHT, 700);
    _msg->set_offset(eng::SIDE_TOP, -370);
    _msg->set_offset(eng::SIDE_BOTTOM, -370);
    _msg->set_horizontal_alignment(eng::HAlign::CENTER);
    _msg->set_autowrap_mode(eng::TextWrap::WORD_SMART);
    // Transparent until say() gives it a text and a time.
    _msg->modulate.a = 0.0f;
    _prompt = label(26);
    _prompt->set_anchors_preset(eng::Control::PRESET_CENTER, true);
    // A box 800 wide, 120 below the screen's centre: y = 660, which is 50 above the message line.
    _prompt->set_offset(eng::SIDE_LEFT, -400);
    _prompt->set_offset(eng::SIDE_RIGHT, 400);
    _prompt->set_offset(eng::SIDE_TOP, 120);
    _prompt->set_offset(eng::SIDE_BOTTOM, 120);
    _prompt->set_horizontal_alignment(eng::HAlign::CENTER);
    _prompt->add_theme_color_override("font_color", eng::Color::html("ffe08a"));
    _help = label(17);
    _help->set_anchors_preset(eng::Control::PRESET_BOTTOM_LEFT, true);
    _help->set_offset(eng::SIDE_LEFT, 18);
    _help->set_offset(eng::SIDE_TOP, -200);
    _help->set_offset(eng::SIDE_BOTTOM, -200);
    _update_help();
    // The labels still exist on a hidden layer, so say() and _update_hud go on working unchanged.
    if (has_arg("hide-hud")) _hud_layer->hide();
}

// The key names are baked into the text here, so this has to run again after a binding changes.
// Without the help-text argument the label stays hidden and no text is built.
void GreyboxMain::_update_help() {
    if (!_help) return;
    if (!has_arg("help-text")) {
        _help->hide();
        return;
    }
    _help->show();
    // The order of moves is the order of the %s in the format below; the first four stand side by
    // side and read as one group of keys. The array size, the loop bound and the arguments have to
    // change together.
    std::string p[9];
    const char* moves[] = {"move_forward", "move_left", "move_back", "move_right", "jump",
                           "crouch",       "attack",    "dig",       "interact"};
    for (int i = 0; i < 9; ++i) p[i] = prompt_of(moves[i]);
    std::string text =
        fmt("Move %s%s%s%s / stick    Jump %s (land and jump again: double, triple)    Crouch %s    Punch %s    Crate Dig "
            "%s (hold)    Talk %s",
            p[0].c_str(), p[1].c_str(), p[2].c_str(), p[3].c_str(), p[4].c_str(), p[5].c_str(), p[6].c_str(),
            p[7].c_str(), p[8].c_str());
    text += "\nCrouch + jump while running = long jump, standing = backflip.  Run, reverse the stick, jump = side flip.  "
            "Crouch in the air = Bass Drop";
    text += "\nJump into a wall = cling, jump again = wall kick.  Fall against a ledge = grab it, push toward it = climb.  "
            "Jump into a pole = climb it.  Punch at full run = dive";
    text += "\n" + fmt("Centre camera %s    Respawn %s    Pause / controls %s    Photo mode %s",
                       prompt_of("cam_center").c_str(), prompt_of("respawn").c_str(), prompt_of("pause").c_str(),
                       prompt_of("photo").c_str());
    text += "\nGrey-box keys: [ ] / D-pad ←→ jump between markers    F fly    G show Ghost Steps    H back to the hub    "
            "F1 / D-pad ↓ hide this";
    _help->set_text(text);
}

// Refreshes two independent labels: the debug text, built only while it shows, and the prompt,
// which is set either way. _process also calls this before it returns early for the pause menu or
// photo mode.
void GreyboxMain::_update_hud() {
    if (!_hud) return;
    bool show_debug = setting_on("show_debug") || has_arg("debug");
    _hud->set_visible(show_debug);
    if (show_debug) {
        std::string t = fmt("SUPER Q.Z.5 · GREY-BOX · %s", data.title(map_id).c_str());
        std::string bars;
        // With volume 3 the steps 0, 1 and 2 give filled squares and the rest up to MAX_VOLUME
        // hollow ones. Without rules the bar stays empty.
        if (rules)
            for (int i = 0; i < WorldRules::MAX_VOLUME; ++i) bars += i < rules->volume ? "■" : "□";
        t += "\n" + fmt("VOLUME  %s   ·   %s", bars.c_str(), Outfits::info(Outfits::current()).name.c_str());
        if (rules && !rules->trial_text.empty()) t += "\n" + rules->trial_text;
        if (ghost && map_id != "hub" && setting_on("show_timer"))
            t += "\n" + fmt("Run time %s", Game::clock(ghost->clock).c_str());
        if (weather) t += "\n" + weather->overlay_line();
        Game* game = Game::instance();
        int best = 0;
        // The saved best is kept per map under the upper-case id. A missing object, a missing key
        // or a value that is no number leaves best at 0.
        if (game && game->data.contains("drops") && game->data["drops"].is_object()) {
            const auto& d = game->data["drops"];
            std::string key = MapData::upper(map_id);
            if (d.contains(key) && d[key].is_number()) best = (int)d[key].get<double>();
        }
        // These counts and totals are read without a fallback, so each has to hold a number before
        // the debug text is shown.
        t += "\n" + fmt("Master Tapes %d/%d   Journal Entries %d/%d   CDs %d/%d (best %d)", counts["tape"].get<int>(),
                        totals["tape"].get<int>(), counts["entry"].get<int>(), totals["entry"].get<int>(),
                        counts["drop"].get<int>(), totals["drop"].get<int>(), best);
        if (player) {
            Vec3 p = player->get_global_position();
            t += "\n" + fmt("Height %.1f m   speed %.1f m/s   %s%s", p.y, player->speed(), player->state_name().c_str(),
                            _fly ? "   (fly)" : "");
        }
        std::string nearest_name;
        double nearest = 1000000000.0;
        if (player)
            for (const MapEntry& m : _teleports) {
                // Measured in all three axes, so a marker straight overhead is as far away as it
                // is high.
                double d = glm::length(MapData::pos_of(*m) - player->get_global_position());
                if (d < nearest) {
                    nearest = d;
                    nearest_name = MapData::text(*m, "id", "") + " " + MapData::text(*m, "name", "");
                }
            }
        t += "\n" + fmt("Nearest: %s (%.0f m)   FPS %d", nearest_name.c_str(), nearest, (int)std::lround(_fps));
        _hud->set_text(t);
    }

    // The first case that holds wins, so the order is the priority: things to interact with, then
    // digging, then dangers, and the guide text last. An open speech bubble or tracklist lets the
    // later cases through. If nothing holds, the empty text clears the label.
    std::string prompt;
    if (_near_npc && !(bubbles && bubbles->is_open())) {
        prompt = fmt("%s  Talk to %s", prompt_of("interact").c_str(), MapData::text(*_near_npc, "name", "").c_str());
    } else if (_near_portal && !(tracklist && tracklist->is_visible())) {
        std::string name = MapData::text(*_near_portal, "name", "");
        // Shows the part after the colon: "Track 2: Rooftops" becomes "Rooftops". If nothing is
        // left, the whole name is used.
        std::string pn = strip(MapData::after_first(name, ':'));
        if (pn.empty()) pn = name;
        Game* game = Game::instance();
        // Without a game a default Progression decides whether the portal is open. The locked text
        // names no key.
        if (WorldStructure::bubble_open(*_near_portal, game ? game->progress() : Progression{}))
            prompt = fmt("%s  Go into %s", prompt_of("interact").c_str(), pn.c_str());
        else
            prompt = fmt("LOCKED: %s", pn.c_str());
    } else if (_near_wardrobe) {
        prompt = fmt("%s  Wardrobe", prompt_of("interact").c_str());
    } else if (player && player->digging) {
        prompt = "Crate Dig: follow the notes";
    } else if (rules && rules->surface == "hot") {
        prompt = "HOT ROOF: keep moving!";
    } else if (rules && rules->surface == "quicksand") {
        prompt = "QUICKSAND: keep moving!";
    } else if (weather && weather->flare_state == "warn") {
        prompt = "SOLAR FLARE: get under cover!";
    } else if (rules && !rules->guide_text.empty()) {
        prompt = rules->guide_text;
    }
    _prompt->set_text(prompt);
}

// The dialogue entry for the marker's id goes before the marker's own fields: "lines" before the
// note, "name" before the name. Without an entry d is an empty object, so both lookups fall
// through to the marker.
void GreyboxMain::_talk(const MapEntry& m) {
    if (!m || !bubbles) return;
    std::string id = MapData::text(*m, "id", "");
    eng::Json d = _dialogue.contains(id) && _dialogue[id].is_object() ? _dialogue[id] : eng::Json::object();
    std::vector<std::string> lines;
    if (d.contains("lines"))
        lines = SpeechBubbles::lines_of(d["lines"]);
    else
        lines.push_back(MapData::text(*m, "note", "..."));
    // The bubbles open nothing for empty lines, so the hero must not be locked then.
    if (lines.empty()) return;
    std::string who = d.contains("name") && d["name"].is_string() ? d["name"].get<std::string>()
                                                                  : MapData::text(*m, "name", "");
    // _wire_touch_areas fills _speakers with an anchor for each figure. An id without one passes
    // null as the speaker.
    auto it = _speakers.find(id);
    if (player) player->input_locked = true;
    bubbles->say(it != _speakers.end() ? it->second.get() : nullptr, id, who, lines);
}

// Steps through _teleports in a ring and puts the hero near the marker, at a spot that depends on
// its type.
void GreyboxMain::_jump_marker(int step) {
    if (_teleports.empty() || !player) return;
    int n = (int)_teleports.size();
    // In C++ the remainder of a negative number is negative, hence the second step. With n = 5 and
    // index 0, a step of -1 gives -1, then 4, and 4 % 5 stays 4; from index 4 a step of 1 gives 0.
    _tp_index = ((_tp_index + step) % n + n) % n;
    const MapEntry& m = _teleports[_tp_index];
    // take_pickup refuses touches while this is above zero, so landing on a tape or part does not
    // collect it. It has to be set before the teleport.
    _pickup_block = 1.5;
    Vec3 p = MapData::pos_of(*m) + Vec3(0, 0.4f, 0);
    std::string type = MapData::text(*m, "type", "");
    // Lands 3 units to the side along z, not inside the figure.
    if (type == "npc" || type == "enemy") p.z += 3.0f;
    if (type == "portal") {
        // Steps 3.2 units from the portal toward the map's vertical axis, at a fixed height that
        // replaces the marker's own. For x = 30, z = 40 the direction is (-0.6, 0, -0.8) and the
        // hero lands at (28.08, 21.6, 37.44). A portal on the axis has no direction, and
        // normalizing a zero vector would give NaN, so it gets no step.
        Vec3 flat(p.x, 0, p.z);
        Vec3 toward = glm::length(flat) > 1e-6f ? -glm::normalize(flat) : Vec3(0);
        p = Vec3(p.x, 21.6f, p.z) + toward * 3.2f;
    }
    player->teleport(p, player->facing);
    if (cam) cam->snap();
    say(MapData::text(*m, "id", "") + " · " + MapData::text(*m, "name", "") + "\n" + MapData::text(*m, "note", ""), 4.0);
}

// The order matters: counters and decoration run even before the session is ready, then the rules
// tick, then key presses, then message and HUD. Each early return cuts off what follows, so during
// a self-test the rules still tick but no input is read and the message does not fade.
void GreyboxMain::_process(double dt) {
    _frame_dt = dt;
    // A running average that moves a tenth of the way each frame: from 60, a frame of 0.02 s (50
    // FPS) gives 59. A dt of 0 would divide by zero.
    if (dt > 0) _fps += (1.0 / dt - _fps) * 0.1;
    _pickup_block = std::max(_pickup_block - dt, 0.0);
    // Squared so that weak kicks hardly show: 0.5 gives 0.25, while 1 stays 1.
    double k = pulse ? pulse->kick * pulse->kick : 0.0;
    _spin += dt;
    // The pickups' and poles' spin, and the CDs' spin, bob and beat kick, only show.
    const bool shown = !get_tree()->never_drawn;
    if (builder && shown)
        for (auto& w : builder->spinners)
            if (auto* n = dynamic_cast<eng::Node3D*>(w.get())) n->rotate_y((float)(1.6 * dt));
    if (shown)
        for (eng::Node* n : get_tree()->get_nodes_in_group("spinning"))
            if (auto* spin = dynamic_cast<eng::Node3D*>(n->find_child("Spin", false))) spin->rotate_y((float)(2.0 * dt));
    if (shown)
        for (eng::Node* n : get_tree()->get_nodes_in_group("drop")) {
            auto* cd = dynamic_cast<eng::Node3D*>(n);
            // The second child has to be the CD's mesh; a drop built in another order is skipped
            // or moves the wrong node.
            auto* mesh = cd ? dynamic_cast<eng::Node3D*>(cd->get_child(1)) : nullptr;
            if (!mesh) continue;
            Vec3 at = cd->get_global_position();
            // Set from the running _spin, not added to the last pose. The world x and z shift the
            // phase, so neighbouring CDs do not turn and bob in step. At k = 1 the scale is 1.3
            // and the lift 0.25 on top of a bob of 0.12 either way.
            mesh->set_rotation({0.0f, (float)(_spin * 2.2 + at.x), 0.0f});
            mesh->set_scale(Vec3((float)(1.0 + 0.3 * k)));
            mesh->set_position({0.0f, (float)(std::sin(_spin * 3.0 + at.z) * 0.12 + k * 0.25), 0.0f});
        }
    if (!_ready_done) return;
    if (rules) rules->tick(dt);
    if (_test_running) return;

    // The frame in which photo mode closed still counts as busy, so the press that closed it
    // cannot open something again. ate_pause() serves the same end for the pause key.
    bool busy_screen = in_scene || (bubbles && bubbles->is_open()) || (photo && photo->is_open()) ||
                       (photo && photo->_closed_frame == get_tree()->get_frame());
    busy_screen = busy_screen || (pause_menu && (pause_menu->visible() || pause_menu->ate_pause()));
    if (!busy_screen) {
        if (pressed("pause") && pause_menu && !(coop && coop->ate_pause())) {
            pause_menu->open();
            _update_hud();
            // Returning here keeps other presses of the same frame from acting behind the open
            // menu.
            return;
        }
        if (pressed("photo") && photo && player) {
            // The HUD is hidden only if photo mode really opened.
            if (photo->open(player->get_global_position()) && _hud_layer) _hud_layer->hide();
            _update_hud();
            return;
        }
        // One press does one thing. Where areas overlap, a figure goes before a portal, a portal
        // before the exit and the wardrobe comes last.
        if (pressed("interact")) {
            if (_near_npc)
                _talk(_near_npc);
            else if (_near_portal && !(tracklist && tracklist->is_visible()))
                _enter_bubble(_near_portal);
            else if (_near_exit)
                _go_hub();
            else if (_near_wardrobe && pause_menu) {
                pause_menu->open();
                pause_menu->show_wardrobe();
            }
        }
        if (pressed("respawn") && player) {
            if (plog) plog->event("respawn");
            player->teleport(player->spawn, player->facing);
            if (cam) cam->snap();
        }
        if (_dev()) {
            if (pressed("to_hub")) _go_hub();
            if (pressed("next_marker")) _jump_marker(1);
            if (pressed("prev_marker")) _jump_marker(-1);
            if (pressed("dev_fly") && player) {
                _fly = !_fly;
                // While flying, the hero's own physics step is off and _physics_process below
                // moves the hero instead. Velocity is cleared on both switches, so no old speed
                // carries over when physics resumes.
                player->set_physics_process(!_fly);
                player->velocity = Vec3(0);
                say(fmt("Fly mode %s", _fly ? "on: jump rises, crouch sinks" : "off"), 2.0);
            }
            if (pressed("toggle_ghosts") && weather) {
                weather->force_ghosts = !weather->force_ghosts;
                say(fmt("Ghost Steps always on: %s", weather->force_ghosts ? "yes" : "no (lightning only)"), 2.0);
            }
        }
    }
    // May run far below zero; the clamp keeps the alpha at 0.
    _msg_time -= dt;
    if (_msg) _msg->modulate.a = (float)std::clamp(_msg_time, 0.0, 1.0);
    _update_hud();
}

// The rules' physics tick does not depend on fly mode; the rest moves a flying hero.
void GreyboxMain::_physics_process(double dt) {
    if (_ready_done && rules) rules->physics_tick(dt);
    if (!_fly || !player) return;
    eng::Input& in = eng::Input::singleton();
    // Forward is -z, and opposite directions cancel out. The turn by the camera's yaw makes the
    // stick relative to the view: at a yaw of 90 degrees, forward (0, 0, -1) becomes (-1, 0, 0).
    Vec3 move(in.get_action_strength("move_right") - in.get_action_strength("move_left"), 0.0f,
              in.get_action_strength("move_back") - in.get_action_strength("move_forward"));
    double yaw = cam ? cam->yaw : 0.0;
    move = eng::basis_from_axis_angle({0, 1, 0}, (float)yaw) * move;
    if (in.is_action_pressed("jump")) move.y += 0.7f;
    if (in.is_action_pressed("crouch")) move.y -= 0.7f;
    // The position is set directly at 26 units per second for a full stick; rising and sinking at
    // 0.7 come to 18.2.
    player->set_global_position(player->get_global_position() + move * (float)(26.0 * dt));
}
