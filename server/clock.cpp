/*
 * Reads the system clock anew on each call, cut to whole seconds since the epoch.
 */
#include "server/clock.hpp"

#include <chrono>

namespace clock_source {

Clock SystemClock() {
    return [] {
        return std::chrono::duration_cast<std::chrono::seconds>(
                   std::chrono::system_clock::now().time_since_epoch())
            .count();
    };
}

}  // namespace clock_source
