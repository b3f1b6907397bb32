// Menus made from a project's pages, on a disc with its titles, played with libdvdnav as
// a viewer plays them: the highlight a player shows, where the arrow keys lead and what
// pressing a button starts.
#include "output/dvd/MenuVob.h"

#include "output/dvd/DiscProgram.h"
#include "output/dvd/IfoWriter.h"
#include "output/dvd/VobAssembler.h"

#include "tests/output/dvd/ProjectDisc.h"

#include <dvdnav/dvdnav.h>

#include <gtest/gtest.h>

namespace {

constexpr uint32_t kSelect = 0x1212D4, kAction = 0x24E624; // 0x00BBGGRR

// A project's disc whose menus are made from its pages.
class MenuDiscTest : public ::testing::Test {
protected:
    // Writes the disc; the menu inputs of every page are kept.
    void Write(const discfolder::Shape& shape)
    {
        CProject& project = maker.Make(shape);
        nav = std::make_unique<CMenuNavigation>(project);
        dvd::DiscLayout& layout = disc.layout;
        layout.titleAttributes = disc.titleAttributes;
        layout.menuAttributes = disc.menuAttributes;
        std::vector<dvd::TitleInput> titles;
        for (size_t t = 0; t < nav->GetTitles().size(); ++t)
            titles.push_back({discfolder::Clip(1), {0.0}});
        std::vector<std::pair<int, int>> titleCells;
        ASSERT_TRUE(dvd::AssembleTitleVobs(titles, disc.videoTs, layout.titleVobs, titleCells, nullptr, &disc.error))
            << disc.error.toStdString();
        std::vector<QString> mpegs;
        for (int k = 0; k < nav->GetPageCount(); ++k) {
            const std::vector<CMenuNavigation::Button> buttons = nav->GetButtons(k);
            std::vector<dvd::Command> commands;
            for (const CMenuNavigation::Button& b : buttons)
                commands.push_back(dvd::ButtonCommand(*nav, k, b));
            inputs.push_back(
                dvd::RenderMenuPage(*nav->GetPage(k), buttons, commands, disc.menuAttributes, kSelect, kAction));
            mpegs.push_back(mpegDir.filePath(QStringLiteral("menu%1.mpg").arg(k)));
            QString error;
            ASSERT_TRUE(dvd::MakeMenuMpeg(inputs.back(), mpegs.back(), nullptr, &error)) << error.toStdString();
        }
        ASSERT_TRUE(dvd::AssembleMenuVob(mpegs, disc.videoTs, layout.menuVobs, nullptr, &disc.error))
            << disc.error.toStdString();
        std::vector<std::array<uint32_t, 16>> palettes;
        for (const dvd::MenuVobInput& in : inputs)
            palettes.push_back(dvd::MenuPalette(in.selectColour, in.actionColour));
        layout.program = dvd::BuildDiscProgram(*nav, std::vector<bool>(size_t(nav->GetPageCount()), false), titleCells,
                                               palettes, discfolder::Palette());
        ASSERT_TRUE(dvd::WriteIfoFiles(layout, disc.videoTs, &disc.error)) << disc.error.toStdString();
    }

    discfolder::ProjectMaker maker;
    discfolder::DiscDir disc;
    QTemporaryDir mpegDir;
    std::unique_ptr<CMenuNavigation> nav;
    std::vector<dvd::MenuVobInput> inputs;
};

// The place a step of the navigation leads to, as the viewer notes it.
std::string PlaceOf(const CMenuNavigation& nav, const CMenuNavigation::Step& step)
{
    if (step.kind == CMenuNavigation::Step::kShowPage)
        return "page " + std::to_string(step.page);
    if (step.kind == CMenuNavigation::Step::kPlayAlbums && !step.queue.empty())
        return "title " + std::to_string(nav.GetTitleIndex(step.queue.front()) + 1) + ".1";
    return "nowhere";
}

} // namespace

TEST_F(MenuDiscTest, PlayerShowsTheButtonsAndFollowsThem)
{
    // Two groups of two albums: main page (two groups, play all), a chapter page each.
    ASSERT_NO_FATAL_FAILURE(Write({{{1, 1}, {1, 1}}, {false, false}}));
    ASSERT_GE(nav->GetPageCount(), 3);
    const int page = 0;
    const std::vector<CMenuNavigation::Button> buttons = nav->GetButtons(page);
    ASSERT_GE(buttons.size(), 2u);

    for (size_t pressed = 0; pressed < buttons.size(); ++pressed) {
        SCOPED_TRACE("button " + std::to_string(pressed + 1));
        discfolder::Viewer viewer(disc.videoTs);
        ASSERT_NE(viewer.Nav(), nullptr);
        ASSERT_EQ(viewer.Play(), discfolder::Viewer::Ending::kStill);
        ASSERT_FALSE(viewer.trace.empty());
        EXPECT_EQ(viewer.trace.back(), "page 0");
        pci_t* pci = dvdnav_get_current_nav_pci(viewer.Nav());
        ASSERT_NE(pci, nullptr);
        ASSERT_EQ(int(pci->hli.hl_gi.btn_ns), int(buttons.size()));

        // What the player lights: the button's rectangle in the select colour, then in the
        // action colour.
        for (size_t b = 0; b < buttons.size(); ++b) {
            const QRect r = inputs[page].buttons[b].rect;
            for (const int mode : {0, 1}) {
                dvdnav_highlight_area_t area{};
                ASSERT_EQ(dvdnav_get_highlight_area(pci, int32_t(b + 1), mode, &area), DVDNAV_STATUS_OK);
                EXPECT_EQ(QRect(QPoint(int(area.sx), int(area.sy)), QPoint(int(area.ex), int(area.ey))), r);
                const uint32_t index = mode ? dvd::kMenuActionIndex : dvd::kMenuSelectIndex;
                EXPECT_EQ((area.palette >> 20) & 0xF, index) << "mode " << mode; // the button's pixels
                EXPECT_EQ((area.palette >> 4) & 0xF, 0xFu);
                EXPECT_EQ(area.palette & 0xF, 0u); // around them: clear
            }
        }

        // The arrow keys and the press.
        ASSERT_EQ(dvdnav_button_select(viewer.Nav(), pci, int32_t(pressed + 1)), DVDNAV_STATUS_OK);
        int32_t current = 0;
        ASSERT_EQ(dvdnav_get_current_highlight(viewer.Nav(), &current), DVDNAV_STATUS_OK);
        EXPECT_EQ(current, int32_t(pressed + 1));
        ASSERT_EQ(dvdnav_button_activate(viewer.Nav(), pci), DVDNAV_STATUS_OK);
        viewer.Play(1);
        ASSERT_FALSE(viewer.trace.empty());
        EXPECT_EQ(viewer.trace.back(), PlaceOf(*nav, nav->Follow(buttons[pressed].action, buttons[pressed].target)));
    }

    // The menu's palette holds the colours the highlight names.
    dvd_reader_t* reader = DVDOpen(QFile::encodeName(disc.videoTs).constData());
    ASSERT_NE(reader, nullptr);
    std::unique_ptr<dvd_reader_t, discfolder::DvdReaderCloser> readerOwner(reader);
    std::unique_ptr<ifo_handle_t, discfolder::IfoCloser> vmg(ifoOpen(reader, 0));
    ASSERT_TRUE(vmg && vmg->pgci_ut && vmg->pgci_ut->nr_of_lus > 0);
    const pgc_t* pgc = vmg->pgci_ut->lu[0].pgcit->pgci_srp[0].pgc;
    const std::array<uint32_t, 16> palette = dvd::MenuPalette(kSelect, kAction);
    EXPECT_EQ(pgc->palette[dvd::kMenuSelectIndex], palette[dvd::kMenuSelectIndex]);
    EXPECT_EQ(pgc->palette[dvd::kMenuActionIndex], palette[dvd::kMenuActionIndex]);
}

TEST_F(MenuDiscTest, ArrowKeysMoveBetweenTheButtonsOnTheDisc)
{
    ASSERT_NO_FATAL_FAILURE(Write({{{1, 1, 1}}, {false}}));
    // The chapter page of the one group: three albums.
    int chapterPage = -1;
    for (int k = 0; k < nav->GetPageCount(); ++k)
        if (nav->GetPage(k)->GetKind() == CProjMenuPage::ChapterPage && nav->GetButtons(k).size() >= 3)
            chapterPage = k;
    ASSERT_GE(chapterPage, 0);
    discfolder::Viewer viewer(disc.videoTs);
    ASSERT_EQ(viewer.Play(), discfolder::Viewer::Ending::kStill);
    pci_t* pci = dvdnav_get_current_nav_pci(viewer.Nav());
    // Go to the chapter page as its button on the main page does.
    const std::vector<CMenuNavigation::Button> mainButtons = nav->GetButtons(0);
    for (size_t b = 0; b < mainButtons.size(); ++b)
        if (nav->Follow(mainButtons[b].action, mainButtons[b].target).page == chapterPage) {
            ASSERT_EQ(dvdnav_button_select_and_activate(viewer.Nav(), pci, int32_t(b + 1)), DVDNAV_STATUS_OK);
        }
    ASSERT_EQ(viewer.Play(), discfolder::Viewer::Ending::kStill);
    ASSERT_EQ(viewer.trace.back(), "page " + std::to_string(chapterPage));
    pci = dvdnav_get_current_nav_pci(viewer.Nav());
    const size_t count = pci->hli.hl_gi.btn_ns;
    ASSERT_EQ(count, inputs[size_t(chapterPage)].buttons.size());

    // Every key from every button lands where the button's neighbours say, and on a
    // button whose centre lies that way (or stays).
    using Move = dvdnav_status_t (*)(dvdnav_t*, pci_t*);
    const struct {
        const char* name;
        Move move;
        int dx, dy;
    } keys[] = {{"up", dvdnav_upper_button_select, 0, -1},
                {"down", dvdnav_lower_button_select, 0, 1},
                {"left", dvdnav_left_button_select, -1, 0},
                {"right", dvdnav_right_button_select, 1, 0}};
    const auto& rects = inputs[size_t(chapterPage)].buttons;
    int moved = 0;
    for (size_t from = 1; from <= count; ++from)
        for (const auto& key : keys) {
            ASSERT_EQ(dvdnav_button_select(viewer.Nav(), pci, int32_t(from)), DVDNAV_STATUS_OK);
            ASSERT_EQ(key.move(viewer.Nav(), pci), DVDNAV_STATUS_OK);
            int32_t now = 0;
            dvdnav_get_current_highlight(viewer.Nav(), &now);
            ASSERT_GE(now, 1);
            ASSERT_LE(now, int32_t(count));
            if (size_t(now) == from)
                continue;
            ++moved;
            const QPoint a = rects[from - 1].rect.center(), b = rects[size_t(now) - 1].rect.center();
            EXPECT_GT((b.x() - a.x()) * key.dx + (b.y() - a.y()) * key.dy, 0)
                << key.name << " from " << from << " to " << now;
        }
    EXPECT_GT(moved, 0);
}
