// Settings file, options, buses, window mode and graphics tiers. Nothing is written until the
// first change; a file that cannot be read is kept aside before that first write replaces it.
#include "core/settings.h"

#include "core/game_args.h"
#include "core/profile_args.h"
#include "core/touch_controls.h"
#include "engine/app/app.h"
#include "engine/audio/audio_server.h"
#include "engine/io/files.h"
#include "engine/io/paths.h"
#include "engine/render/cpu_particles_3d.h"
#include "engine/render/environment.h"
#include "engine/render/light_3d.h"
#include "engine/render/renderer.h"
#include "engine/render/sub_viewport.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cmath>

namespace {

// The Settings built last; instance() hands it out, and it is null when there is none.
Settings* g_settings = nullptr;

std::vector<Settings::Grader>& graders() {
    // Built on first use, so a grader can be registered even from another file's static
    // initialiser.
    static std::vector<Settings::Grader> list;
    return list;
}

// The renderer's kinds. Each first value is remembered before the node is first changed, so
// going back to "High" restores what its maker gave it.
bool grade_renderer_node(eng::Node* n, const GraphicsTier& t) {
    bool known = false;
    if (auto* light = dynamic_cast<eng::Light3D*>(n)) {
        known = true;
        // The result is worked out from the remembered value, never from the current one. A light
        // made without shadows therefore stays without them on every tier, and one that lost them
        // on "Low" gets them back on "High".
        const bool first = Settings::first_flag(light, "shadow0", light->shadow_enabled);
        light->shadow_enabled = t.keep_shadows && first;
        if (auto* sun = dynamic_cast<eng::DirectionalLight3D*>(n)) {
            // A first distance of 100 gives 50 on "Balanced", and 50 again when the tier is
            // applied a second time, not 25.
            const double dist = Settings::first_number(sun, "dist0", sun->directional_shadow_max_distance);
            sun->directional_shadow_max_distance = float(dist * t.shadow_distance);
        }
    }
    if (auto* fx = dynamic_cast<eng::CPUParticles3D*>(n)) {
        known = true;
        const int first = int(Settings::first_number(fx, "amount0", fx->amount));
        const int want = Settings::graded_amount(first, t.particle_percent);
        if (want != fx->amount) fx->set_amount(want);  // a new count restarts the emitter
    }
    if (auto* we = dynamic_cast<eng::WorldEnvironment*>(n)) {
        known = true;
        // A node without an Environment still counts as known, but nothing is remembered for it
        // yet.
        if (eng::Environment* env = we->environment.get()) {
            // First values are read before anything is switched off, whatever the tier.
            const bool glow = Settings::first_flag(we, "glow0", env->glow_enabled);
            const bool ssao = Settings::first_flag(we, "ssao0", env->ssao_enabled);
            const bool ssr = Settings::first_flag(we, "ssr0", env->ssr_enabled);
            env->glow_enabled = t.keep_glow && glow;
            env->ssao_enabled = t.keep_ssao && ssao;
            env->ssr_enabled = t.keep_ssr && ssr;
        }
    }
    if (auto* view = dynamic_cast<eng::SubViewport*>(n)) {
        known = true;
        // Metadata keeps the setting as a number, so it is cast back to the enum when
        // multisampling is restored.
        const int first = int(Settings::first_number(view, "msaa0", double(view->msaa_3d)));
        view->msaa_3d = t.keep_msaa ? eng::SubViewport::MSAA(first) : eng::SubViewport::MSAA_DISABLED;
    }
    return known;
}

// The app's window. The app cannot tell us its mode yet, so we remember what we last asked for
// (the game starts windowed).
class AppWindow : public WindowControl {
public:
    // Without an app, or with one that is not running in a window, this is false and _apply_window
    // leaves everything alone.
    bool has_display() const override {
        eng::App* app = eng::App::instance();
        return app && app->display_mode() == eng::DisplayMode::Window;
    }
    // Read from the window itself, so a window the player maximised is left alone.
    Mode mode() const override {
        eng::App* app = eng::App::instance();
        // With no app the state is taken as windowed, the same answer as for a plain window.
        switch (app ? app->window_state() : eng::App::WindowState::Windowed) {
            case eng::App::WindowState::Fullscreen: return Mode::fullscreen;
            case eng::App::WindowState::Maximized: return Mode::maximized;
            case eng::App::WindowState::Minimized: return Mode::minimized;
            case eng::App::WindowState::Windowed: break;
        }
        return Mode::windowed;
    }
    void set_fullscreen(bool on) override {
        if (eng::App* app = eng::App::instance()) app->set_fullscreen(on);
    }
};

AppWindow& app_window() {
    static AppWindow w;
    return w;
}

bool starts_with(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// Whole and real numbers share one class, so a volume stored as 1 is accepted where the default is
// 0.8.
enum class ValueClass { number, flag, text, other };

ValueClass class_of(const eng::ConfigValue& v) {
    if (v.is_number()) return ValueClass::number;
    if (v.is_bool()) return ValueClass::flag;
    if (v.is_string()) return ValueClass::text;
    return ValueClass::other;
}

// Gives null for a key without a default. The pointer leads into the static table and must not be
// freed.
const eng::ConfigValue* default_of(std::string_view key) {
    for (const auto& [k, v] : Settings::DEFAULT_OPTIONS)
        if (k == key) return &v;
    return nullptr;
}

// A stored binding list as two slots: texts kept, anything else an empty slot.
std::optional<BindingPair> pair_from(const eng::ConfigValue& v) {
    // A single text fills the first slot and leaves the second free.
    if (v.is_string()) return BindingPair{v.as_string(), ""};
    // Neither text nor list: the caller then keeps the preset's pair for that action.
    if (!v.is_array()) return std::nullopt;
    BindingPair p{"", ""};
    const auto& items = v.as_array();
    // Entries after the second are ignored, and a shorter list leaves the remaining slots empty.
    for (size_t i = 0; i < items.size() && i < 2; ++i) p[i] = items[i].as_string();
    return p;
}

}  // namespace

// --- OptionTable -----------------------------------------------------------------------------

OptionTable::Value& OptionTable::operator[](const std::string& key) {
    // Reading an unknown key through this operator adds it at the end; use find() to look without
    // adding. Entries keep the order in which they were first set, which is also the order
    // save_settings walks them in.
    for (auto& e : _entries)
        if (e.first == key) return e.second;
    _entries.emplace_back(key, Value{});
    return _entries.back().second;
}

const OptionTable::Value* OptionTable::find(std::string_view key) const {
    for (const auto& e : _entries)
        if (e.first == key) return &e.second;
    return nullptr;
}

std::vector<std::string> OptionTable::keys() const {
    std::vector<std::string> out;
    for (const auto& e : _entries) out.push_back(e.first);
    return out;
}

// --- the service ---------------------------------------------------------------------------------

const std::vector<std::string> Settings::GRAPHICS = {"High", "Balanced", "Low"};

// The kind of each default decides which stored values load_settings accepts. Only keys listed
// here are read back from the file, so an option that must survive a restart needs an entry.
const std::vector<OptionTable::Entry> Settings::DEFAULT_OPTIONS = {
    {"mouse_sensitivity", 1.0},
    {"stick_sensitivity", 1.0},
    {"invert_x", false},
    {"invert_y", false},
    {"auto_camera", true},
    {"music_volume", 0.8},
    {"sfx_volume", 0.9},
    {"fullscreen", false},
    {"show_help", true},
    {"show_timer", true},
    {"guide_tips", true},
    {"kb_preset", "Default"},
    {"pad_preset", "Default"},
    {"last_slot", ""},
    {"show_debug", false},
    {"graphics", "High"},
    {"touch_controls", true},
};

// Options hold their defaults and path names the shared file from the start; _ready later picks
// the path for the profile and reads it.
Settings::Settings() : eng::Node("Settings") {
    if (eng::App* app = eng::App::instance()) args = app->user_args();
    for (const auto& [k, v] : DEFAULT_OPTIONS) options[k] = v;
    path = settings_path_for(std::nullopt);
    g_settings = this;
}

// The delegated constructor has already taken the app's arguments; these replace them.
Settings::Settings(std::vector<std::string> user_args) : Settings() { args = std::move(user_args); }

Settings::~Settings() {
    // If a newer Settings has taken over, destroying the older one must not clear the pointer.
    if (g_settings == this) g_settings = nullptr;
}

Settings* Settings::instance() { return g_settings; }

Settings* Settings::install(eng::SceneTree& tree, const std::vector<std::string>& user_args, std::string& error) {
    // Only the error counts here: a refused name stops the install before a node exists. _ready
    // reads the profile again from the arguments.
    parse_profile_arg(user_args, error);
    if (!error.empty()) return nullptr;
    auto* s = tree.get_root()->add<Settings>(user_args);
    return s;
}

std::filesystem::path Settings::settings_path_for(const std::optional<std::string>& profile) {
    // No profile and names beginning with "slot" share one file, so "slot1" and "slot3" have the
    // same settings, while "test" gets settings_test.cfg. An empty path means there is no place to
    // store: load_settings then uses defaults and save_settings returns false.
    if (!profile || starts_with(*profile, "slot")) return eng::user_path(FILE_NAME).value_or(std::filesystem::path{});
    if (!is_valid_profile(*profile)) return {};
    return eng::user_path("settings_" + *profile + ".cfg").value_or(std::filesystem::path{});
}

void Settings::_ready() {
    // Input must still arrive while the tree is paused, or device tracking would stop there.
    set_process_mode(PROCESS_MODE_ALWAYS);

    // The same reader as the save profile, so both agree on the profile.
    std::string error;
    std::optional<std::string> profile = parse_profile_arg(args, error);
    // A refused profile name gives an empty path, so this run neither reads nor writes any
    // player's settings.
    path = error.empty() ? settings_path_for(profile) : std::filesystem::path{};

    // Must come before the one-off tier below is put in place, so that the tier set aside is the
    // one from the file.
    load_settings();

    const eng::Json given = GameArgs::parse(args);
    if (mobile() || eng::Args::has(given, "touchtest")) {
        // Forced means that the argument asked for the controls on a platform that is not mobile.
        _touch_forced = !mobile();
        auto* t = add<TouchControls>(_touch_forced);
        _touch = t;
    }

    if (eng::Args::has(given, "graphics")) _graphics_once = eng::Args::value(given, "graphics");
    if (_graphics_once) {
        if (std::optional<std::string> tier = tier_named(*_graphics_once)) {
            // Takes the spelling of the list, since graphics() and tier_values compare exactly:
            // "low" becomes "Low".
            _graphics_once = *tier;
        } else {
            // The unknown text stays as the one-off tier. graphics() answers "High" for it, and
            // the stored tier is still protected from being overwritten.
            std::string takes;
            for (const std::string& g : GRAPHICS) takes += (takes.empty() ? "" : ", ") + g;
            std::fprintf(stderr, "[Settings] --graphics=%s is not a graphics tier (it takes %s); playing on \"High\"\n",
                         _graphics_once->c_str(), takes.c_str());
        }
    }
    if (_graphics_once) {
        // With "High" in the file and --graphics=low, options holds "Low" for this run while
        // save_settings goes on writing "High".
        _graphics_stored = options["graphics"];
        options["graphics"] = *_graphics_once;
    }

    if (eng::SceneTree* tree = get_tree()) {
        _subscribed = tree;
        // Nodes added from here on are graded through this signal; the deferred apply_graphics
        // below covers those already in the tree.
        _node_added_conn = tree->node_added.connect(this, [this](eng::Node* n) { _on_node_added(n); });
        tree->call_deferred([this] { apply_graphics(); }, get_instance_id());
    }
}

void Settings::_exit_tree() {
    // Uses the tree remembered in _ready, the one the connection was made on.
    if (_subscribed) _subscribed->node_added.disconnect(_node_added_conn);
    _subscribed = nullptr;
    _pending.clear();
    // Left set without a call to clear it, this flag would keep _on_node_added from ever
    // scheduling again.
    _pending_scheduled = false;
}

void Settings::_input(const eng::InputEvent& event) { _track_device(event); }

// --- options -----------------------------------------------------------------------------------

OptionTable::Value Settings::get_value(const std::string& key, const OptionTable::Value& fallback) const {
    // The current value wins, then the default; the caller's fallback serves only keys that have
    // neither.
    if (const auto* v = options.find(key)) return *v;
    if (const auto* d = default_of(key)) return *d;
    return fallback;
}

void Settings::set_value(const std::string& key, OptionTable::Value value) {
    // The title's Continue opens this slot: only a real slot may be remembered.
    if (key == "last_slot") {
        const std::string slot = value.as_string();
        // An empty text is allowed and means no slot. A refused value returns before anything is
        // changed, saved or signalled.
        if (!value.is_string() || (!slot.empty() && !is_slot_name(slot))) return;
    }
    options[key] = std::move(value);
    if (key == "graphics") _graphics_once.reset();  // the player's choice replaces a one-off tier
    apply_options();
    // Must follow the reset of _graphics_once: while that is set, the tier set aside would be
    // written instead of the new choice.
    save_settings();
    if (key == "graphics") apply_graphics();
    // Comes last, so listeners find the new value already applied.
    changed.emit();
}

void Settings::_preset_changed(bool keyboard, const std::string& name) {
    // Only notes the name; writing the file is left to _tables_changed.
    options[keyboard ? "kb_preset" : "pad_preset"] = name;
}

void Settings::_tables_changed() { save_settings(); }

void Settings::load_settings() {
    eng::ConfigFile file;
    // Having no path counts as having no file: defaults are used and nothing is marked as damaged.
    const eng::IoError err = path.empty() ? eng::IoError::not_found : file.load(path);
    const bool read = err == eng::IoError::ok;
    // Parsed or not found are fine; anything else is a file we must not silently overwrite.
    _corrupt_pending = err == eng::IoError::parse_error || err == eng::IoError::cant_read;

    options.clear();
    // Walking the defaults rather than the file gives every known option a value, also when the
    // file lacks it.
    for (const auto& [key, def] : DEFAULT_OPTIONS) {
        eng::ConfigValue v = def;
        if (read && file.has_section_key("options", key)) {
            // A whole number is turned into a real one where the default is real, so a stored 1
            // for music_volume loads as 1.0.
            eng::ConfigValue stored = file.get_value("options", key);
            // A value of the wrong kind (a text for a volume) would read as nonsense.
            if (class_of(stored) == class_of(def)) v = def.is_real() && stored.is_int() ? eng::ConfigValue(stored.as_number()) : stored;
        }
        options[key] = v;
    }
    // Drops a slot name that does not exist, such as "slot9", as set_value would.
    if (!is_slot_name(options["last_slot"].as_string())) options["last_slot"] = "";
    // The lower starting tier applies only while the file has no graphics entry; a stored choice
    // wins, even "High" on a mobile device.
    if (mobile() && !(read && file.has_section_key("options", "graphics"))) options["graphics"] = "Low";
    // A processor drawing the 3D image cannot keep up with the full tier: start one lower.
    else if (software_renderer && !(read && file.has_section_key("options", "graphics"))) options["graphics"] = "Balanced";

    const Preset* kbp = find_kb_preset(options["kb_preset"].as_string());
    const Preset* padp = find_pad_preset(options["pad_preset"].as_string());
    // The preset fills the whole table first and the stored bindings go over it, so an action
    // missing from the file keeps its preset keys. An unknown preset name falls back to the first
    // preset.
    kb = preset_table(kbp ? *kbp : KB_PRESETS.front());
    pad = preset_table(padp ? *padp : PAD_PRESETS.front());
    if (read) {
        for (const auto& a : ACTIONS) {
            if (file.has_section_key("keyboard", a.name))
                if (auto p = pair_from(file.get_value("keyboard", a.name))) kb[a.name] = *p;
            if (file.has_section_key("controller", a.name))
                if (auto p = pair_from(file.get_value("controller", a.name))) pad[a.name] = *p;
        }
    }

    // A re-load keeps a one-off tier of this run in force.
    if (_graphics_once) {
        // The tier just read becomes the one to store, since the file may have changed since the
        // last load.
        _graphics_stored = options["graphics"];
        options["graphics"] = *_graphics_once;
    }

    // Both tables must be complete by now, because the action map is rebuilt from them.
    apply_bindings();
    // Sets buses and window only. The graphics tier reaches the scene through apply_graphics and
    // the grading of new nodes.
    apply_options();
}

bool Settings::save_settings() {
    if (path.empty()) return false;
    eng::ConfigFile file;
    for (const auto& [key, value] : options) {
        if (key == "graphics" && _graphics_once)
            file.set_value("options", key, _graphics_stored);
        else if (!value.is_nil())
            file.set_value("options", key, value);
    }
    for (const auto& a : ACTIONS) {
        const BindingPair& k = kb[a.name];
        // Both slots are written even when empty. A binding the player cleared thus stays cleared
        // on the next load instead of coming back from the preset.
        file.set_value("keyboard", a.name, std::vector<std::string>{k[0], k[1]});
    }
    for (const auto& a : ACTIONS) {
        const BindingPair& p = pad[a.name];
        file.set_value("controller", a.name, std::vector<std::string>{p[0], p[1]});
    }
    // The damaged file has to be put aside before the write at the end. If it has vanished in the
    // meantime there is nothing to keep, and saving goes ahead.
    if (_corrupt_pending) {
        std::error_code ec;
        if (std::filesystem::exists(std::filesystem::symlink_status(path, ec)) && !eng::keep_corrupt(path)) {
            // The damaged file is all the player has: never write over it; try again next time.
            if (!_corrupt_said)
                std::fprintf(stderr, "[Settings] %s is damaged and cannot be kept aside: playing with defaults, not saving\n",
                             path.c_str());
            // The message appears once, though each later save tries again to put the file aside.
            _corrupt_said = true;
            return false;
        }
        // Reached only when no damaged file stands in the way any more, so later saves write
        // directly.
        _corrupt_pending = false;
    }
    // A bare file name has no parent folder to make.
    if (!path.parent_path().empty()) eng::make_dirs(path.parent_path());
    return file.save(path) == eng::IoError::ok;
}

void Settings::apply_options() {
    _apply_buses();
    _apply_window();
}

void Settings::_apply_buses() {
    eng::AudioServer* server = eng::AudioServer::get();
    if (!server) return;
    for (const auto& [bus, key] : {std::pair{"Music", "music_volume"}, std::pair{"SFX", "sfx_volume"}}) {
        const double v = get_value(key).as_number(0.0);
        int idx = server->get_bus_index(bus);
        // A missing bus is created here, so the volume has somewhere to go even before any sound
        // uses it.
        if (idx < 0) idx = server->add_bus(bus, "Master");
        // Turns a linear volume into decibels: 0.5 gives about -6 dB and 1.0 gives 0 dB. The floor
        // of 0.0001 stops at -80 dB, because the logarithm of zero is minus infinity.
        server->set_bus_volume_db(idx, float(20.0 * std::log10(std::max(v, 0.0001))));
        // Very low is not silent, so from 0.001 (-60 dB) downwards the bus is muted outright.
        server->set_bus_mute(idx, v <= 0.001);
    }
}

void Settings::_apply_window() {
    // A control set in _window takes the place of the app's own window.
    WindowControl& w = _window ? *_window : app_window();
    if (!w.has_display()) return;
    const bool want_full = get_value("fullscreen").as_bool(false);
    const WindowControl::Mode now = w.mode();
    // A maximised window counts as not full screen, so with the option off no call is made and it
    // stays maximised.
    const bool now_full = now == WindowControl::Mode::fullscreen;
    // Only full screen in or out: a maximised or minimised window is the player's business.
    if (want_full != now_full) w.set_fullscreen(want_full);
}

// --- graphics ------------------------------------------------------------------------------------

std::optional<std::string> Settings::tier_named(std::string_view name) {
    for (const std::string& g : GRAPHICS) {
        // Equal lengths are needed for the index loop below, and they rule out shortened names
        // such as "Lo".
        if (g.size() != name.size()) continue;
        bool same = true;
        for (size_t i = 0; i < g.size() && same; ++i)
            same = std::tolower(static_cast<unsigned char>(g[i])) == std::tolower(static_cast<unsigned char>(name[i]));
        if (same) return g;
    }
    return std::nullopt;
}

std::string Settings::graphics() const {
    const std::string g = get_value("graphics").as_string();
    // Any text that is not exactly a listed tier plays as "High", including an unknown name from
    // the command line.
    return std::find(GRAPHICS.begin(), GRAPHICS.end(), g) != GRAPHICS.end() ? g : "High";
}

GraphicsTier Settings::tier_values(std::string_view tier) {
    // The branches below set only what differs from the struct's defaults, so a name that matches
    // neither gives the full tier.
    GraphicsTier t;  // High
    if (tier == "Balanced") {
        t.keep_msaa = false;
        t.fxaa = true;
        t.fsr = true;
        t.scale = 0.85f;
        t.soft_shadows = false;
        t.shadow_distance = 0.5f;
        t.four_splits = false;
        t.particle_percent = 70;
        t.keep_ssao = false;
        t.keep_ssr = false;
    } else if (tier == "Low") {
        t.keep_msaa = false;
        t.fsr = true;
        t.scale = 0.7f;
        t.lod_threshold = 4.0f;
        t.soft_shadows = false;
        // Light shadows go off entirely here, so this tier has no need to shorten their distance
        // as "Balanced" does.
        t.keep_shadows = false;
        t.keep_probes = false;
        t.particle_percent = 50;
        t.keep_glow = false;
        t.keep_ssao = false;
        t.keep_ssr = false;
    }
    return t;
}

// Graders belong to the whole process, not to one Settings. A new one does not touch nodes already
// graded until apply_graphics runs again.
void Settings::add_grader(Grader grader) { graders().push_back(std::move(grader)); }

void Settings::clear_graders() { graders().clear(); }

bool Settings::grade_node(eng::Node* node, const GraphicsTier& tier) {
    if (!node) return false;
    bool known = grade_renderer_node(node, tier);
    // Every grader runs, even after the node was recognised, because several may each handle a
    // part of it.
    for (const auto& g : graders())
        if (g(node, tier)) known = true;
    return known;
}

double Settings::first_number(eng::Node* node, const std::string& meta, double current) {
    // Only the first call stores current; later calls ignore it and return the stored number. Each
    // graded property of a node needs its own meta name, as "shadow0" and "dist0" on a sun, or one
    // would restore the other's value.
    if (!node->has_meta(meta)) node->set_meta(meta, current);
    return node->get_meta(meta).as_number(current);
}

bool Settings::first_flag(eng::Node* node, const std::string& meta, bool current) {
    if (!node->has_meta(meta)) node->set_meta(meta, current);
    return node->get_meta(meta).as_bool(current);
}

int Settings::graded_amount(int first, int percent) {
    // The result is at least 1, also for a first count of zero or less.
    if (first <= 0) return 1;
    // Widened before multiplying: 40 million at 70 percent would not fit in a 32-bit int.
    const long long scaled = (long long)first * percent;
    // Adding 50 rounds halves up: 25 at 70 percent is 1750, plus 50 is 1800, which gives 18.
    return std::max(1, int((scaled + 50) / 100));
}

void Settings::apply_graphics() {
    eng::SceneTree* tree = get_tree();
    if (!tree) return;
    const GraphicsTier tier = tier_values(graphics());
    eng::Node* root = tree->get_root();
    // The nodes are gathered first and held weakly, as a grader may add or free nodes. One that
    // has gone by its turn comes out as null, which grade_node skips.
    std::vector<eng::WeakRef<>> nodes{root};
    root->for_each_descendant([&](eng::Node* n) { nodes.emplace_back(n); });
    for (auto& w : nodes) grade_node(w.get(), tier);
    grade_window(tier);
}

void Settings::grade_window(const GraphicsTier& t) {
    eng::Renderer* r = eng::Renderer::current();
    if (!r) return;
    // Remembered before the first change, so that "High" can restore the renderer's own
    // multisampling; the values below come straight from the tier.
    if (!_window_msaa0) _window_msaa0 = r->msaa;
    r->msaa = t.keep_msaa ? *_window_msaa0 : 0;
    r->fxaa = t.fxaa;
    r->render_scale = t.scale;
    r->upscale_sharpen = t.fsr;
    r->sharpness = t.sharpness;
    r->mesh_lod_threshold = t.lod_threshold;
    r->soft_shadows = t.soft_shadows;
}

void Settings::_on_node_added(eng::Node* node) {
    // Graded at the end of the frame, so what its creator set up this frame is its first value.
    _pending.emplace_back(node);
    // One deferred call serves the whole batch: 200 nodes added in a frame lead to a single
    // _grade_pending.
    if (_pending_scheduled || !_subscribed) return;
    _pending_scheduled = true;
    _subscribed->call_deferred([this] { _grade_pending(); }, get_instance_id());
}

void Settings::_grade_pending() {
    // The flag is cleared and the list taken before grading starts, so nodes that a grader adds
    // form a new batch with a call of their own.
    _pending_scheduled = false;
    auto nodes = std::move(_pending);
    // A moved-from vector may hold anything, so it is emptied explicitly.
    _pending.clear();
    // Read now rather than when the nodes were added, so a tier changed in between applies to
    // them.
    const GraphicsTier tier = tier_values(graphics());
    for (auto& w : nodes) grade_node(w.get(), tier);
}
