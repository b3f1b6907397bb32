/*
 * Checks a tab panel that keeps two numberings apart: a page's index, which stays with the page
 * while it is hidden, and a tab's position in the strip, which counts the visible pages. Fixture
 * builds a shown dialog with a panel and its pages; the tests drive the panel by code or by a
 * mouse click, then compare the strip's titles, the active index and the page widget really
 * visible. Many expectations build on earlier steps of the same test, so the order of the calls
 * matters.
 */
#include "controls/CtrlTabPanel.h"
#include "tests/controls/QStringPrint.h"
#include "tests/controls/ReviewPictures.h"

#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <memory>

namespace {

// A page whose flag shown is what the panel learns through IsPageShown; a test changes the flag
// and then calls UpdatePageVisibility to have it taken up.
class Page : public CCtrlTabPanelPg {
public:
    Page(const QString& title, QWidget* panel) : CCtrlTabPanelPg(panel), m_title(title)
    {
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(new QLabel(QStringLiteral("Page ") + title));
    }
    QString GetTitle() const override { return m_title; }
    bool IsPageShown() override { return shown; }
    bool shown = true;

private:
    QString m_title;
};

struct Fixture {
    std::unique_ptr<QWidget> dialog = std::make_unique<QWidget>();
    CCtrlTabPanel* panel;
    std::vector<Page*> pages;
    // There are five titles, so count may be 0 to 5. Panel and pages belong to their Qt parents
    // and go with dialog; the raw pointers own nothing.
    explicit Fixture(int count)
    {
        dialog->resize(340, 220);
        panel = new CCtrlTabPanel(CCtrlTabBtm::TbsAutoHideButtons, dialog.get());
        panel->setGeometry(10, 10, 320, 200);
        const QStringList titles{"Picture", "Text", "Sound", "Motion", "Extra"};
        for (int i = 0; i < count; ++i) {
            pages.push_back(new Page(titles[i], panel));
            EXPECT_EQ(panel->AddPage(i, pages.back()), i);
        }
        // isVisible is true only when the ancestors are shown too, so ShownPage needs the dialog
        // shown first.
        dialog->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
    }
    QStringList Tabs() const
    {
        QStringList titles;
        for (int t = 0; t < panel->GetTabCount(); ++t)
            titles << panel->Strip()->GetItem(t)->title;
        return titles;
    }
    // The one page shown.
    int ShownPage() const
    {
        // Gives -1 when no page is visible and -2 when several are: with pages 0 and 2 visible,
        // shown goes from -1 to 0 to -2.
        int shown = -1;
        for (int i = 0; i < int(pages.size()); ++i)
            if (pages[std::size_t(i)]->isVisible())
                shown = shown == -1 ? i : -2;
        return shown;
    }
};

} // namespace

TEST(CtrlTabPanel, HidingTheActivePageSelectsItsNeighbour)
{
    struct Case {
        int active;
        int next;
    };
    // Of pages 0 to 3, hiding 1 passes the selection to 2 on its right; 3 has no right neighbour,
    // so 2 on its left takes over.
    for (const Case c : {Case{1, 2}, Case{3, 2}}) {
        SCOPED_TRACE(c.active);
        Fixture f(4);
        QSignalSpy changed(f.panel, &CCtrlTabPanel::SelChange);
        f.panel->SetActivePage(c.active);
        EXPECT_EQ(f.ShownPage(), c.active);
        f.pages[std::size_t(c.active)]->shown = false;
        f.panel->UpdatePageVisibility();
        EXPECT_EQ(f.panel->GetActivePage(), c.next);
        EXPECT_EQ(f.ShownPage(), c.next);
        // The one signal comes from the hiding: SetActivePage ran with the spy already connected
        // and added none.
        EXPECT_EQ(changed.count(), 1);
        f.panel->UpdatePageVisibility();
        EXPECT_EQ(changed.count(), 1) << "nothing changed the second time";
        EXPECT_EQ(f.panel->GetTabCount(), 3);
    }
}

TEST(CtrlTabPanel, HiddenPagesKeepTheirIndexAndComeBackInPlace)
{
    Fixture f(4);
    QSignalSpy changed(f.panel, &CCtrlTabPanel::SelChange);
    // the tab of page 1 is renamed in the strip before it is hidden
    CCtrlTabBtm* strip = f.panel->Strip();
    strip->SetStyle(strip->GetStyle() | CCtrlTabBtm::TbsRename);
    f.panel->SetActivePage(1);
    ASSERT_EQ(strip->BeginRename(1, false), 0);
    strip->RenameEdit()->setText(QStringLiteral("Words"));
    QTest::keyClick(strip->RenameEdit(), Qt::Key_Return);
    ASSERT_EQ(strip->GetItem(1)->title, QStringLiteral("Words"));
    f.panel->SetActivePage(3);
    // The second argument means hide: true takes the tab of page 1 away, false brings it back.
    f.panel->ShowPage(1, true);
    EXPECT_EQ(changed.count(), 0) << "hiding another page sends nothing";
    EXPECT_EQ(f.panel->GetActivePage(), 3);
    EXPECT_EQ(f.Tabs(), (QStringList{"Picture", "Sound", "Motion"}));

    // index mapping with page 1 hidden
    EXPECT_EQ(f.panel->PageToTab(1), -1);
    // Pages 0, 2 and 3 now sit on tabs 0, 1 and 2, so tab 3 does not exist and maps to -1.
    EXPECT_EQ(f.panel->PageToTab(2), 1);
    EXPECT_EQ(f.panel->TabToPage(1), 2);
    EXPECT_EQ(f.panel->TabToPage(3), -1);
    f.panel->Strip()->SetCurSel(1, false);
    EXPECT_EQ(f.panel->GetActivePage(), 2);
    EXPECT_EQ(f.panel->GetPage(1), f.pages[1]);
    EXPECT_EQ(f.panel->GetPageObject(2), f.pages[2]);
    EXPECT_EQ(f.panel->GetPage(4), nullptr);
    f.panel->SetActivePage(1);
    EXPECT_EQ(f.panel->GetActivePage(), 2) << "a hidden page cannot be made active";

    // the tab comes back between its neighbours with its first title, the selection kept
    f.panel->SetActivePage(3);
    f.panel->ShowPage(1, false);
    EXPECT_EQ(f.Tabs(), (QStringList{"Picture", "Text", "Sound", "Motion"}));
    EXPECT_EQ(f.panel->GetActivePage(), 3);
    EXPECT_FALSE(f.pages[1]->isVisible()) << "a page shows only when its tab is selected";
    EXPECT_EQ(changed.count(), 0);

    // a page inserted while another is hidden lands at its logical place
    f.panel->ShowPage(0, true);
    auto* extra = new Page(QStringLiteral("Extra"), f.panel);
    // Page 0 is hidden, so the new page gets index 2 but lands on tab 1, right after Text.
    EXPECT_EQ(f.panel->AddPage(2, extra), 2);
    EXPECT_EQ(f.Tabs(), (QStringList{"Text", "Extra", "Sound", "Motion"}));
    EXPECT_EQ(f.panel->GetPage(2), extra);
    EXPECT_EQ(f.panel->GetPage(0), f.pages[0]);
    // The active page Motion had index 3; the insertion ahead of it makes that 4.
    EXPECT_EQ(f.panel->GetActivePage(), 4);
    EXPECT_EQ(f.panel->InsertPage(9, QStringLiteral("Far"), nullptr), CCtrlTabBtm::ErrRange);
    EXPECT_EQ(f.panel->InsertPage(0, QString(30, QLatin1Char('x')), nullptr), CCtrlTabBtm::ErrTitleLength);
    EXPECT_EQ(f.panel->GetPageCount(), 5);
}

TEST(CtrlTabPanel, ClickingATabShowsItsPageAndNotifies)
{
    Fixture f(3);
    f.panel->SetActivePage(0);
    QSignalSpy changed(f.panel, &CCtrlTabPanel::SelChange);
    CCtrlTabBtm* strip = f.panel->Strip();
    QTest::mouseClick(strip, Qt::LeftButton, Qt::NoModifier, strip->GetItem(2)->textRect.ToQRect().center());
    EXPECT_EQ(f.panel->GetActivePage(), 2);
    EXPECT_EQ(f.ShownPage(), 2);
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).toInt(), -1);
    EXPECT_EQ(f.pages[0]->Owner(), f.dialog.get()) << "pages report to the panel's parent";

    // layout: strip along the bottom, pages inset by 6; a zero size leaves both in place
    EXPECT_EQ(strip->geometry(), QRect(6, 200 - 21, 320 - 12, 20));
    // In the 320 by 200 panel the strip starts at y 179 and the pages end at 174. Page 1 is not
    // the active one, so pages out of sight are laid out too.
    EXPECT_EQ(f.pages[1]->geometry(), QRect(6, 6, 320 - 12, 200 - 32));
    review::Save(review::Grab(*f.dialog), QStringLiteral("tabpanel-look"));
    f.panel->resize(320, 0);
    EXPECT_EQ(strip->geometry(), QRect(6, 200 - 21, 320 - 12, 20));
}
