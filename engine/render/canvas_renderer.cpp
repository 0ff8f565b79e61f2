// GL side of the canvas: one dynamic vertex buffer, one built-in program, programs made
// from canvas shader bodies, scissor clips and the screen copy for SCREEN_TEXTURE.
#include "engine/render/canvas_renderer.h"

#include "engine/render/gl_program.h"

#include <epoxy/gl.h>

#include <cstdio>

namespace eng {

namespace {

// Programs waiting to be deleted at a moment when the GL context is known to be in use: the next
// begin() or shutdown(). The function-local static exists from its first use, whatever the order
// of static initialisation.
std::vector<unsigned>& pending_programs() {
    static std::vector<unsigned> v;
    return v;
}

// Maps pixels with y down to clip space with y up. On an 800 by 600 target (0,0) becomes (-1,1),
// (400,300) the centre, and (800,600) becomes (1,-1).
const char* kVertex = R"(#version 330 core
layout(location = 0) in vec2 a_pos;
layout(location = 1) in vec2 a_uv;
layout(location = 2) in vec4 a_color;
uniform vec2 u_screen;
out vec2 v_uv;
out vec4 v_color;
void main() {
    v_uv = a_uv;
    v_color = a_color;
    gl_Position = vec4(a_pos.x / u_screen.x * 2.0 - 1.0, 1.0 - a_pos.y / u_screen.y * 2.0, 0.0, 1.0);
}
)";

// UV, SCREEN_UV and COLOR are ordinary globals, so a shader body can read and write them inside
// fragment(). The uniform names here must match those set in link_program and flush.
const char* kFragmentHead = R"(#version 330 core
in vec2 v_uv;
in vec4 v_color;
uniform sampler2D TEXTURE;
uniform sampler2D SCREEN_TEXTURE;
uniform vec2 SCREEN_PIXEL_SIZE;
uniform float TIME;
out vec4 o_frag;
vec2 UV;
vec2 SCREEN_UV;
vec4 COLOR;
)";

// COLOR already holds the tinted texture when fragment() runs, so a body changes only what it
// wants to, and an empty one gives the standard look.
const char* kFragmentMain = R"(
void main() {
    UV = v_uv;
    SCREEN_UV = gl_FragCoord.xy * SCREEN_PIXEL_SIZE;
    COLOR = v_color * texture(TEXTURE, v_uv);
    fragment();
    o_frag = COLOR;
}
)";

const char* kDefaultBody = "void fragment() {}\n";

// Needs a current GL context. The sampler units are set once, since uniform values stay with the
// program: unit 0 for the drawn texture, 1 for the screen copy. Returns 0 on failure and otherwise
// leaves the new program bound, so flush() picks its program after this can run.
unsigned link_program(const std::string& body, const char* what) {
    // #line keeps error lines counted from the body's own first line.
    unsigned p = gl3d::link_program(kVertex, std::string(kFragmentHead) + "#line 1\n" + body + kFragmentMain, what);
    if (!p) return 0;
    glUseProgram(p);
    glUniform1i(glGetUniformLocation(p, "TEXTURE"), 0);
    glUniform1i(glGetUniformLocation(p, "SCREEN_TEXTURE"), 1);
    return p;
}

}  // namespace

// Makes no GL call itself, so it can be called when no context is current. A name of 0 is ignored.
void canvas_defer_program_delete(unsigned name) {
    if (name) pending_programs().push_back(name);
}

CanvasRenderer::~CanvasRenderer() {
    // The context may be gone by now; shutdown() is the place to free GL objects.
}

// A non-zero _program marks the renderer as initialised: a second call does nothing, and if
// linking fails no other object has been created and a later call may try again.
bool CanvasRenderer::init() {
    if (_program) return true;
    _program = link_program(kDefaultBody, "built-in");
    if (!_program) return false;
    glGenVertexArrays(1, &_vao);
    glGenBuffers(1, &_vbo);
    glGenBuffers(1, &_ibo);
    glBindVertexArray(_vao);
    // The array buffer must be bound before the attribute pointers are set, because each pointer
    // captures it. The index buffer binding is stored in the vertex array itself.
    glBindBuffer(GL_ARRAY_BUFFER, _vbo);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, _ibo);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(CanvasVertex), (void*)offsetof(CanvasVertex, pos));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(CanvasVertex), (void*)offsetof(CanvasVertex, uv));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, sizeof(CanvasVertex), (void*)offsetof(CanvasVertex, color));
    // Unbound first, so that later index buffer bindings elsewhere cannot alter this vertex array.
    glBindVertexArray(0);
    // One white texel stands in for untextured drawing, letting plain colour and pictures share
    // one program: colour times white is the colour.
    glGenTextures(1, &_white);
    glBindTexture(GL_TEXTURE_2D, _white);
    uint8_t white[4] = {255, 255, 255, 255};
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
    // The default minifying filter expects mipmaps, without which the texture would be incomplete
    // and sample as black.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    return true;
}

// Must run while the context is still current, as the destructor frees nothing. Calling it again,
// or without a successful init(), does nothing; init() may be called again afterwards.
void CanvasRenderer::shutdown() {
    if (!_program) return;
    canvas_flush_texture_deletes();
    auto& progs = pending_programs();
    for (unsigned p : progs) glDeleteProgram(p);
    progs.clear();
    glDeleteProgram(_program);
    glDeleteVertexArrays(1, &_vao);
    glDeleteBuffers(1, &_vbo);
    glDeleteBuffers(1, &_ibo);
    glDeleteTextures(1, &_white);
    if (_screen_tex) glDeleteTextures(1, &_screen_tex);
    for (auto& [k, u] : _uploads)
        if (u.gl) glDeleteTextures(1, &u.gl);
    _uploads.clear();
    _program = _vao = _vbo = _ibo = _white = _screen_tex = 0;
    // GL can hand out the same program names again, so locations cached under the old ones must
    // not survive.
    _uniforms.clear();
}

// Returns the shader's program, linking it on first use and again when its version changes. A
// failed link is remembered for that version, so broken code is compiled once and not on every
// flush; flush() then draws with the built-in program.
unsigned CanvasRenderer::program_for(CanvasShader& s) {
    if (s._failed && s._program_version == s._version) return 0;
    if (s._program && s._program_version == s._version) return s._program;
    if (s._program) {
        // The cached locations go with the program, because its name may be reused for one with a
        // different layout.
        _uniforms.erase(s._program);
        glDeleteProgram(s._program);
    }
    s._program = link_program(s.code, s.resource_name.empty() ? "(inline)" : s.resource_name.c_str());
    s._program_version = s._version;
    s._failed = s._program == 0;
    return s._program;
}

// Looks a location up once per program and name. The -1 for a uniform the program lacks is cached
// too, and GL ignores writes to it.
int CanvasRenderer::uniform(unsigned program, const char* name) {
    auto& m = _uniforms[program];
    auto it = m.find(name);
    if (it == m.end()) it = m.emplace(name, glGetUniformLocation(program, name)).first;
    return it->second;
}

// Tries three sources in turn: a texture already on the GPU, the installed resolver, then this
// renderer's own upload. Returns 0 when there is nothing to show, and draw() skips such a command.
unsigned CanvasRenderer::resolve(const Ref<Texture2D>& t) {
    if (!t) return 0;
    if (unsigned id = t->_gpu_id()) return id;
    if (texture_resolver) return texture_resolver(*t);
    // Keyed by address but held only weakly, so the cache does not keep a picture alive.
    Upload& u = _uploads[t.get()];
    if (u.tex.lock() != t) {  // a new picture at a freed one's address
        if (u.gl) glDeleteTextures(1, &u.gl);
        u = {};
        u.tex = t;
    }
    uint64_t v = t->_content_version();
    // Pixels are sent again only when the content version moved, and into the same GL texture, so
    // its name stays valid.
    if (u.gl && u.version == v) return u.gl;
    Ref<Image> img = t->get_image();
    // The stored version is left alone here, so an image that is still empty now is tried again at
    // the next draw.
    if (!img || img->is_empty()) return 0;
    std::vector<uint8_t> px = img->to_rgba8();
    if (!u.gl) glGenTextures(1, &u.gl);
    glBindTexture(GL_TEXTURE_2D, u.gl);
    // The rows are packed without padding. Under an alignment of 8 left by other code, a row 3
    // pixels wide (12 bytes) would be read as 16 and skew the picture.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, img->get_width(), img->get_height(), 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 px.data());
    bool mips = img->has_mipmaps() && t->filter;
    if (mips) glGenerateMipmap(GL_TEXTURE_2D);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER,
                    t->filter ? (mips ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR) : GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, t->filter ? GL_LINEAR : GL_NEAREST);
    GLint wrap = t->repeat ? GL_REPEAT : GL_CLAMP_TO_EDGE;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
    u.version = v;
    return u.gl;
}

// Starts a pass and sets the GL state that draw() relies on. push_clip, pop_clip, draw and end do
// nothing outside a pass, and nothing starts if init() has not succeeded.
void CanvasRenderer::begin(int w, int h, double time) {
    if (!_program) return;
    canvas_flush_texture_deletes();
    // Frees the uploads whose pictures have gone since the last pass. The iterator comes from
    // erase(), since the erased one is no longer valid.
    for (auto it = _uploads.begin(); it != _uploads.end();)
        if (it->second.tex.expired()) {
            if (it->second.gl) glDeleteTextures(1, &it->second.gl);
            it = _uploads.erase(it);
        } else ++it;
    auto& progs = pending_programs();
    for (unsigned p : progs) {
        _uniforms.erase(p);
        glDeleteProgram(p);
    }
    progs.clear();
    // At least 1, because the vertex shader and SCREEN_PIXEL_SIZE divide by the size.
    _w = std::max(1, w);
    _h = std::max(1, h);
    _time = time;
    _in_pass = true;
    draw_calls = screen_copies = 0;
    _clips.clear();
    // Drops the material pointer of the previous pass, which may no longer exist.
    _batch = {};
    _verts.clear();
    _idx.clear();
    _srgb_was_on = glIsEnabled(GL_FRAMEBUFFER_SRGB);
    // Interface colours are authored as display colours: written as they are.
    glDisable(GL_FRAMEBUFFER_SRGB);
    glViewport(0, 0, _w, _h);
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    glDisable(GL_CULL_FACE);
    glDisable(GL_SCISSOR_TEST);
    glEnable(GL_BLEND);
    // Alpha has its own source factor so that the target's coverage builds up correctly. Alpha 0.5
    // over an opaque pixel gives 0.5 + 1 * 0.5 = 1; with the colour factor it would fall to 0.75.
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glBlendEquation(GL_FUNC_ADD);
}

void CanvasRenderer::apply_scissor() {
    if (_clips.empty()) {
        glDisable(GL_SCISSOR_TEST);
        return;
    }
    const Rect2& r = _clips.back();
    // Rounded outwards so partly covered pixels are kept: x from 10.3 to 20.2 becomes 10 to 21, 11
    // pixels wide.
    int x0 = int(std::floor(r.position.x)), y0 = int(std::floor(r.position.y));
    int x1 = int(std::ceil(r.end().x)), y1 = int(std::ceil(r.end().y));
    glEnable(GL_SCISSOR_TEST);
    // GL counts scissor rows from the bottom, hence the flip: on a 600 high target a clip from y
    // 100 to 150 starts at 450 and is 50 high. The sizes are held at 0 or more because GL rejects
    // negative ones.
    glScissor(x0, _h - y1, std::max(0, x1 - x0), std::max(0, y1 - y0));
}

void CanvasRenderer::push_clip(const Rect2& r) {
    if (!_in_pass) return;
    // Pending triangles were recorded under the old clip and must be drawn before the scissor
    // changes.
    flush();
    // Each entry is already cut by its parents, so only the top one is needed and a pop simply
    // returns to the one below.
    Rect2 c = _clips.empty() ? r : _clips.back().intersection(r);
    _clips.push_back(c);
    apply_scissor();
}

void CanvasRenderer::pop_clip() {
    if (!_in_pass || _clips.empty()) return;
    flush();
    _clips.pop_back();
    apply_scissor();
}

// Transforms and tints a list's vertices on the CPU and adds them to the shared batch. Without a
// material the batch stays open after the call, so several lists with the same texture can go out
// in one draw call.
void CanvasRenderer::draw(const CanvasDrawList& list, const Transform2D& xf, const Color& modulate,
                          const CanvasMaterial* material) {
    if (!_in_pass || list.empty()) return;
    // Counts this list's own open clips, so unbalanced commands can neither pop a clip the caller
    // pushed nor leave one behind.
    int pushed = 0;
    for (const CanvasCommand& c : list.commands) {
        if (c.kind == CanvasCommand::CLIP_PUSH) {
            push_clip(xf.xform_rect(c.clip));
            ++pushed;
            continue;
        }
        if (c.kind == CanvasCommand::CLIP_POP) {
            if (pushed > 0) pop_clip(), --pushed;
            continue;
        }
        if (c.index_count == 0) continue;
        // The built-in program blends a vertex of alpha 0 to nothing; a full-window rect faded
        // out (a flash between flashes) would still cost a shaded pass over every pixel.
        uint32_t lo = UINT32_MAX, hi = 0;
        // Finds the span of vertices the command uses, so only that part of the list is copied.
        // Indices 4 5 6 4 6 7 give lo = 4 and hi = 7, four vertices.
        for (uint32_t i = 0; i < c.index_count; ++i) {
            uint32_t k = list.indices[c.first_index + i];
            lo = std::min(lo, k), hi = std::max(hi, k);
        }
        // With a material the check is skipped, because its shader may write a visible colour
        // where the vertex alpha is 0.
        if (!material) {
            bool shows = false;
            for (uint32_t k = lo; k <= hi && !shows; ++k) shows = list.vertices[k].color.a * modulate.a > 0.0f;
            if (!shows) continue;
        }
        unsigned tex = c.atlas ? c.atlas->gl_texture() : c.texture ? resolve(c.texture) : _white;
        if (!tex) continue;  // a texture with nothing to show draws nothing
        // Textures that already live on the GPU are taken as stored bottom row first, so their v
        // is mirrored below: 0.25 becomes 0.75. Uploaded images keep theirs.
        bool flip = c.atlas ? c.atlas->is_flipped_y() : c.texture && c.texture->_gpu_id() != 0;
        // One draw call has one texture and one material, so a change in either ends the batch.
        // Flip is compared too, though it is already applied per vertex.
        if (tex != _batch.texture || flip != _batch.flip_y || material != _batch.material) {
            flush();
            _batch = {tex, flip, material};
        }
        // Re-index the command's vertices into the batch.
        uint32_t base = uint32_t(_verts.size());
        for (uint32_t k = lo; k <= hi; ++k) {
            CanvasVertex v = list.vertices[k];
            v.pos = xf.xform(v.pos);
            if (flip) v.uv.y = 1.0f - v.uv.y;
            v.color = v.color * modulate;
            _verts.push_back(v);
        }
        // Shifts from list numbering to batch numbering: with base = 10 and lo = 4, list index 6
        // becomes 12.
        for (uint32_t i = 0; i < c.index_count; ++i) _idx.push_back(base + list.indices[c.first_index + i] - lo);
    }
    while (pushed-- > 0) pop_clip();
    // A material's uniforms belong to this item only.
    if (material) flush();
}

// Draws the pending batch with the current scissor and empties it. An empty batch returns at once
// and costs no draw call or screen copy.
void CanvasRenderer::flush() {
    if (_idx.empty()) return;
    unsigned prog = _program;
    const CanvasMaterial* mat = _batch.material;
    CanvasShader* shader = mat && mat->shader ? mat->shader.get() : nullptr;
    if (shader) {
        unsigned p = program_for(*shader);
        // If the shader did not link, its parameters and the screen copy are skipped as well and
        // the batch appears with the plain look.
        if (p) prog = p;
        else shader = nullptr;
    }
    glUseProgram(prog);
    glUniform2f(uniform(prog, "u_screen"), float(_w), float(_h));
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, _batch.texture);
    if (shader) {
        glUniform2f(uniform(prog, "SCREEN_PIXEL_SIZE"), 1.0f / float(_w), 1.0f / float(_h));
        glUniform1f(uniform(prog, "TIME"), float(_time));
        if (shader->uses_screen_texture()) {
            // A copy of what is drawn so far, taken now, so the effect sees everything below it.
            if (!_screen_tex || _screen_w != _w || _screen_h != _h) {
                if (!_screen_tex) glGenTextures(1, &_screen_tex);
                glBindTexture(GL_TEXTURE_2D, _screen_tex);
                glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, _w, _h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
                glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
                glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
                glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
                glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
                _screen_w = _w;
                _screen_h = _h;
            }
            glActiveTexture(GL_TEXTURE1);
            glBindTexture(GL_TEXTURE_2D, _screen_tex);
            GLboolean scissor = glIsEnabled(GL_SCISSOR_TEST);
            glDisable(GL_SCISSOR_TEST);
            // Copied from the bottom left corner, the same origin gl_FragCoord uses, so SCREEN_UV
            // needs no flip. It runs once for each flush with such a shader, which screen_copies
            // counts.
            glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, _w, _h);
            if (scissor) glEnable(GL_SCISSOR_TEST);
            ++screen_copies;
        }
        // Units 0 and 1 belong to TEXTURE and SCREEN_TEXTURE, so material textures start at 2.
        int unit = 2;
        for (auto& [name, v] : mat->params) {
            int loc = uniform(prog, name.c_str());
            // Parameters the program does not use are passed over and take up no texture unit.
            if (loc < 0) continue;
            std::visit(
                [&](auto&& x) {
                    using T = std::decay_t<decltype(x)>;
                    if constexpr (std::is_same_v<T, float>) glUniform1f(loc, x);
                    else if constexpr (std::is_same_v<T, int>) glUniform1i(loc, x);
                    else if constexpr (std::is_same_v<T, Vec2>) glUniform2f(loc, x.x, x.y);
                    else if constexpr (std::is_same_v<T, Vec3>) glUniform3f(loc, x.x, x.y, x.z);
                    else if constexpr (std::is_same_v<T, Vec4>) glUniform4f(loc, x.x, x.y, x.z, x.w);
                    else if constexpr (std::is_same_v<T, Color>) glUniform4f(loc, x.r, x.g, x.b, x.a);
                    else if constexpr (std::is_same_v<T, Ref<Texture2D>>) {
                        unsigned t = x ? resolve(x) : _white;
                        glActiveTexture(GL_TEXTURE0 + unit);
                        // A picture that yields no texture is replaced by white, which leaves a
                        // colour multiplied by it unchanged.
                        glBindTexture(GL_TEXTURE_2D, t ? t : _white);
                        glUniform1i(loc, unit++);
                    }
                },
                v);
        }
        glActiveTexture(GL_TEXTURE0);
    }
    glBindVertexArray(_vao);
    glBindBuffer(GL_ARRAY_BUFFER, _vbo);
    // Giving the buffer a whole new store each time lets the driver keep the old one for draws
    // still in progress instead of waiting for them.
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(_verts.size() * sizeof(CanvasVertex)), _verts.data(), GL_STREAM_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, _ibo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(_idx.size() * sizeof(uint32_t)), _idx.data(), GL_STREAM_DRAW);
    glDrawElements(GL_TRIANGLES, GLsizei(_idx.size()), GL_UNSIGNED_INT, nullptr);
    glBindVertexArray(0);
    ++draw_calls;
    _verts.clear();
    _idx.clear();
}

// Draws what is left and ends the pass. sRGB writing returns to its state before begin(),
// scissoring goes off and depth writes go on. Blending stays on and depth testing and culling stay
// off, so later 3D drawing must set those itself.
void CanvasRenderer::end() {
    if (!_in_pass) return;
    // Comes before the scissor is turned off, so the last batch is still clipped.
    flush();
    _clips.clear();
    glDisable(GL_SCISSOR_TEST);
    glDepthMask(GL_TRUE);
    if (_srgb_was_on) glEnable(GL_FRAMEBUFFER_SRGB);
    _in_pass = false;
}

}  // namespace eng
