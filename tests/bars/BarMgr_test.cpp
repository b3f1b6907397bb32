/*
 * Checks the band under the main view: where its parts are placed, how commands switch its bars,
 * how it collapses, and how project updates reach the bars inside it. The View struct builds a
 * 1000 x 700 window with a panel area above the band. Commands go in through OnCommand, and the
 * fake host writes down which panel the band asks for, so a test can compare the visible bar with
 * the requested panel.
 */
#include "bars/BarMgr.h"

#include "bars/BarEffects.h"
#include "bars/BarMenu.h"
#include "bars/BarMusic.h"
#include "bars/BarSize.h"
#include "bars/BarWeb.h"
#include "bars/CtrlShell.h"
#include "bars/SideBarHost.h"
#include "controls/CtrlBtnHover.h"
#include "controls/CtrlLabel.h"
#include "controls/CtrlProgress.h"
#include "core/Album.h"
#include "core/AppModelHooks.h"
#include "core/Project.h"
#include "core/Slide.h"
#include "tests/controls/ReviewPictures.h"
#include "util/AppContext.h"
#include "util/Settings.h"

#include <QFrame>
#include <gtest/gtest.h>

namespace {

class FakeHost : public ISideBarHost {
public:
    explicit FakeHost(std::vector<int>& panels) : m_panels(panels) {}
    void ShowPanel(int which) override { m_panels.push_back(which); }
    IMusicSlideList* GetMusicSlideList() override { return nullptr; }
    IShellSlideTarget* GetSlideTarget() override { return nullptr; }
    ISlideContainer* GetSlideContainer() override { return nullptr; }
    bool CanPreviewAlbum() const override { return true; }
    // Recorded as -1, which no panel uses in these tests, so previews and panel changes can share
    // one list in the order they came.
    bool PreviewAlbum(QWidget*) override
    {
        m_panels.push_back(-1);
        return true;
    }

private:
    std::vector<int>& m_panels;
};

// A main view stand-in: the panels above the band.
struct View {
    // The panels and the band are children of view, which deletes them. The list of shown panels
    // is declared ahead of the band because the host takes a reference to it while the band is
    // being built.
    QWidget view;
    QWidget* panels = new QWidget(&view);
    std::vector<int> shown;
    CBarMgr* band = new CBarMgr(std::make_unique<FakeHost>(shown), &view);
    View()
    {
        view.resize(1000, 700);
        band->SetPanelMgr(panels);
        // The band takes its height from the bottom of the window and the panels get the rest.
        // Collapsing is later checked against this split.
        panels->setGeometry(0, 0, 1000, 700 - band->GetBarHeight());
        band->setGeometry(0, 700 - band->GetBarHeight(), 1000, band->GetBarHeight());
        view.show();
    }
};

} // namespace

TEST(BarMgr, LaysOutButtonsFrameBarAndLinkLine)
{
    View v;
    CBarMgr& band = *v.band;
    EXPECT_EQ(band.GetBarHeight(), CBarMgr::kExpandedHeight);
    // The page buttons centred, the menu's button given no place (its width still counts).
    int sum = 0, tallest = 0;
    // Relies on the page commands having consecutive numbers from import to web. The menu's button
    // is part of the sum, so the row starts further left than the visible buttons alone would put
    // it.
    for (int c = CBarMgr::kCmdImport; c <= CBarMgr::kCmdWeb; ++c) {
        sum += band.Button(c).FrameSize().width();
        tallest = std::max(tallest, band.Button(c).FrameSize().height());
    }
    ASSERT_GT(sum, 0);
    const int left = (1000 - sum) / 2;
    EXPECT_EQ(band.Button(CBarMgr::kCmdImport).geometry().topLeft(), QPoint(left, 10));
    // QRect's right() is the last column inside the rectangle, so the neighbour starts one further
    // on. By the same rule the preview button's right edge is 995, which leaves 4 pixels free.
    EXPECT_EQ(band.Button(CBarMgr::kCmdMusic).geometry().left(), band.Button(CBarMgr::kCmdImport).geometry().right() + 1);
    EXPECT_TRUE(band.Button(CBarMgr::kCmdMenu).geometry().isEmpty());
    const QRect preview = band.Button(CBarMgr::kCmdPreview).geometry();
    EXPECT_EQ(preview.right(), 1000 - 4 - 1);
    EXPECT_EQ(band.Button(CBarMgr::kCmdToggle).geometry().topLeft(), QPoint(2, tallest + 5));
    // The frame starts 20 below the tallest button and its height is reduced by 52, so 32 pixels
    // stay free under it. The link line begins 22 above the band's bottom edge, inside that strip.
    const QRect frame(2, tallest + 20, 996, CBarMgr::kExpandedHeight - tallest - 52);
    EXPECT_EQ(band.Frame().geometry(), frame);
    EXPECT_EQ(band.CurrentBar(), &band.ImportBar());
    EXPECT_EQ(band.CurrentBar()->geometry(), frame.adjusted(1, 1, -1, -1));
    EXPECT_EQ(band.LinkLabel().geometry().top(), CBarMgr::kExpandedHeight - 22);
    EXPECT_TRUE(band.LinkLabel().IsLinkMode());
    // The gauge sits beside the link line, under the frame.
    EXPECT_GT(band.SizeBar().geometry().left(), band.LinkLabel().geometry().right());
    EXPECT_GT(band.SizeBar().geometry().top(), frame.bottom());
    EXPECT_TRUE(band.Button(CBarMgr::kCmdImport).IsLatched());

    // Resizing keeps the bar one pixel inside the frame.
    band.resize(1200, CBarMgr::kExpandedHeight);
    EXPECT_EQ(band.CurrentBar()->geometry(), band.Frame().geometry().adjusted(1, 1, -1, -1));
}

TEST(BarMgr, SwitchesBarsAndPanelsCollapsesAndBlinks)
{
    View v;
    CBarMgr& band = *v.band;
    review::Save(review::Grab(band), "band_import", "bars");
    band.OnCommand(CBarMgr::kCmdMusic);
    EXPECT_EQ(band.CurrentBar(), &band.MusicBar());
    EXPECT_TRUE(band.MusicBar().isVisible());
    EXPECT_FALSE(band.ImportBar().isVisible());
    EXPECT_TRUE(band.Button(CBarMgr::kCmdMusic).IsLatched());
    EXPECT_FALSE(band.Button(CBarMgr::kCmdImport).IsLatched());
    EXPECT_EQ(band.CurrentBar()->geometry(), band.Frame().geometry().adjusted(1, 1, -1, -1));
    review::Save(review::Grab(band), "band_music", "bars");
    // The shown bar again: no window changes, but the button and panel are set again.
    band.OnCommand(CBarMgr::kCmdMusic);
    // The list has held all calls since the view was built: two music commands gave two entries of
    // 0, and building the band itself asked for no panel.
    EXPECT_EQ(v.shown, std::vector<int>({0, 0}));
    v.shown.clear();
    band.OnCommand(CBarMgr::kCmdEffects);
    EXPECT_EQ(band.CurrentBar(), static_cast<QWidget*>(&band.EffectsBar()));
    EXPECT_TRUE(band.EffectsBar().isVisible());
    EXPECT_FALSE(band.MusicBar().isVisible());
    EXPECT_EQ(band.CurrentBar()->geometry(), band.Frame().geometry().adjusted(1, 1, -1, -1));
    review::Save(review::Grab(band), "band_effects", "bars");
    band.OnCommand(CBarMgr::kCmdMusic);
    // The menu bar has no visible button, but its command shows it with the menu panel.
    band.OnCommand(CBarMgr::kCmdMenu);
    EXPECT_EQ(band.CurrentBar(), static_cast<QWidget*>(&band.MenuBar()));
    EXPECT_TRUE(band.MenuBar().isVisible());
    EXPECT_EQ(band.CurrentBar()->geometry(), band.Frame().geometry().adjusted(1, 1, -1, -1));
    EXPECT_EQ(v.shown.back(), 2);
    review::Save(review::Grab(band), "band_menu", "bars");
    // The album preview goes to the host.
    EXPECT_TRUE(band.Button(CBarMgr::kCmdPreview).isEnabled());
    band.Button(CBarMgr::kCmdPreview).click();
    EXPECT_EQ(v.shown.back(), -1);
    // The web bar with the web panel; the burn start selects its third output type.
    band.OnCommand(CBarMgr::kCmdWeb);
    EXPECT_EQ(band.CurrentBar(), static_cast<QWidget*>(&band.WebBar()));
    EXPECT_EQ(v.shown.back(), 3);
    band.SelectWebOutputType();
    EXPECT_EQ(band.WebBar().GetMode(), CBarWeb::kModeUpload);
    review::Save(review::Grab(band), "band_web", "bars");
    band.OnCommand(CBarMgr::kCmdMusic);
    v.shown.clear();
    for (int c = CBarMgr::kCmdImport; c <= CBarMgr::kCmdWeb; ++c)
        EXPECT_TRUE(band.HasBar(c)) << c;
    // Preview is a command with a button but no bar of its own, so it stands outside the range
    // checked above.
    EXPECT_FALSE(band.HasBar(CBarMgr::kCmdPreview));

    // Collapse: the panels take the room; the music bar makes the toggle blink.
    band.OnCommand(CBarMgr::kCmdToggle);
    EXPECT_TRUE(band.IsCollapsed());
    // The collapsed band is 73 high and stays at the bottom edge: its top moves to 627, and the
    // panels grow down to meet it.
    EXPECT_EQ(band.geometry(), QRect(0, 700 - 73, 1000, 73));
    EXPECT_EQ(v.panels->geometry(), QRect(0, 0, 1000, 700 - 73));
    EXPECT_FALSE(band.Button(CBarMgr::kCmdToggle).IsAttention());
    review::Save(review::Grab(band), "band_collapsed", "bars");
    // Import comes first to show that switching bars while collapsed isn't enough to set the
    // attention state; the music bar is what sets it.
    band.OnCommand(CBarMgr::kCmdImport);
    EXPECT_FALSE(band.Button(CBarMgr::kCmdToggle).IsAttention());
    band.OnCommand(CBarMgr::kCmdMusic);
    EXPECT_TRUE(band.Button(CBarMgr::kCmdToggle).IsAttention());
    // Expanding stops it.
    band.OnCommand(CBarMgr::kCmdToggle);
    EXPECT_FALSE(band.IsCollapsed());
    EXPECT_FALSE(band.Button(CBarMgr::kCmdToggle).IsAttention());
    EXPECT_EQ(band.geometry(), QRect(0, 700 - CBarMgr::kExpandedHeight, 1000, CBarMgr::kExpandedHeight));
    EXPECT_TRUE(band.MusicBar().isVisible());
    EXPECT_EQ(band.CurrentBar()->geometry(), band.Frame().geometry().adjusted(1, 1, -1, -1));
}

TEST(BarMgr, UpdatesReachTheMusicBarAndTheGauge)
{
    CProject project;
    CAlbum* album = project.AddNewGroupAlbum();
    CSlide slide;
    // A slide of ten minutes gives the size estimate something to count, so it comes out above
    // zero.
    slide.SetDisplayDuration(600.0);
    album->AddSlide(slide);
    project.SetCurrentAlbum(album);
    InstallAppModelHooks();
    GetAppContext().SetProject(&project);
    // Written before the view is built, so the size bar finds the setting in place from the start.
    WriteSettingInt("DiscType", 2);
    View v;
    v.band->OnUpdate(0, nullptr);
    EXPECT_EQ(v.band->MusicBar().GetAlbum(), album);
    EXPECT_GT(v.band->SizeBar().GetEstimate(), 0);
    // The gauge must show the same figure as the estimate, not merely some position above zero.
    EXPECT_EQ(v.band->SizeBar().Gauge().GetPos(), v.band->SizeBar().GetEstimate());
    review::Save(review::Grab(*v.band), "band_gauge", "bars");
    // The context was given the address of a local variable. It is cleared before the project goes
    // out of scope, so that later tests don't find a pointer to a destroyed project.
    GetAppContext().SetProject(nullptr);
}
