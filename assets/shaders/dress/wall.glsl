// Building walls and roofs. The sides are a facade laid out in world space: storeys of
// `floor_h` from `base_y`, window cells `cell_w` wide, a parapet band below `top_y`, over a
// painted texture or a plain colour; lit windows glow, less so by day. Faces pointing up take
// the roof look.
//   pattern 0 punched windows, 1 ribbon windows, 2 tall narrow windows, 3 shop front below
//   punched windows, 4 blank wall with brick courses.
uniform bool use_tex = false;
uniform sampler2D wall_tex;
uniform bool use_roof_tex = false;
uniform sampler2D roof_tex;
uniform sampler2D brick_normal;
uniform sampler2D brick_rough;
uniform sampler2D plain_normal;
uniform bool tex_sideways = false;
uniform float tint = 0.6;
uniform float tex_tile = 3.0;
uniform vec4 wall_color = vec4(0.45, 0.4, 0.38, 1.0);
uniform vec4 roof_color = vec4(0.12, 0.12, 0.15, 1.0);
uniform float cell_w = 3.0;
uniform float floor_h = 3.2;
uniform float lit_chance = 0.5;
uniform bool windows = true;
uniform int pattern = 0;
uniform vec4 window_lit = vec4(1.0, 0.62, 0.28, 1.0);
uniform vec4 window_dark = vec4(0.03, 0.035, 0.05, 1.0);
uniform float glow = 1.4;
uniform float base_y = 0.0;
uniform float top_y = 10000.0;

float wall_hash(vec3 p) { return fract(sin(dot(p, vec3(127.1, 311.7, 74.7))) * 43758.5453); }

void fragment() {
    vec3 p = WORLD_POSITION;
    vec3 N = normalize(NORMAL);
    if (N.y > 0.5) {
        // Roof.
        vec2 ruv = p.xz / max(tex_tile, 0.1);
        vec3 rc = roof_color.rgb;
        if (use_roof_tex) rc = mix(to_linear(texture(roof_tex, ruv).rgb), rc, 0.35);
        ALBEDO = rc * (0.92 + 0.08 * wall_hash(floor(vec3(p.x, 0.0, p.z) * 2.0)));
        ROUGHNESS = 0.85;
        SPECULAR = 0.3;
    } else {
        // Along the face: x on faces looking along z, z on faces looking along x.
        float u = abs(N.x) > abs(N.z) ? p.z * sign(N.x) : -p.x * sign(N.z);
        float v = p.y - base_y;
        float face = abs(N.x) > abs(N.z) ? (N.x > 0.0 ? 1.0 : 2.0) : (N.z > 0.0 ? 3.0 : 4.0);
        vec2 tuv = vec2(u, v) / max(tex_tile, 0.1);
        if (tex_sideways) tuv = tuv.yx;
        vec3 base = wall_color.rgb;
        if (use_tex) base = to_linear(texture(wall_tex, vec2(tuv.x, -tuv.y)).rgb) * mix(vec3(1.0), wall_color.rgb * 2.2, clamp(tint, 0.0, 1.0));
        float rough = 0.88;

        vec2 fw = max(fwidth(vec2(u, v)), vec2(1e-4));
        float cw = max(cell_w, 0.5), fh = max(floor_h, 0.5);
        vec2 cell = floor(vec2(u / cw, v / fh));
        vec2 f = vec2(fract(u / cw), fract(v / fh));
        // Window opening within the cell, by pattern (half widths and the sill/head heights).
        float hw = 0.28, sill = 0.3, head = 0.78;
        if (pattern == 1) { hw = 0.48; sill = 0.35; head = 0.8; }
        else if (pattern == 2) { hw = 0.16; sill = 0.18; head = 0.86; }
        else if (pattern == 3 && cell.y < 0.5) { hw = 0.46; sill = 0.08; head = 0.82; }
        float in_x = smoothstep(hw + fw.x / cw, hw, abs(f.x - 0.5));
        float in_y = smoothstep(sill - fw.y / fh, sill, f.y) * smoothstep(head + fw.y / fh, head, f.y);
        float win = in_x * in_y;
        // No windows in the parapet, under the ground or on blank walls.
        if (!windows || pattern == 4 || v < 0.0 || p.y > top_y - 0.6) win = 0.0;
        if (pattern == 4 || (!use_tex && pattern == 0 && !windows)) {
            // Brick courses: a faint mortar line every 0.3 m, staggered joints.
            float row = floor(v / 0.3);
            float bu = fract(u / 0.9 + 0.5 * mod(row, 2.0));
            float bv = fract(v / 0.3);
            float mortar = max(smoothstep(0.06, 0.0, bv), smoothstep(0.04, 0.0, min(bu, 1.0 - bu)));
            base *= 1.0 - 0.18 * mortar;
        }
        vec3 dn = pattern == 4 ? texture(brick_normal, tuv).xyz : texture(plain_normal, tuv).xyz;
        if (min(dn.x, min(dn.y, dn.z)) < 0.99) {
            vec3 T = abs(N.x) > abs(N.z) ? vec3(0.0, 0.0, sign(N.x)) : vec3(-sign(N.z), 0.0, 0.0);
            vec3 B = vec3(0.0, 1.0, 0.0);
            vec2 b = (dn.xy * 2.0 - 1.0) * 0.5;
            N = normalize(N + T * b.x + B * b.y);
            if (pattern == 4) rough *= texture(brick_rough, tuv).r * 0.5 + 0.5;
        }
        float h = wall_hash(vec3(cell, face));
        bool lit = h < lit_chance;
        vec3 glass = window_dark.rgb * (0.8 + 0.4 * wall_hash(vec3(cell + 3.1, face)));
        vec3 col = mix(base, lit ? window_lit.rgb * 0.25 : glass, win);
        ALBEDO = col;
        // A lit window shows against the light outside it: bright at dusk and night, faint
        // under a high, strong sun (and brighter again when a storm dims the sun).
        float sunlight = u_sun_dir.w > 0.5 ? max(u_sun_dir.y, 0.0) * dot(u_sun_color.rgb, vec3(0.2126, 0.7152, 0.0722)) : 0.0;
        float by_day = mix(1.0, 0.2, smoothstep(0.3, 0.9, sunlight));
        EMISSION = lit ? window_lit.rgb * glow * by_day * (0.75 + 0.5 * wall_hash(vec3(cell + 7.3, face))) * win : vec3(0.0);
        ROUGHNESS = mix(rough, 0.08, win);
        METALLIC = 0.25 * win;
        SPECULAR = mix(0.35, 0.9, win);
        NORMAL = normalize(mix(N, normalize(NORMAL), win));
    }
}
