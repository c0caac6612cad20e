// The engine's random source: xoshiro256** seeded through splitmix64, with its own
// distributions so that a seed gives the same numbers on every standard library.
#include "platform/engine.h"

namespace ud {
namespace {
uint64_t splitmix(uint64_t& s) {
  uint64_t z = (s += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}
uint64_t rotl(uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }
}  // namespace

void Random::seed(uint64_t seed) {
  for (auto& s : state_) s = splitmix(seed);
}

uint64_t Random::next() {
  uint64_t result = rotl(state_[1] * 5, 7) * 9;
  uint64_t t = state_[1] << 17;
  state_[2] ^= state_[0];
  state_[3] ^= state_[1];
  state_[1] ^= state_[2];
  state_[0] ^= state_[3];
  state_[2] ^= t;
  state_[3] = rotl(state_[3], 45);
  return result;
}

int Random::range(int a, int b) {
  if (b <= a) return a;
  uint64_t span = static_cast<uint64_t>(static_cast<int64_t>(b) - a);
  // Reject the top sliver so that every value is equally likely.
  uint64_t limit = UINT64_MAX - UINT64_MAX % span;
  uint64_t r;
  do r = next();
  while (r >= limit);
  return static_cast<int>(a + static_cast<int64_t>(r % span));
}

float Random::range(float a, float b) {
  // 24 random bits over 2^24 - 1 steps reach both ends exactly.
  float t = static_cast<float>(next() >> 40) / 16777215.0f;
  float v = a + (b - a) * t;
  float lo = a < b ? a : b, hi = a < b ? b : a;
  return v < lo ? lo : (v > hi ? hi : v);
}

}  // namespace ud
