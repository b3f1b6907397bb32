#pragma once
// The steps of the start-up that need no window.
#include <QString>
#include <QStringList>

// The items of a comma-separated list, empty ones included, each up to its comma; text
// after the last comma is dropped.
QStringList SplitFilterList(const QString& text);

// Video decoding set-up: MPEG files through the streaming graph, and the extra filter list
// of the setting "DShowFilt" when it holds one.
void SetUpVideoDecoding();

// The program folder, as "BaseDir" of the profile and of the program's registry key.
void RecordProgramFolder();

// The setting "CheckUpdate" (on by default).
bool IsUpdateCheckOn();

// The help file beside the program (UI text 10156 names it).
QString HelpFilePath();
