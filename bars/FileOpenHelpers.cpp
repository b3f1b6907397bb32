/*
 * Runs the picture chooser over a fixed extension list and reduces its result to one path when a
 * single file is wanted.
 */
#include "bars/FileOpenHelpers.h"

#include "core/ControlServices.h"
#include "util/Folders.h"
#include "util/UiText.h"

namespace {

constexpr unsigned kTextPictures = 10158;

} // namespace

int BrowsePictureFiles(QStringList& files)
{
    return BrowseFilesInUserFolder(kUserPictures,
                                   {QStringLiteral("jpg;jpeg;gif;bmp;png;tif;tiff;pcx;pgm;pct;pict;tga;wmf;eps")},
                                   {LoadUiText(kTextPictures)}, files);
}

QString BrowsePictureFile()
{
    QStringList files;
    // Leaves before first(), which needs a non-empty list.
    if (BrowsePictureFiles(files) < 1)
        return {};
    return files.first();
}
