// The one seedable random source, so that a seed replays a day exactly.
#pragma once

#include <cstdint>

namespace ud {

/// xoshiro256** with its own distributions, the same on every standard library.
class Random {
 public:
  explicit Random(uint64_t seed = 1) { this->seed(seed); }
  /// Restarts the sequence; the same seed gives the same numbers.
  void seed(uint64_t seed);
  /// Uniform integer in [a, b); returns a when b <= a.
  int range(int a, int b);
  /// Uniform number in [a, b], both ends included.
  float range(float a, float b);
  /// The next raw 64-bit draw.
  uint64_t next();

 private:
  uint64_t state_[4] = {};
};

}  // namespace ud
