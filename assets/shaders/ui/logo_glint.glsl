// The logo's glint: a slanted band of light sweeps across the letters every few seconds,
// only where the logo is drawn.
void fragment() {
    vec4 c = COLOR;
    float cycle = fract(TIME / 4.5);
    float along = UV.x + 0.45 * UV.y;
    float centre = cycle * 2.6 - 0.5;
    float k = smoothstep(0.09, 0.0, abs(along - centre));
    c.rgb = mix(c.rgb, vec3(1.0, 0.98, 0.9), 0.6 * k * c.a);
    COLOR = c;
}
