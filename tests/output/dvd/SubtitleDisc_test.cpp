// The slides' DVD subtitles on a disc made by the built program, `quillary --make-dvd`, at
// PAL 4:3 and NTSC 16:9: the title set and each title's program chain as libdvdread reads
// them, the disc played with libdvdnav as a viewer plays it (the stream on when the title
// starts), and what was played decoded by FFmpeg: one subtitle per slide that has one, at
// its display time, in the project's colours, outlined, inside the TV-safe area at the
// bottom, not forced, so that the viewer can switch it off. A review picture shows each
// decoded subtitle over its frame as FFmpeg's player draws it.
#include "tests/output/dvd/DiscSubtitles.h"
#include "tests/output/dvd/MakerProject.h"

#include "tests/controls/ReviewPictures.h"
#include "util/Settings.h"

#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

namespace {

using discsubs::Near;
using discsubs::RgbOf;

// Album 1: three slides, the first and the last with a subtitle; album 2: none. The DVD menu
// is off: the disc plays the albums in turn.
constexpr double kDisplay = 2.0, kTransition = 0.5;
constexpr uint32_t kTextColour = 0x00FFFF, kOutlineColour = 0x8B0000; // yellow, dark blue (0x00BBGGRR)
constexpr int kSafePercent = 86;

const makertest::SubtitleSpec kSubtitles[] = {
    {0, "Harbour at dawn", "DejaVu Sans", 28, SsBold | SsCenter | SsBottom, 3},
    {2, "Boats coming\r\nhome", "Liberation Serif", 22, SsItalic | SsCenter | SsBottom, 2},
};

struct FormatCase {
    const char* name;
    bool pal, wide;
};

class SubtitleDisc : public ::testing::TestWithParam<FormatCase> {
protected:
    void SetUp() override
    {
        const FormatCase& c = GetParam();
        ASSERT_TRUE(WriteSettingInt("PAL", c.pal ? 1 : 0));
        ASSERT_TRUE(WriteSettingInt("AspRatio", c.wide ? 1 : 0));
        ASSERT_TRUE(WriteSettingInt("TVSafe", kSafePercent));
        const QString project = dir.filePath(QStringLiteral("coast.ovt"));
        ASSERT_NO_FATAL_FAILURE(makertest::WriteSubtitledProject(
            project, {{3, 2}, {std::begin(kSubtitles), std::end(kSubtitles)}, kTextColour, kOutlineColour, kDisplay,
                      kTransition}));
        iso = dir.filePath(QStringLiteral("coast.iso"));
        makertest::Run run(
            {"--make-dvd", QFile::encodeName(iso).toStdString(), QFile::encodeName(project).toStdString()},
            dir.filePath(QStringLiteral("stderr.txt")));
        ASSERT_EQ(run.Wait(), 0) << run.Errors().toStdString();
    }
    QTemporaryDir dir;
    QString iso;
};

TEST_P(SubtitleDisc, EachSlidesSubtitlePlaysInItsTitleAsChosen)
{
    const FormatCase& c = GetParam();
    const int height = c.pal ? 576 : 480;
    const double frame = c.pal ? 1 / 25.0 : 1001 / 30000.0;

    // The title set and the titles' program chains, as a player's library reads them.
    const discfolder::Reader disc(iso);
    const ifo_handle_t* vts = disc.vts.get();
    ASSERT_TRUE(vts);
    EXPECT_EQ(vts->vtsi_mat->nr_of_vts_subp_streams, 1);
    EXPECT_EQ(vts->vtsi_mat->vts_subp_attr[0].code_mode, 0); // run-length coded
    EXPECT_EQ(vts->vtsi_mat->vts_video_attr.display_aspect_ratio, c.wide ? 3 : 0);
    ASSERT_EQ(vts->vts_pgcit->nr_of_pgci_srp, 2);
    const pgc_t* first = vts->vts_pgcit->pgci_srp[0].pgc;
    const pgc_t* second = vts->vts_pgcit->pgci_srp[1].pgc;
    // Stream 0 for 4:3, wide, letterbox and pan-scan; the other title has none.
    EXPECT_EQ(first->subp_control[0], 0x80000000u);
    EXPECT_EQ(second->subp_control[0], 0u);
    EXPECT_EQ(first->prohibited_ops.subpic_stream_change, 0u);
    ASSERT_NE(first->command_tbl, nullptr);
    ASSERT_GE(first->command_tbl->nr_of_pre, 1);
    const uint8_t setStn[8] = {0x51, 0, 0, 0, 0xC0, 0, 0, 0}; // SetSTN sub-picture 0, shown
    EXPECT_EQ(std::memcmp(first->command_tbl->pre_cmds[0].bytes, setStn, 8), 0);
    // The entries the default colour word gives the letters and the outline.
    const QRgb text = discsubs::RgbOfYCrCb(first->palette[3]), outline = discsubs::RgbOfYCrCb(first->palette[2]);
    EXPECT_TRUE(Near(text, RgbOf(kTextColour), 6)) << std::hex << text;
    EXPECT_TRUE(Near(outline, RgbOf(kOutlineColour), 6)) << std::hex << outline;
    const QString palette = discsubs::PaletteOf(*first);

    // Played as a viewer plays it: the first title starts with its subtitles shown.
    discsubs::Playing played;
    discsubs::Play(iso, played);
    EXPECT_TRUE(played.stopped);
    ASSERT_EQ(played.titles.size(), 2u);
    EXPECT_EQ(played.activeSubpic.at(1), 0);
    EXPECT_LT(played.activeSubpic.at(2), 0);
    EXPECT_EQ(played.log.lines, std::vector<std::string>{});
    EXPECT_EQ(disc.log.lines, std::vector<std::string>{});
    const QStringList files = discsubs::WriteTitles(played, dir.path());
    ASSERT_EQ(files.size(), 2);

    // One subtitle per slide that has one, at its display time, in the chosen colours, its
    // outline round it, inside the safe area at the bottom.
    const discsubs::Decoding decoded = discsubs::Decode(files[0], palette, false);
    EXPECT_EQ(decoded.subtitleStreams, 1);
    ASSERT_EQ(decoded.subtitles.size(), std::size(kSubtitles));
    const int mx = 720 * (100 - kSafePercent) / 200, my = height * (100 - kSafePercent) / 200;
    const QRect safe(mx, my, 720 - 2 * mx, height - 2 * my);
    for (size_t i = 0; i < decoded.subtitles.size(); ++i) {
        SCOPED_TRACE("subtitle " + std::to_string(i + 1));
        const discsubs::Decoded& s = decoded.subtitles[i];
        const int slide = kSubtitles[i].slide;
        EXPECT_NEAR(s.start, (slide + 1) * kTransition + slide * kDisplay, 1.5 * frame);
        EXPECT_NEAR(s.end, (slide + 1) * (kTransition + kDisplay), 1.5 * frame);
        EXPECT_TRUE(safe.contains(s.rect)) << s.rect.x() << "," << s.rect.y() << " " << s.rect.width() << "x"
                                          << s.rect.height();
        EXPECT_GT(s.rect.bottom(), safe.bottom() - 12);
        EXPECT_NEAR(s.rect.center().x(), 360, 3);
        int letters = 0, edge = 0, other = 0;
        for (int y = 0; y < s.picture.height(); ++y)
            for (int x = 0; x < s.picture.width(); ++x) {
                const QRgb p = s.picture.pixel(x, y);
                if (qAlpha(p) == 0)
                    continue;
                if (Near(p, RgbOf(kTextColour), 8))
                    ++letters;
                else if (Near(p, RgbOf(kOutlineColour), 8))
                    ++edge;
                else
                    ++other;
            }
        EXPECT_GT(letters, 500);
        EXPECT_GT(edge, letters / 2);
        EXPECT_EQ(other, 0);

        // FFmpeg's player draws it over the picture.
        const QString shot = review::Dir(QStringLiteral("dvd")) +
                             QStringLiteral("/subtitle_disc_%1_%2.png").arg(QLatin1String(c.name)).arg(i + 1);
        QDir().mkpath(review::Dir(QStringLiteral("dvd")));
        QProcess ffmpeg;
        ffmpeg.start(QStringLiteral("ffmpeg"),
                     {"-v", "error", "-y", "-palette", palette, "-i", files[0],
                      "-filter_complex", "[0:v][0:s]overlay[v]", "-map", "[v]", "-ss",
                      QString::number(decoded.firstPicture + s.start + 0.5, 'f', 3), "-frames:v", "1", shot});
        ASSERT_TRUE(ffmpeg.waitForFinished(60000));
        EXPECT_EQ(ffmpeg.exitCode(), 0) << ffmpeg.readAllStandardError().toStdString();
        const QImage seen(shot);
        ASSERT_FALSE(seen.isNull());
        ASSERT_EQ(seen.size(), QSize(720, height));
        // Its slide's picture, with the subtitle's letters over it.
        EXPECT_TRUE(Near(seen.pixel(360, height / 2), QColor::fromHsv(slide * 50 % 360, 160, 200).rgb(), 24))
            << std::hex << seen.pixel(360, height / 2);
        int shown = 0;
        for (int y = s.rect.top(); y <= s.rect.bottom(); ++y)
            for (int x = s.rect.left(); x <= s.rect.right(); ++x)
                shown += qGray(seen.pixel(x, y)) > 195 ? 1 : 0; // as bright as the yellow letters
        EXPECT_GT(shown, letters / 2);
    }
    // Nothing is forced: a viewer who switches subtitles off sees none.
    EXPECT_EQ(discsubs::Decode(files[0], palette, true).subtitles.size(), 0u);
    // The title without subtitles has no stream.
    EXPECT_EQ(discsubs::Decode(files[1], palette, false).subtitleStreams, 0);
}

const FormatCase kFormats[] = {{"pal_4x3", true, false}, {"ntsc_16x9", false, true}};
INSTANTIATE_TEST_SUITE_P(Formats, SubtitleDisc, ::testing::ValuesIn(kFormats),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
