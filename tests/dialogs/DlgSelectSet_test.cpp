/*
 * Acts as the user of two modal list dialogs: each test hands a lambda to a ModalAnswer, starts
 * the dialog, and the lambda clicks and selects while the dialog is open. Outcomes are read once
 * the dialog has returned, by walking the chosen items of the set dialog or by asking the video
 * dialog for its file. One test reaches the set dialog by opening a document, so it registers the
 * dialog services first and takes them away at the end.
 */
#include "dialogs/DlgSelectSet.h"
#include "dialogs/DlgVideoSelect.h"

#include "controls/OwnerDrawButton.h"
#include "core/MainDoc.h"
#include "core/Project.h"
#include "dialogs/DialogRegistration.h"
#include "tests/dialogs/DialogTestSupport.h"

#include <QListWidget>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using Chosen = std::vector<QString>;

Chosen Walk(const CSelectSetBase& list)
{
    Chosen chosen;
    // The loop has no step of its own, because GetNextSelected takes pos and must move it on. A
    // zero position ends the walk, so a list without a choice gives an empty vector.
    for (CSelectSetBase::Position pos = list.GetFirstSelected(); pos;) {
        QString text;
        list.GetNextSelected(pos, &text, nullptr);
        chosen.push_back(text);
    }
    return chosen;
}

// Names count from 1 while rows count from 0: {false, true} adds "Album 1" unchosen at row 0 and
// "Album 2" chosen at row 1.
void Fill(CSelectSetBase& list, std::initializer_list<bool> chosen)
{
    int i = 0;
    for (bool c : chosen)
        list.AddItem(QStringLiteral("Album %1").arg(++i), nullptr, c);
}

int RunList(CDlgSelectSet& list, std::function<void(CDlgSelectSet&)> answer)
{
    // The answer has to be in place before DoModal, which does not return until the dialog has
    // closed.
    dlgtest::ModalAnswer<CDlgSelectSet> answering(std::move(answer));
    return list.DoModal();
}

TEST(SelectSet, ACheckListOfChosenItemsTicksSelectAllAndUntickingClearsEveryMark)
{
    CDlgSelectSet list(QStringLiteral("Import"), QStringLiteral("Albums to import"), nullptr, false);
    Fill(list, {true, true, true});
    const int result = RunList(list, [](CDlgSelectSet& box) {
        EXPECT_TRUE(box.GetSelectAll()->isVisible());
        EXPECT_EQ(box.GetSelectAll()->GetCheck(), 1);
        dlgtest::SaveReview(box, QStringLiteral("select-set-check-list"));
        // With all three items chosen the button starts ticked, so this one click unticks it and
        // has to clear the rows as well.
        QTest::mouseClick(box.GetSelectAll(), Qt::LeftButton);
        for (int i = 0; i < box.GetList()->count(); ++i)
            EXPECT_EQ(box.GetList()->item(i)->checkState(), Qt::Unchecked);
        // One ticked again by hand.
        box.GetList()->item(1)->setCheckState(Qt::Checked);
        box.GetOkButton()->click();
    });
    EXPECT_EQ(result, kIdOk);
    // Row 1 was the one ticked again, and Fill named it "Album 2".
    EXPECT_EQ(Walk(list), (Chosen{QStringLiteral("Album 2")}));
}

TEST(SelectSet, ASingleChoiceWithoutAChosenItemSelectsTheFirstAndOkChoosesIt)
{
    CDlgSelectSet list(QStringLiteral("Albums"), QStringLiteral("Choose the album"), nullptr, true);
    Fill(list, {false, false});
    EXPECT_EQ(list.GetFirstSelected(), 0u); // nothing to walk before the dialog ran
    const int result = RunList(list, [](CDlgSelectSet& box) {
        EXPECT_FALSE(box.GetSelectAll()->isVisible());
        // The lambda never touches the list, so the album chosen by OK can only come from this
        // preselected row.
        EXPECT_EQ(box.GetList()->currentRow(), 0);
        box.GetOkButton()->click();
    });
    EXPECT_EQ(result, kIdOk);
    EXPECT_EQ(Walk(list), (Chosen{QStringLiteral("Album 1")}));
}

TEST(SelectSet, CancelKeepsTheItemsChosenBefore)
{
    for (bool single : {true, false}) {
        CDlgSelectSet list(QStringLiteral("Albums"), QStringLiteral("Choose"), nullptr, single);
        // A single choice gets one chosen item, "Album 2"; the check list gets "Album 2" and
        // "Album 3".
        Fill(list, {false, true, single ? false : true});
        const Chosen before = Walk(list);
        const int result = RunList(list, [](CDlgSelectSet& box) {
            box.GetList()->setCurrentRow(0);
            // The choice has to be changed before Escape, or the test would pass with nothing to
            // undo. Where rows carry check marks, moving the current row is not enough, so row 0
            // is ticked too.
            if (box.GetList()->item(0)->flags() & Qt::ItemIsUserCheckable)
                box.GetList()->item(0)->setCheckState(Qt::Checked);
            QTest::keyClick(&box, Qt::Key_Escape);
        });
        EXPECT_EQ(result, kIdCancel);
        EXPECT_EQ(Walk(list), before) << single;
    }
}

TEST(SelectSet, TheDocumentAsksWhichAlbumToShowThroughTheList)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("three.ovt"));
    {
        CMainDoc writer(false);
        ASSERT_TRUE(writer.OnNewDocument());
        // Adds "Group 2" and "Group 3". The list is later expected to hold three entries, so the
        // new document brings the first one itself.
        for (int i = 1; i < 3; ++i)
            writer.GetProject().AddNewGroup(QStringLiteral("Group %1").arg(i + 1));
        ASSERT_TRUE(writer.OnSaveDocument(path));
    }
    RegisterDialogServices();
    CMainDoc doc(false);
    ASSERT_TRUE(doc.OnNewDocument());
    // Set up before OnOpenDocument, because the dialog comes up inside that call.
    dlgtest::ModalAnswer<CDlgSelectSet> answering([](CDlgSelectSet& box) {
        EXPECT_EQ(box.GetList()->count(), 3);
        box.GetList()->setCurrentRow(2);
        box.GetOkButton()->click();
    });
    ASSERT_TRUE(doc.OnOpenDocument(path));
    // Shows that the question was really asked, and that index 2 was not reached by some other
    // way.
    EXPECT_TRUE(answering.used);
    EXPECT_EQ(doc.GetProject().GetCurrentAlbumIndex(), 2);
    // The services outlast this test, so they are taken away again before another test runs.
    SetDialogServices(nullptr);
}

TEST(VideoSelect, NamesInOrderOkNeedsASelectionCancelChoosesNothing)
{
    const QStringList names{QStringLiteral("trip.mpg"), QStringLiteral("beach.avi"), QStringLiteral("alps.mpg")};
    {
        CDlgVideoSelect dialog;
        dialog.AddNames(names);
        dlgtest::ModalAnswer<CDlgVideoSelect> answering([&](CDlgVideoSelect& box) {
            QStringList shown;
            for (int i = 0; i < box.GetList()->count(); ++i)
                shown << box.GetList()->item(i)->text();
            EXPECT_EQ(shown, names);
            box.GetOkButton()->click(); // nothing selected: the dialog stays
            EXPECT_TRUE(box.isVisible());
            box.GetList()->setCurrentRow(1);
            dlgtest::SaveReview(box, QStringLiteral("video-select"));
            // The same button that left the dialog open a moment ago now accepts, because row 1 is
            // current.
            box.GetOkButton()->click();
        });
        EXPECT_EQ(dialog.exec(), QDialog::Accepted);
        EXPECT_EQ(dialog.GetSelectedFile(), QStringLiteral("beach.avi"));
    }
    CDlgVideoSelect dialog;
    dialog.AddNames(names);
    dlgtest::ModalAnswer<CDlgVideoSelect> answering([](CDlgVideoSelect& box) {
        box.GetList()->setCurrentRow(0);
        // A row is current when Cancel is clicked, so the empty file name below shows that a mere
        // selection is not handed out.
        box.GetCancelButton()->click();
    });
    EXPECT_EQ(dialog.exec(), QDialog::Rejected);
    EXPECT_TRUE(dialog.GetSelectedFile().isEmpty());
}

} // namespace
