/*
 * Checks that the font manager keeps one QFont for each combination of family, size, bold and
 * italic, and that it turns family numbers into face names. Identity is tested by comparing
 * addresses, looks by comparing values and by asking Qt which font was really matched.
 */
#include "util/FontMgr.h"

#include <QFontInfo>
#include <gtest/gtest.h>

namespace {

TEST(FontMgr, SameIdentityGivesTheSameFontObject)
{
    CFontMgr& mgr = GetFontMgr();
    EXPECT_EQ(&mgr, &GetFontMgr());
    // Held as references while more fonts are added, so entries must not move when the manager
    // grows.
    const QFont& a = mgr.GetFont(2, 8, false, true);
    const QFont& b = mgr.GetFont(0, 16, false, false);
    EXPECT_NE(&a, &b);
    EXPECT_EQ(&a, &mgr.GetFont(2, 8, false, true));
    EXPECT_EQ(&b, &mgr.GetFont(0, 16, false, false));
    // Families other than 2 share a face but each keeps its own entry.
    EXPECT_NE(&mgr.GetFont(0, 8, false, false), &mgr.GetFont(1, 8, false, false));
    // Compares the fonts themselves, not their addresses: two entries, equal content.
    EXPECT_EQ(mgr.GetFont(0, 8, false, false), mgr.GetFont(1, 8, false, false));
}

TEST(FontMgr, FaceWeightItalicAndSize)
{
    // Only family 2 gives Arial; any other number, even 3 or -5, gives Verdana.
    const struct {
        int family, size;
        bool bold, italic;
        const char* face;
    } cases[] = {
        {2, 8, false, false, "Arial"},  {2, 12, true, false, "Arial"}, {0, 8, false, true, "Verdana"},
        {1, 10, true, true, "Verdana"}, {3, 8, true, false, "Verdana"}, {-5, 9, false, false, "Verdana"},
    };
    CFontMgr mgr;
    for (const auto& c : cases) {
        const QFont& f = mgr.GetFont(c.family, c.size, c.bold, c.italic);
        EXPECT_EQ(f.family(), QString::fromLatin1(c.face)) << c.family;
        EXPECT_EQ(f.pointSize(), c.size);
        EXPECT_EQ(f.weight(), c.bold ? QFont::Bold : QFont::Normal);
        EXPECT_EQ(f.italic(), c.italic);
        // The face resolves to an installed substitute of the same style.
        const QFontInfo info(f);
        // QFont merely repeats the request, while QFontInfo describes the font that was matched to
        // it.
        EXPECT_EQ(info.italic(), c.italic);
        EXPECT_EQ(info.bold(), c.bold);
    }
}

TEST(FontMgr, NonPositiveSizeKeepsADefaultHeight)
{
    CFontMgr mgr;
    // A size of 0 must still yield a usable font with a height above zero.
    const QFont& f = mgr.GetFont(2, 0, false, false);
    EXPECT_GT(QFontInfo(f).pointSizeF(), 0);
}

TEST(FontMgr, AFaceIsItsFamilyWithoutTheFoundry)
{
    // Only a bracketed part that follows a name is cut off. "[urw]" has no name before it and
    // "Odd]" no opening bracket, so both stay whole.
    const struct {
        const char* listed;
        const char* face;
    } cases[] = {
        {"C059 [urw]", "C059"},          {"C059 [UKWN]", "C059"}, {"Nimbus Sans [URW ]", "Nimbus Sans"},
        {"DejaVu Sans", "DejaVu Sans"}, {"[urw]", "[urw]"},     {"Odd]", "Odd]"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FamilyOfFace(QString::fromLatin1(c.listed)), QString::fromLatin1(c.face)) << c.listed;
}

} // namespace
