/*
 * Finds, checks and registers one language pack, then answers look-ups from it. The constructor
 * walks the candidate codes and stops at the first pack that Load() accepts. Load() mounts the
 * pack in Qt's resource tree under a root of its own and fills m_texts, so Text() is a hash
 * look-up while File(), Resource() and Picture() read through the mounted tree. m_rccData holds
 * the registered bytes until the destructor unregisters them.
 */
#include "platform/LangPack.h"

#include "platform/ProgramDir.h"
#include "platform/ResourceFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QResource>
#include <QtDebug>

#include <atomic>

namespace platform {
namespace {

struct LanguageCode {
    QLocale::Language language;
    QLocale::Territory territory; // AnyTerritory: the language's own code
    const char* code;
};

// Three-letter codes as the language packs are named.
const LanguageCode kCodes[] = {
    {QLocale::English, QLocale::AnyTerritory, "ENU"},
    {QLocale::English, QLocale::UnitedKingdom, "ENG"},
    {QLocale::English, QLocale::Australia, "ENA"},
    {QLocale::English, QLocale::Canada, "ENC"},
    {QLocale::German, QLocale::AnyTerritory, "DEU"},
    {QLocale::German, QLocale::Austria, "DEA"},
    {QLocale::German, QLocale::Switzerland, "DES"},
    {QLocale::French, QLocale::AnyTerritory, "FRA"},
    {QLocale::French, QLocale::Canada, "FRC"},
    {QLocale::French, QLocale::Belgium, "FRB"},
    {QLocale::French, QLocale::Switzerland, "FRS"},
    {QLocale::Italian, QLocale::AnyTerritory, "ITA"},
    {QLocale::Spanish, QLocale::AnyTerritory, "ESP"},
    {QLocale::Spanish, QLocale::Mexico, "ESM"},
    {QLocale::Dutch, QLocale::AnyTerritory, "NLD"},
    {QLocale::Dutch, QLocale::Belgium, "NLB"},
    {QLocale::Portuguese, QLocale::AnyTerritory, "PTG"},
    {QLocale::Portuguese, QLocale::Brazil, "PTB"},
    {QLocale::Swedish, QLocale::AnyTerritory, "SVE"},
    {QLocale::Danish, QLocale::AnyTerritory, "DAN"},
    {QLocale::NorwegianBokmal, QLocale::AnyTerritory, "NOR"},
    {QLocale::Finnish, QLocale::AnyTerritory, "FIN"},
    {QLocale::Polish, QLocale::AnyTerritory, "PLK"},
    {QLocale::Czech, QLocale::AnyTerritory, "CSY"},
    {QLocale::Hungarian, QLocale::AnyTerritory, "HUN"},
    {QLocale::Russian, QLocale::AnyTerritory, "RUS"},
    {QLocale::Japanese, QLocale::AnyTerritory, "JPN"},
    {QLocale::Korean, QLocale::AnyTerritory, "KOR"},
    {QLocale::Chinese, QLocale::AnyTerritory, "CHS"},
    {QLocale::Chinese, QLocale::Taiwan, "CHT"},
    {QLocale::Chinese, QLocale::HongKong, "CHT"},
    {QLocale::Turkish, QLocale::AnyTerritory, "TRK"},
    {QLocale::Greek, QLocale::AnyTerritory, "ELL"},
};

const QString kFallback = QStringLiteral("ENU");
// A pack is read whole; a larger file is not one.
constexpr qint64 kMaxPackBytes = 256 << 20;

// Keeps the order of first insertion, since the position in a list is the priority of a language.
void AppendUnique(QStringList& list, const QString& item)
{
    if (!item.isEmpty() && !list.contains(item))
        list << item;
}

// LANG of the system-wide locale configuration, empty when none is set.
QString SystemLocaleName()
{
    // The first LANG= line found ends the search, so /etc/default/locale is read only when
    // /etc/locale.conf cannot be opened or has no such line.
    for (const char* path : {"/etc/locale.conf", "/etc/default/locale"}) {
        QFile file(QString::fromLatin1(path));
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
            continue;
        while (!file.atEnd()) {
            QString line = QString::fromUtf8(file.readLine()).trimmed();
            if (!line.startsWith(QLatin1String("LANG=")))
                continue;
            // A value of "de_AT.UTF-8" loses its quotes and encoding and returns de_AT, which
            // LanguageCodes() turns into DEA, DEU.
            line = line.mid(5);
            line.remove(QLatin1Char('"'));
            return line.section(QLatin1Char('.'), 0, 0);
        }
    }
    return QString();
}

// "\n", "\t" and "\\" stand for a line feed, a tab and a backslash.
QString Unescape(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // Both characters are consumed together, so an escaped backslash followed by n yields a
        // backslash and an n, not a line feed. A backslash that ends the text is kept.
        if (c == QLatin1Char('\\') && i + 1 < text.size()) {
            const QChar next = text[i + 1];
            if (next == QLatin1Char('n')) { out += QLatin1Char('\n'); ++i; continue; }
            if (next == QLatin1Char('t')) { out += QLatin1Char('\t'); ++i; continue; }
            if (next == QLatin1Char('\\')) { out += QLatin1Char('\\'); ++i; continue; }
        }
        out += c;
    }
    return out;
}

// Numbers the mount roots, so that two packs alive in one process do not share a path in Qt's
// resource tree.
std::atomic<int> g_packCount{0};

} // namespace

LangPack::LangPack(const QString& programDir, const QStringList& languages)
{
    QStringList tried = languages;
    // ENU goes last unless the caller has already ranked it: {DEU} becomes DEU, ENU, while {ENU,
    // DEU} stays as it is.
    AppendUnique(tried, kFallback);
    for (const QString& language : tried) {
        const QString path = programDir + QStringLiteral("/quillary") + language + QStringLiteral(".rcc");
        if (QFileInfo::exists(path) && Load(path, language))
            return;
    }
    qWarning("No language pack found in %s", qPrintable(programDir));
}

LangPack::~LangPack()
{
    // m_rccData is filled only after a successful registration, so an object without a pack has
    // nothing to unregister. The call needs the same pointer and root as the registration.
    if (!m_rccData.isEmpty())
        QResource::unregisterResource(reinterpret_cast<const uchar*>(m_rccData.constData()), m_mapRoot);
}

const LangPack& LangPack::Instance()
{
    // The folder and languages are read once, on the first call; a later SetProgramDirForTests()
    // does not change this pack.
    static const LangPack pack(ProgramDir(), SessionLanguages());
    return pack;
}

QStringList LangPack::LanguageCodes(const QLocale& locale)
{
    QStringList codes;
    if (locale.language() == QLocale::C)
        return {kFallback};
    // Two passes put the territory's code ahead of the language's own: de_CH gives DES, DEU, and
    // de_DE, with no row of its own, just DEU. A language without rows gives an empty list.
    for (const LanguageCode& entry : kCodes)
        if (entry.language == locale.language() && entry.territory != QLocale::AnyTerritory && entry.territory == locale.territory())
            AppendUnique(codes, QString::fromLatin1(entry.code));
    for (const LanguageCode& entry : kCodes)
        if (entry.language == locale.language() && entry.territory == QLocale::AnyTerritory)
            AppendUnique(codes, QString::fromLatin1(entry.code));
    return codes;
}

QStringList LangPack::SessionLanguages()
{
    QStringList codes;
    for (const QString& name : QLocale::system().uiLanguages())
        for (const QString& code : LanguageCodes(QLocale(name)))
            AppendUnique(codes, code);
    const QString system = SystemLocaleName();
    if (!system.isEmpty())
        for (const QString& code : LanguageCodes(QLocale(system)))
            AppendUnique(codes, code);
    return codes;
}

bool LangPack::Load(const QString& rccPath, const QString& language)
{
    // Registered from the bytes that were checked, which stay with the pack.
    QFile file(rccPath);
    QByteArray bytes;
    // A file that cannot be opened or is too large leaves bytes empty, which the check below
    // rejects with the same warning.
    if (file.open(QIODevice::ReadOnly) && file.size() <= kMaxPackBytes)
        bytes = file.readAll();
    if (!IsWellFormedResourceFile(bytes)) {
        qWarning("Language pack %s is damaged", qPrintable(rccPath));
        return false;
    }
    const QString mapRoot = QStringLiteral("/quillary-pack-%1").arg(++g_packCount);
    if (!QResource::registerResource(reinterpret_cast<const uchar*>(bytes.constData()), mapRoot)) {
        qWarning("Cannot open language pack %s", qPrintable(rccPath));
        return false;
    }
    // Qt reads the registered buffer in place. QByteArray shares its data on assignment, so
    // m_rccData keeps the very address that was registered; changing it later could move the data
    // away from under Qt.
    m_rccData = bytes;
    m_mapRoot = mapRoot;
    m_language = language;
    const QDir texts(ResourcePath(QStringLiteral("texts")));
    // Name order decides which file wins when two of them define the same number.
    for (const QString& name : texts.entryList({QStringLiteral("*.txt")}, QDir::Files, QDir::Name)) {
        QFile file(texts.filePath(name));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const int bad = ParseTextTable(file.readAll(), m_texts);
        if (bad > 0)
            qWarning("Language pack %s: %d unreadable lines in texts/%s", qPrintable(language), bad, qPrintable(name));
    }
    return true;
}

QString LangPack::ResourcePath(const QString& relative) const
{
    return QLatin1Char(':') + m_mapRoot + QStringLiteral("/lang/") + relative;
}

int LangPack::ParseTextTable(const QByteArray& bytes, QHash<unsigned, QString>& table)
{
    int bad = 0;
    const QString text = QString::fromUtf8(bytes);
    for (QStringView line : QStringView(text).split(QLatin1Char('\n'))) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (line.trimmed().isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const qsizetype tab = line.indexOf(QLatin1Char('\t'));
        bool ok = false;
        unsigned number = 0;
        // A line without a tab, or with nothing before it, leaves ok false and counts as bad. 0x10
        // and 16 give the same number.
        if (tab > 0) {
            const QStringView digits = line.left(tab).trimmed();
            number = digits.startsWith(QLatin1String("0x"), Qt::CaseInsensitive) ? digits.mid(2).toUInt(&ok, 16) : digits.toUInt(&ok, 10);
        }
        if (!ok || number > 0xFFFF) {
            ++bad;
            continue;
        }
        // A duplicate is logged but not counted in bad. The table may already hold entries from
        // earlier files, so repeats across files are caught too.
        if (table.contains(number)) {
            qWarning("Language pack: text %u is defined twice; the first is kept", number);
            continue;
        }
        // Only the first tab separates; later ones stay in the text. An empty text is stored, and
        // so differs from a missing number, for which Text() gives nullopt.
        table.insert(number, Unescape(line.mid(tab + 1).toString()));
    }
    return bad;
}

std::optional<QString> LangPack::Text(unsigned id) const
{
    const auto it = m_texts.constFind(id);
    if (it == m_texts.constEnd())
        return std::nullopt;
    return *it;
}

QByteArray LangPack::File(const QString& relativePath) const
{
    // Without a pack m_mapRoot is empty and the path would start with :/lang/, outside any pack.
    // Refusing two dots in a row keeps look-ups from climbing out of the pack's folder.
    if (!IsLoaded() || relativePath.contains(QLatin1String("..")))
        return QByteArray();
    QFile file(ResourcePath(relativePath));
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

QByteArray LangPack::Resource(const QString& type, int number) const
{
    if (!IsLoaded())
        return QByteArray();
    const QDir dir(ResourcePath(type));
    const QString stem = QString::number(number);
    for (const QString& name : dir.entryList(QDir::Files, QDir::Name)) {
        // The dot keeps number 12 from matching 120.bin; 12 and 12.bin both fit, and the first in
        // name order is returned.
        if (name == stem || name.startsWith(stem + QLatin1Char('.')))
            return File(type + QLatin1Char('/') + name);
    }
    return QByteArray();
}

QImage LangPack::Picture(int number) const
{
    QImage image;
    const QByteArray bytes = File(QStringLiteral("pictures/%1.png").arg(number));
    if (!bytes.isEmpty())
        image.loadFromData(bytes, "PNG");
    return image;
}

} // namespace platform
