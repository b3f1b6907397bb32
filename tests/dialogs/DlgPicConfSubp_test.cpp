// The subtitle tab: the slide's subtitle edited in place, copied whole to another slide, and
// the editor following the sheet to the next slide.
#include "dialogs/DlgPicConfSubp.h"

#include "controls/CtrlComboBox.h"
#include "core/Album.h"
#include "core/Slide.h"
#include "editors/CtrlTxtEdit.h"

#include <QPlainTextEdit>
#include <QTest>
#include <QTextCursor>

#include <gtest/gtest.h>

namespace {

TEST(SubtitlePage, EditsInPlaceAndCopiesTextAndStyle)
{
    CAlbum album;
    for (int i = 0; i < 3; ++i) {
        CSlide slide;
        slide.GetSubtitle().SetText(QStringLiteral("Subtitle %1").arg(i));
        album.AddSlide(slide);
    }
    CDlgPicConfPage_Subp page;
    page.resize(500, 200);
    page.show();
    page.SetSlide(album.GetSlide(0));
    EXPECT_EQ(page.GetSubtitle(nullptr), &album.GetSlide(0)->GetSubtitle());
    EXPECT_EQ(page.Editor()->Edit()->toPlainText(), QStringLiteral("Subtitle 0"));
    page.Editor()->Edit()->moveCursor(QTextCursor::End);
    QTest::keyClicks(page.Editor()->Edit(), QStringLiteral("!"));
    page.Editor()->OnCommand(CCtrlTxtEdit::kCmdBold);
    page.Editor()->Action(CCtrlTxtEdit::kCmdItalic)->trigger();
    CSlide::CSubtitle& own = album.GetSlide(0)->GetSubtitle();
    EXPECT_EQ(own.GetText(), QStringLiteral("Subtitle 0!"));
    EXPECT_TRUE(own.GetStyle() & SsItalic);
    own.SetSize(36);

    page.ApplyToSlide(nullptr); // nothing to commit: the editor wrote in place
    page.ApplyToSlide(album.GetSlide(2));
    const CSlide::CSubtitle& copy = album.GetSlide(2)->GetSubtitle();
    EXPECT_EQ(copy.GetText(), QStringLiteral("Subtitle 0!"));
    EXPECT_EQ(copy.GetStyleKey(), own.GetStyleKey());
    EXPECT_EQ(album.GetSlide(1)->GetSubtitle().GetText(), QStringLiteral("Subtitle 1"));

    // The sheet moves on: the editor shows that slide's subtitle and edits it.
    page.SetSlide(album.GetSlide(1));
    EXPECT_EQ(page.Editor()->Edit()->toPlainText(), QStringLiteral("Subtitle 1"));
    page.Editor()->Edit()->moveCursor(QTextCursor::End);
    QTest::keyClicks(page.Editor()->Edit(), QStringLiteral("?"));
    EXPECT_EQ(album.GetSlide(1)->GetSubtitle().GetText(), QStringLiteral("Subtitle 1?"));
    EXPECT_EQ(own.GetText(), QStringLiteral("Subtitle 0!"));
    page.SetSlide(nullptr);
    EXPECT_EQ(page.GetSubtitle(nullptr), nullptr);
    EXPECT_TRUE(page.Editor()->Edit()->toPlainText().isEmpty());
}

} // namespace
