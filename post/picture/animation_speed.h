#pragma once
// The frame delay of a picture animation as a fraction in lowest terms: faster multiplies it by
// 2/3 while its whole milliseconds are at least 1 (and it is not 1/1), slower by 3/2 while they
// are at most 9999; the delay between frames is the whole part.

namespace kv::post::picture {

class AnimationSpeed {
public:
  /// 100 ms between frames.
  AnimationSpeed() = default;
  long Numerator() const { return numerator_; }
  long Denominator() const { return denominator_; }
  /// Milliseconds between frames.
  int Delay() const { return static_cast<int>(numerator_ / denominator_); }
  /// False when the speed stays.
  bool Faster();
  bool Slower();

private:
  void Multiply(long p, long q);
  long numerator_ = 100, denominator_ = 1;
};

}  // namespace kv::post::picture
