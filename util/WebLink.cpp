/*
 * Builds the address of a program page by filling a UI text template with the version and the
 * encoded page name, and offers it as a QUrl. The page is encoded before it is placed, so its own
 * separators and percent signs cannot act as address syntax.
 */
#include "util/WebLink.h"

#include "util/UiText.h"


namespace {

constexpr unsigned kAddressTemplateText = 10476;

// The version resource's text; the address carries it as 3.1.7.
constexpr char kVersionResourceText[] = "3, 1, 7";

bool IsAsciiAlnum(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Fills the "%s" places of a template in order ("%%" stands for '%'); the template's
// other characters are kept as they are, and only as many arguments as given are used.
QString FillTemplate(const QString& fmt, const QStringList& args)
{
    QString out;
    qsizetype next = 0;
    for (qsizetype i = 0; i < fmt.size(); ++i) {
        if (fmt.at(i) == QLatin1Char('%') && i + 1 < fmt.size()) {
            const QChar c = fmt.at(i + 1);
            if (c == QLatin1Char('%')) {
                out += QLatin1Char('%');
                ++i;
                continue;
            }
            if (c == QLatin1Char('s')) {
                // A place with no argument left is dropped. An argument is copied without being
                // scanned, so the '%' of an encoded byte survives.
                if (next < args.size())
                    out += args.at(next++);
                ++i;
                continue;
            }
        }
        // A '%' before any other character, or at the very end, also arrives here and is kept.
        out += fmt.at(i);
    }
    return out;
}

} // namespace

QString UrlEncode(const QString& text)
{
    static const char kHex[] = "0123456789ABCDEF";
    const QByteArray bytes = text.toUtf8();
    QByteArray out;
    out.reserve(bytes.size() * 3);
    for (const char c : bytes) {
        if (IsAsciiAlnum(c)) {
            out += c;
        } else if (IsSpace(c)) {
            out += '+';
        } else {
            // The unsigned value keeps the shift from giving a negative index for bytes above
            // 0x7F: "é" is C3 A9 in UTF-8 and becomes "%C3%A9".
            const auto b = static_cast<unsigned char>(c);
            out += '%';
            out += kHex[b >> 4];
            out += kHex[b & 0x0F];
        }
    }
    return QString::fromLatin1(out);
}

QString MakeWebPageAddress(const QString& page)
{
    const QString version = QString::fromLatin1(kVersionResourceText).replace(QStringLiteral(", "), QStringLiteral("."));
    return FillTemplate(LoadUiText(kAddressTemplateText), {version, UrlEncode(page)});
}

QUrl MakeWebPageUrl(const QString& page)
{
    return QUrl(MakeWebPageAddress(page), QUrl::StrictMode);
}
