// The arithmetic of CDs, apart from any scene: where a trail lays its CDs, where a burst
// lands them, the key that names a CD's cell of space, and the pitch of a pickup chain.
#pragma once

#include "engine/scene/math.h"
#include "engine/scene/variant.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// A CD's cell: 0.5 m across (x and z) and 3 m high. CDs in one cell share a key.
struct CdKey {
    int64_t x = 0, y = 0, z = 0;
    bool operator==(const CdKey&) const = default;
    // "x,y,z": the form the taken-CD dictionary and the resume record store.
    std::string text() const;
};

class CdDrops {
public:
    CdDrops() = delete;

    static constexpr double DROP_SPACING = 2.5;  // largest gap between CDs of a trail, m
    static constexpr size_t MAX_TRAIL = 300;     // CDs of one trail at most
    static constexpr double PICKUP_RADIUS = 0.7;
    static constexpr double LIFT = 0.9;           // a CD floats this far above the ground
    static constexpr double PATH_Y = 397.0;       // a path's `y` when it has none
    static constexpr double PROBE_ABOVE = 3.0;    // a trail's probe starts this far above `y`
    static constexpr double PROBE_FLOOR = -120.0;
    static constexpr double BURST_RADIUS = 1.6;
    static constexpr double BURST_PROBE_ABOVE = 2.0;
    static constexpr double BURST_TIME = 0.4;
    static constexpr int64_t CHAIN_GAP_MS = 900;  // a quicker pickup keeps the chain going
    static constexpr int CHAIN_TOP = 10;
    static constexpr double CHAIN_STEP = 0.06;
    static constexpr float SOUND_DB = -7.0f;
    static inline const std::string SOUND = "acorn_collect";

    static CdKey key(const eng::Vec3& position);

    // The (x, z) places of a trail through `pts`: each segment laid from its start in equal
    // steps no longer than DROP_SPACING, the last point once more at the end.
    static std::vector<std::pair<double, double>> trail(const std::vector<std::pair<double, double>>& pts);
    // A path's [x, z] points; malformed entries are skipped.
    static std::vector<std::pair<double, double>> path_points(const eng::Json& path);

    // Where CD i of a burst of n lands, relative to the burst's point (height 0).
    static eng::Vec3 burst_offset(int i, int n);

    // The chain after a pickup at `now_ms` when the last one was at `last_ms`.
    static int next_chain(int chain, int64_t last_ms, int64_t now_ms);
    static double chain_pitch(int chain);
};
