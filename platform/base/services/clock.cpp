/*
 * Reads the steady clock in whole milliseconds; the narrowing cast keeps the low 32 bits, so
 * 4294967296 becomes 0.
 */
#include "platform/base/services/clock.h"

#include <chrono>

namespace kv::base {

std::uint64_t MonotonicMilliseconds() {
  using namespace std::chrono;
  return static_cast<std::uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

std::uint32_t TickCount32() { return static_cast<std::uint32_t>(MonotonicMilliseconds()); }

}  // namespace kv::base
