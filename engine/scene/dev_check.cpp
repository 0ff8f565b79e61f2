/*
 * Reports a failed check to the installed handler or, without one, to stderr, and then aborts if
 * the build or environment is strict.
 */
#include "engine/scene/dev_check.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace eng {

namespace {

std::function<void(const std::string&)>& handler() {
    static std::function<void(const std::string&)> h;
    return h;
}

bool strict() {
#ifndef NDEBUG
    return true;
#else
    const char* v = std::getenv("QZ5_STRICT");
    return v && std::strcmp(v, "1") == 0;
#endif
}

}  // namespace

bool dev_check(bool ok, const std::string& what) {
    if (ok) return true;
    // Tested before strict(), so with a handler in place a failure returns false even in debug
    // builds.
    if (handler()) {
        handler()(what);
        return false;
    }
    std::fprintf(stderr, "[check] %s\n", what.c_str());
    std::fflush(stderr);
    if (strict()) std::abort();
    return false;
}

void set_dev_check_handler(std::function<void(const std::string&)> h) { handler() = std::move(h); }

}  // namespace eng
