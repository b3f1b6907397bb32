// A disc image made by the built program from a project with a menu, slide subtitles and
// highlight colours whose red and blue differ, played with libdvdnav as a viewer plays it:
// the menu shows its first button in the select colour and, pressed, in the action colour;
// the button plays its album, whose subtitle is shown from the title's start, at its slide's
// time, in the project's colours. A review picture shows the menu as lit and the subtitle
// over its slide.
#include "tests/output/dvd/DiscSubtitles.h"
#include "tests/output/dvd/MakerProject.h"
#include "tests/output/dvd/MenuPictures.h"

#include "tests/controls/ReviewPictures.h"
#include "util/Settings.h"

#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using discfolder::Viewer;
using discsubs::Near;
using discsubs::RgbOf;

// 0x00BBGGRR, as Preferences > Video writes them.
constexpr uint32_t kRed = 0x0000FF, kBlue = 0xFF0000;
constexpr uint32_t kTextColour = 0x00FFFF, kOutlineColour = 0x8B0000; // yellow, dark blue
constexpr double kDisplay = 2.0, kTransition = 0.5;

bool WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile out(path);
    return out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size();
}

} // namespace

TEST(ViewerDisc, TheMenuLightsInTheChosenColoursAndItsAlbumShowsItsSubtitle)
{
    ASSERT_TRUE(WriteSettingInt(QStringLiteral("PAL"), 1));
    ASSERT_TRUE(WriteSettingInt(QStringLiteral("AspRatio"), 0));
    ASSERT_TRUE(WriteSettingInt(QStringLiteral("MenuClrSel"), int(kRed)));
    ASSERT_TRUE(WriteSettingInt(QStringLiteral("MenuClrAct"), int(kBlue)));
    QTemporaryDir dir;
    const QString project = dir.filePath(QStringLiteral("harbour.ovt"));
    // Two groups of one album each, so that the main page has a button for each; the first
    // album's first slide has a subtitle, its second none.
    ASSERT_NO_FATAL_FAILURE(makertest::WriteSubtitledProject(
        project, {{2, 1},
                  {{0, "Harbour at dawn", "DejaVu Sans", 28, SsBold | SsCenter | SsBottom, 3}},
                  kTextColour,
                  kOutlineColour,
                  kDisplay,
                  kTransition,
                  true}));
    const QString iso = dir.filePath(QStringLiteral("harbour.iso"));
    makertest::Run run({"--make-dvd", QFile::encodeName(iso).toStdString(), QFile::encodeName(project).toStdString()},
                       dir.filePath(QStringLiteral("stderr.txt")));
    ASSERT_EQ(run.Wait(), 0) << run.Errors().toStdString();

    // The menu waits for a button.
    Viewer viewer(iso);
    ASSERT_NE(viewer.Nav(), nullptr);
    viewer.keepBlocks = true;
    ASSERT_EQ(viewer.Play(), Viewer::Ending::kStill);
    ASSERT_EQ(viewer.trace.back(), "page 0");
    pci_t* pci = dvdnav_get_current_nav_pci(viewer.Nav());
    ASSERT_NE(pci, nullptr);
    ASSERT_EQ(pci->hli.hl_gi.btn_ns, 3); // the two groups and play all
    const QString menuFile = dir.filePath(QStringLiteral("menu.vob"));
    ASSERT_TRUE(WriteFile(menuFile, viewer.menuBlocks));
    const std::vector<menupictures::Subpic> highlight = menupictures::DecodeSubpics(menuFile);
    ASSERT_FALSE(highlight.empty());
    QImage menu = menupictures::FirstPicture(menuFile);
    ASSERT_FALSE(menu.isNull());
    for (int mode : {0, 1}) {
        SCOPED_TRACE(mode ? "activated" : "selected");
        dvdnav_highlight_area_t area{};
        ASSERT_EQ(dvdnav_get_highlight_area(pci, 1, mode, &area), DVDNAV_STATUS_OK);
        const std::vector<QPoint> lit =
            menupictures::LitPixels(highlight.front(), area.sx, area.sy, area.ex, area.ey, area.palette);
        ASSERT_FALSE(lit.empty());
        const QRgb want = RgbOf(mode ? kBlue : kRed);
        int wrong = 0;
        for (const QPoint& p : lit) {
            const QRgb seen = menupictures::LitColour(highlight.front(), p, area.palette, viewer.clut);
            wrong += !Near(seen, want, 20);
            if (mode == 0)
                menu.setPixel(p, seen);
        }
        EXPECT_EQ(wrong, 0);
    }

    // The first button plays its album with the subtitle shown, then comes back to the page.
    ASSERT_TRUE(viewer.PressButton(1));
    ASSERT_EQ(viewer.Play(), Viewer::Ending::kStill);
    EXPECT_EQ(viewer.trace.back(), "page 0");
    ASSERT_EQ(viewer.titleBlocks.size(), 1u);
    EXPECT_EQ(viewer.titleSubpic.at(1), 0);
    EXPECT_EQ(viewer.log.lines, std::vector<std::string>{});

    const discfolder::Reader disc(iso);
    const ifo_handle_t* vts = disc.vts.get();
    ASSERT_TRUE(vts);
    const QString palette = discsubs::PaletteOf(*vts->vts_pgcit->pgci_srp[0].pgc);
    const QString titleFile = dir.filePath(QStringLiteral("title1.vob"));
    ASSERT_TRUE(WriteFile(titleFile, viewer.titleBlocks.at(1)));
    const discsubs::Decoding decoded = discsubs::Decode(titleFile, palette, false);
    ASSERT_EQ(decoded.subtitles.size(), 1u);
    const discsubs::Decoded& s = decoded.subtitles.front();
    EXPECT_NEAR(s.start, kTransition, 0.06);
    EXPECT_NEAR(s.end, kTransition + kDisplay, 0.06);
    int letters = 0, edge = 0;
    for (int y = 0; y < s.picture.height(); ++y)
        for (int x = 0; x < s.picture.width(); ++x) {
            const QRgb p = s.picture.pixel(x, y);
            letters += qAlpha(p) && Near(p, RgbOf(kTextColour), 8);
            edge += qAlpha(p) && Near(p, RgbOf(kOutlineColour), 8);
        }
    EXPECT_GT(letters, 500);
    EXPECT_GT(edge, letters / 2);

    // As a player shows them: the lit menu, and the subtitle over its slide.
    const QString shown = dir.filePath(QStringLiteral("shown.png"));
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {"-v", "error", "-y", "-palette", palette, "-i", titleFile, "-filter_complex",
                  "[0:v][0:s]overlay[v]", "-map", "[v]", "-ss",
                  QString::number(decoded.firstPicture + s.start + 0.5, 'f', 3), "-frames:v", "1", shown});
    ASSERT_TRUE(ffmpeg.waitForFinished(60000));
    ASSERT_EQ(ffmpeg.exitCode(), 0) << ffmpeg.readAllStandardError().toStdString();
    const QImage title(shown);
    ASSERT_EQ(title.size(), menu.size());
    QImage both(menu.width() * 2 + 16, menu.height(), QImage::Format_RGB32);
    both.fill(0x808080);
    QPainter painter(&both);
    painter.drawImage(0, 0, menu);
    painter.drawImage(menu.width() + 16, 0, title);
    painter.end();
    EXPECT_TRUE(review::Save(both, QStringLiteral("viewer_disc"), QStringLiteral("dvd")));
}
