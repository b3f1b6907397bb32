// The effects bar standing alone over a document: which slides each apply reaches (all or the
// selected, videos skipped where pictures only are meant, the end transition), typed lengths,
// the greyed menu entries, the preview's slides, applying to every album, and one undo step
// per apply.
#include "bars/BarEffects.h"

#include "controls/CtrlComboBox.h"
#include "controls/CtrlMenu.h"
#include "controls/MsgBox.h"
#include "controls/OwnerDrawButton.h"
#include "core/Album.h"
#include "core/AlbumItem.h"
#include "core/AppModelHooks.h"
#include "core/EffectConf.h"
#include "core/MainDoc.h"
#include "core/Project.h"
#include "core/Slide.h"
#include "util/NumberRange.h"
#include "util/Settings.h"
#include "util/UiText.h"
#include "core/SlideContainer.h"
#include "editors/CtrlEffectCombo.h"
#include "editors/CtrlPreviewEffect.h"
#include "render/EffectDirector.h"
#include "tests/controls/QStringPrint.h"
#include "tests/controls/ReviewPictures.h"
#include "tests/core/FakeDialogs.h"
#include "tests/core/ModelTestSupport.h"
#include "tests/dialogs/DialogTestSupport.h"
#include "tests/support/TestSupport.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QFontMetrics>
#include <QLineEdit>
#include <QMenu>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>

namespace {

const QString kPickerSet = QStringLiteral(QUILLARY_TEST_PICKER_DIR "/picker_set");

// The slide list: the album's slides with a selection.
class FakeList : public ISlideContainer {
public:
    // Holds a reference to the fixture's album pointer, not a copy. The list is built while that
    // pointer is still null, and the fixture's constructor sets it afterwards; a copy would stay
    // null and the list would stay empty.
    explicit FakeList(CAlbum*& album) : m_album(album) {}
    double GetNextTransition(const CSlide*) override { return 0.0; }
    void GetSlides(std::vector<CSlide*>& slides, bool selectedOnly) override
    {
        for (int i = 0; i < GetCount(); ++i)
            if (!selectedOnly || selected.count(i))
                slides.push_back(m_album->GetSlide(i));
    }
    int IndexOf(const CSlide* slide) override { return m_album->IndexOf(slide); }
    int GetCount() override { return m_album ? m_album->GetSlideCount() : 0; }
    std::set<int> selected;

private:
    CAlbum*& m_album;
};

// A base class and not a member, because bases are built before members: the hooks are in place
// before the fixture's CMainDoc is constructed.
struct WithHooks {
    WithHooks() { InstallAppModelHooks(); }
};

// Four slides of 3 s with a 1 s transition, under a bar that has no parent window. The bar is
// given pointers to the images and the list, so it is declared after both; members are destroyed
// in reverse order, which takes the bar down first.
class BarEffectsTest : public ::testing::Test, private WithHooks {
protected:
    BarEffectsTest()
        : images(kPickerSet)
        , list(album)
    {
        document.OnNewDocument();
        CProject& project = document.GetProject();
        project.SetCurrentAlbum(project.GetAlbum(0));
        album = project.GetAlbum(0);
        for (int i = 0; i < 4; ++i) {
            CSlide slide;
            slide.SetDisplayDuration(3.0);
            slide.SetTransitionDuration(1.0);
            slide.SetEffect(QStringLiteral("Plain Cut"));
            // Slide 2 becomes a 4 s video if the clip can be written here. If not, it falls
            // through to a picture like the others, and hasVideo stays false so that the video
            // check is left out.
            if (i == 2 && modeltest::WriteVideo(dir.filePath(QStringLiteral("clip.mp4")), 4.0, false)) {
                slide.AddItem(CVideo(dir.filePath(QStringLiteral("clip.mp4"))));
                hasVideo = true;
            } else {
                const QString path = dir.filePath(QStringLiteral("%1.png").arg(i));
                modeltest::WritePicture(path, 40, 30);
                slide.AddItem(CImage(path));
            }
            album->AddSlide(slide);
        }
        document.Checkpoint();
        bar = std::make_unique<CBarEffects>(nullptr, kPickerSet, &images);
        bar->SetSlideList(&list);
        bar->resize(900, 400);
        // There is no frame window to send updates, so the first one is given by hand, after the
        // list and the size are set.
        bar->OnUpdate(0, nullptr);
    }
    // The exclusions sit in a shared object that outlives the fixture. Left in place, they would
    // narrow the random choice in a later test.
    ~BarEffectsTest() override { CEffectConf::Get().ClearExcluded(); }

    // Setting the text alone leaves it uncommitted; the emitted returnPressed stands for the Enter
    // key that commits it. One test below sets the text without this call on purpose.
    static void Type(CCtrlComboBox* box, const QString& text)
    {
        box->setEditText(text);
        emit box->lineEdit()->returnPressed();
    }
    // An unknown name gives index -1, which clears the choice instead of failing here, so the name
    // must be in the picker set.
    void Pick(const QString& name)
    {
        bar->EffectBox()->setCurrentIndex(bar->EffectBox()->findText(name));
    }
    double Display(int i)
    {
        double d = 0.0;
        album->GetSlide(i)->GetDurations(&d, nullptr, nullptr);
        return d;
    }
    double Transition(int i)
    {
        double t = 0.0;
        album->GetSlide(i)->GetDurations(nullptr, &t, nullptr);
        return t;
    }

    QTemporaryDir dir;
    CMainDoc document{true};
    CAlbum* album = nullptr;
    bool hasVideo = false;
    CCtrlEffectImgLst images;
    FakeList list;
    std::unique_ptr<CBarEffects> bar;
};

TEST_F(BarEffectsTest, EachApplyReachesItsSlidesAsOneUndoStep)
{
    // Slide 0 is left out of the selection to show what an apply to the selected slides must not
    // touch.
    list.selected = {1, 2, 3};
    Type(bar->SlideLengthBox(), QStringLiteral("7"));
    // Counted after the typing, so that the difference of one belongs to the apply alone.
    int steps = document.GetUndoCount();
    bar->OnCommand(CBarEffects::kCmdSlideSelected);
    EXPECT_EQ(document.GetUndoCount(), steps + 1);
    EXPECT_TRUE(document.IsModified());
    EXPECT_DOUBLE_EQ(Display(0), 3.0);
    EXPECT_DOUBLE_EQ(Display(1), 7.0);
    EXPECT_DOUBLE_EQ(Display(3), 7.0);
    if (hasVideo) {
        EXPECT_NE(Display(2), 7.0); // a video's length follows its clip
    }

    // A transition length for the selected slides leaves the end transition alone; for all
    // slides it reaches it too.
    double endBefore = 0.0;
    album->GetTransition(nullptr, &endBefore);
    Type(bar->TransitionLengthBox(), QStringLiteral("1.5"));
    bar->OnCommand(CBarEffects::kCmdTransitionSelected);
    double end = 0.0;
    album->GetTransition(nullptr, &end);
    EXPECT_DOUBLE_EQ(end, endBefore);
    EXPECT_DOUBLE_EQ(Transition(0), 1.0);
    EXPECT_DOUBLE_EQ(Transition(1), 1.5);
    // The box still holds 1.5 from the apply before, so the same length now reaches slide 0 and
    // the end transition without being typed again.
    bar->OnCommand(CBarEffects::kCmdTransitionAll);
    album->GetTransition(nullptr, &end);
    EXPECT_DOUBLE_EQ(end, 1.5);
    EXPECT_DOUBLE_EQ(Transition(0), 1.5);

    // A named transition with its stored settings, to every slide and the end.
    CEffect* wipe = bar->GetEffectMgr().FindEffect(kEffectTransition, QStringLiteral("Wipe Left"), false);
    ASSERT_NE(wipe, nullptr);
    int count = 0;
    CEffectSetting* records = wipe->GetSettings(&count);
    // An assert and not an expect, since records[0] is written next and needs the array to be
    // there.
    ASSERT_EQ(count, 2);
    records[0].SetValue(2);
    // The changed records are stored under the transition's name before the apply. The slides must
    // then carry both settings, with the 2 in the first, which shows that the apply takes the
    // stored values along.
    bar->GetEffectMgr().SetCustomSettings(QStringLiteral("Wipe Left"), records, count);
    Pick(QStringLiteral("Wipe Left"));
    bar->OnCommand(CBarEffects::kCmdEffectAll);
    QString endName;
    album->GetTransition(&endName, nullptr);
    EXPECT_EQ(endName, QStringLiteral("Wipe Left"));
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(album->GetSlide(i)->GetEffect(), QStringLiteral("Wipe Left")) << i;
        ASSERT_EQ(album->GetSlide(i)->GetEffectSettings().size(), 2u) << i;
        EXPECT_EQ(album->GetSlide(i)->GetEffectSettings()[0].m_value, 2) << i;
    }

    // The random entry: every slide draws its own from the set random may use.
    CEffectConf::Get().ExcludeEffect(QStringLiteral("Wipe Left"));
    bar->EffectBox()->setCurrentIndex(0);
    bar->OnCommand(CBarEffects::kCmdEffectAll);
    for (int i = 0; i < 4; ++i) {
        const QString name = album->GetSlide(i)->GetEffect();
        EXPECT_TRUE(name == QStringLiteral("Wipe Down") || name == QStringLiteral("Plain Cut")) << name.toStdString();
    }

    // Nothing selected: no change and no undo step; undo takes the random apply back.
    bar->PanZoomBox()->setCurrentIndex(0);
    list.selected.clear();
    bar->OnCommand(CBarEffects::kCmdPanZoomSelected);
    // If the apply without a selection had recorded an empty step, this undo would use that one up
    // and slide 0 would keep its random transition. Finding Wipe Left again shows that the random
    // apply was the latest step.
    document.OnEditUndo();
    EXPECT_EQ(document.GetProject().GetAlbum(0)->GetSlide(0)->GetEffect(), QStringLiteral("Wipe Left"));
}

TEST_F(BarEffectsTest, TypedLengthsMenusAndPreview)
{
    struct Case {
        bool transition;
        const char* typed;
        const char* shown;
    };
    // A 9 followed by 400 zeros is far above the largest double, about 1.8e308, so it tests
    // overflow and not just a large number. The string must outlive the table, which keeps its
    // c_str pointer.
    const std::string digits401 = "9" + std::string(400, '0');
    // Negative or unreadable input falls back to 2.00, and so does a slide length of 0, while a
    // transition may be 0. Values that are too large stop at 99999.99. The cases share two boxes
    // and run in order: "abc" comes after 25.00 and still gives 2.00, so the fallback is a fixed
    // value and not the last good one. "-1e400" shows that a negative overflow counts as negative
    // and not as too large.
    const Case cases[] = {{true, "-1", "2.00"},     {true, "0", "0.00"},          {true, "75", "75.00"},
                          {false, "0", "2.00"},     {false, "-4", "2.00"},        {false, "12.345", "12.35"},
                          {false, "1e20", "99999.99"}, {true, "1e20", "99999.99"},
                          {false, "100000000000000000000", "99999.99"},
                          {false, digits401.c_str(), "99999.99"}, {true, digits401.c_str(), "99999.99"},
                          {false, "2.5e1", "25.00"}, {false, "abc", "2.00"},        {true, "-1e400", "2.00"}};
    const int steps = document.GetUndoCount();
    for (const Case& c : cases) {
        CCtrlComboBox* box = c.transition ? bar->TransitionLengthBox() : bar->SlideLengthBox();
        Type(box, QString::fromLatin1(c.typed));
        EXPECT_EQ(box->currentText(), QString::fromLatin1(c.shown)) << c.typed;
    }
    EXPECT_EQ(document.GetUndoCount(), steps) << "typing changes nothing in the project";
    // A length applied before it was committed follows the same rules, and shows as taken.
    for (CCtrlComboBox* box : {bar->SlideLengthBox(), bar->TransitionLengthBox()}) {
        // No Enter follows, so the apply command itself has to read, limit and show the text.
        box->setEditText(QString::fromStdString(digits401));
        bar->OnCommand(box == bar->SlideLengthBox() ? CBarEffects::kCmdSlideAll : CBarEffects::kCmdTransitionAll);
        EXPECT_EQ(box->currentText(), QStringLiteral("99999.99"));
    }
    EXPECT_DOUBLE_EQ(Display(0), kSecondsRange.high);
    EXPECT_DOUBLE_EQ(Transition(0), kSecondsRange.high);
    // All four slides now carry the longest lengths allowed. An infinite length on one of them
    // would make the album's sum infinite too.
    EXPECT_TRUE(std::isfinite(album->GetDuration()));
    // A transition of 0 s plays nothing.
    Type(bar->TransitionLengthBox(), QStringLiteral("0"));
    Pick(QStringLiteral("Wipe Down"));
    bar->show();
    bar->UpdatePreview();
    EXPECT_FALSE(bar->Preview()->IsPlaying());
    // Committing the new length is enough to start the preview; UpdatePreview isn't called again.
    Type(bar->TransitionLengthBox(), QStringLiteral("1"));
    EXPECT_TRUE(bar->Preview()->IsPlaying()); // the chosen transition loops

    // The preview starts at the slide before the first selected one.
    for (const auto& [selected, first] : std::vector<std::pair<int, int>>{{0, 0}, {1, 0}, {3, 2}}) {
        list.selected = {selected};
        bar->UpdatePreview();
        const CSlide* shown = bar->Preview()->GetDirector()->GetSlide(0);
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(shown->GetFilePath(), album->GetSlide(first)->GetFilePath()) << selected;
    }

    // Without a selection the selected-slides entries are greyed.
    const std::pair<int, int> menus[] = {{224, 33023}, {225, 33029}, {226, 33027}, {227, 33031}};
    for (bool anySelected : {false, true}) {
        list.selected = anySelected ? std::set<int>{1} : std::set<int>{};
        for (const auto& [menuId, command] : menus) {
            CCtrlMenu menu;
            ASSERT_TRUE(menu.LoadMenuId(menuId)) << menuId;
            CCtrlMenu* popup = menu.PopupAt(0);
            bar->OnModifyMenu(menuId, popup);
            for (QAction* action : popup->Menu()->actions()) {
                if (CCtrlMenu::CommandOf(action) == command) {
                    EXPECT_EQ(action->isEnabled(), anySelected) << command;
                }
            }
        }
    }
    bar->resize(1200, 400);
    EXPECT_EQ(bar->PreviewWidth(), 506);
    list.selected = {1};
    QApplication::processEvents();
    bar->UpdatePreview();
    // Waits up to 3 s for the middle pixel to be something other than black, so that the saved
    // picture shows a drawn preview.
    testsupport::WaitFor([&] {
        const QImage shot = review::Grab(*bar->Preview());
        return shot.pixel(shot.width() / 2, shot.height() / 2) != qRgb(0, 0, 0);
    }, 3000);
    EXPECT_TRUE(review::Save(review::Grab(*bar), QStringLiteral("effects_bar"), QStringLiteral("bars")));
}

// Choosing a transition reminds once that nothing changed yet, with a box the user may tick
// to be left alone from then on.
TEST_F(BarEffectsTest, TheFirstChoiceRemindsWithATickableBox)
{
    ScopedFakeDialogs dialogs;
    const int wipe = bar->EffectBox()->findText(QStringLiteral("Wipe Down"));
    ASSERT_GE(wipe, 0);
    bar->EffectBox()->setCurrentIndex(wipe);
    // Setting the index from code doesn't emit activated, which Qt keeps for a choice made by the
    // user. It is emitted by hand to stand for that choice.
    emit bar->EffectBox()->activated(wipe);
    ASSERT_EQ(dialogs->questions.size(), 1u);
    const FakeDialogServices::Question& asked = dialogs->questions.front();
    EXPECT_EQ(asked.key, QStringLiteral("RemindEffApp"));
    EXPECT_EQ(asked.checkText, LoadUiText(10333));
    EXPECT_FALSE(asked.checkText.isEmpty());
    EXPECT_EQ(asked.title, LoadUiText(10360));
    EXPECT_FALSE(asked.twoButtons);
    // once ticked, the reminder stays away
    WriteSettingInt(QStringLiteral("RemindEffApp"), 0);
    emit bar->EffectBox()->activated(wipe);
    EXPECT_EQ(dialogs->questions.size(), 1u);
    WriteSettingInt(QStringLiteral("RemindEffApp"), 1);
}

// The presets read whole in the closed box where the bar has the room (the program's default
// size) and end in an ellipsis, never cut mid-letter, where it has not (a window of 800 x 600);
// the open list shows them all whole.
TEST_F(BarEffectsTest, PresetNamesShowWholeOrEndInAnEllipsis)
{
    CCtrlComboBox* box = bar->PanZoomBox();
    const QFontMetrics fm(box->font());
    // A language whose name of a preset is longer than the rows' usual width.
    box->addItem(QStringLiteral("Random pan, zoom and turn at a gentle pace"));
    bar->show();
    // One narrow and one wide size; the 1000 below only tells the two apart. In the wide one even
    // the long added name must show whole.
    for (const QSize size : {QSize(796, 228), QSize(1290, 233)}) {
        bar->resize(size);
        QApplication::processEvents();
        const bool roomy = size.width() > 1000;
        for (int i = 0; i < box->count(); ++i) {
            box->setCurrentIndex(i);
            const QString whole = box->itemText(i);
            const QRect room = box->FieldTextRect();
            const QString shown = box->FittedText(i, room.width());
            EXPECT_LE(fm.horizontalAdvance(shown), room.width()) << size.width() << " " << whole.toStdString();
            if (roomy)
                EXPECT_EQ(shown, whole);
            else
                EXPECT_TRUE(shown == whole || (shown.endsWith(QChar(0x2026)) && whole.startsWith(shown.chopped(1))))
                    << shown.toStdString();
        }
        // Picks the long name added above, which is the last row, for the saved picture.
        box->setCurrentIndex(box->count() - 1);
        EXPECT_TRUE(review::Save(review::Grab(*bar), QStringLiteral("effects_bar_%1").arg(size.width()),
                                 QStringLiteral("bars")));
        box->showPopup();
        QApplication::processEvents();
        for (int i = 0; i < box->count(); ++i)
            EXPECT_LE(fm.horizontalAdvance(box->itemText(i)) + 2, box->view()->viewport()->width()) << i;
        box->hidePopup();
    }
    box->setCurrentIndex(4);
}

// Gives the project a second album with one slide of 3 s, which the bar's own list doesn't show,
// so a change there can come only from the command for all albums.
TEST_F(BarEffectsTest, EveryAlbumAfterAYes)
{
    CProject& project = document.GetProject();
    auto second = std::make_unique<CAlbum>();
    CSlide slide;
    slide.SetDisplayDuration(3.0);
    second->AddSlide(slide);
    project.GetGroup(0)->AddAlbum(std::move(second));
    ASSERT_EQ(project.GetAlbumCount(), 2);
    Type(bar->SlideLengthBox(), QStringLiteral("9"));
    // No comes first: it must leave the 3 s alone. After a Yes the slide would already be at 9 s,
    // and a No that wrongly applied the length could not be noticed.
    for (int answer : {IDNO, IDYES}) {
        dlgtest::ModalAnswer<CCtrlMsgBox> box([answer](CCtrlMsgBox& b) {
            for (CCtrlBtnMac* button : b.Buttons())
                if (button->GetDlgCtrlID() == answer)
                    button->click();
        });
        bar->OnCommand(CBarEffects::kCmdAlbumsSlide);
        // Shows that the question really came up. Without this check, a command that did nothing
        // at all would pass the No round.
        EXPECT_TRUE(box.used);
        double display = 0.0;
        project.GetAlbum(1)->GetSlide(0)->GetDurations(&display, nullptr, nullptr);
        EXPECT_DOUBLE_EQ(display, answer == IDYES ? 9.0 : 3.0);
    }
    // The first album, the one shown in the list, is reached by the same Yes.
    EXPECT_DOUBLE_EQ(Display(0), 9.0);
}

} // namespace
