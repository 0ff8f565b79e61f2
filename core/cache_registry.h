// The run-long static caches (shared materials, meshes, textures) register here how to empty
// themselves, so the profile service can empty them all at close, before the GL context goes.
#pragma once

#include <functional>
#include <string>
#include <vector>

class CacheRegistry {
public:
    using ClearFn = std::function<void()>;

    // Emptying order: lower first, ties in registration order. The dressing's caches go
    // before the rig's, as they may hold the rig's meshes.
    static constexpr int DRESS_KIT = 10;
    static constexpr int WORLD_PROPS = 20;
    static constexpr int RIG_FIX_64 = 30;
    static constexpr int SWOOSH_64 = 40;

    // Adds a cache; the id serves remove(). Registering the same name again replaces it.
    static int add(const std::string& name, ClearFn clear, int order);
    static void remove(int id);
    // Calls every clear function in order. Safe to call any number of times, also from a
    // clear function (a nested call does nothing).
    static void clear_all();
    // The registered names in emptying order.
    static std::vector<std::string> names();

    // Registers at static initialisation: `static CacheRegistry::Entry e("DressKit", ...);`
    struct Entry {
        Entry(const std::string& name, ClearFn clear, int order) : id(add(name, std::move(clear), order)) {}
        int id;
    };
};
