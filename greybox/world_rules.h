// The rules layer of a loaded world: the objects only report, and these rules decide what
// follows: the hero's Volume, the mute and the respawn at Cue Points, surfaces and air,
// rifts, sets, groups and reveals. One instance per world load, a child of the controller.
#pragma once

#include "engine/scene/node.h"
#include "engine/scene/signal.h"
#include "greybox/cue_sheet.h"
#include "greybox/greybox_main.h"
#include "greybox/map_data.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace eng {
class Area3D;
class AudioEffectLowPassFilter;
class CanvasLayer;
class ColorRect;
class CollisionObject3D;
class Label3D;
class StandardMaterial3D;
}  // namespace eng

class BassSwitch;
class Boss;
class CuePoint;
class DigSpot;
class RingTrial;
class QZ5Player;
class Spirit;
class WindLane;

class WorldRules : public eng::Node, public GreyboxMain::RulesSeam {
public:
    static constexpr int MAX_VOLUME = 3;
    static constexpr double DIG_RANGE = 50.0;
    static constexpr double GUIDE_IDLE = 7.0;
    // How long the MUTED sequence holds before the respawn.
    static constexpr double MUTED_HOLD = 1.6;
    static constexpr float OPEN_HZ = 20000.0f;
    static constexpr float MUFFLED_HZ = 450.0f;
    static constexpr int FLASH_LAYER = 30;

    WorldRules();
    ~WorldRules() override;
    const char* get_class() const override { return "WorldRules"; }

    eng::Signal<int> volume_changed;

    // --- the owner and the hero
    GreyboxMain* main = nullptr;
    QZ5Player* player = nullptr;

    // --- Volume, mute and the respawn point
    int volume = MAX_VOLUME;
    CuePoint* cue = nullptr;
    double mute = 0.0;
    double base_saturation = 1.0;
    bool test_safe = false;
    double _muted_t = -1.0;
    eng::CanvasLayer* _flash_layer = nullptr;
    eng::ColorRect* _flash = nullptr;
    std::shared_ptr<eng::AudioEffectLowPassFilter> _lowpass;

    // --- surfaces and air
    std::string surface;
    bool test_cool = false;
    double _hot_t = 0.0;
    double _sand_t = 0.0;
    double _rift_cool = 0.0;
    std::vector<PlanarRect> _quicksand;
    std::vector<double> _quicksand_y;

    // --- sets, groups and reveals
    struct SetCount {
        int need = 0;
        int got = 0;
    };
    std::map<std::string, SetCount> _sets;
    std::map<std::string, std::vector<eng::WeakRef<eng::Area3D>>> _taken;
    std::map<std::string, std::vector<eng::WeakRef<Spirit>>> _groups;
    double _caught_cool = 0.0;
    bool _drops_bonus_done = false;
    std::string trial_text;
    // A Hall Monitor's reset waits this long (world time) before the parts come back.
    static constexpr double RESET_DELAY = 0.3;
    struct PendingReset {
        std::string set;
        double left = 0.0;
    };
    std::vector<PendingReset> _pending_resets;

    // CDs flying out from a point; empty uses the controller's spawn_drops (tests put their own).
    std::function<void(eng::Vec3, int)> spawn_drops;
    // The hand-over after the middleman is beaten; empty: nothing more happens.
    std::function<void(Boss*)> middleman_victory;
    // The hero's floor body; empty asks the hero (tests may put their own).
    std::function<eng::CollisionObject3D*()> _floor_of_hero;
    // The key of the last sound the rules played; only tests read it.
    std::string _last_sound;

    // --- construction
    void setup(GreyboxMain* m);

    // --- Volume
    void heal(int n = 1);
    void hurt(eng::Vec3 from, const std::string& what = "");
    void fell();
    void _lose(int n);
    void _respawn();
    void _on_cue(CuePoint* c, bool silent = false);
    CuePoint* _nearest_cue(eng::Vec3 p) const;
    void camera_flash();
    void _make_flash();
    void _ensure_lowpass();
    bool muted() const { return _muted_t >= 0.0; }
    // The overlay's whole colour (a rift's red, the victory's gold), faded from there.
    void set_flash(const eng::Color& c);

    // --- steps the controller drives
    void physics_tick(double dt);
    void tick(double dt);

    // --- surfaces, rifts, lightning and the flare
    void rift(const MapEntry& m) override;
    void crumble_near(eng::Vec3 pos);
    bool exposed() const;
    void _flare_burst();
    bool _solid_below(eng::Vec3 at, double y) const;

    // --- object wiring
    void _wire_spirit(Spirit* s);
    // The rows of MarkerKinds::TABLE call these for every object of their kind.
    void _wire_cue(CuePoint* c);
    void _wire_switch(BassSwitch* s);
    void _wire_dig(DigSpot* d);
    void _wire_trial(RingTrial* t);
    // A spirit of an "enemy" marker: wired, and counted in its marker's group.
    void _wire_marker_spirit(Spirit* s);
    void _wire_boss(Boss* bs);
    Spirit* add_patrol(const std::vector<eng::Vec3>& pts);
    // A wind lane of a "wind" path; its push on the hero is summed every frame.
    void add_wind(WindLane* lane);
    std::vector<eng::WeakRef<WindLane>> _winds;
    void _reveal_for(const MapEntry& m);
    void part_collected(const MapEntry& m, eng::Area3D* area) override;
    bool resettable(const std::string& set_name) override;
    void _caught();
    void reset_set(const std::string& set_name);
    int set_got(const std::string& set_name) const;
    int group_left(const std::string& g) const;
    void drops_changed(int n);
    void _group_check(Spirit* sp);

    // --- the hit dispatch
    void on_slam(eng::Vec3 pos, double radius) override;
    void on_strike(eng::Vec3 center, double radius, const std::string& kind) override;
    // Every frame: a belly slide or dive breaks what the hero's last move touched.
    void check_slide_hits();
    // Objects the current dive has already hit (by instance id).
    std::set<eng::ObjectId> _dive_hit;
    bool _sliding() const;
    void _tick_dive_hits();

    void _exit_tree() override;
    // Takes the seam and the CD hooks back from the controller.
    void _unhook();

    // --- helpers shared by the rule files
    void _say(const std::string& text, double secs);
    void _log(const std::string& kind, const std::string& detail = "");
    void _play(const std::string& key, std::optional<eng::Vec3> at, float db);
    void _drops(eng::Vec3 at, int n);
    // The mission the world was entered with, or null.
    MapEntry _mission() const;
    void _tick_mute(double dt);
    void _tick_flash(double dt);
    void _tick_trials();
    void _tick_resets(double dt);
    void _wire_objects();
    void _count_sets();
    void _collect_quicksand();

    // --- Crate Dig trail, outfit powers, Guide tips and sky lines (world_rules_trail.cpp)
    static constexpr double TRAIL_EVERY = 0.12;  // seconds between notes
    static constexpr double NOTE_FLIGHT = 12.0;  // a note flies at most this far along its arc
    static constexpr double BEAM_EVERY = 0.4;
    static constexpr double BEAM_HEIGHT = 60.0;
    static constexpr double SKY_FADE = 0.4;
    static constexpr double SKY_AHEAD = 140.0;
    static constexpr double SKY_UP = 55.0;
    double _trail_t = 0.0;
    double _beam_t = 0.0;
    std::map<std::string, eng::WeakRef<eng::Node3D>> _beams;  // Marker id -> beam
    std::shared_ptr<eng::StandardMaterial3D> _beam_mat;
    double _idle = 0.0;
    std::string guide_text;
    std::vector<SkyLine> sky_lines;
    eng::WeakRef<eng::Label3D> _sky;
    // Where the Crate Dig trail may point: unowned tapes and entries still out, undug spots.
    std::vector<eng::Vec3> dig_targets() const;
    void _tick_dig(double dt);
    void _tick_powers(double dt);
    void _tick_guide(double dt);
    void _tick_sky();
    void _move_note(double k, eng::Node3D* note, eng::Vec3 from, eng::Vec3 mid, eng::Vec3 to);
    void _update_beams(const std::string& outfit);
    void _read_sky_lines();
};
