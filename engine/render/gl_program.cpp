// Program compilation with readable error logs, and reflection of user uniforms.
#include "engine/render/gl_program.h"

#include "engine/render/gl_shaders.h"

#include <cstdio>
#include <cstring>

namespace eng::gl3d {

namespace {
// Turns pairs of GLSL sources into linked programs and records what a material needs to drive
// them. Control runs from build_program through link_program to compile, and a failure at any
// stage prints the driver's log and travels back as id 0. After a successful link, build_program
// assigns the block bindings and texture units, then lists the remaining uniforms with the values
// they hold at that moment. All of it needs a current GL context.
GLuint compile(GLenum type, const std::string& src, const char* label) {
    GLuint s = glCreateShader(type);
    const char* p = src.c_str();
    glShaderSource(s, 1, &p, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[4096];
        glGetShaderInfoLog(s, sizeof log, nullptr, log);
        std::fprintf(stderr, "[Renderer] %s shader of %s failed:\n%s\n", type == GL_VERTEX_SHADER ? "vertex" : "fragment", label, log);
        glDeleteShader(s);
        return 0;
    }
    return s;
}
}  // namespace

GLuint link_program(const std::string& vs, const std::string& fs, const char* label) {
    GLuint v = compile(GL_VERTEX_SHADER, vs, label);
    // The fragment stage is skipped once the vertex stage has failed, so one broken program prints
    // one log.
    GLuint f = v ? compile(GL_FRAGMENT_SHADER, fs, label) : 0;
    if (!v || !f) {
        if (v) glDeleteShader(v);
        return 0;
    }
    GLuint id = glCreateProgram();
    glAttachShader(id, v);
    glAttachShader(id, f);
    glLinkProgram(id);
    // An attached shader is only marked for deletion here; GL frees it together with the program.
    glDeleteShader(v);
    glDeleteShader(f);
    GLint ok = 0;
    glGetProgramiv(id, GL_LINK_STATUS, &ok);
    if (!ok) {
        char log[4096];
        glGetProgramInfoLog(id, sizeof log, nullptr, log);
        std::fprintf(stderr, "[Renderer] linking %s failed:\n%s\n", label, log);
        glDeleteProgram(id);
        return 0;
    }
    return id;
}

Program build_program(const std::string& vs, const std::string& fs, const char* label) {
    Program p;
    p.id = link_program(vs, fs, label);
    if (!p.id) return p;
    p.ok = true;
    GLuint fb = glGetUniformBlockIndex(p.id, "Frame");
    // A block that neither stage uses has no index, so each binding is conditional. The points 0
    // and 1 are where the Frame and Lights buffers have to be bound.
    if (fb != GL_INVALID_INDEX) glUniformBlockBinding(p.id, fb, 0);
    GLuint lb = glGetUniformBlockIndex(p.id, "Lights");
    if (lb != GL_INVALID_INDEX) glUniformBlockBinding(p.id, lb, 1);

    // glUniform1i writes to the current program, so this has to precede the sampler assignments
    // below.
    glUseProgram(p.id);
    // Fixed texture units.
    const std::pair<const char*, int> units[] = {
        {"u_albedo_tex", U_ALBEDO}, {"u_normal_tex", U_NORMAL}, {"u_rough_tex", U_ROUGH}, {"u_metal_tex", U_METAL},
        {"u_emission_tex", U_EMISSION}, {"u_shadow_map", U_SHADOW}, {"u_decals", U_DECAL0}};
    for (auto& [name, unit] : units) {
        GLint l = glGetUniformLocation(p.id, name);
        if (l >= 0) glUniform1i(l, unit);
    }
    // User uniforms (shader materials): everything not named u_*.
    GLint count = 0;
    glGetProgramiv(p.id, GL_ACTIVE_UNIFORMS, &count);
    int next_unit = U_USER;
    for (GLint i = 0; i < count; ++i) {
        char name[256];
        GLint size = 0;
        GLenum type = 0;
        glGetActiveUniform(p.id, (GLuint)i, sizeof name, nullptr, &size, &type, name);
        if (std::strncmp(name, "u_", 2) == 0 || std::strncmp(name, "gl_", 3) == 0) continue;
        GLint loc = glGetUniformLocation(p.id, name);
        if (loc < 0) continue;  // in a block
        UserUniform u;
        u.name = name;
        // GL reports an array under its first element, so "tint[0]" is stored as "tint" while size
        // keeps the element count.
        if (auto b = u.name.find('['); b != std::string::npos) u.name = u.name.substr(0, b);
        u.type = type;
        u.location = loc;
        u.size = size;
        if (type == GL_SAMPLER_2D) {
            u.unit = next_unit < 32 ? next_unit++ : U_USER;
            glUniform1i(loc, u.unit);
        } else if (type == GL_INT || type == GL_BOOL || type == GL_INT_VEC2 || type == GL_INT_VEC3 || type == GL_INT_VEC4) {
            // Nothing has set these uniforms since linking, so the values read are the
            // initialisers written in the GLSL, or zero.
            glGetUniformiv(p.id, loc, u.idefaults);
        } else if (type == GL_UNSIGNED_INT) {
            GLuint v[4] = {};
            glGetUniformuiv(p.id, loc, v);
            u.idefaults[0] = (GLint)v[0];
        } else {
            glGetUniformfv(p.id, loc, u.defaults);
        }
        p.user.push_back(std::move(u));
    }
    // Leaves no program current; whatever the caller had bound before is not restored.
    glUseProgram(0);
    return p;
}

}  // namespace eng::gl3d
