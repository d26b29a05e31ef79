#pragma once
// The monotonic clock for durations and throttles, and the 32-bit tick count the program's
// timers compare (wraps after about 49.7 days).

#include <cstdint>

namespace kv::base {

/// Milliseconds of the monotonic clock since an arbitrary start; never goes back.
std::uint64_t MonotonicMilliseconds();

/// MonotonicMilliseconds() modulo 2^32.
std::uint32_t TickCount32();

/// Milliseconds from an earlier tick to a later one, correct across one wrap.
inline std::uint32_t TicksBetween(std::uint32_t earlier, std::uint32_t later) { return later - earlier; }

/// True when tick a lies before tick b (the two less than 2^31 ms apart), across a wrap.
inline bool TickBefore(std::uint32_t a, std::uint32_t b) { return static_cast<std::int32_t>(a - b) < 0; }

}  // namespace kv::base
