// Ground of the dressed worlds by kind: 0 asphalt, 1 grass, 2 fields in rows, 3 paving slabs,
// 4 hills. Two colours mixed in world space, puddles that darken and shine with `wet`, an
// optional detail normal and roughness, and the painted grass picture for grassy kinds.
uniform int kind = 0;
uniform vec4 color_a = vec4(0.08, 0.08, 0.09, 1.0);
uniform vec4 color_b = vec4(0.13, 0.13, 0.14, 1.0);
uniform float wet = 0.6;
uniform sampler2D detail_normal;
uniform sampler2D detail_rough;
uniform float tile = 3.0;
uniform bool use_tex = false;
uniform sampler2D albedo_tex;
uniform float tex_tile = 5.0;
uniform vec4 tint_color = vec4(0.2, 0.4, 0.15, 1.0);
uniform float tint = 0.4;

// Sin-free: sin() is a long polynomial per pixel in software.
float gr_hash(vec2 p) {
    vec3 p3 = fract(vec3(p.xyx) * 0.1031);
    p3 += dot(p3, p3.yzx + 33.33);
    return fract((p3.x + p3.y) * p3.z);
}
float gr_noise(vec2 p) {
    vec2 i = floor(p);
    vec2 f = fract(p);
    f = f * f * (3.0 - 2.0 * f);
    return mix(mix(gr_hash(i), gr_hash(i + vec2(1, 0)), f.x), mix(gr_hash(i + vec2(0, 1)), gr_hash(i + vec2(1, 1)), f.x), f.y);
}

void fragment() {
    vec2 p = WORLD_POSITION.xz;
    // Each noise only for the kinds that show it: `kind` is the same over the whole draw, so
    // the others are skipped, not computed and thrown away.
    bool grassy = kind == 1 || kind == 2 || kind == 4;
    float n1 = 0.0, n2 = 0.0, n3 = 0.0;
    if ((kind != 2 && kind != 3) || use_tex) n1 = gr_noise(p * 0.35);
    if (grassy || use_tex) n2 = gr_noise(p * 2.3);
    if (kind != 2) n3 = gr_noise(p * 11.0);
    vec3 col;
    float rough;
    if (kind == 0) {
        // Asphalt: fine grit over slow patches of older tar.
        col = mix(color_a.rgb, color_b.rgb, clamp(n1 * 0.7 + n3 * 0.5 - 0.2, 0.0, 1.0));
        rough = 0.82;
    } else if (kind == 2) {
        // Fields: ploughed rows a few metres wide, each with its own shade.
        float row = floor(p.x / 3.0);
        float s = gr_hash(vec2(row, 7.0));
        float t = abs(fract(p.x / 0.75 + 0.25) - 0.5) * 2.0;
        float furrow = t * t * (3.0 - 2.0 * t);
        col = mix(color_a.rgb, color_b.rgb, clamp(s * 0.8 + n2 * 0.3, 0.0, 1.0)) * (0.88 + 0.12 * furrow);
        rough = 0.95;
    } else if (!grassy) {
        // Paving: slabs of `tile` metres, each slightly different, with darker joints.
        vec2 q = p / max(tile, 0.1);
        vec2 cell = floor(q);
        vec2 f = abs(fract(q) - 0.5);
        float joint_w = 0.03;
        vec2 fw = max(fwidth(q), vec2(1e-4));
        float joint = 1.0 - smoothstep(0.5 - joint_w - fw.x, 0.5 - joint_w, max(f.x, f.y));
        col = color_a.rgb * (0.9 + 0.2 * gr_hash(cell)) * (0.94 + 0.1 * n3);
        col = mix(color_b.rgb, col, joint);
        rough = mix(0.95, 0.78, joint);
    } else {
        // Grass and hills: patches of the two greens, hills in broader swathes.
        float big = kind == 4 ? gr_noise(p * 0.08) : n1;
        col = mix(color_a.rgb, color_b.rgb, clamp(big * 0.8 + n2 * 0.3 + n3 * 0.15 - 0.1, 0.0, 1.0));
        rough = 0.92;
    }
    if (use_tex) {
        vec3 t = to_linear(texture(albedo_tex, p / max(tex_tile, 0.1)).rgb);
        col = mix(t * (0.85 + 0.3 * n1), tint_color.rgb * (0.7 + 0.6 * n2), clamp(tint, 0.0, 1.0));
    }
    vec2 duv = p / max(tile, 0.1);
    vec3 dn = texture(detail_normal, duv).xyz;
    vec3 N = normalize(NORMAL);
    // An absent detail texture samples plain white: no bumps then.
    if (min(dn.x, min(dn.y, dn.z)) < 0.99) {
        vec2 b = (dn.xy * 2.0 - 1.0) * 0.6;
        N = normalize(N + vec3(b.x, 0.0, b.y) * (1.0 - abs(N.x)) * (1.0 - abs(N.z)));
        rough *= texture(detail_rough, duv).r * 0.6 + 0.4;
    }
    // Puddles where the slow noise dips; grass holds less water than hard ground.
    float hard = (kind == 0 || kind == 3) ? 1.0 : 0.35;
    float puddle = smoothstep(0.58, 0.7, gr_noise(p * 0.21 + 17.0)) * clamp(wet, 0.0, 1.0) * hard;
    col *= 1.0 - 0.4 * puddle;
    ALBEDO = col;
    ROUGHNESS = mix(rough, 0.06, puddle);
    SPECULAR = mix(0.35, 0.8, puddle);
    NORMAL = mix(N, normalize(NORMAL), puddle);
}
