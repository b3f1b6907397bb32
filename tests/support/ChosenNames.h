#pragma once
// Video names a person may choose that are easily got wrong, up to the 255 bytes a file
// system takes in a name.

#include <QString>

#include <vector>

namespace testsupport {

inline QString Repeat(const char16_t* piece, int times)
{
    return QString::fromUtf16(piece).repeated(times);
}

struct ChosenName {
    const char* what;
    QString name;
};

// The tests keep a folder "x" beside each: a '\' read as a separator would write into it.
inline std::vector<ChosenName> HardVideoNames()
{
    return {
        {"a backslash", QStringLiteral("x\\y.mpg")},
        {"a leading dash", QStringLiteral("-y.mpg")},
        {"quotes", QStringLiteral("our \"best\" 'trip'.mpg")},
        {"a line break", QStringLiteral("two\nlines.mpg")},
        {"243 bytes", Repeat(u"a", 239) + QStringLiteral(".mpg")},
        {"244 bytes", Repeat(u"b", 240) + QStringLiteral(".mpg")},
        {"255 bytes", Repeat(u"c", 251) + QStringLiteral(".mpg")},
        {"255 bytes of two-byte letters", Repeat(u"\u00e9", 125) + QStringLiteral("x.mpg")},
    };
}

} // namespace testsupport
