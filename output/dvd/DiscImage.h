#pragma once
// The disc image of a DVD-Video folder (ISO 9660 with a UDF bridge, the files in the order a
// player reads them), and writing an image onto a disc.

#include <QString>
#include <QStringList>

class IProgress;

namespace dvd {

// Writes an image of stagingRoot (which holds VIDEO_TS/ and AUDIO_TS/) to isoPath. The image
// is written to a temporary file beside isoPath and renamed over it only when it is whole; on
// a failure, a stop (Progress returns 0, then *error is empty) or an end signal nothing is
// left and an existing isoPath is untouched. volumeId: at most 32 characters, A-Z 0-9 _.
bool WriteImage(const QString& stagingRoot, const QString& isoPath, const QString& volumeId,
                IProgress* progress, QString* error);

// The drives that can write a disc ("/dev/sr0" ...), as BurnImage takes them.
QStringList FindDiscWriters();

// Writes the image isoPath onto the blank (or blanked rewritable) disc in drive: DVD-R, DVD+R
// or DVD-RW. drive "stdio:/path" writes the image into that file instead.
bool BurnImage(const QString& drive, const QString& isoPath, IProgress* progress, QString* error);

} // namespace dvd
