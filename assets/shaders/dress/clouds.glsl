// The cloud dome, seen from inside: the picture drifting slowly round, darkened by the storm,
// lit by lightning flashes, hazed and thinned by the fog as the weather asks, and faded out at
// its lower and upper edges so the dome has no visible rim.
render_mode unshaded, cull_disabled, fog_disabled, shadows_disabled, depth_draw_never;
uniform sampler2D tex;
uniform float bright = 1.0;
uniform float drift = 0.0015;
uniform float storm = 0.0;
uniform float flash = 0.0;
uniform vec4 flash_col = vec4(0.85, 0.9, 1.0, 1.0);
uniform vec4 haze = vec4(0.7, 0.5, 0.6, 1.0);
uniform float haze_amt = 0.0;
uniform float opacity = 1.0;

void fragment() {
    vec4 c = texture(tex, UV + vec2(TIME * drift, 0.0));
    vec3 col = to_linear(c.rgb) * bright;
    col = mix(col, col * vec3(0.32, 0.35, 0.44), clamp(storm, 0.0, 1.0));
    col += flash_col.rgb * flash * (0.4 + 0.6 * c.a);
    col = mix(col, haze.rgb, clamp(haze_amt, 0.0, 1.0));
    // v is 1 at the dome's foot and 0 at its top.
    float edge = smoothstep(1.0, 0.86, UV.y) * smoothstep(0.0, 0.2, UV.y);
    ALBEDO = col;
    ALPHA = clamp(c.a * opacity * edge * (1.0 + 0.4 * storm), 0.0, 1.0);
}
