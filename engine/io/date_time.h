// The system clock as text, for logs and file names, and as seconds since the Unix epoch.
// Local time throughout: the player reads these stamps.
#pragma once

#include <ctime>
#include <string>

namespace eng {

// Local time as "2026-12-31T01:18:43".
std::string datetime_string();
std::string datetime_string(std::time_t t);
// The same with the colons and the "T" made safe for file names: "2026-12-31_01-18-43".
std::string datetime_file_string();
std::string datetime_file_string(std::time_t t);
// Seconds since the epoch with a fraction.
double unix_time();

}  // namespace eng
