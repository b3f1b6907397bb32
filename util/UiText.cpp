/*
 * Fetches UI texts by number from the language pack, decorates them and fills in one argument; it
 * also translates plug-in texts by their English wording. LoadUiText passes what it finds to
 * DecorateUiText, and FormatUiText builds on LoadUiText without flags. The plug-in table is parsed
 * once from ini text and then shared by the CDllResourceString constructors.
 */
#include "util/UiText.h"

#include "platform/LangPack.h"
#include "util/IniFile.h"

#include <QSet>

#include <algorithm>
#include <mutex>

namespace {

constexpr int kDllStringMapId = 236;

QString StripQuotes(const QString& text)
{
    qsizetype from = 0, to = text.size();
    while (from < to && text[from] == QLatin1Char('"'))
        ++from;
    while (to > from && text[to - 1] == QLatin1Char('"'))
        --to;
    return text.mid(from, to - from);
}

} // namespace

QString FormatUiText(unsigned id, const QString& argument)
{
    QString text = LoadUiText(id);
    const qsizetype s = text.indexOf(QLatin1String("%s"));
    const qsizetype d = text.indexOf(QLatin1String("%d"));
    // The earlier placeholder wins, and a missing one (-1) gives way to the other: with "%s" at 8
    // and "%d" at 3, position 3 is filled. With neither, the text is returned unchanged.
    const qsizetype at = s < 0 ? d : d < 0 ? s : std::min(s, d);
    if (at >= 0)
        text.replace(at, 2, argument);
    return text;
}

// Each step works on the previous result, so their order shows in the text: parentheses, padding
// and colon turn "Size" into " (Size) :".
QString DecorateUiText(QString text, unsigned flags)
{
    if (flags & UiTextParens)
        text = QLatin1Char('(') + text + QLatin1Char(')');
    else if (flags & UiTextBrackets)
        text = QLatin1Char('[') + text + QLatin1Char(']');
    if (flags & UiTextPadded)
        text = QLatin1Char(' ') + text + QLatin1Char(' ');
    if (flags & UiTextColon)
        text += QLatin1Char(':');
    if (flags & UiTextEllipsis)
        text += QLatin1String("...");
    if (flags & UiTextPeriod)
        text += QLatin1Char('.');
    if (flags & UiTextUpper)
        text = text.toUpper();
    if (flags & UiTextLower)
        text = text.toLower();
    return text;
}

QString LoadUiText(unsigned id, unsigned flags)
{
    std::optional<QString> text = platform::LangPack::Instance().Text(id);
    if (!text) {
        // A missing text is reported the first time it is asked for.
        static std::mutex lock;
        static QSet<unsigned> reported;
        // The set is shared by all threads, so the test and the insertion have to happen under one
        // lock.
        const std::lock_guard<std::mutex> guard(lock);
        if (!reported.contains(id)) {
            reported.insert(id);
            qWarning("UI text %u is missing from the language pack", id);
        }
    }
    return DecorateUiText(text.value_or(QString()), flags);
}

CDllResourceString::CDllStringMap CDllResourceString::CDllStringMap::FromIniText(const QByteArray& bytes)
{
    CDllStringMap table;
    if (bytes.isEmpty())
        return table;
    CIniFile ini;
    ini.ParseText(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    // Sections are visited last to first and insert overwrites, so the entry from the earliest
    // section is the one that stays.
    for (int k = ini.GetKeyCount() - 1; k >= 0; --k) {
        const QString keyName = ini.GetKeyName(k).value_or(QString());
        for (int v = ini.GetValueCount(keyName) - 1; v >= 0; --v) {
            const QString name = ini.GetValueName(k, v).value_or(QString());
            table.m_map.insert(StripQuotes(name), StripQuotes(ini.GetValue(keyName, name)));
        }
    }
    return table;
}

bool CDllResourceString::CDllStringMap::Lookup(const QString& english, QString& translation) const
{
    const auto it = m_map.constFind(english);
    if (it == m_map.constEnd())
        return false;
    translation = *it;
    return true;
}

const CDllResourceString::CDllStringMap& CDllResourceString::GetStringMap()
{
    // A local static is initialised once even when several threads arrive together; afterwards the
    // table is only read.
    static const CDllStringMap table =
        CDllStringMap::FromIniText(platform::LangPack::Instance().Resource(QStringLiteral("DLLSTRMAP"), kDllStringMapId));
    return table;
}

CDllResourceString::CDllResourceString(const char* text)
    : CDllResourceString(text ? QString::fromUtf8(text) : QString())
{
}

CDllResourceString::CDllResourceString(const QString& text)
{
    QString translation;
    if (!text.isEmpty() && GetStringMap().Lookup(text, translation))
        QString::operator=(translation);
    else
        QString::operator=(text);
}
