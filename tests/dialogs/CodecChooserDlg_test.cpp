/*
 * Lists the AVI video codecs, then tests the chooser dialog twice: directly through its widgets,
 * and through CCodecChooser, whose modal call is answered by a queued timer.
 */
#include "dialogs/CodecChooserDlg.h"
#include "output/Mcl.h"

#include <QApplication>
#include <QListWidget>
#include <QSpinBox>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

TEST(AviCodecs, ChooserDialogListsAndReturnsTheChoice)
{
    mcl::CodecList* list = mcl::MclCodecsVideoCreate(mcl::kFormatAvi, 320, 240, 24);
    std::vector<mcl::CodecInfo> codecs(static_cast<size_t>(mcl::MclCodecsGetCount(list)));
    for (size_t i = 0; i < codecs.size(); ++i)
        mcl::MclCodecsGetInfo(list, &codecs[i], static_cast<int>(i));
    mcl::MclCodecsFree(list);
    // The test selects entry 1 and then moves to row 0, so it needs two codecs.
    ASSERT_GE(codecs.size(), 2u);
    {
        CCodecChooserDlg dlg(true, codecs, codecs[1].id, 0);
        EXPECT_EQ(dlg.List()->count(), static_cast<int>(codecs.size()));
        EXPECT_EQ(dlg.ChosenId(), codecs[1].id);
        dlg.List()->setCurrentRow(0);
        dlg.BitRate()->setValue(900);
        EXPECT_EQ(dlg.ChosenId(), codecs[0].id);
        // The spin box counts in thousands: 900 is returned as 900000.
        EXPECT_EQ(dlg.ChosenBitRate(), 900000);
    }
    // The modal road: accepted with the current choice.
    CCodecChooser chooser;
    uint32_t id = codecs[1].id;
    int rate = 0;
    // Must be queued before Choose, which blocks in the dialog's event loop; that loop fires the
    // timer, and the lambda closes the dialog from inside.
    QTimer::singleShot(0, [] {
        if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
            d->accept();
    });
    EXPECT_TRUE(chooser.Choose(true, codecs, id, rate));
    EXPECT_EQ(id, codecs[1].id);
    EXPECT_GT(rate, 0);
    QTimer::singleShot(0, [] {
        if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
            d->reject();
    });
    EXPECT_FALSE(chooser.Choose(true, codecs, id, rate));
}

} // namespace
