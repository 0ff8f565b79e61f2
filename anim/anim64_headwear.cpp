// The hero's headwear by headwear id: the rig's own bucket hat (plain or gilded), a durag or a
// crown built from primitives on the "head_top" socket, or, on a rig with neither its own hat
// nor lid bones, a top-hat model swapped with the rig's beanie. Every change pops the hat.
#include "anim/anim64.h"

#include "engine/io/paths.h"
#include "engine/render/gltf_loader.h"
#include "engine/render/label_3d.h"
#include "engine/render/mesh_instance_3d.h"
#include "engine/render/primitive_mesh.h"
#include "engine/render/skeleton_3d.h"

#include <cctype>

using eng::Color;
using eng::Mat3;
using eng::Vec3;

namespace {

constexpr const char* TOP_HAT_MODEL = "assets/characters/zoq/zoq_tophat.glb";

// Only the node's name is lowered, so the key must be given in lower case: "qz5_hat" finds a node
// called "QZ5_Hat_01".
bool name_has(const std::string& name, const char* key) {
    std::string n = name;
    for (auto& c : n) c = (char)std::tolower((unsigned char)c);
    return n.find(key) != std::string::npos;
}

// Depth first over the children (the node itself is not tested), skipping `skip`.
eng::Node3D* find_named(eng::Node* n, const char* key, const eng::Node* skip) {
    if (!n) return nullptr;
    for (eng::Node* c : n->get_children()) {
        if (c == skip) continue;
        // A matching node wins over its own descendants. A node that is not a Node3D cannot be
        // returned, but its children are still searched.
        if (auto* c3 = dynamic_cast<eng::Node3D*>(c); c3 && name_has(c3->get_name(), key)) return c3;
        if (eng::Node3D* f = find_named(c, key, skip)) return f;
    }
    return nullptr;
}

// One part of the headwear in the holder's frame; turn in degrees.
eng::MeshInstance3D* part(eng::Node3D* holder, const char* name, eng::Ref<eng::Mesh> mesh, const eng::Ref<eng::Material>& mat,
                          const Vec3& pos, const Vec3& turn_deg = Vec3(0.0f), const Vec3& scale = Vec3(1.0f)) {
    auto* m = holder->add_with<eng::MeshInstance3D>([&](eng::MeshInstance3D* m) {
        m->set_name(name);
        m->material_override = mat;
        m->set_position(pos);
        m->set_rotation(turn_deg * Anim64::DEG);
        m->set_scale(scale);
    }, std::move(mesh));
    return m;
}

}  // namespace

eng::Node3D* Anim64::_find_hat_node(const char* key) const {
    eng::Node* below = model_root ? static_cast<eng::Node*>(model_root) : static_cast<eng::Node*>(skeleton);
    // Skipping _top_hat keeps the search out of the model that _wear_legacy_top_hat hangs on the
    // skeleton, so a name inside it is not mistaken for the rig's own hat or beanie.
    return find_named(below, key, _top_hat);
}

eng::Ref<eng::StandardMaterial3D> Anim64::_wear_mat(const Color& c, float metallic, float roughness) {
    auto m = std::make_shared<eng::StandardMaterial3D>(c);
    m->metallic = metallic;
    m->roughness = roughness;
    m->diffuse_mode = eng::StandardMaterial3D::DIFFUSE_TOON;
    // Cloth passes metallic 0 and loses its highlight; the gold at 0.85 is above the limit and
    // keeps it.
    if (metallic < 0.5f) m->specular_mode = eng::StandardMaterial3D::SPECULAR_DISABLED;
    return m;
}

// The id is stored first, even when no mesh changes, because _pose_idle picks the hat gesture by
// it. The kick to _hat_sq_v comes on both paths, also when the same id is set again.
void Anim64::set_hat(const std::string& id) {
    _hat_id = id;
    if (_find_hat_node("qz5_hat")) {
        _wear_primitive(id);
        _hat_sq_v -= 2.5f;
        return;
    }
    if (!hero_v2) {
        eng::Node3D* beanie = _find_hat_node("beanie");
        if (id == "top_hat") {
            // The model is loaded on the first request and afterwards just shown or hidden. The
            // beanie is hidden only once the hat exists, so a failed load leaves the head covered
            // and the next request tries again.
            if (!_top_hat) _wear_legacy_top_hat();
            if (_top_hat) {
                _top_hat->set_visible(true);
                if (beanie) beanie->set_visible(false);
            }
        } else {
            if (beanie) beanie->set_visible(true);
            if (_top_hat) _top_hat->set_visible(false);
        }
    }
    _hat_sq_v -= 2.5f;
}

void Anim64::_wear_primitive(const std::string& id) {
    // The old socket is freed before anything is built, so repeated calls do not stack parts, and
    // an id without built parts ends with _headwear null.
    if (_headwear) {
        eng::Node::free_now(_headwear);
        _headwear = nullptr;
    }
    const Color GOLD(1.0f, 0.78f, 0.22f);
    eng::Node3D* own = _find_hat_node("qz5_hat");
    if (own) {
        own->set_visible(id == "top_hat" || id == "golden_top_hat");
        // A null override gives the mesh its own materials back, so the gilding does not outlast
        // the golden id.
        if (auto* m = dynamic_cast<eng::MeshInstance3D*>(own))
            m->material_override = id == "golden_top_hat" ? _wear_mat(GOLD, 0.85f, 0.28f) : nullptr;
    }
    // An id such as "bowler" ends here with the rig's hat hidden and nothing built, which leaves
    // the head bare.
    if (id != "beanie" && id != "deerstalker") return;
    int top = skeleton ? skeleton->find_bone("head_top") : -1, head = skeleton ? skeleton->find_bone("head") : -1;
    if (top < 0 || head < 0) return;
    auto* socket = skeleton->add<eng::BoneAttachment3D>("QZ5Headwear", "head_top");
    _headwear = socket;
    // The holder's axes are the character frame's at rest, whatever the bone's own axes.
    auto holder_owner = std::make_unique<eng::Node3D>("Holder");
    eng::Node3D* holder = holder_owner.get();
    eng::Transform3D top_rest = skeleton->get_bone_global_rest(top);
    Mat3 rest_rot = eng::basis_orthonormalized(top_rest.basis);
    // The transpose is the inverse of the orthonormal rest rotation, so at rest the bone's turn
    // cancels out and the half turn about y remains. With the model facing +z, parts at negative z
    // sit at the front and parts at positive z at the back.
    holder->set_transform(eng::Transform3D(glm::transpose(rest_rot) * eng::basis_from_axis_angle({0, 1, 0}, PI), Vec3(0.0f)));
    socket->add(std::move(holder_owner));
    // Half the rest distance from "head" to "head_top" is the unit for the sizes and offsets
    // below, so the headwear fits heads of other sizes. With the bones 0.4 apart, r is 0.2 and the
    // durag's band reaches out to 0.228.
    float r = 0.5f * glm::length(top_rest.origin - skeleton->get_bone_global_rest(head).origin);

    if (id == "beanie") {
        auto black = _wear_mat(Color(0.05f, 0.05f, 0.065f), 0, 0.6f);
        black->cull_mode = eng::StandardMaterial3D::CULL_DISABLED;
        auto trim = _wear_mat(Color(0.11f, 0.11f, 0.14f), 0, 0.45f);
        const Vec3 tilt(14, 0, 0);
        auto half = [](float radius, float height) {
            auto s = std::make_shared<eng::SphereMesh>();
            s->radius = radius;
            s->height = height;
            s->is_hemisphere = true;
            return s;
        };
        part(holder, "Cap", half(1.09f * r, 1.12f * r), black, {0, -0.98f * r, 0}, tilt);
        part(holder, "Band", std::make_shared<eng::TorusMesh>(r, 1.14f * r), trim, {0, -0.96f * r, 0}, tilt, {1, 0.9f, 1});
        part(holder, "Seam", half(1.115f * r, 1.115f * r), trim, {0, -0.98f * r, 0}, tilt, {0.05f, 1, 1});
        part(holder, "Flap", std::make_shared<eng::BoxMesh>(Vec3(0.95f * r, 0.6f * r, 0.05f * r)), black, {0, -1.5f * r, 0.98f * r},
             {20, 0, 0});
        auto knot = std::make_shared<eng::SphereMesh>();
        knot->radius = 0.16f * r;
        knot->height = 0.32f * r;
        part(holder, "Knot", knot, trim, {0, -1.24f * r, 1.1f * r});
        for (float sx : {-1.0f, 1.0f})
            part(holder, sx < 0 ? "TailL" : "TailR", std::make_shared<eng::BoxMesh>(Vec3(0.17f * r, 1.0f * r, 0.04f * r)), black,
                 {0.15f * r * sx, -1.72f * r, 1.22f * r}, {-14, 0, 9 * sx});
        return;
    }
    // The crown.
    auto gold = _wear_mat(GOLD, 0.85f, 0.28f);
    part(holder, "Band", std::make_shared<eng::CylinderMesh>(0.66f * r, 0.6f * r, 0.34f * r), gold, {0, 0.02f * r, 0});
    for (int k = 0; k < 5; ++k) {
        // Spike 0 stands at the front (x 0, z -0.55 r) and the others follow in steps of 72
        // degrees.
        float a = TAU * k / 5;
        part(holder, ("Spike" + std::to_string(k)).c_str(), std::make_shared<eng::ConeMesh>(0.17f * r, 0.36f * r), gold,
             {0.55f * r * std::sin(a), 0.36f * r, -0.55f * r * std::cos(a)});
    }
    holder->add_with<eng::Label3D>([&](eng::Label3D* num) {
        num->set_name("Number");
        num->font_size = 64;
        num->pixel_size = 0.0075f * r;
        num->modulate = Color(0.75f, 0.1f, 0.1f);
        // The number sits just outside the band's larger radius of 0.66 r, so the band does not
        // cover it.
        num->set_position({0, 0.02f * r, -0.67f * r});
        num->set_rotation({0, PI, 0});
    }, "99");
}

// The top hat of a rig that brings a beanie instead of its own hat.
void Anim64::_wear_legacy_top_hat() {
    if (!skeleton || skeleton->find_bone("head_top") < 0) return;
    std::optional<std::filesystem::path> f = eng::data_path(TOP_HAT_MODEL);
    std::error_code ec;
    if (!f || !std::filesystem::is_regular_file(*f, ec)) return;
    std::unique_ptr<eng::Node3D> hat(eng::load_gltf(*f));
    if (!hat) return;
    auto* socket = skeleton->add<eng::BoneAttachment3D>("TopHatSocket", "head_top");
    hat->set_position({0, -0.1025f, -0.01f});
    hat->set_rotation(Vec3(-5, 0, 10) * DEG);
    hat->set_scale(Vec3(1.2f));
    socket->add(std::move(hat));
    // The socket is kept rather than the model: hiding it hides what hangs below, and
    // _find_hat_node can skip the whole branch.
    _top_hat = socket;
}
