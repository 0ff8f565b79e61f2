// Key names against SDL scancodes, and SDL events filled by hand (no SDL_Init) turned into
// the game's events: keys, mouse numbering, the wheel, controllers and touch.
#include "engine/input/key_names.h"
#include "engine/input/sdl_input.h"

#include <gtest/gtest.h>

using namespace eng;

TEST(KeyNames, EveryNameRoundTripsThroughItsScancode) {
    // A floor on the size of the list, so the loop below cannot pass by running over an empty or
    // badly shortened one.
    ASSERT_GT(key_names().size(), 90u);
    for (const std::string& name : key_names()) {
        SDL_Scancode sc = scancode_from_key_name(name);
        EXPECT_NE(sc, SDL_SCANCODE_UNKNOWN) << name;
        // Going from name to scancode and back must give the same spelling. That would fail if two
        // listed names shared one scancode, since a scancode gives back a single name.
        EXPECT_EQ(key_name_from_scancode(sc), name);
        EXPECT_EQ(canonical_key_name(name), name);
        EXPECT_TRUE(is_key_name(name));
    }
}

TEST(KeyNames, TheGamesNamesAndFolding) {
    // Every key the bindings and developer keys name.
    for (const char* n : {"W", "A", "S", "D", "Up", "Down", "Left", "Right", "Space", "Z", "Shift", "Ctrl", "X",
                          "J", "C", "Q", "V", "E", "R", "Tab", "Escape", "P", "F12", "F", "]", "[", "H", "G", "F1",
                          "Delete", "Enter"})
        EXPECT_TRUE(is_key_name(n)) << n;
    struct Row {
        SDL_Scancode sc;
        const char* name;
    };
    // Left and right modifiers fold into one name, but the keypad keeps names of its own, so "0"
    // and "Kp 0" stay different keys.
    for (Row r : {Row{SDL_SCANCODE_RSHIFT, "Shift"}, Row{SDL_SCANCODE_RCTRL, "Ctrl"}, Row{SDL_SCANCODE_RALT, "Alt"},
                  Row{SDL_SCANCODE_0, "0"}, Row{SDL_SCANCODE_9, "9"}, Row{SDL_SCANCODE_KP_0, "Kp 0"},
                  Row{SDL_SCANCODE_F12, "F12"}, Row{SDL_SCANCODE_BACKSLASH, "\\"}})
        EXPECT_EQ(key_name_from_scancode(r.sc), r.name);
    // Folding cannot be undone: right Shift gives "Shift", and "Shift" gives the left key.
    EXPECT_EQ(scancode_from_key_name("Shift"), SDL_SCANCODE_LSHIFT);
    // Keys outside the table keep SDL's name, and that name finds the key again.
    std::string mute = key_name_from_scancode(SDL_SCANCODE_MUTE);
    EXPECT_FALSE(mute.empty());
    EXPECT_EQ(scancode_from_key_name(mute), SDL_SCANCODE_MUTE);
    EXPECT_EQ(scancode_from_key_name("NoSuchKey"), SDL_SCANCODE_UNKNOWN);
    // Letter case is ignored on the way in, and the table's own spelling comes back.
    EXPECT_EQ(canonical_key_name("escape"), "Escape");
    EXPECT_EQ(canonical_key_name("kp enter"), "Kp Enter");
    // Short forms are not understood. A name that is not known gives an empty string, so a caller
    // can test for that.
    EXPECT_EQ(canonical_key_name("Esc"), "");
}

TEST(KeyNames, LogicalKeysUseTheSameSpelling) {
    struct Row {
        SDL_Keycode k;
        const char* name;
    };
    // SDL's letter keycodes are lower-case characters, yet the names come out in upper case as
    // they do for scancodes. Right Shift folds here too.
    for (Row r : {Row{SDLK_a, "A"}, Row{SDLK_z, "Z"}, Row{SDLK_5, "5"}, Row{SDLK_LEFTBRACKET, "["},
                  Row{SDLK_SPACE, "Space"}, Row{SDLK_RETURN, "Enter"}, Row{SDLK_ESCAPE, "Escape"},
                  Row{SDLK_DELETE, "Delete"}, Row{SDLK_F1, "F1"}, Row{SDLK_KP_ENTER, "Kp Enter"},
                  Row{SDLK_RSHIFT, "Shift"}, Row{SDLK_UP, "Up"}})
        EXPECT_EQ(key_name_from_keycode(r.k), r.name);
}

namespace {

// googletest builds a new fixture for each test, so controller slots, touch indices and held keys
// do not carry over from one test to the next.
struct SdlFixture : testing::Test {
    Input in;
    // Built from in, so in has to be declared above it: members are initialised in the order of
    // their declaration.
    SdlInput sdl{in};

    // The scancode says where the key sits and sym what the layout makes of it. They are separate
    // arguments so that a test can make them differ.
    static SDL_Event key(Uint32 type, SDL_Scancode sc, SDL_Keycode sym, Uint8 repeat = 0, Uint16 mod = 0) {
        SDL_Event e{};
        e.type = type;
        e.key.keysym.scancode = sc;
        e.key.keysym.sym = sym;
        e.key.keysym.mod = mod;
        e.key.repeat = repeat;
        return e;
    }
    static SDL_Event mouse(Uint32 type, Uint8 button, Uint32 which = 0) {
        SDL_Event e{};
        e.type = type;
        e.button.button = button;
        // which tells mice apart. The default of 0 stands for an ordinary mouse, and
        // SDL_TOUCH_MOUSEID marks an event that SDL made up from a touch.
        e.button.which = which;
        e.button.x = 100;
        e.button.y = 50;
        return e;
    }
    static SDL_Event wheel(int x, int y, Uint32 direction = SDL_MOUSEWHEEL_NORMAL) {
        SDL_Event e{};
        e.type = SDL_MOUSEWHEEL;
        e.wheel.x = x;
        e.wheel.y = y;
        e.wheel.direction = direction;
        // The pointer's place travels in the wheel event itself and must turn up as the position
        // of the translated events.
        e.wheel.mouseX = 7;
        e.wheel.mouseY = 9;
        return e;
    }
    static SDL_Event finger(Uint32 type, SDL_FingerID id, float x, float y) {
        SDL_Event e{};
        e.type = type;
        e.tfinger.fingerId = id;
        // SDL gives finger positions as fractions of the window, from 0 to 1, not as pixels.
        e.tfinger.x = x;
        e.tfinger.y = y;
        return e;
    }
};

}  // namespace

TEST_F(SdlFixture, KeysByPhysicalPosition) {
    // The key at the position of A on a layout that puts Q there.
    auto out = sdl.translate(key(SDL_KEYDOWN, SDL_SCANCODE_A, SDLK_q, 0, KMOD_LSHIFT));
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].type, InputEventType::key);
    // The physical name comes from the scancode and the logical one from the keysym, so a binding
    // to physical "A" stays in the same place on this layout.
    EXPECT_EQ(out[0].physical_key, "A");
    EXPECT_EQ(out[0].logical_key, "Q");
    EXPECT_TRUE(out[0].pressed);
    EXPECT_FALSE(out[0].echo);
    EXPECT_TRUE(out[0].mods.shift);
    EXPECT_FALSE(out[0].mods.ctrl);
    EXPECT_EQ(out[0].device, 0);

    out = sdl.translate(key(SDL_KEYDOWN, SDL_SCANCODE_RCTRL, SDLK_RCTRL, 1));
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].physical_key, "Ctrl");
    // The repeat field was 1, which makes this an echo of a key already down.
    EXPECT_TRUE(out[0].is_echo());

    out = sdl.translate(key(SDL_KEYUP, SDL_SCANCODE_RIGHTBRACKET, SDLK_RIGHTBRACKET));
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].physical_key, "]");
    EXPECT_FALSE(out[0].pressed);

    // Without a known position there is no physical name to give, so no event comes out.
    EXPECT_TRUE(sdl.translate(key(SDL_KEYDOWN, SDL_SCANCODE_UNKNOWN, SDLK_UNKNOWN)).empty());
}

TEST_F(SdlFixture, MouseButtonsInTheGamesNumbering) {
    struct Row {
        Uint8 sdl;
        int ours;
    };
    // SDL numbers the middle button 2 and the right one 3; the game has them the other way round.
    // The game's numbers 4 to 7 belong to the wheel, so the side buttons land on 8 and 9.
    for (Row r : {Row{SDL_BUTTON_LEFT, 1}, Row{SDL_BUTTON_RIGHT, 2}, Row{SDL_BUTTON_MIDDLE, 3},
                  Row{SDL_BUTTON_X1, 8}, Row{SDL_BUTTON_X2, 9}}) {
        auto out = sdl.translate(mouse(SDL_MOUSEBUTTONDOWN, r.sdl));
        ASSERT_EQ(out.size(), 1u);
        EXPECT_EQ(out[0].type, InputEventType::mouse_button);
        EXPECT_EQ(out[0].button, r.ours);
        EXPECT_TRUE(out[0].pressed);
        EXPECT_EQ(out[0].position, Vec2(100, 50));
    }
    // SDL's mouse events made up from touches never reach the game.
    EXPECT_TRUE(sdl.translate(mouse(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, SDL_TOUCH_MOUSEID)).empty());
    SDL_Event m{};
    m.type = SDL_MOUSEMOTION;
    m.motion.which = SDL_TOUCH_MOUSEID;
    EXPECT_TRUE(sdl.translate(m).empty());
    m.motion.which = 0;
    m.motion.x = 5;
    m.motion.y = 6;
    m.motion.xrel = -3;
    m.motion.yrel = 4;
    m.motion.state = SDL_BUTTON_RMASK;
    auto out = sdl.translate(m);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].relative, Vec2(-3, 4));
    // The mask has to be renumbered as well as the button. SDL's right button is bit 1 << 2, which
    // is 4, while the game's is 1 << 1, which is 2. Copied as it is, it would read as the middle
    // button.
    EXPECT_EQ(out[0].button_mask, 1 << (MOUSE_BUTTON_RIGHT - 1));
}

TEST_F(SdlFixture, WheelStepIsAPressAndARelease) {
    struct Row {
        int x, y;
        Uint32 dir;
        int button;
    };
    // The size of the step does not count: y = -2 still gives one press and one release. A flipped
    // wheel has its sign turned first, so its -1 means up and gives button 4.
    for (Row r : {Row{0, 1, SDL_MOUSEWHEEL_NORMAL, 4}, Row{0, -2, SDL_MOUSEWHEEL_NORMAL, 5},
                  Row{0, -1, SDL_MOUSEWHEEL_FLIPPED, 4}, Row{-1, 0, SDL_MOUSEWHEEL_NORMAL, 6},
                  Row{1, 0, SDL_MOUSEWHEEL_NORMAL, 7}}) {
        auto out = sdl.translate(wheel(r.x, r.y, r.dir));
        ASSERT_EQ(out.size(), 2u);
        EXPECT_EQ(out[0].button, r.button);
        EXPECT_TRUE(out[0].pressed);
        EXPECT_EQ(out[1].button, r.button);
        EXPECT_FALSE(out[1].pressed);
        EXPECT_EQ(out[0].position, Vec2(7, 9));
    }
    // An event with no movement on either axis must not produce a press.
    EXPECT_TRUE(sdl.translate(wheel(0, 0)).empty());

    // Through Input, a wheel step bound to an action is seen once and holds nothing.
    in.map().add_action("zoom");
    in.map().action_add_event("zoom", mouse_button_event(MOUSE_BUTTON_WHEEL_UP, true));
    // handle translates the event and passes the results on to Input. Press and release are both
    // in before the tick begins, so the tick sees the press although nothing is held any more.
    sdl.handle(wheel(0, 1));
    in.begin_physics_tick();
    EXPECT_TRUE(in.is_action_just_pressed("zoom"));
    EXPECT_FALSE(in.is_action_pressed("zoom"));
    in.end_physics_tick();
    in.begin_physics_tick();
    // The latch was used up by the tick before, so the step does not zoom twice.
    EXPECT_FALSE(in.is_action_just_pressed("zoom"));
    in.end_physics_tick();
}

TEST_F(SdlFixture, ControllersBySlot) {
    // The first argument is SDL's instance id and the result is the game's slot, so the test needs
    // no real device. Later events carry the id, 42 or 43, and must come out with device 0 or 1.
    EXPECT_EQ(sdl._attach_controller(42, "Xbox Series X Controller"), 0);
    EXPECT_EQ(sdl._attach_controller(43, "DualSense Wireless Controller"), 1);
    // The name is read from Input, so attaching a controller must have told Input about it as
    // well.
    EXPECT_EQ(in.get_joy_name(1), "DualSense Wireless Controller");

    SDL_Event b{};
    b.type = SDL_CONTROLLERBUTTONDOWN;
    b.cbutton.which = 43;
    b.cbutton.button = SDL_CONTROLLER_BUTTON_START;
    auto out = sdl.translate(b);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].type, InputEventType::joy_button);
    EXPECT_EQ(out[0].device, 1);
    EXPECT_EQ(out[0].button, JOY_BUTTON_START);
    EXPECT_TRUE(out[0].pressed);
    b.cbutton.which = 99;  // never opened
    // An id without a slot gives no event; it must not fall back to slot 0 and act for another
    // controller.
    EXPECT_TRUE(sdl.translate(b).empty());

    struct Row {
        Uint8 axis;
        Sint16 value;
        float want;
    };
    for (Row r : {Row{SDL_CONTROLLER_AXIS_LEFTX, -32768, -1.0f}, Row{SDL_CONTROLLER_AXIS_LEFTY, 32767, 1.0f},
                  Row{SDL_CONTROLLER_AXIS_RIGHTY, 0, 0.0f}, Row{SDL_CONTROLLER_AXIS_TRIGGERLEFT, 32767, 1.0f},
                  Row{SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 16384, 0.5f}}) {
        SDL_Event a{};
        a.type = SDL_CONTROLLERAXISMOTION;
        a.caxis.which = 42;
        a.caxis.axis = r.axis;
        a.caxis.value = r.value;
        out = sdl.translate(a);
        ASSERT_EQ(out.size(), 1u);
        EXPECT_EQ(out[0].type, InputEventType::joy_axis);
        EXPECT_EQ(out[0].axis, int(r.axis));
        EXPECT_EQ(out[0].device, 0);
        // The negative side reaches one step further than the positive, yet both ends must give a
        // full 1. The tolerance allows for either divisor: 16384 / 32767 is about 0.500015, well
        // within 1e-4 of 0.5.
        EXPECT_NEAR(out[0].axis_value, r.want, 1e-4);
    }

    // Unplugging frees the slot; the next controller takes the lowest free one.
    sdl.handle(b = [] {
        SDL_Event e{};
        e.type = SDL_CONTROLLERDEVICEREMOVED;
        // The removal names the controller by its instance id. Here 42 held slot 0.
        e.cdevice.which = 42;
        return e;
    }());
    // The other controller stays in slot 1 and does not move down, so its device number holds
    // while it is plugged in.
    EXPECT_EQ(in.get_connected_joypads(), std::vector<int>{1});
    EXPECT_EQ(sdl._attach_controller(44, "Pro Controller"), 0);
    EXPECT_EQ(in.get_connected_joypads(), (std::vector<int>{0, 1}));
}

TEST_F(SdlFixture, TouchInWindowPixelsAndNeverAsMouse) {
    // The pixel positions below depend on this size, so it is set before the first touch.
    sdl.set_window_size(1920, 1080);
    auto out = sdl.translate(finger(SDL_FINGERDOWN, 77, 0.5f, 0.25f));
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].type, InputEventType::screen_touch);
    EXPECT_EQ(out[0].index, 0);
    EXPECT_TRUE(out[0].pressed);
    // 0.5 * 1920 is 960 and 0.25 * 1080 is 270.
    EXPECT_EQ(out[0].position, Vec2(960, 270));

    out = sdl.translate(finger(SDL_FINGERDOWN, 78, 0.9f, 0.9f));
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].index, 1);

    out = sdl.translate(finger(SDL_FINGERMOTION, 77, 0.6f, 0.25f));
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].type, InputEventType::screen_drag);
    EXPECT_EQ(out[0].index, 0);
    // The movement is measured from where this finger last was, so translate has to remember it:
    // (0.6 - 0.5) * 1920 is 192. The fractions are not exact as floats, hence the tolerance.
    EXPECT_NEAR(out[0].relative.x, 192.0f, 1e-3);
    EXPECT_NEAR(out[0].relative.y, 0.0f, 1e-3);

    out = sdl.translate(finger(SDL_FINGERUP, 77, 0.6f, 0.25f));
    ASSERT_EQ(out.size(), 1u);
    EXPECT_FALSE(out[0].pressed);
    // The release still carries the finger's index. It may be given away after this event, not
    // before.
    EXPECT_EQ(out[0].index, 0);
    // The freed index is handed out again; a finger never seen going down is ignored.
    out = sdl.translate(finger(SDL_FINGERDOWN, 79, 0.1f, 0.1f));
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].index, 0);
    EXPECT_TRUE(sdl.translate(finger(SDL_FINGERMOTION, 5, 0.1f, 0.1f)).empty());

    sdl.handle(finger(SDL_FINGERDOWN, 80, 0.2f, 0.2f));
    // Fingers 79 and 78 hold indices 0 and 1, so finger 80 gets 2.
    EXPECT_TRUE(in.is_touch_pressed(2));
    // A touch leaves the mouse state alone; otherwise a tap would also count as a click.
    EXPECT_EQ(in.get_mouse_button_mask(), 0);
}

TEST_F(SdlFixture, FocusLossLetsGoOfHeldKeys) {
    in.map().add_action("jump");
    in.map().action_add_event("jump", key_event("Space", true));
    sdl.handle(key(SDL_KEYDOWN, SDL_SCANCODE_SPACE, SDLK_SPACE));
    EXPECT_TRUE(in.is_action_pressed("jump"));
    SDL_Event f{};
    f.type = SDL_WINDOWEVENT;
    f.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
    // No key-up is fed in this test. The focus event alone has to clear both the action and the
    // key's own state.
    sdl.handle(f);
    EXPECT_FALSE(in.is_action_pressed("jump"));
    EXPECT_FALSE(in.is_key_pressed("Space"));
}
