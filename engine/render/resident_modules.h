// Keeps the shared libraries loaded so far in memory until the process ends, in sanitizer
// builds only (elsewhere it does nothing).
//
// The GL driver keeps a few blocks for its whole life, pointed at from its own globals, and is
// unloaded when the context closes, before LeakSanitizer looks at the heap at exit: with the
// driver gone those blocks look leaked, from frames no module can name, so they could not be
// told from ours. Kept mapped, the driver's globals still reach them. Call it once a GL context
// exists.
#pragma once

namespace eng {

void keep_loaded_modules_resident();

}  // namespace eng
