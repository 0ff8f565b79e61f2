/*
 * Turns a stored Variant back into a typed value. Each reader probes the alternative actually held
 * and falls back to the caller's default, a null pointer or a shared empty object when it does not
 * fit, so a wrong kind is no error. Only bool and number convert into each other.
 */
#include "engine/scene/node.h"
#include "engine/scene/variant.h"

#include <nlohmann/json.hpp>

namespace eng {

bool operator==(const JsonValue& a, const JsonValue& b) {
    // Two empty holders are equal here; an empty one against a filled one fails the null checks
    // below before anything is dereferenced.
    if (a.json == b.json) return true;
    return a.json && b.json && *a.json == *b.json;
}

bool Variant::as_bool(bool def) const {
    if (auto p = std::get_if<bool>(&_v)) return *p;
    if (auto p = std::get_if<double>(&_v)) return *p != 0.0;
    // JSON is read strictly: a JSON 1 gives def, while a plain 1.0 gives true.
    if (auto p = std::get_if<JsonValue>(&_v); p && p->json) return p->json->is_boolean() ? p->json->get<bool>() : def;
    return def;
}

double Variant::as_number(double def) const {
    if (auto p = std::get_if<double>(&_v)) return *p;
    if (auto p = std::get_if<bool>(&_v)) return *p ? 1.0 : 0.0;
    if (auto p = std::get_if<JsonValue>(&_v); p && p->json) return p->json->is_number() ? p->json->get<double>() : def;
    return def;
}

std::string Variant::as_string(const std::string& def) const {
    if (auto p = std::get_if<std::string>(&_v)) return *p;
    if (auto p = std::get_if<JsonValue>(&_v); p && p->json) return p->json->is_string() ? p->json->get<std::string>() : def;
    return def;
}

Vec3 Variant::as_vec3(const Vec3& def) const {
    if (auto p = std::get_if<Vec3>(&_v)) return *p;
    return def;
}

Color Variant::as_color(const Color& def) const {
    if (auto p = std::get_if<Color>(&_v)) return *p;
    return def;
}

const Json& Variant::as_json() const {
    // Static because a reference is returned and must outlive the call.
    static const Json null_json;
    if (auto p = std::get_if<JsonValue>(&_v)) return p->json ? *p->json : null_json;
    if (auto p = std::get_if<std::shared_ptr<Json>>(&_v)) return *p ? **p : null_json;
    return null_json;
}

std::shared_ptr<Json> Variant::as_entry() const {
    // JSON held by value gives null here, since it is shared as const and an entry is editable.
    if (auto p = std::get_if<std::shared_ptr<Json>>(&_v)) return *p;
    return nullptr;
}

Node* Variant::as_node() const {
    if (auto p = std::get_if<NodeHandle>(&_v)) return p->get();
    return nullptr;
}

const VariantList& Variant::as_list() const {
    static const VariantList empty;
    if (auto p = std::get_if<std::shared_ptr<VariantList>>(&_v)) return *p ? **p : empty;
    return empty;
}

}  // namespace eng
