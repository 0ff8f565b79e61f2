// Checks for programmer errors (a wiring mistake, a node in a group with no handler), kept
// apart from the soft errors of data: loud in tests and debug builds, a logged line in play.
#pragma once

#include <functional>
#include <string>

namespace eng {

// Stops the run (abort) in debug builds and wherever QZ5_STRICT=1 is set (every test run);
// otherwise prints "[check] <what>" on stderr and play goes on. Answers `ok`.
bool dev_check(bool ok, const std::string& what);

// Tests that want to see a check fail put their own handler in; an empty one restores the
// default. The handler replaces both the abort and the printed line.
void set_dev_check_handler(std::function<void(const std::string&)> handler);

}  // namespace eng
