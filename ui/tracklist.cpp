// The tracklist screen: rebuilt at every opening from the profile's tapes and best times and
// the progression locks; its buttons hand back the Mission they were built from.
#include "ui/tracklist.h"

#include "core/game.h"
#include "core/ui_style.h"
#include "greybox/world_structure.h"
#include "engine/input/input.h"
#include "engine/scene/scene_tree.h"
#include "engine/ui/box_container.h"
#include "engine/ui/margin_container.h"
#include "engine/ui/texture_rect.h"

#include <memory>

using eng::Control;

namespace {

// Builds and runs a modal mission list. open() discards the previous list, makes one button and
// goal label per non-null mission, then shows the layer, pauses the tree and frees the mouse. A
// press ends in _pick() or _cancel(), which both go through _close() before they emit their
// signal. The member pointers to labels and buttons refer to nodes of the current list, so they
// hold only until the next open().
constexpr float PANEL_MIN_WIDTH = 1000.0f;
constexpr float GOAL_MIN_WIDTH = 960.0f;
constexpr int LIST_SPACING = 8;
constexpr float DIM_OPACITY = 0.6f;
const std::string GAP = "  ";
const std::string WIDE_GAP = "      ";
const std::string DOT = "  \u00B7  ";

// Each call makes a new object, so a listener that changes the one it receives does not affect
// later picks.
MapEntry empty_mission() { return std::make_shared<eng::Json>(eng::Json::object()); }

}  // namespace

Tracklist::Tracklist() : eng::CanvasLayer(LAYER, "Tracklist") {
    // open() pauses the tree this layer sits in; without this mode its own buttons would stop with
    // the game.
    set_process_mode(PROCESS_MODE_ALWAYS);
    _visible = false;  // starts hidden, with nothing to tell anyone yet
    _root = add<Control>("Root");
    _root->set_anchors_and_offsets_preset(Control::PRESET_FULL_RECT);
    _root->set_theme(UIStyle::theme());
    _root->mouse_filter = Control::MOUSE_FILTER_IGNORE;
}

std::string Tracklist::right_text(const eng::Json& mission, double best, const std::string& lock) {
    // The lock comes first, so a locked track shows its reason even when a best time exists.
    if (!lock.empty()) return "LOCKED: " + lock;
    // Written as a negated comparison so that zero, the -1.0 that open() passes without a Game,
    // and NaN all give no text.
    if (!(best > 0.0)) return "";
    std::string text = "best " + Game::clock(best);
    const eng::Json& medals = mission.is_object() && mission.contains("medals") ? mission["medals"] : eng::Json();
    std::string medal = Game::medal_for(best, medals);
    if (!medal.empty()) text += DOT + medal;
    return text;
}

std::string Tracklist::button_text(const std::string& mark, int number, const std::string& name,
                                   const std::string& right) {
    // Mark "○", number 3, name "Dawn" and an empty right side give "○  3.  Dawn", with no trailing
    // gap.
    std::string text = mark + GAP + std::to_string(number) + "." + GAP + name;
    if (!right.empty()) text += WIDE_GAP + right;
    return text;
}

void Tracklist::open(const std::string& title, const std::string& song, const MapEntries& missions,
                     bool can_cancel) {
    // Detached at once so nothing of the old list is found or focused; deleted at the end of
    // the frame, since a button of it may be the one whose press brought us here.
    if (_built) {
        _root->remove_child(_built);
        _built->queue_free();
        if (!_built->is_queued_for_deletion()) delete _built;  // no tree to free it later
    }
    // These pointers led into the old list. Null also carries meaning below: _first_focus is
    // filled only while null, and _not_now stays null unless can_cancel is set.
    _built = nullptr;
    _title = _song = nullptr;
    _mission_buttons.clear();
    _goal_labels.clear();
    _just_play = _not_now = _first_focus = nullptr;

    _built = _root->add_with<Control>([&](Control* _built) {
        _built->set_anchors_and_offsets_preset(Control::PRESET_FULL_RECT);
        _built->mouse_filter = Control::MOUSE_FILTER_IGNORE;
    }, "List");

    // Added before the panel so that it is drawn behind it.
    _built->add_with<eng::ColorRect>([&](eng::ColorRect* dim) {
        dim->set_name("Dim");
        dim->set_anchors_and_offsets_preset(Control::PRESET_FULL_RECT);
    }, eng::Color(0, 0, 0, DIM_OPACITY));

    auto* panel = _built->add_with<eng::PanelContainer>([&](eng::PanelContainer* panel) {
        panel->set_anchors_and_offsets_preset(Control::PRESET_CENTER);
        panel->grow_horizontal = Control::GROW_DIRECTION_BOTH;
        panel->grow_vertical = Control::GROW_DIRECTION_BOTH;
        panel->set_custom_minimum_size({PANEL_MIN_WIDTH, 0.0f});
    });

    auto* list = panel->add_with<eng::VBoxContainer>([&](eng::VBoxContainer* list) {
        list->add_theme_constant_override("separation", LIST_SPACING);
    });

    auto title_owner = UIStyle::label(MapData::upper(title), 40, UIStyle::GOLD);
    // The raw pointer is taken before the move, which leaves title_owner empty.
    _title = title_owner.get();
    _title->set_horizontal_alignment(eng::HAlign::CENTER);
    list->add(std::move(title_owner));
    auto song_owner = UIStyle::label(song, 20, UIStyle::SOFT);
    _song = song_owner.get();
    _song->set_horizontal_alignment(eng::HAlign::CENTER);
    list->add(std::move(song_owner));

    Game* game = Game::instance();
    // Without a Game the list is still built, from default progress, no tapes and no best times.
    const Progression progress = game ? game->progress() : Progression{};
    int number = 0;
    for (const MapEntry& m : missions) {
        if (!m) continue;
        // Counted after the null check, so numbers have no holes: entries A, null, B show as 1 and
        // 2, and track n is _mission_buttons[n - 1].
        ++number;
        const eng::Json& q = *m;
        const std::string id = MapData::text(q, "id");
        const bool owned = game && game->has_tape(id);
        const double best = game ? game->best_time(id) : -1.0;
        const std::string lock = WorldStructure::track_lock(q, progress);
        // Locked wins over owned: a tape already held does not show while the track is locked.
        const std::string mark = !lock.empty() ? MARK_LOCKED : owned ? MARK_OWNED : MARK_OPEN;
        const std::string goal = MapData::text(q, "goal");

        auto b_owner = UIStyle::button(button_text(mark, number, MapData::text(q, "name"),
                                                     right_text(q, best, lock)),
                                         [this, m] { _pick(m); });
        eng::Button* b = b_owner.get();
        b->set_text_alignment(eng::HAlign::LEFT);
        // This is the only barrier to a locked track; _pick() does not check locks itself.
        b->set_disabled(!lock.empty());
        b->set_tooltip_text(goal);
        list->add(std::move(b_owner));
        _mission_buttons.push_back(b);
        if (!_first_focus && lock.empty()) _first_focus = b;

        auto g_owner = UIStyle::label(WIDE_GAP + goal, 18, UIStyle::SOFT);
        eng::Label* g = g_owner.get();
        g->set_autowrap_mode(eng::TextWrap::WORD_SMART);
        g->set_custom_minimum_size({GOAL_MIN_WIDTH, 0.0f});
        list->add(std::move(g_owner));
        _goal_labels.push_back(g);
    }

    _just_play = list->add(UIStyle::button(JUST_PLAY, [this] { _pick(empty_mission()); }));
    if (can_cancel) {
        _not_now = list->add(UIStyle::button(NOT_NOW, [this] { _cancel(); }));
    }
    // With every track locked the player would otherwise face a list with no focus at all,
    // which a controller cannot get into.
    if (!_first_focus) _first_focus = _just_play;

    show();
    if (eng::SceneTree* tree = get_tree()) tree->set_pause(true);
    eng::Input::singleton().set_mouse_mode(eng::MouseMode::visible);
    // Another open() may delete the button before the deferred call runs, hence the weak
    // reference; the visibility test covers a list closed in the meantime.
    eng::WeakRef<eng::Button> target(_first_focus);
    call_deferred([target] {
        if (eng::Button* b = target.get(); b && b->is_visible_in_tree()) b->grab_focus();
    });
}

// Nothing of the state before open() is remembered: the tree always ends up running and the mouse
// captured.
void Tracklist::_close() {
    hide();
    if (eng::SceneTree* tree = get_tree()) tree->set_pause(false);
    eng::Input::singleton().set_mouse_mode(eng::MouseMode::captured);
}

void Tracklist::_pick(MapEntry mission) {
    // Closing comes before the signal so that a listener can pause again, free the mouse or reopen
    // the list without _close() undoing it.
    _close();
    // A null mission becomes an empty object, so listeners never receive a null pointer.
    chosen.emit(mission ? mission : empty_mission());
}

void Tracklist::_cancel() {
    _close();
    cancelled.emit();
}
