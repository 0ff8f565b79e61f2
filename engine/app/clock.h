// The game's running time. A running App moves it on by each frame's time: simulated in
// lockstep runs (1/60 s a frame, however fast the machine is), measured in a window. Before an
// App runs (unit tests, tools) it is the time since the program started.
#pragma once

#include <cstdint>

namespace eng::clock {

double seconds();
int64_t msec();

// The App takes the clock over when it is made (time 0, before any game code runs) and moves it
// on once per frame; from then on the wall clock is never read for game time.
void drive();
void advance(double dt);

// For reports of how long something took (a capture's frame rate), never for what the game does.
double wall_seconds();

}  // namespace eng::clock
