// A clip-show package (.ovk) inserted as the program inserts one: opened (a damaged one is
// refused), its template wizard made for it and shown, so that its pictures tab makes the
// thumbnails of the template's pictures from the package and its preview takes the album
// (sounds and videos extracted into the clip show's private folder); then Finish's
// extraction writes the media the album still uses into the target folder, and the album is
// taken as the program takes it. Every message box is answered. Nothing may crash or hang;
// every file written lies directly in the target folder, nothing is unpacked beyond what the
// package's bytes can hold, the media written are those the album is relinked to, and the
// private folder is gone once the clip show closes.
//
// An input that starts as a zip file does ("PK") is the package as it is. Any other input is
// a file bundle (FileBundle.h) packed as the program packs a clip show: its main file as the
// project stream, the others under "Files/", so that changed streams and media reach the
// wizard with their checksums right.
#include "FileBundle.h"
#include "GuiFuzzSupport.h"
#include "tests/controls/MsgBoxAnswerer.h"

#include "core/Album.h"
#include "core/ClipShow.h"
#include "dialogs/DlgTmpl.h"
#include "editors/CtrlPicList.h"
#include "util/ZipWriter.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>

namespace {

constexpr int kThumbnailMs = 2000;
// Deflate's largest ratio, with room for the headers.
constexpr std::int64_t kMaxRatio = 1100;

bool ThumbnailsMade(CCtrlPicList& list)
{
    for (int k = 0; k < list.GetItemCount(); ++k)
        if (list.GetItemImage(k) == CCtrlPicList::kImageLoading)
            return false;
    return true;
}

bool WritePackage(const QString& path, const uint8_t* data, size_t size)
{
    if (size >= 2 && data[0] == 'P' && data[1] == 'K')
        return filebundle::WriteFile(path, QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size)));
    const filebundle::Bundle bundle = filebundle::Split(data, size);
    C7Zip zip;
    if (!zip.Open(path) || !zip.AddMemFile(bundle.main.constData(), std::size_t(bundle.main.size()), QStringLiteral("Show.ovt")))
        return false;
    for (const auto& [name, bytes] : bundle.files)
        if (!zip.AddMemFile(bytes.constData(), std::size_t(bytes.size()), QStringLiteral("Files/") + name))
            return false;
    return zip.Close();
}

bool DirectlyIn(const QString& file, const QString& folder)
{
    return !file.isEmpty() && QFileInfo(file).absolutePath() == QDir(folder).absolutePath();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    guifuzz::EnsureApplication();
    QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/clipshow-wizard-fuzz-XXXXXX"));
    if (!dir.isValid())
        return 0;
    const QString package = dir.filePath(QStringLiteral("Show.ovk"));
    if (!WritePackage(package, data, size))
        return 0;

    CProjTmpl clipShow;
    if (!clipShow.Open(package))
        return 0;
    msgboxtest::BoxAnswerer boxes(IDCANCEL); // Cancel, or Escape where there is none
    QString privateFolder;
    {
        CDlgTmpl wizard;
        wizard.SetTemplate(&clipShow);
        wizard.show();
        CCtrlPicList& pictures = *wizard.GetMainPage()->PicturePage()->List();
        guifuzz::RunUntil([&] { return ThumbnailsMade(pictures); }, kThumbnailMs);

        CDlgTmplMainDir& folderPage = *wizard.GetMainPage()->FolderPage();
        folderPage.SetFolderFrom(dir.filePath(QStringLiteral("out")));
        const QString target = folderPage.GetFolder();
        QStringList available;
        clipShow.ListAvailableFiles(available);
        const bool written = !target.isEmpty() && wizard.ExtractMedia(target);
        privateFolder = clipShow.GetTempFolder();

        std::int64_t unpacked = 0;
        for (QDirIterator it(dir.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories); it.hasNext();) {
            const QFileInfo file(it.next());
            if (file.absoluteFilePath() == QFileInfo(package).absoluteFilePath())
                continue;
            if (!DirectlyIn(file.absoluteFilePath(), target))
                std::abort();
            unpacked += file.size();
        }
        if (!privateFolder.isEmpty())
            for (const QFileInfo& file : QDir(privateFolder).entryInfoList(QDir::Files | QDir::Hidden))
                unpacked += file.size();
        if (unpacked > QFileInfo(package).size() * kMaxRatio)
            std::abort();
        if (written)
            for (const QString& path : available)
                if (!DirectlyIn(clipShow.GetEntryName(path), target))
                    std::abort();

        CAlbum album;
        clipShow.CopyAlbumTo(album, false);
        wizard.hide();
    }
    clipShow.Close();
    if (!privateFolder.isEmpty() && QFileInfo::exists(privateFolder))
        std::abort();
    return 0;
}
