// The picture band around the horizon, seen from inside: the picture as it is, tinted and
// brightened, its transparency letting the sky show above the skyline. Unlit and clear of the
// fog, so the distant scenery always reads.
render_mode unshaded, cull_disabled, fog_disabled, shadows_disabled;
uniform sampler2D tex;
uniform vec4 tint = vec4(1.0, 1.0, 1.0, 1.0);
uniform float bright = 1.0;

void fragment() {
    vec4 c = texture(tex, UV);
    ALBEDO = to_linear(c.rgb) * tint.rgb * bright;
    ALPHA = c.a * tint.a;
}
