// A 3D world: what the physics space, the render scene and the listener of one set of nodes
// hang on. The tree has a default world; a sub-view may own another (title stage).
#pragma once

#include <memory>
#include <typeindex>
#include <unordered_map>

namespace eng {

class WorldExtension {
public:
    virtual ~WorldExtension() = default;
};

class World3D {
public:
    World3D() = default;
    World3D(const World3D&) = delete;
    World3D& operator=(const World3D&) = delete;

    // The module-owned part of this world, made on first use (physics space, render scene).
    template <class T>
    T& ext() {
        auto it = _ext.find(typeid(T));
        if (it == _ext.end()) it = _ext.emplace(typeid(T), std::make_unique<T>()).first;
        return static_cast<T&>(*it->second);
    }
    template <class T>
    T* find_ext() const {
        auto it = _ext.find(typeid(T));
        return it == _ext.end() ? nullptr : static_cast<T*>(it->second.get());
    }

private:
    std::unordered_map<std::type_index, std::unique_ptr<WorldExtension>> _ext;
};

}  // namespace eng
