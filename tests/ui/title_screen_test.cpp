// The title screen in a headless tree with the profile, settings and loading services: the
// first-boot hand-over, the press screen, the pages and their slot summaries, starting a slot
// (new game, continue), the stage hero in its own world, and the capture helpers.
#include "ui/title_screen.h"

#include "core/game.h"
#include "core/settings.h"
#include "core/transition.h"
#include "engine/audio/audio_server.h"
#include "engine/audio/audio_stream_player.h"
#include "engine/input/input.h"
#include "engine/io/paths.h"
#include "engine/render/camera_3d.h"
#include "engine/render/mesh_instance_3d.h"
#include "engine/render/sub_viewport.h"
#include "engine/ui/button.h"
#include "engine/ui/label.h"
#include "engine/ui/texture_rect.h"
#include "engine/ui/ui_root.h"
#include "greybox/greybox_main.h"
#include "player/qz5_player.h"
#include "tests/support/temp_home.h"
#include "ui/credits_roll.h"
#include "ui/pause_menu.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

// Length of both the physics tick and the process step, so 45 frames are 0.75 s and 60 frames are
// one second.
constexpr double DT = 1.0 / 60.0;

// Runs the real title, Game, Settings and Transition against a temporary home folder, while
// "world" is a bare node that only counts how often it is made. Tests drive input and frames by
// hand and read the title's underscore members directly.
struct TitleScreenTest : TempHome {
    // The mixer outlives the tree, as in the game: the title music plays into it.
    eng::AudioServer audio;
    // Declared below the mixer, because members are destroyed in reverse order and the tree has to
    // go first.
    std::unique_ptr<eng::SceneTree> tree;
    // This and `settings` belong to the tree. After a test replaces the tree, as the one for bare
    // capture arguments does, neither pointer may be used.
    Game* game = nullptr;
    Settings* settings = nullptr;
    int worlds_made = 0;

    // The temporary home comes first so that saves land there, and the statics are cleared before
    // any title can read them.
    void SetUp() override {
        TempHome::SetUp();
        eng::set_data_dir(QZ5_SOURCE_DIR);
        reset_statics();
        tree = std::make_unique<eng::SceneTree>();
        // The game starts on slot1. The tests that start a slot use slot2 or slot3, so a changed
        // profile is visible.
        game = new Game("slot1");
        tree->get_root()->add_child(game);
        settings = new Settings(std::vector<std::string>{});
        tree->get_root()->add_child(settings);
        Transition::install(*tree);
        tree->register_scene("title", [] { return new TitleScreen(); });
        tree->register_scene("world", [this] {
            ++worlds_made;
            return new eng::Node("World");
        });
        eng::Input::singleton().release_pressed_events();
    }
    // Undoes SetUp with the tree first, while the statics, the data folder and the temporary home
    // that its nodes may use are still in place.
    void TearDown() override {
        eng::Input::singleton().release_pressed_events();
        tree.reset();
        reset_statics();
        eng::set_data_dir({});
        TempHome::TearDown();
    }
    // Statics outlive a test. A `_booted` left true would turn the next test's first boot into a
    // later entry, and leftover arguments would change what the title does.
    static void reset_statics() {
        TitleScreen::_booted = false;
        GreyboxMain::user_args.clear();
        GreyboxMain::opening = false;
        GreyboxMain::next_map.clear();
    }

    // --- driving the tree
    TitleScreen* enter() {
        tree->change_scene("title");
        tree->end_frame();
        return title();
    }
    // Null once the current scene is something other than a title, for example after the hand-over
    // to the world.
    TitleScreen* title() const { return dynamic_cast<TitleScreen*>(tree->get_current_scene()); }
    // One physics tick and then one process step, each with its own input bracket. The stage hero
    // needs the physics part, and the fades and the page run on process time.
    void frame() {
        eng::Input& in = eng::Input::singleton();
        in.begin_physics_tick();
        tree->physics_tick(DT);
        in.end_physics_tick();
        in.begin_frame();
        tree->process_frame(DT);
        tree->end_frame();
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) frame();
    }
    // An event has to go both ways: into the input state, which polling reads, and through the
    // tree, which delivers it to the nodes and records whether it was handled.
    void send(const eng::InputEvent& ev) {
        eng::Input::singleton().parse_input_event(ev);
        tree->input_event(ev);
    }
    // Past the press screen: any key.
    TitleScreen* to_menu() {
        // Only one frame runs after the key, so the main page is still at the start of its pop-in
        // on return. Tests that check fading or position depend on this.
        TitleScreen* t = enter();
        send(eng::key_event("Space", true));
        send(eng::key_event("Space", false));
        frame();
        return t;
    }

    // --- saves
    std::filesystem::path save_of(const std::string& slot) const { return user / "saves" / (slot + ".json"); }
    // Writes the file behind the game's back, so what the title shows must come from the disk and
    // not from a loaded profile.
    void write_save(const std::string& slot, const std::string& text) { spit(save_of(slot), text); }

    // --- pages
    std::vector<std::string> rows() const {
        // The texts come in the order of the title's button list, so comparing them checks both
        // the set of rows and their order.
        std::vector<std::string> out;
        for (eng::Button* b : title()->_buttons()) out.push_back(b->text);
        return out;
    }
    // Rows are found by their exact text, slot summary included, so a wrong summary also shows up
    // here as a missing row.
    void press(const std::string& text) {
        for (eng::Button* b : title()->_buttons())
            if (b->text == text) {
                b->press();
                // Leaves at once, because a press can replace the page and with it the buttons
                // being looped over.
                return;
            }
        ADD_FAILURE() << "no row \"" << text << "\" on page " << title()->_page_name;
    }
    // Can be null, so tests assert on it before casting to a button.
    eng::Control* focused() const { return eng::UiRoot::of(*tree).get_focus_owner(); }
};

// ---------------------------------------------------------------- boot

TEST_F(TitleScreenTest, FirstBootWithUserArgumentsHandsOverAtOnceAndLaterEntriesBuild) {
    GreyboxMain::user_args = {"--profile=slot2"};
    TitleScreen* t = enter();
    ASSERT_NE(t, nullptr);
    EXPECT_TRUE(TitleScreen::_booted);
    EXPECT_FALSE(t->_built);
    EXPECT_EQ(t->get_child_count(), 0) << "the hand-over builds nothing";
    // The title asked for the world while it was being entered. That change waits for the next
    // end_frame(), which is this one.
    tree->end_frame();
    EXPECT_EQ(tree->get_current_scene_name(), "world");
    EXPECT_EQ(worlds_made, 1);

    // Coming back from the pause menu, with the same arguments, shows the title.
    t = enter();
    // `_booted` is still true, so the same arguments no longer trigger the hand-over. The extra
    // frame below shows that it is not merely delayed.
    ASSERT_NE(t, nullptr);
    EXPECT_TRUE(t->_built);
    EXPECT_EQ(t->state, "press");
    frame();
    EXPECT_EQ(tree->get_current_scene_name(), "title");
}

TEST_F(TitleScreenTest, FirstBootWithoutArgumentsShowsThePressScreen) {
    TitleScreen* t = enter();
    frame();
    EXPECT_TRUE(t->_built);
    EXPECT_EQ(tree->get_current_scene_name(), "title");
    EXPECT_EQ(t->state, "press");
    EXPECT_EQ(t->_page.get(), nullptr);
    EXPECT_TRUE(t->_press_box->is_visible());
    EXPECT_EQ(t->_press->get_text(), "Press any key");
    EXPECT_EQ(eng::Input::singleton().get_mouse_mode(), eng::MouseMode::visible);
    ASSERT_NE(t->_music, nullptr) << "the title music is in the game data";
    EXPECT_TRUE(t->_music->is_playing());
    EXPECT_EQ(t->_music->get_bus(), "Music");
    // The level at rest. Starting a slot later fades it to GO_MUSIC_DB.
    EXPECT_FLOAT_EQ(t->_music->get_volume_db(), -3.0f);
}

TEST_F(TitleScreenTest, ATitleCaptureBuildsTheTitleAndAHeadlessRunFailsItsCapture) {
    GreyboxMain::user_args = {"--title-shot=" + (home / "shots" / "title.png").string()};
    TitleScreen* t = enter();
    EXPECT_TRUE(t->_built) << "a capture builds the title instead of handing over";
    // The two extra frames let the capture take place and its quit request show.
    frames(TitleScreen::SHOT_FRAMES + 2);
    EXPECT_EQ(worlds_made, 0);
    // No renderer headless: a FAIL line and exit code 1, never a silent success.
    EXPECT_TRUE(tree->is_quit_requested());
    EXPECT_EQ(tree->get_exit_code(), 1);
    EXPECT_FALSE(std::filesystem::exists(home / "shots" / "title.png"));
}

// A capture flag with no path, with or without the '=', ends the run with exit code 1. The title
// neither builds itself nor falls through to the game.
TEST_F(TitleScreenTest, BareCaptureArgumentsAreRefused) {
    for (const std::string arg : {"--title-shot", "--title-shot=", "--portrait", "--portrait="}) {
        SCOPED_TRACE(arg);
        TitleScreen::_booted = false;
        GreyboxMain::user_args = {arg};
        // A quit request stays with its tree, so each argument gets a new one. It has no Game,
        // Settings or Transition, and the refusal has to work without them.
        tree = std::make_unique<eng::SceneTree>();
        tree->register_scene("title", [] { return new TitleScreen(); });
        tree->register_scene("world", [] { return new eng::Node("World"); });
        TitleScreen* t = enter();
        tree->end_frame();
        EXPECT_FALSE(t->_built);
        EXPECT_TRUE(tree->is_quit_requested());
        EXPECT_EQ(tree->get_exit_code(), 1);
        EXPECT_EQ(tree->get_current_scene_name(), "title") << "no hand-over either";
    }
}

// The key is what stands before the first '=', with a leading "--" removed, and it must match in
// full: "--pages" is not "page". A bare "--page" counts as given with an empty value, so _arg()
// alone cannot tell it from an absent one.
TEST_F(TitleScreenTest, ArgumentValuesAreReadByTheGamesOneRule) {
    struct Case {
        std::vector<std::string> args;
        std::string key, want;
        bool given;
    } cases[] = {
        {{"--page=credits"}, "page", "credits", true},
        {{"--page=a=b"}, "page", "a=b", true},  // a path may hold '='
        {{"--pages=x", "--page=load"}, "page", "load", true},
        {{"--page=one", "--page=two"}, "page", "two", true},  // the later one wins, as everywhere
        {{"--page"}, "page", "", true},
        {{"page=x"}, "page", "x", true},  // without dashes: the same key
        {{"-page=x"}, "page", "", false},
        {{}, "page", "", false},
    };
    for (const Case& c : cases) {
        GreyboxMain::user_args = c.args;
        EXPECT_EQ(TitleScreen::_arg(c.key), c.want) << c.args.size();
        EXPECT_EQ(TitleScreen::_arg_given(c.key), c.given) << c.args.size();
    }
}

// ---------------------------------------------------------------- press screen and pages

TEST_F(TitleScreenTest, OnlyFreshPressesLeaveThePressScreen) {
    struct Case {
        const char* name;
        eng::InputEvent ev;
        bool leaves;
    } cases[] = {
        {"key repeat", eng::key_event("A", true, true), false},
        {"key release", eng::key_event("A", false), false},
        {"stick motion", eng::joy_axis_event(0, eng::JOY_AXIS_LEFT_X, 0.9f), false},
        {"mouse motion", eng::mouse_motion_event({5, 5}, {1, 1}), false},
        {"key", eng::key_event("A", true), true},
        {"pad button", eng::joy_button_event(0, eng::JOY_BUTTON_Y, true), true},
        {"click", eng::mouse_button_event(eng::MOUSE_BUTTON_LEFT, true, {900, 500}), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TitleScreen::_booted = false;
        TitleScreen* t = enter();
        send(c.ev);
        // The press that leaves is marked as handled, and the others stay free for whoever else
        // wants them.
        EXPECT_EQ(tree->is_input_handled(), c.leaves);
        EXPECT_EQ(t->state, c.leaves ? "menu" : "press");
        EXPECT_EQ(t->_page_name, c.leaves ? "Main" : "");
        EXPECT_EQ(t->_press_box->is_visible(), !c.leaves);
        // Cases such as "key" send no release, so what is held is dropped here before the next
        // case.
        eng::Input::singleton().release_pressed_events();
    }
}

TEST_F(TitleScreenTest, WithNoSavesTheMainMenuHasNoContinueOrLoad) {
    TitleScreen* t = to_menu();
    EXPECT_EQ(rows(), (std::vector<std::string>{"New Game", "Controls & Options", "Credits", "Quit"}));
    ASSERT_NE(focused(), nullptr);
    EXPECT_EQ(static_cast<eng::Button*>(focused())->text, "New Game");
    press("Quit");
    EXPECT_TRUE(tree->is_quit_requested());
    // Leaving by choice ends with 0, unlike the 1 of a refused or failed capture.
    EXPECT_EQ(tree->get_exit_code(), 0);
    (void)t;
}

TEST_F(TitleScreenTest, TheMainPagePopsInOnlyAfterThePressScreen) {
    TitleScreen* t = to_menu();
    eng::Control* page = t->_page.get();
    ASSERT_NE(page, nullptr);
    EXPECT_LT(page->modulate.a, 0.5f);
    EXPECT_GT(page->get_position().y, TitleScreen::PAGE_AT.y);
    EXPECT_LT(t->_buttons().back()->modulate.a, 0.01f) << "the last row waits for its delay";
    // 40 frames are 0.67 s, enough for the page and for the last row with its delay.
    frames(40);
    EXPECT_FLOAT_EQ(page->modulate.a, 1.0f);
    EXPECT_FLOAT_EQ(page->get_position().y, TitleScreen::PAGE_AT.y);
    EXPECT_FLOAT_EQ(page->scale.x, 1.0f);
    for (eng::Button* b : t->_buttons()) EXPECT_FLOAT_EQ(b->modulate.a, 1.0f);

    // Back from a page: the main menu comes at once, in place.
    press("New Game");
    frame();
    send(eng::key_event("Escape", true));
    EXPECT_TRUE(tree->is_input_handled());
    EXPECT_EQ(t->_page_name, "Main");
    // Fetched again, because the earlier pointer belonged to the page that "New Game" replaced.
    page = t->_page.get();
    EXPECT_FLOAT_EQ(page->modulate.a, 1.0f);
    EXPECT_EQ(page->get_position(), TitleScreen::PAGE_AT);
    // The key is let go and a frame passes, so the next Escape counts as a new press.
    send(eng::key_event("Escape", false));
    frame();
    // On the main page the back key is not the title's.
    send(eng::key_event("Escape", true));
    EXPECT_FALSE(tree->is_input_handled());
    EXPECT_EQ(t->_page_name, "Main");
}

// Text that is not a JSON object reads as "new", and an object without tapes counts as 0. One tape
// takes the singular. The ending mark depends on the key being present and not on its value, as
// the last row shows with false.
TEST_F(TitleScreenTest, SlotSummariesReadTheSaveFilesStraight) {
    struct Case {
        const char* text;
        const char* summary;
    } cases[] = {
        {"", "new"},
        {"not json", "new"},
        {"[1, 2]", "new"},
        {"{}", "0 Master Tapes"},
        {R"({"tapes": {"HUB-1": 12.5}})", "1 Master Tape"},
        {R"({"tapes": {"A": 1, "B": 2}, "flags": {"opening_seen": true}})", "2 Master Tapes"},
        {R"({"tapes": {"A": 1}, "flags": {"ending_seen": true}})", "1 Master Tape  \u00b7  the end"},
        {R"({"tapes": {"A": 1, "B": 1, "C": 1}, "flags": {"ending_seen": false}})", "3 Master Tapes  \u00b7  the end"},
    };
    for (const Case& c : cases) {
        write_save("slot2", c.text);
        // Any existing file makes the slot used, even an empty or unreadable one. Being used and
        // having a readable summary are separate questions.
        EXPECT_TRUE(TitleScreen::_slot_used("slot2"));
        EXPECT_EQ(TitleScreen::_summary("slot2"), c.summary) << c.text;
    }
    EXPECT_FALSE(TitleScreen::_slot_used("slot1"));
    // A name with a path in it does not count as a used slot.
    EXPECT_FALSE(TitleScreen::_slot_used("../slot1"));
}

TEST_F(TitleScreenTest, ContinueTakesTheLastSlotWhenUsedElseTheFirstUsedOne) {
    write_save("slot2", R"({"tapes": {"A": 1}})");
    write_save("slot3", R"({"tapes": {"A": 1, "B": 1}})");
    // No last slot is set and slot1 has no file, so the first used slot in order is slot2.
    EXPECT_EQ(TitleScreen::_continue_slot(), "slot2");
    settings->set_value("last_slot", "slot3");
    EXPECT_EQ(TitleScreen::_continue_slot(), "slot3");
    settings->set_value("last_slot", "slot1");  // its file is gone
    EXPECT_EQ(TitleScreen::_continue_slot(), "slot2");

    // With the setting cleared, Continue falls back to slot2, which is why its row shows one tape
    // and not the two of slot3.
    settings->set_value("last_slot", "");
    to_menu();
    EXPECT_EQ(rows(), (std::vector<std::string>{"Continue  \u00b7  1 Master Tape", "New Game", "Load Game",
                                                "Controls & Options", "Credits", "Quit"}));
    press("Load Game");
    EXPECT_EQ(title()->_page_title(), "Load Game");
    // Only used slots are listed here. The New Game page lists all three, with "empty" for the
    // rest.
    EXPECT_EQ(rows(), (std::vector<std::string>{"Slot 2  \u00b7  1 Master Tape", "Slot 3  \u00b7  2 Master Tapes", "Back"}));
    press("Back");
    EXPECT_EQ(title()->_page_name, "Main");
}

// ---------------------------------------------------------------- starting a slot

TEST_F(TitleScreenTest, NewGameOnAUsedSlotAsksThenWipesItAndHandsOver) {
    // The outfit is a marker: finding "crown" in the file later tells whether the save was
    // rewritten.
    write_save("slot2", R"({"tapes": {"A": 1, "B": 1, "C": 1}, "outfit": "crown"})");
    // A ghost kept outside the save file, to show that the wipe clears the slot's ghosts too.
    spit(user / "ghosts" / "slot2" / "HUB-A.ghost", "x");
    TitleScreen* t = to_menu();
    press("New Game");
    EXPECT_EQ(t->_page_title(), "New Game: pick a slot");
    EXPECT_EQ(rows(), (std::vector<std::string>{"Slot 1  \u00b7  empty", "Slot 2  \u00b7  3 Master Tapes",
                                                "Slot 3  \u00b7  empty", "Back"}));
    press("Slot 2  \u00b7  3 Master Tapes");
    EXPECT_EQ(t->_page_title(), "Start over in Slot 2?");
    auto* warn = dynamic_cast<eng::Label*>(t->_page->find_child("Warning"));
    ASSERT_NE(warn, nullptr);
    EXPECT_EQ(warn->get_text(), "This erases 3 Master Tapes.");
    frame();
    ASSERT_NE(focused(), nullptr);
    // Focus starts on the harmless choice, so pressing accept again without looking does not erase
    // the save.
    EXPECT_EQ(static_cast<eng::Button*>(focused())->text, "Keep it (back)");

    // Keeping it changes nothing.
    press("Keep it (back)");
    EXPECT_EQ(t->_page_title(), "New Game: pick a slot");
    EXPECT_NE(slurp(save_of("slot2")).find("crown"), std::string::npos);

    press("Slot 2  \u00b7  3 Master Tapes");
    press("Erase and start over");
    EXPECT_EQ(game->profile, "slot2");
    EXPECT_EQ(settings->get_value("last_slot").as_string(), "slot2");
    // These two statics carry the request over to the world scene: play the opening, and start on
    // the hub map. Continue leaves both untouched.
    EXPECT_TRUE(GreyboxMain::opening);
    EXPECT_EQ(GreyboxMain::next_map, "hub");
    // Read back from the disk before the fade has run, so the wiped save must be written at the
    // press and not when the world starts.
    auto saved = eng::parse_json(slurp(save_of("slot2")));
    ASSERT_TRUE(saved && saved->is_object());
    EXPECT_TRUE((*saved)["tapes"].empty());
    EXPECT_FALSE(saved->contains("outfit"));
    EXPECT_FALSE(std::filesystem::exists(user / "ghosts" / "slot2" / "HUB-A.ghost"));
    // The page goes away at once, so no second row can be pressed during the fade.
    EXPECT_EQ(t->_page.get(), nullptr);
    ASSERT_NE(t->_black, nullptr);

    // The fade runs 0.6 s; then the loading screen, and the world at the end of that frame.
    Transition* tr = Transition::instance();
    EXPECT_FALSE(tr->loading_shown());
    bool changed_in_same_frame = false;
    // Steps by hand instead of through frame(), because the checks have to look between
    // process_frame() and end_frame(). The limit of 60 ends the loop if the change never comes.
    for (int i = 0; i < 60 && tree->get_current_scene_name() == "title"; ++i) {
        eng::Input::singleton().begin_frame();
        tree->process_frame(DT);
        const bool loading = tr->loading_shown();
        if (loading) {
            EXPECT_EQ(tree->get_current_scene_name(), "title") << "the change waits for the end of the frame";
            EXPECT_EQ(tr->_title->get_text(), "SUPER Q.Z.5");
            EXPECT_EQ(tr->_step->get_text(), "Loading your game");
            // A 0.6 s fade takes 36 frames. 30 is a loose lower bound that still catches a loading
            // screen shown without the fade.
            EXPECT_GE(i, 30);
            ASSERT_NE(t->_music, nullptr);
            EXPECT_FLOAT_EQ(t->_music->get_volume_db(), TitleScreen::GO_MUSIC_DB);
        }
        tree->end_frame();
        // True only when the loading screen was up before end_frame() and the world was current
        // after it.
        if (loading) changed_in_same_frame = tree->get_current_scene_name() == "world";
    }
    EXPECT_TRUE(changed_in_same_frame);
    EXPECT_EQ(worlds_made, 1);
}

TEST_F(TitleScreenTest, NewGameOnAnEmptySlotStartsAtOnce) {
    to_menu();
    press("New Game");
    // An empty slot has nothing to lose, so there is no confirmation page and the start is under
    // way when the press returns.
    press("Slot 3  \u00b7  empty");
    EXPECT_TRUE(title()->_going);
    EXPECT_EQ(game->profile, "slot3");
    EXPECT_TRUE(std::filesystem::exists(save_of("slot3")));
    EXPECT_TRUE(GreyboxMain::opening);
    // 0.75 s, comfortably past the 0.6 s fade.
    frames(45);
    EXPECT_EQ(tree->get_current_scene_name(), "world");
}

TEST_F(TitleScreenTest, ContinueLoadsTheSlotWithoutWipingIt) {
    const std::string text = R"({"tapes": {"HUB-1": 10.0, "HUB-2": 20.0}, "outfit": "durag"})";
    write_save("slot3", text);
    settings->set_value("last_slot", "slot3");
    to_menu();
    press("Continue  \u00b7  2 Master Tapes");
    EXPECT_EQ(game->profile, "slot3");
    // Shows that the profile was really loaded from the file and not just renamed to slot3.
    EXPECT_TRUE(game->has_tape("HUB-2"));
    EXPECT_EQ(slurp(save_of("slot3")), text) << "Continue writes nothing";
    EXPECT_FALSE(GreyboxMain::opening);
    EXPECT_EQ(GreyboxMain::next_map, "");
    frames(45);
    EXPECT_EQ(tree->get_current_scene_name(), "world");
    EXPECT_EQ(Transition::instance()->_title->get_text(), "SUPER Q.Z.5");
    // Compared a second time after the hand-over, since the fade or the scene change could also
    // have saved.
    EXPECT_EQ(slurp(save_of("slot3")), text);
}

// ---------------------------------------------------------------- overlays

TEST_F(TitleScreenTest, OptionsAndCreditsReplaceThePageAndBringTheMenuBack) {
    TitleScreen* t = to_menu();
    press("Controls & Options");
    EXPECT_EQ(t->_page.get(), nullptr);
    PauseMenu* menu = t->_options;
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(menu->title_mode);
    EXPECT_TRUE(menu->visible());
    // The pause menu is reused here in title mode, which must leave the tree running.
    EXPECT_FALSE(tree->is_paused());
    // A cancel while the overlay is up is the overlay's, not the title's.
    frame();
    send(eng::joy_button_event(0, eng::JOY_BUTTON_B, true));
    send(eng::joy_button_event(0, eng::JOY_BUTTON_B, false));
    EXPECT_FALSE(menu->visible());
    EXPECT_EQ(t->_page_name, "Main");
    EXPECT_FLOAT_EQ(t->_page->modulate.a, 1.0f) << "no pop-in after the overlay";
    press("Controls & Options");
    EXPECT_EQ(t->_options, menu) << "one overlay for the life of the title";

    // Closed directly this time and not through an input event. The main page has to be back
    // either way, or the "Credits" row would not be found.
    menu->close();
    press("Credits");
    EXPECT_EQ(t->_page.get(), nullptr);
    CreditsRoll* roll = t->_credits.get();
    ASSERT_NE(roll, nullptr);
    // Ends the roll by emitting its signal, without waiting for it to play through.
    roll->finished.emit();
    EXPECT_EQ(t->_page_name, "Main");
}

// ---------------------------------------------------------------- look and stage

TEST_F(TitleScreenTest, TheStageHeroIdlesInAWorldOfItsOwnWearingTheLastSlotsHat) {
    write_save("slot2", R"({"outfit": "crown"})");
    settings->set_value("last_slot", "slot2");
    TitleScreen* t = enter();
    ASSERT_NE(t->_hero, nullptr);
    ASSERT_NE(t->_view, nullptr);
    EXPECT_TRUE(t->_view->is_using_own_world_3d());
    EXPECT_EQ(t->_hero->get_world_3d(), t->_view->own_world_3d());
    EXPECT_NE(t->_hero->get_world_3d(), tree->get_world_3d());
    EXPECT_TRUE(t->_hero->input_locked);
    EXPECT_EQ(t->_hero_hat, "crown");
    EXPECT_NEAR(t->_hero->facing, std::atan2(0.45, -1.0), 1e-5);
    EXPECT_TRUE(t->_view->transparent_bg);

    // One second of physics ticks lets him settle on the floor and reach his idle state.
    frames(60);
    EXPECT_EQ(t->_hero->state, QZ5Player::S::IDLE);
    EXPECT_NEAR(t->_hero->get_global_position().y, 0.0f, 0.05f) << "he stands on the stage floor";
    // One second of frames turns the record by -0.55 rad.
    EXPECT_NEAR(std::remainder(t->_record->get_rotation().y + 0.55f * 60.0f * (float)DT, 2.0 * M_PI), 0.0, 1e-3);
}

// In the first case slot1 holds "gold" but no last slot is set, so the file is not consulted. A
// missing file, unreadable text and a save without an outfit also end at the bucket.
TEST_F(TitleScreenTest, TheLastSlotsOutfitFallsBackToTheBucket) {
    struct Case {
        const char* last;
        const char* text;  // nullptr: no file
        const char* want;
    } cases[] = {
        {"", R"({"outfit": "gold"})", "bucket"},
        {"slot1", nullptr, "bucket"},
        {"slot1", "garbage", "bucket"},
        {"slot1", R"({"tapes": {}})", "bucket"},
        {"slot1", R"({"outfit": "cans"})", "cans"},
    };
    for (const Case& c : cases) {
        // Clears the file of the case before, so that a null text really means no file.
        std::filesystem::remove(save_of("slot1"));
        if (c.text) write_save("slot1", c.text);
        settings->set_value("last_slot", c.last);
        EXPECT_EQ(TitleScreen::_last_outfit(), c.want) << c.last << " " << (c.text ? c.text : "(none)");
    }
}

TEST_F(TitleScreenTest, ThePressLabelNamesTheDeviceInUse) {
    TitleScreen* t = enter();
    // The device is set directly on the settings, and the label picks it up on its next frame.
    settings->last_device = "pad";
    frame();
    EXPECT_EQ(t->_press->get_text(), "Press any button");
    settings->last_device = "kb";
    frame();
    EXPECT_EQ(t->_press->get_text(), "Press any key");
}

// The curve is held at 0 before the start and at 1 after the end. In between it overshoots: a peak
// near 1.35 gives a scale of 0.4 + 0.6 * 1.35 = 1.21.
TEST_F(TitleScreenTest, TheLogoPopsInWithAnElasticOvershoot) {
    EXPECT_DOUBLE_EQ(TitleScreen::_elastic_out(-1.0), 0.0);
    EXPECT_DOUBLE_EQ(TitleScreen::_elastic_out(0.0), 0.0);
    EXPECT_DOUBLE_EQ(TitleScreen::_elastic_out(1.0), 1.0);
    EXPECT_DOUBLE_EQ(TitleScreen::_elastic_out(2.0), 1.0);
    // The scale's peak: lerp(0.4, 1, e) near 1.21 at 0.15.
    EXPECT_NEAR(0.4 + 0.6 * TitleScreen::_elastic_out(0.15), 1.21, 0.01);

    TitleScreen* t = enter();
    frames(60);  // ~0.71 s to settle
    EXPECT_DOUBLE_EQ(t->_logo_k, 1.0);
    EXPECT_FLOAT_EQ(t->_logo->modulate.a, 1.0f);
    // The looser tolerance lets the settled logo be a little over one percent off its full size.
    EXPECT_NEAR(t->_logo->scale.x, 1.0f, 0.013f);
}

TEST_F(TitleScreenTest, TwinklesFlashInTheFirstThirdOfTheirCycle) {
    using T = TitleScreen::Twinkle;
    // A cycle is about 1.82 s. A star is lit during the first third, so it peaks in the middle of
    // that, at a sixth of the cycle (0.30 s).
    const double cycle = 1.0 / 0.55;
    EXPECT_NEAR(T::brightness(cycle / 6.0, 0), 1.0, 1e-9);
    EXPECT_DOUBLE_EQ(T::brightness(cycle * 0.5, 0), 0.0);
    EXPECT_DOUBLE_EQ(T::brightness(0.0, 0), 0.0);
    // The stars are spread by 0.29 of a cycle: at 0 only star 1 (phase 0.29) is lit.
    EXPECT_GT(T::brightness(0.0, 1), 0.0);
    // Star 3 is at 3 * 0.29 = 0.87 of its cycle, past the lit third.
    EXPECT_DOUBLE_EQ(T::brightness(0.0, 3), 0.0);
    auto pts = T::star_points({100, 100}, 10);
    ASSERT_EQ(pts.size(), 8u);
    EXPECT_NEAR(pts[0].x, 100.0f, 1e-4);
    EXPECT_NEAR(pts[0].y, 90.0f, 1e-4) << "the first point is straight up";
    // Outer and inner points alternate, and the inner ones lie at 0.28 of the radius: 2.8 for a
    // radius of 10.
    EXPECT_NEAR(glm::length(pts[1] - eng::Vec2(100, 100)), 2.8f, 1e-4);

    T tw;
    tw.set_size({780, 488});
    tw.aspect = 2.0f;  // too wide for the full height: fit the width
    // Width 780 at aspect 2 gives a height of 390, and half of the 98 px left over puts the top at
    // 49. At aspect 1 the full height fits, and x is (780 - 488) / 2 = 146.
    EXPECT_EQ(tw.logo_box(), eng::Rect2(0, 49, 780, 390));
    tw.aspect = 1.0f;
    EXPECT_EQ(tw.logo_box(), eng::Rect2(146, 0, 488, 488));
}

TEST_F(TitleScreenTest, TheRibbonHasSwallowTailsBelowItsBody) {
    using R = TitleScreen::Ribbon;
    const eng::Vec2 size = TitleScreen::PRESS_SIZE;
    EXPECT_EQ(R::body(size), eng::Rect2(80, 10, 540, 80));
    // tail 44, notch 24, mid 50; everything 10 px lower than the body.
    std::vector<eng::Vec2> left = {{97.6f, 20}, {36, 20}, {60, 60}, {36, 100}, {97.6f, 100}};
    // The mirror image of the left tail: each x is 700 minus its partner. The outer edge is 620 +
    // 44 = 664, the notch is 664 - 24 = 640, and the inner edge at 602.4 reaches 17.6 px under the
    // body.
    std::vector<eng::Vec2> right = {{602.4f, 20}, {664, 20}, {640, 60}, {664, 100}, {602.4f, 100}};
    auto l = R::tail(size, false), r = R::tail(size, true);
    ASSERT_EQ(l.size(), 5u);
    ASSERT_EQ(r.size(), 5u);
    for (int i = 0; i < 5; ++i) {
        EXPECT_NEAR(glm::length(l[i] - left[i]), 0.0f, 1e-3) << i;
        EXPECT_NEAR(glm::length(r[i] - right[i]), 0.0f, 1e-3) << i;
    }
}

TEST_F(TitleScreenTest, ABandNeedsItsImageAndCarriesItsParameters) {
    eng::Control parent;
    EXPECT_EQ(TitleScreen::band(&parent, (home / "missing.png").string(), 0, 0.5f, 0.1f, 1), nullptr);
    // On failure nothing may be left behind in the parent, not even an empty rectangle.
    EXPECT_EQ(parent.get_child_count(), 0);

    // 40 by 10 pixels, so the aspect handed to the shader must be 4.
    auto img = eng::Image::create(40, 10);
    img->fill(eng::Color(1, 1, 1, 1));
    const std::string path = (home / "band.png").string();
    ASSERT_TRUE(img->save_png(path));
    auto mat = TitleScreen::band(&parent, path, 0.52f, 0.48f, 0.002f, 0.9f);
    ASSERT_NE(mat, nullptr);
    ASSERT_EQ(parent.get_child_count(), 1);
    EXPECT_FLOAT_EQ(mat->get_float("speed"), 0.002f);
    EXPECT_FLOAT_EQ(mat->get_float("bright"), 0.9f);
    EXPECT_FLOAT_EQ(mat->get_float("tex_aspect"), 4.0f);
    auto* rect = dynamic_cast<eng::TextureRect*>(parent.get_child(0));
    ASSERT_NE(rect, nullptr);
    EXPECT_FLOAT_EQ(rect->anchor[eng::SIDE_TOP], 0.52f);
    // The bottom anchor is the top plus the height: 0.52 + 0.48 = 1.
    EXPECT_FLOAT_EQ(rect->anchor[eng::SIDE_BOTTOM], 1.0f);
    // The band is decoration and must not take clicks meant for the menu.
    EXPECT_EQ(rect->mouse_filter, eng::Control::MOUSE_FILTER_IGNORE);
}

// ---------------------------------------------------------------- captures

TEST_F(TitleScreenTest, ThePortraitIsCroppedToTheFigureWithAMargin) {
    struct Case {
        eng::Rect2i figure;  // opaque pixels; empty: none
        eng::Rect2i want;
    } cases[] = {
        {{20, 10, 5, 5}, {12, 2, 21, 21}},
        {{1, 30, 3, 10}, {0, 22, 12, 18}},  // clipped at the left and bottom edges
        {{}, {0, 0, 50, 40}},               // nothing drawn: saved whole
    };
    for (const Case& c : cases) {
        auto img = eng::Image::create(50, 40);
        img->fill(eng::Color(0, 0, 0, 0));
        if (c.figure.has_area()) img->fill_rect(c.figure, eng::Color(1, 0, 0, 1));
        auto out = TitleScreen::_portrait_crop(img);
        ASSERT_NE(out, nullptr);
        EXPECT_EQ(out->get_width(), c.want.width);
        EXPECT_EQ(out->get_height(), c.want.height);
        if (c.figure.has_area()) {
            // The size alone would not show a shifted crop. The figure's first pixel must sit at
            // its old position minus the crop's origin, which is (8, 8) in the first case.
            EXPECT_EQ(out->get_pixel(c.figure.x - c.want.x, c.figure.y - c.want.y).a, 1.0f);
        }
    }
}

TEST_F(TitleScreenTest, CapturesAreWrittenAtExactlyThePathGiven) {
    auto img = eng::Image::create(4, 4);
    img->fill(eng::Color(1, 1, 1, 1));
    // The name is used as given: no ".png" is added, replaced or moved.
    for (const std::string name : {"shot.png", "shot.png.png", "my.png.files/shot.png", "shot"}) {
        // Nothing here creates "caps" or the folder inside it, so saving has to make the missing
        // folders itself.
        const auto path = home / "caps" / name;
        EXPECT_TRUE(TitleScreen::_save_png(img, path.string())) << name;
        EXPECT_TRUE(std::filesystem::is_regular_file(path)) << name;
    }
    // A failed write reports false: the folder is a file.
    spit(home / "blocked", "x");
    EXPECT_FALSE(TitleScreen::_save_png(img, (home / "blocked" / "shot.png").string()));
    // A null image, such as a capture that produced nothing, is a reported failure and not a
    // crash.
    EXPECT_FALSE(TitleScreen::_save_png(nullptr, (home / "none.png").string()));
}

TEST_F(TitleScreenTest, APortraitRunFramesTheHeroAlone) {
    GreyboxMain::user_args = {"--portrait=" + (home / "p.png").string()};
    TitleScreen* t = enter();
    ASSERT_TRUE(t->_built);
    // The record and the blob are hidden so that only the hero is left in the picture. Anything
    // else opaque would widen the crop.
    EXPECT_FALSE(t->_record->is_visible());
    EXPECT_FALSE(t->_blob->is_visible());
    EXPECT_FLOAT_EQ(t->_camera->fov, 26.0f);
    EXPECT_FLOAT_EQ(t->_cam_offset, 0.0f);
    EXPECT_EQ(t->_view->width, 900);
    EXPECT_EQ(t->_view->height, 1100);
    // Several frames run because the view normally takes its size from the screen, and a late
    // update would undo the portrait size.
    frames(5);
    EXPECT_EQ(t->_view->width, 900) << "no longer follows the screen";
    frames(TitleScreen::PORTRAIT_FRAMES);
    EXPECT_TRUE(tree->is_quit_requested());
    EXPECT_EQ(tree->get_exit_code(), 1) << "headless: nothing to capture";
}

}  // namespace
