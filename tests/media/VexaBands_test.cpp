// Rows split into bands worked on at the same time: how many bands, that any split gives
// the result of one pass, and that a caller below normal priority keeps its bands.
#include "media/VexaBands.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

TEST(VexaBands, BandsFollowTheCoresThatAreFree)
{
    struct Case {
        const char* name;
        int rows, minRows, cores, running, idle;
        int bands;
    };
    const Case cases[] = {
        {"a frame alone on many cores", 576, 64, 16, 1, 16, 4},
        {"few rows", 100, 64, 16, 1, 16, 1},
        {"two cores", 576, 64, 2, 1, 16, 2},
        {"eight renderers on sixteen cores", 576, 64, 16, 8, 16, 2},
        {"more renderers than cores", 576, 64, 16, 20, 16, 1},
        {"a busy pool", 576, 64, 16, 1, 1, 2},
        {"no idle pool thread", 576, 64, 16, 1, 0, 1},
        {"a pool over its size", 576, 64, 16, 1, -3, 1},
        {"no rows", 0, 64, 16, 1, 16, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(vexa::PlanBands(c.rows, c.minRows, c.cores, c.running, c.idle), c.bands) << c.name;
}

TEST(VexaBands, CallsAtTheSameTimeEachCoverTheirRowsOnce)
{
    constexpr int kCallers = 8;
    constexpr int kRows = 1000;
    std::vector<std::vector<std::atomic<int>>> seen(kCallers);
    for (auto& rows : seen)
        rows = std::vector<std::atomic<int>>(kRows);
    std::vector<std::thread> callers;
    for (int i = 0; i < kCallers; ++i) {
        callers.emplace_back([&seen, i] {
            for (int round = 0; round < 20; ++round)
                vexa::ForBands(kRows, 10, [&](int first, int last) {
                    for (int y = first; y < last; ++y)
                        ++seen[static_cast<size_t>(i)][static_cast<size_t>(y)];
                });
        });
    }
    for (std::thread& t : callers)
        t.join();
    for (int i = 0; i < kCallers; ++i)
        for (int y = 0; y < kRows; ++y)
            ASSERT_EQ(seen[static_cast<size_t>(i)][static_cast<size_t>(y)].load(), 20) << i << " " << y;
}

TEST(VexaBands, ACallerBelowNormalPriorityWorksEveryBandItself)
{
    // On a thread lowered as a lane rendering ahead of an encoder is: the threads that worked
    // on the bands of twenty calls (the pool would take some at its own priority).
    std::vector<std::thread::id> ids;
    std::thread caller([&] {
        ASSERT_EQ(setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), 10), 0);
        std::mutex lock;
        for (int round = 0; round < 20; ++round)
            vexa::ForBands(576, 64, [&](int, int) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                std::lock_guard<std::mutex> hold(lock);
                ids.push_back(std::this_thread::get_id());
            });
        ids.push_back(std::this_thread::get_id()); // the caller last
    });
    caller.join();
    ASSERT_FALSE(ids.empty());
    for (const std::thread::id& id : ids)
        EXPECT_EQ(id, ids.back());
}
