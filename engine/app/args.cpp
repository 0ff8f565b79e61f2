/*
 * Splits raw arguments into keys and optional values, gathers them into one JSON object, and
 * answers lookups on that object.
 */
#include "engine/app/args.h"

namespace eng {

Args::Arg Args::split(std::string_view raw) {
    // substr clamps to the length, so an empty or one-character argument passes through unchanged.
    if (raw.substr(0, 2) == "--") raw.remove_prefix(2);
    const size_t eq = raw.find('=');
    if (eq == std::string_view::npos) return {std::string(raw), std::nullopt};
    return {std::string(raw.substr(0, eq)), std::string(raw.substr(eq + 1))};
}

Json Args::parse(const std::vector<std::string>& user) {
    Json out = Json::object();
    for (const std::string& raw : user) {
        Arg a = split(raw);
        if (a.value)
            out[a.key] = std::move(*a.value);
        else
            out[a.key] = true;
    }
    return out;
}

std::optional<std::string> Args::value(const Json& parsed, std::string_view key) {
    if (!parsed.is_object()) return std::nullopt;
    auto it = parsed.find(std::string(key));
    if (it == parsed.end()) return std::nullopt;
    // parse stores a bare key as boolean true, and get<std::string>() would throw on that.
    return it->is_string() ? it->get<std::string>() : std::string();
}

bool Args::has(const Json& parsed, std::string_view key) {
    return parsed.is_object() && parsed.find(std::string(key)) != parsed.end();
}

}  // namespace eng
