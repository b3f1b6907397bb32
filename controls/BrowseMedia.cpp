/*
 * Asks for media files and ties the dialog to one remembered folder per kind. The picture and
 * music functions only supply the kind, one extension list and its description;
 * BrowseFilesInUserFolder looks up the folder, runs the dialog, stores the new folder and appends
 * the paths.
 */
#include "controls/BrowseMedia.h"

#include "controls/FileDialogs.h"
#include "util/Folders.h"
#include "util/PathUtil.h"
#include "util/UiText.h"

namespace {

constexpr unsigned kTextPictureFiles = 10158;
constexpr unsigned kTextMusicFiles = 10162;
const char* const kMusicExtensions = "mp3;wav;mpa;mp2;m2a";
const char* const kPictureExtensions = "jpg;jpeg;gif;bmp;png;tif;tiff;pcx;pgm;pct;pict;tga;wmf;eps";

} // namespace

int BrowseFilesInUserFolder(int kind, const QStringList& extensions, const QStringList& descriptions,
                            QStringList& paths)
{
    QString folder;
    // Clearing makes sure that a failed lookup hands the dialog an empty folder, whatever the call
    // left in it.
    if (!GetUserFolder(kind, folder, true))
        folder.clear();
    QStringList chosen;
    const int count = AskOpenFiles(extensions, descriptions, chosen, true, folder);
    // Cancelling leaves both the remembered folder and the caller's list as they were.
    if (count <= 0)
        return 0;
    const QString chosenFolder = GetFolderPart(chosen.first());
    if (!chosenFolder.isEmpty())
        SetUserFolder(kind, chosenFolder);
    paths += chosen;
    return count;
}

int BrowsePictureFiles(QStringList& paths)
{
    return BrowseFilesInUserFolder(kUserPictures, {QString::fromLatin1(kPictureExtensions)},
                                   {LoadUiText(kTextPictureFiles)}, paths);
}

QString BrowsePictureFile()
{
    // The local list starts empty, so first() is a file from this dialog.
    QStringList paths;
    return BrowsePictureFiles(paths) > 0 ? paths.first() : QString();
}

int BrowseMusicFiles(QStringList& paths)
{
    return BrowseFilesInUserFolder(kUserMusic, {QString::fromLatin1(kMusicExtensions)}, {LoadUiText(kTextMusicFiles)},
                                   paths);
}

QString BrowseAudioFile()
{
    QStringList paths;
    return BrowseMusicFiles(paths) > 0 ? paths.first() : QString();
}
