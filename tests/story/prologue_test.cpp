// The prologue: the start step and its clamp, the lesson table against the line file, the
// check line, the checks, the skip, the goal rows and the bubble spots; and a new game on a
// fresh slot played from the title screen through the house's twelve lessons (each skipped by
// holding Interact, as a player may), the scatter and the finish into the hub.
#include "story/prologue.h"

#include "core/game.h"
#include "core/input_setup.h"
#include "core/settings.h"
#include "core/transition.h"
#include "engine/audio/audio_server.h"
#include "engine/input/input.h"
#include "engine/io/paths.h"
#include "engine/scene/scene_tree.h"
#include "engine/ui/box_container.h"
#include "engine/ui/button.h"
#include "engine/ui/label.h"
#include "greybox/greybox_main.h"
#include "greybox/map_data.h"
#include "player/qz5_player.h"
#include "tests/support/temp_home.h"
#include "ui/pause_menu.h"
#include "ui/speech_bubbles.h"
#include "ui/title_screen.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

using eng::Json;
using eng::Vec3;

namespace {

constexpr double DT = 1.0 / 60.0;

TEST(PrologueStep, TheArgumentWinsOverTheSaveAndBothAreKeptInTheLessonRange) {
    // The first JSON holds the arguments, the second the save. Text in an argument is parsed, so
    // "7" gives 7, but an argument that is no number gives 0 and does not fall back to the save:
    // "seven" beats a saved 4. In the save only a real number counts, so the text "4" gives 0.
    // Values out of range are clamped, 99 and 1e9 to 12, which is one past the last lesson index
    // of 11.
    struct Case {
        Json args, profile;
        int step;
    } cases[] = {
        {Json::object(), Json::object(), 0},
        {Json::object(), {{"prologue_step", 4}}, 4},
        {{{"prologue-step", "7"}}, {{"prologue_step", 4}}, 7},
        {{{"prologue-step", "99"}}, Json::object(), 12},
        {{{"prologue-step", "-3"}}, Json::object(), 0},
        {{{"prologue-step", "seven"}}, {{"prologue_step", 4}}, 0},
        {{{"prologue-step", true}}, Json::object(), 0},
        {Json::object(), {{"prologue_step", 1e9}}, 12},
        {Json::object(), {{"prologue_step", -1}}, 0},
        {Json::object(), {{"prologue_step", "4"}}, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Prologue::start_step(c.args, c.profile), c.step) << c.args.dump() << " " << c.profile.dump();
}

TEST(PrologueLessons, EveryLessonHasItsTalkInTheLineFile) {
    ASSERT_EQ(Prologue::LESSONS.size(), 12u);
    const char* ids[] = {"punch", "slide", "dig",   "backdoor", "jumps",  "bounce",
                         "shed",  "pole",  "flips", "wall",     "inside", "grab"};
    // The order matters as much as the names, since the tests below pick lessons by index: 1 is
    // slide, 6 the shed, 8 flips and 10 inside.
    for (size_t i = 0; i < 12; ++i) EXPECT_STREQ(Prologue::LESSONS[i].id, ids[i]);
    // The walking lessons have no task; every other one has a goal and a need.
    for (const Lesson& l : Prologue::LESSONS) EXPECT_EQ(std::string(l.goal).empty(), l.need.empty()) << l.id;

    std::optional<Json> lines = eng::read_json_file(std::filesystem::path(QZ5_SOURCE_DIR) / Prologue::LINES_PATH);
    // An assertion, because the loop below dereferences `lines`.
    ASSERT_TRUE(lines && lines->is_object());
    // The twelve lessons plus "start" and "middleman", two talks that belong to no entry in the
    // lesson table.
    for (const char* key : {"start", "punch", "slide", "dig", "backdoor", "jumps", "bounce", "shed", "pole", "flips",
                            "wall", "inside", "middleman", "grab"}) {
        ASSERT_TRUE(lines->contains(key)) << key;
        EXPECT_FALSE(SpeechBubbles::lines_of((*lines)[key]["lines"]).empty()) << key;
    }
}

// Puts a prologue, a hero and the bubbles in a small tree, so that the tests can call the
// prologue's own steps one at a time. No tree tick runs, so the hero moves only when a test moves
// him. The controller stays outside the tree and is deleted by hand, while the three nodes belong
// to the tree.
struct PrologueUnit : TempHome {
    eng::SceneTree tree;
    std::unique_ptr<Game> game;
    GreyboxMain* main = nullptr;
    Prologue* p = nullptr;
    QZ5Player* hero = nullptr;

    void SetUp() override {
        TempHome::SetUp();
        game = std::make_unique<Game>("t_unit");
        // The full input setup is not run here, so the one action these tests hold is added by
        // hand.
        eng::Input::singleton().map().add_action("interact", 0.2f);
        main = new GreyboxMain();
        // Not started: only the pieces these checks need.
        main->set_process(false);
        hero = new QZ5Player();
        main->player = hero;
        main->bubbles = new SpeechBubbles();
        p = new Prologue();
        // The prologue gets its controller and hero before it enters the tree, so whatever runs on
        // entry finds them set.
        p->main = main;
        p->player = hero;
        tree.get_root()->add_child(new eng::Node("Stand"));
        eng::Node* stand = tree.get_root()->get_child(0);
        stand->add_child(hero);
        stand->add_child(main->bubbles);
        stand->add_child(p);
        p->_build_hud();
    }
    void TearDown() override {
        // The input singleton outlives the test. A check that ends a test early could otherwise
        // leave Interact held for the next one.
        eng::Input::singleton().action_release("interact");
        // These two point at nodes the tree still owns, so they are cleared before the controller
        // is deleted.
        main->bubbles = nullptr;
        main->player = nullptr;
        delete main;
        game.reset();
        TempHome::TearDown();
    }
};

TEST_F(PrologueUnit, TheCheckLineMarksEachGroupByItsFirstName) {
    // A need is a list of groups, and each group is shown under its first name with a circle until
    // one of its names has been seen. Writing `_seen` directly stands in for the moves.
    const auto& slide = Prologue::LESSONS[1].need;
    EXPECT_EQ(p->_check_text(slide), "\u25cb crouch    \u25cb belly slide    \u25cb rollout");
    p->_seen = {"crouch"};
    EXPECT_EQ(p->_check_text(slide), "\u2713 crouch    \u25cb belly slide    \u25cb rollout");
    // One group shows only a tick once it is met.
    EXPECT_EQ(p->_check_text(Prologue::LESSONS[0].need), "");
    // The punch need is met by the strike counter, not by a name in `_seen`: three strikes turn
    // the empty line into a lone tick.
    p->_strikes = 3;
    EXPECT_EQ(p->_check_text(Prologue::LESSONS[0].need), "\u2713");
    EXPECT_EQ(p->_check_text({}), "");
    // The shed is one group: any of its names meets it.
    p->_seen = {"ledge climb"};
    EXPECT_TRUE(p->_met(Prologue::LESSONS[6].need));
    // An empty need counts as met, which is what the lessons without a task rely on.
    EXPECT_TRUE(p->_met({}));
}

TEST_F(PrologueUnit, ChecksFollowTheHeroStrikesAndSlams) {
    // A dig away from the crates does not count.
    hero->teleport(Vec3(-8.0f, 0.0f, -4.0f));
    // The state is set after every teleport in the dig checks, so the tick sees DIG whatever the
    // teleport did to it. Both digs therefore differ only in place.
    hero->state = QZ5Player::S::DIG;
    p->_physics_process(DT);
    EXPECT_FALSE(p->_has("crate dig"));
    hero->teleport(Prologue::CRATES_AT + Vec3(0.0f, 0.0f, -1.6f));
    hero->state = QZ5Player::S::DIG;
    p->_physics_process(DT);
    EXPECT_TRUE(p->_has("crate dig"));

    // Strikes count near the bag only, whatever their kind; slams near the case only.
    p->_on_strike(Prologue::BAG_AT + Vec3(0.0f, 1.0f, 2.5f));
    // The two hits differ only in z, 2.5 and 2.7 from the bag. A count of one puts the limit
    // between them.
    p->_on_strike(Prologue::BAG_AT + Vec3(0.0f, 1.0f, 2.7f));
    EXPECT_EQ(p->_strikes, 1);
    // Three units to the side of the case must leave the flag unset. The next slam, given in world
    // coordinates, must set it.
    p->_on_slam(Prologue::CASE_AT + Vec3(3.0f, -0.75f, 0.0f));
    EXPECT_FALSE(p->_slammed);
    p->_on_slam(Vec3(0.0f, 0.0f, 3.0f));
    EXPECT_TRUE(p->_slammed);

    // On the shed roof, standing.
    hero->teleport(Vec3(-12.0f, 4.0f, -33.0f));
    hero->state = QZ5Player::S::IDLE;
    // Asked straight after the teleport with no tick between, so this is read from where the hero
    // is now. It turns false again once he is moved off, unlike a move that has been seen and
    // kept.
    EXPECT_TRUE(p->_has("on_shed"));
    hero->teleport(Vec3(-9.0f, 4.0f, -33.0f));  // the maximum edge is outside
    EXPECT_FALSE(p->_has("on_shed"));
}

TEST_F(PrologueUnit, HoldingInteractSkipsAfterTwoSecondsButNeverWhileATalkIsOpen) {
    eng::Input& in = eng::Input::singleton();
    in.action_press("interact");
    // Two seconds at 60 ticks are 120. The call that returns true is not counted and the sum of
    // 1/60 steps may round either way, hence the tolerance of 2. The cap of 300 ends the loop if
    // the skip never comes.
    int ticks = 0;
    while (!p->_skip_tick(DT) && ticks < 300) ++ticks;
    EXPECT_NEAR(ticks, 120, 2);
    EXPECT_EQ(p->_hint->get_text(), "Skipping\u2026  100%");

    // Interact is still held from the first half, so only the timer needs to go back to zero.
    p->_skip_t = 0.0;
    main->bubbles->say(nullptr, "x", "Mom", {"Hello."});
    // 200 ticks are over 3.3 s, well past the two seconds a skip takes. The timer must stay at
    // exactly zero, or time held during a talk would count towards a skip as soon as it closes.
    for (int i = 0; i < 200; ++i) EXPECT_FALSE(p->_skip_tick(DT));
    EXPECT_DOUBLE_EQ(p->_skip_t, 0.0);
    in.action_release("interact");
}

TEST_F(PrologueUnit, GoalRowsAreOnePerPartAndSmallForWalkingTexts) {
    // The flips goal has three parts and so gives three rows.
    p->_show_goal(Prologue::LESSONS[8].goal, Prologue::LESSONS[8].need);
    EXPECT_EQ(p->_rows->get_child_count(), 3);
    EXPECT_TRUE(Prologue::_big_text(Prologue::LESSONS[8].goal));
    EXPECT_FALSE(Prologue::_big_text(Prologue::LESSONS[0].go));
    EXPECT_FALSE(Prologue::_big_text(Prologue::LESSONS[10].go));
    // No frame runs before the count is read, so the rows must be gone at once and not at the end
    // of the frame.
    p->_hide_goal();
    EXPECT_TRUE(p->_goal_text.empty());
    EXPECT_EQ(p->_rows->get_child_count(), 0);
}

TEST_F(PrologueUnit, ASavedStepResumesBesideItsBeaconAndTheLastTwoInTheLivingRoom) {
    struct Case {
        int step;
        // Step 2 resumes below the ground floor, at y = -3.7. Steps 10 and 11 share one spot, so a
        // save made on either comes back to the same place.
        Vec3 at;
    } cases[] = {{4, {-4.0f, 0.3f, -15.0f}}, {2, {6.0f, -3.7f, 4.6f}}, {10, {0.0f, 0.3f, 6.2f}}, {11, {0.0f, 0.3f, 6.2f}}};
    for (const Case& c : cases) {
        p->_resume_at(c.step);
        // Read before any tick, so the hero has not begun to fall and the exact height can be
        // compared.
        const Vec3 at = hero->get_global_position();
        EXPECT_NEAR(glm::length(at - c.at), 0.0f, 1e-4f) << c.step;
        EXPECT_NEAR(hero->facing, 0.0, 1e-9) << c.step;
    }
}

TEST_F(PrologueUnit, BubbleSpotsAreThePortalsElseTheCircleOfSeven) {
    // The map data has no markers yet, so this is the fallback: seven spots on a circle of radius
    // 18 round the origin, the first on the +z axis.
    std::vector<Vec3> spots = p->_bubble_spots();
    ASSERT_EQ(spots.size(), 7u);
    EXPECT_NEAR(spots[0].x, 0.0f, 1e-4f);
    EXPECT_NEAR(spots[0].z, 18.0f, 1e-4f);
    for (const Vec3& s : spots) {
        EXPECT_NEAR(std::hypot(s.x, s.z), 18.0, 1e-4);
        EXPECT_FLOAT_EQ(s.y, 21.6f);
    }
    // A marker's `pos` holds x and z. Its own y of 2 has no effect on the height, which stays
    // 21.6, and a single portal replaces the whole circle.
    main->data.markers.push_back(std::make_shared<Json>(Json{{"type", "portal"}, {"pos", {5, -6}}, {"y", 2}}));
    spots = p->_bubble_spots();
    ASSERT_EQ(spots.size(), 1u);
    EXPECT_EQ(spots[0], Vec3(5.0f, 21.6f, -6.0f));
}

// ---------------------------------------------------------------- a new game, title to hub

struct NewGame : TempHome {
    // Declared before the tree, so the audio server exists before the first scene and outlives the
    // last.
    eng::AudioServer audio;
    std::unique_ptr<eng::SceneTree> tree;
    // Owned by the tree here, not by the fixture.
    Game* game = nullptr;

    void SetUp() override {
        TempHome::SetUp();
        eng::set_data_dir(QZ5_SOURCE_DIR);
        MapData::set_data_root(eng::data_dir());
        // Static values last for the whole test binary, so they are cleared before the first scene
        // and again after the last.
        reset_statics();
        tree = std::make_unique<eng::SceneTree>();
        game = new Game("slot1");
        tree->get_root()->add_child(game);
        tree->get_root()->add_child(new Settings(std::vector<std::string>{}));
        InputSetup::ensure();
        Transition::install(*tree);
        tree->register_scene("title", [] { return new TitleScreen(); });
        tree->register_scene("world", [] { return new GreyboxMain(); });
        eng::Input::singleton().release_pressed_events();
    }
    void TearDown() override {
        eng::Input::singleton().release_pressed_events();
        // The tree goes first, while the data folder and the temporary user folder are still in
        // place for anything its nodes do on the way out.
        tree.reset();
        reset_statics();
        MapData::set_data_root({});
        eng::set_data_dir({});
        TempHome::TearDown();
    }
    static void reset_statics() {
        TitleScreen::_booted = false;
        GreyboxMain::user_args.clear();
        GreyboxMain::opening = GreyboxMain::prologue_outro = false;
        GreyboxMain::next_map.clear();
        GreyboxMain::mission.clear();
    }
    // One physics tick, then one drawn frame, each bracketed for the input so that presses are
    // seen in step. A requested scene change is complete after `end_frame`, so `world()` and
    // `title()` may answer differently after each call.
    void frame() {
        eng::Input& in = eng::Input::singleton();
        in.begin_physics_tick();
        tree->physics_tick(DT);
        in.end_physics_tick();
        in.begin_frame();
        tree->process_frame(DT);
        tree->end_frame();
    }
    // The singleton serves code that polls for held actions, the tree serves nodes that handle
    // events, so both must get the event.
    void send(const eng::InputEvent& ev) {
        eng::Input::singleton().parse_input_event(ev);
        tree->input_event(ev);
    }
    TitleScreen* title() const { return dynamic_cast<TitleScreen*>(tree->get_current_scene()); }
    GreyboxMain* world() const { return dynamic_cast<GreyboxMain*>(tree->get_current_scene()); }
    bool press(const std::string& text) {
        if (!title()) return false;
        for (eng::Button* b : title()->_buttons())
            if (b->text == text) {
                // The loop is left right after the press, because the press may change the menu
                // whose buttons are being walked.
                b->press();
                return true;
            }
        return false;
    }
};

TEST_F(NewGame, FromTheTitleThroughEveryLessonIntoTheHub) {
    tree->change_scene("title");
    tree->end_frame();
    ASSERT_NE(title(), nullptr);
    send(eng::key_event("Space", true));
    send(eng::key_event("Space", false));
    frame();
    ASSERT_TRUE(press("New Game"));
    // The label says "empty" because the user folder was made new for this test.
    ASSERT_TRUE(press("Slot 1  \u00b7  empty"));

    // A new game loads the house and starts the prologue there.
    for (int i = 0; i < 1200 && !(world() && world()->prologue); ++i) frame();
    GreyboxMain* house = world();
    ASSERT_NE(house, nullptr) << "the title hands over to the world";
    EXPECT_EQ(house->map_id, "home");
    ASSERT_NE(house->prologue, nullptr);
    // The weak reference turns false once the prologue is freed, which is how the loop below
    // learns of the finish. The raw pointer would dangle.
    eng::WeakRef<Prologue> pro(house->prologue);
    EXPECT_TRUE(house->pause_menu->prologue_active);

    // Straight down to the basement: the walk-in ends below the ground floor.
    house->player->teleport(Prologue::STAIRS_FOOT + Vec3(0.0f, 0.3f, 0.0f));

    // Every lesson by the skip a player has: Interact held, tapped through the talks.
    eng::Input& in = eng::Input::singleton();
    std::vector<int> steps;
    // The weak reference is tested first, so `house` is touched only while its prologue still
    // lives.
    for (int t = 0; t < 60 * 400 && pro; ++t) {
        if (steps.empty() || steps.back() != pro->step) steps.push_back(pro->step);
        const bool talk = house->bubbles && house->bubbles->is_open();
        // During a talk Interact is up for three frames and down for three, since each line needs
        // a fresh press. Otherwise it stays held, which fills the skip timer.
        if (talk && t % 6 < 3)
            in.action_release("interact");
        else
            in.action_press("interact");
        frame();
    }
    in.action_release("interact");
    ASSERT_FALSE(pro) << "the prologue finished within 400 s";
    ASSERT_FALSE(steps.empty());
    EXPECT_EQ(steps.front(), 0);
    EXPECT_EQ(steps.back(), 12);
    // Steps 0 to 12 make 13 entries. A skip that jumped over a lesson would leave 12, even with
    // the right first and last step.
    EXPECT_EQ(steps.size(), 13u) << "every lesson in turn";

    // The finish reloads into the hub with the outro asked for, done for good.
    for (int i = 0; i < 600 && !(world() && world()->map_id == "hub"); ++i) frame();
    // The world is asked for again, because `house` belonged to the scene that was replaced.
    ASSERT_NE(world(), nullptr);
    EXPECT_EQ(world()->map_id, "hub");
    EXPECT_EQ(world()->prologue, nullptr);
    EXPECT_TRUE(game->flag("prologue_done"));
    // The step is dropped both in memory and in the file, so a later load has no lesson to resume.
    EXPECT_FALSE(game->data.contains("prologue_step"));
    std::optional<Json> saved = eng::read_json_file(user / "saves" / "slot1.json");
    ASSERT_TRUE(saved);
    EXPECT_TRUE((*saved)["flags"].contains("prologue_done"));
    EXPECT_FALSE(saved->contains("prologue_step"));
}

}  // namespace
