#pragma once

// With ZOVI_STARTUP_TRACE set, each step of the start prints one line on stderr:
// "startup: MS STEP", MS counted from MAPWATCH_T0 (a CLOCK_MONOTONIC time in ms that the
// start-up benchmark passes) or else from the first step. Costs nothing when unset.
namespace zovi {
void startupStep(const char *step);
} // namespace zovi
