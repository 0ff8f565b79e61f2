// The title's sky: a deep night gradient warming toward the city, a moon with its halo and
// a field of stars that twinkle and thin out near the horizon. "night" 0 gives a dusk blue.
uniform float night = 1.0;

float hash(vec2 p) {
    return fract(sin(dot(p, vec2(127.1, 311.7))) * 43758.5453);
}

void fragment() {
    vec2 uv = UV;  // y down
    float aspect = SCREEN_PIXEL_SIZE.y / SCREEN_PIXEL_SIZE.x;
    vec3 top = mix(vec3(0.16, 0.24, 0.48), vec3(0.03, 0.03, 0.11), night);
    vec3 mid = mix(vec3(0.38, 0.40, 0.66), vec3(0.10, 0.07, 0.24), night);
    vec3 low = mix(vec3(0.95, 0.62, 0.50), vec3(0.36, 0.16, 0.30), night);
    vec3 c = uv.y < 0.55 ? mix(top, mid, uv.y / 0.55) : mix(mid, low, (uv.y - 0.55) / 0.45);

    // Stars: at most one per cell, each with its own phase.
    vec2 grid = vec2(uv.x * aspect, uv.y) * 90.0;
    vec2 cell = floor(grid);
    float h = hash(cell);
    if (h > 0.975) {
        vec2 at = vec2(hash(cell + 1.3), hash(cell + 7.1)) * 0.7 + 0.15;
        float d = length(grid - cell - at);
        float tw = 0.55 + 0.45 * sin(TIME * (1.5 + 3.0 * hash(cell + 3.7)) + 6.28 * h);
        float fade = 1.0 - smoothstep(0.35, 0.7, uv.y);
        c += vec3(1.0, 0.96, 0.88) * smoothstep(0.12, 0.0, d) * tw * fade * night;
    }

    // The moon, up and to the right, and the glow around it.
    vec2 m = vec2((uv.x - 0.80) * aspect, uv.y - 0.17);
    float md = length(m);
    c += vec3(0.55, 0.55, 0.75) * 0.25 * exp(-md * 9.0) * night;
    c = mix(c, vec3(1.0, 0.97, 0.88), smoothstep(0.052, 0.046, md) * night);
    COLOR = vec4(c, 1.0);
}
