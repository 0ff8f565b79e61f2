// The title screen: the boot rule, the pages, the slot summaries, the hand-over, the look and
// the two captures. Sections: [boot] [saves] [pages] [start] [look] [frame] [captures] [drawn].
#include "ui/title_screen.h"

#include "core/game.h"
#include "core/input_setup.h"
#include "core/settings.h"
#include "core/song_file.h"
#include "core/transition.h"
#include "core/world_handover.h"
#include "engine/audio/audio_stream.h"
#include "engine/audio/audio_stream_player.h"
#include "engine/input/input.h"
#include "engine/io/files.h"
#include "engine/io/json.h"
#include "engine/io/paths.h"
#include "engine/physics/shape3d.h"
#include "engine/physics/static_body3d.h"
#include "engine/render/camera_3d.h"
#include "engine/render/environment.h"
#include "engine/render/light_3d.h"
#include "engine/render/material.h"
#include "engine/render/mesh_instance_3d.h"
#include "engine/render/primitive_mesh.h"
#include "engine/render/renderer.h"
#include "engine/render/sub_viewport.h"
#include "engine/render/texture.h"
#include "engine/ui/box_container.h"
#include "engine/ui/button.h"
#include "engine/ui/label.h"
#include "engine/ui/margin_container.h"
#include "engine/ui/sub_viewport_container.h"
#include "engine/ui/texture_rect.h"
#include "engine/ui/ui_root.h"
#include "player/qz5_player.h"
#include "player/qz5_visual.h"
#include "selftest/self_test_lines.h"
#include "ui/credits_roll.h"
#include "ui/pause_menu.h"

#include <algorithm>
#include <cmath>

namespace {

using eng::Color;
using eng::Control;
using eng::Vec2;
using eng::Vec3;

constexpr double PI = 3.14159265358979323846;

const Color PRESS_OUTLINE_COLOUR = ui_rgb(0x3a0a14);

// Gives null when the path cannot be resolved, which lets the sky keep a flat colour, the shade
// stay hidden and the logo go without its glint.
eng::Ref<eng::CanvasShader> shader_at(const std::string& relative) {
    auto p = eng::data_path(relative);
    return p ? eng::CanvasShader::load(p->string()) : nullptr;
}

// A fresh material on each call, so a caller may go on to change it, as the record's label does
// with its emission.
eng::Ref<eng::StandardMaterial3D> std_mat(uint32_t hex, float roughness, float metallic) {
    auto m = std::make_shared<eng::StandardMaterial3D>(ui_rgb(hex));
    m->roughness = roughness;
    m->metallic = metallic;
    return m;
}

// A radial gradient from the centre (offset 0) to the middle of each edge (offset 1).
eng::Ref<eng::GradientTexture2D> radial(int size, const Color& inner, const Color& outer) {
    auto g = std::make_shared<eng::GradientTexture2D>();
    g->gradient = std::make_shared<eng::Gradient>(std::vector<float>{0.0f, 1.0f}, std::vector<Color>{inner, outer});
    g->width = g->height = size;
    g->fill = eng::GradientTexture2D::FILL_RADIAL;
    g->fill_from = {0.5f, 0.5f};
    g->fill_to = {1.0f, 0.5f};
    return g;
}

// The material is held by shared pointer: passing the same one repeatedly, as the nine grooves do,
// makes the nodes share a single object, and a later change to it shows on all of them.
eng::MeshInstance3D* mesh_node(eng::Node* parent, const std::string& name, eng::Ref<eng::Mesh> mesh,
                               eng::Ref<eng::Material> mat, const Vec3& at) {
    auto* n = parent->add_with<eng::MeshInstance3D>([&](eng::MeshInstance3D* n) {
        n->set_name(name);
        n->material_override = std::move(mat);
    }, std::move(mesh));
    n->set_position(at);
    return n;
}

// Runs deferred, so the page may have been replaced or taken out of the tree by then; both cases
// are ignored. The first focusable, visible button in tree order wins.
void focus_first(Control* page) {
    if (!page || !page->is_inside_tree()) return;
    eng::BaseButton* found = nullptr;
    page->for_each_descendant([&](eng::Node* n) {
        // The walk has no early exit here, so the remaining visits simply return once a button has
        // been found.
        if (found) return;
        if (auto* b = dynamic_cast<eng::BaseButton*>(n); b && b->can_take_focus() && b->is_visible_in_tree()) found = b;
    });
    if (found) found->grab_focus();
}

}  // namespace

TitleScreen::TitleScreen() : eng::Control("TitleScreen") {
    // Clicks that no page button takes must reach the press screen's own handling.
    mouse_filter = MOUSE_FILTER_IGNORE;
}

TitleScreen::~TitleScreen() = default;

// ---------------------------------------------------------------- [boot]

void TitleScreen::_ready() {
    // Remembers whether this is the first boot before the flag is set. Later runs of _ready skip
    // the jump into the world, so the title can be shown again even though the command line still
    // holds arguments.
    const bool first = !_booted;
    _booted = true;
    eng::SceneTree* tree = get_tree();

    // A capture argument with no path would write somewhere nobody asked for.
    for (const auto& [key, tag] : {std::pair<std::string, std::string>{"title-shot", "TITLESHOT"},
                                   std::pair<std::string, std::string>{"portrait", "PORTRAIT"}}) {
        if (_arg_given(key) && _arg(key).empty()) {
            _capture_failed(tag, "--" + key + "= needs a PNG path");
            return;
        }
    }
    const std::string shot = _arg("title-shot"), portrait = _arg("portrait");

    // Any other argument on the first boot means "play": straight into the world.
    if (first && shot.empty() && portrait.empty() && !GameArgs::user().empty()) {
        // Returns before _built is set, so _process and _unhandled_input do nothing while the
        // scene changes.
        tree->change_scene(WORLD_SCENE);
        return;
    }

    InputSetup::ensure();
    eng::Input::singleton().set_mouse_mode(eng::MouseMode::visible);
    set_anchors_and_offsets_preset(PRESET_FULL_RECT);
    set_theme(UIStyle::theme());
    _build_look();
    state = "press";
    // Set after _build_look, since the frame and input handlers take this flag to mean that the
    // nodes and the state are in place.
    _built = true;

    // With both arguments given, the title shot wins and no portrait is made. The task handle is
    // kept in _capture.
    if (!shot.empty())
        _capture = eng::start(this, _title_shot(shot, _arg("page")));
    else if (!portrait.empty())
        _capture = eng::start(this, _portrait(portrait));
}

// ---------------------------------------------------------------- [saves]

std::optional<std::filesystem::path> TitleScreen::_slot_path(const std::string& slot) {
    // The name may come straight from the settings, so it is checked before it becomes part of a
    // file path. Callers treat the empty result like a slot without a save.
    if (!eng::is_valid_profile_name(slot)) return std::nullopt;
    return eng::user_path("saves/" + slot + ".json");
}

bool TitleScreen::_slot_used(const std::string& slot) {
    auto p = _slot_path(slot);
    return p && eng::file_exists(*p);
}

// Turns the text of a save into the menu's short description. Empty, unparsable or non-object text
// reads as "new"; a save with one tape gives "1 Master Tape", and one with three and the ending
// seen gives "3 Master Tapes", DOT and "the end".
std::string TitleScreen::_summary_of(const std::string& text) {
    if (text.empty()) return "new";
    auto j = eng::parse_json(text);
    if (!j || !j->is_object()) return "new";
    size_t tapes = 0;
    // Tapes may be stored as an object or an array; either way the number of entries counts, and
    // any other type leaves it at 0.
    if (const eng::Json* t = eng::find_key(*j, "tapes"); t && (t->is_object() || t->is_array())) tapes = t->size();
    const eng::Json* flags = eng::find_key(*j, "flags");
    // The presence of the key decides; its value is not read.
    const bool the_end = flags && flags->is_object() && flags->contains("ending_seen");
    return std::to_string(tapes) + " Master Tape" + (tapes == 1 ? "" : "s") + (the_end ? DOT + "the end" : "");
}

std::string TitleScreen::_summary(const std::string& slot) {
    auto p = _slot_path(slot);
    if (!p) return "new";
    // A file that cannot be read becomes empty text and so "new", the same as a missing save.
    return _summary_of(eng::read_file(*p).value_or(""));
}

// Picks the slot behind Continue: the one played last if it is a known slot and still has a file,
// otherwise the first used one in SLOTS order, and "" when there is no save. Deleting the last
// played save therefore moves Continue to another slot instead of removing it.
std::string TitleScreen::_continue_slot() {
    std::string last;
    if (Settings* s = Settings::instance()) last = s->get_value("last_slot").as_string();
    if (!last.empty() && std::find(SLOTS.begin(), SLOTS.end(), last) != SLOTS.end() && _slot_used(last)) return last;
    for (const std::string& slot : SLOTS)
        if (_slot_used(slot)) return slot;
    return "";
}

// Reads the outfit directly from the last slot's file, without loading that profile into Game, so
// showing the title leaves the current profile untouched. Each failure on the way (no settings, no
// file, bad JSON, no text value) ends in the same fallback.
std::string TitleScreen::_last_outfit() {
    const std::string fallback = "bucket";
    Settings* s = Settings::instance();
    const std::string last = s ? s->get_value("last_slot").as_string() : "";
    if (last.empty()) return fallback;
    auto p = _slot_path(last);
    if (!p || !eng::file_exists(*p)) return fallback;
    auto j = eng::parse_json(eng::read_file(*p).value_or(""));
    if (!j || !j->is_object()) return fallback;
    const eng::Json* o = eng::find_key(*j, "outfit");
    return o && o->is_string() ? o->get<std::string>() : fallback;
}

// Maps progress 0..1 to a springy 0..1 that overshoots: x = 0.1 gives 0.5 * 0.5 + 1 = 1.25, and x
// = 0.3 gives 0.875, before it settles.
double TitleScreen::_elastic_out(double x) {
    x = std::clamp(x, 0.0, 1.0);
    // The formula leaves about 0.0005 too much at x = 1; returning the ends directly makes the
    // final value exact.
    if (x == 0.0 || x == 1.0) return x;
    return std::pow(2.0, -10.0 * x) * std::sin((10.0 * x - 0.75) * (2.0 * PI / 3.0)) + 1.0;
}

// ---------------------------------------------------------------- [pages]

void TitleScreen::_free_page() {
    if (Control* old = _page.get()) {
        // Pages are replaced from their own buttons' handlers: hide now, free at the end of
        // the frame, and give the name up at once for the page that follows.
        old->set_name(old->get_name() + " (old)");
        old->hide();
        old->queue_free();
    }
    // While the options or the credits show, no page is recorded here. That keeps the cancel
    // handling in _unhandled_input away from them; they come back through their own signals.
    _page.reset();
    _page_name.clear();
}

// Starts a new page: removes the old one, adds an empty panel with an optional heading and returns
// the list for the caller to fill. The panel becomes the current page before it has any buttons.
eng::VBoxContainer* TitleScreen::_panel(const std::string& title, const std::string& name) {
    _free_page();
    auto* panel = add_with<eng::PanelContainer>([&](eng::PanelContainer* panel) {
        panel->set_name(name.empty() ? "Page" : name);
        panel->set_custom_minimum_size({PAGE_WIDTH, 0.0f});
    });
    panel->set_position(PAGE_AT);
    auto* list = panel->add<eng::VBoxContainer>();
    list->add_theme_constant_override("separation", PAGE_SPACING);
    if (!title.empty()) {
        auto heading = UIStyle::label(title, PAGE_TITLE_SIZE, UIStyle::GOLD);
        heading->set_name("Title");
        list->add(std::move(heading));
    }
    _page = panel;
    _page_name = panel->get_name();
    // The caller adds its buttons after this function returns, so focus has to wait for the
    // deferred call. The weak reference covers a page that is freed before then.
    eng::WeakRef<Control> page(panel);
    call_deferred([page] { focus_first(page.get()); });
    return list;
}

// Collects the current page's buttons in tree order, which is the order the pop-in staggers them.
// Empty when no page is open.
std::vector<eng::Button*> TitleScreen::_buttons() const {
    std::vector<eng::Button*> out;
    if (Control* p = _page.get())
        p->for_each_descendant([&](eng::Node* n) {
            if (auto* b = dynamic_cast<eng::Button*>(n)) out.push_back(b);
        });
    return out;
}

// The main page has no heading, so it gives "" just as having no page does.
std::string TitleScreen::_page_title() const {
    Control* p = _page.get();
    if (!p) return "";
    auto* l = dynamic_cast<eng::Label*>(p->find_child("Title"));
    return l ? l->get_text() : "";
}

void TitleScreen::_show_main() {
    // Read before the state is overwritten: the pop-in plays when coming from the press screen,
    // while a return from another page shows the menu at once.
    const bool from_press = state == "press";
    state = "menu";
    if (_press_box) _press_box->hide();
    eng::VBoxContainer* list = _panel("", "Main");

    const std::string cont = _continue_slot();
    // The slot name is captured by value, because the button outlives this function's local
    // variable.
    if (!cont.empty()) list->add(UIStyle::button("Continue" + DOT + _summary(cont), [this, cont] { _play(cont); }));
    list->add(UIStyle::button("New Game", [this] { _show_slots(true); }));
    // Load Game appears once at least one slot has a file, so its page has something to list.
    if (std::any_of(SLOTS.begin(), SLOTS.end(), _slot_used))
        list->add(UIStyle::button("Load Game", [this] { _show_slots(false); }));
    list->add(UIStyle::button("Controls & Options", [this] { _show_options(); }));
    list->add(UIStyle::button("Credits", [this] { _show_credits(); }));
    list->add(UIStyle::button("Quit", [this] {
        if (get_tree()) get_tree()->quit(0);
    }));

    if (!from_press) return;
    // The pop-in after the first key: the panel rises, grows and fades in, then each row.
    Control* page = _page.get();
    // The player can leave the page before the animation ends, so each tween step looks the page
    // up through a weak reference and does nothing once it is gone.
    eng::WeakRef<Control> wp(page);
    // The starting values are applied here as well as in the tweens, so the finished menu does not
    // flash up before the first tween step.
    page->modulate.a = 0.0f;
    page->set_position({PAGE_AT.x, PAGE_AT.y + POP_DROP});
    page->set_pivot_offset(POP_PIVOT);
    page->set_scale(Vec2(POP_SCALE));
    _pop = eng::create_tween(this);
    // All the movements below run side by side; without this they would play one after another,
    // and the row delays would add up.
    _pop->set_parallel(true);
    _pop->tween_property<double>([wp](const double& a) { if (Control* c = wp.get()) c->modulate.a = (float)a; }, 0.0, 1.0,
                                 POP_FADE);
    _pop->tween_property<double>([wp](const double& y) { if (Control* c = wp.get()) c->set_position({PAGE_AT.x, (float)y}); },
                                 PAGE_AT.y + POP_DROP, PAGE_AT.y, POP_MOVE)
        .set_trans(eng::Tween::TRANS_BACK)
        .set_ease(eng::Tween::EASE_OUT);
    _pop->tween_property<double>([wp](const double& s) { if (Control* c = wp.get()) c->set_scale(Vec2((float)s)); },
                                 POP_SCALE, 1.0, POP_MOVE)
        .set_trans(eng::Tween::TRANS_BACK)
        .set_ease(eng::Tween::EASE_OUT);
    std::vector<eng::Button*> rows = _buttons();
    for (size_t i = 0; i < rows.size(); ++i) {
        eng::WeakRef<Control> wb(rows[i]);
        // Each row waits its own delay on top of a common one: the first waits BUTTON_DELAY, the
        // third BUTTON_DELAY plus two times BUTTON_STAGGER.
        rows[i]->modulate.a = 0.0f;
        _pop->tween_property<double>([wb](const double& a) { if (Control* c = wb.get()) c->modulate.a = (float)a; }, 0.0,
                                     1.0, BUTTON_FADE)
            .set_delay(BUTTON_DELAY + BUTTON_STAGGER * double(i));
    }
}

// One page for two purposes: a new game lists each slot, with free ones marked "empty", while
// loading leaves out the slots without a save.
void TitleScreen::_show_slots(bool new_game) {
    eng::VBoxContainer* list = _panel(new_game ? "New Game: pick a slot" : "Load Game", "Slots");
    for (const std::string& slot : SLOTS) {
        const bool used = _slot_used(slot);
        if (!new_game && !used) continue;
        // Drops a four-character prefix, so a name like "slot2" shows as "2". A name shorter than
        // four characters would make substr throw.
        const std::string text = "Slot " + slot.substr(4) + DOT + (used ? _summary(slot) : "empty");
        std::function<void()> act;
        // Loading plays the slot directly. For a new game a used slot goes through the
        // confirmation page first, and a free one starts straight away.
        if (!new_game)
            act = [this, slot] { _play(slot); };
        else if (used)
            act = [this, slot] { _confirm_overwrite(slot); };
        else
            act = [this, slot] { _new_game(slot); };
        list->add(UIStyle::button(text, std::move(act)));
    }
    list->add(UIStyle::button("Back", [this] { _show_main(); }));
}

void TitleScreen::_confirm_overwrite(const std::string& slot) {
    eng::VBoxContainer* list = _panel("Start over in Slot " + slot.substr(4) + "?", "Confirm");
    auto warn = UIStyle::label("This erases " + _summary(slot) + ".", CONFIRM_SIZE, UIStyle::SOFT);
    warn->set_name("Warning");
    warn->set_autowrap_mode(eng::TextWrap::WORD_SMART);
    list->add(std::move(warn));
    // This button comes first on purpose of focus: focus_first picks the first button of a page,
    // so pressing accept straight away keeps the save.
    list->add(UIStyle::button("Keep it (back)", [this] { _show_slots(true); }));
    list->add(UIStyle::button("Erase and start over", [this, slot] { _new_game(slot); }));
}

void TitleScreen::_show_options() {
    _free_page();
    // The menu is created once and reopened afterwards, so its signal is connected a single time
    // and _show_main runs once per closing.
    if (!_options) {
        _options = add_with<PauseMenu>([&](PauseMenu* _options) {
            _options->title_mode = true;
            _options->resumed.connect(this, [this] { _show_main(); });
        });
    }
    _options->open();
}

void TitleScreen::_show_credits() {
    _free_page();
    // Unlike the options, a new roll is made for each visit, with its own connection back to the
    // main page.
    auto* roll = add_with<CreditsRoll>([&](CreditsRoll* roll) {
        roll->finished.connect(this, [this] { _show_main(); });
    });
    _credits = roll;
}

void TitleScreen::_unhandled_input(const eng::InputEvent& event) {
    eng::SceneTree* tree = get_tree();
    // Input is ignored until the look is built and again once the hand-over has begun, so a late
    // key cannot open a page under the fade.
    if (!_built || !tree || _going) return;
    if (state == "press") {
        using T = eng::InputEventType;
        // Key repeats, releases and mouse movement do not count, so neither a key still held from
        // before nor a nudge of the mouse opens the menu.
        const bool take = (event.type == T::key && event.pressed && !event.echo) ||
                          (event.type == T::joy_button && event.pressed) ||
                          (event.type == T::mouse_button && event.pressed);
        if (!take) return;
        // Marked as handled first, so the press that opens the menu is not passed on as input for
        // it.
        tree->set_input_as_handled();
        _show_main();
        return;
    }
    // Cancel leads from the slot and confirmation pages straight to the main page. On the main
    // page it does nothing, so it cannot quit the game by accident.
    if (_page.get() && _page_name != "Main" && eng::UiRoot::of(*tree).event_is_action_pressed(event, eng::kUiCancel)) {
        tree->set_input_as_handled();
        _show_main();
    }
}

// ---------------------------------------------------------------- [start]

void TitleScreen::_use(const std::string& slot) {
    if (Game* g = Game::instance()) {
        // The profile name has to be set before loading, as load_profile takes no argument and
        // works on Game's own state.
        g->profile = slot;
        g->load_profile();
    }
    // Remembered for the next visit to the title, where it decides the Continue slot and the
    // hero's hat.
    if (Settings* s = Settings::instance()) s->set_value("last_slot", slot);
}

void TitleScreen::_play(const std::string& slot) {
    _use(slot);
    _go();
}

void TitleScreen::_new_game(const std::string& slot) {
    // Selecting the slot must come before wipe(); in the other order the wipe would act on
    // whichever profile was current before.
    _use(slot);
    if (Game* g = Game::instance()) g->wipe();
    // The hand-over values are set before _go, whose fade ends in the scene change; a continued
    // game goes through _play and leaves them alone.
    WorldHandover::opening = true;
    WorldHandover::next_map = "hub";
    _go();
}

void TitleScreen::_go() {
    // A second call during the fade would add another black sheet and schedule another scene
    // change, so it is dropped.
    if (_going) return;
    _going = true;
    _free_page();
    // The sheet itself is opaque black; its modulate alpha starts at 0 and does the fading. It is
    // added after the other layers so that it covers them.
    _black = add_with<eng::ColorRect>([&](eng::ColorRect* _black) {
        _black->set_name("Fade");
        _black->modulate.a = 0.0f;
    }, Color(0.0f, 0.0f, 0.0f, 1.0f));
    _black->set_anchors_and_offsets_preset(PRESET_FULL_RECT);

    eng::WeakRef<eng::ColorRect> black(_black);
    _fade = eng::create_tween(this);
    _fade->set_parallel(true);
    _fade->tween_property<double>([black](const double& a) { if (auto* b = black.get()) b->modulate.a = (float)a; }, 0.0,
                                  1.0, GO_FADE);
    if (_music && _music->is_playing()) {
        eng::WeakRef<eng::AudioStreamPlayer> music(_music);
        // The fade starts from the volume the music has now, which avoids a jump in loudness.
        _fade->tween_property<double>([music](const double& db) { if (auto* m = music.get()) m->set_volume_db((float)db); },
                                      (double)_music->get_volume_db(), (double)GO_MUSIC_DB, GO_FADE);
    }
    // chain() makes this step wait for the parallel fades, so the scene changes when the screen is
    // fully black. The loading screen is raised first to cover the change.
    _fade->chain().tween_callback([this] {
        if (Transition* t = Transition::instance()) t->loading(LOADING_TITLE, LOADING_SUB);
        if (get_tree()) get_tree()->change_scene(WORLD_SCENE);
    });
}

// ---------------------------------------------------------------- [look]

eng::Ref<eng::CanvasMaterial> TitleScreen::band(Control* parent, const std::string& path, float top, float height,
                                                float speed, float bright) {
    // A missing parent or picture gives no band and a null material, so callers check the result
    // before setting further parameters.
    if (!parent || !eng::ImageTexture::exists(path)) return nullptr;
    eng::Ref<eng::ImageTexture> tex = eng::ImageTexture::load(path);
    // The height check also protects the division for tex_aspect below.
    if (!tex || tex->get_height() <= 0) return nullptr;
    auto rect_owner = std::make_unique<eng::TextureRect>();
    eng::TextureRect* rect = rect_owner.get();
    rect->set_name("Band");
    rect->mouse_filter = MOUSE_FILTER_IGNORE;
    rect->set_expand_mode(eng::TextureRect::EXPAND_IGNORE_SIZE);
    rect->set_stretch_mode(eng::TextureRect::STRETCH_SCALE);
    rect->set_texture(tex);
    auto mat = std::make_shared<eng::CanvasMaterial>(shader_at(BAND_SHADER));
    mat->set_shader_parameter("speed", speed);
    mat->set_shader_parameter("bright", bright);
    mat->set_shader_parameter("tex_aspect", float(tex->get_width()) / float(tex->get_height()));
    rect->material = mat;
    parent->add(std::move(rect_owner));
    rect->set_anchor(eng::SIDE_LEFT, 0.0f);
    rect->set_anchor(eng::SIDE_RIGHT, 1.0f);
    // Top and height are fractions of the parent: the skyline's 0.52 and 0.48 put its edges at
    // 0.52 and 1.0, so it ends at the bottom of the screen.
    rect->set_anchor(eng::SIDE_TOP, top);
    rect->set_anchor(eng::SIDE_BOTTOM, top + height);
    // With zero offsets the anchors alone decide the rectangle, so the band scales with its
    // parent.
    for (eng::Side s : {eng::SIDE_LEFT, eng::SIDE_TOP, eng::SIDE_RIGHT, eng::SIDE_BOTTOM}) rect->set_offset(s, 0.0f);
    eng::WeakRef<eng::TextureRect> wr(rect);
    std::weak_ptr<eng::CanvasMaterial> wm = mat;
    // Holds weak references, so the callback neither keeps the material alive nor touches a
    // rectangle that has been freed.
    auto set_aspect = [wr, wm] {
        auto* r = wr.get();
        auto m = wm.lock();
        if (!r || !m) return;
        const Vec2 s = r->get_size();
        // A rectangle of 1920 by 540 gives about 3.56. The lower limit of 1 avoids dividing by
        // zero before the layout has given it a height.
        m->set_shader_parameter("rect_aspect", s.x / std::max(s.y, 1.0f));
    };
    // Recomputed on each resize, because the shader takes the shape of the rectangle from this
    // parameter alone.
    rect->resized.connect(rect, set_aspect);
    // The size is known once the frame's layout has run.
    if (rect->is_inside_tree()) rect->call_deferred(set_aspect);
    return mat;
}

void TitleScreen::_build_look() {
    // 1. Sky.
    auto sky_owner = std::make_unique<eng::ColorRect>(SKY_FALLBACK);
    eng::ColorRect* sky = sky_owner.get();
    sky->set_name("Sky");
    sky->mouse_filter = MOUSE_FILTER_IGNORE;
    if (auto sh = shader_at(SKY_SHADER)) {
        auto m = std::make_shared<eng::CanvasMaterial>(sh);
        m->set_shader_parameter("night", 1.0f);
        sky->material = m;
        // White replaces the fallback colour so that no tint from it is left under the shader.
        sky->set_color(Color(1.0f, 1.0f, 1.0f, 1.0f));
    }
    add(std::move(sky_owner));
    sky->set_anchors_and_offsets_preset(PRESET_FULL_RECT);
    _sky = sky;

    // 2-3. Clouds, then the skyline.
    _cloud_mat = band(this, CLOUDS, 0.0f, 0.75f, 0.005f, 0.9f);
    if (_cloud_mat) _cloud_mat->set_shader_parameter("fade_bottom", 0.45f);
    _skyline_mat = band(this, SKYLINE, 0.52f, 0.48f, 0.002f, 1.0f);

    // 4. Warm glow behind the stage.
    _glow = add_with<eng::TextureRect>([&](eng::TextureRect* _glow) {
        _glow->set_name("Glow");
        _glow->mouse_filter = MOUSE_FILTER_IGNORE;
        _glow->set_expand_mode(eng::TextureRect::EXPAND_IGNORE_SIZE);
        _glow->set_stretch_mode(eng::TextureRect::STRETCH_SCALE);
        // The outer colour is fully transparent, so the glow fades out before the edges of its
        // square could show.
        _glow->set_texture(radial(256, Color(1.0f, 0.62f, 0.35f, 0.34f), Color(1.0f, 0.5f, 0.3f, 0.0f)));
    });
    _glow->set_position({1000.0f, 120.0f});
    _glow->set_size({1000.0f, 1000.0f});

    // 5. Shade; without its shader it would be a blank sheet over everything, so it stays out.
    auto shade_owner = std::make_unique<eng::ColorRect>(Color(1.0f, 1.0f, 1.0f, 1.0f));
    eng::ColorRect* shade = shade_owner.get();
    shade->set_name("Shade");
    shade->mouse_filter = MOUSE_FILTER_IGNORE;
    if (auto sh = shader_at(SHADE_SHADER))
        shade->material = std::make_shared<eng::CanvasMaterial>(sh);
    else
        shade->hide();
    add(std::move(shade_owner));
    shade->set_anchors_and_offsets_preset(PRESET_FULL_RECT);
    _shade = shade;

    // 6. The 3D stage.
    _build_stage();

    // 7. Logo and twinkles.
    auto logo_owner = std::make_unique<eng::TextureRect>();
    _logo = logo_owner.get();
    _logo->set_name("Logo");
    _logo->mouse_filter = MOUSE_FILTER_IGNORE;
    _logo->set_expand_mode(eng::TextureRect::EXPAND_IGNORE_SIZE);
    _logo->set_stretch_mode(eng::TextureRect::STRETCH_KEEP_ASPECT_CENTERED);
    eng::Ref<eng::ImageTexture> logo = eng::ImageTexture::load(LOGO);
    if (logo) _logo->set_texture(logo);
    if (auto sh = shader_at(GLINT_SHADER)) _logo->material = std::make_shared<eng::CanvasMaterial>(sh);
    add(std::move(logo_owner));
    _logo->set_position(LOGO_AT);
    _logo->set_size(LOGO_SIZE);
    // Scale and rotation in _animate turn around this point, so the logo grows from its middle
    // rather than from its top left corner.
    _logo->set_pivot_offset(LOGO_SIZE * 0.5f);
    // Alpha 0 and scale 0.4 are the values _animate works out at the start of the entrance, so the
    // first animated frame does not jump.
    _logo->modulate.a = 0.0f;
    _logo->set_scale(Vec2(0.4f));
    auto twinkle_owner = std::make_unique<Twinkle>();
    _twinkle = twinkle_owner.get();
    // The stars are placed by the picture's real proportions, since the logo is fitted inside its
    // box and may leave bars at the sides or the top and bottom.
    if (logo && logo->get_height() > 0) _twinkle->aspect = float(logo->get_width()) / float(logo->get_height());
    // As a child of the logo, the twinkle layer follows its scaling and swaying, and the stars
    // keep their places on the letters.
    _logo->add(std::move(twinkle_owner));
    _twinkle->set_anchors_and_offsets_preset(PRESET_FULL_RECT);

    // 8. The press label on its ribbon.
    _press_box = add_with<Control>([&](Control* _press_box) {
        _press_box->mouse_filter = MOUSE_FILTER_IGNORE;
    }, "Press");
    _press_box->set_position(PRESS_AT);
    _press_box->set_size(PRESS_SIZE);
    _press_box->set_pivot_offset(PRESS_SIZE * 0.5f);
    // Added before the label so that the text is drawn over the ribbon.
    _ribbon = _press_box->add<Ribbon>();
    _ribbon->set_anchors_and_offsets_preset(PRESET_FULL_RECT);
    // Starts with the keyboard wording; _animate swaps it when the last device used was a pad.
    auto press_owner = UIStyle::label(PRESS_KEY, PRESS_FONT, UIStyle::INK);
    _press = press_owner.get();
    _press->set_name("PressLabel");
    _press->add_theme_constant_override("outline_size", PRESS_OUTLINE);
    _press->add_theme_color_override("font_outline_color", PRESS_OUTLINE_COLOUR);
    _press->set_horizontal_alignment(eng::HAlign::CENTER);
    _press->set_vertical_alignment(eng::VAlign::CENTER);
    _press_box->add(std::move(press_owner));
    _press->set_anchors_and_offsets_preset(PRESET_FULL_RECT);

    // Title music, flat, on the music bus.
    if (eng::Ref<eng::AudioStream> stream = load_song(MUSIC)) {
        _music = add<eng::AudioStreamPlayer>("Music");
        _music->set_bus("Music");
        _music->set_stream(stream);
        _music->set_volume_db(MUSIC_DB);
        _music->play();
    }
}

void TitleScreen::_build_stage() {
    _stage_box = add_with<eng::SubViewportContainer>([&](eng::SubViewportContainer* _stage_box) {
        _stage_box->set_name("Stage");
        _stage_box->stretch = true;
        _stage_box->mouse_filter = MOUSE_FILTER_IGNORE;
    });
    _stage_box->set_anchors_and_offsets_preset(PRESET_FULL_RECT);

    _view = _stage_box->add_with<eng::SubViewport>([&](eng::SubViewport* _view) {
        _view->set_name("StageView");
        // A separate 3D world keeps the stage's lights, ground and hero apart from any other 3D
        // content.
        _view->set_use_own_world_3d(true);
        // The transparent background lets the sky, skyline and glow show behind the hero. The
        // portrait relies on it too, as its crop looks for the drawn area.
        _view->transparent_bg = true;
        _view->msaa_3d = eng::SubViewport::MSAA_4X;
        _view->set_size((int)eng::UiRoot::kDesignWidth, (int)eng::UiRoot::kDesignHeight);
    });
    _stage_box->set_texture(_view->get_texture());
    // The 3D picture is resized with its container to stay sharp. The portrait switches
    // _view_follows off to keep its own fixed size.
    _stage_box->view_size_changed.connect(this, [this](Vec2 px) {
        if (_view_follows && _view) _view->set_size((int)px.x, (int)px.y);
    });

    auto env = std::make_shared<eng::Environment>();
    env->background_mode = eng::Environment::BG_CLEAR_COLOR;
    env->ambient_light_source = eng::Environment::AMBIENT_SOURCE_COLOR;
    env->ambient_light_color = Color(0.75f, 0.7f, 1.0f, 1.0f);
    env->ambient_light_energy = 0.45f;
    env->tonemap_mode = eng::Environment::TONE_MAPPER_FILMIC;
    _view->add_with<eng::WorldEnvironment>([&](eng::WorldEnvironment* world_env) {
        world_env->set_name("Environment");
    }, env);

    struct LightRow {
        const char* name;
        Color colour;
        float energy;
        Vec3 rotation;
    };
    const LightRow lights[] = {
        {"Key", Color(1.0f, 0.93f, 0.85f, 1.0f), 1.25f, Vec3(-35.0f, -28.0f, 0.0f)},
        {"Rim", Color(0.7f, 0.75f, 1.0f, 1.0f), 1.4f, Vec3(-15.0f, 160.0f, 0.0f)},
        {"Warm", Color(1.0f, 0.55f, 0.4f, 1.0f), 0.5f, Vec3(20.0f, -70.0f, 0.0f)},
    };
    for (const LightRow& row : lights) {
        auto* l = _view->add_with<eng::DirectionalLight3D>([&](eng::DirectionalLight3D* l) {
            l->set_name(row.name);
            l->set_color(row.colour);
            l->set_energy(row.energy);
        });
        l->set_rotation_degrees(row.rotation);
    }

    // Something for the hero to stand on: the top face is at y 0.
    auto* ground = _view->add_with<eng::StaticBody3D>([&](eng::StaticBody3D* ground) {
        ground->add_shape(std::make_shared<eng::BoxShape3D>(Vec3(20.0f, 1.0f, 20.0f)));
    }, "Ground");
    ground->set_position(Vec3(0.0f, -0.5f, 0.0f));

    _record = _view->add<eng::Node3D>("Record");
    // 0.07 high and centred at -0.035, the disc has its top at y 0, level with the ground the hero
    // stands on.
    auto disc = std::make_shared<eng::CylinderMesh>(1.35f, 1.35f, 0.07f, 64);
    mesh_node(_record, "Disc", disc, std_mat(0x0d0b10, 0.18f, 0.3f), Vec3(0.0f, -0.035f, 0.0f));
    auto groove_mat = std_mat(0x2a2433, 0.1f, 0.6f);
    for (int g = 0; g < 9; ++g) {
        // The inner radii run from 0.6 to 1.24, which keeps the nine rings between the label (0.5)
        // and the rim (1.35).
        const float inner = 0.6f + 0.08f * float(g);
        auto torus = std::make_shared<eng::TorusMesh>(inner, inner + 0.012f);
        torus->rings = 64;
        torus->ring_segments = 4;
        auto* n = mesh_node(_record, "Groove", torus, groove_mat, Vec3(0.0f, 0.001f, 0.0f));
        // Flattened to 0.3 of their height, so the rings read as fine lines in the surface rather
        // than as raised hoops.
        n->set_scale(Vec3(1.0f, 0.3f, 1.0f));
    }
    auto label_mat = std_mat(0xe8b931, 0.35f, 0.6f);
    label_mat->emission_enabled = true;
    label_mat->emission = ui_rgb(0xe8b931);
    label_mat->emission_energy_multiplier = 0.2f;
    // The top lies at -0.03 + 0.0375 = 0.0075, just above the disc, so the two surfaces do not
    // flicker through each other.
    mesh_node(_record, "Label", std::make_shared<eng::CylinderMesh>(0.5f, 0.5f, 0.075f, 48), label_mat,
              Vec3(0.0f, -0.03f, 0.0f));
    // Slightly thicker than the label, with its top at 0.009, so it stays visible. Sitting off
    // centre, it also makes the turning of the record easy to see.
    mesh_node(_record, "Stripe", std::make_shared<eng::BoxMesh>(Vec3(0.7f, 0.078f, 0.12f)),
              std::make_shared<eng::StandardMaterial3D>(ui_rgb(0xb3202d)), Vec3(0.0f, -0.03f, 0.22f));

    // The blob shadow stays put while the record turns.
    auto blob_mat = std::make_shared<eng::StandardMaterial3D>(Color(1.0f, 1.0f, 1.0f, 1.0f));
    blob_mat->shading_mode = eng::StandardMaterial3D::SHADING_MODE_UNSHADED;
    blob_mat->transparency = eng::StandardMaterial3D::TRANSPARENCY_ALPHA;
    blob_mat->cast_shadows = false;
    blob_mat->albedo_texture = radial(64, Color(0.0f, 0.0f, 0.0f, 0.55f), Color(0.0f, 0.0f, 0.0f, 0.0f));
    // At 0.01 the shadow lies just above the stripe's top at 0.009, clear of all the record's
    // surfaces.
    _blob = mesh_node(_view, "BlobShadow", std::make_shared<eng::PlaneMesh>(Vec2(1.6f, 1.0f)), blob_mat,
                      Vec3(0.0f, 0.01f, 0.0f));

    // The hero, with no world controller around him: locked input, so he idles.
    _hero = _view->add_with<QZ5Player>([&](QZ5Player* _hero) {
        _hero->input_locked = true;
    }, "Hero");
    _hero_vis = _hero->add<QZ5Visual>();
    // The visual is tied to its player before the hero is placed and the hat is chosen.
    _hero_vis->setup(_hero);
    _hero->teleport(Vec3(0.0f), eng::yaw_toward(HERO_LOOK));
    _hero_hat = _last_outfit();
    _hero_vis->set_hat(_hero_hat);

    _camera = _view->add_with<eng::Camera3D>([&](eng::Camera3D* _camera) {
        _camera->set_name("Camera");
        _camera->fov = CAM_FOV;
    });
    _camera->set_position(CAM_AT);
    _camera->look_at(CAM_TARGET);
    // A sideways shift of the eye that keeps its direction.
    _cam_offset = CAM_OFFSET;
    // The right-hand axis is usable once look_at has turned the camera. Shifting before look_at
    // would aim it back at the target and put the hero in the centre again.
    _camera->set_position(CAM_AT + glm::normalize(_camera->get_global_transform().basis[0]) * _cam_offset);
    _camera->make_current();

    // Applied last because it hides and overrides parts that must exist by now: record, shadow,
    // camera and view.
    if (!_arg("portrait").empty()) _set_portrait_framing();
}

// Reframes the finished stage for a picture of the hero alone: no record or shadow, no sideways
// shift, and a fixed output size.
void TitleScreen::_set_portrait_framing() {
    if (_record) _record->hide();
    if (_blob) _blob->hide();
    if (_camera) {
        _cam_offset = 0.0f;
        _camera->fov = PORTRAIT_FOV;
        _camera->set_position(PORTRAIT_CAM_AT);
        _camera->look_at(PORTRAIT_CAM_TARGET);
    }
    // Must be off before the size is set, or the next layout change would resize the view to the
    // window again.
    _view_follows = false;
    if (_view) _view->set_size(PORTRAIT_W, PORTRAIT_H);
}

// ---------------------------------------------------------------- [frame]

void TitleScreen::_process(double dt) {
    if (_built) _animate(dt);
}

void TitleScreen::_animate(double dt) {
    _t += dt;
    if (_record) _record->rotate_y(float(RECORD_SPIN * dt));

    if (_logo) {
        // Rises by 1.4 per second, so the entrance takes about 0.71 s and the value then stays at
        // 1.
        _logo_k = std::min(1.0, _logo_k + 1.4 * dt);
        const double e = _elastic_out(_logo_k);
        // Goes from 0.4 to 1 with the spring's overshoot: a spring value of 1.25 gives 0.4 + 0.6 *
        // 1.25 = 1.15. Afterwards a slow breathing of 0.012 either way remains.
        const double s = 0.4 + (1.0 - 0.4) * e + 0.012 * std::sin(1.6 * _t);
        _logo->set_scale(Vec2((float)s));
        // Starts tilted by -0.2 rad and straightens with the same spring, leaving a sway of 0.012
        // rad.
        _logo->set_rotation(float(0.012 * std::sin(0.9 * _t) - 0.2 * (1.0 - e)));
        // Fully opaque after a third of the entrance, about 0.24 s, so the bounce itself is seen
        // clearly.
        _logo->modulate.a = (float)std::clamp(3.0 * _logo_k, 0.0, 1.0);
    }
    if (_twinkle) _twinkle->advance(dt);

    if (_press_box && _press_box->is_visible()) {
        _press_box->set_scale(Vec2(float(1.0 + 0.04 * std::sin(3.2 * _t))));
        Settings* s = Settings::instance();
        // Checked each frame, so the prompt follows a switch between keyboard and pad; the label
        // is touched just when the wording differs.
        const std::string& want = s && s->last_device == "pad" ? PRESS_BUTTON : PRESS_KEY;
        if (_press->get_text() != want) _press->set_text(want);
    }
}

// ---------------------------------------------------------------- [captures]

void TitleScreen::_capture_failed(const std::string& tag, const std::string& why) {
    SelfTestLines::print(tag + " FAIL " + why);
    if (get_tree()) get_tree()->quit(1);
}

bool TitleScreen::_save_png(const eng::Ref<eng::Image>& img, const std::string& path) {
    if (!img || img->is_empty() || path.empty()) return false;
    const std::filesystem::path parent = std::filesystem::path(path).parent_path();
    // A bare file name has no parent folder, so nothing is created for it and it lands in the
    // working directory.
    if (!parent.empty() && !eng::dir_exists(parent) && !eng::make_dirs(parent)) return false;
    return img->save_png(path);
}

eng::Ref<eng::Image> TitleScreen::_portrait_crop(const eng::Ref<eng::Image>& img, int margin) {
    if (!img) return nullptr;
    const eng::Rect2i used = img->get_used_rect();
    if (!used.has_area()) return img;  // nothing drawn: keep the whole picture
    // The margin is cut off at the picture's borders: a hero starting at x 10 with a margin of 24
    // gives x0 = 0, not -14, and the width is then taken from the clamped edges.
    const int x0 = std::max(0, used.x - margin), y0 = std::max(0, used.y - margin);
    const int x1 = std::min(img->get_width(), used.x + used.width + margin);
    const int y1 = std::min(img->get_height(), used.y + used.height + margin);
    return img->get_region({x0, y0, x1 - x0, y1 - y0});
}

// The strings are taken by value because the routine goes on over many frames, after the caller's
// own variables are gone.
eng::Task TitleScreen::_title_shot(std::string path, std::string page) {
    if (!page.empty() && page != "press") {
        // Goes through the main menu first so the state leaves "press". A page name not listed
        // below simply leaves the main page showing.
        _show_main();
        if (page == "slots")
            _show_slots(true);
        else if (page == "load")
            _show_slots(false);
        else if (page == "credits")
            _show_credits();
        else if (page == "options")
            _show_options();
    }
    const int frames = page == "credits" ? SHOT_FRAMES_CREDITS : SHOT_FRAMES;
    // Gives layout, deferred calls and the entrance animations time to run before the picture is
    // taken.
    for (int i = 0; i < frames; ++i) co_await eng::next_frame();

    eng::Renderer* r = eng::Renderer::current();
    if (!r || !r->is_ready()) {
        _capture_failed("TITLESHOT", "no frame to capture: this run draws nothing (headless, or no renderer)");
        co_return;
    }
    if (!_save_png(r->capture_frame(), path)) {
        _capture_failed("TITLESHOT", "could not write " + path);
        co_return;
    }
    const bool music = _music && _music->is_playing();
    SelfTestLines::print("TITLESHOT saved " + path + " page=" + page + " music=" + SelfTestLines::yes(music) +
                    " hero=" + SelfTestLines::yes(_hero != nullptr));
    get_tree()->quit(0);
}

eng::Task TitleScreen::_portrait(std::string path) {
    for (int i = 0; i < PORTRAIT_FRAMES; ++i) co_await eng::next_frame();

    eng::Renderer* r = eng::Renderer::current();
    if (!r || !r->is_ready() || !_view) {
        _capture_failed("PORTRAIT", "no frame to capture: this run draws nothing (headless, or no renderer)");
        co_return;
    }
    // Captures the stage's own view rather than the window, so the title's 2D layers are not in
    // the picture. A failed capture passes through the crop as null and is reported by the save
    // below.
    eng::Ref<eng::Image> img = _portrait_crop(r->capture_viewport(*_view));
    if (!_save_png(img, path)) {
        _capture_failed("PORTRAIT", "could not write " + path);
        co_return;
    }
    SelfTestLines::print("PORTRAIT saved " + path + " (" + std::to_string(img->get_width()) + ", " +
                    std::to_string(img->get_height()) + ")");
    get_tree()->quit(0);
}

// ---------------------------------------------------------------- [drawn]

TitleScreen::Twinkle::Twinkle() : eng::Control("Twinkle") { mouse_filter = MOUSE_FILTER_IGNORE; }

// The redraw has to be requested each frame, because the stars' brightness depends on the time
// alone.
void TitleScreen::Twinkle::advance(double dt) {
    t += dt;
    queue_redraw();
}

// Each star repeats every 1 / 0.55 = 1.82 s, with neighbours 0.29 of a cycle apart, and is lit for
// the first third. At time 0 star 1 has phase 0.29 and brightness of about 0.4. The clamp removes
// the slightly negative sine between 1/3 and 0.34.
double TitleScreen::Twinkle::brightness(double t, int i) {
    const double x = 0.55 * t + 0.29 * double(i);
    const double phase = x - std::floor(x);
    return phase < 0.34 ? std::clamp(std::sin(3.0 * PI * phase), 0.0, 1.0) : 0.0;
}

// Finds where the picture really lies inside the control, matching the logo's centred,
// aspect-keeping stretch. At 800 by 400 an aspect of 1.6 gives 640 by 400 with 80 px free on each
// side; an aspect of 2.5 would be too wide and becomes 800 by 320.
eng::Rect2 TitleScreen::Twinkle::logo_box() const {
    const Vec2 size = get_size();
    const float a = aspect > 0.0f ? aspect : 1.6f;
    Vec2 box(size.y * a, size.y);
    if (box.x > size.x) box = Vec2(size.x, size.x / a);
    return {(size - box) * 0.5f, box};
}

std::vector<Vec2> TitleScreen::Twinkle::star_points(Vec2 c, float r) {
    std::vector<Vec2> pts;
    pts.reserve(8);
    for (int j = 0; j < 8; ++j) {
        // Starts straight up, as y grows downwards, and goes round in steps of 45 degrees.
        // Alternating long and short distances make a four-pointed star.
        const double ang = 2.0 * PI * double(j) / 8.0 - PI / 2.0;
        const float d = (j % 2 == 0) ? r : 0.28f * r;
        pts.emplace_back(c.x + d * (float)std::cos(ang), c.y + d * (float)std::sin(ang));
    }
    return pts;
}

void TitleScreen::Twinkle::_draw() {
    const eng::Rect2 box = logo_box();
    for (int i = 0; i < (int)stars.size(); ++i) {
        const double k = brightness(t, i);
        if (k <= 0.0) continue;
        // Star positions are fractions of the picture, so they stay on the same spots at any logo
        // size.
        const Vec2 c = box.position + stars[i] * box.size;
        // Size and opacity grow together: the radius runs from 6 to 22 px as the brightness goes
        // from 0 to 1.
        draw_colored_polygon(star_points(c, float(6.0 + 16.0 * k)), Color(1.0f, 1.0f, 0.86f, float(0.95 * k)));
    }
}

TitleScreen::Ribbon::Ribbon() : eng::Control("Ribbon") { mouse_filter = MOUSE_FILTER_IGNORE; }

// Leaves 80 px at each end for the tails and 10 px above and below: a control of 600 by 100 has a
// body of 440 by 80.
eng::Rect2 TitleScreen::Ribbon::body(Vec2 size) { return {80.0f, 10.0f, size.x - 160.0f, size.y - 20.0f}; }

std::vector<Vec2> TitleScreen::Ribbon::tail(Vec2 size, bool right) {
    const eng::Rect2 b = body(size);
    const float x0 = b.position.x, y0 = b.position.y, x1 = b.position.x + b.size.x, y1 = b.position.y + b.size.y;
    // With a body 80 px high the tail sticks out 44 px, has a notch 24 px deep and reaches 17.6 px
    // under the body, so no gap opens where they meet.
    const float tl = 0.55f * b.size.y, notch = 0.3f * b.size.y, mid = (y0 + y1) * 0.5f;
    if (!right)
        return {{x0 + 0.4f * tl, y0 + 10.0f}, {x0 - tl, y0 + 10.0f}, {x0 - tl + notch, mid + 10.0f},
                {x0 - tl, y1 + 10.0f}, {x0 + 0.4f * tl, y1 + 10.0f}};
    // Mirror image of the left tail; both hang 10 px lower than the body, which makes them look
    // folded behind it.
    return {{x1 - 0.4f * tl, y0 + 10.0f}, {x1 + tl, y0 + 10.0f}, {x1 + tl - notch, mid + 10.0f},
            {x1 + tl, y1 + 10.0f}, {x1 - 0.4f * tl, y1 + 10.0f}};
}

void TitleScreen::Ribbon::_draw() {
    const Vec2 size = get_size();
    const eng::Rect2 b = body(size);
    // The tails go first so that the body, drawn next, covers their inner ends.
    draw_colored_polygon(tail(size, false), DARK);
    draw_colored_polygon(tail(size, true), DARK);
    draw_rect(b, RED);
    const float x0 = b.position.x, x1 = b.position.x + b.size.x;
    draw_line({x0, b.position.y + 5.0f}, {x1, b.position.y + 5.0f}, EDGE, 2.5f);
    draw_line({x0, b.position.y + b.size.y - 5.0f}, {x1, b.position.y + b.size.y - 5.0f}, EDGE, 2.5f);
    // A faint white strip over the top 35 percent gives the flat red a sheen; it comes last, so it
    // also lightens the upper edge line.
    draw_rect({b.position, {b.size.x, 0.35f * b.size.y}}, Color(1.0f, 1.0f, 1.0f, 0.08f));
}
