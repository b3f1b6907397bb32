// Arbitrary bytes opened as a clip-show package: open, read and extract every media entry,
// take the album over with extraction, close. Nothing may crash, allocate beyond the entry
// cap, write a file outside the clip show's private folder, or unpack more than the package's
// bytes can hold (each at most once, at deflate's largest ratio).
#include "ScratchFile.h"
#include "core/Album.h"
#include "core/ClipShow.h"
#include "util/PathUtil.h"

#include <QDir>
#include <QFileInfo>

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

// Every extracted file lies directly in the clip show's private folder under the temporary
// folder.
void CheckInside(const QString& file, const QString& folder)
{
    if (file.isEmpty())
        return;
    if (folder.isEmpty() || QFileInfo(file).absolutePath() != QDir(folder).absolutePath()
        || QFileInfo(folder).absolutePath() != QDir(QDir::tempPath()).absolutePath())
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const ScratchFile scratch("clipshow-fuzz");
    if (!scratch.Write(data, size))
        return 0;

    CProjTmpl show;
    if (!show.Open(QString::fromStdString(scratch.Path())))
        return 0;
    QStringList paths;
    show.ListMediaFiles(paths, false);
    show.ListAvailableFiles(paths);
    for (const QString& path : paths) {
        QByteArray bytes;
        if (show.LoadEntry(path, bytes) && bytes.size() > CPackageAssets::kMaxEntryBytes)
            std::abort();
    }
    CAlbum album;
    show.CopyAlbumTo(album, true);
    QStringList copied;
    album.ListPaths(copied);
    for (const QString& path : copied) {
        if (ExtInList(path, QStringLiteral("dll;so")) && QFileInfo(path).isAbsolute())
            std::abort();
    }
    for (const QString& path : copied + paths) {
        // Extract first: the private folder is made by the first extraction.
        const QString file = show.ExtractEntry(path);
        CheckInside(file, show.GetTempFolder());
    }
    show.SetRenderedVideo(0, QString());
    const QString folder = show.GetTempFolder();
    qint64 unpacked = 0;
    if (!folder.isEmpty())
        for (const QFileInfo& file : QDir(folder).entryInfoList(QDir::Files))
            unpacked += file.size();
    if (unpacked > static_cast<qint64>(size) * 1100)
        std::abort();
    show.Close();
    if (!folder.isEmpty() && QFileInfo::exists(folder))
        std::abort();
    return 0;
}
