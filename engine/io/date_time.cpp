// Local date-time text and the wall clock.
// localtime_r keeps it free of the shared buffer of localtime.
#include "engine/io/date_time.h"

#include <chrono>
#include <cstdio>

namespace eng {

namespace {

std::string format(std::time_t t, const char* fmt) {
    std::tm tm{};
    if (!localtime_r(&t, &tm)) return {};
    char buf[64];
    std::snprintf(buf, sizeof buf, fmt, tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min,
                  tm.tm_sec);
    return buf;
}

}  // namespace

std::string datetime_string(std::time_t t) { return format(t, "%04d-%02d-%02dT%02d:%02d:%02d"); }
std::string datetime_string() { return datetime_string(std::time(nullptr)); }
std::string datetime_file_string(std::time_t t) { return format(t, "%04d-%02d-%02d_%02d-%02d-%02d"); }
std::string datetime_file_string() { return datetime_file_string(std::time(nullptr)); }

double unix_time() {
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

}  // namespace eng
