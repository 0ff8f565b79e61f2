// Block and area keys: the default of every key by kind and by reader, values of the wrong
// type, doors, mirror ids of any type, and node names made from map texts.
#include "greybox/map_keys.h"

#include <gtest/gtest.h>

#include <string>

namespace {

eng::Json J(const char* text) { return eng::Json::parse(text); }

TEST(BlockKeys, DefaultsByKind) {
    struct Case {
        const char* block;
        const char* kind;
        const char* name;
        double h;
    } cases[] = {
        {"{}", "building", "building", 1.0},
        {R"({"kind": "walls"})", "walls", "Walls", 3.0},
        {R"({"kind": "pole"})", "pole", "Pole", 3.0},
        {R"({"kind": "ramp"})", "ramp", "Ramp", 1.0},
        {R"({"kind": "ring"})", "ring", "ring", 0.3},
        {R"({"kind": "crate"})", "crate", "Crate", 1.1},
        {R"({"kind": "vanishing"})", "vanishing", "Mover", 0.5},
        {R"({"kind": "spiral"})", "spiral", "spiral", 1.0},
        {R"({"kind": "tower", "name": "Spire", "h": 12})", "tower", "Spire", 12.0},
        {R"({"kind": 7, "name": 3, "h": "tall"})", "building", "building", 1.0},  // wrong types read as defaults
    };
    // Each text goes through three readers, so a kind must give its own value in all of them. A
    // kind can share a name with its neighbours and still differ in height: "vanishing" reads as
    // "Mover" with a height of 0.5.
    for (const Case& c : cases) {
        eng::Json b = J(c.block);
        EXPECT_EQ(BlockKeys::kind(b), c.kind) << c.block;
        EXPECT_EQ(BlockKeys::name(b), c.name) << c.block;
        EXPECT_DOUBLE_EQ(BlockKeys::h(b), c.h) << c.block;
    }
    // Readers that build one kind use its defaults even on a block without `kind`.
    EXPECT_EQ(BlockKeys::mover_kind(J("{}")), "moving");
    // The second argument picks whose default applies. The same empty block is 1.0 high when read
    // as the default building, 1.1 as a crate and 0.5 as a falling block.
    EXPECT_DOUBLE_EQ(BlockKeys::h(J("{}"), block_kind::CRATE), 1.1);
    EXPECT_DOUBLE_EQ(BlockKeys::h(J("{}"), block_kind::FALLING), 0.5);
    // Walls and ring swap their numbers between the two readers: walls have h 3.0 and t 0.3, a
    // ring has h 0.3 and t 3.0. A mix-up of h and t would show here.
    EXPECT_DOUBLE_EQ(BlockKeys::t(J(R"({"kind": "walls"})")), 0.3);
    EXPECT_DOUBLE_EQ(BlockKeys::t(J(R"({"kind": "ring"})")), 3.0);
}

TEST(BlockKeys, FlagsAndOwnKeys) {
    eng::Json b = J(R"({"ice": true, "hot": true, "phase": 2.9, "mirror": 3, "sign": "GATE CLOSED", "to": [1, 2],
                        "center": [4, -2]})");
    EXPECT_TRUE(BlockKeys::ice(b));
    EXPECT_TRUE(BlockKeys::hot(b));
    EXPECT_FALSE(BlockKeys::ghost(b));
    EXPECT_FALSE(BlockKeys::is_ghost_step(b));
    EXPECT_TRUE(BlockKeys::is_ghost_step(J(R"({"kind": "ghost"})")));
    // Two readers share the key "phase". The beat reader cuts 2.9 down to the whole number 2,
    // while the mover reader keeps the fraction.
    EXPECT_EQ(BlockKeys::beat_phase(b), 2);
    EXPECT_DOUBLE_EQ(BlockKeys::mover_phase(b), 2.9);
    // A mirror id may be a number in the map, so 3 must come out as the text "3". An absent key
    // gives nullopt, which stays distinct from any id.
    EXPECT_EQ(BlockKeys::mirror(b), "3");
    EXPECT_EQ(BlockKeys::mirror(J(R"({"mirror": "P1"})")), "P1");
    EXPECT_EQ(BlockKeys::mirror(J("{}")), std::nullopt);
    EXPECT_EQ(BlockKeys::sign(b), "GATE CLOSED");
    // A "to" of two numbers fills x and y and leaves z at 0. When the key is absent it reads as
    // the zero vector, unlike "center", which reads as nullopt.
    EXPECT_EQ(BlockKeys::to(b), eng::Vec3(1, 2, 0));
    EXPECT_EQ(BlockKeys::center(b), eng::Vec2(4, -2));
    EXPECT_EQ(BlockKeys::center(J("{}")), std::nullopt);

    eng::Json none = J("{}");
    EXPECT_EQ(BlockKeys::up(none), "+z");
    EXPECT_DOUBLE_EQ(BlockKeys::step_size(none), 3.0);
    EXPECT_DOUBLE_EQ(BlockKeys::border_radius(none), 6.0);
    EXPECT_EQ(BlockKeys::drops(none), 3);
    EXPECT_DOUBLE_EQ(BlockKeys::speed(none), 3.0);
    EXPECT_DOUBLE_EQ(BlockKeys::deg(none), 30.0);
    EXPECT_EQ(BlockKeys::to(none), eng::Vec3(0.0f));
    EXPECT_FALSE(BlockKeys::soft(none) || BlockKeys::freeze(none) || BlockKeys::calm(none));
}

TEST(BlockKeys, Doors) {
    // Two of the five entries survive: ["s"] is too short, [3, 1, 1, 1] has no text for its side,
    // and "x" is no list. In the "e" door the fourth value is the height, 1, and the optional
    // fifth is the bottom, 0.9.
    auto doors = BlockKeys::doors(J(R"({"doors": [["n", 2, 1.5, 2.2], ["e", 0, 2, 1, 0.9], ["s"], [3, 1, 1, 1], "x"]})"));
    ASSERT_EQ(doors.size(), 2u);
    EXPECT_EQ(doors[0].side, "n");
    EXPECT_DOUBLE_EQ(doors[0].bottom, 0.0);
    EXPECT_DOUBLE_EQ(doors[1].bottom, 0.9);
    EXPECT_DOUBLE_EQ(doors[1].height, 1.0);
    EXPECT_TRUE(BlockKeys::doors(J(R"({"doors": "none"})")).empty());
}

TEST(AreaKeys, Defaults) {
    eng::Json a = J("{}");
    EXPECT_EQ(AreaKeys::kind(a), "grass");
    EXPECT_EQ(AreaKeys::name(a), "Area");
    EXPECT_DOUBLE_EQ(AreaKeys::y(a), 0.0);
    EXPECT_FALSE(AreaKeys::is_ground(a));
    EXPECT_TRUE(AreaKeys::is_ground(J(R"({"id": "ground"})")));
    EXPECT_TRUE(AreaKeys::is_sunken(J(R"({"kind": "sunken"})")));
}

TEST(MapNames, NodeNames) {
    EXPECT_EQ(valid_node_name("Gym (north)"), "Gym (north)");
    // Each refused character becomes one underscore, so the length stays the same. Spaces and
    // brackets pass through, as the line above shows.
    EXPECT_EQ(valid_node_name("a.b:c@d/e\"f%g"), "a_b_c_d_e_f_g");
    EXPECT_EQ(valid_node_name(""), "");
    EXPECT_EQ(BlockKeys::as_text(J("12")), "12");
    EXPECT_EQ(BlockKeys::as_text(J("1.5")), "1.5");
    EXPECT_EQ(BlockKeys::as_text(J("true")), "true");
}

}  // namespace
