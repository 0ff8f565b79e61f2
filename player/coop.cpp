// The second player's join and leave, the split screen, Player 2's menu, respawn point and
// gold-hat magnet. Player 2's hero is added under the world controller so it ticks last.
#include "player/coop.h"

#include "core/settings.h"
#include "core/sfx.h"
#include "core/ui_style.h"
#include "engine/input/input.h"
#include "engine/input/input_event.h"
#include "engine/render/camera_3d.h"
#include "engine/render/label_3d.h"
#include "engine/render/render_scene.h"
#include "engine/render/sub_viewport.h"
#include "engine/render/visual_instance_3d.h"
#include "engine/scene/node3d.h"
#include "engine/scene/scene_tree.h"
#include "engine/task/timer.h"
#include "engine/ui/box_container.h"
#include "engine/ui/button.h"
#include "engine/ui/canvas_layer.h"
#include "engine/ui/label.h"
#include "engine/ui/margin_container.h"
#include "engine/ui/style_box.h"
#include "engine/ui/sub_viewport_container.h"
#include "engine/ui/texture_rect.h"
#include "player/hero_world.h"
#include "player/landing_ring.h"
#include "player/outfits.h"
#include "player/player_sounds.h"
#include "player/qz5_camera.h"
#include "player/qz5_player.h"
#include "player/qz5_tuning.h"
#include "player/qz5_visual.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

using eng::Vec2;
using eng::Vec3;

// can_join refuses on these maps.
const std::vector<std::string> Coop::NO_COOP_MAPS = {"hub", "home"};

const eng::Color Coop::GREEN = ui_rgb(0x5fe08a);
const eng::Color Coop::DARK = ui_rgb(0x0b2a14);
const eng::Color Coop::BACKDROP = ui_rgb(0x0b0a12);
const eng::Color Coop::HILITE = ui_rgb(0xffcf3a);
const eng::Color Coop::ITEM = ui_rgb(0xf4f1ea);

namespace {

const char* const ITEM_MARK = "\u203a  ";  // "›  "
const char* const ITEM_BLANK = "   ";
// The same colour is set for each of these button states, so hovering or pressing cannot hide
// which item is chosen.
const char* const ITEM_COLOURS[] = {"font_color", "font_hover_color", "font_pressed_color", "font_focus_color"};

bool starts_with(const std::string& s, const std::string& p) { return s.rfind(p, 0) == 0; }

// Strips one leading marker or blank, so _highlight can put a new prefix on a text without the
// prefixes piling up.
std::string unmarked(const std::string& text) {
    for (const std::string p : {ITEM_MARK, ITEM_BLANK})
        if (starts_with(text, p)) return text.substr(p.size());
    return text;
}

// Off the tree at once (no more callbacks, out of groups, views and physics), freed at the end
// of the frame, so a node may be taken away from inside its own signal.
void drop(eng::Node* n) {
    if (!n) return;
    if (eng::Node* parent = n->get_parent()) parent->remove_child(n);
    n->queue_free();
}

}  // namespace

// ---------------------------------------------------------------- resume record

eng::Json CoopResume::to_json() const {
    return {{"pad", pad}, {"pos", {pos.x, pos.y, pos.z}}, {"yaw", yaw}, {"hat", hat}};
}

// A field that is missing or of the wrong type keeps the struct's default. The position is taken
// only when its first three entries are all numbers, never in part.
CoopResume CoopResume::from_json(const eng::Json& j) {
    CoopResume r;
    if (!j.is_object()) return r;
    if (auto it = j.find("pad"); it != j.end() && it->is_number()) r.pad = (int)std::lround(it->get<double>());
    if (auto it = j.find("pos"); it != j.end() && it->is_array() && it->size() >= 3 && (*it)[0].is_number() &&
                                 (*it)[1].is_number() && (*it)[2].is_number())
        r.pos = Vec3((float)(*it)[0].get<double>(), (float)(*it)[1].get<double>(), (float)(*it)[2].get<double>());
    if (auto it = j.find("yaw"); it != j.end() && it->is_number()) r.yaw = it->get<double>();
    if (auto it = j.find("hat"); it != j.end() && it->is_string()) r.hat = it->get<std::string>();
    return r;
}

// ---------------------------------------------------------------- basics

Coop::Coop() : eng::Node("Coop") {}

Coop::~Coop() = default;

// An injected set of bindings wins over the global settings. The result may be null, so callers
// check it.
InputSetup* Coop::_bindings() const { return _settings ? _settings : Settings::instance(); }

int Coop::_p2_device() const {
    const InputSetup* s = _bindings();
    return s ? s->p2_pad : -1;
}

eng::Node* Coop::_p2_parent() const {
    if (_home) return _home;
    return main ? main->world_root() : nullptr;
}

QZ5Player* Coop::_hero1() const { return main ? main->hero() : nullptr; }

// Prefers whichever camera the scene has as current, so pane 1 can follow a camera other than the
// hero's. The hero's camera is the fallback, and the result may still be null.
eng::Camera3D* Coop::_main_camera() const {
    if (is_inside_tree())
        if (auto* scene = get_tree()->get_world_3d()->find_ext<eng::RenderScene>())
            if (eng::Camera3D* c = scene->get_current_camera(nullptr)) return c;
    return main && main->hero_cam() ? main->hero_cam()->cam : nullptr;
}

// A hero already queued for deletion counts as gone, although the reference still resolves until
// the end of the frame.
bool Coop::active() const { return p2.get() != nullptr && !p2->is_queued_for_deletion(); }

// Asked when a controller presses Start; join itself does not ask, so a resumed session skips
// these conditions.
bool Coop::can_join() const {
    if (!main || !main->started()) return false;
    if (std::find(NO_COOP_MAPS.begin(), NO_COOP_MAPS.end(), main->world_map()) != NO_COOP_MAPS.end()) return false;
    if (main->in_set_piece()) return false;
    if (is_inside_tree() && get_tree()->is_paused()) return false;
    if (_pause_menu_shown && _pause_menu_shown()) return false;
    return true;
}

// True only during the one frame stored by _input, so that the Start press that brought Player 2
// in can be told from a request to pause. A negative stored frame means no such press.
bool Coop::ate_pause() const {
    return is_inside_tree() && _ate_pause_frame >= 0 && (int64_t)get_tree()->get_frame() == _ate_pause_frame;
}

// Wraps at the end: in a list of three the last index gives (2 + 1) % 3 = 0. An unknown id gives
// the first outfit.
std::string Coop::next_outfit(const std::string& id) {
    const auto& list = Outfits::LIST;
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].id == id) return list[(i + 1) % list.size()].id;
    return list.front().id;
}

// ---------------------------------------------------------------- join and leave

void Coop::join(int device, bool quiet) {
    if (active()) return;
    eng::Node* home = _p2_parent();
    if (!home) return;  // nowhere to put a hero: no world

    // The controller is bound to Player 2's actions here; leave sets the pad back to -1 and
    // applies the bindings again.
    if (InputSetup* s = _bindings()) {
        s->p2_pad = device;
        s->apply_bindings();
    }
    // Starts Player 2 on the outfit after Player 1's, so the two look different whenever the list
    // holds more than one.
    hat2 = next_outfit(Outfits::current());

    auto* hero = home->add_with<QZ5Player>([&](QZ5Player* hero) {
        // A tuning object of his own, so changing it does not touch Player 1's.
        hero->t = std::make_shared<QZ5Tuning>();
        hero->act = InputSetup::P2_PREFIX;
        hero->_input = _input_from;
    }, P2_NAME);
    p2 = hero;

    auto* look = hero->add<QZ5Visual>();
    look->setup(hero);
    vis2 = look;

    // Without a first hero, Player 2 keeps his own default kill height and spawn point.
    if (QZ5Player* p1 = _hero1()) {
        hero->kill_y = p1->kill_y;
        hero->spawn = p1->get_global_position();
    }
    _beside_hero1();

    // The hooks are looked up when the signal fires, so they may be set or replaced after the
    // join; an empty one is skipped.
    hero->strike.connect(this, [this](Vec3 c, double r, std::string kind) {
        if (_strike_to) _strike_to(c, r, kind);
    });
    hero->bass_drop.connect(this, [this](Vec3 at, double r) {
        if (_slam_to) _slam_to(at, r);
    });

    // The ring and the sounds are siblings of the hero, not children, so dropping him would not
    // take them along. The group is how leave finds them.
    auto* ring = home->add_with<LandingRing>([&](LandingRing* ring) {
        ring->player = hero;
    });
    ring->add_to_group(GROUP);
    auto* sounds = home->add_with<PlayerSounds>([&](PlayerSounds* sounds) {
        sounds->player = hero;
    });
    sounds->add_to_group(GROUP);

    hero->add_with<eng::Label3D>([&](eng::Label3D* tag) {
        tag->set_name("Tag");
        tag->font_size = 72;
        tag->outline_size = 16;
        tag->modulate = GREEN;
        tag->outline_modulate = DARK;
        tag->billboard = eng::StandardMaterial3D::BILLBOARD_ENABLED;
        // Drawn over whatever stands in front and at a fixed screen size, so Player 2 can be found
        // behind walls and from afar.
        tag->no_depth_test = true;
        tag->fixed_size = true;
        tag->pixel_size = 0.0012f;
        tag->set_position({0.0f, 2.5f, 0.0f});
    }, "P2");

    // Needs p2 and vis2 set, since it changes both the hero's powers and his look.
    wear(hat2);
    _split(true);

    // The look's pieces are made over the first frames (and the animated rig later still).
    eng::WeakRef<QZ5Player> who = hero;
    // Layers are set in several rounds, after this call, 0.3 s later through wear and at 1 s,
    // because a node that appears after one round keeps its own layer until the next. The weak
    // reference makes a late call harmless once the hero is gone.
    call_deferred([who] { _layer_hero(who.get()); });
    _layer_later(1.0);

    if (!quiet) {
        if (main)
            main->say("Player 2 is in! Tapes and CDs they grab count for Player 1's save. Player 2: Start for your menu.",
                      5.0);
        if (Sfx* sfx = Sfx::instance()) sfx->play("ui_confirm_big", std::nullopt, -6.0f);
    }
}

void Coop::leave() {
    if (!active()) return;
    // Closed while p2 still resolves, so the hero's input lock is released with the menu.
    _close_menu();

    QZ5Player* hero = p2.get();
    hero->set_physics_process(false);
    hero->set_process(false);
    if (QZ5Visual* look = vis2.get()) look->set_process(false);
    // The camera goes only with the split layer further down, so it must let go of the hero before
    // he is dropped.
    if (cam2) {
        cam2->set_physics_process(false);
        cam2->player.reset();
    }

    if (is_inside_tree())
        for (eng::Node* n : get_tree()->get_nodes_in_group(GROUP)) drop(n);
    drop(hero);
    // From here active() is false, so _process and the menu no longer touch him while the split is
    // taken down.
    p2.reset();
    vis2.reset();

    _split(false);

    if (InputSetup* s = _bindings()) {
        s->p2_pad = -1;
        s->apply_bindings();
    }
    if (main) main->say("Player 2 left. One player again: Start on another controller brings them back.", 4.0);
}

void Coop::_exit_tree() {
    // The window gets its world back whatever happens to the panes.
    _main_3d(true);
    // With keep_on_exit set the controller stays bound to Player 2 after this node has left the
    // tree.
    if (keep_on_exit) return;
    if (InputSetup* s = _bindings(); s && s->p2_pad >= 0) {
        s->p2_pad = -1;
        s->apply_bindings();
    }
}

// Runs over several frames, because the world may not have started when the record is handed in.
void Coop::restore(const CoopResume& state) { eng::start(this, _restore(state)); }

eng::Task Coop::_restore(CoopResume state) {
    while (!main || !main->started()) co_await eng::next_frame();
    // A record without a controller would bring in a hero nobody can move.
    if (state.pad < 0) co_return;
    join(state.pad, true);
    if (!active()) co_return;
    // The record overrides the place beside Player 1 and the outfit that join has just chosen. The
    // camera snaps last, once the hero stands at his final spot.
    p2->teleport(state.pos, state.yaw);
    wear(state.hat);
    if (cam2) cam2->snap();
}

// Gives an empty object when there is no second player, otherwise what restore needs to bring him
// back.
eng::Json Coop::resume_record() const {
    if (!active()) return eng::Json::object();
    CoopResume r;
    r.pad = _p2_device();
    r.pos = p2->get_global_position();
    r.yaw = p2->facing;
    r.hat = hat2;
    return r.to_json();
}

// Speed and floating are written for every outfit, so changing away from "durag" or "crown" also
// ends its power. The pull of "gold" is not set here; _magnet checks hat2 itself.
void Coop::wear(const std::string& id) {
    hat2 = id;
    if (QZ5Player* hero = p2.get()) {
        hero->speed_mult = id == "durag" ? Outfits::DURAG_SPEED : 1.0;
        hero->can_float = id == "crown";
    }
    if (QZ5Visual* look = vis2.get()) look->set_hat(id);
    // Parts that come with the new hat need the hero layer too, and may not exist yet when this
    // returns.
    _layer_later(0.3);
    _refresh_tag();
}

// Used both on joining and for the warp. Without either hero it does nothing, and Player 2 stays
// where he is.
void Coop::_beside_hero1() {
    QZ5Player* hero = p2.get();
    if (!hero) return;
    QZ5Player* p1 = _hero1();
    if (!p1) return;
    const double f = p1->facing;
    // The hero's right-hand side on the ground: facing 0 gives (1, 0, 0), and a quarter turn gives
    // (0, 0, -1).
    const Vec3 right((float)std::cos(f), 0.0f, (float)-std::sin(f));
    hero->teleport(p1->get_global_position() + right * SIDE_STEP + Vec3(0.0f, UP_STEP, 0.0f), f);
}

// ---------------------------------------------------------------- render layer

void Coop::_layer_hero(QZ5Player* hero) {
    if (!hero || hero->is_queued_for_deletion()) return;
    hero->for_each_descendant([](eng::Node* n) {
        // The name tag keeps its own layer, apart from the hero's meshes.
        if (dynamic_cast<eng::Label3D*>(n)) return;
        if (auto* v = dynamic_cast<eng::VisualInstance3D*>(n)) v->layers = HERO_LAYER;
    });
}

void Coop::_layer_later(double seconds) {
    if (!is_inside_tree() || !p2) return;
    // Bound to this hero: a call that fires after Player 2 left (or after another joined)
    // finds nothing to do.
    eng::WeakRef<QZ5Player> who = p2;
    auto timer = eng::create_timer(*get_tree(), seconds);
    timer->timeout.connect(this, [this, who] {
        // Several timers may be pending at once; each only assigns the same layer again, so their
        // order does not matter.
        if (who.get() && who.get() == p2.get()) _layer_hero(who.get());
    });
}

// ---------------------------------------------------------------- split screen

void Coop::_main_3d(bool on) {
    if (on) {
        if (eng::Camera3D* c = _hidden_cam.get()) c->cull_mask = _hidden_mask;
        _hidden_cam.reset();
        return;
    }
    // The window's own view sits under the panes; with nothing to draw it costs next to
    // nothing. Its camera stays current, so the listener and the threat glow still follow it.
    eng::Camera3D* c = main && main->hero_cam() ? main->hero_cam()->cam : nullptr;
    // Hiding the same camera twice must stop here: the second call would store the cleared mask 0
    // as the one to restore, and the view would stay empty.
    if (!c || _hidden_cam.get() == c) return;
    // If another camera was hidden before, it gets its mask back before its record is overwritten.
    _main_3d(true);
    _hidden_cam = c;
    _hidden_mask = c->cull_mask;
    c->cull_mask = 0;
}

// Any old split is removed first, so calling this with true again rebuilds it from nothing.
void Coop::_split(bool on) {
    if (_layer) {
        _close_menu();
        drop(_layer);
        _layer = nullptr;
    }
    // These all live under the dropped layer, so keeping any of them would leave a pointer to a
    // freed node.
    _view1 = nullptr;
    _cam1 = nullptr;
    _view2 = nullptr;
    _pane2 = nullptr;
    _tag = nullptr;
    cam2 = nullptr;

    _main_3d(!on);
    if (!on) {
        // The pane cameras are on their way out, so the window's view is handed back to the hero's
        // camera.
        if (main && main->hero_cam() && main->hero_cam()->cam) main->hero_cam()->cam->make_current();
        return;
    }
    if (!is_inside_tree()) return;

    _layer = add<eng::CanvasLayer>(-1, "CoopSplit");
    auto* back = _layer->add_with<eng::ColorRect>([&](eng::ColorRect* back) {
        back->set_name("Backdrop");
        back->mouse_filter = eng::Control::MOUSE_FILTER_IGNORE;
    }, BACKDROP);
    back->set_anchors_and_offsets_preset(eng::Control::PRESET_FULL_RECT);
    auto* row = _layer->add_with<eng::HBoxContainer>([&](eng::HBoxContainer* row) {
        row->set_name("Panes");
        row->mouse_filter = eng::Control::MOUSE_FILTER_IGNORE;
        // The gap lets the backdrop show through as a dividing line between the panes.
        row->add_theme_constant_override("separation", 4);
    });
    row->set_anchors_and_offsets_preset(eng::Control::PRESET_FULL_RECT);

    // Builds one half of the screen, returns its root for overlays and hands the view back through
    // the reference.
    auto pane = [row](const char* name, eng::SubViewport*& view) {
        auto* p = row->add_with<eng::Control>([&](eng::Control* p) {
            p->mouse_filter = eng::Control::MOUSE_FILTER_IGNORE;
            p->size_flags_horizontal = eng::Control::SIZE_EXPAND_FILL;
            p->size_flags_vertical = eng::Control::SIZE_EXPAND_FILL;
        }, name);
        auto* shown = p->add_with<eng::SubViewportContainer>([&](eng::SubViewportContainer* shown) {
            shown->stretch = true;
            // The panes only show; input goes to the players' actions, never into the views.
            shown->mouse_filter = eng::Control::MOUSE_FILTER_IGNORE;
        });
        shown->set_anchors_and_offsets_preset(eng::Control::PRESET_FULL_RECT);
        view = shown->add_with<eng::SubViewport>([&](eng::SubViewport* view) {
            view->set_name("View");
        });
        shown->set_texture(view->get_texture());
        // Captures the pointer's value, not the caller's variable, so it stays right after the
        // members are cleared or reassigned.
        shown->view_size_changed.connect(view, [view](Vec2 px) { view->set_size((int)px.x, (int)px.y); });
        return p;
    };

    pane("Pane1", _view1);
    auto cam1_owner = std::make_unique<eng::Camera3D>();
    _cam1 = cam1_owner.get();
    _cam1->set_name("Camera1");
    // The far distance is copied once here; position and field of view are copied again every
    // frame in _process.
    if (eng::Camera3D* m = _main_camera()) _cam1->far = m->far;
    _view1->add(std::move(cam1_owner));
    _cam1->make_current();

    _pane2 = pane("Pane2", _view2);
    cam2 = _view2->add_with<QZ5Camera>([&](QZ5Camera* cam2) {
        cam2->act = InputSetup::P2_PREFIX;
        cam2->_input = _input_from;
    });
    cam2->setup(p2.get());
    if (cam2->cam) cam2->cam->make_current();

    auto tag_owner = UIStyle::label("", 24, GREEN);
    _tag = tag_owner.get();
    _tag->set_name("Tag");
    _tag->add_theme_color_override("font_outline_color", DARK);
    _tag->add_theme_constant_override("outline_size", 8);
    _pane2->add(std::move(tag_owner));
    _tag->set_position({16.0f, 10.0f});
    _refresh_tag();

    // Places the camera at once, so pane 1 does not show a frame from the origin before the first
    // _process. Comparing with _cam1 keeps it from copying itself.
    if (eng::Camera3D* m = _main_camera(); m && m != _cam1) {
        _cam1->set_global_transform(m->get_global_transform());
        _cam1->fov = m->fov;
    }
}

std::string Coop::_tag_text() const { return "P2 \u00b7 " + Outfits::info(hat2).name + " \u00b7 Start: menu"; }

void Coop::_refresh_tag() {
    if (_tag) _tag->set_text(_tag_text());
}

// ---------------------------------------------------------------- every frame

void Coop::_process(double dt) {
    if (!active()) return;
    // Pane 1 has no camera logic of its own: it repeats whatever the main camera does.
    if (_cam1)
        if (eng::Camera3D* m = _main_camera(); m && m != _cam1) {
            _cam1->set_global_transform(m->get_global_transform());
            _cam1->fov = m->fov;
        }
    _follow_spawn(dt);
    _magnet(dt);
}

// Moves Player 2's respawn point to Player 1, but only while Player 1 is grounded, so nobody
// respawns over a pit he is jumping across. If he is in the air, the next try comes a full
// interval later.
void Coop::_follow_spawn(double dt) {
    _spawn_t -= dt;
    if (_spawn_t > 0.0) return;
    _spawn_t = SPAWN_EVERY;
    QZ5Player* p1 = _hero1();
    if (p1 && p1->is_grounded_state()) p2->spawn = p1->get_global_position();
}

void Coop::_magnet(double dt) {
    if (hat2 != "gold" || !is_inside_tree()) return;
    const Vec3 goal = p2->get_global_position() + Vec3(0.0f, 1.0f, 0.0f);
    for (eng::Node* n : get_tree()->get_nodes_in_group("drop")) {
        auto* cd = dynamic_cast<eng::Node3D*>(n);
        if (!cd) continue;
        const Vec3 at = cd->get_global_position();
        const double d = glm::length(goal - at);
        if (d >= Outfits::MAGNET_RANGE) continue;
        // The pull is 6 m/s at the edge of the range and 4 m/s faster for each metre further in: 2
        // m inside it is 14 m/s, about 0.23 m in a tick of 1/60 s.
        const double step = (6.0 + (Outfits::MAGNET_RANGE - d) * 4.0) * dt;
        // A step that would reach or pass the goal lands exactly on it, which also keeps a zero
        // distance out of the division.
        cd->set_global_position(step >= d ? goal : at + (goal - at) * (float)(step / d));
    }
}

// ---------------------------------------------------------------- input

void Coop::_input(const eng::InputEvent& ev) {
    if (ev.type != eng::InputEventType::joy_button && ev.type != eng::InputEventType::joy_axis) return;
    // With Player 2 in, only his controller is heard, and only for his menu; a third controller is
    // ignored.
    if (active()) {
        if (ev.device == _p2_device()) _menu_input(ev);
        return;
    }
    if (ev.type != eng::InputEventType::joy_button || !ev.pressed || ev.button != eng::JOY_BUTTON_START) return;
    const InputSetup* s = _bindings();
    // The controller Player 1 has claimed cannot also bring in Player 2.
    if (s && ev.device == s->p1_claim) return;
    if (!can_join()) return;
    // Events reach nodes between passes, so the press belongs to the next frame pass.
    _ate_pause_frame = (int64_t)get_tree()->get_frame() + 1;
    join(ev.device);
}

void Coop::_menu_input(const eng::InputEvent& ev) {
    if (!_menu) {
        // The menu is drawn inside Player 2's pane, so without a split there is nowhere to open
        // it.
        if (ev.type == eng::InputEventType::joy_button && ev.pressed && ev.button == eng::JOY_BUTTON_START && _layer)
            _open_menu();
        return;
    }
    if (ev.type == eng::InputEventType::joy_button) {
        // Releases are dropped, otherwise each button would act twice.
        if (!ev.pressed) return;
        switch (ev.button) {
            case eng::JOY_BUTTON_START:
            case eng::JOY_BUTTON_B: _close_menu(); break;
            case eng::JOY_BUTTON_A: _menu_run(_menu_i); break;
            case eng::JOY_BUTTON_DPAD_UP: _menu_move(-1); break;
            case eng::JOY_BUTTON_DPAD_DOWN: _menu_move(1); break;
            default: break;
        }
        return;
    }
    if (ev.axis != eng::JOY_AXIS_LEFT_Y) return;
    // Compared as the event carries it, so a stick at exactly 0.3 or 0.6 reads as such.
    const float v = ev.axis_value;
    // One push gives one step: 0.7 moves the choice, easing to 0.5 does nothing, and only a return
    // to 0.3 or less arms the stick again. Without this the choice would race while the stick is
    // held.
    if (std::abs(v) <= (float)STICK_REARM) {
        _stick_armed = true;
    } else if (_stick_armed && std::abs(v) > (float)STICK_STEP) {
        _stick_armed = false;
        _menu_move(v > 0.0f ? 1 : -1);
    }
}

// ---------------------------------------------------------------- Player 2's menu

void Coop::_open_menu() {
    if (_menu || !_pane2 || !active()) return;
    // Only Player 2's hero is locked. The game is not paused, so Player 1 plays on while the menu
    // is open.
    p2->input_locked = true;

    auto panel_owner = std::make_unique<eng::PanelContainer>();
    eng::PanelContainer* panel = panel_owner.get();
    panel->set_name("P2Menu");
    panel->set_theme(UIStyle::theme());
    auto box = std::make_shared<eng::StyleBoxFlat>();
    box->bg_color = eng::Color(0.05f, 0.04f, 0.09f, 0.97f);
    box->border_color = GREEN;
    box->set_border_width_all(3);
    box->set_corner_radius_all(14);
    box->set_content_margin_all(18);
    panel->add_theme_stylebox_override("panel", box);
    _pane2->add(std::move(panel_owner));
    panel->set_position({40.0f, 46.0f});
    _menu = panel;

    auto* col = panel->add_with<eng::VBoxContainer>([&](eng::VBoxContainer* col) {
        col->add_theme_constant_override("separation", 8);
    });
    col->add(UIStyle::label("PLAYER 2", 30, GREEN));

    // The order must match the cases in _menu_run, which receives an item's index.
    const std::string texts[MENU_ITEMS] = {
        "Back to the game",
        "Hat: " + Outfits::info(hat2).name + "  \u203a",
        "Warp to Player 1",
        "Leave the game (Player 1 keeps playing)",
    };
    _menu_items.clear();
    for (int i = 0; i < MENU_ITEMS; ++i) {
        auto b_owner = UIStyle::button(ITEM_BLANK + texts[i], [this, i] { _menu_run(i); });
        eng::Button* b = b_owner.get();
        b->set_text_alignment(eng::HAlign::LEFT);
        b->add_theme_font_size_override("font_size", 24);
        // The choice lives in _menu_i and is moved by Player 2's controller alone, so the buttons
        // stay out of the interface's own focus.
        b->set_focus_mode(eng::Control::FOCUS_NONE);
        col->add(std::move(b_owner));
        _menu_items.push_back(b);
    }

    auto power = UIStyle::label(Outfits::info(hat2).power, 18, UIStyle::SOFT);
    power->set_autowrap_mode(eng::TextWrap::WORD_SMART);
    power->set_custom_minimum_size({420.0f, 0.0f});
    col->add(std::move(power));
    col->add(UIStyle::label("D-pad / stick: choose  \u00b7  A: OK  \u00b7  B or Start: close", 16, UIStyle::SOFT));

    _menu_i = 0;
    _highlight();
}

// The lock is lifted only if a menu was really open; calling this without one changes nothing.
void Coop::_close_menu() {
    if (!_menu) return;
    drop(_menu);
    _menu = nullptr;
    _menu_items.clear();
    if (QZ5Player* hero = p2.get()) hero->input_locked = false;
}

void Coop::_menu_move(int step) {
    if (_menu_items.empty()) return;
    const int n = (int)_menu_items.size();
    // The second modulo keeps the index positive: with 4 items, a step of -1 from 0 gives (-1 + 4)
    // % 4 = 3, the last one.
    _menu_i = ((_menu_i + step) % n + n) % n;
    _highlight();
}

void Coop::_highlight() {
    for (int i = 0; i < (int)_menu_items.size(); ++i) {
        eng::Button* b = _menu_items[i];
        const bool on = i == _menu_i;
        for (const char* name : ITEM_COLOURS) b->add_theme_color_override(name, on ? HILITE : ITEM);
        // The old prefix is taken off before the new one goes on, so this can run any number of
        // times over the same buttons.
        b->set_text((on ? ITEM_MARK : ITEM_BLANK) + unmarked(b->get_text()));
    }
}

void Coop::_menu_run(int index) {
    switch (index) {
        case 0: _close_menu(); break;
        case 1: _next_hat(); break;
        case 2: _warp(); break;
        case 3: leave(); break;
        default: break;
    }
}

void Coop::_next_hat() {
    wear(next_outfit(hat2));
    // Saved because _open_menu goes back to the first item. The menu is rebuilt so that the hat's
    // name and the text about its power match the new outfit, and the choice then returns to the
    // same row.
    const int at = _menu_i;
    _close_menu();
    _open_menu();
    _menu_i = std::clamp(at, 0, MENU_ITEMS - 1);
    _highlight();
}

void Coop::_warp() {
    _beside_hero1();
    // After the move, so the camera jumps along instead of travelling across the map to catch up.
    if (cam2) cam2->snap();
    _close_menu();
}
