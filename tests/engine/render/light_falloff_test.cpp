// Point and spot lights on a floor seen from straight above, with no sun, ambient or
// specular: a pixel's colour is the light's radiance times the cosine, checked against the
// falloff formula. Decays of 0, 1 and 2 take a path without pow and the others pow, spot cones
// with an angle attenuation of 1 one without pow; a world holding both kinds takes both. One
// instanced draw lights each instance by its own lights: those near it, on its layers.
#include "gl_fixture.h"
#include "top_view.h"

#include "engine/render/camera_3d.h"
#include "engine/render/environment.h"
#include "engine/render/light_3d.h"
#include "engine/render/material.h"
#include "engine/render/mesh_instance_3d.h"
#include "engine/render/primitive_mesh.h"
#include "engine/scene/scene_tree.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

using namespace eng;
using eng::test::GLTest;

namespace {

constexpr int W = 96, H = 64;
constexpr float PX_PER_M = 8.0f;

float to_srgb(float l) { return l <= 0.0031308f ? l * 12.92f : 1.055f * std::pow(l, 1 / 2.4f) - 0.055f; }

struct Lamp {
    float x, z, height;
    float energy;
    float decay;
    float range;
    float cone = 0;      // spot half angle in degrees; 0 for an omni light
    float cone_att = 1;  // spot angle attenuation
    uint32_t mask = 0xFFFFFFFFu;
};

// The renderer's falloff at floor point (px, pz), times the cosine on the floor.
float expected(const Lamp& l, float px, float pz) {
    const Vec3 to_light(l.x - px, l.height, l.z - pz);
    const float dist = glm::length(to_light);
    if (dist >= l.range) return 0.0f;
    float nd = std::pow(dist / l.range, 4.0f);
    nd = std::max(1.0f - nd, 0.0f);
    float att = nd * nd * std::pow(std::max(dist, 1e-4f), -l.decay);
    if (l.cone > 0) {
        const float c = l.height / dist;  // the cone points straight down
        const float scos = std::cos(l.cone * 3.14159265f / 180.0f);
        if (c < scos) return 0.0f;
        const float rim = std::clamp((c - scos) / (1.0f - scos), 0.0f, 1.0f);
        att *= 1.0f - std::pow(1.0f - rim, l.cone_att);
    }
    return l.energy * att * (l.height / dist);
}

struct Case {
    std::string name;
    std::vector<Lamp> lamps;
    std::vector<Vec2> probes;  // floor points (x, z)
    bool halves = false;       // the floor as two instances of one mesh, split at x = 0
    bool left_on_layer_2 = false;
};

// Small lamps on a 2 x 3 grid in each half, none reaching the other half.
std::vector<Lamp> six_a_side() {
    std::vector<Lamp> lamps;
    for (float x : {-5.0f, -2.0f, 2.0f, 5.0f})
        for (float z : {-2.5f, 0.0f, 2.5f}) lamps.push_back({x, z, 0.8f, 1.0f, 1.0f, 1.2f});
    return lamps;
}

}  // namespace

TEST_F(GLTest, PointAndSpotLightsFallOffAsTheirDecayAndConeSay) {
    const std::vector<Case> cases = {
        {"decay 1", {{0, 0, 2, 1.5f, 1.0f, 8}}, {{0, 0}, {1.5f, 0}, {3, 1}}},
        {"decay 2", {{0, 0, 2, 3.0f, 2.0f, 8}}, {{0, 0}, {1.5f, 0}, {3, 1}}},
        {"decay 0 and beyond the range", {{0, 0, 2, 0.5f, 0.0f, 4}}, {{0, 0}, {2, 0}, {4.5f, 0}}},
        {"decay 1.3 takes pow", {{0, 0, 2, 2.0f, 1.3f, 8}}, {{0, 0}, {1.5f, 0}, {3, 1}}},
        {"a world with decays 1 and 1.3 side by side", {{-3, 0, 2, 1.5f, 1.0f, 3}, {3, 0, 2, 2.0f, 1.3f, 3}}, {{-3, 0}, {-2, 1}, {3, 0}, {2, -1}}},
        {"a spot cone with angle attenuation 1", {{0, 0, 2, 2.0f, 1.0f, 8, 40}}, {{0, 0}, {1, 0}, {1.5f, 0}, {2.5f, 0}}},
        {"a spot cone with angle attenuation 2", {{0, 0, 2, 2.0f, 1.0f, 8, 40, 2.0f}}, {{0, 0}, {1, 0}, {1.5f, 0}, {2.5f, 0}}},
        {"one draw whose two halves meet one light each", {{-3, 0, 2, 1.5f, 1.0f, 3}, {3, 0, 2, 2.0f, 2.0f, 3}}, {{-3, 0}, {-2, 1}, {3, 0}, {2, -1}}, true},
        {"one draw whose two halves meet the same two lights", {{-1, 0, 2, 1.5f, 1.0f, 4}, {1, 0, 2, 2.0f, 2.0f, 4}}, {{-1, 0}, {-2, 1}, {1, 0}, {2, -1}}, true},
        {"one draw whose two halves meet six lights each, more than the slots between them", six_a_side(), {{-5, -2.5f}, {-2, 0}, {-4.5f, 2.5f}, {2, 0}, {5, 2.5f}, {2.5f, -2.5f}}, true},
        {"one draw whose halves lie on layers a light tells apart",
         {{0, 0, 2, 1.5f, 1.0f, 5, 0, 1, 1u}, {-3, 0, 2, 1.0f, 1.0f, 2}}, {{-1, 0}, {-3, 1}, {1, 0}, {2, -1}}, true, true},
        // Each lamp lights the floor where it reaches, not only the nearest few to the floor.
        {"one floor under twelve lamps, more than an object's slots", six_a_side(), {{-5, -2.5f}, {-2, 0}, {-4.5f, 2.5f}, {2, 0}, {5, 2.5f}, {2.5f, -2.5f}}},
        {"one floor under three lamps and one that leaves its layer out",
         {{0, 0, 2, 3.0f, 1.0f, 3, 0, 1, 2u}, {-2, 0, 2, 1.0f, 1.0f, 3}, {2, 0, 2, 1.0f, 1.0f, 3}, {0, 2, 2, 1.0f, 1.0f, 3}},
         {{0, 0}, {-1, 0}, {1, 1}, {0, 2}, {-2, 0.5f}}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        eng::test::TopView view(H / PX_PER_M, 6.0f);
        Node3D* root = view.root;
        auto mat = std::make_shared<StandardMaterial3D>(Color(1, 1, 1));
        mat->roughness = 1.0f;
        if (c.halves) {
            r->static_batching = false;  // else the halves merge into one
            auto half = std::make_shared<PlaneMesh>(Vec2(10.0f, 20.0f));
            for (float x : {-5.0f, 5.0f}) {
                auto* floor = root->add<MeshInstance3D>(half);
                floor->material_override = mat;
                floor->set_position({x, 0, 0});
                if (x < 0 && c.left_on_layer_2) floor->layers = 2;
            }
        } else {
            auto* floor = root->add<MeshInstance3D>(std::make_shared<PlaneMesh>(Vec2(20.0f)));
            floor->material_override = mat;
        }
        for (const Lamp& l : c.lamps) {
            Light3D* light;
            if (l.cone > 0) {
                auto* s = root->add<SpotLight3D>();
                s->spot_range = l.range;
                s->spot_attenuation = l.decay;
                s->spot_angle = l.cone;
                s->spot_angle_attenuation = l.cone_att;
                s->set_rotation_degrees({-90, 0, 0});  // its -z points down
                light = s;
            } else {
                auto* o = root->add<OmniLight3D>();
                o->omni_range = l.range;
                o->omni_attenuation = l.decay;
                light = o;
            }
            light->light_energy = l.energy;
            light->light_cull_mask = l.mask;
            light->light_specular = 0.0f;
            light->set_position({l.x, l.height, l.z});
        }

        r->render(view.tree, W, H);
        auto img = r->capture_frame();
        ASSERT_TRUE(img);
        for (const Vec2& p : c.probes) {
            const int px = int(W / 2 + p.x * PX_PER_M), py = int(H / 2 + p.y * PX_PER_M);
            // The floor point at the pixel's centre.
            const float x = (px + 0.5f - W / 2) / PX_PER_M, z = (py + 0.5f - H / 2) / PX_PER_M;
            float want = 0.0f;
            const uint32_t layer = c.left_on_layer_2 && x < 0 ? 2u : 1u;
            for (const Lamp& l : c.lamps)
                if (l.mask & layer) want += expected(l, x, z);
            want = to_srgb(std::min(want, 1.0f));
            const Color got = img->get_pixel(px, py);
            SCOPED_TRACE("at x " + std::to_string(p.x) + " z " + std::to_string(p.y));
            EXPECT_NEAR(got.r, want, 0.02f);
            EXPECT_NEAR(got.b, want, 0.02f);
        }
    }
}
