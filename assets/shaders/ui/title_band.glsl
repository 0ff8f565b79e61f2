// A picture band across the screen (the clouds, the skyline): the picture keeps its own
// aspect and repeats sideways, drifting at "speed" pictures a second, dimmed by "bright";
// "fade_bottom" (a fraction of the band's height) melts its lower edge away.
uniform float speed = 0.0;
uniform float bright = 1.0;
uniform float tex_aspect = 4.0;
uniform float rect_aspect = 4.0;
uniform float fade_bottom = 0.0;

void fragment() {
    float u = UV.x * rect_aspect / max(tex_aspect, 0.001) + TIME * speed;
    vec4 c = texture(TEXTURE, vec2(fract(u), UV.y));
    c.rgb *= bright;
    if (fade_bottom > 0.0) c.a *= 1.0 - smoothstep(1.0 - fade_bottom, 1.0, UV.y);
    COLOR = c * v_color;
}
