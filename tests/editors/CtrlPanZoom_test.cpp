// The pan-and-zoom keyframe editor on a slide of 10 seconds: inserting and deleting with
// their limits and codes, typed times clamped between neighbours, holds, copying from a
// neighbour, the menu's greyed entries, field and position edits, and rescaling after a
// duration change; the item choice of a multi-picture slide with its pictures.

#include "controls/CtrlComboBox.h"
#include "controls/CtrlCommand.h"
#include "controls/CtrlEditNumeric.h"
#include "controls/CtrlImgList.h"
#include "controls/CtrlLabel.h"
#include "controls/CtrlMenu.h"
#include "controls/CtrlSlider.h"
#include "core/Slide.h"
#include "editors/CtrlPanZoom.h"
#include "platform/LangPack.h"
#include "tests/controls/LayoutChecks.h"
#include "tests/controls/ReviewPictures.h"
#include "tests/editors/PreviewTestSupport.h"
#include "tests/support/TestSupport.h"

#include <QFile>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>

#include <bit>

#include <gtest/gtest.h>

namespace {

using previewtest::Recorder;

constexpr unsigned kNotify = 0x8401;

class PanZoomEditorTest : public ::testing::Test {
protected:
    PanZoomEditorTest()
    {
        slide.SetDisplayDuration(10.0);
        slide.SetTransitionDuration(0.0);
        CImage image(QStringLiteral("/nowhere/a.jpg"));
        image.ResetKeyframes(true);
        image.AddKeyframe(0.0, 0.0, 0.0, 1.0, 0.0, 1.0);
        image.AddKeyframe(0.4, 0.1, 0.2, 2.0, 0.5, 0.8);
        image.AddKeyframe(1.0, 0.3, -0.1, 3.0, 0.0, 0.5);
        slide.AddItem(image);
        editor.SetOwner(&recorder);
        editor.resize(700, 140);
        editor.warn = [this](unsigned text) { warnings.push_back(text); };
        editor.SetSlide(&slide);
        editor.Reload();
    }

    CAlbumItem& Item() { return *slide.GetMainItem(); }
    std::vector<double> Times()
    {
        std::vector<double> times;
        for (const auto& k : Item().GetKeyframes())
            times.push_back(k->time);
        return times;
    }
    std::vector<std::pair<qint64, qint64>> Codes()
    {
        std::vector<std::pair<qint64, qint64>> codes;
        for (const auto& r : recorder.Of(kNotify))
            codes.emplace_back(r.wParam, r.lParam);
        recorder.reports.clear();
        return codes;
    }
    void TypeTime(double seconds)
    {
        const float f = static_cast<float>(seconds);
        controls::SendCtrlMessage(&editor, CCtrlPanZoom::kMsgTime, std::bit_cast<std::uint32_t>(f), 0);
    }
    void Navigate(int index)
    {
        editor.Navigator()->SetCurSel(index);
        controls::SendCtrlMessage(&editor, CCtrlPanZoom::kMsgNavigate, index, 0);
        Codes();
    }

    CSlide slide;
    Recorder recorder;
    CCtrlPanZoom editor{kNotify};
    std::vector<unsigned> warnings;
};

TEST_F(PanZoomEditorTest, ShowsTheKeyframesAndEditsTheCurrentOne)
{
    EXPECT_EQ(editor.Navigator()->GetItemCount(), 3);
    EXPECT_EQ(editor.Navigator()->ShownName(), QStringLiteral("Start:"));
    Navigate(1);
    EXPECT_EQ(editor.Navigator()->ShownName(), QStringLiteral("Keyframe 1:"));
    EXPECT_DOUBLE_EQ(editor.ZoomField()->GetValue(), 2.0);
    EXPECT_DOUBLE_EQ(editor.XBox()->GetValue(), 10.0);
    EXPECT_DOUBLE_EQ(editor.Navigator()->TimeBox()->GetValue(), 4.0);
    EXPECT_EQ(editor.ZoomField()->Slider()->value(), 100); // log2: 2 is one step of 100

    // A committed field and position box write the keyframe and report code 3.
    editor.ZoomField()->SetValue(4.0);
    controls::SendCtrlMessage(&editor, CCtrlPanZoom::kMsgField, CCtrlPanZoom::kIdZoom, 0);
    editor.ZoomField()->SetValue(20.0); // clamped to 8
    controls::SendCtrlMessage(&editor, CCtrlPanZoom::kMsgField, CCtrlPanZoom::kIdZoom, 1);
    EXPECT_DOUBLE_EQ(Item().GetKeyframe(1)->zoom, 8.0);
    editor.XBox()->SetValue(-25.0);
    emit editor.XBox()->EditNotify(13, CCtrlPanZoom::kIdX);
    EXPECT_DOUBLE_EQ(Item().GetKeyframe(1)->x, -0.25);
    editor.MotionBox()->setCurrentIndex(2);
    emit editor.MotionBox()->activated(2);
    EXPECT_EQ(Item().GetKeyframe(1)->curve, 2);
    // The "x" link centres the picture.
    emit editor.CentreLink()->LinkNotify(4102, editor.CentreLink());
    EXPECT_EQ(Item().GetKeyframe(1)->x, 0.0);
    EXPECT_EQ(Item().GetKeyframe(1)->y, 0.0);
    EXPECT_EQ(Codes(), (std::vector<std::pair<qint64, qint64>>{{3, 1}, {2, 1}, {3, 1}, {3, 1}, {3, 1}}));

    // The last keyframe's motion leads nowhere: its choice is greyed.
    Navigate(2);
    EXPECT_FALSE(editor.MotionBox()->isEnabled());
    editor.resize(700, 140);
    review::Save(review::Grab(editor), QStringLiteral("panzoom_editor"), QStringLiteral("bars"));
}

// The keyframe menu's caption clears its arrow, beside the navigator, and every caption shows
// whole.
TEST_F(PanZoomEditorTest, TheMenuCaptionAndEveryLabelShowWhole)
{
    editor.show();
    const CCtrlBtnMenu& menu = *editor.MenuButton();
    EXPECT_TRUE(menu.rect().contains(menu.CaptionRect()));
    EXPECT_FALSE(menu.CaptionRect().intersects(menu.ArrowRect()));
    EXPECT_FALSE(menu.geometry().intersects(editor.Navigator()->geometry()));
    EXPECT_EQ(layoutcheck::ClippedLabels(editor), QStringList());
}

TEST_F(PanZoomEditorTest, InsertNeedsRoomAndDeleteSparesTheEnds)
{
    // 0.02 apart: a keyframe at the midpoint, then the navigator on it.
    Item().GetKeyframe(1)->time = 0.02;
    editor.Reload();
    editor.OnCommand(CCtrlPanZoom::kCmdInsert);
    ASSERT_EQ(Item().GetKeyframeCount(), 4);
    EXPECT_DOUBLE_EQ(Item().GetKeyframe(1)->time, 0.01);
    EXPECT_EQ(Codes(), (std::vector<std::pair<qint64, qint64>>{{0, 0}, {5, 1}}));
    EXPECT_EQ(editor.Navigator()->GetCurSel(), 1);
    // 0.01 apart now: refused with the warning, nothing changes.
    editor.OnCommand(CCtrlPanZoom::kCmdInsert);
    EXPECT_EQ(warnings, std::vector<unsigned>{10350});
    EXPECT_EQ(Item().GetKeyframeCount(), 4);

    // Delete: never the first or the last.
    Navigate(0);
    editor.OnCommand(CCtrlPanZoom::kCmdDelete);
    Navigate(3);
    editor.OnCommand(CCtrlPanZoom::kCmdDelete);
    EXPECT_EQ(Item().GetKeyframeCount(), 4);
    Navigate(1);
    editor.OnCommand(CCtrlPanZoom::kCmdDelete);
    EXPECT_EQ(Times(), (std::vector<double>{0.0, 0.02, 1.0}));
    EXPECT_EQ(Codes(), (std::vector<std::pair<qint64, qint64>>{{1, 1}, {5, 1}}));
}

TEST_F(PanZoomEditorTest, TypedTimesStayBetweenTheNeighbours)
{
    Navigate(1);
    TypeTime(9.995); // past the last keyframe: 0.01 before it
    EXPECT_DOUBLE_EQ(Item().GetKeyframe(1)->time, 0.99);
    EXPECT_EQ(Codes(), (std::vector<std::pair<qint64, qint64>>{{4, 1}}));
    Navigate(0);
    TypeTime(50.0); // the first keyframe may move up to 0.01 before the second
    EXPECT_DOUBLE_EQ(Item().GetKeyframe(0)->time, 0.98);
    EXPECT_DOUBLE_EQ(editor.Navigator()->TimeBox()->GetValue(), 9.8);
    // Marker moves from the timeline: shown, and stored only when asked.
    EXPECT_FALSE(editor.SetKeyframeTime(2, 0.995, false));
    EXPECT_EQ(Item().GetKeyframe(2)->time, 1.0);
    EXPECT_TRUE(editor.SetKeyframeTime(2, 0.995, true));
    EXPECT_EQ(Item().GetKeyframe(2)->time, 0.995);
}

TEST_F(PanZoomEditorTest, HoldsOfferTheRoomThereIs)
{
    std::vector<std::pair<double, double>> offered;
    double answer = 0.0;
    editor.askHold = [&](double minimum, double maximum) -> std::optional<double> {
        offered.emplace_back(minimum, maximum);
        return answer;
    };
    // At the first keyframe only forward (up to 0.01 before the next), at the last only back.
    answer = 1.0;
    editor.OnHold();
    ASSERT_EQ(Item().GetKeyframeCount(), 4);
    EXPECT_NEAR(offered.back().first, 0.0, 1e-9);
    EXPECT_NEAR(offered.back().second, 3.9, 1e-9);
    EXPECT_NEAR(Item().GetKeyframe(1)->time, 0.1, 1e-9);
    EXPECT_EQ(Item().GetKeyframe(1)->zoom, 1.0); // the picture stands still
    Navigate(3);
    answer = -2.0;
    editor.OnHold();
    EXPECT_NEAR(offered.back().first, -5.9, 1e-9);
    EXPECT_NEAR(offered.back().second, 0.0, 1e-9);
    EXPECT_NEAR(Item().GetKeyframe(3)->time, 0.8, 1e-9);
    EXPECT_EQ(editor.Navigator()->GetCurSel(), 2);
    // A hold of 0 is refused.
    answer = 0.0;
    editor.OnHold();
    EXPECT_EQ(warnings, std::vector<unsigned>{10518});
    EXPECT_EQ(Item().GetKeyframeCount(), 5);
}

TEST_F(PanZoomEditorTest, CopyRandomDefaultAndTheMenu)
{
    Navigate(1);
    editor.OnCommand(CCtrlPanZoom::kCmdCopyNext);
    EXPECT_EQ(Item().GetKeyframe(1)->zoom, 3.0);
    EXPECT_EQ(Item().GetKeyframe(1)->time, 0.4);
    editor.OnCommand(CCtrlPanZoom::kCmdDefault);
    EXPECT_EQ(Item().GetKeyframeCount(), 2);
    EXPECT_EQ(Codes().back(), (std::pair<qint64, qint64>{6, 0}));
    editor.OnCommand(CCtrlPanZoom::kCmdFlipMarks);
    EXPECT_EQ(Item().GetKeyframe(0)->reserved, 1);

    // Greyed entries at the first and the last keyframe; the view and timing entries go.
    auto menuAt = [&](int index) {
        Navigate(index);
        auto menu = std::make_unique<CCtrlMenu>();
        EXPECT_TRUE(menu->LoadMenuId(CCtrlPanZoom::kMenuKeyframe, platform::LangPack::Instance()));
        editor.OnModifyMenu(CCtrlPanZoom::kMenuKeyframe, menu->PopupAt(0));
        return menu;
    };
    auto enabled = [](CCtrlMenu& menu, int command) {
        const auto [owner, position] = menu.PopupAt(0)->FindItem(command);
        return owner && owner->Menu()->actions().at(position)->isEnabled();
    };
    auto first = menuAt(0);
    EXPECT_FALSE(enabled(*first, CCtrlPanZoom::kCmdDelete));
    EXPECT_FALSE(enabled(*first, CCtrlPanZoom::kCmdCopyPrevious));
    EXPECT_TRUE(enabled(*first, CCtrlPanZoom::kCmdInsert));
    EXPECT_EQ(first->PopupAt(0)->FindItem(CCtrlPanZoom::kCmdTiming).first, nullptr);
    auto last = menuAt(1);
    EXPECT_FALSE(enabled(*last, CCtrlPanZoom::kCmdInsert));
    EXPECT_FALSE(enabled(*last, CCtrlPanZoom::kCmdCopyNext));
    EXPECT_TRUE(enabled(*last, CCtrlPanZoom::kCmdCopyPrevious));
}

TEST_F(PanZoomEditorTest, RescaleKeepsAbsoluteTimesOnlyWhenAsked)
{
    // Stretching timing: nothing changes.
    EXPECT_FALSE(editor.RescaleKeyframes(10.0, 5.0));
    EXPECT_EQ(Times(), (std::vector<double>{0.0, 0.4, 1.0}));
    editor.OnCommand(CCtrlPanZoom::kCmdTiming);
    ASSERT_FALSE(editor.IsTimingStretched());
    // A duration typed down to 0 (or below) is ignored.
    EXPECT_FALSE(editor.RescaleKeyframes(10.0, 0.0));
    EXPECT_FALSE(editor.RescaleKeyframes(10.0, -2.0));
    EXPECT_EQ(Times(), (std::vector<double>{0.0, 0.4, 1.0}));
    // 10 s to 5 s: 0.4 becomes 0.8; the end lies a sixth of the way to the old last keyframe.
    EXPECT_TRUE(editor.RescaleKeyframes(10.0, 5.0));
    ASSERT_EQ(Times(), (std::vector<double>{0.0, 0.8, 1.0}));
    const CPZKeyframe& end = *Item().GetKeyframe(2);
    EXPECT_NEAR(end.zoom, 2.0 + (3.0 - 2.0) / 6.0, 1e-12);
    EXPECT_NEAR(end.x, 0.1 + (0.3 - 0.1) / 6.0, 1e-12);
    EXPECT_NEAR(end.opacity, 0.8 + (0.5 - 0.8) / 6.0, 1e-12);
    // Everything beyond the end from the first keyframe on: two keyframes remain.
    Item().GetKeyframe(0)->time = 0.6;
    EXPECT_TRUE(editor.RescaleKeyframes(1.0, 0.5));
    EXPECT_EQ(Times(), (std::vector<double>{0.99, 1.0}));
}

// The item choice of a multi-picture slide: a placeholder shows the placeholder icon, a
// picture its thumbnail once the worker has made it (nothing is decoded on the way in), a
// file that cannot be read no picture; every thumbnail finds its item's entry after the items
// changed, and the thumbnails made stay for the next reload.
TEST(PanZoomItemChoice, EntriesShowThePlaceholderIconAndThumbnails)
{
    QTemporaryDir dir;
    const auto picture = [&](const char* name, QColor colour) {
        QImage image(80, 60, QImage::Format_RGB32);
        image.fill(colour);
        const QString path = dir.filePath(QString::fromLatin1(name));
        EXPECT_TRUE(image.save(path));
        return path;
    };
    const QString broken = dir.filePath(QStringLiteral("broken.jpg"));
    {
        QFile file(broken);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("no picture in here");
    }
    CSlide slide;
    slide.SetDisplayDuration(5.0);
    slide.AddItem(CImage(picture("red.png", QColor(220, 30, 30))));
    slide.AddItem(CImageSamp(2, -1));
    slide.AddItem(CImage(picture("blue.png", QColor(30, 30, 220))));
    slide.AddItem(CImage(broken));

    CCtrlPanZoom editor(0);
    editor.resize(700, 140);
    editor.SetSlide(&slide, true);
    editor.Reload();
    CCtrlComboBox& combo = *editor.ItemCombo();
    ASSERT_EQ(combo.count(), 4);
    const QImage icon =
        QImage::fromData(platform::LangPack::Instance().Resource(QStringLiteral("icons"), CCtrlPanZoom::kIconPlaceholder));
    ASSERT_FALSE(icon.isNull());
    EXPECT_EQ(editor.ItemImages().ImageSize(), icon.size());
    EXPECT_EQ(combo.MeasureItemHeight(), icon.height() + 1);
    const auto shown = [&](int entry) {
        const QImage image = editor.ItemImages().Image(combo.ImageIndexFor(entry));
        return image.isNull() ? QColor() : image.pixelColor(image.width() / 2, image.height() / 2);
    };
    const auto near = [](QColor a, QColor b) {
        return std::abs(a.red() - b.red()) < 24 && std::abs(a.green() - b.green()) < 24 &&
               std::abs(a.blue() - b.blue()) < 24;
    };
    ASSERT_GE(combo.ImageIndexFor(1), 0);
    EXPECT_EQ(editor.ItemImages().Image(combo.ImageIndexFor(1)).convertToFormat(QImage::Format_ARGB32),
              icon.convertToFormat(QImage::Format_ARGB32));
    for (int entry : {0, 2, 3}) // no picture until the worker brings it
        EXPECT_EQ(combo.ImageIndexFor(entry), CCtrlPanZoom::kImageNone) << entry;

    // The red item moves to the end before the thumbnails come: each finds its entry.
    const std::unique_ptr<CAlbumItem> red = slide.GetItems().front()->Clone();
    slide.RemoveItem(0);
    slide.AddItem(*red);
    editor.Reload();
    ASSERT_EQ(combo.itemText(3), QStringLiteral("red.png"));
    ASSERT_TRUE(testsupport::WaitFor([&] {
        QCoreApplication::processEvents();
        return combo.ImageIndexFor(1) > CCtrlPanZoom::kImageNone && combo.ImageIndexFor(3) > CCtrlPanZoom::kImageNone;
    }));
    QTest::qWait(50); // the broken file's answer
    EXPECT_TRUE(near(shown(1), QColor(30, 30, 220))) << shown(1).name().toStdString();
    EXPECT_TRUE(near(shown(3), QColor(220, 30, 30))) << shown(3).name().toStdString();
    EXPECT_EQ(combo.ImageIndexFor(2), CCtrlPanZoom::kImageNone);
    EXPECT_EQ(combo.ImageIndexFor(0), CCtrlPanZoom::kImagePlaceholder);

    // A reload shows the thumbnails made at once.
    const int images = editor.ItemImages().GetImageCount();
    editor.Reload();
    EXPECT_TRUE(near(shown(1), QColor(30, 30, 220)));
    EXPECT_TRUE(near(shown(3), QColor(220, 30, 30)));
    QTest::qWait(50);
    EXPECT_EQ(editor.ItemImages().GetImageCount(), images);

    // As the open list shows the entries, below the editor.
    const QImage window = review::Grab(editor);
    const int row = combo.MeasureItemHeight();
    QImage list(combo.width(), row * combo.count(), QImage::Format_RGB32);
    {
        QPainter p(&list);
        for (int entry = 0; entry < combo.count(); ++entry)
            combo.DrawItem(p, QRect(0, entry * row, combo.width(), row), entry, entry == combo.currentIndex());
    }
    QImage shot(window.width(), window.height() + list.height() + 10, QImage::Format_RGB32);
    shot.fill(Qt::lightGray);
    {
        QPainter p(&shot);
        p.drawImage(0, 0, window);
        p.drawImage(5, window.height() + 10, list);
    }
    review::Save(shot, QStringLiteral("panzoom_item_choice"), QStringLiteral("editors"));
}

} // namespace
