#pragma once
// The C run-time's random numbers as the program's arithmetic assumes them: a linear
// congruential generator (state × 214013 + 2531011) whose results are bits 16-30 of the
// state, 0 … 32767. Each thread has its own generator, seeded 1; tests may inject a source.

#include <cstdint>
#include <functional>

namespace kv::base {

/// Largest value CrtRandom returns.
inline constexpr int kCrtRandMax = 32767;

class CrtRandom {
public:
  explicit CrtRandom(std::uint32_t seed = 1) : state_(seed) {}
  void Seed(std::uint32_t seed) { state_ = seed; }
  /// The next value, 0 … 32767.
  int Next() {
    state_ = state_ * 214013u + 2531011u;
    return static_cast<int>((state_ >> 16) & 0x7FFF);
  }

private:
  std::uint32_t state_;
};

/// The thread's generator (or the injected source): the role of rand().
int CrtRand();
/// Seeds the thread's generator: the role of srand().
void CrtSeed(std::uint32_t seed);

/// Replaces the generator of every thread by a source (tests); an empty function restores the
/// generators. Returns the previous source.
std::function<int()> SetRandomSource(std::function<int()> source);

}  // namespace kv::base
