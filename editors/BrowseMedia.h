#pragma once
// The open dialogs for media files: each starts in the folder the user last chose files
// from for that kind and remembers the folder of the files chosen (BrowseFilesInUserFolder
// of core/ControlServices.h, over the dialog the program registers at start-up).
#include <QString>
#include <QStringList>

// Pictures, in the remembered picture folder; the number chosen (0 when cancelled), the
// paths appended.
int BrowsePictureFiles(QStringList& paths);
// The first picture chosen, or the empty text.
QString BrowsePictureFile();

// Music files, in the remembered music folder.
int BrowseMusicFiles(QStringList& paths);
// The first music file chosen, or the empty text.
QString BrowseAudioFile();
