// The shell of a hub Sound Bubble: a thin skin of the bubble's `tint`, clear where it faces the
// camera and bright at its rim, with a slow swirl of colour. A touch sends one ring out from
// `ripple_dir` (a direction in the bubble's frame) while `ripple_t` runs 0 to 3; a locked
// bubble (`locked` 1) turns grey and frosted.
// Unshaded: the skin is nearly all glow, and lighting both of its faces with every lamp
// near it was most of the hub's transparent pass. The dim lit part is folded into the glow.
render_mode cull_disabled, unshaded;
uniform vec4 tint = vec4(0.56, 0.94, 0.94, 1.0);
uniform float locked = 0.0;
uniform vec3 ripple_dir = vec3(0.0, 0.0, 1.0);
uniform float ripple_t = 3.0;

void fragment() {
    vec3 n = normalize(NORMAL);
    float facing = abs(dot(n, VIEW));
    float e = 1.0 - facing;
    float fres = e * e * sqrt(e);
    vec3 dir = normalize(LOCAL_POSITION);
    // Colour bands that drift over the skin like oil on soap.
    float swirl = 0.5 + 0.5 * sin(dir.y * 9.0 + atan(dir.z, dir.x) * 3.0 + TIME * 0.8);
    vec3 film = mix(tint.rgb, vec3(1.0, 0.85, 1.0), 0.25 * swirl);
    // One ring travelling away from the touch over the sphere, fading as it goes; nothing to
    // work out between touches.
    float ring = 0.0;
    if (ripple_t < 3.0) {
        float ang = acos(clamp(dot(dir, normalize(ripple_dir + vec3(1e-5))), -1.0, 1.0));
        float d = (ang - ripple_t * 1.2) * 6.0;
        ring = exp(-d * d) * (1.0 - ripple_t / 3.0);
    }
    vec3 grey = vec3(dot(film, vec3(0.3, 0.59, 0.11))) * 0.6;
    vec3 col = mix(film, grey, locked);
    ALBEDO = col * 0.12;
    EMISSION = col * (0.25 + 1.6 * fres + 1.5 * ring) * (1.0 - 0.6 * locked);
    ALPHA = clamp(0.12 + 0.75 * fres + 0.5 * ring + 0.35 * locked, 0.0, 1.0);
}
