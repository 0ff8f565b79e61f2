// The sky gradient on the CPU (tests, ambient estimates); the GPU uses the same formula.
#include "engine/render/environment.h"

#include <cmath>

namespace eng {

Color ProceduralSkyMaterial::sample(const Vec3& d) const {
    Vec3 dir = glm::length(d) > 0 ? glm::normalize(d) : Vec3(0, 1, 0);
    float v = std::acos(clampf(dir.y, -1.0f, 1.0f));
    const float half_pi = 1.5707963f;
    if (dir.y >= 0) {
        float c = 1.0f - v / half_pi;
        float f = clampf(1.0f - std::pow(1.0f - c, 1.0f / std::max(sky_curve, 1e-4f)), 0.0f, 1.0f);
        return sky_horizon_color.lerp(sky_top_color, f) * sky_energy_multiplier;
    }
    float c = (v - half_pi) / half_pi;
    float f = clampf(1.0f - std::pow(1.0f - c, 1.0f / std::max(ground_curve, 1e-4f)), 0.0f, 1.0f);
    return ground_horizon_color.lerp(ground_bottom_color, f) * ground_energy_multiplier;
}

}  // namespace eng
