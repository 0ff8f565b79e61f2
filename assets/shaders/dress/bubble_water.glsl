// The water inside a hub Sound Bubble: a body of `radius` filled up to `level` (in the
// bubble's frame) and, with `surface`, its wavy top cut to the circle where the level meets
// the sphere. Both take the bubble's `tint`, deepen with depth and grey out when `locked`;
// a touch sends rings over the surface from `ripple_at` while `ripple_t` runs 0 to 6.
// Unshaded, like the shell round it: seen through the shell the water is its own glow, and
// the dim lit part is folded into it.
render_mode cull_disabled, unshaded;
uniform vec4 tint = vec4(0.56, 0.94, 0.94, 1.0);
uniform float radius = 1.72;
uniform float level = -0.22;
uniform bool surface = false;
uniform float locked = 0.0;
uniform vec2 ripple_at = vec2(0.0, 0.0);
uniform float ripple_t = 6.0;

void fragment() {
    vec3 p = LOCAL_POSITION;
    if (surface) {
        float rim = sqrt(max(radius * radius - level * level, 0.0)) * 0.985;
        if (length(p.xz) > rim) discard;
    } else if (p.y > level) {
        discard;
    }
    float depth = clamp((level - p.y) / (radius + level), 0.0, 1.0);
    vec3 deep = tint.rgb * vec3(0.35, 0.5, 0.65);
    vec3 col = mix(tint.rgb, deep, depth);
    float wave = 0.0;
    if (surface) {
        wave = 0.5 + 0.5 * sin(p.x * 5.0 + TIME * 1.6) * sin(p.z * 4.3 - TIME * 1.3);
        if (ripple_t < 6.0) {
            float d = length(p.xz - ripple_at);
            wave += (1.0 - ripple_t / 6.0) * 1.5 * max(sin(d * 9.0 - ripple_t * 6.0), 0.0) * exp(-d * 0.6);
        }
        col = mix(col, vec3(1.0), 0.18 * wave);
    }
    vec3 grey = vec3(dot(col, vec3(0.3, 0.59, 0.11))) * 0.7;
    col = mix(col, grey, locked);
    ALBEDO = col * 0.15;
    EMISSION = col * (0.35 + 0.25 * wave) * (1.0 - 0.5 * locked);
    ALPHA = surface ? 0.7 : mix(0.45, 0.75, depth);
}
