#pragma once
// A progress sink for the engine tests: records every call and answers 0 (stop) from call
// `cancelAt` on (1-based; 0 never).

#include "util/AsyncThread.h"

#include <vector>

namespace testsink {

class Sink : public IProgress {
public:
    explicit Sink(int cancelAt = 0) : m_cancelAt(cancelAt) {}
    int Progress(int percent) override
    {
        calls.push_back(percent);
        return m_cancelAt > 0 && static_cast<int>(calls.size()) >= m_cancelAt ? 0 : 1;
    }
    std::vector<int> calls;

private:
    int m_cancelAt;
};

} // namespace testsink
