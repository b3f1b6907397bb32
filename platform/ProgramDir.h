#pragma once

#include <QString>

namespace platform {

// Folder of the running executable, with '/' separators and no trailing '/'.
// Program data (language packs, plug-ins, templates) lie beside it.
QString ProgramDir();

// Test programs live in a sub-folder of the build tree's program folder; they point the
// lookup at the real one. Never called by the program itself.
void SetProgramDirForTests(const QString& dir);

} // namespace platform
