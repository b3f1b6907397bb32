#pragma once

namespace platform {

// One process-wide generator with the classic 0..32767 range, seedable for tests.
constexpr int kRandMax = 32767;
int Rand();
void SeedRand(unsigned seed);

} // namespace platform
