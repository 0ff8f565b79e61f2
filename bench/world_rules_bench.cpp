// The world rules' per-frame steps for the first hero on World 1: Crate Dig held (sniffing and
// aiming notes), the headphones' beam update, the gold hat's magnet over the CDs, the Guide tip
// and the sky line.
#include "core/game.h"
#include "engine/input/input.h"
#include "engine/io/paths.h"
#include "engine/scene/scene_tree.h"
#include "greybox/greybox_builder.h"
#include "greybox/greybox_main.h"
#include "greybox/world_rules.h"
#include "player/qz5_player.h"

#include <benchmark/benchmark.h>

namespace {

struct IdleMain : GreyboxMain {
    void _ready() override {}
};

void BM_RulesTrailPowersGuideSky(benchmark::State& state) {
    MapData::set_data_root(eng::data_dir());
    // Read only: nothing here saves the profile.
    Game game("t_bench");
    const char* outfits[] = {"bucket", "cans", "gold"};
    game.data["outfit"] = outfits[state.range(0)];
    eng::SceneTree tree;
    auto* main = new IdleMain();
    tree.set_current_scene(main);
    main->map_id = "w1";
    main->data = MapData::load_map("w1");
    if (!main->data) {
        state.SkipWithError("w1 did not load");
        return;
    }
    main->builder = std::make_unique<GreyboxBuilder>(main);
    main->builder->build(main->data);
    main->builder->build_markers(main->data);
    main->_wire_touch_areas();
    main->_place_drops();
    auto* hero = main->add<QZ5Player>();
    main->player = hero;
    hero->teleport(MapData::pos_of(*main->data.markers.front()) + eng::Vec3(0.0f, 1.0f, 0.0f));
    hero->digging = true;
    auto* rules = main->add<WorldRules>();
    rules->setup(main);
    const double dt = 1.0 / 60.0;
    int frame = 0;
    for (auto _ : state) {
        rules->_beam_t = 0.0;  // the beam update every time: its worst frame
        rules->_tick_dig(dt);
        rules->_tick_powers(dt);
        rules->_tick_guide(dt);
        rules->_tick_sky();
        // Notes live one second in play; here they would pile up, so they go every 64 frames.
        if (++frame % 64 == 0) {
            state.PauseTiming();
            for (eng::Node* n : tree.get_nodes_in_group("dig_note")) n->queue_free();
            tree.end_frame();
            state.ResumeTiming();
        }
    }
    state.counters["targets"] = double(rules->dig_targets().size());
}
// 0: no power, 1: the headphones' beams, 2: the gold hat's magnet.
BENCHMARK(BM_RulesTrailPowersGuideSky)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

}  // namespace
