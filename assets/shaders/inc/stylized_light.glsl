// The hero's toon light: one directional light through a soft two-tone ramp, the shaded side
// tinted rather than darkened, and an optional hard-edged highlight. Shared by every part of
// the hero drawn with its own shader (the eyelids of the older rig).
//   N, L, V: unit normal, direction toward the light, direction toward the camera (world)
//   light: the light's colour times its energy and shadow; albedo: the surface colour
vec3 stylized_light(vec3 N, vec3 L, vec3 V, vec3 light, vec3 albedo, float ramp_threshold, float ramp_softness,
                    vec3 shadow_tint, float highlight_strength, float highlight_size) {
    float ndl = dot(N, L);
    float ramp = smoothstep(ramp_threshold - ramp_softness, ramp_threshold + ramp_softness, ndl);
    vec3 diffuse = albedo * light * mix(shadow_tint, vec3(1.0), ramp);
    vec3 H = normalize(L + V);
    float highlight = step(1.0 - highlight_size * 0.1, max(dot(N, H), 0.0)) * ramp * highlight_strength;
    return diffuse + light * highlight;
}
