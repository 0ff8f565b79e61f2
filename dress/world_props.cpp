// Theme materials, beat trim, batches, free spots, themed tree kinds and ride looks.
#include "dress/world_props.h"

#include "dress/dress_kit.h"
#include "dress/dress_world.h"
#include "dress/world_dresser.h"
#include "engine/io/random_number_generator.h"
#include "engine/render/label_3d.h"
#include "engine/render/mesh_instance_3d.h"
#include "engine/render/multi_mesh.h"
#include "engine/scene/node3d.h"

#include <algorithm>
#include <cmath>

using namespace eng;

namespace {

// Supplies materials, placements and ready-built node groups for decorating a map. Materials go
// through cached(), so repeated requests under one key share one object in WorldProps::_m until
// clear_caches() empties it. _spots() picks ground points and records them in the dresser, and
// _xf() can turn such points into transforms. tree_batch() expands one transform per tree into
// lists of parts, which batch() makes into instanced nodes, while ride_look() assembles separate
// parts around the centre of a box. Random choices advance the generator the caller hands in, so
// the order of calls affects the result.
constexpr float PI_F = float(M_PI);
Color hex(const char* h) { return Color::html(h); }

// t64 decides whether the painted version can be used. Otherwise the ready-made fallback comes
// back as it is, and tint and tile have no effect.
Ref<Material> painted_or(const char* tex, const Color& tint, double tile, const Ref<Material>& plain) {
    if (DressKit::t64(tex)) return DressKit::painted(tex, tint, tile);
    return plain;
}

// A theme material under its key, made on the first request.
template <class F>
Ref<Material> cached(const std::string& key, F make) {
    // The result is shared by every holder of that key, so changing it later changes all of them.
    // The maker runs just on a miss, so whatever it captures has to be part of the key, as the
    // phase is in beat_mat().
    auto it = WorldProps::_m.find(key);
    if (it != WorldProps::_m.end()) return it->second;
    Ref<Material> m = make();
    WorldProps::_m[key] = m;
    return m;
}

// A triplanar material in the object's own space with an optional normal map from the kit.
Ref<StandardMaterial3D> surface(const Color& albedo, float rough, const char* normal, float strength, float repeats) {
    auto m = std::make_shared<StandardMaterial3D>(albedo);
    m->roughness = rough;
    // A missing normal map is not an error: the surface keeps its colour and roughness, and the
    // triplanar settings below still apply.
    if (auto n = DressKit::tex(normal, "normal")) {
        m->normal_enabled = true;
        m->normal_texture = n;
        m->normal_scale = strength;
    }
    m->uv1_triplanar = true;
    m->uv1_scale = Vec3(repeats);
    return m;
}

Transform3D local(const Mat3& basis, const Vec3& at) { return Transform3D(basis, at); }
Mat3 scale3(const Vec3& s) { return Mat3(glm::scale(glm::mat4(1.0f), s)); }
// A single value fills the diagonal of a glm matrix, so this is an even scale and not a matrix
// full of s.
Mat3 scale3(float s) { return Mat3(s); }
Mat3 rot(const Vec3& axis, float a) { return basis_from_axis_angle(axis, a); }

}  // namespace

// ============================================================ theme materials

Ref<Material> WorldProps::ice_mat() {
    return cached("ice", [] {
        auto m = std::make_shared<StandardMaterial3D>(Color(0.78f, 0.93f, 1.0f, 0.86f));
        // The alpha of 0.86 in the colour needs this blending mode to show.
        m->transparency = StandardMaterial3D::TRANSPARENCY_ALPHA;
        m->roughness = 0.04f;
        m->metallic = 0.15f;
        m->emission_enabled = true;
        m->emission = hex("6fd8ff");
        m->emission_energy_multiplier = 0.25f;
        m->rim_enabled = true;
        m->rim = 0.6f;
        return m;
    });
}

Ref<Material> WorldProps::snow_mat() {
    return cached("snow", [] {
        auto m = surface(hex("f4f8ff"), 0.9f, "concrete", 0.35f, 0.4f);
        m->rim_enabled = true;
        m->rim = 0.3f;
        return m;
    });
}

Ref<Material> WorldProps::hot_mat() {
    return cached("hot", [] {
        auto m = surface(hex("3a2028"), 0.6f, "asphalt", 1.0f, 0.5f);
        m->emission_enabled = true;
        m->emission = hex("ff5a1f");
        m->emission_energy_multiplier = 0.9f;
        return m;
    });
}

Ref<Material> WorldProps::quicksand_mat() {
    return cached("quicksand", [] {
        auto m = surface(hex("c98a3e"), 0.95f, "grass", 0.6f, 0.3f);
        m->emission_enabled = true;
        m->emission = hex("6a3a10");
        m->emission_energy_multiplier = 0.15f;
        return m;
    });
}

Ref<Material> WorldProps::beat_mat(int phase) {
    // The phase is part of the key because the maker captures it. Phase 0 is pink and any other
    // value is blue, so phases 1 and 2 look alike but are two cache entries.
    return cached("beat" + std::to_string(phase), [phase] {
        Color c = phase == 0 ? hex("ff6fae") : hex("4cc9f0");
        auto m = std::make_shared<StandardMaterial3D>(c);
        m->roughness = 0.3f;
        m->metallic = 0.3f;
        m->emission_enabled = true;
        m->emission = c;
        m->emission_energy_multiplier = 1.6f;
        return m;
    });
}

// Expects the node's origin at the centre of the block, since both parts are placed from half of
// h. The phase is not used, so the trim looks the same on both beats.
void WorldProps::beat_trim(Node3D* node, const PlanarRect& rect, double h, int) {
    if (!node) return;
    // For h = 2 the skirt is 0.6 high and centred at -0.7, so it runs from the block's underside
    // at -1.0 up to -0.4. The extra 0.1 in width and depth makes it stand out 0.05 on each side,
    // clear of the block's own faces.
    DressKit::part(node, DressKit::box({float(rect.w + 0.1), float(0.3 * h), float(rect.d + 0.1)}),
                   DressKit::std(hex("1d1236"), 0.4, 0.6), {0, float(-0.35 * h), 0})
        ->set_name("BeatSkirt");
    // The centre lies 0.08 above the top and the radius is 0.16, so the ball is partly sunk into
    // the block and does not hover.
    DressKit::part(node, DressKit::sphere(0.16, 8), DressKit::std(hex("ffffff"), 0.2, 0, 4.0), {0, float(h / 2 + 0.08), 0})
        ->set_name("BeatDot");
}

// Drops just the map's references. Nodes that hold a material keep it alive, and the next request
// makes a new object that is no longer shared with them.
void WorldProps::clear_caches() { _m.clear(); }

// ============================================================ batches and spots

std::unique_ptr<MultiMeshInstance3D> WorldProps::batch(Ref<Mesh> mesh, Ref<Material> mat, const std::vector<Transform3D>& xforms, double far) {
    // The transforms are relative to the returned node, which the caller owns and has to add to a
    // parent. An empty list gives a node with zero instances, not null.
    auto mm = std::make_shared<MultiMesh>();
    mm->mesh = std::move(mesh);
    // The count comes first so that every index written below has a slot.
    mm->set_instance_count(int(xforms.size()));
    for (size_t i = 0; i < xforms.size(); ++i) mm->set_instance_transform(int(i), xforms[i]);
    auto node = std::make_unique<MultiMeshInstance3D>(mm);
    node->set_name("Batch");
    node->material_override = std::move(mat);
    if (far > 0) node->visibility_range_end = float(far);
    return node;
}

// Because the scale acts after the turn, uneven x and z scales stretch along the parent's axes and
// not the mesh's own. With a yaw of 90 degrees and scale (2, 1, 1) it is the mesh's z extent that
// doubles.
Transform3D WorldProps::_xf(const Vec3& pos, double yaw, const Vec3& scale) {
    return Transform3D(scale3(scale) * rot({0, 1, 0}, float(yaw)), pos);
}

std::vector<Vec3> WorldProps::_spots(WorldDresser& d, int n, double pad, bool paved_ok) {
    std::vector<Vec3> out;
    if (n <= 0) return out;
    // Order is min x, min z, max x, max z. This 200 by 200 square stands in when the world data
    // has no usable bounds.
    double b[4] = {-100, -100, 100, 100};
    const Json& bounds = d.main->world_data().get("bounds");
    if (bounds.is_array() && bounds.size() >= 4)
        for (int i = 0; i < 4; ++i) b[i] = bounds[i].get<double>();
    const bool void_floor = d.main->world_data().get("void_floor").is_boolean() && d.main->world_data().get("void_floor").get<bool>();
    // Rejection sampling with a cap of 30 tries per wanted point, so a crowded map ends the loop
    // with fewer points or none. Callers must use the size of the result and not n. Rejected tries
    // consume random numbers too, so changing the tests shifts everything drawn afterwards.
    for (int t = 0; t < 30 * n && int(out.size()) < n; ++t) {
        // The margin of 3 keeps points off the very edge of the bounds.
        double x = d.rng.randf_range(b[0] + 3, b[2] - 3);
        double z = d.rng.randf_range(b[1] + 3, b[3] - 3);
        Vec2 p{float(x), float(z)};
        if (!d._free(p, pad)) continue;
        if (!paved_ok && d._on_paved(p)) continue;
        double gy = d._ground_y(p);
        // In a world with a void floor, ground at height 0 or below counts as empty space, so
        // nothing is placed there.
        if (void_floor && gy <= 0) continue;
        out.push_back({p.x, float(gy), p.y});
        // Recorded at once, so that the point is already in the list when the next candidate is
        // tested. A point at (10, 5) with pad 2 gives the square from x 8 to 12 and z 3 to 7.
        d._blocked.push_back({x - pad, z - pad, 2 * pad, 2 * pad});
    }
    return out;
}

// ============================================================ themed trees

std::unique_ptr<Node3D> WorldProps::tree_batch(const std::string& kind, const std::vector<Transform3D>& xforms, const std::vector<double>& sizes,
                               RandomNumberGenerator& rng) {
    // Each kind fills up to four lists of part transforms with a mesh and a material per list, and
    // the end of the method makes one batch of each list in use. A tree's transform marks its
    // foot, and its size scales the parts inside that frame. An unknown kind returns a node
    // without children, not null.
    auto root = std::make_unique<Node3D>("Trees_" + kind);
    std::vector<Transform3D> trunk, first, second, third;
    // The two lists are matched by index, and surplus entries in the longer one are ignored.
    const size_t n = std::min(xforms.size(), sizes.size());
    // About -z a positive angle tips the y axis toward +x, so the palm's lean and its sideways
    // offsets go the same way.
    const Vec3 fwd_axis(0, 0, -1);
    Ref<Mesh> trunk_mesh, first_mesh, second_mesh, third_mesh;
    Ref<Material> trunk_mat, first_mat, second_mat, third_mat;

    if (kind == "pine") {
        trunk_mesh = DressKit::cyl(0.18, 0.28, 2.0, 8);
        trunk_mat = painted_or("bark", hex("ffffff"), 1.2, DressKit::std(hex("4a2e1c")));
        // A top radius of 0 makes the cylinder a cone of radius 1 and height 1, which the loop
        // stretches to size. Needles and snow share the mesh but need separate batches for their
        // materials.
        first_mesh = second_mesh = DressKit::cyl(0, 1, 1, 10);
        first_mat = DressKit::foliage(hex("0f5a40"), hex("1f7a52"));
        second_mat = snow_mat();
        for (size_t i = 0; i < n; ++i) {
            float s = float(sizes[i]);
            trunk.push_back(xforms[i] * local(scale3(s), {0, s, 0}));
            for (int k = 0; k < 3; ++k) {
                // The three tiers narrow from 2.4 through 1.8 to 1.2 times the size. At size 1 the
                // lowest cone spans 1.1 to 3.3 and hides the trunk's top at 2.0, and its snow cap
                // spans 2.55 to 3.25.
                float w = (2.4f - 0.6f * k) * s;
                first.push_back(xforms[i] * local(scale3(Vec3(w, 2.2f * s, w)), {0, (2.2f + 1.5f * k) * s, 0}));
                second.push_back(xforms[i] * local(scale3(Vec3(0.75f * w, 0.7f * s, 0.75f * w)), {0, (2.9f + 1.5f * k) * s, 0}));
            }
        }
    } else if (kind == "cactus") {
        auto green = DressKit::std(hex("3f9a52"), 0.75);
        trunk_mesh = DressKit::capsule(0.42, 1.6);
        first_mesh = DressKit::capsule(0.3, 1.0);
        trunk_mat = first_mat = green;
        for (size_t i = 0; i < n; ++i) {
            float s = float(sizes[i]);
            // The capsule is 1.6 high and stretched by 1.6, which makes 2.56, so a centre at half
            // of that, 1.28, puts the foot on the ground.
            trunk.push_back(xforms[i] * local(scale3(Vec3(s, 1.6f * s, s)), {0, 1.28f * s, 0}));
            for (float side : {-1.0f, 1.0f}) {
                float h = float(rng.randf_range(1.2, 2.0)) * s;
                // A quarter turn lays the capsule on its side, and at size 1 it reaches from 0.2
                // to 0.9 away from the axis. The next piece is the upright part of the same arm
                // and uses the same drawn height h.
                first.push_back(xforms[i] * local(rot(fwd_axis, side * PI_F / 2) * scale3(0.7f * s), {side * 0.55f * s, h, 0}));
                first.push_back(xforms[i] * local(scale3(Vec3(0.7f * s, 0.9f * s, 0.7f * s)), {side * 0.95f * s, h + 0.7f * s, 0}));
            }
        }
    } else if (kind == "palm") {
        trunk_mesh = DressKit::cyl(0.22, 0.3, 1.4, 8);
        trunk_mat = painted_or("bark", hex("d9b98a"), 1.0, DressKit::std(hex("8a6a3a")));
        first_mesh = DressKit::box({1, 1, 1});
        first_mat = DressKit::foliage(hex("2f9a3f"), hex("8fe05a"));
        for (size_t i = 0; i < n; ++i) {
            float s = float(sizes[i]);
            // Segments 1.4 long are stacked every 1.3, so they overlap by 0.1 while the growing
            // tilt bends the trunk. The lowest is centred at 0.5 and so starts 0.2 under the
            // ground, all times the size.
            for (int k = 0; k < 5; ++k)
                trunk.push_back(xforms[i] * local(rot(fwd_axis, 0.05f * k) * scale3(s), {0.12f * k * s, (0.5f + 1.3f * k) * s, 0}));
            for (int k = 0; k < 7; ++k) {
                float yaw = 2 * PI_F * k / 7;
                // Read from right to left: the leaf is tipped, then stretched into a thin blade,
                // then turned to its direction. Its centre in the next line is shifted by 0.6 in x
                // because the leaning trunk ends about there.
                Mat3 b = rot({0, 1, 0}, yaw) * (scale3(Vec3(0.7f * s, 0.08f * s, 2.6f * s)) * rot({1, 0, 0}, 0.45f));
                first.push_back(xforms[i] * local(b, {0.6f * s + 1.1f * s * std::sin(yaw), 6.6f * s, 1.1f * s * std::cos(yaw)}));
            }
        }
    } else if (kind == "golden") {
        trunk_mesh = DressKit::cyl(0.16, 0.28, 3.2, 8);
        trunk_mat = DressKit::std(hex("6a4a2a"), 0.9);
        first_mesh = second_mesh = DressKit::sphere(1, 12);
        first_mat = DressKit::foliage(hex("ff9f1c"), hex("ffe14d"));
        second_mat = DressKit::foliage(hex("ff6fae"), hex("ffd27a"));
        for (size_t i = 0; i < n; ++i) {
            float s = float(sizes[i]);
            trunk.push_back(xforms[i] * local(scale3(s), {0, 1.6f * s, 0}));
            for (int k = 0; k < 4; ++k) {
                // One statement per draw fixes the order in which the random numbers are used.
                // Even balls go to the first batch and odd ones to the second, which gives two of
                // each colour per tree.
                float r = float(rng.randf_range(1.2, 1.8)) * s;
                float x = float(rng.randf_range(-0.9, 0.9)) * s;
                float y = 3.2f * s + float(rng.randf_range(0.0, 1.4));
                float z = float(rng.randf_range(-0.9, 0.9)) * s;
                (k % 2 == 0 ? first : second).push_back(xforms[i] * local(scale3(r), {x, y, z}));
            }
        }
    } else if (kind == "dead") {
        auto bark = DressKit::std(hex("120a10"), 0.8);
        // This kind leaves the second slot empty and uses the third for its glowing balls.
        trunk_mesh = DressKit::cyl(0.12, 0.3, 3.0, 7);
        first_mesh = DressKit::cyl(0.02, 0.12, 1.0, 5);
        third_mesh = DressKit::sphere(1, 6);
        trunk_mat = first_mat = bark;
        third_mat = DressKit::std(hex("ff2040"), 0.3, 0, 4.0);
        for (size_t i = 0; i < n; ++i) {
            float s = float(sizes[i]);
            trunk.push_back(xforms[i] * local(scale3(Vec3(0.8f * s, 1.4f * s, 0.8f * s)), {0, 2.2f * s, 0}));
            for (int k = 0; k < 4; ++k) {
                float yaw = 2 * PI_F * k / 4 + float(rng.randf());
                // The tilt raises one end of the branch outward before the stretch, and the yaw
                // then sends it in the same direction as the offset of its centre.
                Mat3 b = rot({0, 1, 0}, yaw) * (scale3(Vec3(0.5f * s, 1.4f * s, 0.5f * s)) * rot({1, 0, 0}, 0.9f));
                first.push_back(xforms[i] * local(b, {0.6f * s * std::sin(yaw), 3.6f * s + 0.4f * k, 0.6f * s * std::cos(yaw)}));
                third.push_back(xforms[i] * local(scale3(0.18f * s), {1.4f * s * std::sin(yaw), 4.6f * s + 0.4f * k, 1.4f * s * std::cos(yaw)}));
            }
        }
    } else {
        return root;
    }
    // An unset mesh marks an unused slot. The batches have no distance limit, so a caller that
    // needs one must set it on the children.
    if (trunk_mesh) root->add(batch(trunk_mesh, trunk_mat, trunk));
    if (first_mesh) root->add(batch(first_mesh, first_mat, first));
    if (second_mesh) root->add(batch(second_mesh, second_mat, second));
    if (third_mesh) root->add(batch(third_mesh, third_mat, third));
    return root;
}

// ============================================================ ride looks

std::unique_ptr<Node3D> WorldProps::ride_look(const std::string& look, const Vec3& size, RandomNumberGenerator& rng) {
    using K = DressKit;
    // The origin is the centre of the box given by size, and the parts are placed from its faces.
    // Front is -z. An unknown look returns null, unlike tree_batch(), so the caller must check.
    // Just the truck and the cloud draw random numbers, so the other looks leave the generator as
    // it was.
    const float bottom = -size.y / 2;
    auto root = std::make_unique<Node3D>("LookInner");
    auto tyre = K::std(hex("121216"), 0.9);
    // Turns a cylinder's axis from y to x, so that it lies like an axle.
    const Vec3 wheel_rot(0, 0, PI_F / 2);
    if (look == "tourbus") {
        // The body is 0.5 shorter and raised by half of that, so its top stays on the box and 0.5
        // is left free below for the wheels. With a height of 3 it runs from -1.0 to 1.5, and the
        // wheels of radius 0.5 touch the underside at -1.5.
        K::part(root.get(), K::box(size - Vec3(0, 0.5f, 0)), K::std(hex("5b3fa0"), 0.35, 0.3), {0, 0.25f, 0});
        // The stripe is 0.02 wider than the body, which keeps its sides from sharing a plane with
        // the body and flickering.
        K::part(root.get(), K::box({size.x + 0.02f, 0.5f, size.z - 0.6f}), K::std(hex("ff9ad5"), 0.4), {0, -0.15f * size.y, 0});
        auto glass = K::std(hex("12142a"), 0.05, 0.5);
        for (float side : {-1.0f, 1.0f}) {
            K::part(root.get(), K::box({0.04f, 0.9f, size.z - 2.0f}), glass, {side * (size.x / 2 + 0.01f), 0.2f * size.y, 0.4f});
            for (float z : {-0.35f, -0.22f, 0.3f})
                K::part(root.get(), K::cyl(0.5, 0.5, 0.35, 14), tyre, {side * 0.42f * size.x, bottom + 0.5f, z * size.z}, wheel_rot);
            auto sign = K::sign_label("SOLO CROWD TOUR 2020", hex("ffe14d"), 70);
            sign->set_position({side * (size.x / 2 + 0.04f), -0.15f * size.y, 0});
            // Carries the label's +z side to the outside of this flank. Position and rotation are
            // set before the move below gives the sign to the root.
            sign->set_rotation({0, side * PI_F / 2, 0});
            root->add(std::move(sign));
        }
        K::part(root.get(), K::box({size.x - 0.3f, 1.0f, 0.04f}), glass, {0, 0.15f * size.y, -size.z / 2 - 0.01f});
        auto lamp = K::std(hex("fff6c7"), 0.2, 0, 5.0);
        for (float dx : {-0.8f, 0.8f}) K::part(root.get(), K::sphere(0.16, 8), lamp, {dx, bottom + 0.9f, -size.z / 2 - 0.05f});
    } else if (look == "truck") {
        static const char* paints[4] = {"e63946", "3a86ff", "f4f1ea", "ffc21a"};
        Color paint = hex(paints[rng.randi() % 4]);
        // The cargo box covers -0.28 to 0.50 of the length and the cab -0.49 to -0.29, so the two
        // do not overlap.
        K::part(root.get(), K::box({size.x, size.y - 0.6f, 0.78f * size.z}), K::std(paint, 0.5, 0.2), {0, 0.3f, 0.11f * size.z});
        K::part(root.get(), K::box({0.95f * size.x, 0.75f * size.y, 0.2f * size.z}), K::std(hex("2a2836"), 0.4, 0.4), {0, -0.1f * size.y, -0.39f * size.z});
        for (float z : {-0.4f, 0.1f, 0.38f})
            for (float side : {-1.0f, 1.0f})
                K::part(root.get(), K::cyl(0.5, 0.5, 0.35, 12), tyre, {side * 0.42f * size.x, bottom + 0.5f, z * size.z}, wheel_rot);
    } else if (look == "hourglass") {
        K::part(root.get(), K::box(size), painted_or("wood_planks", hex("e0b070"), 1.2, K::std(hex("8a5a2b"))), Vec3(0.0f));
        K::part(root.get(), K::cyl(0, 0.35 * std::min(size.x, size.z), 0.6, 16), quicksand_mat(), {0, size.y / 2 + 0.3f, 0});
        // The pole is 30 high and its centre is 15 above the top face, so it starts at the
        // platform and rises from there.
        K::part(root.get(), K::cyl(0.04, 0.04, 30, 6), K::std(hex("ffcf7a"), 0.6, 0, 1.0), {0, size.y / 2 + 15.0f, 0});
        auto brass = K::std(hex("d8a840"), 0.3, 0.8);
        for (float sx : {-1.0f, 1.0f})
            for (float sz : {-1.0f, 1.0f})
                K::part(root.get(), K::cyl(0.08, 0.08, 1.0, 8), brass, {sx * (size.x / 2 - 0.2f), size.y / 2 + 0.5f, sz * (size.z / 2 - 0.2f)});
    } else if (look == "cloud") {
        auto white = K::std(hex("fff6ea"), 0.95, 0, 0.15);
        K::part(root.get(), K::box({0.9f * size.x, size.y, 0.9f * size.z}), white, Vec3(0.0f));
        for (int k = 0; k < 7; ++k) {
            // Sized by the shorter side so that a long, narrow cloud does not get oversized puffs.
            // For a 4 by 4 platform the radius is 0.96 to 1.76, and the height is squashed to 0.55
            // of that.
            float r = float(rng.randf_range(0.6, 1.1)) * 0.4f * std::min(size.x, size.z);
            float x = float(rng.randf_range(-0.4, 0.4)) * size.x;
            float y = float(rng.randf_range(-0.3, 0.1));
            float z = float(rng.randf_range(-0.4, 0.4)) * size.z;
            K::part(root.get(), K::sphere(1, 12), white, {x, y, z}, Vec3(0.0f), {r, 0.55f * r, r});
        }
    } else if (look == "shard") {
        K::part(root.get(), K::box(size), K::std(hex("120a14"), 0.25, 0.5), Vec3(0.0f));
        K::part(root.get(), K::box({0.7f * size.x, 0.04f, 0.08f}), K::std(hex("ff2040"), 0.3, 0, 4.0), {0, size.y / 2 + 0.02f, 0}, {0, 0.6f, 0});
        // Half a turn points the cone downward: its base meets the underside and its tip ends 2.2
        // below.
        K::part(root.get(), K::cyl(0, 0.4 * std::min(size.x, size.z), 2.2, 5), K::std(hex("1a0a14"), 0.3, 0.4), {0, bottom - 1.1f, 0}, {PI_F, 0, 0});
    } else if (look == "plow") {
        K::part(root.get(), K::box(size - Vec3(0, 0.5f, 0)), K::std(hex("ff8c42"), 0.4, 0.3), {0, 0.25f, 0});
        // The negative angle leans the blade's upper edge forward, toward -z. It is 1 unit wider
        // than the body, 0.5 on each side.
        K::part(root.get(), K::box({size.x + 1.0f, 1.0f, 0.3f}), K::std(hex("ffd84a"), 0.4, 0.5), {0, bottom + 0.6f, -size.z / 2 - 0.4f}, {-0.3f, 0, 0});
        K::part(root.get(), K::box({0.3f, 0.25f, 0.3f}), K::std(hex("ffb703"), 0.2, 0, 5.0), {0, size.y / 2 + 0.15f, 0});
    } else if (look == "elevator") {
        K::part(root.get(), K::box(size), K::std(hex("d8a840"), 0.25, 0.9), Vec3(0.0f));
        auto glass = K::std(Color(0.7f, 0.85f, 1.0f, 0.2f), 0.05, 0.2);
        glass->transparency = StandardMaterial3D::TRANSPARENCY_ALPHA;
        // Panes stand on the two x sides alone, so the front and back stay open for riders.
        for (float side : {-1.0f, 1.0f}) K::part(root.get(), K::box({0.05f, 2.4f, size.z}), glass, {side * size.x / 2, 1.4f, 0});
    } else if (look == "sled") {
        K::part(root.get(), K::box(size), K::std(hex("e63946"), 0.5), Vec3(0.0f));
        auto steel = K::std(hex("d8dbe6"), 0.2, 0.9);
        // The runners hang 0.1 below the box, their tops touching its underside, and stick out 0.3
        // at both ends.
        for (float f : {-0.4f, 0.4f}) K::part(root.get(), K::box({0.1f, 0.1f, size.z + 0.6f}), steel, {f * size.x, bottom - 0.05f, 0});
    } else {
        return nullptr;
    }
    return root;
}
