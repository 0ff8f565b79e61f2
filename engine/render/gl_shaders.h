// GLSL sources of the 3D renderer (kept in the binary so a missing data folder cannot
// break drawing) and the assembly of material programs from them. Internal to the renderer.
#pragma once

#include <string>

namespace eng::gl3d {

constexpr int MAX_LIGHTS = 128;
constexpr int MAX_DECALS = 4;
constexpr int LIGHTS_PER_OBJECT = 8;

// Fixed attribute and texture-unit layout shared by every program.
enum Attrib { A_POS = 0, A_NORMAL, A_TANGENT, A_UV, A_COLOR, A_UV2, I_M0, I_M1, I_M2, I_COLOR, I_CUSTOM, I_EXTRA, A_BONES, A_WEIGHTS };
// Bone matrices of the SKINNED variant (u_bones).
constexpr int MAX_BONES = 64;
enum Unit { U_ALBEDO = 0, U_NORMAL, U_ROUGH, U_METAL, U_EMISSION, U_SHADOW, U_DECAL0 = 6, U_USER = 14 };

enum Pass { PASS_COLOR, PASS_SHADOW };

// A material program: standard features as defines, or user code of a ShaderMaterial.
struct ProgramSource {
    std::string vertex, fragment;
};
ProgramSource standard_program(const std::string& defines, Pass pass);
// user_shared: uniforms and helpers; user_vertex / user_fragment: bodies ("" when absent).
ProgramSource user_program(const std::string& defines, const std::string& user_shared, const std::string& user_vertex,
                           const std::string& user_fragment, Pass pass);

extern const char* const SKY_VS;
extern const char* const SKY_FS;
extern const char* const FULLSCREEN_VS;
extern const char* const BRIGHT_FS;
extern const char* const BLUR_FS;
extern const char* const GLOW_SUM_FS;
// Fragment bodies without a version line: the renderer prepends it with its defines.
extern const char* const COMPOSITE_FS;
extern const char* const UPSCALE_FS;

}  // namespace eng::gl3d
