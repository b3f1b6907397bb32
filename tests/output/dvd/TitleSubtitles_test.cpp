// The slides' DVD subtitles as the disc's sub-pictures: drawn in their own font, size, style
// and outline inside the TV-safe area, the same share of the picture at PAL and NTSC and in
// the picture's shape at 16:9, coded by the program's own sub-picture encoder, and shown
// for each slide's display time.
#include "output/dvd/TitleSubtitles.h"

#include "core/AlbumItem.h"
#include "core/Slide.h"
#include "output/SubpicEncoder.h"
#include "output/dvd/MenuVob.h"

#include "tests/controls/ReviewPictures.h"

#include <QFontMetrics>
#include <QRect>
#include <gtest/gtest.h>

#include <string>

namespace {

using dvd::CTitleSubtitles;
using dvd::StreamAttributes;

constexpr QRgb kClear = 0xFFFFFF, kLetters = 0x000000, kOutline = 0xFF0000; // the reference colours

StreamAttributes Format(bool pal, bool wide)
{
    StreamAttributes a;
    a.pal = pal;
    a.wide = wide;
    a.height = pal ? 576 : 480;
    return a;
}

CStyledString Subtitle(const QString& text, uint32_t size, uint32_t style, int outline,
                       const QString& face = QStringLiteral("DejaVu Sans"))
{
    CStyledString s;
    s.SetText(text);
    s.SetFace(face);
    s.SetSize(size);
    s.SetStyle(style);
    s.SetOutlineWidth(outline);
    return s;
}

// What a drawn subtitle holds: the box of each reference colour, and whether some letter
// pixel touches the clear background or a colour outside the three appears.
struct Reading {
    QRect letters, outline;
    bool lettersTouchClear = false;
    bool otherColours = false;
};

Reading Read(const QImage& picture)
{
    Reading r;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            const QRgb c = picture.pixel(x, y) & 0xFFFFFF;
            if (c == kLetters) {
                r.letters |= QRect(x, y, 1, 1);
                for (const QPoint d : {QPoint(1, 0), QPoint(-1, 0), QPoint(0, 1), QPoint(0, -1)}) {
                    const QPoint n = QPoint(x, y) + d;
                    if (picture.rect().contains(n) && (picture.pixel(n) & 0xFFFFFF) == kClear)
                        r.lettersTouchClear = true;
                }
            } else if (c == kOutline) {
                r.outline |= QRect(x, y, 1, 1);
            } else if (c != kClear) {
                r.otherColours = true;
            }
        }
    return r;
}

// The TV-safe area of the frame at the percentage, as the previews frame it.
QRect SafeArea(const StreamAttributes& a, int percent)
{
    const int mx = a.width * (100 - percent) / 200, my = a.height * (100 - percent) / 200;
    return QRect(mx, my, a.width - 2 * mx, a.height - 2 * my);
}

struct FormatCase {
    const char* name;
    bool pal, wide;
};

class SubtitlePicture : public ::testing::TestWithParam<FormatCase> {};

TEST_P(SubtitlePicture, LettersOutlinedInsideTheSafeAreaAtTheBottomInThePicturesShape)
{
    const FormatCase& c = GetParam();
    const StreamAttributes a = Format(c.pal, c.wide);
    const CStyledString subtitle =
        Subtitle(QStringLiteral("Sunny days\r\nby the quay"), 24, SsBold | SsCenter | SsBottom, 2);
    const QImage picture = CTitleSubtitles::Draw(subtitle, a, 90);
    ASSERT_EQ(picture.size(), QSize(a.width, a.height));
    review::Save(picture, QStringLiteral("subtitle_%1").arg(QLatin1String(c.name)), QStringLiteral("dvd"));

    const Reading r = Read(picture);
    EXPECT_FALSE(r.otherColours);
    ASSERT_FALSE(r.letters.isEmpty());
    EXPECT_FALSE(r.lettersTouchClear); // an outline all round
    EXPECT_TRUE(r.outline.contains(r.letters));
    const QRect safe = SafeArea(a, 90);
    EXPECT_TRUE(safe.contains(r.outline)) << "outline " << r.outline.x() << "," << r.outline.y() << " "
                                          << r.outline.width() << "x" << r.outline.height();
    EXPECT_NEAR(r.outline.bottom(), safe.bottom(), 4); // the descenders reach the block's foot
    EXPECT_NEAR(r.outline.center().x(), a.width / 2.0, 2);

    // Two lines of a 24-point face: the same share of the height at PAL and NTSC, and
    // letters a third narrower on the frame's pixels at 16:9, where they are shown wider.
    EXPECT_NEAR(double(r.letters.height()) / a.height, 74.0 / 576, 6.0 / 576);
    const QImage standard = CTitleSubtitles::Draw(subtitle, Format(c.pal, false), 90);
    const double widthShare = double(r.letters.width()) / Read(standard).letters.width();
    EXPECT_NEAR(widthShare, c.wide ? 0.75 : 1.0, 0.03);

    // The program's encoder codes the frame, mostly clear, into a small unit.
    const QImage bottomUp = picture.mirrored(false, true);
    const auto sp = CreateSubpic(bottomUp.constBits(), a.pal, a.width, a.height, 0xFFFFFF, 0x000000, 0x0000FF,
                                 0xFF0000, -1, -1, 1.0);
    ASSERT_TRUE(sp);
    std::vector<uint8_t> unit;
    int size = 0;
    EXPECT_EQ(EncodeSubpicUnit(sp.get(), unit, size, false), 0);
    EXPECT_LT(size, 8000);
}

// Large letters, which the font engine smooths when it draws them scaled to the frame: the
// picture still holds the three colours only, and the outline closes round every letter.
TEST_P(SubtitlePicture, LargeLettersInTheReferenceColoursOnlyOutlinedAllRound)
{
    const FormatCase& c = GetParam();
    const StreamAttributes a = Format(c.pal, c.wide);
    const QImage picture =
        CTitleSubtitles::Draw(Subtitle(QStringLiteral("Outlined"), 72, SsCenter | SsBottom, 2, "Arial"), a, 90);
    review::Save(picture, QStringLiteral("subtitle_large_%1").arg(QLatin1String(c.name)), QStringLiteral("dvd"));
    const Reading r = Read(picture);
    EXPECT_FALSE(r.otherColours);
    ASSERT_FALSE(r.letters.isEmpty());
    EXPECT_FALSE(r.lettersTouchClear);
}

const FormatCase kFormats[] = {
    {"pal_4x3", true, false}, {"ntsc_4x3", false, false}, {"pal_16x9", true, true}, {"ntsc_16x9", false, true}};
INSTANTIATE_TEST_SUITE_P(Formats, SubtitlePicture, ::testing::ValuesIn(kFormats),
                         [](const auto& info) { return std::string(info.param.name); });

// The subtitle's own style: its alignment places it in the safe area, its size, face,
// boldness and outline width are drawn; no outline, no outline colour.
TEST(SubtitleStyle, AlignmentSizeBoldAndOutline)
{
    const StreamAttributes a = Format(true, false);
    const QRect safe = SafeArea(a, 80);

    const Reading topLeft = Read(CTitleSubtitles::Draw(Subtitle("Top left", 20, SsLeft | SsTop, 3), a, 80));
    EXPECT_NEAR(topLeft.outline.left(), safe.left(), 2);
    EXPECT_NEAR(topLeft.outline.top(), safe.top(), 8); // above the capitals, the accents' room
    EXPECT_EQ(topLeft.letters.left() - topLeft.outline.left(), 3);
    EXPECT_EQ(topLeft.outline.bottom() - topLeft.letters.bottom(), 3);

    const Reading plain = Read(CTitleSubtitles::Draw(Subtitle("Plain", 20, SsCenter | SsBottom, 0), a, 80));
    EXPECT_TRUE(plain.outline.isEmpty());
    EXPECT_FALSE(plain.letters.isEmpty());
    const Reading large = Read(CTitleSubtitles::Draw(Subtitle("Plain", 40, SsCenter | SsBottom, 0), a, 80));
    EXPECT_NEAR(double(large.letters.height()) / plain.letters.height(), 2.0, 0.15);
    const Reading bold = Read(CTitleSubtitles::Draw(Subtitle("Plain", 40, SsBold | SsCenter | SsBottom, 0), a, 80));
    EXPECT_GT(bold.letters.width(), large.letters.width());
    const Reading serif =
        Read(CTitleSubtitles::Draw(Subtitle("Plain", 40, SsCenter | SsBottom, 0, "Liberation Serif"), a, 80));
    EXPECT_NE(serif.letters.width(), large.letters.width());
}

// Lines wider than the safe area wrap between words at the subtitle's own size; lines of
// small letters too full for the coder wrap shorter; one word of tiny letters wider than
// the frame is refused.
TEST(SubtitleStyle, LongLinesWrapInsideTheSafeAreaAndCode)
{
    const StreamAttributes a = Format(true, false);
    const QRect safe = SafeArea(a, 80);
    const CStyledString oneLine = Subtitle("One line", 40, SsCenter | SsBottom, 2);
    const int lineHeight = Read(CTitleSubtitles::Draw(oneLine, a, 80)).letters.height();
    bool codes = false;
    const QImage wrapped = CTitleSubtitles::Draw(
        Subtitle("A subtitle far too long for one line of the television's safe area", 40, SsCenter | SsBottom, 2), a,
        80, &codes);
    review::Save(wrapped, QStringLiteral("subtitle_wrapped"), QStringLiteral("dvd"));
    EXPECT_TRUE(codes);
    const Reading w = Read(wrapped);
    EXPECT_TRUE(safe.contains(w.outline));
    EXPECT_GT(w.letters.height(), 2 * lineHeight); // three lines at the size chosen

    // Small letters with a thin outline on a line that fits: too many runs of colour on a
    // line of the picture for the coder, so the line wraps shorter.
    const CStyledString dense =
        Subtitle("We walked along the harbour wall and watched the fishing boats come in at dusk, one by one", 10,
                 SsCenter | SsBottom, 1);
    ASSERT_LT(QFontMetrics(dense.CreateFont(false)).horizontalAdvance(dense.GetText()), a.width);
    const QImage small = CTitleSubtitles::Draw(dense, a, 100, &codes);
    review::Save(small, QStringLiteral("subtitle_small_letters"), QStringLiteral("dvd"));
    EXPECT_TRUE(codes);
    EXPECT_TRUE(CTitleSubtitles::Codes(small, true));
    const int smallLine =
        Read(CTitleSubtitles::Draw(Subtitle("Wg", 10, SsCenter | SsBottom, 1), a, 100)).letters.height();
    EXPECT_GT(Read(small).letters.height(), 2 * smallLine - 2);

    CSlide::CSubtitle::SetColorSource(nullptr);
    CSlide slide;
    slide.GetSubtitle().CopyFrom(Subtitle(QString(400, QLatin1Char('m')), 6, SsCenter | SsBottom, 1));
    CTitleSubtitles subtitles(a, 100);
    EXPECT_EQ(subtitles.Add(slide, 0.0, 1.0), CTitleSubtitles::Added::kTooDetailed);
    EXPECT_EQ(subtitles.GetCount(), 0);
}

// Slides without visible text add nothing; inserted texts are filled in; each subtitle is
// handed out bottom-up with its slide's display times.
TEST(TitleSubtitles, OnePicturePerSlideWithTextAtItsTimes)
{
    CSlide::CSubtitle::SetColorSource(nullptr);
    CTitleSubtitles subtitles(Format(true, false), 90);
    CSlide none, blank, shown;
    blank.GetSubtitle().SetText(QStringLiteral(" \r\n "));
    shown.AddItem(CImage(QStringLiteral("/photos/harbour.png")));
    shown.GetSubtitle().SetText(QStringLiteral("At %file%"));
    shown.GetSubtitle().SetOutlineWidth(2);
    EXPECT_EQ(subtitles.Add(none, 0.0, 2.0), CTitleSubtitles::Added::kNoText);
    EXPECT_EQ(subtitles.Add(blank, 2.0, 4.0), CTitleSubtitles::Added::kNoText);
    EXPECT_EQ(subtitles.Add(shown, 4.5, 6.25), CTitleSubtitles::Added::kShown);
    ASSERT_EQ(subtitles.GetCount(), 1);
    int w = 0, h = 0, extra = -1;
    double start = 0, end = 0;
    const uint8_t* bits = subtitles.GetSubpic(0, &w, &h, &extra, &start, &end);
    ASSERT_NE(bits, nullptr);
    EXPECT_EQ(QSize(w, h), QSize(720, 576));
    EXPECT_EQ(start, 4.5);
    EXPECT_EQ(end, 6.25);
    CStyledString drawn;
    drawn.CopyFrom(shown.GetSubtitle());
    drawn.SetText(QStringLiteral("At harbour.png"));
    const QImage expected = CTitleSubtitles::Draw(drawn, Format(true, false), 90).mirrored(false, true);
    EXPECT_EQ(std::memcmp(bits, expected.constBits(), size_t(expected.sizeInBytes())), 0);
    EXPECT_EQ(subtitles.GetSubpic(1, &w, &h, &extra, &start, &end), nullptr);
}

// The palette holds the subtitle colours where the colour word sends the letters and the
// outline.
TEST(TitleSubtitles, PaletteFollowsTheColourWord)
{
    const uint32_t text = 0x00FFFF, outline = 0x800000; // yellow, navy (0x00BBGGRR)
    const auto standard = dvd::SubtitlePalette(0xF200F3, text, outline);
    EXPECT_EQ(standard[3], dvd::ToYCrCb(text));
    EXPECT_EQ(standard[2], dvd::ToYCrCb(outline));
    EXPECT_EQ(standard[0], dvd::ToYCrCb(0));
    const auto moved = dvd::SubtitlePalette(0xF900F5, text, outline);
    EXPECT_EQ(moved[5], dvd::ToYCrCb(text));
    EXPECT_EQ(moved[9], dvd::ToYCrCb(outline));
    EXPECT_EQ(moved[3], dvd::ToYCrCb(0));
}

} // namespace
