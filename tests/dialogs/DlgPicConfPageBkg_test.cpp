#include "dialogs/DlgPicConfPageBkg.h"

#include "editors/CtrlSlidePreview.h"
#include "controls/CtrlComboBox.h"
#include "core/AlbumItem.h"
#include "controls/CtrlEditMasked.h"
#include "controls/OwnerDrawButton.h"
#include "core/Album.h"
#include "core/ControlServices.h"
#include "core/Slide.h"
#include "dialogs/DlgColorPicker.h"
#include "tests/controls/QStringPrint.h"
#include "tests/dialogs/DialogTestSupport.h"

#include <QPainter>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

using namespace colorpick;

namespace {

// Returns whatever the test has put in answer; an empty list stands for a cancelled choice.
class FakeBrowser : public ISideBarServices {
public:
    QStringList answer;
    QStringList BrowseFiles(const QString&, const QStringList&, const QStringList&) override { return answer; }
};

void Click(QWidget* w)
{
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
}

} // namespace

TEST(DlgPicConfPageBkg, TheChooserWritesTheSlideAndAppliesToOthers)
{
    auto fake = std::make_unique<FakeBrowser>();
    // Ownership passes to the service registry on the next line, so a plain pointer is kept for
    // changing the answer later. It is valid until the services are reset at the end of the test.
    FakeBrowser* browser = fake.get();
    SetSideBarServices(std::move(fake));
    QTemporaryDir dir;
    QImage square(100, 100, QImage::Format_RGB32);
    square.fill(Qt::darkGray);
    ASSERT_TRUE(square.save(dir.filePath(QStringLiteral("square.png"))));
    CAlbum album;
    CSlide* slide = album.AddItemSlide(CImage(dir.filePath(QStringLiteral("square.png"))));
    CSlide* other = album.AddSlide(CSlide());
    // Mode 2 is the picture and mode 0 the colour. All three fields are set so that switching the
    // mode can be seen to leave the other values alone.
    slide->m_bkMode = 2;
    slide->m_bkColor = MakeColorRef(9, 8, 7);
    slide->m_bkPicture = QStringLiteral("/pics/back.jpg");

    QWidget owner;
    CCtrlSlidePreview preview(360, 270);
    ASSERT_TRUE(preview.Create(&owner, QPoint(0, 0), -1, 0, 0, 0));
    CDlgPicConfPage_Bkg page;
    page.SetContext(&preview, nullptr, nullptr, nullptr);
    page.resize(500, 160);
    page.SetSlide(slide);
    preview.LoadSlide(slide, false);
    EXPECT_FALSE(page.GetTitle().isEmpty());
    EXPECT_TRUE(page.IsPageShown());
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    auto* panel = page.Panel();
    EXPECT_EQ(panel->geometry(), page.rect());
    EXPECT_FALSE(panel->IsColourMode());
    EXPECT_EQ(panel->GetFitMode(), 1);
    EXPECT_EQ(panel->GetPath(), QStringLiteral("/pics/back.jpg"));
    QSignalSpy changed(&page, &CDlgPicConfPage_subpg::SlideChanged);

    // A colour from the dialog: the slide gets it and keeps its picture path.
    {
        dlgtest::ModalAnswer<CDlgColorPicker> answer([](CDlgColorPicker& dlg) {
            dlg.HexField()->setFocus();
            // Selecting the whole field first lets the typed digits replace the old value.
            dlg.HexField()->SetSel(0, -1);
            QTest::keyClicks(dlg.HexField(), QStringLiteral("C0FFEE"));
            QTest::mouseClick(dlg.OkButton(), Qt::LeftButton);
        });
        Click(panel->Swatch());
        EXPECT_TRUE(answer.used);
    }
    EXPECT_EQ(slide->m_bkMode, 0);
    EXPECT_EQ(slide->m_bkColor, MakeColorRef(0xC0, 0xFF, 0xEE));
    EXPECT_EQ(slide->m_bkPicture, QStringLiteral("/pics/back.jpg"));
    EXPECT_EQ(changed.count(), 1);
    // The preview shows the colour beside the square picture.
    EXPECT_EQ(preview.GrabFrame().pixelColor(5, 135), QColor(0xC0, 0xFF, 0xEE));

    // Back to the picture: the path is still there, no dialog needed.
    browser->answer.clear();
    Click(panel->PictureChoice());
    EXPECT_EQ(slide->m_bkMode, 2);
    EXPECT_EQ(changed.count(), 2);

    // Applied to another slide: mode, colour and path copied.
    page.ApplyToSlide(other);
    EXPECT_EQ(other->m_bkMode, 2);
    EXPECT_EQ(other->m_bkColor, MakeColorRef(0xC0, 0xFF, 0xEE));
    EXPECT_EQ(other->m_bkPicture, QStringLiteral("/pics/back.jpg"));

    // Moving to a slide loads its values.
    other->m_bkMode = 0;
    page.SetSlide(other);
    page.IsPageShown();
    EXPECT_TRUE(panel->IsColourMode());
    SetSideBarServices(nullptr);
}
