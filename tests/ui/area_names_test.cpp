// The floating track names on a hand-filled world controller: which tape markers get a name,
// its text, colour and height, owned tapes, and the fade by the hero's distance.
#include "ui/area_names.h"

#include "core/game.h"
#include "core/ui_style.h"
#include "engine/render/label_3d.h"
#include "engine/scene/scene_tree.h"
#include "greybox/greybox_main.h"
#include "player/qz5_player.h"

#include "tests/support/idle_main.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using eng::Vec3;

namespace {

// Hangs an AreaNames node under a hand-built controller and reads back the Label3D nodes it makes.
// SetUp stops short of creating that node, so a test can change the owned tapes first and then
// call start(), which builds the labels at once. Text and colour are settled in that build, while
// frame() lets the hero's distance change alpha and visibility.
constexpr double DT = 1.0 / 60.0;

struct AreaNamesTest : ::testing::Test {
    std::unique_ptr<eng::SceneTree> tree;
    std::unique_ptr<Game> game;
    IdleMain* main = nullptr;
    QZ5Player* hero = nullptr;
    AreaNames* names = nullptr;

    void SetUp() override {
        game = std::make_unique<Game>("t_area");  // never saved: nothing here writes
        tree = std::make_unique<eng::SceneTree>();
        main = new IdleMain();
        tree->set_current_scene(main, "world");
        main->map_id = "w9";
        main->data = MapData::from_json(eng::Json::parse(R"({"markers": [
            {"id": "T1", "type": "tape", "pos": [10, 0], "y": 2, "name": "Marker one"},
            {"id": "T2", "type": "tape", "pos": [-20, 5], "name": "Alley"},
            {"id": "T3", "type": "tape", "pos": [0, 0], "name": "Secret", "hidden": true},
            {"id": "T4", "type": "tape", "pos": [0, 0]},
            {"id": "N1", "type": "npc", "pos": [3, 3], "name": "Vendor"},
            {"id": "T5", "type": "tape", "pos": [40, 0], "name": "Own name"}
        ]})"),
                                        "w9");
        main->missions["T1"] = std::make_shared<eng::Json>(eng::Json{{"id", "W9-1"}, {"name", "Rooftop Run"}});
        // An empty name does not void the mission: its id W9-5 is still T5's tape key. T2 has no
        // mission, so its key W9-T2 comes from the map and marker ids.
        main->missions["T5"] = std::make_shared<eng::Json>(eng::Json{{"id", "W9-5"}, {"name", ""}});
    }
    void TearDown() override {
        // Members would be destroyed in reverse order of declaration, game before tree. Resetting
        // the tree first lets the nodes go while Game still exists.
        tree.reset();
        game.reset();
    }
    void start() {
        names = new AreaNames();
        // Must be set before add_child, which builds the labels on the spot; a node added without
        // a controller gets none.
        names->main = main;
        main->add_child(names);
    }
    void add_hero(const Vec3& at) {
        hero = new QZ5Player();
        main->add_child(hero);
        hero->set_global_position(at);
        main->player = hero;
    }
    void frame() {
        tree->process_frame(DT);
        tree->end_frame();
    }
};

TEST_F(AreaNamesTest, NamesTheVisibleTapeMarkers) {
    game->data["tapes"]["W9-1"] = true;  // T1's mission is owned
    start();
    ASSERT_EQ(names->_labels.size(), 3u);  // T1, T2, T5; not hidden T3, nameless T4, the npc

    // Labels float 13 above their marker: T1 has y 2 and ends at 15, while T2 has no y, counts as
    // 0 and ends at 13.
    struct Want {
        const char* text;
        const char* tape;
        unsigned colour;
        Vec3 at;
    } want[] = {
        {"\xE2\x9C\x93 Rooftop Run", "W9-1", 0xc8b27a, {10.0f, 15.0f, 0.0f}},
        {"Alley", "W9-T2", 0xffd76a, {-20.0f, 13.0f, 5.0f}},
        {"Own name", "W9-5", 0xffd76a, {40.0f, 13.0f, 0.0f}},  // an empty mission name falls back
    };
    for (size_t i = 0; i < 3; ++i) {
        eng::Label3D* l = names->_labels[i];
        EXPECT_EQ(l->text, want[i].text);
        EXPECT_EQ(names->_tapes[i], want[i].tape);
        EXPECT_EQ(l->modulate, UIStyle::rgb(want[i].colour)) << want[i].text;
        EXPECT_NEAR(glm::distance(l->get_global_position(), want[i].at), 0.0f, 1e-4f) << want[i].text;
        EXPECT_EQ(l->font_size, 120);
        EXPECT_EQ(l->outline_size, 26);
        EXPECT_FLOAT_EQ(l->pixel_size, 0.032f);
        EXPECT_EQ(l->outline_modulate, UIStyle::OUTLINE);
        EXPECT_EQ(l->billboard, eng::StandardMaterial3D::BILLBOARD_ENABLED);
        EXPECT_FALSE(l->no_depth_test);
        EXPECT_FALSE(l->fixed_size);
        EXPECT_TRUE(l->double_sided);
    }
}

TEST_F(AreaNamesTest, DecidedOnceAtLoad) {
    start();
    // T2's tape key, so a label that looked again would gain the tick and the owned colour.
    game->data["tapes"]["W9-T2"] = true;  // won during the visit
    frame();
    EXPECT_EQ(names->_labels[1]->text, "Alley");
}

TEST_F(AreaNamesTest, FadesByTheHerosDistance) {
    // Alpha is (d - 16) / 30 held within 0 to 1, so 31 gives 15 / 30 = 0.5 and 46 gives 1. At 16.5
    // alpha is 1/60, above zero, yet the label is already hidden.
    struct Case {
        float d;
        float a;
        bool visible;
    } cases[] = {{5.0f, 0.0f, false}, {16.0f, 0.0f, false}, {16.5f, 1.0f / 60.0f, false},
                 {31.0f, 0.5f, true},  {46.0f, 1.0f, true}, {200.0f, 1.0f, true}};
    start();
    add_hero({0.0f, 0.0f, 0.0f});
    eng::Label3D* l = names->_labels[1];  // Alley, at (-20, 13, 5)
    const Vec3 at = l->get_global_position();
    for (const Case& c : cases) {
        hero->set_global_position(at + Vec3(c.d, 0.0f, 0.0f));
        frame();
        EXPECT_NEAR(l->modulate.a, c.a, 1e-4f) << c.d;
        // The outline has its own colour, so it must fade along with the text or it would stay
        // behind as an empty shape.
        EXPECT_NEAR(l->outline_modulate.a, c.a, 1e-4f) << c.d;
        EXPECT_EQ(l->is_visible(), c.visible) << c.d;
    }
}

TEST_F(AreaNamesTest, NothingMovesWithoutAHero) {
    start();
    frame();
    for (eng::Label3D* l : names->_labels) {
        EXPECT_FLOAT_EQ(l->modulate.a, 1.0f);
        EXPECT_TRUE(l->is_visible());
    }
}

TEST_F(AreaNamesTest, WithoutAControllerItShowsNothing) {
    names = new AreaNames();
    main->add_child(names);
    frame();
    EXPECT_TRUE(names->_labels.empty());
}

}  // namespace
