#pragma once

#include <QString>

// The text for a web address: ASCII letters and digits kept, white space as '+', every
// other byte of its UTF-8 form as '%' and two upper-case hexadecimal digits.
QString UrlEncode(const QString& text);

// The address of one of the program's web pages: UI text 10476 used as the template,
// its first "%s" receiving the program version ("3.1.7"), its second the encoded page.
QString MakeWebPageAddress(const QString& page);

// Opens the program's web page of that name in the browser; an empty page does nothing.
// False when nothing was opened (only web and mail links are ever handed on).
bool OpenWebPage(const QString& page);

// OpenWebPage with the page named by that UI text; nothing when the text is missing.
bool OpenWebPageById(unsigned textId);
