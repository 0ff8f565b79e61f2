// Small GL helpers of the 3D renderer: compiling programs and caching uniform locations.
// Internal to engine/render (includes GL).
#pragma once

#include <epoxy/gl.h>

#include <string>
#include <unordered_map>
#include <vector>

namespace eng::gl3d {

struct UserUniform {
    std::string name;
    GLenum type;
    GLint location;
    int size;
    int unit = -1;            // samplers
    float defaults[16] = {};  // values after linking, restored when a material leaves it unset
    GLint idefaults[4] = {};
};

struct Program {
    GLuint id = 0;
    bool ok = false;
    std::unordered_map<std::string, GLint> locs;
    std::vector<UserUniform> user;  // uniforms not starting with "u_" (shader materials)
    GLint loc(const char* name) {
        auto it = locs.find(name);
        if (it != locs.end()) return it->second;
        GLint l = glGetUniformLocation(id, name);
        locs.emplace(name, l);
        return l;
    }
};

// Compiles and links a vertex and fragment pair; prints the log (with `label`) and gives 0 on failure.
GLuint link_program(const std::string& vs, const std::string& fs, const char* label);

// Compiles and links; prints the log (with `label`) on failure and returns ok = false.
Program build_program(const std::string& vs, const std::string& fs, const char* label);

}  // namespace eng::gl3d
