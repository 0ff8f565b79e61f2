// Bakes the shade of each dressed map from its own grey box: builds the map as the game does
// (headless, no window), casts a ray straight down through the physics layer at every half
// metre to get the height of whatever stands there, then darkens each point by how much of
// its sky the surrounding geometry hides (rays marched over that height field in sixteen
// directions). Writes assets/art/bake/<map>_ao.png (white, the shade in its alpha) and the
// JSON of the rectangle it covers.
//   bake_gen <data folder> <map id>...
#include "engine/io/json.h"
#include "engine/io/paths.h"
#include "engine/io/png.h"
#include "engine/physics/physics_space.h"
#include "engine/physics/static_body3d.h"
#include "engine/scene/scene_tree.h"
#include "greybox/greybox_builder.h"
#include "greybox/greybox_main.h"
#include "greybox/map_data.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr double RES = 0.5;     // metres per pixel
constexpr double MARGIN = 8.0;  // around what the map covers
constexpr int DIRS = 16;
constexpr double REACH = 12.0;  // how far a wall still shades

struct IdleMain : GreyboxMain {
    void _ready() override {}
};

struct Extent {
    double x0 = 0, z0 = 0, x1 = 0, z1 = 0, ymin = 0, ymax = 0;
};

// The map's bounds when it has them, else what its areas and blocks cover; heights from its
// lowest area to its highest block top.
Extent extent_of(const Map& m) {
    Extent e{1e9, 1e9, -1e9, -1e9, 0.0, 4.0};
    auto grow = [&](const PlanarRect& r) {
        e.x0 = std::min(e.x0, r.x), e.z0 = std::min(e.z0, r.z);
        e.x1 = std::max(e.x1, r.end_x()), e.z1 = std::max(e.z1, r.end_z());
    };
    for (const MapEntry& a : m.areas) {
        if (MapData::has(*a, "rect")) grow(MapData::rect_of(*a));
        e.ymin = std::min(e.ymin, MapData::num(*a, "y", 0.0));
    }
    for (const MapEntry& b : m.blocks) {
        if (MapData::has(*b, "rect")) grow(MapData::rect_of(*b));
        e.ymax = std::max(e.ymax, MapData::num(*b, "y", 0.0) + MapData::num(*b, "h", 0.0));
    }
    const eng::Json& bounds = m.get("bounds");
    if (bounds.is_array() && bounds.size() >= 4) {
        e.x0 = bounds[0].get<double>(), e.z0 = bounds[1].get<double>();
        e.x1 = bounds[2].get<double>(), e.z1 = bounds[3].get<double>();
    }
    if (e.x0 > e.x1) e = {-50, -50, 50, 50, e.ymin, e.ymax};
    e.x0 = std::floor(e.x0 - MARGIN), e.z0 = std::floor(e.z0 - MARGIN);
    e.x1 = std::ceil(e.x1 + MARGIN), e.z1 = std::ceil(e.z1 + MARGIN);
    e.ymin = std::floor(e.ymin - 1.0), e.ymax = std::ceil(e.ymax + 2.0);
    return e;
}

// The height of the first solid, unmoving surface below each pixel's centre.
std::vector<float> heights(GreyboxMain* main, const Extent& e, int nx, int nz) {
    std::vector<float> h(size_t(nx) * nz, float(e.ymin));
    eng::PhysicsSpace* space = eng::PhysicsSpace::of(main);
    if (!space) return h;
    for (int j = 0; j < nz; ++j)
        for (int i = 0; i < nx; ++i) {
            eng::RayQuery q;
            const float x = float(e.x0 + (i + 0.5) * RES), z = float(e.z0 + (j + 0.5) * RES);
            q.from = {x, float(e.ymax + 5.0), z};
            q.to = {x, float(e.ymin - 5.0), z};
            // Moving platforms are skipped: their shade would stay where they started.
            for (int tries = 0; tries < 6; ++tries) {
                eng::RayResult r = space->intersect_ray(q);
                if (!r) break;
                if (dynamic_cast<eng::StaticBody3D*>(r.collider)) {
                    h[size_t(j) * nx + i] = r.position.y;
                    break;
                }
                q.exclude.push_back(r.collider_id);
            }
        }
    return h;
}

// Sky hidden at each point: the mean, over the directions, of the sine of the highest angle
// at which the height field rises above it within reach.
std::vector<float> occlusion(const std::vector<float>& h, int nx, int nz) {
    std::vector<float> occ(h.size(), 0.0f);
    const int steps = int(REACH / RES);
    for (int j = 0; j < nz; ++j)
        for (int i = 0; i < nx; ++i) {
            const float h0 = h[size_t(j) * nx + i];
            double sum = 0.0;
            for (int d = 0; d < DIRS; ++d) {
                const double a = 2.0 * M_PI * d / DIRS, dx = std::cos(a), dz = std::sin(a);
                double best = 0.0;
                for (int s = 1; s <= steps; ++s) {
                    const int x = i + int(std::lround(dx * s)), z = j + int(std::lround(dz * s));
                    if (x < 0 || z < 0 || x >= nx || z >= nz) break;
                    const double rise = h[size_t(z) * nx + x] - h0, dist = s * RES;
                    if (rise > 0.0) best = std::max(best, rise / std::sqrt(rise * rise + dist * dist));
                }
                sum += best;
            }
            occ[size_t(j) * nx + i] = float(sum / DIRS);
        }
    return occ;
}

bool bake(const std::string& id, const std::filesystem::path& out) {
    Map data = MapData::load_map(id);
    if (!data.valid()) return false;
    eng::SceneTree tree;
    auto* main = new IdleMain();
    tree.set_current_scene(main);
    main->map_id = id;
    main->data = data;
    main->_environment();
    main->builder = std::make_unique<GreyboxBuilder>(main);
    main->builder->build(main->data);
    const Extent e = extent_of(data);
    const int nx = int(std::ceil((e.x1 - e.x0) / RES)), nz = int(std::ceil((e.z1 - e.z0) / RES));
    const std::vector<float> h = heights(main, e, nx, nz);
    const std::vector<float> occ = occlusion(h, nx, nz);
    tree.set_current_scene(nullptr);

    std::vector<uint8_t> px(size_t(nx) * nz * 4, 255);
    for (size_t k = 0; k < occ.size(); ++k) {
        // Soft at first, so open ground stays clear; deep corners at most 85 %.
        const float a = std::clamp(std::pow(occ[k] * 1.6f, 1.2f), 0.0f, 0.85f);
        px[k * 4 + 3] = uint8_t(std::lround(a * 255.0f));
    }
    std::filesystem::create_directories(out);
    if (!eng::write_png(out / (id + "_ao.png"), nx, nz, px.data())) return false;
    eng::Json j = {{"x0", e.x0}, {"z0", e.z0}, {"w", nx * RES}, {"d", nz * RES}, {"ymin", e.ymin}, {"ymax", e.ymax}};
    return eng::write_json_file(out / (id + "_ao.json"), j, "\t");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: bake_gen <data folder> <map id>...\n");
        return 2;
    }
    eng::set_data_dir(argv[1]);
    MapData::set_data_root(argv[1]);
    const std::filesystem::path out = std::filesystem::path(argv[1]) / "assets/art/bake";
    int failed = 0;
    for (int i = 2; i < argc; ++i)
        if (!bake(argv[i], out)) {
            std::fprintf(stderr, "bake_gen: could not bake %s\n", argv[i]);
            ++failed;
        }
    return failed ? 1 : 0;
}
