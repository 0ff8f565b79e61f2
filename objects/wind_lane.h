// A corridor of gusting wind along a map's "wind" path: answers how hard the wind blows at a
// point right now and draws streaks running down the lane while it blows.
#pragma once

#include "engine/scene/node3d.h"
#include "greybox/map_data.h"

#include <memory>
#include <vector>

namespace eng {
class MeshInstance3D;
class StandardMaterial3D;
}  // namespace eng

class WindLane : public eng::Node3D {
public:
    static constexpr double WIDTH = 9.0;   // full width; a point counts within half of it
    static constexpr double HEIGHT = 30.0;  // reach above the base height
    static constexpr double CYCLE = 6.0;    // one gust and its lull
    static constexpr int STREAKS = 24;
    static constexpr double PROBE_Y = 397.0;  // where the ground ray starts without a path `y`

    WindLane();
    const char* get_class() const override { return "WindLane"; }

    // A lane from a wind path (`name` "Wind", `pts` [[x, z], ...], `strength` 9) and the
    // height of the ground under its first point. The caller adds it to the world.
    static std::unique_ptr<WindLane> make(const MapEntry& path, double ground_y);
    // Where the caller's downward ground ray starts: the first point at the path's `y` + 3 m.
    static eng::Vec3 probe_from(const eng::Json& path);

    // 0..1: rises over 0.4 s, full until 2.5 s, gone by 2.9 s, still until the cycle restarts.
    double gust() const;
    // The wind velocity at a world point now (m/s, y always 0); the first near segment wins.
    eng::Vec3 wind_at(const eng::Vec3& p) const;
    // Length of the path in the ground plane.
    double length() const;

    MapEntry path;
    std::vector<eng::Vec2> pts;  // (x, z)
    double base_y = 0.0;
    double strength = 9.0;
    double boost = 1.0;
    double _t = 0.0;

    struct Streak {
        eng::MeshInstance3D* node = nullptr;
        double f = 0.0;       // start fraction along the path
        double side = 0.0;    // sideways offset, m
        double height = 0.0;  // above base_y, m
    };
    std::vector<Streak> _streaks;
    std::shared_ptr<eng::StandardMaterial3D> _mat;

    // Where a streak stands now.
    eng::Vec3 _streak_pos(const Streak& s) const;
    // The opacity the streaks share now.
    double _opacity() const;

    void _ready() override;
    void _process(double dt) override;
};
