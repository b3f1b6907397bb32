#include "app/StartupSteps.h"

#include "engine/media/AnyDecoder.h"
#include "engine/media/VidDecoder.h"
#include "util/Folders.h"
#include "util/RegStringValue.h"
#include "util/Settings.h"
#include "util/UiText.h"

namespace {

constexpr char kDefaultFilters[] =
    "{301056D0-6DFF-11D2-9EEB-006008039E37},{1B544C20-FD0B-11CE-8C63-00AA0044B51E},";
constexpr unsigned kTextHelpFile = 10156;

} // namespace

QStringList SplitFilterList(const QString& text)
{
    QStringList items;
    qsizetype start = 0;
    for (qsizetype comma = text.indexOf(QLatin1Char(',')); comma >= 0;
         comma = text.indexOf(QLatin1Char(','), start)) {
        items.push_back(text.mid(start, comma - start));
        start = comma + 1;
    }
    return items;
}

void SetUpVideoDecoding()
{
    SetMpegViaDShow(true);
    const QString filters = GetSettingString(QStringLiteral("DShowFilt"), QString::fromLatin1(kDefaultFilters));
    if (filters.isEmpty())
        return;
    const QStringList list = SplitFilterList(filters);
    if (!list.isEmpty())
        SetDShowFilters(list);
}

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
    return name.isEmpty() || folder.isEmpty() ? QString() : folder + name;
}
