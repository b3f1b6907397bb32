/*
 * Opens the file dialogs for pictures and music, each with its own user folder, extension list and
 * filter text. The single-file functions run the same dialog as the multi-file ones and keep the
 * first path.
 */
#include "editors/BrowseMedia.h"

#include "core/ControlServices.h"
#include "util/Folders.h"
#include "util/UiText.h"

namespace {

constexpr unsigned kTextPictureFiles = 10158;
constexpr unsigned kTextMusicFiles = 10162;
const char* const kPictureExtensions = "jpg;jpeg;gif;bmp;png;tif;tiff;pcx;pgm;pct;pict;tga;wmf;eps";
const char* const kMusicExtensions = "mp3;wav;mpa;mp2;m2a";

QString First(int count, const QStringList& paths)
{
    // The count is tested first because first() must not be called on an empty list, which is what
    // a cancelled dialog leaves.
    return count > 0 ? paths.first() : QString();
}

} // namespace

int BrowsePictureFiles(QStringList& paths)
{
    return BrowseFilesInUserFolder(kUserPictures, {QString::fromLatin1(kPictureExtensions)},
                                   {LoadUiText(kTextPictureFiles)}, paths);
}

QString BrowsePictureFile()
{
    // Starts empty because the dialog appends; otherwise the first path could be an older one.
    QStringList paths;
    const int count = BrowsePictureFiles(paths);
    return First(count, paths);
}

int BrowseMusicFiles(QStringList& paths)
{
    return BrowseFilesInUserFolder(kUserMusic, {QString::fromLatin1(kMusicExtensions)}, {LoadUiText(kTextMusicFiles)},
                                   paths);
}

QString BrowseAudioFile()
{
    QStringList paths;
    const int count = BrowseMusicFiles(paths);
    return First(count, paths);
}
