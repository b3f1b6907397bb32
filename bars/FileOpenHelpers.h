#pragma once
// The open dialogs for picture files: they start in the folder the user last chose
// pictures in and remember the folder of the files chosen.
#include <QString>
#include <QStringList>

// The picture files chosen, appended to files; the number chosen (0 when cancelled).
int BrowsePictureFiles(QStringList& files);
// The first picture file chosen; empty when cancelled.
QString BrowsePictureFile();
