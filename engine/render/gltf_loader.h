// Reads glTF 2.0 scenes (.glb, or .gltf with its files) into a new, unattached node tree:
// named Node3D nodes, MeshInstance3D for meshes with standard materials and base-colour
// textures, and for skins one Skeleton3D whose bones are the joint nodes, with the skinned
// meshes under it as SkinnedMeshInstance3D and other nodes hung below joints as bone
// attachments. Model units are kept (metres), +y up.
#pragma once

#include "engine/scene/node3d.h"

#include <filesystem>
#include <string>

namespace eng {

// The scene's root node, named after the file; null with a reason in *error when the file
// is missing or not a valid glTF.
Node3D* load_gltf(const std::filesystem::path& path, std::string* error = nullptr);

}  // namespace eng
