// The settings service: the player's options and input bindings in one settings file, the
// volume of the music and effect buses, the window mode, and the graphics tier applied to
// every light, particle emitter, probe, environment and view as it enters the tree.
#pragma once

#include "core/input_setup.h"
#include "engine/io/config_file.h"
#include "engine/scene/node.h"
#include "engine/scene/scene_tree.h"
#include "engine/scene/signal.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Options in their fixed order; reading a missing key through [] adds it at the end.
class OptionTable {
public:
    using Value = eng::ConfigValue;
    using Entry = std::pair<std::string, Value>;

    Value& operator[](const std::string& key);
    const Value* find(std::string_view key) const;
    bool contains(std::string_view key) const { return find(key) != nullptr; }
    size_t size() const { return _entries.size(); }
    void clear() { _entries.clear(); }
    std::vector<std::string> keys() const;
    auto begin() const { return _entries.begin(); }
    auto end() const { return _entries.end(); }

private:
    std::vector<Entry> _entries;
};

// What the settings do to the window; the app's window by default, a fake in tests.
class WindowControl {
public:
    enum class Mode { windowed, maximized, minimized, fullscreen };
    virtual ~WindowControl() = default;
    // False when the program runs without a display.
    virtual bool has_display() const = 0;
    virtual Mode mode() const = 0;
    virtual void set_fullscreen(bool on) = 0;
};

// The values of one graphics tier, as the graders apply them. "keep" means the node's first
// value (remembered on the node as metadata); otherwise the feature is switched off.
struct GraphicsTier {
    bool keep_msaa = true;          // view: 3D multisample anti-aliasing ("msaa0")
    bool fxaa = false;              // view: screen-space anti-aliasing
    bool fsr = false;               // view: 3D scaling by FSR 1.0, else bilinear
    float scale = 1.0f;             // view: 3D resolution scale
    float sharpness = 0.4f;         // view: upscaler sharpness
    float lod_threshold = 1.0f;     // view: mesh level-of-detail threshold
    bool soft_shadows = true;       // window only: soft (low) filter, else hard
    bool keep_shadows = true;       // 3D light ("shadow0")
    float shadow_distance = 1.0f;   // directional light: factor on "dist0"
    bool four_splits = true;        // directional light: four parallel splits, else orthogonal
    bool keep_probes = true;        // reflection probe shown ("vis0")
    int particle_percent = 100;     // particle emitters: percent of "amount0"
    bool keep_glow = true;          // environment ("glow0")
    bool keep_ssao = true;          // environment ("ssao0")
    bool keep_ssr = true;           // environment ("ssr0")
};

class Settings : public eng::Node, public InputSetup {
public:
    static const std::vector<std::string> GRAPHICS;
    // The tier of GRAPHICS that `name` spells, whatever its case ("low" is "Low").
    static std::optional<std::string> tier_named(std::string_view name);
    static const std::vector<OptionTable::Entry> DEFAULT_OPTIONS;
    static constexpr const char* FILE_NAME = "settings.cfg";

    // The settings file; empty when no file may be touched (a refused profile name).
    std::filesystem::path path;
    OptionTable options;
    // The user's command-line arguments; taken from the app when there is one.
    std::vector<std::string> args;

    eng::Signal<> changed;

    Settings();
    explicit Settings(std::vector<std::string> user_args);
    ~Settings() override;
    const char* get_class() const override { return "Settings"; }

    // The live service, nullptr when none.
    static Settings* instance();
    // Start-up: adds the service under the tree's root, which picks its file, loads it and
    // applies it. A refused profile name gives nullptr and the message in error, with nothing
    // made; the caller prints it and exits with code 2, as for the save profile.
    static Settings* install(eng::SceneTree& tree, const std::vector<std::string>& args, std::string& error);

    // The file for a profile: settings.cfg, or settings_<profile>.cfg for a profile that does
    // not begin with "slot"; empty for a name that may not become a file name.
    static std::filesystem::path settings_path_for(const std::optional<std::string>& profile);

    // The option, else its default, else fallback.
    OptionTable::Value get_value(const std::string& key, const OptionTable::Value& fallback = {}) const;
    // Stores, applies, saves, re-grades the tree for "graphics", then emits changed.
    void set_value(const std::string& key, OptionTable::Value value);

    void load_settings();
    // False when the file could not be written (the options in memory stay as they are).
    bool save_settings();
    // Buses and window.
    void apply_options();

    // The tier in force: the graphics option when it is a tier, else "High".
    std::string graphics() const;
    static GraphicsTier tier_values(std::string_view tier);
    // Grades every node of the tree now, and the window.
    void apply_graphics();
    // The window's rows (anti-aliasing, render scale and sharpening, level of detail, soft
    // shadows) on the renderer, when there is one.
    void grade_window(const GraphicsTier& tier);
    // Set by the start-up when OpenGL runs on the processor: without a stored tier, the
    // game starts on "Balanced".
    static inline bool software_renderer = false;

    // --- grading. Lights, CPU particle emitters, environments and sub-views are graded here;
    // a grader added for another kind handles its own kind and gives false for every other.
    using Grader = std::function<bool(eng::Node*, const GraphicsTier&)>;
    static void add_grader(Grader grader);
    // Drops the added graders; the built-in kinds stay.
    static void clear_graders();
    // Grades one node; true when its kind is graded at all.
    static bool grade_node(eng::Node* node, const GraphicsTier& tier);
    // The node's first value under a metadata name: remembered at the first call, before the
    // grader changes anything, and given back ever after.
    static double first_number(eng::Node* node, const std::string& meta, double current);
    static bool first_flag(eng::Node* node, const std::string& meta, bool current);
    // A particle count at a tier: first x percent / 100, rounded half away from zero, never
    // below 1 (whole-number arithmetic, so 5 at 70 % is exactly 3.5 -> 4).
    static int graded_amount(int first, int percent);

    // --- hooks
    // The window; the app's window when null.
    WindowControl* _window = nullptr;

    // A --graphics= tier in force for this run only; the file keeps the stored one.
    std::optional<std::string> _graphics_once;
    OptionTable::Value _graphics_stored;
    // The file on disk could not be read: kept aside as .corrupt before the first write.
    bool _corrupt_pending = false;
    bool _corrupt_said = false;  // the failed keep-aside was told once
    // The touch controls made at start-up (a child of the service), if any.
    eng::WeakRef<> _touch;
    bool _touch_forced = false;
    std::optional<int> _window_msaa0;  // the window's first multisample count

    void _ready() override;
    void _exit_tree() override;
    void _input(const eng::InputEvent& event) override;

protected:
    void _preset_changed(bool keyboard, const std::string& name) override;
    void _tables_changed() override;

private:
    void _on_node_added(eng::Node* node);
    void _grade_pending();
    void _apply_window();
    void _apply_buses();

    std::vector<eng::WeakRef<>> _pending;
    bool _pending_scheduled = false;
    int _node_added_conn = 0;
    eng::SceneTree* _subscribed = nullptr;
};
