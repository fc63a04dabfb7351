#pragma once

#include <cstdint>
#include <functional>

namespace clock_source {

// Seconds since the Unix epoch. The service reads time only through a Clock, so tests can move
// it forward to expire sessions or wait out a login delay without sleeping.
using Clock = std::function<std::int64_t()>;

Clock SystemClock();

}  // namespace clock_source
