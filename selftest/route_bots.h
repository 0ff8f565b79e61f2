// The route bots: they play the routes a map marks on its blocks (`climb`, `long`, `flip`,
// `kick`, spirals and the School ledges) with the hero's real controls and note every hop,
// jump or kick that does not land where it should.
#pragma once

#include "engine/scene/math.h"
#include "engine/task/task.h"
#include "greybox/map_data.h"

#include <optional>
#include <string>
#include <vector>

class GreyboxMain;

class RouteBots {
public:
    // What a bot hands to the world test's feature line and the kick test.
    struct Result {
        std::string text;
        bool passed = false;
    };
    // One step of a climb route: the middle of its top, its size, and its rect for a block.
    struct Step {
        eng::Vec3 top{0.0f};
        double size = 0.0;
        std::optional<PlanarRect> rect;
    };
    struct Route {
        std::string name;
        std::vector<Step> steps;
    };

    static constexpr double SPIRAL_SIZE = 3.0;
    static constexpr double LEDGE_GROUND_SIZE = 6.0;
    static constexpr const char* LEDGE_PREFIX = "School ledge";
    static constexpr const char* LEDGE_ROUTE = "School ledges (from the ground)";

    // The climb routes of a (filtered) map, in the order their names first appear: spirals,
    // then `climb` names, then the School ledges.
    static std::vector<Route> climb_routes(const Map& map);
    // Blocks that move, fall or blink are never climb steps.
    static bool steady_kind(const std::string& kind);
    // Much longer than wide, and long: a walkway aimed at by its near part.
    static bool long_rect(const PlanarRect& r);
    // The point of the rect, shrunk by sx on its x sides and sz on its z sides, nearest p.
    static eng::Vec3 nearest_in(const PlanarRect& r, double sx, double sz, const eng::Vec3& p);
    // Blocks carrying `key`, grouped by its value, groups and blocks in map order.
    static std::vector<std::pair<std::string, std::vector<MapEntry>>> grouped(const Map& map, const std::string& key);

    // One hop from step i to step i + 1, up to two attempts.
    struct Hop {
        bool ok = false;
        double rise = 0.0, gap = 0.0;  // between the points aimed from and at
        std::string where;             // the diagnostic line of a failure
    };
    static eng::Task hop(GreyboxMain& m, const Step& from, const Step& to, Hop& out);
    static eng::Task wallkick(GreyboxMain& m, Result& out);
    static eng::Task longjump(GreyboxMain& m, Result& out);
    static eng::Task flip(GreyboxMain& m, Result& out);
};
