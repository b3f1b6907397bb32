#pragma once
// The steps of the start-up that need no window.
#include <QString>
#include <QStringList>

// The program folder, as "BaseDir" of the profile and of the program's registry key.
void RecordProgramFolder();

// The setting "CheckUpdate" (on by default).
bool IsUpdateCheckOn();

// The help file beside the program (UI text 10156 names it).
QString HelpFilePath();
