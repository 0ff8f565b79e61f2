// The plaza floor: pale stone flags laid in rings around the fountain, each ring split into
// slabs of about a metre and a half, every slab a shade of its own, with gold-lit joints that
// glow on the beat (`pulse`). The side of the disc is plain dark stone.
uniform float pulse = 0.0;

// Sin-free: sin() is a long polynomial per pixel in software.
float pt_hash(vec2 p) {
    vec3 p3 = fract(vec3(p.xyx) * 0.1031);
    p3 += dot(p3, p3.yzx + 33.33);
    return fract((p3.x + p3.y) * p3.z);
}

void fragment() {
    vec2 p = WORLD_POSITION.xz;
    float r = length(p);
    float ring_w = 1.6;
    float rr = r / ring_w;
    float ring = floor(rr);
    // Slabs per ring grow with the circumference so they stay about square.
    float slabs = max(6.0, floor(6.2831853 * (ring + 0.5) * ring_w / 1.6));
    float a = (atan(p.y, p.x) / 6.2831853 + 0.5) * slabs + pt_hash(vec2(ring, 3.0)) * slabs;
    float slab = floor(a);
    vec2 f = vec2(fract(rr), fract(a));
    vec2 fw = max(fwidth(vec2(rr, a)), vec2(1e-4));
    vec2 j = min(f, 1.0 - f) / fw;
    float joint = 1.0 - clamp(min(j.x, j.y) / 1.5, 0.0, 1.0);
    float shade = pt_hash(vec2(ring, slab));
    // Linear colours (of 0.78 0.74 0.80 and 0.90 0.87 0.84 in sRGB) written out.
    vec3 stone = mix(vec3(0.5705, 0.5071, 0.6038), vec3(0.7874, 0.7293, 0.6739), shade);
    // Every fourth ring a darker band of slate.
    if (mod(ring, 4.0) == 3.0) stone *= 0.62;
    float top = step(0.5, NORMAL.y);
    vec3 side = vec3(0.0397, 0.0272, 0.0637);
    vec3 joint_col = vec3(0.2633, 0.1706, 0.0509);
    vec3 col = mix(stone, joint_col, joint * top);
    ALBEDO = mix(side, col, top);
    ROUGHNESS = mix(0.9, 0.55, top);
    EMISSION = vec3(1.0, 0.6038, 0.1005) * joint * top * (0.08 + 1.2 * pulse);
}
