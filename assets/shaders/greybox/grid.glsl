// Grey-box grid: the piece's flat colour with a faint one-metre grid and a stronger four-metre
// grid drawn in world space on the plane each face looks along, so sizes read at a glance.
uniform vec4 base_color = vec4(0.53, 0.53, 0.53, 1.0);

void fragment() {
    vec3 n = abs(normalize(NORMAL));
    vec3 p = WORLD_POSITION;
    vec2 uv = (n.y >= n.x && n.y >= n.z) ? p.xz : (n.x >= n.z ? p.zy : p.xy);
    // Distance to the nearest line in pixels (the shared part of this file also reaches the
    // vertex stage, where screen derivatives do not exist, so this stays in here).
    vec2 w1 = max(fwidth(uv), vec2(1e-4));
    vec2 g1 = abs(fract(uv - 0.5) - 0.5) / w1;
    float minor = 1.0 - clamp(min(g1.x, g1.y) - 0.5, 0.0, 1.0);
    vec2 uv4 = uv * 0.25;
    vec2 w4 = max(fwidth(uv4), vec2(1e-4));
    vec2 g4 = abs(fract(uv4 - 0.5) - 0.5) / w4;
    float major = 1.0 - clamp(min(g4.x, g4.y) - 0.5, 0.0, 1.0);
    // The fine grid fades out with distance so far floors do not shimmer.
    float far = clamp(length(CAMERA_POSITION - p) / 60.0, 0.0, 1.0);
    vec3 c = base_color.rgb * (1.0 - 0.14 * minor * (1.0 - far) - 0.16 * major);
    ALBEDO = c;
    ROUGHNESS = 0.85;
    SPECULAR = 0.3;
}
