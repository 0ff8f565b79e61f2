// The pause menu in a headless tree with the settings and profile services: pausing and the
// mouse, the entries per mode, signals after closing, pause and cancel presses, the Options
// page writing the settings, the Wardrobe and the ghost chooser.
#include "ui/pause_menu.h"

#include "core/game.h"
#include "core/settings.h"
#include "engine/input/input.h"
#include "engine/io/paths.h"
#include "engine/ui/box_container.h"
#include "engine/ui/button.h"
#include "engine/ui/check_button.h"
#include "engine/ui/h_slider.h"
#include "engine/ui/label.h"
#include "engine/ui/texture_rect.h"
#include "engine/ui/ui_root.h"
#include "player/outfits.h"
#include "tests/support/temp_home.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// frame() hands the tree this fixed step instead of measured time.
constexpr double DT = 1.0 / 60.0;

// A test builds its menu with make(), works it through button presses or through send(), moves
// time on with frame() and reads the outcome from the menu's fields and from log. The nodes are
// created with new and handed to the tree's root; the pointers here only look at them, so they
// must not be used after tree.reset(), nor menu after free_now.
struct PauseMenuTest : TempHome {
    std::unique_ptr<eng::SceneTree> tree;
    Settings* settings = nullptr;
    Game* game = nullptr;
    PauseMenu* menu = nullptr;
    std::vector<std::string> log;  // signals in order, with what the tree looked like

    void SetUp() override {
        TempHome::SetUp();
        eng::set_data_dir(QZ5_SOURCE_DIR);
        tree = std::make_unique<eng::SceneTree>();
        game = new Game("t_menu");
        tree->get_root()->add_child(game);
        settings = new Settings(std::vector<std::string>{});
        tree->get_root()->add_child(settings);
        // The mouse starts captured, as in play, so both freeing it and taking it back show up as
        // changes.
        eng::Input::singleton().set_mouse_mode(eng::MouseMode::captured);
        eng::Input::singleton().release_pressed_events();  // nothing held over from another test
    }
    // Input and the phone override are global and outlive the fixture. Without these resets a key
    // left down or a forced phone mode would carry over into the next test of the same process.
    void TearDown() override {
        eng::Input::singleton().release_pressed_events();
        tree.reset();
        InputSetup::_mobile_override.reset();
        eng::set_data_dir({});
        TempHome::TearDown();
    }
    // The mode fields are set before add_child, so the menu already has them when it enters the
    // tree. Each call overwrites the menu pointer without ending the earlier menu, so a test that
    // calls this in a loop frees the old one itself.
    PauseMenu* make(bool in_world, bool title_mode = false, bool prologue = false) {
        menu = new PauseMenu();
        menu->in_world = in_world;
        menu->title_mode = title_mode;
        menu->prologue_active = prologue;
        tree->get_root()->add_child(menu);
        // The state is read when the signal fires, not when the test checks it. "resumed running
        // hidden" therefore shows that the tree was running again and the menu hidden before any
        // listener was told.
        auto note = [this](const std::string& what) {
            return [this, what] {
                log.push_back(what + (tree->is_paused() ? " paused" : " running") +
                              (menu->visible() ? " shown" : " hidden"));
            };
        };
        menu->resumed.connect(note("resumed"));
        menu->go_hub.connect(note("go_hub"));
        menu->restart_world.connect(note("restart_world"));
        menu->tracklist_requested.connect(note("tracklist"));
        menu->skip_prologue.connect(note("skip_prologue"));
        // These two signals carry an id, and the entry holds just that. An empty id leaves "ghost
        // " with its space at the end.
        menu->outfit_chosen.connect([this](std::string id) { log.push_back("outfit " + id); });
        menu->ghost_chosen.connect([this](std::string id) { log.push_back("ghost " + id); });
        return menu;
    }
    // A press sent before this call counts as just pressed throughout the frame and no longer in
    // the next one, because begin_frame moves the input state on before the tree takes its step.
    void frame() {
        eng::Input::singleton().begin_frame();
        tree->process_frame(DT);
        tree->end_frame();
    }
    // An event as the platform delivers it: input state first, then the tree.
    void send(const eng::InputEvent& ev) {
        eng::Input::singleton().parse_input_event(ev);
        tree->input_event(ev);
    }
    // Press and release both arrive before the next frame, so the press has to count in that frame
    // although the key is already up.
    void tap_key(const std::string& key) {
        send(eng::key_event(key, true));
        send(eng::key_event(key, false));
    }
    // Asked for anew on each call, because the page can be rebuilt under a test. A control found
    // before a rebuild has to be looked up again.
    eng::Control* page() const { return menu->_page.get(); }
    // Labels are left out, and the texts keep the order in which the page is walked, so comparing
    // with a list also checks the order of the entries.
    std::vector<std::string> button_texts() const {
        std::vector<std::string> out;
        page()->for_each_descendant([&](eng::Node* n) {
            if (auto* b = dynamic_cast<eng::Button*>(n)) out.push_back(b->text);
        });
        return out;
    }
    // Gives the first button whose text matches exactly, or null. The mark is part of the text: "●
    // Low" and "Low" are two different lookups, which is how the tests tell what is chosen.
    eng::Button* button(const std::string& text) const {
        eng::Button* found = nullptr;
        page()->for_each_descendant([&](eng::Node* n) {
            if (auto* b = dynamic_cast<eng::Button*>(n); b && !found && b->text == text) found = b;
        });
        return found;
    }
    // A node of another type gives null too, so the null checks after a call cover the type as
    // well as the name.
    template <class T>
    T* named(const std::string& name) const {
        return dynamic_cast<T*>(page()->find_child(name, true));
    }
    eng::Control* focused() const { return eng::UiRoot::of(*tree).get_focus_owner(); }
};

TEST_F(PauseMenuTest, OpenPausesAndFreesTheMouseCloseUndoesIt) {
    make(true);
    EXPECT_EQ(menu->layer, 50);
    EXPECT_EQ(menu->get_process_mode(), eng::Node::PROCESS_MODE_ALWAYS);
    EXPECT_FALSE(menu->visible());

    menu->open();
    EXPECT_TRUE(menu->visible());
    EXPECT_TRUE(tree->is_paused());
    EXPECT_EQ(eng::Input::singleton().get_mouse_mode(), eng::MouseMode::visible);
    EXPECT_EQ(menu->_page_name, "Main");
    frame();  // focus comes at the end of the frame, and the menu keeps working while paused
    ASSERT_NE(focused(), nullptr);
    EXPECT_EQ(static_cast<eng::Button*>(focused())->text, "Resume");
    // One panel in the middle of the design screen, at least its page's width.
    const eng::Rect2 panel = page()->get_global_rect();
    // (960, 540) is half of 1920 x 1080. The width below is only a lower bound, since content may
    // push the panel wider than its minimum.
    EXPECT_NEAR(panel.center().x, 960.0f, 1.0f);
    EXPECT_NEAR(panel.center().y, 540.0f, 1.0f);
    EXPECT_GE(panel.size.x, 560.0f);
    EXPECT_EQ(menu->_dim->color, eng::Color(0, 0, 0, 0.55f));

    // press() runs the button's handler on the spot, so the checks that follow need no frame in
    // between.
    button("Resume")->press();
    EXPECT_FALSE(menu->visible());
    EXPECT_FALSE(tree->is_paused());
    EXPECT_EQ(eng::Input::singleton().get_mouse_mode(), eng::MouseMode::captured);
    EXPECT_EQ(log, std::vector<std::string>{"resumed running hidden"});
}

// in_world brings the Tracklist, Restart world and the way back to the hub; prologue_active brings
// the skip. The last case sets all three flags to show that title_mode outranks the other two:
// neither group appears, and Resume gives way to Back.
TEST_F(PauseMenuTest, EntriesFollowTheModes) {
    // The Wardrobe entry names the outfit being worn, so wearing a known one settles its text for
    // the lists below.
    Outfits::wear("crown", nullptr);
    struct Case {
        bool in_world, title_mode, prologue;
        std::vector<std::string> want;
    };
    const std::vector<Case> cases = {
        {true, false, false,
         {"Resume", "Wardrobe: Zen 99 Crown", "Tracklist (missions)", "Controls", "Options", "Restart world",
          "Back to zoz Odu Ziduz", "Title screen", "Quit game"}},
        {false, false, true,
         {"Resume", "Wardrobe: Zen 99 Crown", "Controls", "Options", "Skip the prologue", "Title screen", "Quit game"}},
        {true, true, true, {"Controls", "Options", "Back"}},
    };
    for (const Case& c : cases) {
        make(c.in_world, c.title_mode, c.prologue);
        menu->open();
        EXPECT_EQ(button_texts(), c.want);
        auto* title = named<eng::Label>("Title");
        ASSERT_NE(title, nullptr);
        EXPECT_EQ(title->text, c.title_mode ? "CONTROLS & OPTIONS" : "PAUSED");
        EXPECT_FLOAT_EQ(page()->custom_minimum_size.x, 560.0f);
        menu->close();
        // The old menu goes at once, so the next case has the tree to itself and no second menu
        // answers its input.
        eng::Node::free_now(menu);
    }
}

// The order is the contract: the menu first closes and lets the tree run, and only then sends the
// request, so a listener may change the world without a paused tree or an open menu in its way.
TEST_F(PauseMenuTest, WorldEntriesSignalAfterTheMenuHasGone) {
    struct Case {
        const char* entry;
        std::vector<std::string> want;
    };
    const std::vector<Case> cases = {
        {"Restart world", {"resumed running hidden", "restart_world running hidden"}},
        {"Back to zoz Odu Ziduz", {"resumed running hidden", "go_hub running hidden"}},
        {"Skip the prologue", {"resumed running hidden", "skip_prologue running hidden"}},
        // No resumed, and the tracklist gets the free cursor.
        {"Tracklist (missions)", {"tracklist running hidden"}},
    };
    for (const Case& c : cases) {
        log.clear();
        // With both in_world and prologue_active set, one menu holds all four entries, so the same
        // setup serves each case.
        make(true, false, true);
        menu->open();
        button(c.entry)->press();
        EXPECT_EQ(log, c.want) << c.entry;
        EXPECT_EQ(eng::Input::singleton().get_mouse_mode(), std::string(c.entry) == "Tracklist (missions)"
                                                                ? eng::MouseMode::visible
                                                                : eng::MouseMode::captured)
            << c.entry;
        eng::Node::free_now(menu);
    }
}

TEST_F(PauseMenuTest, TitleModeNeverPausesAndKeepsTheCursor) {
    make(false, true);
    menu->open();
    EXPECT_FALSE(tree->is_paused());
    // Pausing by hand is what tells "leaves the tree alone" from "unpauses it": with a running
    // tree both would look the same after Back.
    tree->set_pause(true);  // whatever the tree does, the title's menu leaves it alone
    button("Back")->press();
    EXPECT_TRUE(tree->is_paused());
    // SetUp left the mouse captured, so a visible cursor here means that opening freed it and
    // closing did not take it back.
    EXPECT_EQ(eng::Input::singleton().get_mouse_mode(), eng::MouseMode::visible);
    EXPECT_EQ(log, std::vector<std::string>{"resumed paused hidden"});
}

TEST_F(PauseMenuTest, PauseClosesFromAnyPageCancelStepsBack) {
    make(true);
    // Escape is pause and cancel: it closes from every page, once.
    const std::vector<std::function<void()>> pages = {[&] { menu->_show_main(); }, [&] { menu->_show_options(); },
                                                      [&] { menu->_show_controls(); },
                                                      [&] { menu->show_wardrobe(); }};
    for (const auto& show : pages) {
        log.clear();
        menu->open();
        show();
        tap_key("Escape");
        EXPECT_FALSE(menu->visible());
        EXPECT_FALSE(tree->is_paused());
        EXPECT_EQ(log, std::vector<std::string>{"resumed running hidden"});
        // The closing press is this frame's pause press: the controller must leave it alone.
        frame();
        EXPECT_TRUE(eng::Input::singleton().is_action_just_pressed("pause"));
        // ate_pause() holds for the one frame in which the closing press still reads as just
        // pressed. Code that polls the pause action could otherwise take the same press as a
        // request to open the menu again.
        EXPECT_TRUE(menu->ate_pause());
        frame();
        EXPECT_FALSE(menu->ate_pause());
    }
    // The controller's B is only cancel: back to the main page, then closed.
    menu->open();
    menu->_show_options();
    send(eng::joy_button_event(0, eng::JOY_BUTTON_B, true));
    // The release in between makes the next B a press of its own, not a held button.
    send(eng::joy_button_event(0, eng::JOY_BUTTON_B, false));
    EXPECT_TRUE(menu->visible());
    EXPECT_EQ(menu->_page_name, "Main");
    send(eng::joy_button_event(0, eng::JOY_BUTTON_B, true));
    EXPECT_FALSE(menu->visible());
    // The pad's Menu button is a pause press.
    menu->open();
    menu->show_wardrobe();
    send(eng::joy_button_event(0, eng::JOY_BUTTON_START, true));
    EXPECT_FALSE(menu->visible());
    // While hidden the menu takes nothing.
    send(eng::key_event("Escape", true));
    // The event stays unhandled, so it is left for whoever listens after the menu. Escape, B and
    // Menu are still down at this point; TearDown lets them go.
    EXPECT_FALSE(tree->is_input_handled());
    EXPECT_FALSE(menu->visible());
}

TEST_F(PauseMenuTest, OptionsPageWritesTheSettings) {
    make(true);
    menu->open();
    menu->_show_options();
    EXPECT_FLOAT_EQ(page()->custom_minimum_size.x, 720.0f);
    frame();
    ASSERT_NE(focused(), nullptr);
    EXPECT_EQ(static_cast<eng::Button*>(focused())->text, "Invert camera left/right");
    // This is the desktop half of a pair: PhonesGetTheTouchToggle expects these two buttons the
    // other way round.
    EXPECT_NE(button("Fullscreen"), nullptr);
    EXPECT_EQ(button("Touch controls (on-screen buttons)"), nullptr);

    auto* music = named<eng::HSlider>("music_volume");
    ASSERT_NE(music, nullptr);
    EXPECT_DOUBLE_EQ(music->min_value, 0.0);
    EXPECT_DOUBLE_EQ(music->max_value, 1.0);
    EXPECT_DOUBLE_EQ(music->step, 0.05);
    EXPECT_DOUBLE_EQ(music->get_value(), 0.8);
    // The row of a slider keeps its value text as the third child, after the slider itself.
    auto* shown = dynamic_cast<eng::Label*>(music->get_parent()->get_child(2));
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->text, "80%");
    music->set_value(0.0);
    EXPECT_EQ(shown->text, "0%");
    // Zero must be stored as a value, not read as absent. The fallback of -1 could not pass for
    // it.
    EXPECT_DOUBLE_EQ(settings->get_value("music_volume").as_number(-1), 0.0);

    auto* mouse = named<eng::HSlider>("mouse_sensitivity");
    ASSERT_NE(mouse, nullptr);
    // The text is the value times 100, so 3.0 reads as 300%; the percentage is of normal, not of
    // the slider's range.
    mouse->set_value(3.0);
    EXPECT_EQ(static_cast<eng::Label*>(mouse->get_parent()->get_child(2))->text, "300%");
    EXPECT_NEAR(settings->get_value("mouse_sensitivity").as_number(), 3.0, 1e-9);

    auto* invert = dynamic_cast<eng::CheckButton*>(button("Invert camera up/down"));
    ASSERT_NE(invert, nullptr);
    EXPECT_FALSE(invert->is_pressed());
    invert->press();
    EXPECT_TRUE(settings->get_value("invert_y").as_bool(false));

    // A tier rebuilds the page with the mark moved and its tip.
    EXPECT_NE(button("●  High"), nullptr);
    button("Low")->press();
    EXPECT_EQ(settings->get_value("graphics").as_string(), "Low");
    // From here on the earlier pointers (music, mouse, invert) belong to the page that was
    // replaced, so everything is looked up again.
    frame();
    EXPECT_NE(button("●  Low"), nullptr);
    EXPECT_NE(button("High"), nullptr);
    bool tip = false;
    page()->for_each_descendant([&](eng::Node* n) {
        if (auto* l = dynamic_cast<eng::Label*>(n); l && l->text == "  no shadows, no glow: smoothest") tip = true;
    });
    EXPECT_TRUE(tip);

    // Everything reached the file.
    Settings reread(std::vector<std::string>{});
    // This second Settings is outside the tree, so it is given by hand what loading needs: the
    // same file and the live input map, which it only borrows. Because it reads the file itself, a
    // value that lived only in the memory of the first one would not get through.
    reread.path = settings->path;
    reread._map = &eng::Input::singleton().map();
    reread.load_settings();
    EXPECT_DOUBLE_EQ(reread.get_value("music_volume").as_number(-1), 0.0);
    EXPECT_TRUE(reread.get_value("invert_y").as_bool(false));

    button("Back")->press();
    EXPECT_EQ(menu->_page_name, "Main");
}

TEST_F(PauseMenuTest, PhonesGetTheTouchToggle) {
    // Set before make(), so the menu meets a phone from the start. TearDown takes the override
    // away again.
    InputSetup::_mobile_override = true;
    make(true);
    menu->open();
    menu->_show_options();
    EXPECT_EQ(button("Fullscreen"), nullptr);
    auto* touch = button("Touch controls (on-screen buttons)");
    ASSERT_NE(touch, nullptr);
    bool was = settings->get_value("touch_controls").as_bool(false);
    touch->press();
    // Only the flip is checked, so the test does not depend on the default. With the old value as
    // fallback, a setting that was missing would read as unchanged and fail.
    EXPECT_EQ(settings->get_value("touch_controls").as_bool(was), !was);
}

// Choosing an outfit sends a signal, and the test plays the listener that puts it on. The mark and
// the name on the main page are then compared with what is really worn.
TEST_F(PauseMenuTest, WardrobeEmitsTheOutfitAndMovesTheMark) {
    make(true);
    // The world controller's reaction: put it on.
    menu->outfit_chosen.connect([](std::string id) { Outfits::wear(id, nullptr); });
    menu->open();
    button("Wardrobe: Paisley Bucket Hat")->press();
    EXPECT_EQ(menu->_page_name, "Wardrobe");
    EXPECT_FLOAT_EQ(page()->custom_minimum_size.x, 900.0f);
    EXPECT_EQ(button_texts(), (std::vector<std::string>{"●  Paisley Bucket Hat", "Black Durag", "Halo Cans",
                                                        "Zen 99 Crown", "Gold Paisley Bucket Hat", "Back"}));
    EXPECT_EQ(button("Black Durag")->alignment, eng::HAlign::LEFT);

    button("Black Durag")->press();
    // The signal carries the outfit's id, not the name on the button: "Black Durag" is shown,
    // "durag" is sent.
    EXPECT_EQ(log, std::vector<std::string>{"outfit durag"});
    EXPECT_EQ(Outfits::current(), "durag");
    frame();
    EXPECT_NE(button("●  Black Durag"), nullptr);
    EXPECT_NE(button("Paisley Bucket Hat"), nullptr);
    // Focus is on the chosen entry after the rebuild and not back at the top, so someone on a pad
    // or keyboard keeps their place.
    EXPECT_EQ(focused(), button("●  Black Durag"));

    button("Back")->press();
    EXPECT_NE(button("Wardrobe: Black Durag"), nullptr);
    // The kiosk's way in.
    menu->close();
    menu->open();
    menu->show_wardrobe();
    EXPECT_EQ(menu->_page_name, "Wardrobe");
    EXPECT_TRUE(tree->is_paused());
}

TEST_F(PauseMenuTest, GhostChooserCyclesAndSaves) {
    make(true);
    menu->ghost_choices = {{"W1-a", "a Rooftop run (0:41.20)"}, {"W1-b", "b Canal (1:02.00)"}};
    menu->open();
    EXPECT_EQ(menu->_ghost_label(), "off");
    // Two choices and "off" make a ring of three: off, W1-a, W1-b, off, W1-a. Four steps thus pass
    // the wrap and end on the first id, and "off" is sent as an empty id.
    for (int i = 0; i < 4; ++i) menu->_cycle_ghost();
    EXPECT_EQ(log, (std::vector<std::string>{"ghost W1-a", "ghost W1-b", "ghost ", "ghost W1-a"}));
    EXPECT_EQ(menu->_ghost_label(), "a Rooftop run (0:41.20)");
    game->load_profile();  // it was saved
    EXPECT_EQ(game->data["ghost_target"], "W1-a");

    // A stored id that is not among the choices starts from "off".
    log.clear();
    game->data["ghost_target"] = "W9-z";
    menu->_cycle_ghost();
    EXPECT_EQ(log, std::vector<std::string>{"ghost W1-a"});

    // No ghosts: off, and the hint below the page.
    log.clear();
    menu->ghost_choices.clear();
    // The stored W1-a no longer matches a choice, and with an empty list the only stop left is
    // "off".
    menu->_cycle_ghost();
    EXPECT_EQ(log, std::vector<std::string>{"ghost "});
    EXPECT_EQ(menu->_page_name, "Main");
    // The hint has no name to search for, so it is found by position as the last child of the
    // list.
    auto* last = dynamic_cast<eng::Label*>(menu->_list->get_child(menu->_list->get_child_count() - 1));
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->text, PauseMenu::NO_GHOSTS);
}

TEST_F(PauseMenuTest, TitleScreenEntryChangesSceneOrFallsBackToPlay) {
    make(true);
    // No title scene registered: back to the game instead of a frozen world.
    menu->open();
    button("Title screen")->press();
    EXPECT_FALSE(tree->is_paused());
    EXPECT_FALSE(menu->visible());
    EXPECT_EQ(log, std::vector<std::string>{"resumed running hidden"});

    log.clear();
    bool made = false;
    // The factory holds a reference to a local of this test, so the scene must be made before the
    // test body ends.
    tree->register_scene(PauseMenu::TITLE_SCENE, [&] {
        made = true;
        return new eng::Node("Title");
    });
    menu->open();
    button("Title screen")->press();
    EXPECT_FALSE(tree->is_paused());
    EXPECT_EQ(eng::Input::singleton().get_mouse_mode(), eng::MouseMode::visible);
    // No resumed this time: play does not go on but gives way to the title, which is also why the
    // cursor stays free.
    EXPECT_TRUE(log.empty());
    // The request has been made by now; by the end of this frame the factory must have run.
    tree->end_frame();
    EXPECT_TRUE(made);
}

}  // namespace
