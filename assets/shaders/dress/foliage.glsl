// Leaves of trees and hedges: two greens mixed by a soft noise in world space, darker toward
// the underside, optionally over the painted leaf canopy; a copy may sway in the wind.
uniform vec4 color_a = vec4(0.09, 0.3, 0.12, 1.0);
uniform vec4 color_b = vec4(0.2, 0.5, 0.18, 1.0);
uniform bool use_tex = false;
uniform sampler2D leaf_tex;
uniform float sway = 0.0;

float fol_hash(vec3 p) { return fract(sin(dot(p, vec3(127.1, 311.7, 74.7))) * 43758.5453); }
float fol_noise(vec3 p) {
    vec3 i = floor(p);
    vec3 f = fract(p);
    f = f * f * (3.0 - 2.0 * f);
    return mix(mix(mix(fol_hash(i), fol_hash(i + vec3(1, 0, 0)), f.x),
                   mix(fol_hash(i + vec3(0, 1, 0)), fol_hash(i + vec3(1, 1, 0)), f.x), f.y),
               mix(mix(fol_hash(i + vec3(0, 0, 1)), fol_hash(i + vec3(1, 0, 1)), f.x),
                   mix(fol_hash(i + vec3(0, 1, 1)), fol_hash(i + vec3(1, 1, 1)), f.x), f.y), f.z);
}

void vertex() {
    if (sway > 0.0) {
        vec3 wp = (MODEL_MATRIX * vec4(VERTEX, 1.0)).xyz;
        float lift = max(VERTEX.y + 0.5, 0.0);
        VERTEX.x += sway * 0.08 * lift * sin(TIME * 2.3 + wp.x * 0.7 + wp.z * 0.5);
        VERTEX.z += sway * 0.05 * lift * sin(TIME * 1.7 + wp.x * 0.4);
    }
}

void fragment() {
    vec3 p = WORLD_POSITION;
    float n = fol_noise(p * 1.3) * 0.65 + fol_noise(p * 4.1) * 0.35;
    vec3 col = mix(color_a.rgb, color_b.rgb, clamp(n * 1.2 - 0.1, 0.0, 1.0));
    col *= 0.72 + 0.28 * clamp(NORMAL.y * 0.5 + 0.5, 0.0, 1.0);
    if (use_tex) {
        vec3 w = abs(normalize(NORMAL));
        w /= max(w.x + w.y + w.z, 1e-4);
        vec3 leaf = to_linear(texture(leaf_tex, p.zy * 0.5).rgb) * w.x + to_linear(texture(leaf_tex, p.xz * 0.5).rgb) * w.y +
                    to_linear(texture(leaf_tex, p.xy * 0.5).rgb) * w.z;
        col = mix(col, col * leaf * 2.2, 0.7);
    }
    ALBEDO = col;
    ROUGHNESS = 0.85;
    SPECULAR = 0.25;
    RIM = 0.2;
    RIM_TINT = 0.8;
}
