// The renderer's GLSL. One lit forward shader serves every material: standard materials
// pick features by defines, shader materials splice their vertex()/fragment() in.
#include "engine/render/gl_shaders.h"

namespace eng::gl3d {

namespace {

// Builds the GLSL text for the lit, shadow, sky and post-processing passes out of string pieces.
// standard_program and user_program hand their defines to vertex_source and fragment_source, which
// join the pieces in a fixed order: this header, the defines, the shared blocks and globals, the
// helpers, and a main() whose opening and closing halves surround the material's own code. The
// order matters because #version must come first, the #ifdefs must see the defines, and GLSL wants
// a function declared before it is called. The limits here size the uniform arrays, and MAX_DECALS
// must equal the C++ constant that decal_blocks loops over.
const char* const HEADER = R"(#version 330 core
#define MAX_LIGHTS 128
#define LIGHT_GRID 64
#define MAX_DECALS 4
#define MAX_BONES 64
)";

// Per-view values, shared by every program through one uniform block.
const char* const FRAME_BLOCK = R"(
layout(std140) uniform Frame {
    mat4 u_view;
    mat4 u_proj;
    mat4 u_view_proj;
    mat4 u_inv_view_proj;
    mat4 u_shadow_mat;
    vec4 u_cam_pos;        // xyz, w time
    vec4 u_viewport;       // w, h, 1/w, 1/h
    vec4 u_sun_dir;        // toward the sun; w 1 when a sun lights the scene
    vec4 u_sun_color;      // linear x energy; w specular amount
    vec4 u_shadow_params;  // x on, y texel size, z opacity, w max distance
    vec4 u_sky_top;        // linear; w sky curve
    vec4 u_sky_horizon;    // w sky energy
    vec4 u_ground_bottom;  // w ground curve
    vec4 u_ground_horizon; // w ground energy
    vec4 u_sun_disc;       // xyz toward the sun, w disc size (radians)
    vec4 u_sun_disc_color; // linear x energy; w glow size (radians)
    vec4 u_sky_misc;       // x sun curve, y sky on, z sun disc on
    vec4 u_amb_up;         // ambient seen by a normal pointing up (linear x energy)
    vec4 u_amb_side;
    vec4 u_amb_down;
    vec4 u_refl;           // x reflection energy (0 off), y ambient energy
    vec4 u_fog_color;      // linear x energy; w density (0 off)
    vec4 u_fog_params;     // x sky affect, y sun scatter
};
#define TIME u_cam_pos.w
)";

// Under std140 the four light arrays take 8192 bytes, l_grid 16 and l_cells 32768, and the buffer
// has to be filled in that layout. A grid cell is a uvec2 holding eight light indices, one a byte.
// Cell x = 5, z = 2 has the number 2 * 64 + 5 = 133, so it lies in l_cells[66], in zw because the
// number is odd. A byte of 255 ends a list, and 254 in the first byte says that the cell
// overflowed and the instance's own list is used. The -2 in l_dir.w cannot be mistaken for a
// cosine.
const char* const LIGHT_BLOCK = R"(
layout(std140) uniform Lights {
    vec4 l_pos_range[MAX_LIGHTS];  // xyz, w range
    vec4 l_color[MAX_LIGHTS];      // linear x energy x fade; w specular
    vec4 l_dir[MAX_LIGHTS];        // spot axis; w cos(angle), -2 for omni
    vec4 l_params[MAX_LIGHTS];     // x attenuation, y spot angle attenuation
    vec4 l_grid;                   // x, z of the grid's corner, 1 / cell size, cells a side
    uvec4 l_cells[LIGHT_GRID * LIGHT_GRID / 2];  // two cells each: 8 light bytes apiece
};
)";

// Names a shader material may read or write, declared in both stages so shared helpers
// compile in either.
const char* const BUILTIN_GLOBALS = R"(
vec3 VERTEX;
vec3 NORMAL;
vec4 TANGENT;
vec2 UV;
vec2 UV2;
vec4 COLOR;
vec4 INSTANCE_CUSTOM;
mat4 MODEL_MATRIX;
vec3 WORLD_POSITION;
vec3 LOCAL_POSITION;
vec3 VIEW;
vec3 CAMERA_POSITION;
vec2 SCREEN_UV;
vec4 FRAGCOORD;
vec3 ALBEDO;
float ALPHA;
vec3 EMISSION;
float ROUGHNESS;
float METALLIC;
float SPECULAR;
float RIM;
float RIM_TINT;
float AO;
#define VIEW_MATRIX u_view
#define PROJECTION_MATRIX u_proj
#define INV_VIEW_MATRIX inverse(u_view)
// The sRGB curve as a quartic past its straight foot: within 1/20 of a step of 8 bits, and a
// fraction of the cost of pow on a processor.
vec3 to_linear(vec3 c) {
    vec3 p = 0.00104619681 + c * (0.0284055936 + c * (0.560365114 + c * (0.526521496 - c * 0.116795456)));
    return mix(p, c * (1.0 / 12.92), lessThan(c, vec3(0.04045)));
}
vec4 to_linear(vec4 c) { return vec4(to_linear(c.rgb), c.a); }
)";

// The location numbers are the contract with the code that sets up vertex arrays. The i_ values
// describe an instance: i_m0 to i_m2 are the three rows of its model matrix, whose fourth row is
// implied. Every out variable needs a matching in variable in FRAGMENT_INOUT, with the same type
// and the same flat qualifier, and integers such as v_extra can only be passed flat. The invariant
// qualifier holds only between programs that compute gl_Position by the same expressions from the
// same inputs, so a change to the position code must reach all passes alike.
const char* const VERTEX_INOUT = R"(
layout(location = 0) in vec3 a_pos;
layout(location = 1) in vec3 a_normal;
layout(location = 2) in vec4 a_tangent;
layout(location = 3) in vec2 a_uv;
layout(location = 4) in vec4 a_color;
layout(location = 5) in vec2 a_uv2;
layout(location = 6) in vec4 i_m0;
layout(location = 7) in vec4 i_m1;
layout(location = 8) in vec4 i_m2;
layout(location = 9) in vec4 i_color;
layout(location = 10) in vec4 i_custom;
layout(location = 11) in uvec4 i_extra;  // x, y: light indices (bytes); z: render layers; w: 1 reads the light grid
#ifdef SKINNED
layout(location = 12) in vec4 a_bones;
layout(location = 13) in vec4 a_weights;
uniform mat4 u_bones[MAX_BONES];
#endif

uniform int u_billboard;       // 0 off, 1 facing, 2 about y, 3 particles
uniform int u_keep_scale;
uniform ivec2 u_anim_frames;   // sprite sheet
uniform int u_world_vertex;    // VERTEX given in world space already

invariant gl_Position;  // the depth pre-pass and the lit pass must agree exactly
out vec3 v_world;
out vec3 v_local;
out vec3 v_normal;
out vec3 v_local_normal;
out vec4 v_tangent;
out vec2 v_uv;
out vec2 v_uv2;
out vec4 v_color;
out vec4 v_custom;
flat out uvec4 v_extra;
flat out vec4 v_icolor;
)";

// Opens main() and leaves it open, so that a call to vertex() can follow. mat4() takes its
// arguments as columns, hence the transpose: afterwards the w parts of i_m0, i_m1 and i_m2 form
// the translation in model[3]. Skinning comes before the user's code, so vertex() sees the posed
// mesh. The four weights are used as they come, without normalising, and should sum to 1. The
// later code places the vertex with the local model, so a write to MODEL_MATRIX in vertex() does
// not move anything.
const char* const VERTEX_MAIN_BEGIN = R"(
void main() {
    mat4 model = transpose(mat4(i_m0, i_m1, i_m2, vec4(0.0, 0.0, 0.0, 1.0)));
    MODEL_MATRIX = model;
    VERTEX = a_pos;
    NORMAL = a_normal;
    TANGENT = a_tangent;
#ifdef SKINNED
    mat4 skin = u_bones[int(a_bones.x)] * a_weights.x + u_bones[int(a_bones.y)] * a_weights.y +
                u_bones[int(a_bones.z)] * a_weights.z + u_bones[int(a_bones.w)] * a_weights.w;
    VERTEX = (skin * vec4(VERTEX, 1.0)).xyz;
    NORMAL = mat3(skin) * NORMAL;
    TANGENT.xyz = mat3(skin) * TANGENT.xyz;
#endif
    UV = a_uv;
    UV2 = a_uv2;
    COLOR = a_color * i_color;  // a_color is linear already (converted on upload)
    INSTANCE_CUSTOM = i_custom;
    CAMERA_POSITION = u_cam_pos.xyz;
)";

// Runs after vertex() and places the result; a billboard mode takes precedence over
// u_world_vertex. Billboards keep the model's origin and scale but replace its rotation by the
// camera axes, which are the rows of u_view. Mode 2 falls back to the view's own back axis when
// the camera is straight above or below, where the horizontal direction has no length. In mode 3,
// i_custom.x is the turn in radians and i_custom.z the progress through the sheet: 0.5 on a 4 by 2
// sheet gives frame 4, column 0 of row 1. The clamp to 0.9999 keeps progress 1 on the last frame.
const char* const VERTEX_MAIN_END = R"(
    v_local = VERTEX;
    v_local_normal = NORMAL;
    vec3 world;
    vec3 n;
    vec3 t;
    if (u_billboard != 0) {
        vec3 origin = model[3].xyz;
        vec3 sc = vec3(length(model[0].xyz), length(model[1].xyz), length(model[2].xyz));
        vec3 right = vec3(u_view[0][0], u_view[1][0], u_view[2][0]);
        vec3 up = vec3(u_view[0][1], u_view[1][1], u_view[2][1]);
        vec3 back = vec3(u_view[0][2], u_view[1][2], u_view[2][2]);
        if (u_billboard == 2) {
            up = vec3(0.0, 1.0, 0.0);
            vec3 to_cam = u_cam_pos.xyz - origin;
            to_cam.y = 0.0;
            back = length(to_cam) > 1e-5 ? normalize(to_cam) : back;
            right = normalize(cross(up, back));
        }
        vec3 p = VERTEX * sc;
        if (u_billboard == 3) {
            float a = i_custom.x;
            p.xy = mat2(cos(a), sin(a), -sin(a), cos(a)) * p.xy;
            int frames = u_anim_frames.x * u_anim_frames.y;
            if (frames > 1) {
                int f = int(floor(clamp(i_custom.z, 0.0, 0.9999) * float(frames)));
                UV = (UV + vec2(float(f % u_anim_frames.x), float(f / u_anim_frames.x))) / vec2(u_anim_frames);
            }
        }
        world = origin + right * p.x + up * p.y + back * p.z;
        n = normalize(right * NORMAL.x + up * NORMAL.y + back * NORMAL.z);
        t = right;
    } else if (u_world_vertex != 0) {
        world = VERTEX;
        n = normalize(NORMAL);
        t = TANGENT.xyz;
    } else {
        world = (model * vec4(VERTEX, 1.0)).xyz;
        // The cofactor matrix is the inverse transpose times the determinant: the same
        // direction after normalize, with the determinant's sign put back for mirrored models,
        // and no inverse for every vertex.
        mat3 m3 = mat3(model);
        mat3 nm = mat3(cross(m3[1], m3[2]), cross(m3[2], m3[0]), cross(m3[0], m3[1]));
        n = normalize(nm * NORMAL) * (dot(m3[0], nm[0]) < 0.0 ? -1.0 : 1.0);
        t = normalize(m3 * TANGENT.xyz);
    }
    v_world = world;
    v_normal = n;
    v_tangent = vec4(t, TANGENT.w);
    v_uv = UV;
    v_uv2 = UV2;
    v_color = COLOR;
    v_custom = INSTANCE_CUSTOM;
    v_extra = i_extra;
    v_icolor = i_color;
    gl_Position = u_view_proj * vec4(world, 1.0);
}
)";

// An unturned decal needs no matrix: world * scale + offset leads into a box from -0.5 to 0.5 on
// each axis. A box 4 units wide centred at x = 10 has scale 0.25 and offset -2.5, so world x = 12
// lands on the edge at 0.5. u_decal_mask is compared bit by bit with the instance's render layers
// in v_extra.z, and no common bit means no decal. u_shadow_map is a comparison sampler: a fetch
// returns the lit share, not a depth, so its texture must have depth comparison enabled.
const char* const FRAGMENT_INOUT = R"(
in vec3 v_world;
in vec3 v_local;
in vec3 v_normal;
in vec3 v_local_normal;
in vec4 v_tangent;
in vec2 v_uv;
in vec2 v_uv2;
in vec4 v_color;
in vec4 v_custom;
flat in uvec4 v_extra;
flat in vec4 v_icolor;
out vec4 frag_color;

uniform sampler2DShadow u_shadow_map;
uniform mat4 u_decal_inv[MAX_DECALS];    // world to the unit box, for a turned decal
uniform vec4 u_decal_scale[MAX_DECALS];  // world to the unit box of an unturned one: xyz scale
uniform vec4 u_decal_offset[MAX_DECALS];
uniform vec4 u_decal_mod[MAX_DECALS];    // linear modulate rgb, albedo mix
uniform vec4 u_decal_par[MAX_DECALS];    // x emission energy, y normal fade
uniform vec4 u_decal_curve[MAX_DECALS];  // the normal fade as x (a + x (b + x c))
uniform uint u_decal_mask[MAX_DECALS];
uniform vec4 u_decal_fade[MAX_DECALS];   // x upper fade, y lower fade
// Every decal's pictures in one array (albedo in layers 0-3, emission in 4-7): one sampler of
// one kind, so the lit programs do not grow a variant per decal texture.
uniform sampler2DArray u_decals;

// A material's switches are compiled in (TOON_DIFFUSE, NO_FOG, NO_AMBIENT, NO_SHADOW_RECEIVE,
// NO_SPECULAR, TOON_SPECULAR, ADDITIVE, RIM_LIGHT, ALPHA_SCISSOR, DIST_FADE 1 alpha / 2 dither): on a
// processor every branch left to a uniform is paid by every pixel.
uniform int u_opaque_pass;    // write alpha 1
// What a draw's instances share: the light slots (from the last) none of them fills, which
// ends the light loop for every pixel at once.
uniform int u_lights_unused;
uniform float u_alpha_scissor;
uniform vec3 u_dist_fade;     // mode, min, max
)";

// Lighting, fog and the sky function shared by the lit shader and the sky pass.
const char* const SKY_FUNCS = R"(
// One curve for both halves: a software rasteriser runs both sides of a per-pixel branch.
vec3 sky_gradient(vec3 dir) {
    bool up = dir.y >= 0.0;
    float c = 1.0 - acos(clamp(dir.y, -1.0, 1.0)) / 1.5707963;  // elevation, 1 straight up
    float curve = up ? u_sky_top.w : u_ground_bottom.w;
    float f = clamp(1.0 - pow(1.0 - (up ? c : -c), 1.0 / max(curve, 1e-4)), 0.0, 1.0);
    return up ? mix(u_sky_horizon.rgb, u_sky_top.rgb, f) * u_sky_horizon.w : mix(u_ground_horizon.rgb, u_ground_bottom.rgb, f) * u_ground_horizon.w;
}
vec3 ambient_at(vec3 n) {
    return n.y >= 0.0 ? mix(u_amb_side.rgb, u_amb_up.rgb, n.y) : mix(u_amb_side.rgb, u_amb_down.rgb, -n.y);
}
)";

// shadow_at returns 1 for lit, which is also the answer outside the map or beyond the shadow
// distance; the last 15 percent of that distance fades to it. The sample point moves along the
// normal by one to three times u_shadow_params.y, more at grazing angles. shade reads light k from
// byte k & 3 of a word, so k = 5 is the second byte of slots.y. The first 255 stops the loop, so
// lists must be packed from the front. The range window is (1 - (d / range)^4)^2: about 0.88 at
// half range and 0 at the edge.
const char* const LIGHTING_FUNCS = R"(
float shadow_at(vec3 world, vec3 n) {
    if (u_shadow_params.x < 0.5) return 1.0;
    float dist = length(world - u_cam_pos.xyz);
    if (dist > u_shadow_params.w) return 1.0;
    float slope = 1.0 - abs(dot(n, u_sun_dir.xyz));
    vec3 p = world + n * u_shadow_params.y * (1.0 + 2.0 * slope);
    vec4 sc = u_shadow_mat * vec4(p, 1.0);
    vec3 s = sc.xyz / sc.w * 0.5 + 0.5;
    if (s.x <= 0.0 || s.x >= 1.0 || s.y <= 0.0 || s.y >= 1.0 || s.z >= 1.0) return 1.0;
#ifdef SHADOW_SOFT
    float ts = 1.0 / float(textureSize(u_shadow_map, 0).x);
    float lit = 0.0;
    lit += texture(u_shadow_map, vec3(s.xy + vec2(-0.5, -0.5) * ts, s.z));
    lit += texture(u_shadow_map, vec3(s.xy + vec2(0.5, -0.5) * ts, s.z));
    lit += texture(u_shadow_map, vec3(s.xy + vec2(-0.5, 0.5) * ts, s.z));
    lit += texture(u_shadow_map, vec3(s.xy + vec2(0.5, 0.5) * ts, s.z));
    lit *= 0.25;
#else
    float lit = texture(u_shadow_map, s);  // hard: one filtered compare
#endif
    float edge = smoothstep(u_shadow_params.w * 0.85, u_shadow_params.w, dist);
    return mix(mix(1.0, lit, u_shadow_params.z), 1.0, edge);
}

float ggx_d(float NdotH, float a) {
    float a2 = a * a;
    float d = NdotH * NdotH * (a2 - 1.0) + 1.0;
    return a2 / (3.14159265 * d * d);
}
float pow5(float x) {
    float x2 = x * x;
    return x2 * x2 * x;
}
float smith_vis(float NdotL, float NdotV, float a) {
    float k = a * 0.5;
    return 0.25 / ((NdotL * (1.0 - k) + k) * (NdotV * (1.0 - k) + k));
}

struct Surf {
    vec3 albedo;
    float alpha;
    vec3 emission;
    float roughness;
    float metallic;
    float specular;
    float rim;
    float rim_tint;
    float ao;
    vec3 N;
    vec3 V;
};

void light_contrib(Surf s, vec3 L, vec3 radiance, float spec_amount, inout vec3 diff, inout vec3 specular) {
    float NdotL = dot(s.N, L);
#ifdef TOON_DIFFUSE
    float dl = smoothstep(-s.roughness, max(s.roughness, 0.01), NdotL);
#else
    float dl = max(NdotL, 0.0);
#endif
    diff += radiance * dl;
#ifdef RIM_LIGHT
    float rim_v = max(dot(s.N, s.V), 0.0);
    float rim_light = pow(max(1e-4, 1.0 - rim_v), max(0.0, (1.0 - s.roughness) * 16.0));
    diff += rim_light * s.rim * mix(vec3(1.0), s.albedo, s.rim_tint) * radiance;
#endif
#ifndef NO_SPECULAR
    if (NdotL > 0.0) {
        vec3 H = normalize(L + s.V);
        float NdotH = max(dot(s.N, H), 0.0);
        float NdotV = max(dot(s.N, s.V), 1e-4);
        vec3 f0 = mix(vec3(0.16 * s.specular * s.specular), s.albedo, s.metallic);
        float LdotH = max(dot(L, H), 0.0);
        vec3 F = f0 + (1.0 - f0) * pow5(1.0 - LdotH);
        float a = max(s.roughness * s.roughness, 0.002);
#ifdef TOON_SPECULAR
        float mid = 1.0 - s.roughness;
        mid *= mid;
        float sp = smoothstep(mid - s.roughness * 0.5, mid + s.roughness * 0.5, NdotH) * mid;
        specular += radiance * sp * F * spec_amount * 2.0;
#else
        float sp = ggx_d(NdotH, a) * smith_vis(NdotL, NdotV, a);
        specular += radiance * NdotL * sp * F * spec_amount * 2.0;
#endif
    }
#endif
}

vec3 shade(Surf s, vec3 world, uvec4 extra) {
    vec3 diff = vec3(0.0);
    vec3 specular = vec3(0.0);
    if (u_sun_dir.w > 0.5) {
#ifdef NO_SHADOW_RECEIVE
        float sh = 1.0;
#else
        float sh = shadow_at(world, s.N);
#endif
        light_contrib(s, u_sun_dir.xyz, u_sun_color.rgb * sh, u_sun_color.w, diff, specular);
    }
#ifdef HAS_LIGHTS
    // Up to the last slot any instance of the draw fills: a count the same for every pixel
    // ends the loop for all of them at once.
    int light_n = 8 - u_lights_unused;
    uvec2 slots = extra.xy;
    if (extra.w != 0u) {
        // The cell's list, unless more lights reach it than fit: outside the grid none do.
        vec2 g = (world.xz - l_grid.xy) * l_grid.z;
        slots = uvec2(0xFFFFFFFFu);
        if (all(greaterThanEqual(g, vec2(0.0))) && all(lessThan(g, l_grid.ww))) {
            int c = int(g.y) * LIGHT_GRID + int(g.x);
            uvec4 two = l_cells[c >> 1];
            uvec2 cell = (c & 1) != 0 ? two.zw : two.xy;
            slots = (cell.x & 255u) == 254u ? extra.xy : cell;
        }
    }
    for (int k = 0; k < light_n; ++k) {
        uint word = k < 4 ? slots.x : slots.y;
        uint idx = (word >> uint(8 * (k & 3))) & 255u;
        if (idx == 255u) break;
        vec4 pr = l_pos_range[idx];
        vec3 d = pr.xyz - world;
        float dist = length(d);
        if (dist >= pr.w) continue;
        vec3 L = d / max(dist, 1e-4);
        float nd = dist / pr.w;
        nd *= nd;
        nd *= nd;
        nd = max(1.0 - nd, 0.0);
        float decay = l_params[idx].x;
        float dd = max(dist, 1e-4);
        // The usual decays without pow, which is dear on software rasterisers; a select
        // computes every side, so pow comes in only with a world whose lights need it.
#ifdef LIGHT_DECAY_POW
        float fall = decay == 1.0 ? 1.0 / dd : decay == 2.0 ? 1.0 / (dd * dd) : decay == 0.0 ? 1.0 : pow(dd, -decay);
#else
        float fall = decay == 1.0 ? 1.0 / dd : decay == 2.0 ? 1.0 / (dd * dd) : 1.0;
#endif
        float att = nd * nd * fall;
#ifdef HAS_SPOTS
        vec4 ld = l_dir[idx];
        if (ld.w > -1.5) {
            float c = dot(-L, ld.xyz);
            float scos = max(ld.w, 1e-4);
            float rim = clamp((c - scos) / (1.0 - scos), 0.0, 1.0);
#ifdef SPOT_POW
            att *= 1.0 - pow(max(1.0 - rim, 0.0), max(l_params[idx].y, 1e-3));
#else
            att *= rim;  // an angle attenuation of 1
#endif
            if (c < scos) att = 0.0;
        }
#endif
        light_contrib(s, L, l_color[idx].rgb * att, l_color[idx].w, diff, specular);
    }
#endif
    vec3 amb = vec3(0.0);
    vec3 refl = vec3(0.0);
#ifndef NO_AMBIENT
    float NdotV = max(dot(s.N, s.V), 1e-4);
    amb = ambient_at(s.N) * s.ao;
#ifndef NO_SPECULAR
    if (u_refl.x > 0.0) {
            vec3 R = reflect(-s.V, s.N);
            vec3 env = mix(sky_gradient(R), ambient_at(R), s.roughness * s.roughness) * u_refl.x;
            vec3 f0 = mix(vec3(0.16 * s.specular * s.specular), s.albedo, s.metallic);
            vec3 F = f0 + (max(vec3(1.0 - s.roughness), f0) - f0) * pow5(1.0 - NdotV);
            refl = env * F * s.ao;
    }
#endif
#endif
    vec3 kd = s.albedo * (1.0 - s.metallic);
    return kd * (diff + amb) + specular + refl + s.emission;
}

vec3 apply_fog(vec3 c, vec3 world) {
#ifdef NO_FOG
    return c;
#else
    if (u_fog_color.w <= 0.0) return c;
    float dist = length(world - u_cam_pos.xyz);
    float f = 1.0 - exp(-u_fog_color.w * dist);
    vec3 fc = u_fog_color.rgb;
    if (u_fog_params.y > 0.0 && u_sun_dir.w > 0.5) {
        vec3 vd = normalize(world - u_cam_pos.xyz);
        float sc = max(dot(vd, u_sun_dir.xyz), 0.0);
        sc *= sc;
        sc *= sc;
        fc += u_sun_color.rgb * (sc * sc) * u_fog_params.y;
    }
#ifdef ADDITIVE
    return c * (1.0 - f);
#else
    return mix(c, fc, f);
#endif
#endif
}

)";

// The decals, one block each with only the forms it uses (DECALn_TURNED, _ALBEDO, _EMISSION,
// _NFADE 1 cubic / 2 pow, _UFADE, _LFADE): llvmpipe reads a uniform array indexed by a loop
// counter lane by lane, and tests every form of every decal, so a loop over decals cost
// several times the blocks, which read their uniforms at fixed places.
std::string decal_blocks() {
    // The signature stands outside HAS_DECALS, because FRAGMENT_MAIN_END calls the function in
    // every variant; without the define the body is empty and both colours come back unchanged.
    // The clamp gives a surface facing sideways or down an up of 0, which the cubic normal fade
    // turns into no decal at all.
    std::string s = R"(
void apply_decals(inout vec3 albedo, inout vec3 emission, vec3 world, vec3 n, uint layers) {
#ifdef HAS_DECALS
    float up = clamp(n.y, 0.0, 1.0);
)";
    // The blocks run in index order, and that order shows: each albedo is mixed over the result of
    // the decals before it, so a higher index covers a lower one. Emission is only added up.
    for (int i = 0; i < MAX_DECALS; ++i) {
        // A decal projects along its local y axis: lp.xz + 0.5 turns the box into texture
        // coordinates from 0 to 1. Outside the box, or with no shared layer, fade is 0 and the
        // block changes nothing, though the textures are still sampled. The upper and lower fades
        // act on their own halves of the box: with an upper fade of 0.5, a point at lp.y = 0.4
        // keeps (0.5 - 0.4) / 0.25 = 0.4 of its strength. These fades divide by their uniform, so
        // a define for one goes with a value above zero.
        std::string b = R"(#ifdef DECAL#
    {
#ifdef DECAL#_TURNED
        vec3 lp = (u_decal_inv[#] * vec4(world, 1.0)).xyz;
#else
        vec3 lp = world * u_decal_scale[#].xyz + u_decal_offset[#].xyz;
#endif
        float fade = (layers & u_decal_mask[#]) != 0u && all(lessThan(abs(lp), vec3(0.5))) ? 1.0 : 0.0;
#if DECAL#_NFADE == 2
        fade *= pow(up, u_decal_par[#].y * 4.0);
#elif DECAL#_NFADE == 1
        fade *= up * (u_decal_curve[#].x + up * (u_decal_curve[#].y + up * u_decal_curve[#].z));
#endif
#ifdef DECAL#_UFADE
        if (lp.y > 0.0) fade *= clamp((0.5 - lp.y) / (u_decal_fade[#].x * 0.5), 0.0, 1.0);
#endif
#ifdef DECAL#_LFADE
        if (lp.y < 0.0) fade *= clamp((lp.y + 0.5) / (u_decal_fade[#].y * 0.5), 0.0, 1.0);
#endif
        vec2 duv = lp.xz + 0.5;
#ifdef DECAL#_ALBEDO
        vec4 dc = to_linear(texture(u_decals, vec3(duv, #.0))) * vec4(u_decal_mod[#].rgb, 1.0);
        albedo = mix(albedo, dc.rgb, dc.a * u_decal_mod[#].a * fade);
#endif
#ifdef DECAL#_EMISSION
        vec4 ec = to_linear(texture(u_decals, vec3(duv, @.0)));
        emission += ec.rgb * ec.a * u_decal_par[#].x * fade * u_decal_mod[#].rgb;
#endif
    }
#endif
)";
        std::string out;
        // For decal 2, DECAL#_EMISSION becomes DECAL2_EMISSION, #.0 becomes layer 2.0, and @.0
        // becomes 6.0, its emission layer with four decals. The test k > 0 covers the template's
        // very first character, which opens a directive with no newline before it. Directives in
        // the template must therefore start in the first column: an indented one would have its
        // '#' replaced by the index.
        for (size_t k = 0; k < b.size(); ++k) {
            // '#' opens a preprocessor line only at a line's start; elsewhere it stands for the index.
            if (b[k] == '#' && k > 0 && b[k - 1] != '\n') out += std::to_string(i);
            else if (b[k] == '@') out += std::to_string(i + MAX_DECALS);
            else out += b[k];
        }
        s += out;
    }
    // This #endif pairs with the HAS_DECALS opened before the loop, and the brace closes the
    // function in either case.
    s += R"(#endif
}
)";
    return s;
}

// Ordered dither thresholds for a fade by discard, repeating every 4 by 4 pixels. The pixel centre
// (1.5, 0.5) truncates to column 1 of row 0, whose entry 8 gives 8.5 / 16 = 0.53125. The half step
// keeps all thresholds between 1/32 and 31/32, so a fade of 0 drops every pixel and a fade of 1
// keeps every pixel.
const char* const LIGHTING_TAIL = R"(
float bayer4(vec2 p) {
    int x = int(mod(p.x, 4.0)), y = int(mod(p.y, 4.0));
    int m[16] = int[16](0, 8, 2, 10, 12, 4, 14, 6, 3, 11, 1, 9, 15, 7, 13, 5);
    return (float(m[y * 4 + x]) + 0.5) / 16.0;
}
)";

// Standard material inputs.
const char* const STANDARD_UNIFORMS = R"(
uniform vec4 u_albedo;          // linear
uniform int u_use_vertex_color;
uniform vec3 u_uv1_scale;
uniform vec3 u_uv1_offset;
uniform float u_triplanar_sharpness;
uniform float u_metallic;
uniform float u_roughness;
uniform float u_specular;
uniform vec3 u_emission;        // linear x energy
uniform vec2 u_rim;             // amount, tint
uniform float u_normal_scale;
uniform sampler2D u_albedo_tex;
uniform sampler2D u_normal_tex;
uniform sampler2D u_rough_tex;
uniform sampler2D u_metal_tex;
uniform sampler2D u_emission_tex;

vec4 tex_sample(sampler2D t, vec2 uv) {
#ifdef TRIPLANAR
#if TRIPLANAR == 2
    vec3 p = v_world;
    vec3 n = normalize(v_normal);
#else
    vec3 p = v_local;
    vec3 n = normalize(v_local_normal);
#endif
    p = p * u_uv1_scale + u_uv1_offset;
    vec3 w = pow(abs(n), vec3(u_triplanar_sharpness));
    w /= max(w.x + w.y + w.z, 1e-5);
    return texture(t, p.zy * vec2(1.0, -1.0)) * w.x + texture(t, p.xz) * w.y + texture(t, p.xy * vec2(1.0, -1.0)) * w.z;
#else
    return texture(t, uv);
#endif
}

void standard_fragment() {
    vec2 uv = v_uv * u_uv1_scale.xy + u_uv1_offset.xy;
    vec4 a = u_albedo;
#ifdef ALBEDO_TEX
    a *= to_linear(tex_sample(u_albedo_tex, uv));
#endif
    if (u_use_vertex_color != 0) a *= v_color;
    else a *= v_icolor;
    ALBEDO = a.rgb;
    ALPHA = a.a;
    METALLIC = u_metallic;
    ROUGHNESS = u_roughness;
#ifdef ROUGH_TEX
    ROUGHNESS *= tex_sample(u_rough_tex, uv).r;
#endif
#ifdef METAL_TEX
    METALLIC *= tex_sample(u_metal_tex, uv).r;
#endif
    SPECULAR = u_specular;
    EMISSION = u_emission;
#ifdef EMISSION_TEX
    EMISSION *= to_linear(tex_sample(u_emission_tex, uv).rgb);
#endif
    RIM = u_rim.x;
    RIM_TINT = u_rim.y;
#ifdef NORMAL_TEX
    vec3 nt = tex_sample(u_normal_tex, uv).xyz * 2.0 - 1.0;
    nt.xy *= u_normal_scale;
    vec3 T = normalize(v_tangent.xyz - NORMAL * dot(NORMAL, v_tangent.xyz));
    vec3 B = cross(NORMAL, T) * (v_tangent.w < 0.0 ? -1.0 : 1.0);
    NORMAL = normalize(T * nt.x + B * nt.y + NORMAL * max(nt.z, 1e-3));
#endif
}
)";

const char* const FRAGMENT_MAIN_BEGIN = R"(
void main() {
    WORLD_POSITION = v_world;
    LOCAL_POSITION = v_local;
    CAMERA_POSITION = u_cam_pos.xyz;
    NORMAL = normalize(v_normal);
    if (!gl_FrontFacing) NORMAL = -NORMAL;
    TANGENT = v_tangent;
    UV = v_uv;
    UV2 = v_uv2;
    COLOR = v_color;
    INSTANCE_CUSTOM = v_custom;
    VIEW = normalize(u_cam_pos.xyz - v_world);
    FRAGCOORD = gl_FragCoord;
    SCREEN_UV = gl_FragCoord.xy * u_viewport.zw;
    ALBEDO = vec3(1.0);
    ALPHA = 1.0;
    EMISSION = vec3(0.0);
    ROUGHNESS = 1.0;
    METALLIC = 0.0;
    SPECULAR = 0.5;
    RIM = 0.0;
    RIM_TINT = 0.5;
    AO = 1.0;
)";

// Works on what the material left in the globals, and the order counts. Only user shaders take the
// instance alpha here, since standard_fragment has multiplied it in already. The distance fade
// precedes the scissor test, so a fading surface can drop below the threshold and vanish; with
// limits 10 and 20, a distance of 15 fades to 0.5. Decals come after the discards and before
// lighting, so they are lit like the surface beneath. Unshaded materials skip shade but still get
// fog. Additive output carries its alpha in the colour and writes alpha 0, which suits a blend
// that adds.
const char* const FRAGMENT_MAIN_END = R"(
#ifdef USER_SHADER
    ALPHA *= v_icolor.a;
#endif
#ifdef DIST_FADE
    float fade_d = length(u_cam_pos.xyz - v_world);
    float fade_f = clamp((fade_d - u_dist_fade.y) / max(u_dist_fade.z - u_dist_fade.y, 1e-4), 0.0, 1.0);
#if DIST_FADE == 2
    if (fade_f < bayer4(gl_FragCoord.xy)) discard;
#else
    ALPHA *= fade_f;
#endif
#endif
#ifdef ALPHA_SCISSOR
    if (ALPHA < u_alpha_scissor) discard;
    ALPHA = 1.0;
#endif
    apply_decals(ALBEDO, EMISSION, v_world, NORMAL, v_extra.z);
    vec3 c;
#ifdef UNSHADED
    c = ALBEDO + EMISSION;
#else
    Surf s;
    s.albedo = ALBEDO;
    s.alpha = ALPHA;
    s.emission = EMISSION;
    s.roughness = clamp(ROUGHNESS, 0.0, 1.0);
    s.metallic = clamp(METALLIC, 0.0, 1.0);
    s.specular = SPECULAR;
    s.rim = RIM;
    s.rim_tint = RIM_TINT;
    s.ao = AO;
    s.N = normalize(NORMAL);
    s.V = VIEW;
    c = shade(s, v_world, v_extra);
#endif
    c = apply_fog(c, v_world);
    float outa = u_opaque_pass != 0 ? 1.0 : clamp(ALPHA, 0.0, 1.0);
#ifdef ADDITIVE
    c *= clamp(ALPHA, 0.0, 1.0);
    outa = 0.0;
#endif
    frag_color = vec4(max(c, vec3(0.0)), outa);
}
)";

// The short ending for the shadow pass: it follows the same material code, because textures or a
// user's fragment() may decide ALPHA, but does no lighting. The scissor is tested through the
// uniform here, not through the ALPHA_SCISSOR define, and a negative value switches the test off.
// Distance fade belongs to the other ending, so it does not thin out a shadow. The brace closes
// the main() opened in FRAGMENT_MAIN_BEGIN.
const char* const SHADOW_FRAGMENT_END = R"(
    if (u_alpha_scissor >= 0.0 && ALPHA < u_alpha_scissor) discard;
    frag_color = vec4(1.0);
}
)";

// Takes no pass argument, so the lit and shadow programs of a material get the same vertex text
// whenever their defines agree. The user's shared code comes after the globals and the inputs,
// which lets its helpers name both.
std::string vertex_source(const std::string& defines, const std::string& user_shared, const std::string& user_vertex) {
    // HEADER begins with #version at its very first character; nothing but comments or blank space
    // may come before that directive.
    std::string s = HEADER;
    s += defines;
    s += FRAME_BLOCK;
    s += BUILTIN_GLOBALS;
    s += VERTEX_INOUT;
    s += user_shared;
    s += "\n";
    // user_vertex is a function body with its own braces, as only the signature is put in front of
    // it.
    if (!user_vertex.empty()) s += "void vertex() " + user_vertex + "\n";
    s += VERTEX_MAIN_BEGIN;
    // The call is left out together with the definition, since calling an undefined function would
    // fail to compile or link.
    if (!user_vertex.empty()) s += "    vertex();\n";
    s += VERTEX_MAIN_END;
    return s;
}

// The helper pieces follow their dependencies: shade calls sky_gradient and ambient_at, so
// SKY_FUNCS precedes LIGHTING_FUNCS, and the closing half of main() needs apply_decals and bayer4
// from the pieces before it. A new helper has to go in ahead of its first caller.
std::string fragment_source(const std::string& defines, const std::string& user_shared, const std::string& user_fragment,
                            bool standard, Pass pass) {
    std::string s = HEADER;
    s += defines;
    s += FRAME_BLOCK;
    s += LIGHT_BLOCK;
    s += BUILTIN_GLOBALS;
    s += FRAGMENT_INOUT;
    s += SKY_FUNCS;
    s += LIGHTING_FUNCS;
    // Built on the first call and reused afterwards. That works because the text depends on no
    // argument: the defines at the top of each program choose which parts of it survive.
    static const std::string decals = decal_blocks();
    s += decals;
    s += LIGHTING_TAIL;
    // Only standard materials get these uniforms and tex_sample. A user shader that names u_albedo
    // or calls tex_sample without declaring it will not compile.
    if (standard) s += STANDARD_UNIFORMS;
    s += user_shared;
    s += "\n";
    if (!user_fragment.empty()) s += "void fragment() " + user_fragment + "\n";
    s += FRAGMENT_MAIN_BEGIN;
    if (standard) s += "    standard_fragment();\n";
    // A fragment() call would come after standard_fragment() and override it, but the two callers
    // below never ask for both: one passes no user text and the other passes standard as false.
    if (!user_fragment.empty()) s += "    fragment();\n";
    // The pass changes nothing but this ending, so a shadow program still contains the lighting
    // functions, uncalled.
    s += pass == PASS_SHADOW ? SHADOW_FRAGMENT_END : FRAGMENT_MAIN_END;
    return s;
}

}  // namespace

// Both stages receive the same defines. That keeps switches such as SKINNED or HAS_LIGHTS
// consistent across the program, and a define that concerns one stage has no effect in the other.
ProgramSource standard_program(const std::string& defines, Pass pass) {
    return {vertex_source(defines, "", ""), fragment_source(defines, "", "", true, pass)};
}

// user_vertex and user_fragment are bodies with braces, and either may be empty, in which case the
// defaults set in main() stand. user_shared goes into both stages, so its code has to compile in
// each; a helper that uses something only the fragment stage offers, such as dFdx, breaks the
// vertex shader.
ProgramSource user_program(const std::string& defines, const std::string& user_shared, const std::string& user_vertex,
                           const std::string& user_fragment, Pass pass) {
    // A directive needs a line of its own, so defines must be empty or end in a newline; otherwise
    // this text would run on into the last define.
    std::string d = defines + "#define USER_SHADER 1\n";
    return {vertex_source(d, user_shared, user_vertex), fragment_source(d, user_shared, user_fragment, false, pass)};
}

// Draws one triangle that covers the whole target, from gl_VertexID alone, so a draw of three
// vertices needs no vertex attributes. Vertices 0, 1 and 2 get p = (0, 0), (2, 0) and (0, 2),
// which become the corners (-1, -1), (3, -1) and (-1, 3). Clipping leaves the square from -1 to 1,
// over which v_uv runs from 0 to 1. A single triangle has no diagonal seam where pixels would be
// shaded twice.
const char* const FULLSCREEN_VS = R"(#version 330 core
out vec2 v_uv;
void main() {
    vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));
    v_uv = p;
    gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0);
}
)";

// The same covering triangle, but passing clip coordinates on, since the sky shader unprojects
// them into a view direction. With z equal to w the depth is that of the far plane, so geometry
// drawn earlier hides the sky. Against a depth buffer cleared to 1 the test must accept equal
// values, as a strict less-than would reject every sky pixel.
const char* const SKY_VS = R"(#version 330 core
out vec2 v_ndc;
void main() {
    vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2)) * 2.0 - 1.0;
    v_ndc = p;
    gl_Position = vec4(p, 1.0, 1.0);
}
)";

// The sky pass: the procedural gradient, the sun disc and the fog over it.
const std::string SKY_FS_STR = std::string(HEADER) + FRAME_BLOCK + SKY_FUNCS + R"(
in vec2 v_ndc;
out vec4 frag_color;
uniform vec4 u_bg;  // background colour when the sky is off
void main() {
    vec4 far_p = u_inv_view_proj * vec4(v_ndc, 1.0, 1.0);
    vec3 dir = normalize(far_p.xyz / far_p.w - u_cam_pos.xyz);
    vec3 c = u_bg.rgb;
    if (u_sky_misc.y > 0.5) {
        c = sky_gradient(dir);
        if (u_sky_misc.z > 0.5 && dir.y > -0.05) {
            float ang = acos(clamp(dot(dir, u_sun_disc.xyz), -1.0, 1.0));
            float disc = u_sun_disc.w, glow = max(u_sun_disc_color.w, disc + 1e-4);
            if (ang < disc) c = u_sun_disc_color.rgb;
            else if (ang < glow) {
                float c2 = (ang - disc) / (glow - disc);
                c = mix(u_sun_disc_color.rgb, c, clamp(1.0 - pow(1.0 - c2, 1.0 / max(u_sky_misc.x, 1e-3)), 0.0, 1.0));
            }
        }
    }
    if (u_fog_color.w > 0.0) c = mix(c, u_fog_color.rgb, clamp(u_fog_params.x, 0.0, 1.0));
    frag_color = vec4(c, 1.0);
}
)";
// Points into SKY_FS_STR, which therefore has to be defined above it: objects at namespace scope
// in one source file are initialised from top to bottom. Both are filled in at program start
// rather than at compile time, so an initialiser of a global in another source file must not read
// SKY_FS, as it may still be null then.
const char* const SKY_FS = SKY_FS_STR.c_str();

// Glow: keep what is above the threshold (plus a share of everything for bloom), then blur.
// The first level is a quarter of the image: its texel centre falls on the corner of four
// 2x2 blocks, and one filtered fetch at each block's centre is that block's average, so four
// fetches cover the sixteen texels.
const char* const BRIGHT_FS = R"(#version 330 core
in vec2 v_uv;
out vec4 frag_color;
uniform sampler2D u_src;
uniform vec4 u_glow;   // threshold, hdr scale, bloom, luminance cap
uniform vec2 u_texel;  // one source texel
vec3 bright(vec3 c) {
    vec3 g = max(c - vec3(u_glow.x), vec3(0.0)) * u_glow.y + c * u_glow.z;
    float gl = max(g.r, max(g.g, g.b));
    return gl > u_glow.w ? g * (u_glow.w / gl) : g;
}
void main() {
    vec3 g = bright(texture(u_src, v_uv + vec2(-1.0, -1.0) * u_texel).rgb);
    g += bright(texture(u_src, v_uv + vec2(1.0, -1.0) * u_texel).rgb);
    g += bright(texture(u_src, v_uv + vec2(-1.0, 1.0) * u_texel).rgb);
    g += bright(texture(u_src, v_uv + vec2(1.0, 1.0) * u_texel).rgb);
    frag_color = vec4(g * 0.25, 1.0);
}
)";

// Each pass costs a software rasteriser a wake of all its threads, more than these small
// images cost to shade, so every blur is one pass with the fetches of both directions.
// Four filtered fetches at +-0.75 texel on both axes are exactly the separable blur that
// weighs the centre 1/4 and each neighbour 3/8 (a spread of 0.87 texel). With DOWN the pass
// also halves the level it reads: nine fetches at the corners of its 2x2 blocks, two texels
// apart, average six by six of its texels, the spread of halving then blurring.
const char* const BLUR_FS = R"(
in vec2 v_uv;
out vec4 frag_color;
uniform sampler2D u_src;
uniform vec2 u_texel;  // one texel of the image drawn
void main() {
#ifdef DOWN
    vec3 c = vec3(0.0);
    for (int y = -1; y <= 1; ++y)
        for (int x = -1; x <= 1; ++x) c += texture(u_src, v_uv + vec2(x, y) * u_texel).rgb;
    frag_color = vec4(c / 9.0, 1.0);
#else
    vec2 o = u_texel * 0.75;
    vec3 c = texture(u_src, v_uv - o).rgb + texture(u_src, v_uv + o).rgb;
    c += texture(u_src, v_uv + vec2(o.x, -o.y)).rgb + texture(u_src, v_uv + vec2(-o.x, o.y)).rgb;
    frag_color = vec4(c * 0.25, 1.0);
#endif
}
)";

// The three levels summed at the first level's size, so the composite fetches one.
const char* const GLOW_SUM_FS = R"(#version 330 core
in vec2 v_uv;
out vec4 frag_color;
uniform sampler2D u_glow0;
uniform sampler2D u_glow1;
uniform sampler2D u_glow2;
void main() {
    frag_color = vec4(texture(u_glow0, v_uv).rgb + texture(u_glow1, v_uv).rgb + texture(u_glow2, v_uv).rgb, 1.0);
}
)";

// HDR -> display: glow added, exposure, tone mapping, sRGB, brightness/contrast/saturation.
// The window's last pass: the 3D image, drawn at a lower resolution, scaled up to the window
// with contrast-adaptive sharpening (SHARPEN), and screen-space anti-aliasing (FXAA). With
// both, the sharpening reads the four diagonal neighbours FXAA fetched already: on a processor
// each fetch of a full-size pass costs, and the X-shaped window sharpens as well as the cross.
const char* const UPSCALE_FS = R"(
uniform sampler2D u_src;
uniform vec2 u_texel;    // one texel of the source
uniform float u_sharp;   // 0 soft .. 1 sharpest
in vec2 v_uv;
out vec4 frag_color;
float luma(vec3 c) { return dot(c, vec3(0.299, 0.587, 0.114)); }
vec3 at(vec2 uv) { return texture(u_src, uv).rgb; }
void main() {
    vec2 uv = v_uv;
    vec3 c = at(uv);
#if defined(FXAA) || defined(SHARPEN)
#ifdef FXAA
    vec3 n = at(uv + vec2(-1.0, -1.0) * u_texel), s = at(uv + vec2(1.0, 1.0) * u_texel);
    vec3 e = at(uv + vec2(1.0, -1.0) * u_texel), w = at(uv + vec2(-1.0, 1.0) * u_texel);
#else
    vec3 n = at(uv + vec2(0.0, -u_texel.y)), s = at(uv + vec2(0.0, u_texel.y));
    vec3 e = at(uv + vec2(u_texel.x, 0.0)), w = at(uv - vec2(u_texel.x, 0.0));
#endif
#endif
#ifdef FXAA
    vec3 nw = n, ne = e, sw = w, se = s;
    float lnw = luma(nw), lne = luma(ne), lsw = luma(sw), lse = luma(se), lm = luma(c);
    float lmin = min(lm, min(min(lnw, lne), min(lsw, lse)));
    float lmax = max(lm, max(max(lnw, lne), max(lsw, lse)));
    if (lmax - lmin > max(0.0312, lmax * 0.125)) {
        vec2 dir = vec2(-((lnw + lne) - (lsw + lse)), (lnw + lsw) - (lne + lse));
        float reduce = max((lnw + lne + lsw + lse) * 0.03125, 1.0 / 128.0);
        float rcp = 1.0 / (min(abs(dir.x), abs(dir.y)) + reduce);
        dir = clamp(dir * rcp, vec2(-8.0), vec2(8.0)) * u_texel;
        vec3 a = 0.5 * (at(uv + dir * (1.0 / 3.0 - 0.5)) + at(uv + dir * (2.0 / 3.0 - 0.5)));
        vec3 b = a * 0.5 + 0.25 * (at(uv - dir * 0.5) + at(uv + dir * 0.5));
        float lb = luma(b);
        c = (lb < lmin || lb > lmax) ? a : b;
    }
#endif
#ifdef SHARPEN
    vec3 mn = min(c, min(min(n, s), min(e, w))), mx = max(c, max(max(n, s), max(e, w)));
    vec3 amp = sqrt(clamp(min(mn, 1.0 - mx) / max(mx, vec3(1e-4)), 0.0, 1.0));
    vec3 wgt = -amp / mix(8.0, 5.0, clamp(u_sharp, 0.0, 1.0));
    c = clamp((c + (n + s + e + w) * wgt) / (1.0 + 4.0 * wgt), 0.0, 1.0);
#endif
    frag_color = vec4(c, 1.0);
}
)";

// Variants by defines: GLOW (the summed levels added), TONEMAP 1 Reinhard / 2 filmic / 3 ACES,
// ADJUST (brightness, contrast, saturation), TRANSPARENT (alpha kept for a see-through view).
const char* const COMPOSITE_FS = R"(
in vec2 v_uv;
out vec4 frag_color;
uniform sampler2D u_hdr;
uniform sampler2D u_glow;
uniform float u_glow_intensity;
uniform float u_exposure;
uniform float u_white;
uniform vec3 u_adjust;  // brightness, contrast, saturation

vec3 filmic(vec3 c, float white) {
    const float A = 0.22 * 4.0, B = 0.30 * 2.0, C = 0.10, D = 0.20, E = 0.01, F = 0.30;
    vec3 t = ((c * (A * c + C * B) + D * E) / (c * (A * c + B) + D * F)) - E / F;
    float w = ((white * (A * white + C * B) + D * E) / (white * (A * white + B) + D * F)) - E / F;
    return t / w;
}
vec3 aces(vec3 c, float white) {
    const float a = 2.51, b = 0.03, cc = 2.43, d = 0.59, e = 0.14;
    vec3 t = (c * (a * c + b)) / (c * (cc * c + d) + e);
    float w = (white * (a * white + b)) / (white * (cc * white + d) + e);
    return t / w;
}
// The curve's power as a sum of square roots (within 1/4 of a display step of the exact
// curve): a software rasteriser takes a root in one instruction and a power in two series.
vec3 to_srgb(vec3 c) {
    c = clamp(c, 0.0, 1.0);
    vec3 s1 = sqrt(c), s2 = sqrt(s1), s3 = sqrt(s2);
    vec3 curve = 0.662002687 * s1 + 0.684122060 * s2 - 0.323583601 * s3 - 0.0225411470 * c;
    return mix(c * 12.92, curve, step(0.0031308, c));
}
void main() {
    vec4 src = texture(u_hdr, v_uv);
    vec3 c = src.rgb;
    vec3 glow = vec3(0.0);
#ifdef GLOW
    glow = texture(u_glow, v_uv).rgb;
    c += glow * u_glow_intensity;
#endif
    c *= u_exposure;
#if TONEMAP == 1
    c = c / (1.0 + c) * (1.0 + u_white) / u_white;
#elif TONEMAP == 2
    c = filmic(max(c, vec3(0.0)), max(u_white, 1e-3));
#elif TONEMAP == 3
    c = aces(max(c, vec3(0.0)), max(u_white, 1e-3));
#endif
    c = to_srgb(c);
#ifdef ADJUST
    c = mix(vec3(0.0), c, u_adjust.x);
    c = mix(vec3(0.5), c, u_adjust.y);
    c = mix(vec3(dot(vec3(1.0), c) * (1.0 / 3.0)), c, u_adjust.z);
#endif
    float a = 1.0;
#ifdef TRANSPARENT
    float gl = max(glow.r, max(glow.g, glow.b)) * u_glow_intensity;
    a = clamp(max(src.a, gl), 0.0, 1.0);
#endif
    frag_color = vec4(clamp(c, 0.0, 1.0), a);
}
)";

}  // namespace eng::gl3d
