// The CD's disc ring: polished silver carrying the rainbow sheen of the data tracks, which
// runs in rings around the hole and shifts as the disc turns toward or away from the camera.
uniform vec4 base_color = vec4(0.66, 0.69, 0.76, 1.0);
uniform float sheen = 0.85;

void fragment() {
    vec2 p = LOCAL_POSITION.xy;
    float r = length(p);
    float a = atan(p.y, p.x);
    float facing = abs(dot(normalize(NORMAL), VIEW));
    float phase = r * 8.0 + (1.0 - facing) * 2.2 + 0.3 * sin(2.0 * a);
    vec3 rainbow = 0.5 + 0.5 * cos(6.28318 * (phase + vec3(0.0, 0.33, 0.67)));
    // Fine grooves, faded out where they would be finer than a pixel and only shimmer.
    float g = r * 700.0;
    float groove = mix(0.5 + 0.5 * sin(g), 0.5, clamp(fwidth(g) / 3.0, 0.0, 1.0));
    // The outer edge band (r = 0.36) and the hole's band stay plain silver.
    float s = sheen * (1.0 - step(0.355, r));
    ALBEDO = mix(base_color.rgb, base_color.rgb * rainbow * 1.3, 0.6 * s);
    EMISSION = rainbow * (0.1 + 0.05 * groove) * s;
    METALLIC = 0.85;
    ROUGHNESS = 0.16 + 0.1 * groove;
    SPECULAR = 0.7;
    RIM = 0.25;
}
