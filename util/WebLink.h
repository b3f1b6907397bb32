#pragma once

#include <QString>
#include <QUrl>

// The text for a web address: ASCII letters and digits kept, white space as '+', every
// other byte of its UTF-8 form as '%' and two upper-case hexadecimal digits.
QString UrlEncode(const QString& text);

// The address of one of the program's web pages: UI text 10476 used as the template,
// its first "%s" receiving the program version ("3.1.7"), its second the encoded page.
QString MakeWebPageAddress(const QString& page);

// MakeWebPageAddress as a link; an invalid one when the address does not parse strictly.
QUrl MakeWebPageUrl(const QString& page);
