// A kinematic character moved by move_and_slide(): recovery out of penetration, platform
// carry, swept slides, floor / wall / ceiling classification, stop on slope and floor snap.
#pragma once

#include "engine/physics/physics_body3d.h"
#include "engine/physics/physics_space.h"

#include <vector>

namespace eng {

// One contact of the last move, in the order the move met them.
struct KinematicCollision3D {
    Vec3 position{0.0f};  // on the other body
    Vec3 normal{0.0f};    // out of the other body
    Vec3 travel{0.0f};    // motion made before this contact
    Vec3 remainder{0.0f};
    RID collider_id = 0;
    int collider_shape = -1;

    Vec3 get_position() const { return position; }
    Vec3 get_normal() const { return normal; }
    Vec3 get_travel() const { return travel; }
    Vec3 get_remainder() const { return remainder; }
    RID get_collider_rid() const { return collider_id; }
    int get_collider_shape_index() const { return collider_shape; }
    // Null once the other body is freed.
    CollisionObject3D* get_collider() const;
    float get_angle(const Vec3& up = {0, 1, 0}) const;
};

class CharacterBody3D : public PhysicsBody3D {
public:
    CharacterBody3D() = default;
    explicit CharacterBody3D(std::string name) { set_name(name); }
    const char* get_class() const override { return "CharacterBody3D"; }

    // --- motion parameters
    Vec3 velocity{0.0f};
    Vec3 up_direction{0, 1, 0};
    float floor_max_angle = deg_to_rad(60.0f);  // radians; floor when n.up >= cos of it
    bool floor_stop_on_slope = true;            // no sliding down a floor when moving straight down
    float floor_snap_length = 0.1f;
    int max_slides = 6;
    float safe_margin = 0.001f;  // the gap kept from what the body slides against
    int recovery_passes = 4;

    void set_velocity(const Vec3& v) { velocity = v; }
    Vec3 get_velocity() const { return velocity; }
    void set_up_direction(const Vec3& u) { up_direction = u; }
    Vec3 get_up_direction() const { return up_direction; }
    void set_floor_max_angle(float radians) { floor_max_angle = radians; }
    float get_floor_max_angle() const { return floor_max_angle; }
    void set_floor_stop_on_slope_enabled(bool on) { floor_stop_on_slope = on; }
    bool is_floor_stop_on_slope_enabled() const { return floor_stop_on_slope; }
    void set_floor_snap_length(float l) { floor_snap_length = l; }
    float get_floor_snap_length() const { return floor_snap_length; }
    void set_max_slides(int n) { max_slides = n; }
    int get_max_slides() const { return max_slides; }

    // Moves by velocity over one physics tick (the tree's tick length), sliding along what it
    // meets; velocity becomes the velocity after sliding. True when anything was touched.
    bool move_and_slide();
    bool move_and_slide(double delta);
    // Moves by `motion` until the first contact (or only tests, with test_only). Leaves the
    // floor / wall / ceiling state alone.
    bool move_and_collide(const Vec3& motion, KinematicCollision3D* collision = nullptr, bool test_only = false);

    // --- state after the last move_and_slide; unchanged until the next one
    bool is_on_floor() const { return _on_floor; }
    bool is_on_floor_only() const { return _on_floor && !_on_wall && !_on_ceiling; }
    bool is_on_wall() const { return _on_wall; }
    bool is_on_wall_only() const { return _on_wall && !_on_floor && !_on_ceiling; }
    bool is_on_ceiling() const { return _on_ceiling; }
    bool is_on_ceiling_only() const { return _on_ceiling && !_on_floor && !_on_wall; }
    Vec3 get_floor_normal() const { return _floor_normal; }
    Vec3 get_wall_normal() const { return _wall_normal; }
    float get_floor_angle(const Vec3& up = {0, 1, 0}) const;
    // The carry of the moving floor in the last move, per second.
    Vec3 get_platform_velocity() const { return _platform_velocity; }
    Vec3 get_last_motion() const { return _last_motion; }
    Vec3 get_position_delta() const { return _position_delta; }
    Vec3 get_real_velocity() const { return _real_velocity; }
    int get_slide_collision_count() const { return (int)_collisions.size(); }
    // An empty contact for an index out of range.
    const KinematicCollision3D& get_slide_collision(int i) const;
    const KinematicCollision3D* get_last_slide_collision() const {
        return _collisions.empty() ? nullptr : &_collisions.back();
    }

    bool _on_floor = false, _on_wall = false, _on_ceiling = false;
    Vec3 _floor_normal{0.0f}, _wall_normal{0.0f}, _ceiling_normal{0.0f};
    std::vector<KinematicCollision3D> _collisions;
    // The moving floor of the last move and its place at the end of that move.
    RID _platform_id = 0;
    Transform3D _platform_xform;
    Vec3 _platform_velocity{0.0f};
    Vec3 _last_motion{0.0f}, _position_delta{0.0f}, _real_velocity{0.0f};

private:
    enum Kind { FLOOR, WALL, CEILING };
    Kind _classify(const Vec3& n, const Vec3& up) const;
    QueryFilter _filter(RID also_exclude = 0) const;
    bool _sweep(PhysicsSpace& sp, const Vec3& pos, const Vec3& motion, PhysicsSpace::SweepHit& hit,
                RID also_exclude = 0) const;
    // Sweeps `motion` and says how far the body may go (keeping the safe margin).
    bool _advance(PhysicsSpace& sp, const Vec3& pos, const Vec3& motion, PhysicsSpace::SweepHit& hit, float& go,
                  RID also_exclude = 0) const;
    void _recover(PhysicsSpace& sp, Vec3& pos);
    // A floor within a hair of the body, found without moving (a crease the push cannot reach into).
    bool _rest_floor(PhysicsSpace& sp, const Vec3& pos, const Vec3& up, KinematicCollision3D& out);
    // The snap: down by up to the snap length, rolling off an edge on the way; moves pos.
    bool _snap(PhysicsSpace& sp, Vec3& pos, const Vec3& up, KinematicCollision3D& out);
    void _place_bt(const Vec3& pos);
    // What the current move may meet, gathered at its start (invalid outside a move).
    PhysicsSpace::Nearby _near;
    void _note_floor(const KinematicCollision3D& c);
};

}  // namespace eng
