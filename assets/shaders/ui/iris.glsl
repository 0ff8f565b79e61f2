// The iris: the tint everywhere outside a round, wobbling hole, with a light rim just outside
// its edge. Distances are in screen heights, so the hole stays round on any aspect ratio.
uniform float r = 1.5;
uniform vec2 centre = vec2(0.5, 0.5);
uniform vec4 tint = vec4(0.1, 0.05, 0.2, 1.0);
uniform float t = 0.0;

void fragment() {
    vec2 p = vec2(SCREEN_UV.x, 1.0 - SCREEN_UV.y);  // y down, as the screen counts it
    float aspect = SCREEN_PIXEL_SIZE.y / SCREEN_PIXEL_SIZE.x;
    vec2 v = vec2((p.x - centre.x) * aspect, p.y - centre.y);
    float a = atan(v.y, v.x);
    float d = length(v) + 0.012 * sin(9.0 * a + 7.0 * t) + 0.008 * sin(5.0 * a - 5.0 * t);
    // The wobble may not open a hole once the iris is shut, so keep the softness inside the
    // edge and let the rim fade as the hole closes.
    d = max(d, 0.0);
    float cover = smoothstep(r - 0.01, r, d);
    float rim = 0.8 * (1.0 - clamp((d - r) / 0.03, 0.0, 1.0)) * clamp(r / 0.03, 0.0, 1.0);
    COLOR = vec4(mix(tint.rgb, vec3(1.0), rim), tint.a * cover);
}
