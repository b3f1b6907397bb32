// The video wizard as a person opens it from the main window's Album menu: an AVI file
// chosen in the save box turns the format shown under More options into the AVI it will
// write, and the codec box that Finish then opens shows every codec whole.
#include "AppTestSupport.h"
#include "app/MainView.h"
#include "app/PanelMain.h"
#include "app/PanelMainThumb.h"
#include "app/PanelMgr.h"
#include "controls/CtrlComboBox.h"
#include "controls/CtrlEdit.h"
#include "controls/FileDialogs.h"
#include "controls/OwnerDrawButton.h"
#include "dialogs/CodecChooserDlg.h"
#include "dialogs/DlgRenderFmt.h"
#include "dialogs/DlgRenderVid.h"
#include "tests/dialogs/DialogTestSupport.h"
#include "util/UiText.h"

#include <QFileDialog>
#include <QListWidget>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

constexpr int kCmdExport = 32964;

// Starts the program and puts the fixture's own codec chooser in place for the length of a test.
class VideoWizard : public apptest::ProgramTest {
protected:
    void SetUp() override
    {
        InstallWindows();
        ASSERT_NO_FATAL_FAILURE(StartProgram());
        m_previousChooser = mcl::GetCodecChooser();
        mcl::SetCodecChooser(&m_chooser); // as the program installs it
    }
    void TearDown() override
    {
        // The installed pointer refers to a member of this fixture, so the earlier chooser is put
        // back before that member is destroyed.
        mcl::SetCodecChooser(m_previousChooser);
        apptest::ProgramTest::TearDown();
    }

    CCodecChooser m_chooser;
    mcl::ICodecChooser* m_previousChooser = nullptr;
};

QStringList Entries(const CCtrlComboBox& list)
{
    QStringList entries;
    for (int i = 0; i < list.count(); ++i)
        entries.push_back(list.itemText(i));
    return entries;
}

} // namespace

TEST_F(VideoWizard, AnAviFileShowsTheAviFormatAndEveryCodecWhole)
{
    QTemporaryDir dir;
    CPanelMain* panel = app->GetMainView()->GetPanelMgr()->GetMainPanel();
    panel->GetThumbView()->DropFiles({apptest::MakePicture(dir, QStringLiteral("beach.png"), QColor(0x3a, 0x8f, 0xd0)),
                                      apptest::MakePicture(dir, QStringLiteral("forest.png"), QColor(0x3b, 0x9a, 0x4b))});
    ASSERT_EQ(panel->GetThumbView()->GetItemCount(), 2);

    // The nested lambdas below fill these while the boxes are open, and the checks follow once
    // both are closed. The row count and the scroll bar flag start at values that fail, so a codec
    // box that never opened cannot pass.
    QStringList mpegKinds, aviKinds, codecs;
    QString shownPath;
    int codecRowsOutside = -1;
    bool codecScrollBar = true;
    dlgtest::ModalAnswer<CDlgRenderVid> wizardAnswer([&](CDlgRenderVid& wizard) {
        CDlgRenderVidOut* page = wizard.GetOutputPage();
        // The cast is unchecked, so the format page must be of this class. The pointer is used
        // again after the AVI file is chosen, which relies on the page staying the same object
        // while its list changes.
        auto* format = static_cast<CDlgRenderMpgAvi*>(page->GetFormatPage());
        QTest::mouseClick(page->GetMoreButton(), Qt::LeftButton, Qt::NoModifier, QPoint(20, 10));
        // Read before a file is chosen, to have the MPEG entries for comparison.
        mpegKinds = Entries(*format->GetKindList());
        // "AVI Video" chosen in the save box, a name typed without its extension.
        const controls::FileDialogExec previous = controls::SetFileDialogExec([&](QFileDialog& box) {
            // The AVI filter is expected second in the list; value(1) yields an empty string if
            // there is no such entry.
            box.selectNameFilter(box.nameFilters().value(1));
            box.selectFile(dir.filePath(QStringLiteral("Holiday")));
            return int(QDialog::Accepted);
        });
        page->GetBrowseButton()->click();
        // Put back at once, because the replacement refers to local variables of this test.
        controls::SetFileDialogExec(previous);
        shownPath = page->GetPathField()->text();
        aviKinds = Entries(*format->GetKindList());
        QTest::qWait(80);
        dlgtest::SaveReview(wizard, QStringLiteral("render-wizard-avi-more"));

        // Prepared before Finish is clicked, as the codec box opens during that click.
        dlgtest::ModalAnswer<CCodecChooserDlg> codecAnswer([&](CCodecChooserDlg& box) {
            QListWidget* list = box.List();
            codecScrollBar = list->verticalScrollBar()->isVisible() || list->horizontalScrollBar()->isVisible();
            codecRowsOutside = 0;
            for (int row = 0; row < list->count(); ++row) {
                codecs.push_back(list->item(row)->text());
                // The whole row rectangle has to lie in the viewport, so a row cut off by a single
                // pixel counts as outside.
                if (!list->viewport()->rect().contains(list->visualItemRect(list->item(row))))
                    ++codecRowsOutside;
            }
            dlgtest::SaveReview(box, QStringLiteral("video-codec-box"));
            box.reject(); // no codec: the wizard stays as it was
        });
        wizard.GetButton(CDlgWizard::kIdFinish)->click();
        EXPECT_TRUE(codecAnswer.used);
        EXPECT_FALSE(wizard.IsRendering());
        // Closes the wizard, which is still open after the rejected codec box, so that Choose can
        // return.
        wizard.GetButton(CDlgWizard::kIdCancel)->click();
    });
    ASSERT_NO_FATAL_FAILURE(Choose(kCmdExport));
    ASSERT_TRUE(wizardAnswer.used);

    EXPECT_EQ(shownPath, dir.filePath(QStringLiteral("Holiday.avi")));
    EXPECT_EQ(mpegKinds.join(QLatin1Char('|')).toStdString(), "DVD|Super Video CD|Video CD|Custom");
    EXPECT_EQ(aviKinds.join(QLatin1Char('|')).toStdString(), "AVI, DVD size|AVI, SVCD size|AVI, VCD size|AVI, custom size");
    // An empty list would have no rows outside either, so at least two codecs are required first.
    ASSERT_GE(codecs.size(), 2) << codecs.join(QLatin1Char(',')).toStdString();
    EXPECT_EQ(codecRowsOutside, 0) << codecs.join(QLatin1Char(',')).toStdString();
    EXPECT_FALSE(codecScrollBar);
    // The path was accepted, but with no codec chosen nothing may have been written to it.
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("Holiday.avi"))));
}
