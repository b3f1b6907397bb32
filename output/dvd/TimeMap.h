#pragma once
// The time map of a title: for every whole time unit since the title's start, the VOBU
// playing then, found from the start times in the VOBUs' navigation packs.

#include "output/dvd/DvdLayout.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace dvd {

struct TimeMap {
    uint8_t unitSeconds = 1;
    std::vector<uint32_t> entries; // sector, top bit set where the VOB changes
};

// The PGCs' cells are cells of `vobs`. Reads the VOBUs' start times from the files of
// `vobs`; one map per PGC of `titles`.
// Empty with *error naming the file when a file cannot be read.
std::optional<std::vector<TimeMap>> BuildTimeMaps(const std::vector<Pgc>& titles, const VobSet& vobs, QString* error);

} // namespace dvd
