/*
 * Reads and writes a few start-up values. An empty program folder stops RecordProgramFolder before
 * it overwrites the recorded one, and makes HelpFilePath return an empty string.
 */
#include "app/StartupSteps.h"

#include "util/Folders.h"
#include "util/RegStringValue.h"
#include "util/Settings.h"
#include "util/UiText.h"

namespace {

constexpr unsigned kTextHelpFile = 10156;

} // namespace

void RecordProgramFolder()
{
    const QString folder = GetExeFolder();
    if (folder.isEmpty())
        return;
    WriteSettingString(QStringLiteral("BaseDir"), folder);
    CRegStringValue(QStringLiteral("Software\\Varnolt\\Quillary\\Settings\\BaseDir"), QString()).Set(folder);
}

bool IsUpdateCheckOn()
{
    return GetSettingInt(QStringLiteral("CheckUpdate"), 1) != 0;
}

QString HelpFilePath()
{
    const QString name = LoadUiText(kTextHelpFile);
    const QString folder = GetExeFolder();
    // Folder and name are joined as they are, with no separator added.
    return name.isEmpty() || folder.isEmpty() ? QString() : folder + name;
}
