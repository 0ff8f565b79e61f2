// The value type of node metadata: whatever the game stores on nodes (JSON data, a shared
// map entry, a node handle, a material or a list of them, plain numbers and texts).
#pragma once

#include "engine/scene/math.h"
#include "engine/scene/object_id.h"
#include "engine/scene/resource.h"

#include <nlohmann/json_fwd.hpp>

#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace eng {

using Json = nlohmann::ordered_json;

class Variant;
using VariantList = std::vector<Variant>;

// A weak handle to a node stored in metadata: reading it gives nullptr once the node is gone.
struct NodeHandle {
    ObjectId id = 0;
    Node* get() const { return id ? node_from_id(id) : nullptr; }
    bool operator==(const NodeHandle&) const = default;
};

// JSON held by value. Shared and never changed, so copying a Variant copies no JSON, and the
// JSON library stays out of every file that only passes Variants along.
struct JsonValue {
    std::shared_ptr<const Json> json;
};
bool operator==(const JsonValue& a, const JsonValue& b);  // by content

class Variant {
public:
    using Storage = std::variant<std::monostate, bool, double, std::string, Vec3, Color, JsonValue,
                                 std::shared_ptr<Json>, NodeHandle, std::shared_ptr<Resource>,
                                 std::shared_ptr<VariantList>>;

    Variant() = default;
    Variant(bool v) : _v(v) {}
    Variant(int v) : _v(double(v)) {}
    Variant(int64_t v) : _v(double(v)) {}
    Variant(double v) : _v(v) {}
    Variant(float v) : _v(double(v)) {}
    Variant(const char* v) : _v(std::string(v)) {}
    Variant(std::string v) : _v(std::move(v)) {}
    Variant(const Vec3& v) : _v(v) {}
    Variant(const Color& v) : _v(v) {}
    template <class J, std::enable_if_t<std::is_same_v<std::decay_t<J>, Json>, int> = 0>
    Variant(J&& v) : _v(JsonValue{std::make_shared<const Json>(std::forward<J>(v))}) {}
    // A map entry shared with every other holder of the same pointer.
    Variant(std::shared_ptr<Json> entry) : _v(std::move(entry)) {}
    Variant(Node* n) : _v(NodeHandle{n ? object_id_of(n) : 0}) {}
    Variant(NodeHandle h) : _v(h) {}
    template <class R, class = std::enable_if_t<std::is_base_of_v<Resource, R>>>
    Variant(std::shared_ptr<R> r) : _v(std::static_pointer_cast<Resource>(std::move(r))) {}
    Variant(VariantList list) : _v(std::make_shared<VariantList>(std::move(list))) {}

    bool is_nil() const { return std::holds_alternative<std::monostate>(_v); }
    template <class T>
    bool is() const { return std::holds_alternative<T>(_v); }

    bool as_bool(bool def = false) const;
    double as_number(double def = 0.0) const;
    std::string as_string(const std::string& def = {}) const;
    Vec3 as_vec3(const Vec3& def = {}) const;
    Color as_color(const Color& def = {}) const;
    // JSON held directly or through a shared entry; null JSON otherwise.
    const Json& as_json() const;
    std::shared_ptr<Json> as_entry() const;
    Node* as_node() const;
    template <class T>
    T* as_node() const;
    template <class R>
    std::shared_ptr<R> as_resource() const {
        if (auto p = std::get_if<std::shared_ptr<Resource>>(&_v)) return std::dynamic_pointer_cast<R>(*p);
        return nullptr;
    }
    const VariantList& as_list() const;

    const Storage& storage() const { return _v; }
    bool operator==(const Variant& o) const { return _v == o._v; }

private:
    Storage _v;
};

}  // namespace eng
