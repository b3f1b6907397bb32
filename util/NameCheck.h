#pragma once
// Names that other programs read line by line (an encoder's job file) cannot carry line
// breaks or other control characters: the places that make such names refuse them.
#include <QString>

// True when the text holds a control character: C0 (line breaks and tabs included), DEL,
// C1, or a Unicode line or paragraph separator.
inline bool HasControlChars(const QString& text)
{
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 0x20 || (u >= 0x7f && u <= 0x9f) || u == 0x2028 || u == 0x2029)
            return true;
    }
    return false;
}
