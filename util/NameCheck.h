#pragma once
// Names that other programs read line by line (an encoder's job file) cannot carry line
// breaks or other control characters: the places that make such names refuse them.
#include <QString>

// A control character: C0 (line breaks and tabs included), DEL, C1, or a Unicode line or
// paragraph separator.
inline bool IsControlChar(QChar c)
{
    const char16_t u = c.unicode();
    return u < 0x20 || (u >= 0x7f && u <= 0x9f) || u == 0x2028 || u == 0x2029;
}

inline bool HasControlChars(const QString& text)
{
    for (const QChar c : text) {
        if (IsControlChar(c))
            return true;
    }
    return false;
}

// The name as a message shows it on one line: each control character as '?'.
inline QString WithControlCharsShown(QString text)
{
    for (QChar& c : text) {
        if (IsControlChar(c))
            c = QLatin1Char('?');
    }
    return text;
}
