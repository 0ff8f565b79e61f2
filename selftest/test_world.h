// What the world self-tests do to a running session again and again: take the camera away
// from the player, put the hero somewhere, find markers' touch areas and ask whether a hidden
// pickup is still hidden.
#pragma once

#include "engine/scene/math.h"
#include "greybox/map_data.h"
#include "engine/scene/node.h"

#include <string>
#include <vector>

namespace eng {
class Area3D;
}

class GreyboxMain;

class TestWorld {
public:
    // The controller is still in the scene: a reload ends a routine at its next wait.
    static bool alive(const GreyboxMain& m);
    // Nothing but the test turns the camera: it is locked and the auto camera is off in
    // memory only (the settings file keeps the player's choice).
    static void take_camera(GreyboxMain& m);
    // The hero to `pos` facing `yaw` (velocity zeroed, state idle), the camera behind him.
    static void teleport(GreyboxMain& m, eng::Vec3 pos, double yaw = 0.0);
    // The pickup with this marker id is still on the builder's hidden list.
    static bool hidden(const GreyboxMain& m, const std::string& id);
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
