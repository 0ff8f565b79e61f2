// The bubble test on the hub. Travel into a world reloads the scene: that start is told apart
// by the controller's `from_portal` hand-over and ends in start-up with its "WORLD LOADED"
// line, before this routine (dispatched again) gets past its first wait.
#include "selftest/bubble_test.h"

#include "core/game.h"
#include "engine/physics/area3d.h"
#include "engine/scene/scene_tree.h"
#include "greybox/greybox_builder.h"
#include "greybox/greybox_main.h"
#include "greybox/map_keys.h"
#include "greybox/world_structure.h"
#include "player/qz5_player.h"
#include "ui/tracklist.h"
#include "selftest/self_test.h"

namespace {


// The message line on one line.
std::string one_line(std::string text) {
    for (size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 3)) text.replace(at, 1, " / ");
    return text;
}

bool tracklist_open(const GreyboxMain& m) { return m.tracklist && m.tracklist->is_visible(); }

}  // namespace

eng::Task BubbleTest::run(GreyboxMain& m) {
    m._test_running = true;
    co_await m._f(10);
    Game* game = Game::instance();
    const std::string profile = game ? game->profile : "";
    SelfTest::print(SelfTest::format("%s save=%s tapes=%d", TAG, profile.c_str(), game ? (int)game->tape_count() : 0));
    if (!m.player || !m.builder) {
        SelfTest::print(SelfTest::format("%s FAIL set-up: no hero or no builder on map %s", TAG, m.map_id.c_str()));
        m.get_tree()->quit(0);
        co_return;
    }

    // The areas are taken first: a bubble that is travelled into ends this start, and the
    // list must not be walked while the scene goes.
    std::vector<eng::WeakRef<eng::Area3D>> areas = m.builder->touch_areas;
    const Progression progress = game ? game->progress() : Progression{};
    for (const auto& ref : areas) {
        eng::Area3D* area = ref.get();
        if (!area || !area->has_meta("marker")) continue;
        MapEntry marker = area->get_meta("marker").as_entry();
        if (!marker || MarkerKeys::type(*marker) != marker_type::PORTAL || MapData::truth(*marker, "direct")) continue;
        m._on_touch(m.player, area);
        co_await m._f(3);
        const bool listed = tracklist_open(m);
        SelfTest::print(SelfTest::format("%s %s open=%s tracklist=%s hud=%s", TAG, MarkerKeys::id(*marker).c_str(),
                                         SelfTest::yes(WorldStructure::bubble_open(*marker, progress)),
                                         SelfTest::yes(listed), one_line(m._msg_text).c_str()));
        if (listed) {
            m.tracklist->_cancel();
            co_await m._f(2);
        }
    }

    const std::string enter = SelfTest::text(m.args, "enter");
    MapEntry chosen;
    eng::Area3D* chosen_area = nullptr;
    if (!enter.empty())
        for (const auto& ref : m.builder->touch_areas) {
            eng::Area3D* area = ref.get();
            MapEntry marker = area && area->has_meta("marker") ? area->get_meta("marker").as_entry() : nullptr;
            if (marker && MarkerKeys::id(*marker) == enter) {
                chosen = marker;
                chosen_area = area;
                break;
            }
        }
    if (!chosen) {
        m.get_tree()->quit(0);
        co_return;
    }
    m._on_touch(m.player, chosen_area);
    co_await m._f(3);
    if (tracklist_open(m) && m._pending_bubble == chosen) {
        Map world = MapData::load_map(m._portal_target(chosen));
        MapEntry first = world && !world.missions.empty() ? world.missions.front() : nullptr;
        // As if picked in the Tracklist (which closes it first): that travels into the world.
        m.tracklist->_pick(first);
        co_await m._f(3);
    }
    // The touch led nowhere: a locked bubble, a world not built, or no Tracklist.
    m.get_tree()->quit(0);
}
