#include "output/GopPlan.h"

#include <algorithm>

namespace mcodec {

namespace {

// The start of the last VOBU once the GOPs at `starts` follow a VOBU that began at `vobu`.
int LastVobu(int vobu, const std::vector<int>& starts, int minVobu)
{
    for (const int s : starts)
        if (s - vobu >= minVobu)
            vobu = s;
    return vobu;
}

// The inner starts of `count` GOPs of nearly equal length over [from, from + length), the
// shorter ones first.
std::vector<int> EvenStarts(int from, int length, int count)
{
    std::vector<int> starts;
    const int base = length / count;
    const int longer = length % count;
    int at = from;
    for (int i = 0; i + 1 < count; ++i) {
        at += base + (i >= count - longer ? 1 : 0);
        starts.push_back(at);
    }
    return starts;
}

} // namespace

std::vector<int> PlanGopStarts(std::vector<int> required, int frameCount, int maxGop, int minVobu)
{
    std::vector<int> plan;
    if (frameCount <= 0)
        return plan;
    maxGop = std::max(1, maxGop);
    minVobu = std::max(1, minVobu);
    required.erase(std::remove_if(required.begin(), required.end(), [&](int r) { return r < 0 || r >= frameCount; }),
                   required.end());
    required.push_back(0);
    std::sort(required.begin(), required.end());
    required.erase(std::unique(required.begin(), required.end()), required.end());
    required.push_back(frameCount); // the end, which begins nothing

    plan.push_back(0);
    int vobu = 0;
    for (size_t k = 1; k < required.size(); ++k) {
        const int from = required[k - 1];
        const int to = required[k];
        const bool end = k + 1 == required.size();
        const int length = to - from;
        const int count = (length + maxGop - 1) / maxGop;
        std::vector<int> inner = EvenStarts(from, length, count);
        // Two GOPs too short for a VOBU each: the first is kept from beginning one, so that
        // `to` can (a shorter distance to the last VOBU leaves no way at all).
        if (!end && count == 2 && to - LastVobu(vobu, inner, minVobu) < minVobu) {
            const int half = length / 2;
            for (int d = 0; d <= maxGop; ++d) {
                bool found = false;
                for (const int first : {half - d, half + d}) {
                    if (first < length - maxGop || first > maxGop || first < 1)
                        continue;
                    const std::vector<int> tried{from + first};
                    if (to - LastVobu(vobu, tried, minVobu) >= minVobu) {
                        inner = tried;
                        found = true;
                        break;
                    }
                }
                if (found)
                    break;
            }
        }
        plan.insert(plan.end(), inner.begin(), inner.end());
        vobu = LastVobu(vobu, inner, minVobu);
        if (!end) {
            plan.push_back(to);
            if (to - vobu >= minVobu)
                vobu = to;
        }
    }
    return plan;
}

} // namespace mcodec
