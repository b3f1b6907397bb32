/*
 * Checks that a string list is sorted by the bytes of its UTF-8 text, in either direction.
 */
#include "util/SortStrings.h"

#include <gtest/gtest.h>

namespace {

TEST(SortStrings, OrdersByBytes)
{
    // 'B' (66) comes before 'a' (97), so case is not folded. Comparing UTF-16 units would put the
    // four-byte character, a surrogate pair, before the three-byte one; by bytes, EF comes before
    // F0.
    const struct {
        QStringList in;
        bool ascending;
        QStringList out;
    } cases[] = {
        {{"a", "B"}, true, {"B", "a"}},
        {{"a", "B"}, false, {"a", "B"}},
        {{"Fade", "Blinds", "fade", "Zoom", "Blind"}, true, {"Blind", "Blinds", "Fade", "Zoom", "fade"}},
        {{"b", "a", "c"}, false, {"c", "b", "a"}},
        // Non-ASCII after ASCII, in code point order, surrogates included.
        {{QString::fromUtf8("\xF0\x9F\x98\x80"), QString::fromUtf8("\xEF\xBD\x81"), QString::fromUtf8("\xC3\xA9"), "z"},
         true,
         {"z", QString::fromUtf8("\xC3\xA9"), QString::fromUtf8("\xEF\xBD\x81"), QString::fromUtf8("\xF0\x9F\x98\x80")}},
        {{}, true, {}},
        {{"only"}, false, {"only"}},
    };
    for (const auto& c : cases) {
        // Sorting works in place, so a copy keeps the input for the failure message.
        QStringList list = c.in;
        SortStringArray(list, c.ascending);
        EXPECT_EQ(list, c.out) << qPrintable(c.in.join(QLatin1Char(',')));
    }
}

} // namespace
