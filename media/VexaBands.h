#pragma once
// Splitting a primitive's rows into bands worked on at the same time: the caller works on
// bands itself while threads of Qt's global pool take the others, so the call never waits
// for a pool thread that has not started (and never deadlocks when the pool is busy).
// Every band sees the same inputs as a single pass would: results are identical.

#include <functional>

namespace vexa {

// Runs work(first, last) over [0, rows) in bands of at least minRows rows each.
void ForBands(int rows, int minRows, const std::function<void(int first, int last)>& work);

// How many bands: at most 4, rows of at least minRows each, and no more than the cores left
// to this call (the cores shared by the calls running at once, running counting this one)
// nor than the caller and the pool threads idle now can work on. At least 1.
int PlanBands(int rows, int minRows, int cores, int running, int idleThreads);

} // namespace vexa
