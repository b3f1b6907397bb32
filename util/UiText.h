#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

// Decoration flags of LoadUiText, applied in this order.
enum UiTextFlag : unsigned {
    UiTextParens = 1,     // "(%s)"
    UiTextBrackets = 2,   // "[%s]", ignored with UiTextParens
    UiTextPadded = 4,     // " %s "
    UiTextColon = 8,      // ':' appended
    UiTextEllipsis = 16,  // "..." appended
    UiTextPeriod = 32,    // '.' appended
    UiTextUpper = 64,     // upper case
    UiTextLower = 128,    // lower case, after UiTextUpper
};

// The UI text of that number from the language pack, decorated by the flags. A number the
// pack does not hold gives the empty text, still decorated, and a warning in the log the
// first time. Safe from any thread.
QString LoadUiText(unsigned id, unsigned flags = 0);

// The UI text with its first "%s" or "%d" replaced by the argument (the argument is never
// read as a format).
QString FormatUiText(unsigned id, const QString& argument);

// Applies the decoration flags to a text (the second step of LoadUiText).
QString DecorateUiText(QString text, unsigned flags);

// A plug-in's English text, translated through the language pack's "DLLSTRMAP" table
// (resource 236), or the text unchanged when the table has no entry for exactly that text.
class CDllResourceString : public QString {
public:
    // The process-wide translation table, built on first use.
    class CDllStringMap {
    public:
        // Builds the table from ini text: the first section holding a name decides its
        // translation, within a section the last line wins; leading and trailing '"' are
        // stripped from names and values.
        static CDllStringMap FromIniText(const QByteArray& bytes);

        bool Lookup(const QString& english, QString& translation) const;
        int Count() const { return static_cast<int>(m_map.size()); }

    private:
        QHash<QString, QString> m_map;
    };

    explicit CDllResourceString(const char* text);
    explicit CDllResourceString(const QString& text);

    static const CDllStringMap& GetStringMap();
};
