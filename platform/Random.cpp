/*
 * Rand() and SeedRand() share one engine, seeded on first use, and take g_lock before touching it.
 */
#include "platform/Random.h"

#include <mutex>
#include <random>

namespace platform {
namespace {
std::mutex g_lock;
std::minstd_rand& Engine()
{
    static std::minstd_rand engine{std::random_device{}()};
    return engine;
}
}

int Rand()
{
    std::lock_guard<std::mutex> lock(g_lock);
    // The modulus 32768 gives 0 to kRandMax, both included.
    return static_cast<int>(Engine()() % (kRandMax + 1));
}

void SeedRand(unsigned seed)
{
    std::lock_guard<std::mutex> lock(g_lock);
    Engine().seed(seed);
}

} // namespace platform
