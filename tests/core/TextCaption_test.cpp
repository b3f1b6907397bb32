/*
 * Checks that a CTextCaption takes its default style and effect duration from stored settings,
 * keeps its values through copying and archiving, and extracts text and style from RTF. The
 * caption tests share the settings profile, so one writes a setting first and builds a new caption
 * afterwards. A table of inputs then exercises the RTF converter by itself.
 */
#include "core/TextCaption.h"

#include "ModelTestSupport.h"
#include "util/Settings.h"

#include <gtest/gtest.h>

using modeltest::LoadObject;
using modeltest::StoreObject;

namespace {

class TextCaptionTest : public ::testing::Test {
protected:
    // Runs even when an ASSERT ends a test early, so a stored style cannot leak into the next
    // test. DefaultsComeFromTheSettings needs both keys absent when it starts.
    void TearDown() override
    {
        DeleteProfileValue(QStringLiteral("Settings"), QStringLiteral("TextStlye"));
        DeleteProfileValue(QStringLiteral("Settings"), QStringLiteral("TextEffDur"));
    }
};

TEST_F(TextCaptionTest, DefaultsComeFromTheSettings)
{
    const CTextCaption plain;
    EXPECT_EQ(plain.GetStyledText().GetStyleKey(), QStringLiteral("Arial,20,288,16777215,0,16777215,"));
    double duration = 0;
    EXPECT_TRUE(plain.GetEffect(&duration).isEmpty());
    EXPECT_DOUBLE_EQ(duration, 0.33);

    // ASSERT stops the test if a write fails, as the checks below would then meet the old
    // defaults. The duration is stored in whole hundredths: 150 comes back as 1.5.
    ASSERT_TRUE(WriteSettingString(QStringLiteral("TextStlye"), QStringLiteral("Verdana,30,546,255,2,65280,")));
    ASSERT_TRUE(WriteSettingInt(QStringLiteral("TextEffDur"), 150));
    const CTextCaption styled;
    EXPECT_EQ(styled.GetStyledText().GetStyleKey(), QStringLiteral("Verdana,30,546,255,2,65280,"));
    styled.GetEffect(&duration);
    EXPECT_DOUBLE_EQ(duration, 1.5);

    ASSERT_TRUE(WriteSettingString(QStringLiteral("TextStlye"), QString()));
    const CTextCaption unstyled;
    EXPECT_EQ(unstyled.GetStyledText().GetStyleKey(), CStyledString().GetStyleKey());
}

TEST_F(TextCaptionTest, RoundTripAndCopy)
{
    CTextCaption caption;
    caption.GetStyledText().SetText(QStringLiteral("Line one\r\nZweite Zeile ü"));
    caption.GetStyledText().SetFromStyleKey(QStringLiteral("Times,14,4,123,1,456,"));
    caption.SetPosition(-0.25, 0.4);
    caption.SetTimes(1.5, 3.0);
    const double effectDuration = 0.75;
    caption.SetEffect(QStringLiteral("Typewriter"), &effectDuration);

    const CTextCaption copy(caption);
    const auto read = LoadObject<CTextCaption>(StoreObject(&caption), &CTextCaption::classCTextCaption);
    ASSERT_TRUE(read);
    for (const CTextCaption* other : {static_cast<const CTextCaption*>(&copy), static_cast<const CTextCaption*>(read.get())}) {
        EXPECT_EQ(other->GetStyledText().GetText(), caption.GetStyledText().GetText());
        EXPECT_EQ(other->GetStyledText().GetStyleKey(), caption.GetStyledText().GetStyleKey());
        double x = 0, y = 0, start = 0, duration = 0, effect = 0;
        other->GetPosition(&x, &y);
        other->GetTimes(&start, &duration);
        EXPECT_EQ(other->GetEffect(&effect), QStringLiteral("Typewriter"));
        // Exact equality demands that no step narrows the doubles: 0.4 passed through a float
        // would return as about 0.400000006, while the other values are exact in both types.
        EXPECT_EQ(x, -0.25);
        EXPECT_EQ(y, 0.4);
        EXPECT_EQ(start, 1.5);
        EXPECT_EQ(duration, 3.0);
        EXPECT_EQ(effect, 0.75);
    }

    // The duration changes only when given.
    caption.SetEffect(QString());
    double effect = 0;
    EXPECT_TRUE(caption.GetEffect(&effect).isEmpty());
    EXPECT_EQ(effect, 0.75);

    const QByteArray bytes = StoreObject(&caption);
    // Each proper prefix, from no bytes to one byte short, has to throw, so loading must need the
    // very last byte.
    for (qsizetype size = 0; size < bytes.size(); ++size)
        EXPECT_THROW(LoadObject<CTextCaption>(bytes.left(size), &CTextCaption::classCTextCaption), CArchiveException);
}

TEST_F(TextCaptionTest, CaptionsFromRichText)
{
    const CTextCaption caption(QStringLiteral("{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0\\fs20 Hello}"), 12, -7);
    EXPECT_EQ(caption.GetStyledText().GetText(), QStringLiteral("Hello"));
    EXPECT_EQ(caption.GetStyledText().GetStyle(), 144u);
    double x = 0, y = 0;
    caption.GetPosition(&x, &y);
    EXPECT_EQ(x, 12);
    EXPECT_EQ(y, -7);
}

TEST(RtfToPlainTextTest, Conversions)
{
    const struct {
        const char* rtf;
        const char16_t* text;
    } cases[] = {
        {"{\\rtf1 Hello}", u"Hello"},
        {"{\\rtf1\\ansi caf\\'e9\\par next\\line end}", u"café\r\nnext\r\nend"},
        {"{\\rtf1{\\colortbl;\\red255\\green0\\blue0;}{\\*\\generator x;}{\\stylesheet{\\s0 Normal;}}A\\tab B}", u"A\tB"},
        {"{\\rtf1\\uc1\\u8364?\\u-3913? x}", u"€\uF0B7 x"},
        {"{\\rtf1 a\\{b\\}c\\\\d}", u"a{b}c\\d"},
        {"{\\rtf1 {\\b bold} plain}", u"bold plain"},
        {"plain text", u"plain text"},
        {"{\\rtf1 unbalanced}}}{{", u"unbalanced"},
        {"{\\rtf1 cut\\'", u"cut"},
        {"", u""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RtfToPlainText(QString::fromUtf8(c.rtf)), QString::fromUtf16(c.text)) << c.rtf;
}

} // namespace
