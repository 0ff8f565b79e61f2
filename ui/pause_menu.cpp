// The pause menu: opening and closing with the pause and the mouse, its pages (main,
// Options, Wardrobe; Controls lives in controls_page.cpp), the ghost chooser and the pause
// and cancel presses.
#include "ui/pause_menu.h"

#include "core/game.h"
#include "core/settings.h"
#include "core/ui_style.h"
#include "engine/input/input.h"
#include "engine/ui/box_container.h"
#include "engine/ui/button.h"
#include "engine/ui/check_button.h"
#include "engine/ui/h_slider.h"
#include "engine/ui/label.h"
#include "engine/ui/margin_container.h"
#include "engine/ui/texture_rect.h"
#include "engine/ui/ui_root.h"
#include "player/outfits.h"

#include <algorithm>
#include <cmath>

namespace {

using eng::Control;

const std::string MARK = "●  ";

// With no Settings instance the listed defaults answer, and an unknown key gives an empty value.
// Callers therefore pass their own fallback to as_number() or as_bool().
OptionTable::Value option(const std::string& key) {
    if (Settings* s = Settings::instance()) return s->get_value(key);
    for (const auto& [k, v] : Settings::DEFAULT_OPTIONS)
        if (k == key) return v;
    return {};
}

// Without a Settings instance the change is dropped; the widget still shows it until the page is
// rebuilt.
void set_option(const std::string& key, OptionTable::Value value) {
    if (Settings* s = Settings::instance()) s->set_value(key, std::move(value));
}

// Rounding rather than cutting keeps the slider's steps tidy: a 0.35 held as slightly less still
// reads "35%". Values above 1 are fine, so 3.0 reads "300%".
std::string percent(double v) { return std::to_string(std::lround(v * 100.0)) + "%"; }

// The walk has no early exit, so once a button is found the remaining nodes are passed over.
// Hidden buttons do not count, which means a page that has been hidden yields nullptr.
eng::BaseButton* first_button(Control* page) {
    eng::BaseButton* found = nullptr;
    page->for_each_descendant([&](eng::Node* n) {
        if (found) return;
        if (auto* b = dynamic_cast<eng::BaseButton*>(n); b && b->can_take_focus() && b->is_visible_in_tree()) found = b;
    });
    return found;
}

// The line under the tier buttons.
std::string tier_tip(const std::string& tier) {
    if (tier == "Balanced") return "lighter shadows, a bit softer";
    if (tier == "Low") return "no shadows, no glow: smoothest";
    // Any name other than the two above, an unknown one included, gets this text.
    return "everything on";
}

// Each test guards the next access into the profile's JSON. A missing or wrongly typed entry reads
// as "", the id that stands for no ghost.
std::string ghost_target() {
    Game* g = Game::instance();
    if (!g || !g->data.is_object() || !g->data.contains("ghost_target") || !g->data["ghost_target"].is_string())
        return "";
    return g->data["ghost_target"].get<std::string>();
}

}  // namespace

PauseMenu::PauseMenu() : eng::CanvasLayer(LAYER, "PauseMenu"), _controls(*this) {
    // Runs while the tree is paused: it is what unpauses it.
    set_process_mode(PROCESS_MODE_ALWAYS);
    set_visible(false);
    _root = add<Control>("Root");
    _root->set_anchors_and_offsets_preset(Control::PRESET_FULL_RECT);
    _root->set_theme(UIStyle::theme());
    // Added before any page, so the pages are drawn over the darkening.
    _dim = _root->add<eng::ColorRect>(eng::Color(0.0f, 0.0f, 0.0f, DIM));
    _dim->set_name("Dim");
    _dim->set_anchors_and_offsets_preset(Control::PRESET_FULL_RECT);
}

PauseMenu::~PauseMenu() = default;

// --- opening and closing ----------------------------------------------------------------

void PauseMenu::open() {
    show();
    if (!title_mode && get_tree()) get_tree()->set_pause(true);
    eng::Input::singleton().set_mouse_mode(eng::MouseMode::visible);
    // The main page is built anew at each opening, so in_world, title_mode and prologue_active are
    // read now; changing them while the page shows has no effect until it is rebuilt.
    _show_main();
}

void PauseMenu::close() {
    hide();
    _controls.drop();
    if (!title_mode) {
        if (get_tree()) get_tree()->set_pause(false);
        eng::Input::singleton().set_mouse_mode(eng::MouseMode::captured);
    }
    // Emitted last, so listeners find the tree already unpaused and the mouse captured. In title
    // mode both are left as they were.
    resumed.emit();
}

void PauseMenu::_close_by_press() {
    // The press that closes the menu is latched for the frame and tick to come; remember
    // them so the controller's own pause check can leave that press alone.
    const eng::Input& in = eng::Input::singleton();
    // Recorded before close(), because close() emits resumed and a listener may ask ate_pause()
    // right away. A press handled at frame count 120 is remembered as 121.
    _ate = true;
    _ate_frame = in._frames + 1;
    _ate_tick = in._ticks + 1;
    close();
}

bool PauseMenu::ate_pause() const {
    if (!_ate) return false;
    const eng::Input& in = eng::Input::singleton();
    // Frames and physics ticks are counted separately, so the caller's context decides which
    // number is compared. The match is exact: with 121 remembered the answer is true in frame 121
    // and false from 122 on, which is why _ate never needs clearing.
    return in.is_in_physics_tick() ? in._ticks == _ate_tick : in._frames == _ate_frame;
}

void PauseMenu::_to_tracklist() {
    // The tracklist pauses again at once and wants the cursor: no resumed, no capture.
    hide();
    _controls.drop();
    if (get_tree()) get_tree()->set_pause(false);
    // Emitted after the unpausing above, so a pause set by the listener is not undone here.
    tracklist_requested.emit();
}

void PauseMenu::_to_title() {
    hide();
    _controls.drop();
    eng::SceneTree* tree = get_tree();
    if (!tree) return;
    // The pause belongs to the tree and not to the scene, so it is lifted before the change;
    // otherwise the title would start paused.
    tree->set_pause(false);
    eng::Input::singleton().set_mouse_mode(eng::MouseMode::visible);
    // Without a title scene there is nowhere to go: back to the game rather than a frozen,
    // menu-less world with a free cursor.
    if (!tree->change_scene(TITLE_SCENE)) close();
}

// --- input ----------------------------------------------------------------------------------

void PauseMenu::_input(const eng::InputEvent& event) {
    // A hidden menu takes no events, so the same keys stay free for the game.
    if (!is_visible() || !get_tree()) return;
    eng::SceneTree* tree = get_tree();
    // An armed capture hears everything first; pause and cancel are its keys then.
    if (_controls.armed()) {
        // The event ends here even when take() refuses it, so no press can close the menu or
        // change the page while a capture is armed. Only an accepted event is marked as handled.
        if (_controls.take(event)) tree->set_input_as_handled();
        return;
    }
    // Pause before cancel: a key bound to both (Escape) closes from any page.
    if (eng::Input::singleton().map().event_is_action_pressed(event, "pause")) {
        tree->set_input_as_handled();
        _close_by_press();
        return;
    }
    if (eng::UiRoot::of(*tree).event_is_action_pressed(event, eng::kUiCancel)) {
        tree->set_input_as_handled();
        // Cancel goes back one level: from any other page to Main, and from Main out of the menu.
        if (_page_name == "Main")
            _close_by_press();
        else
            _show_main();
    }
}

// --- page building --------------------------------------------------------------------------

eng::VBoxContainer* PauseMenu::_new_page(const std::string& name, const std::string& title, float width) {
    // A capture still waiting for a key belongs to the page being replaced, so it is dropped
    // first.
    _controls.drop();
    if (Control* old = _page.get()) {
        // Pages are rebuilt from their own buttons' handlers, so the old one is only hidden
        // and renamed now (the new page takes its name) and freed at the end of the frame
        // (outside a tree it goes with the menu).
        old->set_name(old->get_name() + " (old)");
        old->hide();
        if (get_tree()) old->queue_free();
    }
    auto* panel = _root->add_with<eng::PanelContainer>([&](eng::PanelContainer* panel) {
        panel->set_name(name);
        panel->set_anchors_and_offsets_preset(Control::PRESET_CENTER);
        // Growing both ways keeps the panel centred as rows are added. Only the width has a
        // minimum; the height follows the list.
        panel->grow_horizontal = Control::GROW_DIRECTION_BOTH;
        panel->grow_vertical = Control::GROW_DIRECTION_BOTH;
        panel->set_custom_minimum_size({width, 0.0f});
    });
    auto* list = panel->add<eng::VBoxContainer>();
    list->add_theme_constant_override("separation", SPACING);
    auto heading = UIStyle::label(title, TITLE_SIZE, UIStyle::GOLD);
    heading->set_name("Title");
    heading->set_horizontal_alignment(eng::HAlign::CENTER);
    list->add(std::move(heading));
    // These three describe the page on show and must change together: _focus_later() searches
    // _page, _cycle_ghost() appends to _list, and _input() uses _page_name to tell Main from the
    // other pages.
    _page = panel;
    _list = list;
    _page_name = name;
    return list;
}

void PauseMenu::_focus_later(Control* preferred) {
    // Held weakly because the page may be replaced or freed before the deferred call runs.
    eng::WeakRef<Control> want(preferred), page(_page.get());
    call_deferred([this, want, page] {
        // The menu may have closed in the meantime, and a hidden one must not take the focus.
        if (!is_visible()) return;
        Control* target = want.get();
        if (!target || !target->is_inside_tree()) target = nullptr;
        // If a newer page has replaced this one, the old page is hidden and first_button() finds
        // nothing in it, so the focus is left to the newer page's own call.
        if (!target && page.get() && page->is_inside_tree()) target = first_button(page.get());
        if (target) target->grab_focus();
    });
}

// --- main page ------------------------------------------------------------------------------

void PauseMenu::_show_main() {
    eng::VBoxContainer* list = _new_page("Main", title_mode ? "CONTROLS & OPTIONS" : "PAUSED", 560.0f);
    auto entry = [list](const std::string& text, std::function<void()> action) {
        list->add(UIStyle::button(text, std::move(action)));
    };
    // Title mode offers only the two settings pages and Back; the entries below act on a running
    // game.
    if (title_mode) {
        entry("Controls", [this] { _show_controls(); });
        entry("Options", [this] { _show_options(); });
        entry("Back", [this] { close(); });
        _focus_later();
        return;
    }
    entry("Resume", [this] { close(); });
    // The outfit's name is read when the page is built, so coming back from the Wardrobe shows the
    // new one.
    entry("Wardrobe: " + Outfits::info(Outfits::current()).name, [this] { show_wardrobe(); });
    if (in_world) entry("Tracklist (missions)", [this] { _to_tracklist(); });
    entry("Controls", [this] { _show_controls(); });
    entry("Options", [this] { _show_options(); });
    if (in_world) {
        entry("Restart world", [this] {
            // The menu closes first, so listeners get resumed before restart_world and the restart
            // begins with the tree unpaused. The hub and prologue entries keep the same order.
            close();
            restart_world.emit();
        });
        entry("Back to zoz Odu Ziduz", [this] {
            close();
            go_hub.emit();
        });
    }
    if (prologue_active)
        entry("Skip the prologue", [this] {
            close();
            skip_prologue.emit();
        });
    entry("Title screen", [this] { _to_title(); });
    entry("Quit game", [this] {
        if (get_tree()) get_tree()->quit(0);
    });
    _focus_later();
}

// --- ghost chooser --------------------------------------------------------------------------

std::string PauseMenu::_ghost_label() const {
    // A target that is not among ghost_choices, such as one stored while other ghosts were on
    // offer, also reads "off".
    const std::string id = ghost_target();
    for (const auto& [tape, label] : ghost_choices)
        if (tape == id) return label;
    return "off";
}

void PauseMenu::_cycle_ghost() {
    // The list starts with "" for no ghost. With choices a and b, repeated calls go "", a, b and
    // back to "".
    std::vector<std::string> ids{""};
    for (const auto& c : ghost_choices) ids.push_back(c.first);
    const auto at = std::find(ids.begin(), ids.end(), ghost_target());
    // An unlisted target counts as position 0, so the next step goes to the first choice. With no
    // choices the list holds only "", and the step clears whatever was stored.
    const size_t from = at == ids.end() ? 0 : size_t(at - ids.begin());
    const std::string next = ids[(from + 1) % ids.size()];
    if (Game* g = Game::instance()) {
        // Writing by key needs an object, so a profile holding anything else is replaced by an
        // empty one first.
        if (!g->data.is_object()) g->data = eng::Json::object();
        g->data["ghost_target"] = next;
        g->save();
    }
    ghost_chosen.emit(next);
    _show_main();
    if (ghost_choices.empty())
        if (eng::VBoxContainer* list = _list.get()) {
            // _show_main() has just replaced the page, so the note must go into the new _list;
            // added any earlier it would vanish with the old page.
            auto l = UIStyle::label(NO_GHOSTS, 20, UIStyle::SOFT);
            l->set_autowrap_mode(eng::TextWrap::WORD_SMART);
            list->add(std::move(l));
        }
}

// --- Options --------------------------------------------------------------------------------

void PauseMenu::_show_options() {
    eng::VBoxContainer* list = _new_page("Options", "OPTIONS", 720.0f);
    _options_rows(list);
    _focus_later();
}

void PauseMenu::_options_rows(eng::VBoxContainer* list) {
    auto slider = [list](const std::string& text, const std::string& key, double lo, double hi) {
        auto* row = list->add<eng::HBoxContainer>();
        auto name = UIStyle::label(text, 24);
        name->set_custom_minimum_size({330.0f, 0.0f});
        name->size_flags_vertical = Control::SIZE_SHRINK_CENTER;
        row->add(std::move(name));
        auto* s = row->add<eng::HSlider>();
        s->set_name(key);
        s->min_value = lo;
        s->max_value = hi;
        s->step = 0.05;
        // Set without the signal, so building the page does not write every option back. An option
        // that holds no number starts at the low end.
        s->set_value_no_signal(option(key).as_number(lo));
        s->focus_mode = Control::FOCUS_ALL;
        s->size_flags_horizontal = Control::SIZE_EXPAND_FILL;
        s->size_flags_vertical = Control::SIZE_SHRINK_CENTER;
        auto value_owner = UIStyle::label(percent(s->get_value()), 24, UIStyle::SOFT);
        eng::Label* value = value_owner.get();
        value->set_custom_minimum_size({80.0f, 0.0f});
        value->size_flags_vertical = Control::SIZE_SHRINK_CENTER;
        row->add(std::move(value_owner));
        // The handler belongs to the slider while the label is a separate node, so it holds the
        // label weakly and checks that it still exists.
        eng::WeakRef<eng::Label> shown(value);
        s->value_changed.connect(s, [shown, key](double v) {
            if (eng::Label* l = shown.get()) l->set_text(percent(v));
            // Each change is stored at once; there is no apply step, and Back undoes nothing.
            set_option(key, v);
        });
    };
    auto toggle = [list](const std::string& text, const std::string& key) {
        auto* b = list->add<eng::CheckButton>(text);
        b->set_name(key);
        b->set_custom_minimum_size({0.0f, UIStyle::BUTTON_HEIGHT});
        // Also set silently, for the same reason as the sliders; a missing option shows as off.
        b->set_pressed_no_signal(option(key).as_bool(false));
        b->toggled.connect(b, [key](bool on) { set_option(key, on); });
    };

    slider("Mouse sensitivity", "mouse_sensitivity", 0.2, 3.0);
    slider("Stick camera speed", "stick_sensitivity", 0.2, 3.0);
    toggle("Invert camera left/right", "invert_x");
    toggle("Invert camera up/down", "invert_y");
    toggle("Camera follows behind you", "auto_camera");
    slider("Music volume", "music_volume", 0.0, 1.0);
    slider("Sound effects volume", "sfx_volume", 0.0, 1.0);
    if (Settings::mobile())
        toggle("Touch controls (on-screen buttons)", "touch_controls");
    else
        toggle("Fullscreen", "fullscreen");

    auto* tiers = list->add<eng::HBoxContainer>();
    tiers->set_name("graphics");
    tiers->add_theme_constant_override("separation", 10);
    auto name = UIStyle::label("Graphics", 24);
    name->set_custom_minimum_size({330.0f, 0.0f});
    name->size_flags_vertical = Control::SIZE_SHRINK_CENTER;
    tiers->add(std::move(name));
    Settings* s = Settings::instance();
    // Without Settings the first tier in the list is marked as the current one.
    const std::string current = s ? s->graphics() : Settings::GRAPHICS.front();
    for (const std::string& tier : Settings::GRAPHICS)
        tiers->add(UIStyle::button(tier == current ? MARK + tier : tier, [this, tier] {
            set_option("graphics", tier);
            // The option is stored first, so the rebuilt page reads the new tier and moves both
            // the mark and the tip.
            _show_options();
        }));
    auto tip = UIStyle::label("  " + tier_tip(current), 20, UIStyle::SOFT);
    tip->size_flags_vertical = Control::SIZE_SHRINK_CENTER;
    tiers->add(std::move(tip));

    toggle("Show the run timer", "show_timer");
    toggle("Guide tips when standing still", "guide_tips");
    toggle("Show test info (position, speed, FPS)", "show_debug");
    list->add(UIStyle::button("Back", [this] { _show_main(); }));
}

// --- Wardrobe -------------------------------------------------------------------------------

void PauseMenu::show_wardrobe() {
    eng::VBoxContainer* list = _new_page("Wardrobe", "WARDROBE", 900.0f);
    const std::string worn = Outfits::current();
    Control* focus = nullptr;
    for (const Outfit& o : Outfits::LIST) {
        const bool on = o.id == worn;
        // The id is copied into the handler, which runs long after this loop has ended.
        auto b_owner = UIStyle::button(on ? MARK + o.name : o.name, [this, id = o.id] {
            // The listener puts it on, so the rebuilt page moves the mark.
            outfit_chosen.emit(id);
            show_wardrobe();
        });
        eng::Button* b = b_owner.get();
        b->set_name(o.id);
        b->set_text_alignment(eng::HAlign::LEFT);
        list->add(std::move(b_owner));
        // Keeps the focus on the worn outfit when the page is rebuilt after a choice. If none
        // matches, focus stays null and the page's first button is used.
        if (on) focus = b;
        auto power = UIStyle::label("      " + o.power, 20, UIStyle::SOFT);
        power->set_autowrap_mode(eng::TextWrap::WORD_SMART);
        list->add(std::move(power));
    }
    list->add(UIStyle::button("Back", [this] { _show_main(); }));
    _focus_later(focus);
}

void PauseMenu::_show_controls() { _controls.build(); }
