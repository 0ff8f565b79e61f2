// The settings service in a fresh per-user folder: defaults, the file and its naming, kept
// corrupt files, one-off graphics tiers, buses, window mode and the grading of nodes.
#include "core/settings.h"
#include "core/touch_controls.h"

#include "engine/audio/audio_server.h"
#include "engine/input/input.h"
#include "engine/io/config_file.h"
#include "engine/render/cpu_particles_3d.h"
#include "engine/render/environment.h"
#include "engine/render/light_3d.h"
#include "engine/render/sub_viewport.h"
#include "tests/support/temp_home.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

namespace fs = std::filesystem;

// Gives each test its own input map and scene tree on top of TempHome, and two ways to get the
// service. start() puts one in the tree and hands back a pointer the tree owns, while loaded()
// reads the settings file into a free-standing one. Tests change the first, then compare it with a
// second from loaded() or with the raw file from read(), so a value that only lived in memory is
// caught. Graders and the mobile override are static, so they outlast a test unless TearDown
// clears them.
struct SettingsTest : TempHome {
    eng::Input input;
    std::unique_ptr<eng::SceneTree> tree = std::make_unique<eng::SceneTree>();

    // The tree goes first, so a service still in it is destroyed while the graders, the override
    // and the base fixture are still in place. Without the two clears, a grader or a pretended
    // phone from one test would change the next.
    void TearDown() override {
        tree.reset();
        Settings::clear_graders();
        InputSetup::_mobile_override.reset();
        TempHome::TearDown();
    }

    // The service as start-up makes it, on a private action map.
    Settings* start(std::vector<std::string> args = {}, WindowControl* window = nullptr) {
        auto* s = new Settings(std::move(args));
        // Both pointers are set before add_child, so whatever the service does on entering the
        // tree already uses the private map and the given window.
        s->_map = &input.map();
        s->_window = window;
        tree->get_root()->add_child(s);
        return s;
    }
    // A service that only loads, outside any tree.
    std::unique_ptr<Settings> loaded() {
        auto s = std::make_unique<Settings>(std::vector<std::string>{});
        s->_map = &input.map();
        // Called by hand because this service never enters a tree.
        s->load_settings();
        return s;
    }
    fs::path cfg() const { return user / "settings.cfg"; }
    eng::ConfigFile read(const fs::path& p) const {
        eng::ConfigFile f;
        // EXPECT rather than ASSERT, since ASSERT_* can only be used in functions returning void.
        // After a failed load the test goes on with whatever the ConfigFile then holds, and the
        // message names the path.
        EXPECT_EQ(f.load(p), eng::IoError::ok) << p;
        return f;
    }
};

TEST_F(SettingsTest, DefaultsAndAFirstRunWritesNothing) {
    Settings* s = start();
    const std::vector<std::string> want = {"mouse_sensitivity", "stick_sensitivity", "invert_x", "invert_y",
                                           "auto_camera", "music_volume", "sfx_volume", "fullscreen",
                                           "show_help", "show_timer", "guide_tips", "kb_preset", "pad_preset",
                                           "last_slot", "show_debug", "graphics", "touch_controls"};
    // Compares a vector, so the order of the options counts as well as the names. A new option has
    // to be added here in its place, and the size of 17 used further down changes with it.
    EXPECT_EQ(s->options.keys(), want);
    EXPECT_DOUBLE_EQ(s->get_value("mouse_sensitivity").as_number(), 1.0);
    EXPECT_DOUBLE_EQ(s->get_value("music_volume").as_number(), 0.8);
    EXPECT_DOUBLE_EQ(s->get_value("sfx_volume").as_number(), 0.9);
    EXPECT_TRUE(s->get_value("auto_camera").as_bool());
    // The argument is the opposite of the expected value, so an answer that merely fell back to it
    // would fail. The as_string("x") checks work the same way.
    EXPECT_FALSE(s->get_value("fullscreen").as_bool(true));
    EXPECT_EQ(s->get_value("kb_preset").as_string(), "Default");
    EXPECT_EQ(s->get_value("last_slot").as_string("x"), "");
    EXPECT_EQ(s->graphics(), "High");
    EXPECT_EQ(s->get_value("no_such_key", 7).as_int(), 7);
    EXPECT_EQ(s->kb.at("jump"), (BindingPair{"key:Space", ""}));
    EXPECT_EQ(s->pad.at("jump"), (BindingPair{"pad:0", ""}));
    EXPECT_EQ(s->path, cfg());
    EXPECT_EQ(s->get_process_mode(), eng::Node::PROCESS_MODE_ALWAYS);
    EXPECT_EQ(Settings::instance(), s);
    // Ends a frame before looking for the file, so that a write put off to the end of the frame
    // would be noticed too.
    tree->end_frame();
    EXPECT_FALSE(fs::exists(cfg()));
}

// The name after --profile= goes into the file name, except that names starting with "slot" share
// settings.cfg, even "slotty". The leading dashes may be missing, but the word must be exactly
// "profile": --profileX=q is ignored.
TEST_F(SettingsTest, FileNameFollowsTheProfile) {
    const struct {
        std::vector<std::string> args;
        const char* file;
    } cases[] = {
        {{}, "settings.cfg"},
        {{"--profile=slot2"}, "settings.cfg"},
        {{"--profile=slotty"}, "settings.cfg"},
        {{"--profile=t_bot"}, "settings_t_bot.cfg"},
        {{"profile=t_bot"}, "settings_t_bot.cfg"},
        {{"--profile=a", "--profile=b"}, "settings_b.cfg"},
        // One reader with the save profile: the last --profile= is the profile, slot or not.
        {{"--profile=t_a", "--profile=slot1"}, "settings.cfg"},
        {{"--map=hub", "--profileX=q"}, "settings.cfg"},
    };
    for (const auto& c : cases) {
        Settings* s = start(c.args);
        EXPECT_EQ(s->path, user / c.file) << ::testing::PrintToString(c.args);
        // Freed at once so that no two services are in the tree together while the cases run.
        eng::Node::free_now(s);
    }
    // A path, an empty name, a missing value and a second equals sign are refused. install must
    // return null and give a reason, not fall back to the default file.
    for (std::vector<std::string> bad :
         {std::vector<std::string>{"--profile=../x"}, {"--profile="}, {"--profile"}, {"--profile=t_bot=x"}}) {
        // Declared inside the loop, so each bad argument has to fill in its own message.
        std::string error;
        EXPECT_EQ(Settings::install(*tree, bad, error), nullptr);
        EXPECT_FALSE(error.empty());
    }
}

TEST_F(SettingsTest, EveryChangeIsSavedAndReadBack) {
    Settings* s = start();
    int changed = 0;
    s->changed.connect([&] { ++changed; });
    s->set_value("mouse_sensitivity", 2.5);
    s->set_value("invert_y", true);
    s->set_value("last_slot", "slot3");
    EXPECT_EQ(changed, 3);
    // Key names with every awkward character survive the file.
    const char* keys[] = {"key:[", "key:]", "key:F1", "key:Escape", "key:Shift", "key:Ctrl", "key:\\",
                          "key:'", "key:=", "key:;", "key:Kp Enter", "key:`"};
    int i = 0;
    for (const char* k : keys) {
        // Two keys go to each action: i / 2 picks the action and i % 2 the slot. Key 0, "key:[",
        // lands in slot 0 of action 0 and key 11, the backquote, in slot 1 of action 5, so twelve
        // keys fill six actions. The last check of this test relies on that layout.
        const auto& a = InputSetup::ACTIONS[i / 2];
        s->bind(a.name, "kb", i % 2, k);
        ++i;
    }
    s->bind("jump", "pad", 1, "axis:5:1");
    EXPECT_EQ(changed, 3);  // bindings do not emit changed
    ASSERT_TRUE(fs::exists(cfg()));

    eng::ConfigFile f = read(cfg());
    // Sections and option keys are compared in order, so the file keeps the same layout as the
    // options in memory.
    EXPECT_EQ(f.get_sections(), (std::vector<std::string>{"options", "keyboard", "controller"}));
    EXPECT_EQ(f.get_section_keys("options"), s->options.keys());
    EXPECT_EQ(f.get_section_keys("keyboard").size(), 17u);
    // Binding a single key is enough to turn the preset name of that device into "Custom". Only
    // jump was rebound on the pad, yet pad_preset changes as well.
    EXPECT_EQ(f.get_value("options", "kb_preset").as_string(), "Custom");
    EXPECT_EQ(f.get_value("options", "pad_preset").as_string(), "Custom");

    // A second service that shares only the file with the first, so equality here shows that
    // everything went through the disk.
    auto back = loaded();
    EXPECT_EQ(back->kb, s->kb);
    EXPECT_EQ(back->pad, s->pad);
    for (const auto& [key, value] : s->options) EXPECT_EQ(back->get_value(key), value) << key;
    EXPECT_EQ(back->kb.at(InputSetup::ACTIONS[0].name), (BindingPair{"key:[", "key:]"}));
}

TEST_F(SettingsTest, PresetsAreStoredByName) {
    Settings* s = start();
    s->use_kb_preset("Arrow keys");
    s->use_pad_preset("Shoulder crouch");
    EXPECT_EQ(s->get_value("kb_preset").as_string(), "Arrow keys");
    s->bind("jump", "pad", 0, "pad:1");
    // Once jump has taken pad:1, respawn must be left with no binding in either slot.
    EXPECT_EQ(s->pad.at("respawn"), (BindingPair{"", ""}));
    auto back = loaded();
    // The keyboard was not rebound, so its preset name and its keys come back together, unlike the
    // pad, which comes back as "Custom" with the changed button.
    EXPECT_EQ(back->kb.at("jump"), (BindingPair{"key:Z", ""}));
    EXPECT_EQ(back->get_value("pad_preset").as_string(), "Custom");
    EXPECT_EQ(back->pad.at("jump"), (BindingPair{"pad:1", ""}));
    s->reset_device("pad");
    EXPECT_EQ(loaded()->get_value("pad_preset").as_string(), "Default");
    // "Custom" describes a hand-made table and cannot be chosen as a preset, so the call leaves
    // the current name alone.
    s->use_kb_preset("Custom");
    EXPECT_EQ(s->get_value("kb_preset").as_string(), "Arrow keys");
}

TEST_F(SettingsTest, LoadingTakesWhatTheFileHasAndDefaultsTheRest) {
    // Each line of this text tests one way a file can differ from what the service writes: wrong
    // kinds, unknown names, an unknown key, short, long and bare binding lists, and actions that
    // are not listed at all.
    spit(cfg(),
         "[options]\n"
         "music_volume=0.25\n"
         "sfx_volume=1\n"               // a whole number is still a volume
         "invert_x=\"yes\"\n"           // wrong kind: the default
         "kb_preset=\"Arrow keys\"\n"
         "pad_preset=\"Custom\"\n"
         "last_slot=\"../../etc\"\n"    // never a slot: forgotten
         "graphics=\"Ultra\"\n"
         "stale_key=3\n"
         "[keyboard]\n"
         "jump=[\"key:K\", \"key:L\"]\n"
         "crouch=[\"key:M\"]\n"
         "attack=[\"key:N\", 5, \"x\"]\n"
         "dig=\"key:O\"\n"
         "[controller]\n"
         "jump=[\"pad:3\", \"\"]\n");
    auto s = loaded();
    EXPECT_DOUBLE_EQ(s->get_value("music_volume").as_number(), 0.25);
    EXPECT_DOUBLE_EQ(s->get_value("sfx_volume").as_number(), 1.0);
    // The file holds the whole number 1, but the option must come out as a real, the same kind as
    // its default.
    EXPECT_TRUE(s->get_value("sfx_volume").is_real());
    EXPECT_FALSE(s->get_value("invert_x").as_bool(true));
    EXPECT_EQ(s->get_value("last_slot").as_string("x"), "");
    // The unknown tier stays in the option as it was read, while graphics() answers with a tier
    // that exists. Code that needs a usable tier has to ask graphics() and not the raw value.
    EXPECT_EQ(s->get_value("graphics").as_string(), "Ultra");
    EXPECT_EQ(s->graphics(), "High");
    EXPECT_FALSE(s->options.contains("stale_key"));
    // Still the full set of 17: keys missing from the file are filled in and stale_key is not
    // added.
    EXPECT_EQ(s->options.size(), 17u);
    EXPECT_EQ(s->kb.at("jump"), (BindingPair{"key:K", "key:L"}));
    // A list with one entry leaves the second slot empty. In the next two checks the number 5 is
    // dropped as no string, the third entry is ignored, and a bare string counts as the first
    // slot.
    EXPECT_EQ(s->kb.at("crouch"), (BindingPair{"key:M", ""}));
    EXPECT_EQ(s->kb.at("attack"), (BindingPair{"key:N", ""}));
    EXPECT_EQ(s->kb.at("dig"), (BindingPair{"key:O", ""}));
    // Actions the file leaves out come from the preset it names, so the preset has to be applied
    // before the single bindings are laid over it.
    EXPECT_EQ(s->kb.at("move_forward"), (BindingPair{"key:Up", ""}));  // from "Arrow keys"
    EXPECT_EQ(s->pad.at("jump"), (BindingPair{"pad:3", ""}));
    EXPECT_EQ(s->pad.at("crouch"), (BindingPair{"axis:4:1", ""}));  // "Custom" is no preset
    // Loading must also fill the action map, not just the tables: L is the second key of jump, and
    // pressing it triggers the action.
    EXPECT_TRUE(input.map().event_is_action_pressed(eng::key_event("L", true), "jump"));
}

TEST_F(SettingsTest, CustomKeyboardIsRestoredExactly) {
    std::string text = "[options]\nkb_preset=\"Custom\"\n[keyboard]\n";
    BindingTable want;
    int n = 0;
    for (const auto& a : InputSetup::ACTIONS) {
        // The braces are evaluated from left to right, so the second entry sees n already raised.
        // Action 1 gets F1 alone, action 2 F2 alone, and action 3 F3 with mouse:3, so every third
        // action has both slots filled.
        want[a.name] = {"key:F" + std::to_string(++n), n % 3 ? "" : "mouse:" + std::to_string(n)};
        text += a.name + "=[\"" + want[a.name][0] + "\", \"" + want[a.name][1] + "\"]\n";
    }
    spit(cfg(), text);
    // Compares the whole table, so a default key slipping into one of the empty second slots would
    // fail.
    EXPECT_EQ(loaded()->kb, want);
}

TEST_F(SettingsTest, AnUnreadableFileIsKeptAsideBeforeTheFirstWrite) {
    // The section bracket is never closed and control characters follow, so the text does not
    // parse and every value must fall back to its default.
    const std::string garbage = "[options\nmouse_sensitivity=??\n\x01\x02";
    spit(cfg(), garbage);
    Settings* s = start();
    EXPECT_DOUBLE_EQ(s->get_value("mouse_sensitivity").as_number(), 1.0);
    EXPECT_EQ(s->kb.at("jump"), (BindingPair{"key:Space", ""}));
    tree->end_frame();
    EXPECT_EQ(slurp(cfg()), garbage);  // untouched until a change
    EXPECT_FALSE(fs::exists(user / "settings.cfg.corrupt"));

    // One call has to do both steps in order: put the old bytes aside, then write the new file.
    // The other way round the player's old file would be lost.
    s->set_value("invert_x", true);
    EXPECT_EQ(slurp(user / "settings.cfg.corrupt"), garbage);
    EXPECT_TRUE(read(cfg()).get_value("options", "invert_x").as_bool());
    // By now settings.cfg is a file the service wrote itself, so a second save must not put it
    // aside again.
    s->set_value("invert_y", true);
    EXPECT_FALSE(fs::exists(user / "settings.cfg.2.corrupt"));  // only the unreadable one is kept
}

TEST_F(SettingsTest, GraphicsArgumentIsForThisRunOnly) {
    spit(cfg(), "[options]\ngraphics=\"Balanced\"\n");
    // With the argument given twice the last one wins, as with --profile.
    Settings* s = start({"--graphics=High", "--graphics=Low"});
    EXPECT_EQ(s->graphics(), "Low");
    s->set_value("mouse_sensitivity", 1.5);
    // Saving writes out all options, so the run's "Low" has to be kept apart from the stored tier
    // or any unrelated change would make it permanent. bind() saves as well and is checked the
    // same way.
    EXPECT_EQ(read(cfg()).get_value("options", "graphics").as_string(), "Balanced");
    s->bind("jump", "kb", 1, "key:K");
    EXPECT_EQ(read(cfg()).get_value("options", "graphics").as_string(), "Balanced");
    s->load_settings();  // a self-test reloading keeps the run's tier
    EXPECT_EQ(s->graphics(), "Low");
    // The player's own choice is stored.
    s->set_value("graphics", "High");
    EXPECT_EQ(read(cfg()).get_value("options", "graphics").as_string(), "High");
}

TEST_F(SettingsTest, GraphicsArgumentMatchesTierNamesWhateverTheCase) {
    struct Case {
        const char* arg;
        const char* tier;
    };
    for (const Case& c : {Case{"--graphics=low", "Low"}, Case{"--graphics=BALANCED", "Balanced"},
                          Case{"--graphics=High", "High"}, Case{"--graphics=ultra", "High"}}) {
        // A fresh tree for each case destroys the service of the case before. No file is written
        // in between, so "ultra" shows the plain default, High.
        tree = std::make_unique<eng::SceneTree>();
        EXPECT_EQ(start({c.arg})->graphics(), c.tier) << c.arg;
    }
    EXPECT_EQ(Settings::tier_named("bAlAnCeD"), std::optional<std::string>("Balanced"));
    // The letters may be in either case, but the name must be whole: a beginning such as "Lo" is
    // no match.
    EXPECT_EQ(Settings::tier_named("Lo"), std::nullopt);
}

TEST_F(SettingsTest, VolumesGoToTheBusesInDecibels) {
    // Has to exist before start(), because the service sets the bus volumes as it starts and the
    // checks below read them without any further change.
    eng::AudioServer server;
    Settings* s = start();
    const int music = server.get_bus_index("Music");
    const int sfx = server.get_bus_index("SFX");
    ASSERT_GE(music, 0);
    // The default volume 0.8 in decibels: 20 * log10(0.8) = -1.938.
    EXPECT_NEAR(server.get_bus_volume_db(music), -1.938, 0.001);
    EXPECT_NEAR(server.get_bus_volume_db(sfx), 20.0 * std::log10(0.9), 0.001);
    const struct {
        double v;
        float db;
        bool mute;
    } cases[] = {{0.0, -80.0f, true}, {0.001, -60.0f, true}, {0.002, -53.979f, false}, {1.0, 0.0f, false}};
    for (const auto& c : cases) {
        s->set_value("music_volume", c.v);
        EXPECT_NEAR(server.get_bus_volume_db(music), c.db, 0.001) << c.v;
        EXPECT_EQ(server.is_bus_mute(music), c.mute) << c.v;
    }
}

// Records each set_fullscreen call and then reports the mode it led to. A test can so tell "no
// call" from "a call that changed nothing".
struct FakeWindow : WindowControl {
    bool display = true;
    Mode current = Mode::windowed;
    std::vector<bool> calls;
    bool has_display() const override { return display; }
    Mode mode() const override { return current; }
    void set_fullscreen(bool on) override {
        calls.push_back(on);
        current = on ? Mode::fullscreen : Mode::windowed;
    }
};

// A call is expected only where the option and the window disagree about full screen. A maximized
// or minimized window with the option off is left alone, since a needless set_fullscreen(false)
// would turn it into a plain window. Without a display nothing is called.
TEST_F(SettingsTest, WindowModeOnlyMovesInAndOutOfFullScreen) {
    const struct {
        bool display;
        WindowControl::Mode current;
        bool fullscreen;
        std::vector<bool> calls;
    } cases[] = {
        {true, WindowControl::Mode::maximized, false, {}},
        {true, WindowControl::Mode::minimized, false, {}},
        {true, WindowControl::Mode::windowed, false, {}},
        {true, WindowControl::Mode::fullscreen, false, {false}},
        {true, WindowControl::Mode::maximized, true, {true}},
        {true, WindowControl::Mode::fullscreen, true, {}},
        {false, WindowControl::Mode::windowed, true, {}},
    };
    for (const auto& c : cases) {
        FakeWindow w;
        w.display = c.display;
        w.current = c.current;
        auto s = loaded();
        // Set after loading, so the recorded calls come from apply_options alone. The window is
        // declared before the service and therefore outlives it.
        s->_window = &w;
        // Written straight into the options instead of through set_value, which would save the
        // file and carry over into the next case.
        s->options["fullscreen"] = c.fullscreen;
        s->apply_options();
        EXPECT_EQ(w.calls, c.calls) << int(c.current) << " " << c.fullscreen;
    }
}

// Low keeps half, and halves round up: 5 gives 2.5 and so 3, and 3 gives 1.5 and so 2. The result
// never drops below 1, even for a first amount of 0.
TEST(GraphicsTiers, ParticleCounts) {
    const struct {
        int first;
        const char* tier;
        int amount;
    } cases[] = {{5, "High", 5}, {5, "Balanced", 4}, {5, "Low", 3}, {1, "Balanced", 1}, {1, "Low", 1},
                 {10, "Balanced", 7}, {3, "Low", 2}, {2, "Low", 1}, {0, "High", 1}, {1000, "Low", 500}};
    for (const auto& c : cases)
        EXPECT_EQ(Settings::graded_amount(c.first, Settings::tier_values(c.tier).particle_percent), c.amount)
            << c.first << " " << c.tier;
}

TEST_F(SettingsTest, NodesAreGradedFromTheirFirstValues) {
    eng::Node* root = tree->get_root();
    // Added before the service exists, so it can only be reached by grading the whole tree and not
    // by noticing new nodes.
    auto* early = root->add<eng::CPUParticles3D>();
    early->set_amount(5);
    Settings* s = start();
    tree->end_frame();  // the whole tree is graded at the end of the start-up frame
    // The first amount is kept on the node as metadata. Each tier is worked out from it, so
    // switching tiers back and forth loses nothing.
    EXPECT_DOUBLE_EQ(early->get_meta("amount0").as_number(), 5.0);

    auto* lit = root->add<eng::OmniLight3D>();
    lit->shadow_enabled = true;
    auto* dark = root->add<eng::SpotLight3D>();
    auto* sun = root->add<eng::DirectionalLight3D>();
    sun->shadow_enabled = true;
    sun->directional_shadow_max_distance = 80.0f;
    auto* one = root->add<eng::CPUParticles3D>();
    one->set_amount(10);
    one->set_amount(1);  // what its maker left it at by the end of the frame counts
    auto env = std::make_shared<eng::Environment>();
    env->glow_enabled = env->ssao_enabled = env->ssr_enabled = true;
    root->add<eng::WorldEnvironment>(env);
    // Has no Environment to read a first glow value from, so grading must leave it without
    // metadata.
    auto* bare_env = root->add<eng::WorldEnvironment>();
    auto* view = root->add<eng::SubViewport>();
    view->msaa_3d = eng::SubViewport::MSAA_4X;
    tree->end_frame();
    EXPECT_DOUBLE_EQ(one->get_meta("amount0").as_number(), 1.0);
    EXPECT_FALSE(bare_env->has_meta("glow0"));

    s->set_value("graphics", "Balanced");
    EXPECT_EQ(early->amount, 4);
    EXPECT_TRUE(lit->shadow_enabled);
    // Balanced halves the sun's shadow distance from 80 to 40 and keeps shadows and glow, but
    // drops SSAO, SSR and multisampling.
    EXPECT_FLOAT_EQ(sun->directional_shadow_max_distance, 40.0f);
    EXPECT_TRUE(env->glow_enabled);
    EXPECT_FALSE(env->ssao_enabled);
    EXPECT_FALSE(env->ssr_enabled);
    EXPECT_EQ(view->msaa_3d, eng::SubViewport::MSAA_DISABLED);

    s->set_value("graphics", "Low");
    // Half of the first amount 5, rounded up. Had it been worked out from the 4 that Balanced
    // left, the result would be 2.
    EXPECT_EQ(early->amount, 3);
    EXPECT_EQ(one->amount, 1);
    EXPECT_FALSE(lit->shadow_enabled);
    EXPECT_FALSE(dark->shadow_enabled);
    EXPECT_FALSE(sun->shadow_enabled);
    // Back at its first value, as the shadow itself is now off.
    EXPECT_FLOAT_EQ(sun->directional_shadow_max_distance, 80.0f);
    EXPECT_FALSE(env->glow_enabled);

    // Added while Low: graded at the end of its frame, not before, and restored later.
    auto* late = root->add<eng::CPUParticles3D>();
    late->set_amount(6);
    auto env_low = std::make_shared<eng::Environment>();
    env_low->glow_enabled = true;
    root->add<eng::WorldEnvironment>(env_low);
    tree->process_frame(1.0 / 60.0);
    EXPECT_EQ(late->amount, 6);
    tree->end_frame();
    EXPECT_EQ(late->amount, 3);
    EXPECT_FALSE(env_low->glow_enabled);

    s->set_value("graphics", "High");
    EXPECT_EQ(early->amount, 5);
    EXPECT_EQ(late->amount, 6);
    EXPECT_TRUE(lit->shadow_enabled);
    EXPECT_FALSE(dark->shadow_enabled);  // off when it entered, off at every tier
    EXPECT_TRUE(sun->shadow_enabled);
    EXPECT_TRUE(env->glow_enabled && env->ssao_enabled && env->ssr_enabled);
    EXPECT_TRUE(env_low->glow_enabled);
    EXPECT_EQ(view->msaa_3d, eng::SubViewport::MSAA_4X);

    // A node freed before the end of its frame is simply skipped.
    auto* gone = root->add<eng::CPUParticles3D>();
    eng::Node::free_now(gone);
    tree->end_frame();
}

// Kinds the renderer does not have yet plug in their own grader.
struct FakeProbe : eng::Node {
    bool visible = true;
};

TEST_F(SettingsTest, AddedGradersSeeEveryNewNode) {
    // A grader returns true when the node was of its kind and false to pass it on. It is called
    // for nodes of every type, hence the cast first.
    Settings::add_grader([](eng::Node* n, const GraphicsTier& t) {
        auto* p = dynamic_cast<FakeProbe*>(n);
        if (!p) return false;
        // first_flag keeps the value from its first call under "vis0" and returns that one later
        // on. Using p->visible directly would leave the probe hidden for good once Low had
        // switched it off.
        const bool first = Settings::first_flag(p, "vis0", p->visible);
        p->visible = t.keep_probes && first;
        return true;
    });
    Settings* s = start();
    s->set_value("graphics", "Low");
    auto* probe = tree->get_root()->add<FakeProbe>();
    EXPECT_TRUE(probe->visible);
    tree->end_frame();
    EXPECT_FALSE(probe->visible);
    EXPECT_TRUE(Settings::grade_node(probe, Settings::tier_values("High")));
    EXPECT_TRUE(probe->visible);
    // No grader knows the service node itself, so grade_node reports that nothing took it.
    EXPECT_FALSE(Settings::grade_node(s, Settings::tier_values("High")));
}

TEST_F(SettingsTest, PhonesStartLowUnlessTheFileSaysOtherwise) {
    InputSetup::_mobile_override = true;
    EXPECT_EQ(loaded()->graphics(), "Low");
    // A file that exists but says nothing about graphics still gets the phone default. Only a
    // stored tier overrides it.
    spit(cfg(), "[options]\nmusic_volume=0.5\n");
    EXPECT_EQ(loaded()->graphics(), "Low");
    spit(cfg(), "[options]\ngraphics=\"Balanced\"\n");
    EXPECT_EQ(loaded()->graphics(), "Balanced");
    spit(cfg(), "[options]\ngraphics=\"Ultra\"\n");
    EXPECT_EQ(loaded()->get_value("graphics").as_string(), "Ultra");
}

TEST_F(SettingsTest, TouchControlsOnPhonesOrWithTouchtest) {
    // The cast gives null both when there are no touch controls and when the node is of another
    // type.
    auto touch_of = [](Settings* s) { return dynamic_cast<TouchControls*>(s->_touch.get()); };
    EXPECT_EQ(touch_of(start()), nullptr);
    Settings* s = start({"--touchtest=shot.png"});
    ASSERT_NE(touch_of(s), nullptr);
    EXPECT_TRUE(touch_of(s)->forced);
    EXPECT_EQ(touch_of(s)->get_parent(), s);
    EXPECT_EQ(touch_of(s)->get_layer(), 40);
    // On a phone the controls appear without the argument, and forced stays false to tell the two
    // cases apart.
    InputSetup::_mobile_override = true;
    s = start();
    ASSERT_NE(touch_of(s), nullptr);
    EXPECT_FALSE(touch_of(s)->forced);
}

// set_value ignores a name that is no slot and keeps the earlier one, even for "t_bot", which is a
// valid profile. Loading differs: a bad name in the file is replaced by the empty default.
TEST_F(SettingsTest, LastSlotOnlyHoldsASlot) {
    Settings* s = start();
    s->set_value("last_slot", "slot2");
    s->set_value("last_slot", "t_bot");
    s->set_value("last_slot", "../x");
    EXPECT_EQ(s->get_value("last_slot").as_string(), "slot2");
    s->set_value("last_slot", "");
    EXPECT_EQ(loaded()->get_value("last_slot").as_string("x"), "");
}

TEST_F(SettingsTest, ServiceSeesInputWhilePaused) {
    Settings* s = start();
    tree->set_pause(true);
    std::vector<std::string> seen;
    s->device_changed.connect([&](std::string d) { seen.push_back(d); });
    // Sent while the tree is paused, so it only arrives because the service processes in every
    // pause state. Button 0 is the default pad binding of jump, which the prompt then shows as
    // "A".
    tree->input_event(eng::joy_button_event(0, 0, true));
    EXPECT_EQ(s->last_device, "pad");
    EXPECT_EQ(seen, std::vector<std::string>{"pad"});
    EXPECT_EQ(s->prompt("jump"), "A");
}

}  // namespace
