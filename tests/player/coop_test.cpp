// The drop-in second player in a small headless world: joining from a controller that does not
// exist, the split screen and its cameras, Player 2's own actions, the menu, the respawn point,
// the gold-hat magnet, leaving, and coming back after a rebuild.
#include "player/coop.h"

#include "core/game.h"
#include "core/input_setup.h"
#include "engine/input/input.h"
#include "engine/physics/static_body3d.h"
#include "engine/render/camera_3d.h"
#include "engine/render/label_3d.h"
#include "engine/render/render_scene.h"
#include "engine/render/sub_viewport.h"
#include "engine/render/visual_instance_3d.h"
#include "engine/scene/scene_tree.h"
#include "engine/ui/button.h"
#include "engine/ui/canvas_layer.h"
#include "engine/ui/label.h"
#include "greybox/greybox_main.h"
#include "player/qz5_camera.h"
#include "player/qz5_player.h"
#include "player/qz5_visual.h"
#include "tests/support/temp_home.h"
#include "tests/support/hero_on_floor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

using eng::Vec3;

namespace {

constexpr double DT = 1.0 / 60.0;
constexpr int P2_PAD = 3;  // no such controller is connected
constexpr int P1_PAD = 0;

struct CoopTest : TempHome {
    std::unique_ptr<Game> game;
    eng::Input input;
    InputSetup bindings;
    std::unique_ptr<eng::SceneTree> tree;
    eng::Node3D* world = nullptr;
    GreyboxMain main;  // never in the tree: only its fields are read
    eng::Label msg;    // stands for the message line, so `say` keeps its text
    QZ5Player* hero = nullptr;
    QZ5Camera* cam = nullptr;
    Coop* coop = nullptr;
    int strikes = 0, slams = 0;

    void SetUp() override {
        TempHome::SetUp();
        game = std::make_unique<Game>("t_coop");
        bindings._map = &input.map();
        bindings.apply_bindings();
        tree = std::make_unique<eng::SceneTree>();
        world = support::world_with_floor(*tree, 200.0f);

        hero = new QZ5Player();
        hero->_input = &input;
        world->add_child(hero);
        hero->teleport({0, 0, 0}, 0.0);
        hero->kill_y = -30.0;
        cam = new QZ5Camera();
        cam->_input = &input;
        world->add_child(cam);
        cam->setup(hero);
        cam->cam->make_current();

        main.map_id = "w1";
        main._ready_done = true;
        main.player = hero;
        main.cam = cam;
        main._msg = &msg;

        coop = new Coop();
        coop->main = &main;
        coop->_home = world;
        coop->_input_from = &input;
        coop->_settings = &bindings;
        coop->_strike_to = [this](Vec3, double, std::string) { ++strikes; };
        coop->_slam_to = [this](Vec3, double) { ++slams; };
        world->add_child(coop);
    }
    void TearDown() override {
        tree.reset();
        game.reset();
        TempHome::TearDown();
    }

    // An event as the main loop delivers it: into the input state, then to the nodes.
    void send(const eng::InputEvent& ev) {
        input.parse_input_event(ev);
        tree->input_event(ev);
    }
    void button(int device, int b) {
        send(eng::joy_button_event(device, b, true));
        send(eng::joy_button_event(device, b, false));
    }
    void stick(int device, int axis, float v) { send(eng::joy_axis_event(device, axis, v)); }
    // One lockstep frame: a physics tick, the frame pass, the end of the frame.
    void frame(int n = 1) {
        for (int i = 0; i < n; ++i) {
            input.begin_physics_tick();
            tree->physics_tick(DT);
            input.end_physics_tick();
            input.begin_frame();
            tree->process_frame(DT);
            tree->end_frame();
        }
    }
    void join() {
        button(P2_PAD, eng::JOY_BUTTON_START);
        ASSERT_TRUE(coop->active());
    }
    eng::RenderScene& scene() { return tree->get_world_3d()->ext<eng::RenderScene>(); }
    std::vector<std::string> item_texts() const {
        std::vector<std::string> out;
        for (eng::Button* b : coop->_menu_items) out.push_back(b->get_text());
        return out;
    }
};

}  // namespace

TEST_F(CoopTest, StartOnASecondControllerBringsInPlayerTwo) {
    game->data["outfit"] = "gold";
    join();
    QZ5Player* p2 = coop->p2.get();

    EXPECT_EQ(p2->get_name(), "QZ5_P2");
    EXPECT_EQ(p2->act, "p2_");
    EXPECT_EQ(p2->get_parent(), world);
    EXPECT_TRUE(p2->is_in_group("player"));
    EXPECT_EQ(tree->get_nodes_in_group("player").size(), 2u);
    EXPECT_EQ(tree->get_nodes_in_group("coop_p2").size(), 2u);  // ring and sounds
    EXPECT_NE(coop->vis2.get(), nullptr);
    EXPECT_EQ(coop->vis2->get_parent(), p2);
    ASSERT_NE(p2->t, nullptr);
    EXPECT_NE(p2->t, hero->t);
    // The border walls' layer is the first hero's alone.
    EXPECT_EQ(p2->get_collision_mask() & 2u, 0u);

    // Beside Player 1: 1.6 m to his right, 0.3 m up, facing his way; his fall-out height and
    // his place as the respawn point.
    EXPECT_NEAR(p2->get_global_position().x, 1.6f, 1e-4);
    EXPECT_NEAR(p2->get_global_position().y, 0.3f, 1e-4);
    EXPECT_DOUBLE_EQ(p2->facing, hero->facing);
    EXPECT_DOUBLE_EQ(p2->kill_y, -30.0);
    EXPECT_EQ(p2->spawn, hero->get_global_position());

    // Player 1's gold hat gives the bucket; the bucket's no powers.
    EXPECT_EQ(coop->hat2, "bucket");
    EXPECT_DOUBLE_EQ(p2->speed_mult, 1.0);
    EXPECT_FALSE(p2->can_float);

    // The device is Player 2's, and the message says so.
    EXPECT_EQ(bindings.p2_pad, P2_PAD);
    EXPECT_TRUE(input.map().has_action("p2_jump"));
    EXPECT_EQ(main._msg_text.rfind("Player 2 is in!", 0), 0u);
    EXPECT_DOUBLE_EQ(main._msg_time, 5.0);

    // The name tag floats over the hero's head, drawn over everything.
    auto* tag = dynamic_cast<eng::Label3D*>(p2->find_child("Tag", false));
    ASSERT_NE(tag, nullptr);
    EXPECT_EQ(tag->text, "P2");
    EXPECT_FLOAT_EQ(tag->get_position().y, 2.5f);
    EXPECT_TRUE(tag->no_depth_test);
    EXPECT_TRUE(tag->fixed_size);
}

TEST_F(CoopTest, JoiningSplitsTheWindowWithACameraPerPane) {
    join();
    ASSERT_NE(coop->_layer, nullptr);
    EXPECT_EQ(coop->_layer->get_layer(), -1);
    ASSERT_NE(coop->_view1, nullptr);
    ASSERT_NE(coop->_view2, nullptr);
    ASSERT_NE(coop->cam2, nullptr);
    ASSERT_NE(coop->_cam1, nullptr);

    // Each pane has its own current camera; the window keeps Player 1's (the listener and
    // the threat glow follow it) but draws nothing of the world under the panes.
    EXPECT_EQ(scene().get_current_camera(coop->_view1), coop->_cam1);
    EXPECT_EQ(scene().get_current_camera(coop->_view2), coop->cam2->cam);
    EXPECT_EQ(scene().get_current_camera(nullptr), cam->cam);
    EXPECT_EQ(cam->cam->cull_mask, 0u);
    EXPECT_EQ(coop->cam2->act, "p2_");
    EXPECT_EQ(coop->cam2->player.get(), coop->p2.get());

    // The left pane follows Player 1's camera, field of view included.
    cam->cam->fov = 61.0f;
    frame(3);
    const eng::Transform3D a = coop->_cam1->get_global_transform(), b = cam->cam->get_global_transform();
    EXPECT_LT(glm::length(a.origin - b.origin), 1e-4f);
    EXPECT_FLOAT_EQ(coop->_cam1->fov, 61.0f);

    ASSERT_NE(coop->_tag, nullptr);
    EXPECT_EQ(coop->_tag->get_text(), "P2 \u00b7 Black Durag \u00b7 Start: menu");  // after the bucket
}

TEST_F(CoopTest, TheJoiningPressIsNotAPause) {
    join();
    EXPECT_FALSE(coop->ate_pause());  // the press belongs to the coming frame pass
    tree->process_frame(DT);
    EXPECT_TRUE(coop->ate_pause());
    tree->end_frame();
    tree->process_frame(DT);
    EXPECT_FALSE(coop->ate_pause());
}

TEST_F(CoopTest, StartJoinsOnlyWhenAJoinIsAllowed) {
    struct Case {
        const char* what;
        std::function<void(CoopTest&)> set;
        int device;
    };
    const Case cases[] = {
        {"hub", [](CoopTest& t) { t.main.map_id = "hub"; }, P2_PAD},
        {"prologue house", [](CoopTest& t) { t.main.map_id = "home"; }, P2_PAD},
        {"start-up not done", [](CoopTest& t) { t.main._ready_done = false; }, P2_PAD},
        {"scripted scene", [](CoopTest& t) { t.main.in_scene = true; }, P2_PAD},
        {"pause menu shown", [](CoopTest& t) { t.coop->_pause_menu_shown = [] { return true; }; }, P2_PAD},
        {"Player 1's pad", [](CoopTest& t) { t.bindings.p1_claim = P1_PAD; }, P1_PAD},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        main.map_id = "w1";
        main._ready_done = true;
        main.in_scene = false;
        coop->_pause_menu_shown = nullptr;
        bindings.p1_claim = -1;
        c.set(*this);
        EXPECT_FALSE(coop->can_join() && c.device != bindings.p1_claim);
        button(c.device, eng::JOY_BUTTON_START);
        EXPECT_FALSE(coop->active());
        EXPECT_EQ(bindings.p2_pad, -1);
    }
    // Other buttons never join; a paused tree hears nothing at all.
    main.map_id = "w1";
    main._ready_done = true;
    main.in_scene = false;
    coop->_pause_menu_shown = nullptr;
    bindings.p1_claim = -1;
    button(P2_PAD, eng::JOY_BUTTON_A);
    EXPECT_FALSE(coop->active());
    tree->set_pause(true);
    EXPECT_FALSE(coop->can_join());
    button(P2_PAD, eng::JOY_BUTTON_START);
    EXPECT_FALSE(coop->active());
    tree->set_pause(false);
    button(P2_PAD, eng::JOY_BUTTON_START);
    EXPECT_TRUE(coop->active());
}

TEST_F(CoopTest, EachPlayersStickDrivesOnlyTheirOwnHero) {
    bindings.p1_claim = P1_PAD;
    bindings.apply_bindings();
    join();
    QZ5Player* p2 = coop->p2.get();
    frame(20);  // both settle on the floor
    const Vec3 p1_at = hero->get_global_position(), p2_at = p2->get_global_position();

    stick(P2_PAD, eng::JOY_AXIS_LEFT_Y, -1.0f);
    frame(30);
    EXPECT_GT(glm::length(p2->get_global_position() - p2_at), 1.0f);
    EXPECT_LT(glm::length(hero->get_global_position() - p1_at), 0.05f);
    stick(P2_PAD, eng::JOY_AXIS_LEFT_Y, 0.0f);
    frame(60);

    const Vec3 p1_then = hero->get_global_position(), p2_then = p2->get_global_position();
    stick(P1_PAD, eng::JOY_AXIS_LEFT_Y, -1.0f);
    frame(30);
    EXPECT_GT(glm::length(hero->get_global_position() - p1_then), 1.0f);
    EXPECT_LT(glm::length(p2->get_global_position() - p2_then), 0.05f);
    stick(P1_PAD, eng::JOY_AXIS_LEFT_Y, 0.0f);

    // Player 2's jump is Player 2's alone.
    frame(60);
    button(P2_PAD, eng::JOY_BUTTON_A);
    frame(2);
    EXPECT_GT(p2->vy, 0.0);
    EXPECT_LE(hero->vy, 0.0);
}

TEST_F(CoopTest, StrikesAndSlamsGoToTheControllersHandlers) {
    join();
    coop->p2->strike.emit(Vec3(0.0f), 1.0, "punch");
    coop->p2->bass_drop.emit(Vec3(0.0f), 2.3);
    EXPECT_EQ(strikes, 1);
    EXPECT_EQ(slams, 1);
}

TEST_F(CoopTest, LeavingTakesEverythingAwayAndGivesPlayerOneEveryPad) {
    join();
    QZ5Player* p2 = coop->p2.get();
    eng::WeakRef<QZ5Player> gone = p2;
    eng::WeakRef<eng::CanvasLayer> layer = coop->_layer;
    coop->leave();

    EXPECT_FALSE(coop->active());
    EXPECT_EQ(coop->_layer, nullptr);
    EXPECT_EQ(coop->_view1, nullptr);
    EXPECT_EQ(coop->cam2, nullptr);
    EXPECT_EQ(tree->get_nodes_in_group("player").size(), 1u);
    EXPECT_TRUE(tree->get_nodes_in_group("coop_p2").empty());
    EXPECT_EQ(cam->cam->cull_mask, 0xFFFFFu);
    EXPECT_EQ(scene().get_current_camera(nullptr), cam->cam);
    EXPECT_EQ(bindings.p2_pad, -1);
    EXPECT_FALSE(input.map().has_action("p2_jump"));
    EXPECT_EQ(main._msg_text.rfind("Player 2 left.", 0), 0u);

    // The delayed layer calls of the join find nobody and do nothing; the nodes are freed
    // at the end of the frame.
    for (int i = 0; i < 90; ++i) frame();
    EXPECT_EQ(gone.get(), nullptr);
    EXPECT_EQ(layer.get(), nullptr);

    // Alone again, Player 1 answers any controller, also one that is not the first.
    const Vec3 at = hero->get_global_position();
    stick(5, eng::JOY_AXIS_LEFT_Y, -1.0f);
    frame(30);
    EXPECT_GT(glm::length(hero->get_global_position() - at), 1.0f);
    stick(5, eng::JOY_AXIS_LEFT_Y, 0.0f);

    // Start on another pad brings Player 2 back, again in the hat after Player 1's.
    game->data["outfit"] = "bucket";
    button(P2_PAD, eng::JOY_BUTTON_START);
    ASSERT_TRUE(coop->active());
    EXPECT_EQ(coop->hat2, "durag");
    EXPECT_DOUBLE_EQ(coop->p2->speed_mult, 1.2);
    // Leaving twice does nothing the second time.
    coop->leave();
    main._msg_text.clear();
    coop->leave();
    EXPECT_TRUE(main._msg_text.empty());
}

TEST_F(CoopTest, PlayerTwosLookIsOnRenderLayerTwoExceptItsText) {
    join();
    frame(70);  // the end of the first frame and the call after 1 s
    QZ5Player* p2 = coop->p2.get();
    int pieces = 0;
    p2->for_each_descendant([&](eng::Node* n) {
        auto* v = dynamic_cast<eng::VisualInstance3D*>(n);
        if (!v) return;
        if (dynamic_cast<eng::Label3D*>(n)) {
            EXPECT_EQ(v->layers, 1u);
        } else {
            EXPECT_EQ(v->layers, Coop::HERO_LAYER) << n->get_name();
            ++pieces;
        }
    });
    EXPECT_GT(pieces, 0);

    // A new hat brings new pieces; they follow 0.3 s later.
    coop->wear("crown");
    EXPECT_TRUE(p2->can_float);
    frame(25);
    p2->for_each_descendant([&](eng::Node* n) {
        if (auto* v = dynamic_cast<eng::VisualInstance3D*>(n); v && !dynamic_cast<eng::Label3D*>(n)) {
            EXPECT_EQ(v->layers, Coop::HERO_LAYER) << n->get_name();
        }
    });
}

TEST_F(CoopTest, TheMenuLocksOnlyPlayerTwoAndAnswersOnlyTheirPad) {
    join();
    QZ5Player* p2 = coop->p2.get();
    button(P1_PAD, eng::JOY_BUTTON_START);
    EXPECT_EQ(coop->_menu, nullptr);
    button(P2_PAD, eng::JOY_BUTTON_START);
    ASSERT_NE(coop->_menu, nullptr);
    EXPECT_TRUE(p2->input_locked);
    EXPECT_FALSE(hero->input_locked);
    EXPECT_FALSE(tree->is_paused());
    ASSERT_EQ(coop->_menu_items.size(), 4u);
    EXPECT_EQ(item_texts(), (std::vector<std::string>{"\u203a  Back to the game", "   Hat: Black Durag  \u203a",
                                                       "   Warp to Player 1",
                                                       "   Leave the game (Player 1 keeps playing)"}));
    EXPECT_EQ(coop->_menu_items[0]->get_theme_color("font_color"), Coop::HILITE);
    EXPECT_EQ(coop->_menu_items[1]->get_theme_color("font_hover_color"), Coop::ITEM);
    EXPECT_EQ(coop->_menu_items[0]->focus_mode, eng::Control::FOCUS_NONE);

    // Player 2 stands still while the menu is open; Player 1 plays on.
    frame(20);
    const Vec3 p2_at = p2->get_global_position();
    stick(P2_PAD, eng::JOY_AXIS_LEFT_X, 1.0f);
    frame(20);
    EXPECT_LT(glm::length(p2->get_global_position() - p2_at), 0.05f);
    stick(P2_PAD, eng::JOY_AXIS_LEFT_X, 0.0f);

    // The highlight wraps both ways.
    button(P2_PAD, eng::JOY_BUTTON_DPAD_UP);
    EXPECT_EQ(coop->_menu_i, 3);
    EXPECT_EQ(item_texts()[3], "\u203a  Leave the game (Player 1 keeps playing)");
    EXPECT_EQ(item_texts()[0], "   Back to the game");
    button(P2_PAD, eng::JOY_BUTTON_DPAD_DOWN);
    EXPECT_EQ(coop->_menu_i, 0);

    // B closes and unlocks; so does Start.
    button(P2_PAD, eng::JOY_BUTTON_B);
    EXPECT_EQ(coop->_menu, nullptr);
    EXPECT_TRUE(coop->_menu_items.empty());
    EXPECT_FALSE(p2->input_locked);
    button(P2_PAD, eng::JOY_BUTTON_START);
    button(P2_PAD, eng::JOY_BUTTON_START);
    EXPECT_EQ(coop->_menu, nullptr);
}

TEST_F(CoopTest, TheStickStepsOnceUntilItComesBackToTheCentre) {
    join();
    button(P2_PAD, eng::JOY_BUTTON_START);
    ASSERT_NE(coop->_menu, nullptr);
    for (float v : {0.7f, 0.9f, 1.0f, 0.5f, 0.31f}) stick(P2_PAD, eng::JOY_AXIS_LEFT_Y, v);
    EXPECT_EQ(coop->_menu_i, 1);  // one step down for the whole hold
    stick(P2_PAD, eng::JOY_AXIS_LEFT_Y, 0.3f);
    stick(P2_PAD, eng::JOY_AXIS_LEFT_Y, 0.61f);
    EXPECT_EQ(coop->_menu_i, 2);
    stick(P2_PAD, eng::JOY_AXIS_LEFT_Y, 0.0f);
    stick(P2_PAD, eng::JOY_AXIS_LEFT_Y, -0.8f);
    EXPECT_EQ(coop->_menu_i, 1);
    stick(P2_PAD, eng::JOY_AXIS_LEFT_Y, 0.0f);
    stick(P2_PAD, eng::JOY_AXIS_LEFT_Y, 0.6f);  // not beyond 0.6
    EXPECT_EQ(coop->_menu_i, 1);
}

TEST_F(CoopTest, MenuItemsChangeTheHatWarpAndLeave) {
    join();
    button(P2_PAD, eng::JOY_BUTTON_START);
    // Hat: the next outfit, the menu rebuilt with its name and the highlight kept.
    button(P2_PAD, eng::JOY_BUTTON_DPAD_DOWN);
    button(P2_PAD, eng::JOY_BUTTON_A);
    EXPECT_EQ(coop->hat2, "cans");
    ASSERT_NE(coop->_menu, nullptr);
    EXPECT_EQ(coop->_menu_i, 1);
    EXPECT_EQ(item_texts()[1], "\u203a  Hat: Halo Cans  \u203a");
    EXPECT_EQ(coop->_tag->get_text(), "P2 \u00b7 Halo Cans \u00b7 Start: menu");
    EXPECT_DOUBLE_EQ(coop->p2->speed_mult, 1.0);
    // Nothing of Player 2's hat is saved.
    EXPECT_FALSE(game->data.contains("outfit"));

    // Warp: back beside Player 1, the menu closed.
    coop->p2->teleport({30, 0, 30}, 1.0);
    hero->teleport({5, 0, 0}, M_PI / 2);
    button(P2_PAD, eng::JOY_BUTTON_DPAD_DOWN);
    button(P2_PAD, eng::JOY_BUTTON_A);
    EXPECT_EQ(coop->_menu, nullptr);
    const Vec3 at = coop->p2->get_global_position();
    EXPECT_NEAR(at.x, 5.0f, 1e-4);  // his right at a quarter turn is (0, 0, -1)
    EXPECT_NEAR(at.z, -1.6f, 1e-4);
    EXPECT_NEAR(coop->p2->facing, M_PI / 2, 1e-9);

    // Leave, the fourth item.
    button(P2_PAD, eng::JOY_BUTTON_START);
    coop->_menu_items[3]->press();
    EXPECT_FALSE(coop->active());
    EXPECT_EQ(coop->_menu, nullptr);
    frame();
}

TEST_F(CoopTest, TheRespawnPointFollowsAGroundedPlayerOneEveryHalfSecond) {
    join();
    QZ5Player* p2 = coop->p2.get();
    hero->set_physics_process(false);  // states are set by hand below
    hero->state = QZ5Player::S::IDLE;
    tree->process_frame(0.0);  // the first update comes at once
    hero->set_global_position({4, 0, 0});
    tree->process_frame(0.25);
    EXPECT_EQ(p2->spawn, Vec3(0, 0, 0));
    tree->process_frame(0.25);
    EXPECT_EQ(p2->spawn, Vec3(4, 0, 0));

    // In the air at every mark: it stays where it was.
    hero->state = QZ5Player::S::AIR;
    hero->set_global_position({9, 5, 0});
    for (int i = 0; i < 6; ++i) tree->process_frame(0.25);
    EXPECT_EQ(p2->spawn, Vec3(4, 0, 0));
    hero->state = QZ5Player::S::RUN;
    tree->process_frame(0.5);
    EXPECT_EQ(p2->spawn, Vec3(9, 5, 0));
}

TEST_F(CoopTest, TheGoldHatDrawsCdsWithinFiveMetres) {
    join();
    coop->wear("gold");
    coop->p2->set_physics_process(false);
    coop->p2->set_global_position({0, 0, 0});
    auto cd = [this](const Vec3& at) {
        auto* n = new eng::Node3D("CD");
        world->add_child(n);
        n->add_to_group("drop");
        n->set_global_position(at);
        return n;
    };
    eng::Node3D* near = cd({0, 1, -4});   // 4 m from the point 1 m above the feet
    eng::Node3D* close = cd({0, 1, -0.05f});
    eng::Node3D* far = cd({0, 1, -5});
    tree->process_frame(0.1);
    EXPECT_NEAR(near->get_global_position().z, -3.0f, 1e-4);  // (6 + 1 x 4) x 0.1 = 1 m
    EXPECT_EQ(close->get_global_position(), Vec3(0, 1, 0));   // never past the point
    EXPECT_EQ(far->get_global_position(), Vec3(0, 1, -5));

    coop->wear("bucket");
    tree->process_frame(0.1);
    EXPECT_NEAR(near->get_global_position().z, -3.0f, 1e-4);
}

TEST_F(CoopTest, ARebuildBringsPlayerTwoBackQuietlyWhereTheyWere) {
    join();
    coop->wear("crown");
    coop->p2->teleport({7, 0, 3}, 0.8);
    const eng::Json record = coop->resume_record();
    EXPECT_EQ(record["pad"], P2_PAD);
    EXPECT_EQ(record["hat"], "crown");

    // The old world goes with keep_on_exit: the pad and actions stay for the new one.
    coop->keep_on_exit = true;
    eng::Node::free_now(coop);
    EXPECT_EQ(bindings.p2_pad, P2_PAD);
    EXPECT_TRUE(input.map().has_action("p2_jump"));
    eng::Node::free_now(tree->get_first_node_in_group("coop_p2"));
    eng::Node::free_now(tree->get_first_node_in_group("coop_p2"));
    eng::Node::free_now(world->find_child("QZ5_P2", false));

    coop = new Coop();
    coop->main = &main;
    coop->_home = world;
    coop->_input_from = &input;
    coop->_settings = &bindings;
    world->add_child(coop);
    main._ready_done = false;
    main._msg_text.clear();
    coop->restore(record);
    frame(3);
    EXPECT_FALSE(coop->active());  // waits for the start-up
    main._ready_done = true;
    frame(2);
    ASSERT_TRUE(coop->active());
    EXPECT_EQ(bindings.p2_pad, P2_PAD);
    EXPECT_LT(glm::length(coop->p2->get_global_position() - Vec3(7, 0, 3)), 0.05f);
    EXPECT_NEAR(coop->p2->facing, 0.8, 1e-6);
    EXPECT_EQ(coop->hat2, "crown");
    EXPECT_TRUE(coop->p2->can_float);
    EXPECT_NE(coop->_layer, nullptr);
    EXPECT_TRUE(main._msg_text.empty());
}

TEST_F(CoopTest, ARecordWithoutAControllerBringsNobody) {
    coop->restore(CoopResume{});
    frame(3);
    EXPECT_FALSE(coop->active());
    EXPECT_EQ(coop->_layer, nullptr);
}

TEST_F(CoopTest, LeavingTheWorldGivesThePadBackUnlessKept) {
    join();
    eng::Node::free_now(coop);
    coop = nullptr;
    EXPECT_EQ(bindings.p2_pad, -1);
    EXPECT_FALSE(input.map().has_action("p2_jump"));
    EXPECT_EQ(cam->cam->cull_mask, 0xFFFFFu);
}

TEST(CoopResumeRecord, ReadsWhatItWritesAndSurvivesJunk) {
    CoopResume r{2, Vec3(1, 2, 3), 0.5, "gold"};
    CoopResume back = CoopResume::from_json(r.to_json());
    EXPECT_EQ(back.pad, 2);
    EXPECT_EQ(back.pos, Vec3(1, 2, 3));
    EXPECT_DOUBLE_EQ(back.yaw, 0.5);
    EXPECT_EQ(back.hat, "gold");
    CoopResume junk = CoopResume::from_json(eng::Json::parse(R"({"pad":"x","pos":[1,2],"yaw":null})"));
    EXPECT_EQ(junk.pad, -1);
    EXPECT_EQ(junk.pos, Vec3(0.0f));
    EXPECT_EQ(junk.hat, "");
}

TEST(CoopOutfits, NextHatWrapsAndFallsBackToTheFirst) {
    EXPECT_EQ(Coop::next_outfit("bucket"), "durag");
    EXPECT_EQ(Coop::next_outfit("crown"), "gold");
    EXPECT_EQ(Coop::next_outfit("gold"), "bucket");
    EXPECT_EQ(Coop::next_outfit("sombrero"), "bucket");
}
