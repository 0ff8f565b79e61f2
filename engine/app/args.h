// How a user argument reads, the one rule every reader of the command line goes by:
// one leading "--" is dropped; "key=value" splits at the FIRST '=' (the value may hold more
// and may be empty); a text without '=' is the key alone, which reads as true. A later
// argument with the same key replaces an earlier one.
#pragma once

#include "engine/io/json.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace eng {

class Args {
public:
    struct Arg {
        std::string key;
        std::optional<std::string> value;  // nullopt: a bare key
    };

    static Arg split(std::string_view raw);
    // key -> text, or true for a bare key, in the order keys first appear.
    static Json parse(const std::vector<std::string>& user);
    // The text after '=' of the last argument with this key; nullopt when absent and "" for
    // a bare key (ask `has` to tell a bare key from an empty value).
    static std::optional<std::string> value(const Json& parsed, std::string_view key);
    static bool has(const Json& parsed, std::string_view key);
};

}  // namespace eng
