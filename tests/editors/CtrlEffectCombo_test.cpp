// The effect picker and its shared pictures: entries and pictures per transition, preview
// pictures in either row order, effects from a chosen library, and libraries that publish
// malformed setting records.
#include "editors/CtrlEffectCombo.h"

#include "core/EffectMgr.h"
#include "core/Slide.h"
#include "tests/controls/ReviewPictures.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QPainter>

#include <gtest/gtest.h>

namespace {

// The folder macro and "/picker_" join at compile time because QStringLiteral takes only literals;
// the variant is appended at run time. "set" therefore gives the test folder followed by
// /picker_set.
QString PickerFolder(const char* variant)
{
    return QStringLiteral(QUILLARY_TEST_PICKER_DIR "/picker_") + QLatin1String(variant);
}

TEST(EffectImageList, BuiltInPicturesAndPreviews)
{
    const CCtrlEffectImgLst list(PickerFolder("set"));
    EXPECT_EQ(list.ImageSize(), QSize(48, 36));
    // Ids count down while indices count up: 172 gives 0 and 169 gives 3. An id outside that run,
    // such as 168 or 0, must give -1.
    struct {
        unsigned id;
        int index;
    } builtIns[] = {{172, 0}, {171, 1}, {170, 2}, {169, 3}, {168, -1}, {0, -1}};
    for (const auto& b : builtIns)
        EXPECT_EQ(list.Lookup(b.id), b.index) << b.id;

    // The two fallbacks differ: an empty name gets picture 3, while a name without a preview,
    // known or not, gets picture 2.
    EXPECT_EQ(list.GetEffectImage(QString()), 3);
    EXPECT_EQ(list.GetEffectImage(QStringLiteral("No Such Effect")), 2);
    EXPECT_EQ(list.GetEffectImage(QStringLiteral("Plain Cut")), 2); // no preview of its own
    // Four built-in pictures plus one preview for each of the two wipes, so preview indices start
    // at 4.
    ASSERT_EQ(list.GetImageCount(), 6);
    for (const char* name : {"Wipe Left", "Wipe Down"}) {
        const int index = list.GetEffectImage(QLatin1String(name));
        ASSERT_GE(index, 4) << name;
        // Both row orders come out upright: the white half on top, a black frame around.
        const QImage image = list.Image(index);
        // pixel() also returns alpha in the top byte, and the mask leaves only the colour to
        // compare. In a 48 by 36 picture, y 5 lies in the upper half and y 30 in the lower; x 0
        // and the corner (47, 35) lie on the frame.
        EXPECT_EQ(image.pixel(24, 5) & 0xFFFFFF, 0xFFFFFFu) << name;
        EXPECT_NE(image.pixel(24, 30) & 0xFFFFFF, 0xFFFFFFu) << name;
        EXPECT_EQ(image.pixel(0, 10) & 0xFFFFFF, 0u) << name;
        EXPECT_EQ(image.pixel(47, 35) & 0xFFFFFF, 0u) << name;
    }
}

TEST(EffectPicker, EntriesInManagerOrderWithPictures)
{
    // The combo gets both objects by pointer, so they are declared outside the loop and outlive
    // each combo.
    const CCtrlEffectImgLst list(PickerFolder("set"));
    CEffectMgr manager(PickerFolder("set"));
    struct Case {
        bool random;
        std::vector<QString> texts;
        std::vector<int> images;
    } cases[] = {
        {true, {QStringLiteral("Random"), "Wipe Left", "Wipe Down", "Plain Cut"}, {0, 4, 5, 2}},
        {false, {"Wipe Left", "Wipe Down", "Plain Cut"}, {4, 5, 2}},
    };
    for (const Case& c : cases) {
        CCtrlEffectCombo combo;
        combo.Create(c.random, &manager, &list);
        ASSERT_EQ(combo.count(), static_cast<int>(c.texts.size()));
        EXPECT_EQ(combo.currentIndex(), 0);
        for (int i = 0; i < combo.count(); ++i) {
            EXPECT_EQ(combo.itemText(i), c.texts[std::size_t(i)]);
            EXPECT_EQ(combo.ImageIndexFor(i), c.images[std::size_t(i)]) << i;
        }
        // Row 0 has no effect exactly when it is the random entry.
        EXPECT_EQ(combo.GetEffect(0) == nullptr, c.random);
        // One pixel more than the picture height of 36.
        EXPECT_EQ(combo.MeasureItemHeight(), 37);
        // The lower-case name checks that the search ignores case. The index is asserted before
        // use because a failed search returns -1.
        const int wipe = combo.FindEffect(QStringLiteral("wipe down"));
        ASSERT_GE(wipe, 0);
        EXPECT_EQ(combo.GetEffect(wipe)->GetName(), QStringLiteral("Wipe Down"));
        EXPECT_EQ(combo.FindEffect(QStringLiteral("Missing")), -1);
    }

    // A manager without transitions: only the random entry.
    QDir empty(QStringLiteral(QUILLARY_TEST_PICKER_DIR "/none"));
    empty.mkpath(QStringLiteral("."));
    CEffectMgr none(empty.path());
    CCtrlEffectCombo combo;
    combo.Create(true, &none, &list);
    EXPECT_EQ(combo.count(), 1);
    // The random entry is the current one, and it stands for no effect.
    EXPECT_EQ(combo.GetSelectedEffect(), nullptr);
}

TEST(EffectPicker, EffectOfAChosenLibraryShowsTheNoPicturePicture)
{
    const CCtrlEffectImgLst list(PickerFolder("set"));
    CEffectMgr manager(PickerFolder("malformed"));
    const QString chosen = PickerFolder("set") + QStringLiteral("/picker.so");
    // This manager was built on another folder, so the three transitions of the set come in only
    // through this call.
    ASSERT_EQ(manager.LoadChosenEffectFile(chosen, kEffectTransition), 3);
    CCtrlEffectCombo combo;
    combo.Create(false, &manager, &list);
    // An effect of a chosen library is found by the library path, a colon and its name. The same
    // "Wipe Left" has picture 4 under its plain name, but here the picture must be 2.
    const int index = combo.FindEffect(chosen + QStringLiteral(":Wipe Left"));
    ASSERT_GE(index, 0);
    EXPECT_EQ(combo.ImageIndexFor(index), 2);
}

TEST(EffectPicker, MalformedRecordsLeaveTheEffectListedWithoutSettings)
{
    CEffectMgr manager(PickerFolder("malformed"));
    const CCtrlEffectImgLst list(PickerFolder("malformed"));
    CCtrlEffectCombo combo;
    combo.Create(true, &manager, &list);
    // The random entry and two effects: malformed settings do not remove an effect from the list.
    ASSERT_EQ(combo.count(), 3);
    CEffect* broken = combo.GetEffect(combo.FindEffect(QStringLiteral("Broken Records")));
    CEffect* sound = combo.GetEffect(combo.FindEffect(QStringLiteral("Sound Records")));
    ASSERT_TRUE(broken && sound);
    // Starting at -1 shows that GetSettings writes the count even when it returns null; with 0
    // here the check below would prove nothing.
    int count = -1;
    EXPECT_EQ(broken->GetSettings(&count), nullptr);
    EXPECT_EQ(count, 0);
    EXPECT_NE(sound->GetSettings(&count), nullptr);
    EXPECT_EQ(count, 1);

    // Random choices over the library copy only sound records.
    for (int i = 0; i < 20; ++i) {
        // A new slide in each pass keeps settings of an earlier draw out of the count. The
        // expected size follows from the name drawn, so the test holds whichever effect comes up.
        CSlide slide;
        slide.SetRandomEffect(&manager);
        const bool isBroken = slide.GetEffect() == QStringLiteral("Broken Records");
        EXPECT_EQ(slide.GetEffectSettings().size(), isBroken ? 0u : 1u);
    }
}

TEST(EffectPicker, ReviewPicture)
{
    const CCtrlEffectImgLst list(PickerFolder("set"));
    CEffectMgr manager(PickerFolder("set"));
    QWidget window;
    window.resize(260, 220);
    CCtrlEffectCombo combo(&window);
    combo.Create(true, &manager, &list);
    combo.setGeometry(10, 10, 220, 40);
    // Row 1 is "Wipe Left", as row 0 is the random entry, so the closed box shows a preview
    // picture.
    combo.setCurrentIndex(1);
    window.show();
    combo.showPopup();
    // The pending show and layout events must run before the widgets are grabbed.
    QApplication::processEvents();
    QImage picture(260, 220, QImage::Format_RGB32);
    picture.fill(Qt::white);
    {
        QPainter p(&picture);
        p.drawImage(0, 0, review::Grab(window));
        // The open list is a window of its own and is missing from the grab of the main one. It is
        // drawn at y 52, just below the combo, which ends at 10 + 40 = 50.
        p.drawImage(10, 52, review::Grab(*combo.view()));
    }
    combo.hidePopup();
    EXPECT_TRUE(review::Save(picture, QStringLiteral("effect_picker"), QStringLiteral("bars")));
}

} // namespace
