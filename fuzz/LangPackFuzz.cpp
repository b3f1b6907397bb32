// The language pack's reading. With the input's first byte even the rest is one text
// table, parsed and its texts decorated as the program shows them; with it odd the rest is
// a pack's resource file, loaded as the program loads its pack beside it, and its parts read
// the way their users read them: the texts, the plug-in string map, the job templates, the
// menus and toolbars, the pictures and icons, and files by relative path.
#include "controls/MenuDefinition.h"
#include "output/TMpgEngine.h"
#include "platform/LangPack.h"
#include "util/UiText.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QImage>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>

namespace {

void ReadTexts(const QHash<unsigned, QString>& table, unsigned flags)
{
    for (auto it = table.cbegin(); it != table.cend(); ++it) {
        if (it.key() > 0xFFFF)
            std::abort();
        DecorateUiText(*it, flags);
    }
}

void ReadPack(const QString& dir, const QString& jobPath)
{
    const platform::LangPack pack(dir, {QStringLiteral("FUZ")});
    if (!pack.IsLoaded())
        return;
    for (unsigned id : {0u, 1u, 10155u, 10800u, 0xFFFFu})
        pack.Text(id);
    const QByteArray strings = pack.Resource(QStringLiteral("DLLSTRMAP"), 236);
    const auto map = CDllResourceString::CDllStringMap::FromIniText(strings);
    QString translated;
    map.Lookup(QStringLiteral("Fade"), translated);
    CTMpgEngine engine;
    for (int id : {CTMpgEngine::kTemplateVcd, CTMpgEngine::kTemplateDvd, CTMpgEngine::kTemplateSvcd}) {
        const QByteArray job = pack.Resource(QStringLiteral("TBE"), id);
        if (!job.isEmpty())
            engine.WriteJob(jobPath, job);
    }
    for (int id : {127, 130, 137}) {
        ParseMenuDefinition(pack.Resource(QStringLiteral("menus"), id));
        ParseToolbarDefinition(pack.Resource(QStringLiteral("toolbars"), id));
    }
    pack.Picture(127);
    QImage::fromData(pack.Resource(QStringLiteral("icons"), 127));
    pack.File(QStringLiteral("tips.txt"));
    if (!pack.File(QStringLiteral("../lang/texts/app.txt")).isEmpty())
        std::abort(); // never a path that climbs
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const QByteArray bytes(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1));
    if ((data[0] & 1) == 0) {
        QHash<unsigned, QString> table;
        const int bad = platform::LangPack::ParseTextTable(bytes, table);
        if (bad < 0 || bad > bytes.count('\n') + 1)
            std::abort();
        ReadTexts(table, data[0] >> 1);
        return 0;
    }
    QTemporaryDir dir;
    if (!dir.isValid())
        return 0;
    QFile rcc(dir.filePath(QStringLiteral("quillaryFUZ.rcc")));
    if (!rcc.open(QIODevice::WriteOnly) || rcc.write(bytes) != bytes.size())
        return 0;
    rcc.close();
    ReadPack(dir.path(), dir.filePath(QStringLiteral("job.tbe")));
    return 0;
}
