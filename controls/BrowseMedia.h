#pragma once
// The open dialogs for media files: each starts in the folder the user last chose files
// from for that kind (pictures, music, ...) and remembers the folder of the files chosen.
#include <QString>
#include <QStringList>

// Runs the multi-select open dialog with the file types (parallel lists of ';'-separated
// extension lists and descriptions) in the remembered folder of the kind (a UserFolderKind);
// appends the chosen paths to `paths` in the dialog's order and remembers the folder of the
// first. The number of files chosen, 0 when the user cancelled.
int BrowseFilesInUserFolder(int kind, const QStringList& extensions, const QStringList& descriptions,
                            QStringList& paths);

// Pictures, in the remembered picture folder.
int BrowsePictureFiles(QStringList& paths);
// The first picture chosen, or the empty text.
QString BrowsePictureFile();

// Music files, in the remembered music folder.
int BrowseMusicFiles(QStringList& paths);
// The first music file chosen, or the empty text.
QString BrowseAudioFile();
