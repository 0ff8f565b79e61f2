// Repairs for the older hero rig, which has no lid bones: two shader eyelids built on the head
// bone, whose skin colour is sampled from the body texture just above each eye.
#pragma once

#include "engine/render/mesh_instance_3d.h"
#include "engine/render/shader_material.h"
#include "engine/render/skeleton_3d.h"

#include <array>
#include <string>
#include <vector>

class RigFix64 {
public:
    // Rig space of the older rig, at rest: the centres of the left and right eye.
    static const std::array<eng::Vec3, 2> EYE_CENTERS;
    static constexpr float LID_RADIUS = 0.084f;
    static constexpr float OPEN_EDGE = 1.08f;  // upper lid edge when open, radians above forward
    static const eng::Color SKIN;
    static const eng::Color LASH;
    static const char* const LID_SHADER;
    static constexpr const char* LIGHT_INCLUDE = "assets/shaders/inc/stylized_light";

    // The two lid materials (left first), or none without a "head" bone. `skins` gives the
    // lid colour of each eye when it holds exactly two.
    static std::vector<eng::Ref<eng::ShaderMaterial>> add_eyelids(eng::Skeleton3D* skel, const std::vector<eng::Color>& skins);
    // The skin colour above each eye (left, right), SKIN where it cannot be read.
    static std::vector<eng::Color> sample_lid_skin(eng::Node* model);
    static void clear_caches();

    // The lid shader with the shared toon light filled in (compiled once per run).
    static eng::Ref<eng::Shader> lid_shader();
    // A skinned mesh named with "body", else an unskinned one; null when there is none.
    static eng::MeshInstance3D* _find_body_mesh(eng::Node* n);
};
