// The arithmetic of CDs: trail places, burst landings, cell keys and the chain pitch.
#include "greybox/cd_drops.h"

#include "engine/io/json.h"

#include <algorithm>
#include <cmath>
#include <numbers>

std::string CdKey::text() const { return std::to_string(x) + "," + std::to_string(y) + "," + std::to_string(z); }

CdKey CdDrops::key(const eng::Vec3& p) {
    // std::llround rounds halves away from zero, as the cells are cut.
    return {std::llround(2.0 * double(p.x)), std::llround(double(p.y) / 3.0), std::llround(2.0 * double(p.z))};
}

std::vector<std::pair<double, double>> CdDrops::trail(const std::vector<std::pair<double, double>>& pts) {
    std::vector<std::pair<double, double>> out;
    if (pts.empty()) return out;
    for (size_t s = 0; s + 1 < pts.size(); ++s) {
        const auto [ax, az] = pts[s];
        const auto [bx, bz] = pts[s + 1];
        const double len = std::hypot(bx - ax, bz - az);
        // The map's values are clamped; the cap keeps a long trail from flooding the world all the same.
        const int n = int(std::clamp(std::floor(len / DROP_SPACING), 1.0, double(MAX_TRAIL)));
        for (int k = 0; k < n; ++k) {
            const double t = double(k) / n;
            out.emplace_back(ax + (bx - ax) * t, az + (bz - az) * t);
            if (out.size() >= MAX_TRAIL) return out;
        }
    }
    out.push_back(pts.back());
    return out;
}

std::vector<std::pair<double, double>> CdDrops::path_points(const eng::Json& path) {
    std::vector<std::pair<double, double>> out;
    if (!path.is_object() || !path.contains("pts") || !path["pts"].is_array()) return out;
    for (const eng::Json& p : path["pts"]) {
        if (!p.is_array() || p.size() < 2 || !p[0].is_number() || !p[1].is_number()) continue;
        const double x = p[0].get<double>(), z = p[1].get<double>();
        if (std::isfinite(x) && std::isfinite(z)) out.emplace_back(x, z);
    }
    return out;
}

eng::Vec3 CdDrops::burst_offset(int i, int n) {
    const double angle = 2.0 * std::numbers::pi * i / std::max(n, 1);
    return {float(BURST_RADIUS * std::cos(angle)), 0.0f, float(BURST_RADIUS * std::sin(angle))};
}

int CdDrops::next_chain(int chain, int64_t last_ms, int64_t now_ms) {
    return now_ms - last_ms < CHAIN_GAP_MS ? chain + 1 : 0;
}

double CdDrops::chain_pitch(int chain) { return 1.0 + CHAIN_STEP * std::min(std::max(chain, 0), CHAIN_TOP); }
