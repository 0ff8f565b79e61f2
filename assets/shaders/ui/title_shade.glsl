// Shade over the backdrop: a soft vignette, and the left side and the foot darkened so the
// logo, the press label and the menu read clearly over the city.
void fragment() {
    vec2 uv = UV;
    vec2 d = (uv - vec2(0.55, 0.45)) * vec2(1.25, 1.0);
    float vignette = smoothstep(0.45, 1.05, length(d));
    float left = pow(1.0 - uv.x, 2.2) * 0.35;
    float foot = smoothstep(0.7, 1.0, uv.y) * 0.25;
    float a = clamp(0.6 * vignette + left + foot, 0.0, 0.85);
    COLOR = vec4(0.02, 0.01, 0.06, a);
}
