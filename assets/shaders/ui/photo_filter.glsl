// Photo mode's filters over the drawn frame: 0 as is, 1 black and white.
uniform int mode = 0;
void fragment() {
    vec3 c = texture(SCREEN_TEXTURE, SCREEN_UV).rgb;
    if (mode == 1) c = vec3(dot(c, vec3(0.299, 0.587, 0.114)));
    COLOR = vec4(c, 1.0);
}
