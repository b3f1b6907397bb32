/*
 * Drives a wizard dialog through its pages and checks its buttons, sizes, page data and result
 * codes. Each test builds Wizard objects, whose sheet takes ownership of counting pages while the
 * tests keep plain pointers to read the counters. Button states, sizes and data calls are checked
 * after show(); result codes come from exec(), with a prepared answer that acts on the sheet while
 * exec() waits. Page indices start at 0, the texts on the pages at 1.
 */
#include "dialogs/DlgWizard.h"

#include "controls/CtrlLabel.h"
#include "controls/OwnerDrawButton.h"
#include "tests/dialogs/DialogTestSupport.h"

#include <QTest>
#include <gtest/gtest.h>

#include <memory>

namespace {

// A page that shows one text and counts the data moves.
class CountingPage : public CDlgWizardPage {
public:
    explicit CountingPage(const QString& text)
        : m_label(new CCtrlLabel(this))
    {
        m_label->SetText(text);
        m_label->SetBkColor(Qt::white);
        m_label->setGeometry(70, 100, 400, 30);
    }
    void DataToControls() override { ++shown; }
    void ControlsToData() override { ++taken; }
    // A result of -1 keeps the wizard on this page, while 0 lets Next go on to the following one.
    int OnWizardNext() override { return stayOnNext ? -1 : 0; }

    int shown = 0;
    int taken = 0;
    bool stayOnNext = false;

private:
    CCtrlLabel* m_label;
};

struct Wizard {
    explicit Wizard(int pages, int start = 0)
        : sheet(QStringLiteral("Make a Video"), nullptr, start)
    {
        // AddPage takes over the page; the cast holds because only CountingPage objects go in. The
        // pointers in page are valid only as long as sheet lives.
        for (int i = 0; i < pages; ++i)
            page.push_back(static_cast<CountingPage*>(
                sheet.AddPage(std::make_unique<CountingPage>(QStringLiteral("Page %1").arg(i + 1)))));
    }
    CCtrlBtnMac* Button(int id) const { return sheet.GetButton(id); }

    CDlgWizard sheet;
    std::vector<CountingPage*> page;
};

} // namespace

TEST(DlgWizard, ButtonsFollowThePagePlace)
{
    struct Case {
        int pages;
        int active;
        bool backShown, backEnabled, nextShown, nextEnabled, finishShown;
    };
    // Back is hidden only with a single page; on the first of two pages it is visible but
    // disabled. Finish takes over from Next on the last page, so {2, 1} expects Finish and no
    // Next.
    const Case cases[] = {
        {1, 0, false, false, false, false, true},
        {2, 0, true, false, true, true, false},
        {2, 1, true, true, false, false, true},
        {3, 1, true, true, true, true, false},
        {3, 2, true, true, false, false, true},
    };
    for (const Case& c : cases) {
        Wizard w(c.pages);
        w.sheet.show();
        ASSERT_TRUE(w.sheet.SetActivePage(c.active));
        // Page titles never replace the sheet's caption.
        w.sheet.setWindowTitle(QStringLiteral("something else"));
        // Selecting the page that is already active must still put the sheet's own caption back
        // over the title set just before.
        ASSERT_TRUE(w.sheet.SetActivePage(c.active));
        const auto where = testing::Message() << c.pages << " pages, page " << c.active;
        EXPECT_EQ(w.sheet.windowTitle(), QStringLiteral("Make a Video")) << where;
        EXPECT_EQ(!w.Button(CDlgWizard::kIdBack)->isHidden(), c.backShown) << where;
        EXPECT_EQ(w.Button(CDlgWizard::kIdBack)->isEnabled(), c.backEnabled) << where;
        EXPECT_EQ(!w.Button(CDlgWizard::kIdNext)->isHidden(), c.nextShown) << where;
        // The enabled state of a hidden Next does not matter, so nextEnabled is not compared in
        // rows where nextShown is false.
        if (c.nextShown) {
            EXPECT_EQ(w.Button(CDlgWizard::kIdNext)->isEnabled(), c.nextEnabled) << where;
        }
        EXPECT_EQ(!w.Button(CDlgWizard::kIdFinish)->isHidden(), c.finishShown) << where;
        EXPECT_FALSE(w.Button(CDlgWizard::kIdCancel)->isHidden()) << where;
        if (c.pages == 3 && c.active == 1)
            dlgtest::SaveReview(w.sheet, QStringLiteral("wizard-middle-page"));
    }
}

TEST(DlgWizard, FixedSizeOnlyShrinksAndAnchorsTheButtons)
{
    Wizard natural(2);
    natural.sheet.show();
    const QSize full = natural.sheet.size();
    ASSERT_EQ(full, natural.sheet.NaturalSize());
    // The shrink checks below need a natural size above 744 by 630; otherwise there would be
    // nothing to cut, so the test stops here.
    ASSERT_GT(full.width(), 744);
    ASSERT_GT(full.height(), 630);

    Wizard shrunk(2);
    shrunk.sheet.SetFixedSize(744, 630);
    shrunk.sheet.show();
    EXPECT_EQ(shrunk.sheet.size(), QSize(744, 630));
    // Buttons keep their distance to the bottom-right corner; the page loses the difference.
    const QPoint dx(744 - full.width(), 630 - full.height());
    // dx is negative in both directions: a natural size of 800 by 700 would give (-56, -70), so
    // the buttons move left and up by that much and the page area shrinks by the same amounts.
    EXPECT_EQ(shrunk.Button(CDlgWizard::kIdCancel)->pos(), natural.Button(CDlgWizard::kIdCancel)->pos() + dx);
    EXPECT_EQ(shrunk.Button(CDlgWizard::kIdBack)->pos(), natural.Button(CDlgWizard::kIdBack)->pos() + dx);
    EXPECT_EQ(shrunk.sheet.GetPageRect().size(), natural.sheet.GetPageRect().size() + QSize(dx.x(), dx.y()));
    EXPECT_EQ(shrunk.page[0]->geometry(), shrunk.sheet.GetPageRect());
    shrunk.sheet.SetActivePage(1);
    EXPECT_EQ(shrunk.page[1]->geometry(), shrunk.sheet.GetPageRect());

    Wizard larger(2);
    // A request above the natural size has no effect in either direction.
    larger.sheet.SetFixedSize(2000, 2000);
    larger.sheet.show();
    EXPECT_EQ(larger.sheet.size(), full);
    EXPECT_EQ(larger.page[0]->geometry(), natural.sheet.GetPageRect());

    Wizard narrow(2);
    // Zero leaves that dimension at its natural value, so only the width shrinks.
    narrow.sheet.SetFixedSize(700, 0);
    narrow.sheet.show();
    EXPECT_EQ(narrow.sheet.size(), QSize(700, full.height()));
}

TEST(DlgWizard, PagesShowTheirDataOnceAndMoveOnlyWhenAllowed)
{
    Wizard w(3, 1);
    w.sheet.show();
    EXPECT_EQ(w.sheet.GetActiveIndex(), 1) << "the start page comes first";
    EXPECT_EQ(w.page[0]->shown, 0) << "pages are set up when first shown";
    EXPECT_EQ(w.page[1]->shown, 1);

    QTest::mouseClick(w.Button(CDlgWizard::kIdBack), Qt::LeftButton);
    EXPECT_EQ(w.sheet.GetActiveIndex(), 0);
    EXPECT_EQ(w.page[0]->shown, 1);
    EXPECT_TRUE(w.page[1]->isHidden());

    QTest::mouseClick(w.Button(CDlgWizard::kIdNext), Qt::LeftButton);
    EXPECT_EQ(w.sheet.GetActiveIndex(), 1);
    EXPECT_EQ(w.page[1]->shown, 1) << "a page shows its data when its window is made, not on each visit";

    w.page[1]->stayOnNext = true;
    QTest::mouseClick(w.Button(CDlgWizard::kIdNext), Qt::LeftButton);
    EXPECT_EQ(w.sheet.GetActiveIndex(), 1);
    // With three pages the last index is 2, so 3 is refused and the active page stays as it was.
    EXPECT_FALSE(w.sheet.SetActivePage(3));
    EXPECT_EQ(w.sheet.GetActiveIndex(), 1);
}

TEST(DlgWizard, EscapeCancelsAndEnterPressesFinish)
{
    {
        Wizard w(2);
        // The answer has to be set up before exec(), which does not return until the sheet is
        // closed.
        dlgtest::ModalAnswer<CDlgWizard> answering([](CDlgWizard& sheet) { QTest::keyClick(&sheet, Qt::Key_Escape); });
        EXPECT_EQ(w.sheet.exec(), CDlgWizard::kIdCancel);
    }
    {
        // Enter on the first page presses Next, on the last page Finish.
        Wizard w(2);
        dlgtest::ModalAnswer<CDlgWizard> answering([](CDlgWizard& sheet) {
            QTest::keyClick(&sheet, Qt::Key_Return);
            EXPECT_EQ(sheet.GetActiveIndex(), 1);
            QTest::keyClick(&sheet, Qt::Key_Return);
        });
        EXPECT_EQ(w.sheet.exec(), CDlgWizard::kIdFinish);
    }
    {
        Wizard w(1);
        // Closing the window has to give the same result as Escape.
        dlgtest::ModalAnswer<CDlgWizard> answering([](CDlgWizard& sheet) { sheet.close(); });
        EXPECT_EQ(w.sheet.exec(), CDlgWizard::kIdCancel);
    }
}
