#pragma once
// Page building of the DVD menu: UI texts used as formats for generated labels.
#include <QString>

// Replaces the first "%d" of the format with the number ("Button %d").
QString FormatMenuNumber(const QString& format, int number);
// Replaces the first "%s" of the format with the text ("Albums of %s").
QString FormatMenuText(const QString& format, const QString& text);
