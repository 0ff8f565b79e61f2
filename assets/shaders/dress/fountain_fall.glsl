// A falling sheet of water: streaks running down the sheet at `speed`, thinning into spray
// toward the bottom, lit up on the beat by `pulse`.
render_mode blend_mix, cull_disabled, shadows_disabled;
uniform float speed = 2.5;
uniform float strength = 1.0;
uniform float pulse = 0.0;

// Sin-free: sin() is a long polynomial per pixel in software.
float ff_hash(vec2 p) {
    vec3 p3 = fract(vec3(p.xyx) * 0.1031);
    p3 += dot(p3, p3.yzx + 33.33);
    return fract((p3.x + p3.y) * p3.z);
}
float ff_noise(vec2 p) {
    vec2 i = floor(p);
    vec2 f = fract(p);
    f = f * f * (3.0 - 2.0 * f);
    return mix(mix(ff_hash(i), ff_hash(i + vec2(1, 0)), f.x), mix(ff_hash(i + vec2(0, 1)), ff_hash(i + vec2(1, 1)), f.x), f.y);
}

void fragment() {
    // u wraps round the sheet (or across a quad), v runs down it.
    vec2 uv = UV;
    float flow = uv.y * 6.0 - TIME * speed;
    float streak = ff_noise(vec2(uv.x * 60.0, flow));
    float fine = ff_noise(vec2(uv.x * 180.0, flow * 2.3));
    float body = streak * 0.65 + fine * 0.35;
    float fade = 1.0 - smoothstep(0.7, 1.0, uv.y);
    vec3 col = mix(vec3(0.1706, 0.6038, 0.8900), vec3(0.8276, 0.9774, 1.0), smoothstep(0.4, 0.9, body));
    ALBEDO = col;
    ALPHA = clamp((0.3 + 0.5 * body) * strength * (0.35 + 0.65 * fade), 0.0, 0.9);
    ROUGHNESS = 0.15;
    EMISSION = col * (0.15 + 0.6 * pulse) * smoothstep(0.55, 0.95, body);
}
