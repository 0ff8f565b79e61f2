// The list of registered cache clear functions.
#include "core/cache_registry.h"

#include <algorithm>

namespace {

struct Registered {
    int id;
    std::string name;
    CacheRegistry::ClearFn clear;
    int order;
};

// A function-local static, so registrations made during static initialisation of other
// files always find it built.
std::vector<Registered>& registry() {
    static std::vector<Registered> list;
    return list;
}

int g_next_id = 1;
bool g_clearing = false;

}  // namespace

int CacheRegistry::add(const std::string& name, ClearFn clear, int order) {
    auto& list = registry();
    list.erase(std::remove_if(list.begin(), list.end(), [&](const Registered& r) { return r.name == name; }),
               list.end());
    int id = g_next_id++;
    Registered r{id, name, std::move(clear), order};
    auto at = std::upper_bound(list.begin(), list.end(), order,
                               [](int o, const Registered& e) { return o < e.order; });
    list.insert(at, std::move(r));
    return id;
}

void CacheRegistry::remove(int id) {
    auto& list = registry();
    list.erase(std::remove_if(list.begin(), list.end(), [&](const Registered& r) { return r.id == id; }),
               list.end());
}

void CacheRegistry::clear_all() {
    if (g_clearing) return;
    struct Guard {
        Guard() { g_clearing = true; }
        ~Guard() { g_clearing = false; }
    } guard;
    // A copy: a clear function may register or remove caches.
    std::vector<Registered> list = registry();
    for (const Registered& r : list)
        if (r.clear) r.clear();
}

std::vector<std::string> CacheRegistry::names() {
    std::vector<std::string> out;
    for (const Registered& r : registry()) out.push_back(r.name);
    return out;
}
