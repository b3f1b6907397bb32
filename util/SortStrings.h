#pragma once

#include <QStringList>

// Sorts the strings in place by the byte order of their UTF-8 form (case-sensitive:
// "B" comes before "a"), ascending or descending.
void SortStringArray(QStringList& strings, bool ascending);
