#pragma once
// Writes the information files of a disc: VIDEO_TS.IFO and VIDEO_TS.BUP (video manager)
// and VTS_01_0.IFO and VTS_01_0.BUP (title set 1), for VOB files already in the folder.

#include "output/dvd/DvdLayout.h"

#include <QString>

namespace dvd {

// False with *error naming the file when a file cannot be written or the layout does not
// fit on a disc (no titles, too many PGCs or cells, a cell outside its VOB set).
bool WriteIfoFiles(const DiscLayout& layout, const QString& videoTsFolder, QString* error);

} // namespace dvd
