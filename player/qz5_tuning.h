// The hero's feel in one record: every speed, time, size and camera constant of the move set.
// Plain data at its defaults; each hero holds its own copy and nothing edits it at run time.
#pragma once

#include <array>
#include <vector>

struct QZ5Tuning {
    // Size factor of the figure and of the move set's geometry.
    static constexpr double BODY = 1.44;
    // Speed factor; the same constant so one factor scales sizes and motion alike.
    static constexpr double MOTION = BODY;

    // ---- Body (the collision body; never scaled)
    double height = 1.8;
    double radius = 0.4;
    double crouch_height = 1.2;
    double floor_snap = 0.46;
    double floor_max_angle_deg = 60.0;

    // ---- Input
    double stick_deadzone = 0.2;  // kept for editors; the actions' own dead zone applies
    double stick_curve = 2.0;
    double jump_buffer = 0.2;
    double coyote = 0.14;

    // ---- Ground
    double run_speed = 7.5 * MOTION;
    double accel = 7.7 * MOTION;
    double accel_taper = 0.677;
    double stop_decel = 7.03 * MOTION;
    double brake_decel = 28.125 * MOTION;
    double brake_min_speed = 3.75 * MOTION;
    double overspeed_decel = 7.03 * MOTION;
    double land_keep = 0.92;
    double land_stop_decel = 60.0 * MOTION;
    double turn_rate_deg = 337.5;
    double turn_rate_slow_deg = 1080.0;
    double turn_slow_speed = 1.2 * MOTION;
    double slope_factor = 4.0 * MOTION;

    // ---- Skid and side flip
    double skid_angle_deg = 100.0;
    double skid_min_ratio = 0.5;
    double skid_decel = 28.125 * MOTION;
    double skid_max_time = 0.6;
    double skid_exit_speed = 1.875 * MOTION;
    double side_flip_up = 14.77 * MOTION;
    double side_flip_speed = 1.9 * MOTION;

    // ---- Air
    double gravity = 28.125 * MOTION;
    double terminal = 17.58 * MOTION;
    double long_jump_gravity = 14.06 * MOTION;
    double air_accel = 10.55 * MOTION;
    double air_drag = 2.46 * MOTION;
    double air_side_speed = 2.34 * MOTION;
    double air_max_speed = 7.5 * MOTION;
    double air_overspeed_decel = 7.03 * MOTION;
    double air_max_back = 3.75 * MOTION;
    double air_back_decel = 14.06 * MOTION;
    double air_steer_speed = 2.6 * MOTION;
    double air_steer_accel = 11.0 * MOTION;
    double air_brake = 6.0 * MOTION;
    double bounce_turn_deg = 150.0;
    double float_fall = 2.2 * MOTION;
    double jump_cut = 0.5;
    double jump_cut_min = 4.69 * MOTION;

    // ---- Jumps
    double launch_comp = 0.234 * MOTION;
    double long_launch_comp = 0.113 * MOTION;
    double jump_up = 10.08 * MOTION;
    double jump_speed_bonus = 0.25;
    double jump_forward_mult = 0.8;
    double chain_window = 0.25;
    double double_min_speed = 1.0 * MOTION;
    double double_up = 12.42 * MOTION;
    double triple_min_speed = 4.69 * MOTION;
    double triple_up = 16.41 * MOTION;
    double long_jump_up = 7.15 * MOTION;
    double long_jump_mult = 1.3;
    double long_jump_max = 9.0 * MOTION;
    double long_jump_min_speed = 2.34 * MOTION;
    double backflip_up = 14.77 * MOTION;
    double backflip_back = 3.75 * MOTION;
    double bounce_up = 18.0 * MOTION;
    double stomp_bounce_up = 10.5 * MOTION;

    // ---- Walls
    double wall_window = 1.6;
    double wall_kick_up = 14.77 * MOTION;
    double wall_kick_speed = 5.6 * MOTION;
    double wall_min_speed = 1.6 * MOTION;
    double wall_max_angle_deg = 65.0;
    double wall_slide_speed = 0.8 * MOTION;
    double wall_release_speed = 1.2 * MOTION;
    double bonk_speed = 8.9 * MOTION;
    double bonk_back = 2.4 * MOTION;
    double bonk_up = 1.5 * MOTION;

    // ---- Ledges
    double ledge_vault_max = 0.1 * BODY;
    double ledge_min = 0.78 * BODY;
    double ledge_max = 1.6 * BODY;
    double ledge_hang_drop = 1.0 * BODY;
    double ledge_climb_time = 0.42;
    double ledge_climb_fast_time = 0.26;
    double ledge_regrab_cooldown = 0.35;
    double ledge_hang_delay = 0.33;

    // ---- Bass Drop
    double slam_spin_time = 0.5;
    double slam_rise_up = 5.16 * MOTION;
    double slam_rise_time = 0.333;
    double slam_drop_speed = 11.72 * MOTION;
    double slam_land_time = 0.32;
    double slam_jump_after = 0.12;
    double slam_radius = 1.6 * BODY;

    // ---- Dive and belly slide
    double dive_boost = 3.52 * MOTION;
    double dive_max = 11.25 * MOTION;
    double dive_min_speed = 6.8 * MOTION;
    double dive_min_speed_air = 6.56 * MOTION;
    double dive_hop = 4.9 * MOTION;
    double slide_friction = 7.5 * MOTION;
    double slide_stop_speed = 1.875 * MOTION;
    double slide_turn_deg = 90.0;
    double rollout_up = 7.27 * MOTION;
    double getup_time = 0.3;

    // ---- Attacks
    double punch_time = 0.467;
    double punch2_time = 0.533;
    double kick_time = 0.867;
    double punch_strike = 0.133;
    double punch2_strike = 0.1;
    double hit_from = 0.067;
    double hit_to = 0.167;
    double kick_hit_to = 0.267;
    // Forward speed of a combo step, one entry per thirtieth of a second.
    std::array<float, 8> lunge{2.344f, 1.641f, 1.172f, 0.703f, 0.469f, 0.234f, 0.234f, 0.0f};
    double jump_kick_time = 0.4;
    double jump_kick_hit_to = 0.25;
    double jump_kick_up = 4.9 * MOTION;
    double hit_reach = 0.9 * BODY;

    // ---- Crouch and Crate Dig
    double crouch_speed = 1.6 * MOTION;
    double crouch_slide_decel = 9.0 * MOTION;
    double crouch_slide_min = 3.0 * MOTION;
    double dig_speed = 1.6 * MOTION;
    double dig_radius = 40.0;  // kept for editors; the world rules own the dig reach

    // ---- Poles
    double climb_up = 1.9 * MOTION;
    double climb_down = 3.6 * MOTION;
    double climb_orbit_deg = 140.0;
    double pole_jump_up = 14.77 * MOTION;
    double pole_jump_speed = 5.6 * MOTION;
    double pole_regrab = 0.4;

    // ---- Damage
    double knockback = 3.75 * MOTION;
    double knockback_up = 6.5 * MOTION;
    double hurt_time = 0.8;
    double invulnerable = 1.0;

    // ---- Camera
    double cam_distance = 4.3 * BODY;
    double cam_min_distance = 1.1 * BODY;  // kept for editors; the spring arm decides
    double cam_pitch_deg = -17.0;
    double cam_min_pitch_deg = -70.0;
    double cam_max_pitch_deg = 42.0;
    double cam_fov = 62.0;
    double cam_follow_delay = 0.9;
    double cam_follow_rate = 1.6;
    double cam_stick_yaw_deg = 150.0;
    double cam_stick_pitch_deg = 95.0;
    double cam_height = 0.9 * BODY;

    // ---- Fixed rules of the move set. These belong to the type, not to the record: they are the
    // geometry of the ledge and pole probes and the hit spheres, which the level kit is built
    // around, so no editor shows them and no record can change them.
    // Walls: contacts tilted more than this (up or down) are floor or ceiling, not wall.
    static constexpr double WALL_NORMAL_MAX_UP = 0.3;
    static constexpr double BONK_MAX_ANGLE_DEG = 30.0;
    // A clinging hero presses into the wall so the contact is reported every tick.
    static constexpr double WALL_PUSH = 0.6;
    // Ledges: the probe goes this far into the wall at the contact.
    static constexpr double LEDGE_PROBE_IN = 0.35;
    static constexpr double LEDGE_TOP_ABOVE_MAX = 0.3;  // top ray starts this far above ledge_max
    static constexpr double LEDGE_TOP_END = 0.05;       // ... and ends this far above the feet
    static constexpr double LEDGE_TOP_UP = 0.7;         // least upward part of a walkable top
    static constexpr double LEDGE_EDGE_OUT = 0.1;       // edge ray starts this far out of the face
    static constexpr double LEDGE_EDGE_ABOVE = 0.3;     // ... at this height above the top
    static constexpr double LEDGE_HEAD_FROM = 0.05;
    static constexpr double LEDGE_HEADROOM = 0.9;       // x height: free space above the top
    static constexpr double LEDGE_STAND_ABOVE = 0.02;
    static constexpr double LEDGE_STAND_IN = 0.1;       // + radius, beyond the probe
    static constexpr double LEDGE_VAULT_MIN = 0.05;
    static constexpr double LEDGE_HANG_GAP = 0.02;      // + radius, out from the face
    static constexpr double HANG_STICK = 0.3;           // stick push toward / away from the wall
    static constexpr double CLIMB_RISE_RATE = 1.6;      // the rise takes the first 1 / 1.6 of a climb
    // Poles.
    static constexpr double POLE_REACH = 0.45;          // + radius, from the axis
    static constexpr double POLE_MID = 0.5;             // x height: the body's middle
    static constexpr double POLE_TOP_BELOW = 0.8;       // x height: highest hold below the top
    static constexpr double POLE_HOLD_GAP = 0.18;       // + radius, feet from the axis
    static constexpr double POLE_STICK = 0.2;
    static constexpr double POLE_END_TOL = 0.01;
    static constexpr double POLE_TOP_HOLD = 0.18;       // s of stick up at the top before the leap
    static constexpr double POLE_LEAP_UP = 0.9;         // x pole_jump_up
    static constexpr double POLE_LEAP_SPEED = 0.35;     // x pole_jump_speed
    static constexpr double POLE_CENTRED = 0.01;
    // Attacks: hit spheres from the feet; radii are x BODY.
    static constexpr double PUNCH_HIT_UP = 0.55;        // x height
    static constexpr double PUNCH_HIT_RADIUS = 0.6;
    static constexpr double KICK_CHAIN = 0.2;           // the kick's chain point (it has no next step)
    static constexpr double LUNGE_RATE = 30.0;          // lunge entries per second
    static constexpr double JUMP_KICK_HIT_UP = 0.5;     // x height
    static constexpr double JUMP_KICK_HIT_RADIUS = 0.7;
    static constexpr double DIVE_HIT_AHEAD = 0.7;       // m, not scaled
    static constexpr double DIVE_HIT_UP = 0.4;          // x height
    static constexpr double DIVE_HIT_RADIUS = 0.9;
    static constexpr double DIVE_STRIKE_EVERY = 0.05;
    static constexpr double SLIDE_STRIKE_RATIO = 1.5;   // x slide_stop_speed: a slide still strikes
    static constexpr double SLIDE_STEER_STICK = 0.05;
    // Bounces.
    static constexpr double SLAM_BOUNCE_MULT = 1.25;    // x bounce_up, whatever the pad's factor
    static constexpr double STOMP_HELD_MULT = 1.25;     // x stomp_bounce_up with Jump held
    static constexpr double HURT_FACE_MIN = 0.01;       // m: closer hits leave the facing alone

    // One real field as an editor shows it: its group label, its name and where it lives.
    struct Field {
        const char* group;
        const char* name;
        double QZ5Tuning::*member;
    };
    // Every real field in group order (the lunge list is the one field not listed).
    static const std::vector<Field>& fields();
    // The group labels, in order.
    static const std::vector<const char*>& groups();
};
