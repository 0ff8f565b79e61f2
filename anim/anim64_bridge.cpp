/*
 * Loads the character's glTF rig under this node and sets an Anim64 animator to work on its
 * skeleton. build makes a scaled node, a turned model node inside it and the rig inside that, then
 * syncs once before the animator is set up. After that the physics step repeats the sync. When no
 * skeleton can be had, build returns false, and hat changes are ignored while there is no
 * animator.
 */
#include "anim/anim64_bridge.h"

#include "anim/anim64.h"
#include "core/game_args.h"
#include "engine/io/paths.h"
#include "engine/render/gltf_loader.h"
#include "engine/render/skeleton_3d.h"

#include <cstdio>
#include <map>

namespace {
std::optional<std::filesystem::path> rig_file() {
    if (!Anim64Bridge::rig_override.empty()) return Anim64Bridge::rig_override;
    return eng::data_path(Anim64Bridge::RIG);
}

eng::Skeleton3D* first_skeleton(eng::Node* n) {
    // Depth first, testing a child before its own subtree; the starting node itself is not tested.
    for (eng::Node* c : n->get_children()) {
        if (auto* s = dynamic_cast<eng::Skeleton3D*>(c)) return s;
        if (eng::Skeleton3D* s = first_skeleton(c)) return s;
    }
    return nullptr;
}
}  // namespace

Anim64Bridge::Anim64Bridge() { set_name("Anim64Bridge"); }
Anim64Bridge::~Anim64Bridge() = default;

bool Anim64Bridge::available() {
    if (GameArgs::has("standin")) return false;
    std::optional<std::filesystem::path> f = rig_file();
    std::error_code ec;
    // The error_code overload turns a file system error into false instead of an exception. Only
    // the file's presence is checked; a rig that cannot be read shows up in build.
    return f && std::filesystem::is_regular_file(*f, ec);
}

std::string Anim64Bridge::hat_for(const std::string& id) {
    static const std::map<std::string, std::string> HATS = {
        {"bucket", "top_hat"}, {"gold", "golden_top_hat"}, {"durag", "beanie"}, {"crown", "deerstalker"}, {"cans", "bowler"}};
    auto it = HATS.find(id);
    return it == HATS.end() ? "top_hat" : it->second;
}

bool Anim64Bridge::build(double scale) {
    visual = add_with<eng::Node3D>([&](eng::Node3D* visual) {
        visual->set_scale(eng::Vec3((float)scale));
    }, "Visual64");
    model = visual->add_with<eng::Node3D>([&](eng::Node3D* model) {
        model->set_rotation({0.0f, 3.14159265f, 0.0f});
    }, "Model");
    std::optional<std::filesystem::path> f = rig_file();
    std::string err;
    eng::Node3D* rig = model->add(std::unique_ptr<eng::Node3D>(f ? eng::load_gltf(*f, &err) : nullptr));
    skeleton = rig ? first_skeleton(rig) : nullptr;
    if (!skeleton) {
        if (!rig) std::fprintf(stderr, "[Anim64] rig not read: %s\n", err.c_str());
        else std::fprintf(stderr, "[Anim64] rig has no skeleton: %s\n", f->string().c_str());
        // The rig hangs under model and goes with it, so the pointer is cleared as well.
        eng::Node::free_now(model);
        model = nullptr;
        return false;
    }
    visual->set_scale(eng::Vec3((float)scale));
    _sync();
    animator = add<Anim64>();
    animator->model_root = model;
    animator->setup(this, skeleton);
    animator->model_root = model;
    return true;
}

void Anim64Bridge::set_hat(const std::string& outfit_id) {
    if (animator) animator->set_hat(hat_for(outfit_id));
}

void Anim64Bridge::_physics_process(double) { _sync(); }
