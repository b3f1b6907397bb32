#include "dialogs/DlgPicConfCrop.h"

#include "controls/OwnerDrawButton.h"
#include "core/Album.h"
#include "core/AlbumItem.h"
#include "core/Slide.h"
#include "editors/CtrlPicView.h"
#include "editors/CtrlSlidePreview.h"
#include "tests/dialogs/DialogTestSupport.h"
#include "tests/support/TestSupport.h"
#include "util/Settings.h"

#include <QPainter>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <array>
#include <memory>

namespace {

QString MakePicture(const QTemporaryDir& dir, const QString& name, int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(QColor(40, 120, 200));
    QPainter(&image).fillRect(w / 4, h / 4, w / 2, h / 2, QColor(250, 200, 40));
    const QString path = dir.filePath(name);
    EXPECT_TRUE(image.save(path));
    return path;
}

// A main page that only walks the slides, so that the crop page has one to return to.
class MainPage : public CDlgPicConfPageBase {
public:
    void DataToControls() override {}
    void ControlsToData() override {}
};

std::array<double, 4> CropOf(const CAlbumItem& item)
{
    std::array<double, 4> f{};
    item.GetCrop(&f[0], &f[1], &f[2], &f[3]);
    return f;
}

struct CropPageTest : testing::Test {
    QTemporaryDir dir;
    CAlbum album;
    std::unique_ptr<CDlgWizard> sheet;
    MainPage* main = nullptr;
    CDlgPicConfCrop* crop = nullptr;

    void Open(CSlide* slide)
    {
        sheet = std::make_unique<CDlgWizard>(QStringLiteral("Slide"), nullptr, 1);
        main = static_cast<MainPage*>(sheet->AddPage(std::make_unique<MainPage>()));
        crop = static_cast<CDlgPicConfCrop*>(sheet->AddPage(std::make_unique<CDlgPicConfCrop>()));
        main->SetSlide(slide);
        crop->SetSlide(slide);
        sheet->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet.get()));
        ASSERT_EQ(sheet->GetActiveIndex(), 1);
        ASSERT_FALSE(crop->View()->size().isEmpty());
        // The picture settles at the page's size.
        ASSERT_TRUE(testsupport::WaitFor(
            [this] { return crop->View()->GetPath().isEmpty() || crop->View()->FittedSize() == crop->View()->size(); },
            5000));
    }
};

} // namespace

TEST_F(CropPageTest, AspectResetAndOkReachTheItem)
{
    WriteSettingInt(QStringLiteral("AspRatio"), 0);
    CSlide* slide = album.AddItemSlide(CImage(MakePicture(dir, QStringLiteral("tall.png"), 300, 600)));
    slide->GetMainItem()->SetCrop(0.0, 0.0, 1.0, 1.0);
    slide->m_bkColor = 0x000000FF; // red
    Open(slide);
    EXPECT_FALSE(crop->View()->Picture().isNull());

    // The aspect box on a tall picture keeps the width and shrinks the height to 3/4 of it
    // about the same centre.
    QTest::mouseClick(crop->AspectBox(), Qt::LeftButton);
    const cropgeom::Rect whole = crop->View()->CropRect();
    double f[4];
    crop->View()->GetCrop(&f[0], &f[1], &f[2], &f[3]);
    EXPECT_NEAR(f[0], 0.0, 0.01);
    EXPECT_NEAR(f[1], 0.0, 0.01);
    EXPECT_NEAR(whole.Height(), whole.Width() * 3 / 4, 1);
    ASSERT_TRUE(dlgtest::SaveReview(*sheet, QStringLiteral("crop-page")));

    // OK stores the rectangle, shows it in the preview and goes back to the main page.
    QWidget owner;
    CCtrlSlidePreview preview(360, 270);
    ASSERT_TRUE(preview.Create(&owner, QPoint(0, 0), -1, 0, 0, 0));
    ASSERT_TRUE(preview.LoadSlide(slide, false));
    crop->SetPreview(&preview);
    EXPECT_EQ(preview.GrabFrame().pixelColor(5, 5), QColor(255, 0, 0)); // beside the tall picture
    QTest::mouseClick(crop->OkButton(), Qt::LeftButton);
    EXPECT_EQ(sheet->GetActiveIndex(), 0);
    const QColor corner = preview.GrabFrame().pixelColor(5, 5); // the 4:3 crop fills the frame
    EXPECT_NEAR(corner.blue(), 200, 8);
    EXPECT_NEAR(corner.red(), 40, 8);
    const auto stored = CropOf(*slide->GetMainItem());
    EXPECT_NEAR(stored[2], 1.0, 0.01);
    EXPECT_NEAR(stored[3], 0.375, 0.01); // 3/4 of the width, in picture heights

    // Reset writes the whole picture at once, without OK.
    sheet->SetActivePage(1);
    QTest::mouseClick(crop->ResetButton(), Qt::LeftButton);
    EXPECT_EQ(CropOf(*slide->GetMainItem()), (std::array<double, 4>{0, 0, 1, 1}));
    EXPECT_EQ(crop->AspectBox()->GetCheck(), 0);
    EXPECT_EQ(crop->View()->GetAspect(), 0.0);
}

TEST_F(CropPageTest, WideScreenLocksTo16By9AndADragOutsideIsClamped)
{
    WriteSettingInt(QStringLiteral("AspRatio"), 1);
    CSlide* slide = album.AddItemSlide(CImage(MakePicture(dir, QStringLiteral("wide.png"), 800, 600)));
    slide->GetMainItem()->SetCrop(0.0, 0.0, 0.5, 0.5);
    Open(slide);
    QTest::mouseClick(crop->AspectBox(), Qt::LeftButton);
    const QRect r = crop->View()->CropRectInWindow();
    EXPECT_NEAR(static_cast<double>(r.width()) / r.height(), 16.0 / 9.0, 0.02);
    // Drag the bottom-right handle far beyond the picture.
    QPoint at = r.bottomRight() - QPoint(2, 2);
    QTest::mousePress(crop->View(), Qt::LeftButton, {}, at);
    for (int i = 0; i < 5; ++i) {
        at += QPoint(150, 150);
        QTest::mouseMove(crop->View(), at);
    }
    QTest::mouseRelease(crop->View(), Qt::LeftButton, {}, at);
    const cropgeom::Rect c = crop->View()->CropRect();
    const QSize pic = crop->View()->Picture().size();
    EXPECT_LE(c.right, pic.width());
    EXPECT_LE(c.bottom, pic.height());
    EXPECT_TRUE(c.right == pic.width() || c.bottom == pic.height());
    EXPECT_NEAR(static_cast<double>(c.Width()) / c.Height(), 16.0 / 9.0, 0.02);
    // Closing the sheet stores the rectangle drawn.
    crop->ControlsToData();
    const auto stored = CropOf(*slide->GetMainItem());
    EXPECT_NEAR(stored[2] * 800 / (stored[3] * 600), 16.0 / 9.0, 0.03);
    WriteSettingInt(QStringLiteral("AspRatio"), 0);
}

TEST_F(CropPageTest, EverySlideBringsItsOwnRectangle)
{
    // Two slides of the same file with different crops: walking to the next one shows its
    // rectangle, and storing on the way back leaves each slide its own.
    const QString path = MakePicture(dir, QStringLiteral("same.png"), 400, 300);
    CSlide* first = album.AddItemSlide(CImage(path));
    CSlide* second = album.AddItemSlide(CImage(path));
    first->GetMainItem()->SetCrop(-0.25, -0.25, 0.5, 0.5);
    second->GetMainItem()->SetCrop(0.25, 0.25, 0.5, 0.5);
    Open(first);
    const cropgeom::Rect firstRect = crop->View()->CropRect();
    crop->OnWizardNext();
    EXPECT_EQ(crop->GetSlide(), second);
    EXPECT_FALSE(crop->View()->CropRect() == firstRect);
    crop->OnWizardBack();
    EXPECT_EQ(CropOf(*second->GetMainItem())[0], 0.25);
    EXPECT_EQ(CropOf(*first->GetMainItem())[0], -0.25);
}

TEST_F(CropPageTest, ASlideWithoutPicturesShowsTheTextAndOkOnlySwitches)
{
    CSlide* slide = album.AddSlide(CSlide());
    Open(slide);
    EXPECT_TRUE(crop->View()->GetPath().isEmpty());
    EXPECT_EQ(crop->GetItem(), nullptr);
    QTest::mouseClick(crop->OkButton(), Qt::LeftButton);
    EXPECT_EQ(sheet->GetActiveIndex(), 0);
}
