// Small pieces the world-driving self-tests share: steering the hero by teleport and held
// actions, the camera lock, reading the builder's hidden list and planar geometry of blocks.
#pragma once

#include "engine/scene/math.h"
#include "engine/scene/node.h"
#include "greybox/map_data.h"

#include <string>
#include <vector>

namespace eng {
class Area3D;
}

class GreyboxMain;

class TestKit {
public:
    // Nothing but the test turns the camera: it is locked and the auto camera is off in
    // memory only (never saved).
    static void lock_camera(GreyboxMain& m);
    static void press(const std::string& action);
    static void release(const std::string& action);
    // Lets go of every action a test may hold.
    static void release_all();
    // The hero to `pos` facing `yaw`, with the camera (and so the stick) turned the same way.
    static void teleport(GreyboxMain& m, const eng::Vec3& pos, double yaw);
    // Faces the hero along `yaw` and snaps the camera behind him.
    static void face(GreyboxMain& m, double yaw);
    // Still waiting to be revealed.
    static bool hidden(const GreyboxMain& m, const std::string& id);
    // The ids of the builder's hidden pickups whose marker is of this type, sorted.
    static std::vector<std::string> hidden_of_type(const GreyboxMain& m, const std::string& type);
    // The yaw that faces along d (yaw 0 faces -z).
    static double yaw_of(const eng::Vec3& d);
    // Distance across the ground.
    static double flat(const eng::Vec3& a, const eng::Vec3& b);
    // A block's top (`y` + `h`, with the given defaults).
    static double top_of(const eng::Json& block, double h_default);
    // "(x, y, z)" with two decimals, as points print in the results.
    static std::string point(const eng::Vec3& p);

    // The marker touch areas still present, in build order.
    static std::vector<eng::Area3D*> touch_areas(const GreyboxMain& m);
    // The touch area made for the marker with this id; null when none is left.
    static eng::Area3D* touch_area(const GreyboxMain& m, const std::string& marker_id);
    // The marker a touch area was made for (its "marker" metadata); null when none.
    static MapEntry marker(const eng::Area3D* area);

    // The first or last live object of a builder list that `keep` accepts; null when none.
    template <class T, class Keep>
    static T* first(const std::vector<eng::WeakRef<T>>& list, Keep keep) {
        for (const auto& ref : list)
            if (T* o = ref.get(); o && keep(*o)) return o;
        return nullptr;
    }
    template <class T>
    static T* first(const std::vector<eng::WeakRef<T>>& list) {
        return first(list, [](const T&) { return true; });
    }
    template <class T, class Keep>
    static T* last(const std::vector<eng::WeakRef<T>>& list, Keep keep) {
        for (auto it = list.rbegin(); it != list.rend(); ++it)
            if (T* o = it->get(); o && keep(*o)) return o;
        return nullptr;
    }
};
