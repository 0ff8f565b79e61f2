// The hero's tuning record: the defaults with their scale factors, the field list an editor
// reads, and the combo's lunge table.
#include "player/qz5_tuning.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

double field(const QZ5Tuning& t, const char* name) {
    for (const auto& f : QZ5Tuning::fields())
        if (std::strcmp(f.name, name) == 0) return t.*f.member;
    ADD_FAILURE() << "no field " << name;
    return 0.0;
}

}  // namespace

TEST(QZ5Tuning, DefaultsCarryTheirScale) {
    EXPECT_EQ(QZ5Tuning::BODY, 1.44);
    EXPECT_EQ(QZ5Tuning::MOTION, QZ5Tuning::BODY);
    const QZ5Tuning t;
    struct Case {
        const char* name;
        double want;
    } cases[] = {
        // unscaled body, times, ratios and angles
        {"height", 1.8}, {"radius", 0.4}, {"crouch_height", 1.2}, {"floor_snap", 0.46},
        {"floor_max_angle_deg", 60}, {"stick_curve", 2.0}, {"coyote", 0.14}, {"accel_taper", 0.677},
        {"turn_rate_deg", 337.5}, {"skid_max_time", 0.6}, {"jump_cut", 0.5}, {"cam_pitch_deg", -17},
        {"stick_deadzone", 0.2}, {"dig_radius", 40.0},
        // speeds and accelerations x MOTION
        {"run_speed", 10.8}, {"accel", 11.088}, {"stop_decel", 10.1232}, {"brake_decel", 40.5},
        {"land_stop_decel", 86.4}, {"turn_slow_speed", 1.728}, {"gravity", 40.5}, {"terminal", 25.3152},
        {"long_jump_gravity", 20.2464}, {"jump_up", 14.5152}, {"launch_comp", 0.33696},
        {"long_launch_comp", 0.16272}, {"triple_up", 23.6304}, {"backflip_up", 21.2688},
        {"bounce_up", 25.92}, {"float_fall", 3.168}, {"dive_max", 16.2}, {"jump_cut_min", 6.7536},
        // lengths x BODY
        {"ledge_vault_max", 0.144}, {"ledge_max", 2.304}, {"slam_radius", 2.304}, {"hit_reach", 1.296},
        {"cam_distance", 6.192}, {"cam_min_distance", 1.584}, {"cam_height", 1.296},
    };
    for (const auto& c : cases) EXPECT_NEAR(field(t, c.name), c.want, 1e-9) << c.name;
}

TEST(QZ5Tuning, FieldListCoversEveryRealInGroupOrder) {
    const auto& fields = QZ5Tuning::fields();
    const auto& groups = QZ5Tuning::groups();
    EXPECT_EQ(fields.size(), 137u);  // plus the lunge list: 138 fields
    ASSERT_EQ(groups.size(), 15u);
    EXPECT_STREQ(groups.front(), "Body");
    EXPECT_STREQ(groups.back(), "Camera");

    // Each group is one run, in the listed order, and no field is listed twice.
    size_t g = 0;
    for (size_t i = 0; i < fields.size(); ++i) {
        while (g < groups.size() && std::strcmp(fields[i].group, groups[g]) != 0) ++g;
        ASSERT_LT(g, groups.size()) << fields[i].name << " out of group order";
        for (size_t j = 0; j < i; ++j) EXPECT_NE(fields[i].member, fields[j].member) << fields[i].name;
    }
    EXPECT_EQ(std::string(fields.back().group), "Camera");
}

TEST(QZ5Tuning, LungeAndSeparateRecords) {
    QZ5Tuning a, b;
    ASSERT_EQ(a.lunge.size(), 8u);
    EXPECT_FLOAT_EQ(a.lunge[0], 2.344f);
    EXPECT_EQ(a.lunge[7], 0.0f);

    // Two heroes hold two records with equal values; one changed leaves the other alone.
    for (const auto& f : QZ5Tuning::fields()) EXPECT_EQ(a.*f.member, b.*f.member) << f.name;
    a.run_speed = 1.0;
    EXPECT_EQ(b.run_speed, QZ5Tuning().run_speed);
}
