#pragma once
// Assembles the VOB files of a disc from the program streams the DVD pipeline wrote: the
// titles into VTS_01_1.VOB, VTS_01_2.VOB, ... and the menus into VIDEO_TS.VOB, with every
// navigation pack rewritten for its place in the set and the cells it now belongs to.

#include "output/dvd/DvdLayout.h"

#include <QString>

#include <cstdint>
#include <utility>
#include <vector>

class IProgress;

namespace dvd {

// The largest VOB file a player reads whole: it takes a file's first UDF extent only, and an
// extent holds less than 2^30 bytes.
constexpr int64_t kVobFileLimit = 1024LL * 1024 * 1024 - 2048;

struct TitleInput {
    QString mpeg;
    std::vector<double> chapterStarts; // seconds from the title's start; the first is 0
};

// Writes the title VOB files (each at most fileLimit bytes, split at a sector), one VOB id
// per title and one cell per chapter. titleCells[t] = (first index into out.cells, count).
// On a stop through progress (Progress returns 0) the files written are removed and the
// result is false with an empty error.
bool AssembleTitleVobs(const std::vector<TitleInput>& titles, const QString& videoTsFolder, VobSet& out,
                       std::vector<std::pair<int, int>>& titleCells, IProgress* progress, QString* error,
                       int64_t fileLimit = kVobFileLimit);

// Writes VIDEO_TS.VOB: menu k becomes VOB id k+1 with one cell; highlight information stays.
bool AssembleMenuVob(const std::vector<QString>& menuMpegs, const QString& videoTsFolder, VobSet& out,
                     IProgress* progress, QString* error);

} // namespace dvd
