// The plaza floor: pale stone flags laid in rings around the fountain, each ring split into
// slabs of about a metre and a half, every slab a shade of its own, with gold-lit joints that
// glow on the beat (`pulse`). The side of the disc is plain dark stone.
uniform float pulse = 0.0;

float pt_hash(vec2 p) { return fract(sin(dot(p, vec2(127.1, 311.7))) * 43758.5453); }

void fragment() {
    vec2 p = WORLD_POSITION.xz;
    float r = length(p);
    float ang = atan(p.y, p.x);
    float ring_w = 1.6;
    float ring = floor(r / ring_w);
    // Slabs per ring grow with the circumference so they stay about square.
    float slabs = max(6.0, floor(6.2831853 * (ring + 0.5) * ring_w / 1.6));
    float a = (ang / 6.2831853 + 0.5) * slabs + pt_hash(vec2(ring, 3.0)) * slabs;
    float slab = floor(a);
    vec2 f = vec2(fract(r / ring_w), fract(a));
    vec2 fw = max(fwidth(vec2(r / ring_w, a)), vec2(1e-4));
    float jr = min(f.x, 1.0 - f.x) / fw.x;
    float ja = min(f.y, 1.0 - f.y) / fw.y;
    float joint = 1.0 - clamp(min(jr, ja) / 1.5, 0.0, 1.0);
    float shade = pt_hash(vec2(ring, slab));
    vec3 stone = mix(to_linear(vec3(0.78, 0.74, 0.80)), to_linear(vec3(0.90, 0.87, 0.84)), shade);
    // Every fourth ring a darker band of slate.
    if (mod(ring, 4.0) == 3.0) stone *= 0.62;
    float top = step(0.5, NORMAL.y);
    vec3 side = to_linear(vec3(0.22, 0.18, 0.28));
    vec3 joint_col = to_linear(vec3(0.55, 0.45, 0.25));
    vec3 col = mix(stone, joint_col, joint * top);
    ALBEDO = mix(side, col, top);
    ROUGHNESS = mix(0.9, 0.55, top);
    EMISSION = to_linear(vec3(1.0, 0.8, 0.35)) * joint * top * (0.08 + 1.2 * pulse);
}
