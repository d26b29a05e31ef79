#pragma once
// What a long operation reports its progress to. A progress call may throw kv::lib::Exception
// (category 0, code 0) when the user asked to cancel: the operation unwinds from that call.

#include <cstdint>
#include <string>

namespace kv::lib {

class Progressor {
public:
  virtual ~Progressor() = default;
  /// The total number of steps; resets the steps done to 0.
  virtual void SetStepCount(std::uint64_t total) = 0;
  /// One more step done; the fraction becomes done / total.
  virtual void Step() = 0;
  /// The fraction done, 0 to 1.
  virtual void SetFraction(double fraction) = 0;
  /// The status line, shown at once.
  virtual void SetText(const std::string& text) = 0;
};

}  // namespace kv::lib
