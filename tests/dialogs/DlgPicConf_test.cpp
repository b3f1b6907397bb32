// The slide settings sheet driven as a person would on a three-slide album: walking the
// album with Back and Next, the preview following, the transform tab storing into the slide,
// the apply-to commands, the tab remembered across openings, closing, and a slide whose
// picture is missing.

#include "controls/CtrlBtnMenu.h"
#include "controls/CtrlComboBox.h"
#include "controls/CtrlComboBox.h"
#include "controls/CtrlCommand.h"
#include "controls/CtrlEdit.h"
#include "controls/CtrlEditNumeric.h"
#include "controls/CtrlLabel.h"
#include "controls/CtrlTabPanel.h"
#include "controls/OwnerDrawButton.h"
#include "core/Album.h"
#include "core/AppModelHooks.h"
#include "core/TextCaption.h"
#include "core/Slide.h"
#include "dialogs/DlgPicConf.h"
#include "dialogs/DlgPicConfPage.h"
#include "dialogs/DlgPicConfPanZoom.h"
#include "dialogs/DlgPicConfTimeline.h"
#include "dialogs/DlgPicConfCrop.h"
#include "dialogs/DlgPicConfEff.h"
#include "dialogs/DlgPicConfTrn.h"
#include "dialogs/DlgPicConfTxt.h"
#include "editors/CtrlPanZoom.h"
#include "editors/CtrlPicView.h"
#include "editors/CtrlSlidePreview.h"
#include "editors/CtrlTxtEdit.h"
#include "media/VideoBackends.h"
#include "tests/controls/ReviewPictures.h"
#include "tests/core/ModelTestSupport.h"
#include "tests/support/TestSupport.h"
#include "util/Settings.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPainter>
#include <QTemporaryDir>
#include <QTransform>
#include <QTest>

#include <gtest/gtest.h>

namespace {

const QColor kColours[3] = {QColor(220, 30, 30), QColor(30, 200, 40), QColor(40, 60, 230)};

bool Near(const QColor& a, const QColor& b, int tolerance = 8)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

CDlgPicConfPage& Main(CDlgPicConf& sheet)
{
    return *sheet.GetMainPage();
}

// Makes every tab that shows the active one in turn, then calls visit with its index.
template <class Visit>
void ForEachShownTab(CDlgPicConfPage& main, Visit visit)
{
    for (int tab = 0; tab < static_cast<int>(main.GetSubPages().size()); ++tab) {
        if (main.GetTabPanel()->IsPageHidden(tab))
            continue;
        main.GetTabPanel()->SetActivePage(tab);
        main.OnTabChanged(false);
        QApplication::processEvents();
        visit(tab);
    }
}

// The sub-page of that kind, made the active tab.
template <class Page>
Page* ShowTab(CDlgPicConf& sheet)
{
    CDlgPicConfPage& main = Main(sheet);
    const auto& pages = main.GetSubPages();
    for (int i = 0; i < static_cast<int>(pages.size()); ++i)
        if (auto* page = dynamic_cast<Page*>(pages[std::size_t(i)])) {
            main.GetTabPanel()->SetActivePage(i);
            main.OnTabChanged(false);
            return page;
        }
    return nullptr;
}

// The sheet's typed fields: how to reach one, what to type, and where the slide keeps it.
struct TypedField {
    const char* name;
    std::function<QWidget*(CDlgPicConf&)> field;
    const char* typed;
    std::function<double(const CSlide&)> stored;
    double expected;
};

std::vector<TypedField> TypedFields()
{
    return {
        {"display length",
         [](CDlgPicConf& s) { return ShowTab<CDlgPicConfPage_Eff>(s)->DisplayBox()->lineEdit(); }, "7",
         [](const CSlide& slide) {
             double display = 0.0;
             slide.GetDurations(&display, nullptr, nullptr);
             return display;
         },
         7.0},
        {"transition length",
         [](CDlgPicConf& s) { return ShowTab<CDlgPicConfPage_Eff>(s)->TransitionBox()->lineEdit(); },
         "1.5",
         [](const CSlide& slide) {
             double transition = 0.0;
             slide.GetDurations(nullptr, &transition, nullptr);
             return transition;
         },
         1.5},
        {"zoom",
         [](CDlgPicConf& s) { return ShowTab<CDlgPicConfPage_PanZoom>(s)->Editor()->ZoomField()->Box(); },
         "2", [](const CSlide& slide) { return slide.GetMainItem()->GetKeyframe(0)->zoom; }, 2.0},
        {"position x", [](CDlgPicConf& s) { return ShowTab<CDlgPicConfPage_PanZoom>(s)->Editor()->XBox(); },
         "10", [](const CSlide& slide) { return slide.GetMainItem()->GetKeyframe(0)->x; }, 0.1},
        {"keyframe time",
         [](CDlgPicConf& s) {
             CCtrlPanZoom* editor = ShowTab<CDlgPicConfPage_PanZoom>(s)->Editor();
             editor->OnCommand(CCtrlPanZoom::kCmdInsert); // keyframe 1 in the middle is current
             return editor->Navigator()->TimeBox();
         },
         "1.5",
         [](const CSlide& slide) { return slide.GetMainItem()->GetKeyframe(1)->time * slide.GetTotalDuration(); },
         1.5},
        {"caption x",
         [](CDlgPicConf& s) {
             auto* captions = ShowTab<CDlgPicConfPage_Txt>(s);
             captions->AddCaption();
             captions->SetEditMode(true);
             return captions->XBox();
         },
         "25",
         [](const CSlide& slide) {
             double x = 0.0, y = 0.0;
             slide.GetCaption(0)->GetPosition(&x, &y);
             return x;
         },
         0.25},
    };
}

class SheetTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        InstallAppModelHooks();
        RegisterVideoBackends();
    }

    SheetTest()
    {
        CDlgPicConfPage::ResetLastTab();
        for (int i = 0; i < 3; ++i) {
            QImage picture(160, 120, QImage::Format_RGB32);
            picture.fill(kColours[i]);
            // A white band along the top shows which way the picture is turned.
            for (int y = 0; y < 20; ++y)
                for (int x = 0; x < 160; ++x)
                    picture.setPixelColor(x, y, Qt::white);
            const QString path = dir.filePath(QStringLiteral("picture%1.png").arg(i));
            picture.save(path);
            CSlide slide;
            slide.SetDisplayDuration(4.0);
            slide.SetTransitionDuration(1.0);
            slide.AddItem(CImage(path));
            album.AddSlide(slide);
        }
    }

    // The sheet on the album's slide, shown as the panel shows it.
    std::unique_ptr<CDlgPicConf> Open(int index)
    {
        auto sheet = std::make_unique<CDlgPicConf>();
        sheet->SetSlide(album.GetSlide(index));
        sheet->show();
        QApplication::processEvents();
        return sheet;
    }

    static void Click(CDlgPicConf& sheet, int id) { QTest::mouseClick(sheet.GetButton(id), Qt::LeftButton); }
    static QColor PreviewCentre(CDlgPicConf& sheet)
    {
        const QImage frame = Main(sheet).GetPreview()->GrabFrame();
        return frame.pixelColor(frame.width() / 2, frame.height() / 2);
    }
    // For each typed field: the sheet opened on the first slide, the field reached, its value
    // noted and the text typed; then the step, given the sheet, the field and the value before.
    void TypeInEachField(const std::function<void(CDlgPicConf&, QWidget*, const TypedField&, double)>& step)
    {
        for (const TypedField& r : TypedFields()) {
            auto sheet = Open(0);
            QWidget* field = r.field(*sheet);
            ASSERT_NE(field, nullptr) << r.name;
            const double before = r.stored(*album.GetSlide(0));
            Type(field, QString::fromLatin1(r.typed));
            step(*sheet, field, r, before);
        }
    }
    // Types the text into the field as a person would, replacing what it shows.
    static void Type(QWidget* field, const QString& text)
    {
        field->window()->activateWindow();
        field->setFocus();
        QApplication::processEvents();
        if (auto* edit = qobject_cast<QLineEdit*>(field))
            edit->selectAll();
        QTest::keyClicks(field, text);
    }
    // The preview's frame at the timeline's position.
    static int FrameAt(CDlgPicConf& sheet, int position)
    {
        CDlgPicConfPage& main = Main(sheet);
        const double fraction = main.GetTimeline()->PosToFraction(position);
        return static_cast<int>((main.GetPreview()->GetFrameCount() - 1) * fraction + 0.5);
    }
    static void SaveReview(CDlgPicConf& sheet, const QString& name)
    {
        QApplication::processEvents();
        review::Save(review::Grab(sheet), name, QStringLiteral("dialogs"));
    }

    QTemporaryDir dir;
    CAlbum album;
};

TEST_F(SheetTest, BackAndNextWalkTheAlbumAndThePreviewFollows)
{
    auto sheet = Open(0);
    CCtrlBtnMac* back = sheet->GetButton(CDlgWizard::kIdBack);
    CCtrlBtnMac* next = sheet->GetButton(CDlgWizard::kIdNext);
    EXPECT_EQ(sheet->windowTitle(), QStringLiteral("Slide Settings"));
    EXPECT_EQ(sheet->GetPositionLabel()->GetText(), QStringLiteral("Slide 1 of 3:"));
    EXPECT_EQ(sheet->GetPathBox()->text(), album.GetSlide(0)->GetFilePath());
    EXPECT_FALSE(back->isEnabled());
    EXPECT_TRUE(next->isEnabled());
    EXPECT_TRUE(back->isVisible());
    EXPECT_TRUE(Near(PreviewCentre(*sheet), kColours[0]));
    SaveReview(*sheet, QStringLiteral("sheet_transform"));

    Click(*sheet, CDlgWizard::kIdNext);
    EXPECT_EQ(Main(*sheet).GetSlide(), album.GetSlide(1));
    EXPECT_EQ(sheet->GetPositionLabel()->GetText(), QStringLiteral("Slide 2 of 3:"));
    EXPECT_TRUE(back->isEnabled());
    EXPECT_TRUE(Near(PreviewCentre(*sheet), kColours[1]));
    Click(*sheet, CDlgWizard::kIdNext);
    EXPECT_EQ(Main(*sheet).GetSlide(), album.GetSlide(2));
    EXPECT_FALSE(next->isEnabled());
    EXPECT_TRUE(Near(PreviewCentre(*sheet), kColours[2]));
    Click(*sheet, CDlgWizard::kIdBack);
    EXPECT_EQ(sheet->GetPositionLabel()->GetText(), QStringLiteral("Slide 2 of 3:"));
    EXPECT_EQ(sheet->GetActiveIndex(), 0); // Back and Next never leave the page

    // The band marks the slide after its transition: 1 s of 5.
    const double total = album.GetSlide(1)->GetTotalDuration();
    EXPECT_DOUBLE_EQ(Main(*sheet).GetTimeline()->GetBandStart(), 1.0 / total);
    EXPECT_DOUBLE_EQ(Main(*sheet).GetTimeline()->GetBandLength(), 4.0 / total);

    // Closing (Escape) ends with 1: there is nothing to cancel.
    QTest::keyClick(sheet.get(), Qt::Key_Escape);
    EXPECT_EQ(sheet->result(), CDlgPicConf::kResultClosed);
}

TEST_F(SheetTest, TransformStoresAtOnceAndAppliesToOtherSlides)
{
    auto sheet = Open(1);
    auto* trn = ShowTab<CDlgPicConfPage_Trn>(*sheet);
    ASSERT_NE(trn, nullptr);
    CAlbumItem* item = album.GetSlide(1)->GetMainItem();
    const QImage upright = Main(*sheet).GetPreview()->GrabFrame();

    // Rotation entries as the list reads them, counter-clockwise stored as three quarter turns.
    EXPECT_EQ(trn->RotationBox()->count(), 4);
    EXPECT_EQ(trn->RotationBox()->itemText(2), QStringLiteral("90° counter-clockwise"));
    trn->RotationBox()->setCurrentIndex(2);
    emit trn->RotationBox()->activated(2);
    EXPECT_EQ(item->m_rotation, 3);
    QTest::mouseClick(trn->MirrorH(), Qt::LeftButton);
    EXPECT_EQ(item->m_flipV, 1); // left to right as it shows turned: top to bottom as stored
    trn->FitBox()->setCurrentIndex(1);
    emit trn->FitBox()->activated(1);
    EXPECT_EQ(item->m_fitMode, 1);
    EXPECT_NE(Main(*sheet).GetPreview()->GrabFrame(), upright);
    SaveReview(*sheet, QStringLiteral("sheet_transform_turned"));

    // Shown again from the model.
    ASSERT_TRUE(trn->IsPageShown());
    EXPECT_EQ(trn->RotationBox()->currentIndex(), 2);
    EXPECT_EQ(trn->MirrorH()->GetCheck(), 1);
    // The crop page follows the main page: the crop button is alive.
    EXPECT_TRUE(trn->CropButton()->isEnabled());

    // The album reports no selection: the selection commands change nothing.
    controls::SendCommand(&Main(*sheet), CDlgPicConfPage::kApplyPageSelected);
    EXPECT_EQ(album.GetSlide(0)->GetMainItem()->m_rotation, 0);
    // This page to every slide of the album.
    controls::SendCommand(&Main(*sheet), CDlgPicConfPage::kApplyPageContainer);
    for (int i : {0, 2}) {
        const CAlbumItem* other = album.GetSlide(i)->GetMainItem();
        EXPECT_EQ(other->m_rotation, 3) << i;
        EXPECT_EQ(other->m_flipH, 0) << i;
        EXPECT_EQ(other->m_flipV, 1) << i;
        EXPECT_EQ(other->m_fitMode, 1) << i;
    }
    // Walking on shows the next slide's own (now copied) values.
    Click(*sheet, CDlgWizard::kIdNext);
    EXPECT_EQ(trn->RotationBox()->currentIndex(), 2);
}

TEST_F(SheetTest, KeyframesMarkersAndPreviewMoveTogether)
{
    auto sheet = Open(0);
    CDlgPicConfPage& main = Main(*sheet);
    auto* pz = ShowTab<CDlgPicConfPage_PanZoom>(*sheet);
    ASSERT_NE(pz, nullptr);
    CDlgPicConfTimeline* timeline = main.GetTimeline();
    CAlbumItem* item = album.GetSlide(0)->GetMainItem();
    ASSERT_EQ(item->GetKeyframeCount(), 2);
    EXPECT_TRUE(timeline->AreMarkersEnabled());
    EXPECT_EQ(timeline->GetMarkerCount(), 2);
    EXPECT_EQ(main.GetDragTarget(), CDlgPicConfPage::kDragKeyframe);
    EXPECT_EQ(main.GetPreview()->GetDragMode(), 1);

    // Add a keyframe: the model, the markers and the navigator follow.
    pz->Editor()->OnCommand(CCtrlPanZoom::kCmdInsert);
    QApplication::processEvents();
    ASSERT_EQ(item->GetKeyframeCount(), 3);
    EXPECT_DOUBLE_EQ(item->GetKeyframe(1)->time, 0.5);
    EXPECT_EQ(timeline->GetMarkerCount(), 3);
    EXPECT_EQ(pz->Editor()->Navigator()->GetCurSel(), 1);

    // Move it by dropping its marker at a quarter: stored, and the thumb and preview go there.
    platform::PostMessage(&main, CDlgPicConfPage::kMsgMarkerDropped, 1, 250);
    QApplication::processEvents();
    EXPECT_DOUBLE_EQ(item->GetKeyframe(1)->time, 0.25);
    EXPECT_EQ(timeline->value(), 250);
    const int frames = main.GetPreview()->GetFrameCount();
    EXPECT_EQ(main.GetPreview()->GetCurrentFrame(), static_cast<int>((frames - 1) * 0.25 + 0.5));

    // Zoom the current keyframe out, then drag the picture 36 pixels right and 27 up.
    pz->Editor()->ZoomField()->SetValue(0.5);
    controls::SendCtrlMessage(pz->Editor(), CCtrlPanZoom::kMsgField, CCtrlPanZoom::kIdZoom, 0);
    EXPECT_EQ(item->GetKeyframe(1)->zoom, 0.5);
    const QImage before = main.GetPreview()->GrabFrame();
    CCtrlSlidePreview* preview = main.GetPreview();
    QTest::mousePress(preview, Qt::LeftButton, {}, QPoint(100, 100));
    QTest::mouseMove(preview, QPoint(136, 73));
    QTest::mouseRelease(preview, Qt::LeftButton, {}, QPoint(136, 73));
    QApplication::processEvents();
    EXPECT_NEAR(item->GetKeyframe(1)->x, 36.0 / 360.0, 1e-9);
    EXPECT_NEAR(item->GetKeyframe(1)->y, 27.0 / 270.0, 1e-9);
    EXPECT_NE(main.GetPreview()->GrabFrame(), before);
    SaveReview(*sheet, QStringLiteral("sheet_panzoom"));

    // Apply this page to the album: the same keyframes, times included.
    controls::SendCommand(&main, CDlgPicConfPage::kApplyPageContainer);
    for (int i : {1, 2}) {
        const CAlbumItem* other = album.GetSlide(i)->GetMainItem();
        ASSERT_EQ(other->GetKeyframeCount(), 3) << i;
        EXPECT_DOUBLE_EQ(other->GetKeyframe(1)->time, 0.25);
        EXPECT_DOUBLE_EQ(other->GetKeyframe(1)->x, item->GetKeyframe(1)->x);
    }

    // Two keyframes at one time show one marker.
    item->GetKeyframe(1)->time = 0.0;
    pz->IsPageShown();
    EXPECT_EQ(timeline->GetMarkerCount(), 2);

    // Playing moves the thumb; stopping selects the nearest marker.
    main.OnPlayButton();
    ASSERT_TRUE(main.IsPlaying());
    EXPECT_TRUE(QTest::qWaitFor([&] { return timeline->value() > 0; }, 5000));
    main.OnPlayButton();
    EXPECT_FALSE(main.IsPlaying());
    EXPECT_GE(timeline->GetSelectedMarker(), 0);
}

TEST_F(SheetTest, TabIsRememberedAndSlidesWithoutItemsHideTheTransformTab)
{
    {
        auto sheet = Open(0);
        EXPECT_EQ(CDlgPicConfPage::LastTab(), 0); // the first opening shows the first tab
        ASSERT_NE(ShowTab<CDlgPicConfPage_Trn>(*sheet), nullptr);
        QTest::keyClick(sheet.get(), Qt::Key_Escape);
    }
    const int last = CDlgPicConfPage::LastTab();
    EXPECT_GE(last, 0);
    {
        auto sheet = Open(2);
        EXPECT_EQ(Main(*sheet).GetTabPanel()->GetActivePage(), last);
    }
    // An empty slide has nothing to transform.
    CSlide empty;
    empty.SetDisplayDuration(3.0);
    album.AddSlide(empty);
    auto sheet = Open(3);
    CCtrlTabPanel* tabs = Main(*sheet).GetTabPanel();
    int transform = -1;
    for (int i = 0; i < tabs->GetPageCount(); ++i) {
        if (dynamic_cast<CDlgPicConfPage_Trn*>(tabs->GetPageObject(i)))
            transform = i;
    }
    ASSERT_GE(transform, 0);
    EXPECT_TRUE(tabs->IsPageHidden(transform));
    EXPECT_EQ(sheet->GetPositionLabel()->GetText(), QStringLiteral("Slide 4 of 4:"));
    // Another tab that applies to any slide takes its place.
    EXPECT_NE(tabs->GetActivePage(), transform);
    EXPECT_FALSE(tabs->IsPageHidden(tabs->GetActivePage()));
    // Back on a picture: the transform tab is there again.
    Click(*sheet, CDlgWizard::kIdBack);
    EXPECT_FALSE(tabs->IsPageHidden(transform));
    EXPECT_TRUE(tabs->GetPage(tabs->GetActivePage())->isVisible());
}

TEST_F(SheetTest, WideProductionsGetTheWidePreview)
{
    struct Row {
        int aspect, previewWidth, timelineWidth;
    } rows[] = {{1, 480, 450}, {0, 360, 330}, {2, 360, 330}};
    for (const Row& r : rows) {
        ASSERT_TRUE(WriteSettingInt(QStringLiteral("AspRatio"), r.aspect));
        auto sheet = Open(0);
        EXPECT_EQ(Main(*sheet).GetPreview()->size(), QSize(r.previewWidth, 270)) << r.aspect;
        EXPECT_EQ(Main(*sheet).GetTimeline()->width(), r.timelineWidth) << r.aspect;
        if (r.aspect == 1)
            SaveReview(*sheet, QStringLiteral("sheet_wide"));
    }
    DeleteProfileValue(QStringLiteral("Settings"), QStringLiteral("AspRatio"));
}

TEST_F(SheetTest, SlideWithoutContainerOrPictureStaysEditable)
{
    CSlide lone;
    lone.SetDisplayDuration(3.0);
    lone.AddItem(CImage(dir.filePath(QStringLiteral("gone.jpg"))));
    auto sheet = std::make_unique<CDlgPicConf>();
    sheet->SetSlide(&lone);
    sheet->show();
    QApplication::processEvents();
    EXPECT_EQ(sheet->GetPositionLabel()->GetText(), QStringLiteral("Slide 1 of 0:"));
    EXPECT_FALSE(sheet->GetButton(CDlgWizard::kIdBack)->isEnabled());
    EXPECT_FALSE(sheet->GetButton(CDlgWizard::kIdNext)->isEnabled());
    auto* trn = ShowTab<CDlgPicConfPage_Trn>(*sheet);
    ASSERT_NE(trn, nullptr);
    trn->RotationBox()->setCurrentIndex(3);
    emit trn->RotationBox()->activated(3);
    EXPECT_EQ(lone.GetMainItem()->m_rotation, 2);
    SaveReview(*sheet, QStringLiteral("sheet_missing_picture"));
    // Playing, then closing while it plays.
    Main(*sheet).OnPlayButton();
    EXPECT_TRUE(Main(*sheet).IsPlaying());
    QTest::qWait(150);
    QTest::keyClick(sheet.get(), Qt::Key_Escape);
    sheet.reset();
}

TEST_F(SheetTest, APictureThatStopsDecodingMidEditAndClosingWhileLoadingLeaveTheSheetSound)
{
    auto sheet = Open(0);
    // The second slide's file is damaged while the sheet is open.
    {
        QFile file(album.GetSlide(1)->GetMainItem()->GetPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("\x89PNG\r\n\x1a\n damaged");
    }
    Click(*sheet, CDlgWizard::kIdNext);
    EXPECT_EQ(sheet->GetPositionLabel()->GetText(), QStringLiteral("Slide 2 of 3:"));
    auto* trn = ShowTab<CDlgPicConfPage_Trn>(*sheet);
    ASSERT_NE(trn, nullptr);
    trn->RotationBox()->setCurrentIndex(1);
    emit trn->RotationBox()->activated(1);
    EXPECT_EQ(album.GetSlide(1)->GetMainItem()->m_rotation, 1);
    EXPECT_FALSE(Main(*sheet).GetPreview()->GrabFrame().isNull());
    // Back to a sound picture: it shows again.
    Click(*sheet, CDlgWizard::kIdBack);
    EXPECT_TRUE(Near(PreviewCentre(*sheet), kColours[0]));
    // Walking on and closing at once, while the next slide loads and the preview plays.
    Main(*sheet).OnPlayButton();
    Click(*sheet, CDlgWizard::kIdNext);
    Click(*sheet, CDlgWizard::kIdNext);
    QTest::keyClick(sheet.get(), Qt::Key_Escape);
    sheet.reset();
}


TEST_F(SheetTest, ReturnInAFieldCommitsItAndStaysOnTheSlide)
{
    const CSlide* slide = album.GetSlide(0);
    TypeInEachField([&](CDlgPicConf& sheet, QWidget* field, const TypedField& r, double) {
        QTest::keyClick(field, Qt::Key_Return);
        QApplication::processEvents();
        EXPECT_TRUE(sheet.isVisible()) << r.name;
        EXPECT_EQ(Main(sheet).GetSlide(), slide) << r.name;
        EXPECT_EQ(sheet.GetPositionLabel()->GetText(), QStringLiteral("Slide 1 of 3:")) << r.name;
        EXPECT_NEAR(r.stored(*slide), r.expected, 1e-6) << r.name;
        // Return elsewhere in the sheet presses nothing either.
        QTest::keyClick(&sheet, Qt::Key_Return);
        EXPECT_EQ(Main(sheet).GetSlide(), slide) << r.name;
        EXPECT_EQ(sheet.result(), 0) << r.name;
    });
    // On the Next button, which has the focus, Return presses it.
    auto sheet = Open(0);
    CCtrlBtnMac* next = sheet->GetButton(CDlgWizard::kIdNext);
    next->setFocus();
    QTest::keyClick(next, Qt::Key_Return);
    EXPECT_EQ(Main(*sheet).GetSlide(), album.GetSlide(1));
}

TEST_F(SheetTest, EscapeThrowsAwayWhatAFieldHoldsUncommitted)
{
    const CSlide* slide = album.GetSlide(0);
    TypeInEachField([&](CDlgPicConf& sheet, QWidget* field, const TypedField& r, double before) {
        QTest::keyClick(field, Qt::Key_Escape);
        QApplication::processEvents();
        EXPECT_FALSE(sheet.isVisible()) << r.name; // Escape closes the sheet
        EXPECT_EQ(r.stored(*slide), before) << r.name;
    });
    // Escape in a caption's cell closes the cell alone.
    auto sheet = Open(0);
    auto* txt = ShowTab<CDlgPicConfPage_Txt>(*sheet);
    ASSERT_GT(slide->GetCaptionCount(), 0); // the one added above
    double before = 0.0;
    slide->GetCaption(0)->GetTimes(nullptr, &before);
    txt->List()->SetItemState(0, CListCtrl::StateSelected, CListCtrl::StateSelected);
    QWidget* cell = txt->StartCellEdit(0, 2);
    ASSERT_NE(cell, nullptr);
    Type(cell, QStringLiteral("9"));
    QTest::keyClick(cell, Qt::Key_Escape);
    QApplication::processEvents();
    EXPECT_TRUE(sheet->isVisible());
    double duration = 0.0;
    slide->GetCaption(0)->GetTimes(nullptr, &duration);
    EXPECT_EQ(duration, before);
    // Escape on an open list closes the list alone.
    auto* trn = ShowTab<CDlgPicConfPage_Trn>(*sheet);
    trn->RotationBox()->showPopup();
    QApplication::processEvents();
    QTest::keyClick(trn->RotationBox()->view(), Qt::Key_Down);
    QTest::keyClick(trn->RotationBox()->view(), Qt::Key_Escape);
    QApplication::processEvents();
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(slide->GetMainItem()->m_rotation, 0);
}

TEST_F(SheetTest, TheCaptionEditorWarnsWhileTheCaptionIsCutOffByTheFrame)
{
    auto sheet = Open(0);
    auto* txt = ShowTab<CDlgPicConfPage_Txt>(*sheet);
    txt->AddCaption();
    txt->SetEditMode(true);
    CCtrlTxtEdit* editor = txt->Editor();
    QLabel* warning = editor->FitWarning();
    const CTextCaption* caption = album.GetSlide(0)->GetCaption(0);
    ASSERT_NE(caption, nullptr);
    auto pickSize = [&](int size) {
        CCtrlComboBox* sizes = editor->SizeBox();
        sizes->setCurrentIndex(sizes->findData(size));
        emit sizes->activated(sizes->currentIndex());
    };
    // The editor tells once the preview has the change.
    auto settles = [&](bool warned) {
        return testsupport::WaitFor([&] { return warning->isVisible() == warned; }, 5000);
    };

    Type(editor->Edit(), QStringLiteral("Summer"));
    EXPECT_TRUE(settles(false));
    pickSize(72);
    EXPECT_TRUE(settles(true));
    EXPECT_EQ(caption->GetStyledText().GetSize(), 72u);
    SaveReview(*sheet, QStringLiteral("sheet_caption_does_not_fit"));
    pickSize(20);
    EXPECT_TRUE(settles(false));
    // Moved half out of the frame, and back.
    for (const auto& [x, warned] : {std::pair{"50", true}, std::pair{"0", false}}) {
        Type(txt->XBox(), QString::fromLatin1(x));
        QTest::keyClick(txt->XBox(), Qt::Key_Return);
        EXPECT_TRUE(settles(warned)) << x;
    }
    // Another caption that fits, selected: the warning follows the selection.
    pickSize(72);
    EXPECT_TRUE(settles(true));
    txt->SetEditMode(false);
    txt->AddCaption();
    txt->SetEditMode(true);
    EXPECT_FALSE(warning->isVisible());
}

TEST_F(SheetTest, TheTimelineShowsAnyMomentItIsDraggedOrSteppedTo)
{
    auto sheet = Open(0);
    CDlgPicConfPage& main = Main(*sheet);
    auto* pz = ShowTab<CDlgPicConfPage_PanZoom>(*sheet);
    ASSERT_NE(pz, nullptr);
    CDlgPicConfTimeline* timeline = main.GetTimeline();
    CCtrlSlidePreview* preview = main.GetPreview();
    ASSERT_EQ(timeline->GetMarkerCount(), 2);
    QApplication::processEvents();

    // Dragged by its thumb: each step shows the thumb's new moment, not the one before.
    const QPoint grab = timeline->ThumbRect().center();
    QTest::mousePress(timeline, Qt::LeftButton, {}, grab);
    for (int dx : {60, 120}) {
        QTest::mouseMove(timeline, grab + QPoint(dx, 0));
        ASSERT_GT(timeline->sliderPosition(), 0);
        EXPECT_EQ(preview->GetCurrentFrame(), FrameAt(*sheet, timeline->sliderPosition())) << dx;
    }
    QTest::mouseRelease(timeline, Qt::LeftButton, {}, grab + QPoint(120, 0));
    const int dropped = timeline->value();
    QApplication::processEvents();
    // Released between the keyframes: the thumb and the preview stay; the editor shows the
    // nearest keyframe.
    EXPECT_EQ(timeline->value(), dropped);
    EXPECT_EQ(preview->GetCurrentFrame(), FrameAt(*sheet, dropped));
    const int nearest = dropped < 500 ? 0 : 1;
    EXPECT_EQ(timeline->GetSelectedMarker(), nearest);
    EXPECT_EQ(pz->Editor()->Navigator()->GetCurSel(), nearest);

    // Keys step it the same way.
    timeline->setFocus();
    QTest::keyClick(timeline, Qt::Key_PageUp);
    QApplication::processEvents();
    EXPECT_EQ(timeline->value(), dropped + timeline->pageStep());
    EXPECT_EQ(preview->GetCurrentFrame(), FrameAt(*sheet, dropped + timeline->pageStep()));

    // Paused while playing: the moment reached stays shown.
    main.OnPlayButton();
    ASSERT_TRUE(main.IsPlaying());
    ASSERT_TRUE(QTest::qWaitFor([&] { return timeline->value() > 700; }, 10000));
    main.OnPlayButton();
    const int paused = timeline->value();
    QApplication::processEvents();
    EXPECT_FALSE(main.IsPlaying());
    EXPECT_EQ(timeline->value(), paused);
    EXPECT_EQ(timeline->GetSelectedMarker(), 1);
    SaveReview(*sheet, QStringLiteral("sheet_timeline_between_keyframes"));
}


// Whether the frame shows the picture fitted in it: the colours of the picture's four quarters
// at the same places of the fitted picture.
bool ShowsFitted(const QImage& frame, const QImage& picture)
{
    const double s = std::min(double(frame.width()) / picture.width(), double(frame.height()) / picture.height());
    const double w = picture.width() * s, h = picture.height() * s;
    const double x0 = (frame.width() - w) / 2, y0 = (frame.height() - h) / 2;
    for (double fx : {0.25, 0.75})
        for (double fy : {0.25, 0.75}) {
            const QColor want = picture.pixelColor(int(picture.width() * fx), int(picture.height() * fy));
            const QColor got = frame.pixelColor(int(x0 + w * fx), int(y0 + h * fy));
            if (!Near(got, want, 24))
                return false;
        }
    return true;
}

TEST_F(SheetTest, MirrorAndCropActOnATurnedPictureAsItShows)
{
    // Red, green over blue, white.
    QImage quarters(160, 120, QImage::Format_RGB32);
    {
        QPainter p(&quarters);
        p.fillRect(0, 0, 80, 60, QColor(220, 30, 30));
        p.fillRect(80, 0, 80, 60, QColor(30, 200, 40));
        p.fillRect(0, 60, 80, 60, QColor(40, 60, 230));
        p.fillRect(80, 60, 80, 60, Qt::white);
    }
    const QString path = dir.filePath(QStringLiteral("quarters.png"));
    ASSERT_TRUE(quarters.save(path));
    CSlide added;
    added.SetDisplayDuration(4.0);
    added.SetTransitionDuration(0.0);
    added.AddItem(CImage(path));
    album.AddSlide(added);
    CAlbumItem* item = album.GetSlide(3)->GetMainItem();
    auto sheet = Open(3);
    CCtrlSlidePreview* preview = Main(*sheet).GetPreview();
    auto* trn = ShowTab<CDlgPicConfPage_Trn>(*sheet);
    ASSERT_NE(trn, nullptr);

    // A quarter turn clockwise, then mirrored left to right as it shows.
    trn->RotationBox()->setCurrentIndex(1);
    emit trn->RotationBox()->activated(1);
    const QImage turned = quarters.transformed(QTransform().rotate(90));
    EXPECT_TRUE(ShowsFitted(preview->GrabFrame(), turned));
    QTest::mouseClick(trn->MirrorH(), Qt::LeftButton);
    const QImage seen = turned.mirrored(true, false);
    EXPECT_TRUE(ShowsFitted(preview->GrabFrame(), seen));
    // Kept as projects keep it: the picture mirrored top to bottom, then turned.
    EXPECT_EQ(item->m_flipH, 0);
    EXPECT_EQ(item->m_flipV, 1);
    ASSERT_TRUE(trn->IsPageShown());
    EXPECT_EQ(trn->MirrorH()->GetCheck(), 1);
    EXPECT_EQ(trn->MirrorV()->GetCheck(), 0);

    // The crop page shows it so, and the frame's aspect is the aspect on screen.
    QTest::mouseClick(trn->CropButton(), Qt::LeftButton);
    auto* crop = dynamic_cast<CDlgPicConfCrop*>(sheet->GetActivePage());
    ASSERT_NE(crop, nullptr);
    CCtrlPicViewCrop* view = crop->View();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->FittedSize() == view->size(); }, 5000));
    const QImage shown = view->Picture();
    EXPECT_GT(shown.height(), shown.width());
    EXPECT_TRUE(ShowsFitted(shown, seen));
    QTest::mouseClick(crop->AspectBox(), Qt::LeftButton);
    const QRect rect = view->CropRectInWindow();
    EXPECT_NEAR(double(rect.width()) / rect.height(), 4.0 / 3.0, 0.02);
    SaveReview(*sheet, QStringLiteral("sheet_crop_turned"));
    QTest::mouseClick(crop->OkButton(), Qt::LeftButton);
    double f[4];
    item->GetCrop(&f[0], &f[1], &f[2], &f[3]);
    EXPECT_NEAR((f[2] * quarters.width()) / (f[3] * quarters.height()), 3.0 / 4.0, 0.02); // as stored
    // The cropped picture fills the 4:3 frame edge to edge.
    const QImage frame = preview->GrabFrame();
    EXPECT_NE(frame.pixelColor(3, frame.height() / 2), QColor(Qt::black));
    EXPECT_NE(frame.pixelColor(frame.width() - 4, frame.height() / 2), QColor(Qt::black));
    SaveReview(*sheet, QStringLiteral("sheet_cropped_turned"));
}


TEST_F(SheetTest, LookingAtEveryPageAndClosingChangesNothing)
{
    // Values that the pages show rounded or stand in for: a picture without a transition,
    // turned, mirrored and cropped, and a video trimmed to run to its end, with an extra time.
    CSlide* picture = album.GetSlide(1);
    picture->SetEffect(QString());
    picture->SetDisplayDuration(2.3456);
    picture->SetTransitionDuration(0.777);
    CAlbumItem* item = picture->GetMainItem();
    item->m_brightness = -0.256;
    item->m_contrast = 0.1234;
    item->m_rotation = 1;
    item->m_flipH = 1;
    item->SetCrop(0.0123, -0.0456, 0.789, 0.654);
    const QString clip = dir.filePath(QStringLiteral("clip.mp4"));
    ASSERT_TRUE(modeltest::WriteVideo(clip, 3.0));
    CSlide video;
    video.SetTransitionDuration(0.777);
    video.AddItem(CVideo(clip));
    video.GetMainItem()->SetTrim(0.4321, 0.0);
    video.GetMainItem()->SetExtraTime(1.234);
    video.FitDurationToVideo(-1.0);
    album.AddSlide(video);
    // The clip's own sound is looked up the first time anything plays it, as the preview does.
    album.GetSlide(3)->GetMainItem()->GetAudio(nullptr);
    const QByteArray before = modeltest::StoreObject(&album);

    for (int index : {1, 3}) {
        for (bool escape : {false, true}) {
            auto sheet = Open(index);
            CDlgPicConfPage& main = Main(*sheet);
            // Every tab that shows, then the crop page and back.
            ForEachShownTab(main, [](int) {});
            sheet->SetActivePage(1);
            QApplication::processEvents();
            if (escape)
                QTest::keyClick(sheet.get(), Qt::Key_Escape);
            else
                Click(*sheet, CDlgWizard::kIdCancel);
            EXPECT_FALSE(sheet->isVisible());
            EXPECT_EQ(modeltest::StoreObject(&album), before) << "slide " << index << (escape ? " escape" : " close");
        }
    }
}

TEST_F(SheetTest, AnEditorOpenWhenTheSheetWalksOnWritesIntoNeitherSlide)
{
    // Next as the keyboard presses it, the editor keeping the focus; then the sheet closes.
    auto walkAndClose = [&](CDlgPicConf& sheet) {
        sheet.GetButton(CDlgWizard::kIdNext)->click();
        QApplication::processEvents();
        EXPECT_EQ(Main(sheet).GetSlide(), album.GetSlide(1));
        Click(sheet, CDlgWizard::kIdCancel);
        QApplication::processEvents();
    };
    const QByteArray nextBefore = modeltest::StoreObject(album.GetSlide(1));
    TypeInEachField([&](CDlgPicConf& sheet, QWidget*, const TypedField& r, double before) {
        walkAndClose(sheet);
        EXPECT_EQ(modeltest::StoreObject(album.GetSlide(1)), nextBefore) << r.name;
        EXPECT_EQ(r.stored(*album.GetSlide(0)), before) << r.name;
    });
    // A caption's start typed in its cell, both slides with a caption.
    for (int i : {0, 1}) {
        CTextCaption caption;
        caption.SetTimes(1.0, 2.0);
        album.GetSlide(i)->AddCaption(caption);
    }
    const QByteArray withCaption = modeltest::StoreObject(album.GetSlide(1));
    auto sheet = Open(0);
    auto* txt = ShowTab<CDlgPicConfPage_Txt>(*sheet);
    txt->List()->SetItemState(0, CListCtrl::StateSelected, CListCtrl::StateSelected);
    QWidget* cell = txt->StartCellEdit(0, 1);
    ASSERT_NE(cell, nullptr);
    Type(cell, QStringLiteral("3"));
    walkAndClose(*sheet);
    EXPECT_EQ(modeltest::StoreObject(album.GetSlide(1)), withCaption);
    double start = 0.0;
    album.GetSlide(0)->GetCaption(0)->GetTimes(&start, nullptr);
    EXPECT_EQ(start, 1.0);
}

} // namespace

TEST_F(SheetTest, EscapeInAnOpenDropDownListChangesNothing)
{
    // Every drop-down list of every tab: opened, another entry highlighted, then Escape.
    const QByteArray before = modeltest::StoreObject(&album);
    auto sheet = Open(1);
    sheet->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(sheet.get()));
    CDlgPicConfPage& main = Main(*sheet);
    int lists = 0;
    ForEachShownTab(main, [&](int tab) {
        for (QComboBox* combo : sheet->findChildren<QComboBox*>()) {
            if (!combo->isVisible() || !combo->isEnabled() || combo->count() < 2)
                continue;
            SCOPED_TRACE(std::to_string(tab) + " " + combo->metaObject()->className());
            ++lists;
            const int shown = combo->currentIndex();
            combo->setFocus();
            combo->showPopup();
            ASSERT_TRUE(combo->view()->isVisible());
            QTest::keyClick(combo->view(), shown + 1 < combo->count() ? Qt::Key_Down : Qt::Key_Up);
            QTest::keyClick(combo->view(), Qt::Key_Escape);
            QApplication::processEvents();
            EXPECT_FALSE(combo->view()->isVisible());
            EXPECT_EQ(combo->currentIndex(), shown);
            EXPECT_TRUE(sheet->isVisible()) << "Escape closes the list, not the sheet";
            EXPECT_EQ(modeltest::StoreObject(&album), before);
        }
    });
    EXPECT_GE(lists, 3);
    Click(*sheet, CDlgWizard::kIdCancel);
    EXPECT_EQ(modeltest::StoreObject(&album), before);
}
