// The loading portrait filling up from the bottom as the build advances: below the fill line
// the picture in full colour, above it a dim grey ghost, with a bright wavy line between.
uniform float progress = 0.0;

void fragment() {
    vec4 c = COLOR;
    float p = clamp(progress, 0.0, 1.0);
    float edge = 1.0 - p + 0.008 * sin(UV.x * 18.0 + TIME * 3.0);  // UV.y of the line, y down
    float filled = smoothstep(edge - 0.004, edge + 0.004, UV.y);
    float grey = dot(c.rgb, vec3(0.299, 0.587, 0.114));
    vec3 ghost = vec3(grey) * 0.35 + vec3(0.05, 0.03, 0.09);
    vec3 rgb = mix(ghost, c.rgb, filled);
    // No line at 0 or 100 %, where it would sit on the picture's rim.
    float line = (1.0 - smoothstep(0.0, 0.012, abs(UV.y - edge))) * step(0.001, p) * step(p, 0.999);
    rgb = mix(rgb, vec3(1.0, 0.81, 0.23), line * 0.8);
    COLOR = vec4(rgb, c.a * mix(0.55, 1.0, filled));
}
