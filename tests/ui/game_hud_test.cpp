// The world HUD on a headless tree, fed by a bare world controller and a stand-in for the
// rules' Volume: skipped frames before the rules, the shake and red flash of a loss, the pop
// of a gain, and the counters with their totals and pops.
#include "ui/game_hud.h"

#include "core/game.h"
#include "engine/io/paths.h"
#include "engine/ui/label.h"
#include "engine/ui/texture_rect.h"
#include "engine/ui/ui_root.h"
#include "greybox/greybox_main.h"
#include "tests/support/temp_home.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

namespace {

constexpr double DT = 1.0 / 60.0;

struct GameHudTest : TempHome {
    std::unique_ptr<eng::SceneTree> tree;
    std::unique_ptr<GreyboxMain> main;  // never enters the tree: only its fields are read
    std::optional<int> volume;          // nullopt: no rules yet
    Game* game = nullptr;
    GameHud* hud = nullptr;

    void SetUp() override {
        TempHome::SetUp();
        eng::set_data_dir(QZ5_SOURCE_DIR);
        tree = std::make_unique<eng::SceneTree>();
        game = new Game("t_hud");
        tree->get_root()->add_child(game);
        main = std::make_unique<GreyboxMain>();
        main->map_id = "w1";
        hud = tree->get_root()->add_with<GameHud>([this](GameHud* h) {
            h->main = main.get();
            h->rules_volume = [this] { return volume; };
            h->_clock = [] { return int64_t(1000); };
        });
    }
    void TearDown() override {
        tree.reset();
        main.reset();
        eng::set_data_dir({});
        TempHome::TearDown();
    }
    void frame() {
        tree->process_frame(DT);
        tree->end_frame();
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) frame();
    }
    float flash() const { return hud->_flash->color.a; }
    void redraw() {
        hud->queue_redraw();
        hud->_redraw_if_needed();
    }
};

TEST_F(GameHudTest, NothingUntilTheRulesExist) {
    EXPECT_EQ(hud->mouse_filter, eng::Control::MOUSE_FILTER_IGNORE);
    EXPECT_EQ(hud->_flash->color, eng::Color(1.0f, 0.1f, 0.15f, 0.0f));
    main->counts["drop"] = 4;
    frames(3);
    EXPECT_EQ(hud->_last_volume, -1);
    EXPECT_EQ(hud->_last_cd, -1);
    EXPECT_EQ(hud->_cd_label->text, "");
    redraw();
    EXPECT_TRUE(hud->_canvas.empty());

    volume = 3;
    frame();
    EXPECT_EQ(hud->_last_volume, 3);
    EXPECT_EQ(hud->_cd_label->text, "4");
    redraw();
    EXPECT_FALSE(hud->_canvas.empty());
}

TEST_F(GameHudTest, FirstValuesNeitherShakeNorPop) {
    volume = 1;  // a world entered with lost Volume
    main->counts = {{"tape", 2}, {"entry", 0}, {"drop", 30}};
    frame();
    EXPECT_DOUBLE_EQ(hud->_shake, 0.0);
    EXPECT_FLOAT_EQ(flash(), 0.0f);
    for (const auto& [key, left] : hud->_pops) EXPECT_DOUBLE_EQ(left, 0.0) << key;
}

TEST_F(GameHudTest, ALossShakesAndFlashesRed) {
    volume = 3;
    frame();
    volume = 2;
    frame();
    // Set, then this frame's step already taken off.
    EXPECT_NEAR(hud->_shake, 0.45 - DT, 1e-9);
    EXPECT_NEAR(flash(), 0.35f - 0.9f * float(DT), 1e-6);
    EXPECT_DOUBLE_EQ(hud->_pops["vol"], 0.0);

    frames(20);
    EXPECT_NEAR(hud->_shake, 0.45 - 21 * DT, 1e-9);
    EXPECT_NEAR(flash(), 0.35f - 0.9f * float(21 * DT), 1e-5);
    // A second loss restarts both.
    volume = 1;
    frame();
    EXPECT_NEAR(hud->_shake, 0.45 - DT, 1e-9);
    EXPECT_NEAR(flash(), 0.35f - 0.9f * float(DT), 1e-6);

    frames(30);  // 0.5 s: the flash (0.39 s) and the shake (0.45 s) are over
    EXPECT_DOUBLE_EQ(hud->_shake, 0.0);
    EXPECT_FLOAT_EQ(flash(), 0.0f);
    EXPECT_EQ(hud->_shake_offset(1234), eng::Vec2(0.0f));
}

TEST_F(GameHudTest, TheShakeMovesOnlyTheRecords) {
    volume = 3;
    frame();
    volume = 2;
    frame();
    const double k = 7.0 * hud->_shake / 0.45;
    const eng::Vec2 off = hud->_shake_offset(1000);
    EXPECT_NEAR(off.x, std::sin(90.0) * k, 1e-3);
    EXPECT_NEAR(off.y, std::cos(110.0) * k, 1e-3);
    for (int i = 0; i < GameHud::MAX_VOLUME; ++i)
        EXPECT_EQ(hud->_record_centre(i, 1000), eng::Vec2(47.0f + 56.0f * float(i), 47.0f) + off);
    EXPECT_EQ(hud->_cd_label->get_position(), eng::Vec2(76, 88));
    EXPECT_EQ(hud->_tape_label->get_position(), eng::Vec2(76, 136));
}

TEST_F(GameHudTest, AGainPopsOnlyTheRecordThatCameBack) {
    volume = 1;
    frame();
    volume = 2;
    frame();
    EXPECT_NEAR(hud->_pops["vol"], 0.3 - DT, 1e-9);
    EXPECT_DOUBLE_EQ(hud->_shake, 0.0);
    EXPECT_NEAR(hud->_record_radius(1), 23.0 * (1.3 - DT), 1e-4);
    EXPECT_FLOAT_EQ(hud->_record_radius(0), 23.0f);
    EXPECT_FLOAT_EQ(hud->_record_radius(2), 23.0f);
    frames(18);  // 0.3 s after the gain
    EXPECT_DOUBLE_EQ(hud->_pops["vol"], 0.0);
    EXPECT_FLOAT_EQ(hud->_record_radius(1), 23.0f);
}

TEST_F(GameHudTest, CountersReadCountsAndTotals) {
    game->collect_tape("W1-a");
    game->collect_tape("W2-b");
    game->collect_tape("W2-c");
    struct Case {
        const char* map;
        int drop, drop_total, tape, tape_total;
        const char* cd_text;
        const char* tape_text;
    };
    const Case cases[] = {
        {"w1", 12, 40, 1, 3, "12 / 40", "1 / 3"},
        {"w1", 5, 0, 0, 0, "5", "0"},  // no CDs or tapes in this world: bare numbers
        {"hub", 0, 0, 1, 9, "0", "3"},  // the hub counts every owned tape, without a total
    };
    for (const Case& c : cases) {
        main->map_id = c.map;
        main->counts = {{"tape", c.tape}, {"entry", 0}, {"drop", c.drop}};
        main->totals = {{"tape", c.tape_total}, {"entry", 0}, {"drop", c.drop_total}};
        volume = 3;
        frame();
        EXPECT_EQ(hud->_cd_label->text, c.cd_text) << c.map;
        EXPECT_EQ(hud->_tape_label->text, c.tape_text) << c.map;
    }
}

TEST_F(GameHudTest, PickupsPopTheirCounterOnce) {
    volume = 3;
    main->counts = {{"tape", 0}, {"entry", 0}, {"drop", 10}};
    frame();
    main->counts["drop"] = 12;  // one CD with the gold hat counts two
    frame();
    EXPECT_NEAR(hud->_pops["cd"], 0.3 - DT, 1e-9);
    tree->process_frame(0.0);  // lay out so the counter has its size
    const eng::Label* cd = hud->_cd_label;
    EXPECT_NEAR(cd->scale.x, 1.0 + 0.9 * (0.3 - DT), 1e-5);
    EXPECT_FLOAT_EQ(cd->pivot_offset.x, 0.0f);
    EXPECT_FLOAT_EQ(cd->pivot_offset.y, cd->get_size().y / 2.0f);
    frames(18);
    EXPECT_DOUBLE_EQ(hud->_pops["cd"], 0.0);
    EXPECT_FLOAT_EQ(cd->scale.x, 1.0f);

    main->counts["tape"] = 1;
    frame();
    EXPECT_NEAR(hud->_pops["tape"], 0.5 - DT, 1e-9);
    EXPECT_DOUBLE_EQ(hud->_pops["cd"], 0.0);
}

TEST_F(GameHudTest, StopsWithTheGame) {
    volume = 3;
    frame();
    volume = 2;
    tree->set_pause(true);
    frames(5);
    EXPECT_EQ(hud->_last_volume, 3);
    tree->set_pause(false);
    frame();
    EXPECT_EQ(hud->_last_volume, 2);
}

}  // namespace
