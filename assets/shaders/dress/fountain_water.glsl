// The fountain's still water: a clear teal surface with rings that spread from the middle of
// each pool, a glint where the light catches the ripples, and a brighter swell on the beat.
// One face: the pools are thin discs, and both caps drawn double-sided laid the water twice
// over every pixel; the alpha is that of the two layers it stands for.
render_mode blend_mix;
uniform float radius = 10.0;
uniform vec2 centre = vec2(0.0, 0.0);
uniform float pulse = 0.0;

// Sin-free: sin() is a long polynomial per pixel in software.
float fw_hash(vec2 p) {
    vec3 p3 = fract(vec3(p.xyx) * 0.1031);
    p3 += dot(p3, p3.yzx + 33.33);
    return fract((p3.x + p3.y) * p3.z);
}
float fw_noise(vec2 p) {
    vec2 i = floor(p);
    vec2 f = fract(p);
    f = f * f * (3.0 - 2.0 * f);
    return mix(mix(fw_hash(i), fw_hash(i + vec2(1, 0)), f.x), mix(fw_hash(i + vec2(0, 1)), fw_hash(i + vec2(1, 1)), f.x), f.y);
}

void fragment() {
    vec2 p = WORLD_POSITION.xz - centre;
    float r = length(p);
    float edge = clamp(r / max(radius, 0.1), 0.0, 1.0);
    // Rings travelling outward, plus a slow wobble so the surface is never flat.
    float rings = sin(r * 3.2 - TIME * 2.4) * 0.5 + 0.5;
    float wob = fw_noise(p * 0.9 + vec2(TIME * 0.35, -TIME * 0.27));
    float ripple = rings * 0.55 + wob * 0.45;
    vec3 deep = vec3(0.0039, 0.0835, 0.1706);
    vec3 shallow = vec3(0.1005, 0.6921, 0.8276);
    vec3 col = mix(deep, shallow, ripple * 0.6 + edge * 0.25);
    float e = 1.0 - clamp(dot(normalize(NORMAL), normalize(VIEW)), 0.0, 1.0);
    float fres = e * e * e;
    float glint = smoothstep(0.82, 0.98, ripple) * (0.6 + 0.4 * fres);
    ALBEDO = col;
    float a = clamp(0.62 + 0.25 * fres + 0.1 * edge, 0.0, 0.95);
    ALPHA = a * (2.0 - a);
    ROUGHNESS = 0.08;
    SPECULAR = 0.8;
    EMISSION = vec3(0.2633, 0.8900, 1.0) * (glint * 0.35 + pulse * (0.25 + 0.5 * ripple));
}
