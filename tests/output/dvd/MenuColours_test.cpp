// The highlight colours of a disc made from a project, as a player shows them: the palette
// libdvdnav hands the player as each menu page begins, the colours the page's button colour
// words name in it and the sub-picture's lit pixels, read back as colours. They are the
// colours chosen: the "MenuClrSel" and "MenuClrAct" settings (0x00BBGGRR, as Preferences >
// Video writes them), and a page's own highlight colour where it has one.
#include "tests/output/dvd/DiscFolder.h"
#include "tests/output/dvd/MakerProject.h"
#include "tests/output/dvd/MenuPictures.h"

#include "core/MenuNavigation.h"
#include "output/dvd/DvdMaker.h"
#include "util/Settings.h"

#include "tests/controls/ReviewPictures.h"

#include <QColor>
#include <QPainter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using discfolder::Viewer;

// Colours whose red and blue differ (0x00BBGGRR).
constexpr uint32_t kRed = 0x0000FF, kBlue = 0xFF0000, kOrange = 0x0080FF;

QColor OfColorref(uint32_t c)
{
    return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
}

std::string Name(QRgb c)
{
    return "rgb(" + std::to_string(qRed(c)) + ", " + std::to_string(qGreen(c)) + ", " + std::to_string(qBlue(c)) + ")";
}

// Within what the palette's YCrCb keeps of a colour.
bool Near(QRgb got, uint32_t colorref)
{
    const QColor want = OfColorref(colorref);
    return std::abs(qRed(got) - want.red()) <= 20 && std::abs(qGreen(got) - want.green()) <= 20 &&
           std::abs(qBlue(got) - want.blue()) <= 20;
}

// The settings the test changes, as they were.
class SettingsKept {
public:
    ~SettingsKept()
    {
        for (const char* key : {"MenuClrSel", "MenuClrAct"})
            DeleteProfileValue(QStringLiteral("Settings"), QString::fromLatin1(key));
    }
};

} // namespace

TEST(MenuColours, PlayerShowsTheChosenSelectAndActionColoursOnEachPage)
{
    const SettingsKept kept;
    ASSERT_TRUE(WriteSettingInt(QStringLiteral("MenuClrSel"), int(kRed)));
    ASSERT_TRUE(WriteSettingInt(QStringLiteral("MenuClrAct"), int(kBlue)));

    // A group of two albums (its own chapter page) and a group of one.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("show.ovt"));
    ASSERT_NO_FATAL_FAILURE(makertest::WriteProject(path, makertest::Shape{{{1, 1}, {1}}}));
    CMainDoc document(false);
    ASSERT_TRUE(document.OnOpenDocument(path));
    CProject& project = document.GetProject();
    const CMenuNavigation nav(project);
    ASSERT_EQ(nav.GetPageCount(), 2);
    CProjMenuPage* chapterPage = project.GetMenu()->GetPage(CProjMenuPage::ChapterPage, 0);
    ASSERT_NE(chapterPage, nullptr);
    ASSERT_EQ(nav.GetPage(1), chapterPage);
    chapterPage->SetSelectColor(int(kOrange));
    const uint32_t wantSelect[2] = {kRed, kOrange};

    dvd::MakerOptions options;
    options.target = dvd::MakerOptions::Target::kFolder;
    options.output = dir.filePath(QStringLiteral("disc"));
    dvd::CDvdMaker maker(project, options);
    ASSERT_TRUE(maker.Make(nullptr)) << maker.GetError().toStdString();
    const QString videoTs = options.output + QStringLiteral("/VIDEO_TS");

    // The menu pages' sub-pictures and pictures, in page order: the first page's cell comes
    // first in the menu VOB, the chapter page's last.
    const QString vob = videoTs + QStringLiteral("/VIDEO_TS.VOB");
    const std::vector<menupictures::Subpic> subs = menupictures::DecodeSubpics(vob);
    ASSERT_EQ(subs.size(), 2u);
    QImage pictures[2];
    probe::ForEachVideoFrame(vob.toStdString(), [&](const AVFrame& f) {
        if (pictures[0].isNull())
            pictures[0] = menupictures::YuvToImage(f);
        else
            pictures[1] = menupictures::YuvToImage(f);
    });
    ASSERT_FALSE(pictures[0].isNull());
    ASSERT_FALSE(pictures[1].isNull());

    Viewer viewer(videoTs);
    ASSERT_NE(viewer.Nav(), nullptr);
    ASSERT_EQ(viewer.Play(), Viewer::Ending::kStill);
    QImage review[2];
    for (int page = 0; page < 2; ++page) {
        SCOPED_TRACE("page " + std::to_string(page));
        ASSERT_EQ(viewer.trace.back(), "page " + std::to_string(page));
        pci_t* pci = dvdnav_get_current_nav_pci(viewer.Nav());
        ASSERT_NE(pci, nullptr);
        const int buttons = pci->hli.hl_gi.btn_ns;
        ASSERT_EQ(size_t(buttons), nav.GetButtons(page).size());
        review[page] = pictures[page];
        // The first button selected, the second activated, as the player would draw them.
        for (int mode : {0, 1}) {
            SCOPED_TRACE(mode ? "activated" : "selected");
            const int button = std::min(buttons, 1 + mode);
            dvdnav_highlight_area_t area{};
            ASSERT_EQ(dvdnav_get_highlight_area(pci, button, mode, &area), DVDNAV_STATUS_OK);
            const std::vector<QPoint> lit =
                menupictures::LitPixels(subs[size_t(page)], area.sx, area.sy, area.ex, area.ey, area.palette);
            ASSERT_FALSE(lit.empty());
            const uint32_t want = mode ? kBlue : wantSelect[page];
            int wrong = 0;
            QRgb seen = 0;
            for (const QPoint& p : lit) {
                seen = menupictures::LitColour(subs[size_t(page)], p, area.palette, viewer.clut);
                wrong += !Near(seen, want);
                review[page].setPixel(p, seen);
            }
            EXPECT_EQ(wrong, 0) << "lit in " << Name(seen) << ", chosen " << Name(OfColorref(want).rgb());
        }
        if (page == 0) {
            // On to the chapter page, through its button.
            const std::vector<CMenuNavigation::Button> mainButtons = nav.GetButtons(0);
            int toChapters = 0;
            for (size_t b = 0; b < mainButtons.size(); ++b) {
                const CMenuNavigation::Step step = nav.Follow(mainButtons[b].action, mainButtons[b].target);
                if (step.kind == CMenuNavigation::Step::kShowPage && step.page == 1)
                    toChapters = int(b) + 1;
            }
            ASSERT_GT(toChapters, 0);
            ASSERT_TRUE(viewer.PressButton(toChapters));
            ASSERT_EQ(viewer.Play(), Viewer::Ending::kStill);
        }
    }
    QImage both(review[0].width() * 2 + 16, review[0].height(), QImage::Format_RGB32);
    both.fill(0x808080);
    QPainter painter(&both);
    painter.drawImage(0, 0, review[0]);
    painter.drawImage(review[0].width() + 16, 0, review[1]);
    painter.end();
    EXPECT_TRUE(review::Save(both, QStringLiteral("disc_menu_colours"), QStringLiteral("dvd")));
    EXPECT_EQ(viewer.log.lines, std::vector<std::string>{});
}
