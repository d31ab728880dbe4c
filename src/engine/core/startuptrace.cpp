/*
 * Prints elapsed milliseconds on stderr per start-up step; the switch and the zero point are read
 * once, at the first call.
 */
#include "core/startuptrace.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace zovi {
namespace {
double monotonicMs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}
} // namespace

void startupStep(const char *step)
{
    static const bool on = std::getenv("ZOVI_STARTUP_TRACE") != nullptr;
    if (!on)
        return;
    // Without a given time, the first step itself sets zero and reads about 0.00.
    static const double t0 = [] {
        const char *given = std::getenv("MAPWATCH_T0");
        return given ? std::atof(given) : monotonicMs();
    }();
    std::fprintf(stderr, "startup: %8.2f %s\n", monotonicMs() - t0, step);
}
} // namespace zovi
