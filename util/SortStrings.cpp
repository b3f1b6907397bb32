/*
 * Sorts a string list through precomputed UTF-8 keys, each paired with its string's index, then
 * rebuilds the list in key order.
 */
#include "util/SortStrings.h"

#include <QByteArray>

#include <algorithm>
#include <utility>
#include <vector>

void SortStringArray(QStringList& strings, bool ascending)
{
    if (strings.size() < 2)
        return;
    std::vector<std::pair<QByteArray, qsizetype>> keys;
    keys.reserve(static_cast<size_t>(strings.size()));
    for (qsizetype i = 0; i < strings.size(); ++i)
        keys.emplace_back(strings.at(i).toUtf8(), i);
    // Descending order turns the comparison round instead of reversing the result, so strings with
    // equal keys keep their input order both ways.
    std::stable_sort(keys.begin(), keys.end(), [ascending](const auto& a, const auto& b) {
        const int c = a.first.compare(b.first, Qt::CaseSensitive);
        return ascending ? c < 0 : c > 0;
    });
    QStringList sorted;
    sorted.reserve(strings.size());
    for (const auto& k : keys)
        sorted.append(strings.at(k.second));
    strings = std::move(sorted);
}
