// The editors opened over one cell (the timeline's duration and effect choosers, the detail
// list's duration and effect cells, the caption list's start and effect cells), used with the
// mouse and the keys as a person would. An editor open when its model changes is closed and
// its result dropped; Escape changes nothing, in the open drop-down list too; an editor closed
// without a change marks nothing modified and makes no undo step; a choice sticks.
#include "app/MainView.h"
#include "app/PanelMain.h"
#include "app/PanelMainTL.h"
#include "app/PanelMainThumb.h"
#include "core/Album.h"
#include "core/AlbumItem.h"
#include "core/AppModelHooks.h"
#include "core/Archive.h"
#include "core/EffectMgr.h"
#include "core/MainDoc.h"
#include "core/Slide.h"
#include "core/TextCaption.h"
#include "dialogs/DlgPicConfTxt.h"
#include "tests/controls/QStringPrint.h"
#include "tests/core/ModelTestSupport.h"
#include "tests/support/TestSupport.h"
#include "util/AppContext.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>

namespace {

struct WithModelHooks {
    WithModelHooks() { InstallAppModelHooks(); }
};

constexpr int kCmdReportView = 32854;
constexpr int kCmdTimeline = 32857;
constexpr const char* kFade = "Fade Plugin";

// One kind of cell editor: how it opens over a slide's cell (or a caption's), with every
// slide (caption) selected or only that one, and the value under that cell in the model.
struct Surface {
    const char* name;
    bool dropList;
    std::function<QWidget*(int index, bool selectAll)> open;
    std::function<QString(int index)> value;
};

// The open list of a combo, or null.
QAbstractItemView* OpenList(QWidget* editor)
{
    auto* combo = qobject_cast<QComboBox*>(editor);
    return combo && combo->view()->isVisible() ? combo->view() : nullptr;
}

// Where the keys go: the open list, an editable combo's field, or the editor.
QWidget* KeyTarget(QWidget* editor)
{
    if (QAbstractItemView* list = OpenList(editor))
        return list;
    if (auto* combo = qobject_cast<QComboBox*>(editor); combo && combo->lineEdit())
        return combo->lineEdit();
    return editor;
}

QAbstractItemView* DropDown(QWidget* editor)
{
    if (!OpenList(editor))
        QTest::keyClick(editor, Qt::Key_Down, Qt::AltModifier);
    return OpenList(editor);
}

// The user's gestures.
// An edit under way: a digit typed over the text, or the highlight moved in the open list.
void Alter(QWidget* editor, bool dropList)
{
    if (dropList) {
        QTest::keyClick(DropDown(editor), Qt::Key_Down);
        return;
    }
    QWidget* target = KeyTarget(editor);
    if (auto* edit = qobject_cast<QLineEdit*>(target))
        edit->selectAll();
    QTest::keyClicks(target, QStringLiteral("7"));
}

void PressEscape(QWidget* editor)
{
    QTest::keyClick(KeyTarget(editor), Qt::Key_Escape);
}

// The focus moves on (a drop-down list is closed first, without a pick).
void Leave(QWidget* editor)
{
    if (OpenList(editor))
        static_cast<QComboBox*>(editor)->hidePopup();
    if (auto* away = editor->window()->findChild<QLineEdit*>(QStringLiteral("Elsewhere")))
        away->setFocus(Qt::MouseFocusReason);
}

// A choice: the row picked in the open list with the mouse or with the keys, or a new value
// typed and confirmed.
void PickWithMouse(QWidget* editor, int row)
{
    QAbstractItemView* list = DropDown(editor);
    const QPoint at = list->visualRect(list->model()->index(row, 0)).center();
    QTest::mouseMove(list->viewport(), at);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
}

void PickWithKeys(QWidget* editor, int steps)
{
    QAbstractItemView* list = DropDown(editor);
    for (int i = 0; i < steps; ++i)
        QTest::keyClick(list, Qt::Key_Down);
    QTest::keyClick(list, Qt::Key_Return);
}

void TypeAndConfirm(QWidget* editor, const QString& text)
{
    QWidget* target = KeyTarget(editor);
    if (auto* edit = qobject_cast<QLineEdit*>(target))
        edit->selectAll();
    QTest::keyClicks(target, text);
    QTest::keyClick(target, Qt::Key_Return);
}

// Waits until the editor has closed; one left open is made to end by moving the focus on.
bool Closed(QPointer<QWidget>& editor)
{
    if (testsupport::WaitFor([&] { return editor.isNull(); }, 500))
        return true;
    Leave(editor);
    testsupport::WaitFor([&] { return editor.isNull(); }, 2000);
    return false;
}

// A document of three picture slides of their own durations and transitions, each with
// three captions of their own starts and effects, shown by the main slide panel (the
// document's view); beside it the caption list on a slide of that album.
class InPlaceEditorsTest : public ::testing::Test, private WithModelHooks, public IDocumentView {
protected:
    void SetUp() override
    {
        captionHost.resize(720, 260);
        captions = new CDlgPicConfPage_Txt(&captionHost, &textEffects);
        captions->setGeometry(0, 30, 700, 220);
        AddElsewhere(captionHost);
        ASSERT_FALSE(captions->List()->EffectNames().empty());
        textEffect = captions->List()->EffectNames().begin()->first;

        document.AddView(this);
        panel.resize(900, 640);
        AddElsewhere(panel);
        panel.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
        NewProject();
        Populate();
        captionHost.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&captionHost));
    }
    // A new project, whose album the overview makes current.
    void NewProject()
    {
        document.OnNewDocument();
        Project().SetCurrentAlbum(Project().GetAlbum(0));
        panel.OnUpdate(kHintReload, nullptr);
    }
    void Populate()
    {
        CPanelMainList& list = *panel.GetCurrentList();
        const QString effects[3] = {QString::fromLatin1(kFade), QString(), QString::fromLatin1(kFade)};
        for (int i = 0; i < 3; ++i) {
            const QString path = dir.filePath(QStringLiteral("%1.png").arg(i));
            modeltest::WritePicture(path, 64, 48);
            int index = -1;
            ASSERT_TRUE(list.AddFile(path, -1, false, &index));
            CSlide* slide = list.GetItemSlide(index, false);
            slide->SetDisplayDuration(2.0 + i);
            slide->SetTransitionDuration(0.5);
            slide->SetEffect(effects[i]);
            for (int c = 0; c < 3; ++c) {
                CTextCaption caption;
                caption.GetStyledText().SetText(QStringLiteral("caption %1").arg(c));
                caption.SetTimes(0.25 * (c + 1) + i, 1.0);
                caption.SetEffect(c == 1 ? textEffect : QString());
                slide->AddCaption(caption, -1);
            }
        }
        list.Commit();
        document.SetModifiedFlag(false);
    }
    void TearDown() override { document.RemoveView(this); }
    void OnDocumentUpdate(IDocumentView*, int hint, void* hintObject) override { panel.OnUpdate(hint, hintObject); }

    static void AddElsewhere(QWidget& window)
    {
        auto* away = new QLineEdit(&window);
        away->setObjectName(QStringLiteral("Elsewhere"));
        away->setGeometry(0, 0, 60, 20);
    }
    static void Activate(QWidget& window)
    {
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }
    CProject& Project() { return document.GetProject(); }
    CSlide* AlbumSlide(int index)
    {
        CAlbum* album = GetCurrentAlbum();
        return album ? album->GetSlide(index) : nullptr;
    }

    QWidget* OpenTimeline(int part, int column, bool selectAll)
    {
        Activate(panel);
        if (!panel.IsTimelineCurrent())
            panel.OnCmdMsg(kCmdTimeline, nullptr);
        CTimeLineGrid* grid = panel.GetTimeline()->Grid();
        for (int c = 0; c < grid->GetColumnCount(); ++c)
            grid->SetSelected(c, c + 1 < grid->GetColumnCount() && (selectAll || c == column));
        return grid->EditCellPart(column, part) ? grid->Chooser() : nullptr;
    }
    QWidget* OpenDetail(int column, int item, bool selectAll)
    {
        Activate(panel);
        panel.OnCmdMsg(kCmdReportView, nullptr);
        CPanelMainThumb& list = *panel.GetThumbView();
        for (int i = 0; i < list.GetItemCount(); ++i)
            list.SetItemState(i, selectAll || i == item ? CListCtrl::StateSelected : 0, CListCtrl::StateSelected);
        // The editor takes the focus.
        return list.EditCellAt(item, column) ? QApplication::focusWidget() : nullptr;
    }
    QWidget* OpenCaption(int column, int row, bool selectAll)
    {
        Activate(captionHost);
        captions->SetSlide(AlbumSlide(0));
        captions->IsPageShown();
        CCtrlList& list = *captions->List();
        for (int i = 0; i < list.GetItemCount(); ++i)
            list.SetItemState(i, selectAll || i == row ? CListCtrl::StateSelected : 0, CListCtrl::StateSelected);
        return captions->StartCellEdit(row, column);
    }
    QString Display(int index)
    {
        double seconds = 0.0;
        if (const CSlide* slide = AlbumSlide(index))
            slide->GetDurations(&seconds, nullptr, nullptr);
        return QString::asprintf("%.2f", seconds);
    }
    QString Effect(int index)
    {
        const CSlide* slide = AlbumSlide(index);
        return slide ? slide->GetEffect() : QString();
    }
    const CTextCaption* Caption(int row)
    {
        const CSlide* slide = AlbumSlide(0);
        return slide ? slide->GetCaption(row) : nullptr;
    }

    std::vector<Surface> Surfaces()
    {
        return {
            {"timeline duration", false, [this](int i, bool all) { return OpenTimeline(0, i, all); },
             [this](int i) { return Display(i); }},
            {"timeline effect", true, [this](int i, bool all) { return OpenTimeline(2, i, all); },
             [this](int i) { return Effect(i); }},
            {"detail list duration", false,
             [this](int i, bool all) { return OpenDetail(CPanelMainThumb::ColDuration, i, all); },
             [this](int i) { return Display(i); }},
            {"detail list effect", true,
             [this](int i, bool all) { return OpenDetail(CPanelMainThumb::ColEffect, i, all); },
             [this](int i) { return Effect(i); }},
            {"caption list start", false, [this](int i, bool all) { return OpenCaption(1, i, all); },
             [this](int i) {
                 double start = 0.0;
                 if (const CTextCaption* caption = Caption(i))
                     caption->GetTimes(&start, nullptr);
                 return QString::asprintf("%.2f", start);
             }},
            {"caption list effect", true, [this](int i, bool all) { return OpenCaption(3, i, all); },
             [this](int i) {
                 const CTextCaption* caption = Caption(i);
                 return caption ? caption->GetEffect() : QString();
             }},
        };
    }
    // What every cell of the three slides (or captions) shows, from the model.
    QStringList Values(const Surface& surface)
    {
        return {surface.value(0), surface.value(1), surface.value(2)};
    }

    QTemporaryDir dir;
    CEffectMgr textEffects; // the program's plug-ins: one text effect
    QString textEffect;
    QWidget captionHost;
    CDlgPicConfPage_Txt* captions = nullptr;
    CMainDoc document{true};
    CPanelMain panel{nullptr};
};

} // namespace

TEST_F(InPlaceEditorsTest, EscapeOrAnEndWithoutAChangeLeavesTheProjectAsItWas)
{
    struct End {
        const char* name;
        bool selectAll; // other cells selected: the first cell's value would change them
        std::function<void(QWidget*, bool dropList)> act;
    };
    const End ends[] = {
        {"Escape during an edit", true,
         [](QWidget* editor, bool dropList) {
             Alter(editor, dropList);
             PressEscape(editor);
         }},
        {"the focus moves on", true, [](QWidget* editor, bool) { Leave(editor); }},
        {"the same value confirmed", false,
         [](QWidget* editor, bool dropList) {
             if (dropList)
                 PickWithKeys(editor, 0);
             else
                 QTest::keyClick(KeyTarget(editor), Qt::Key_Return);
         }},
    };
    for (const Surface& surface : Surfaces()) {
        for (const End& end : ends) {
            SCOPED_TRACE(std::string(surface.name) + ", " + end.name);
            document.SetModifiedFlag(false);
            const QStringList before = Values(surface);
            const QByteArray project = StoredBytes(Project());
            const int steps = document.GetUndoCount();
            QPointer<QWidget> editor = surface.open(0, end.selectAll);
            ASSERT_NE(editor, nullptr);
            end.act(editor, surface.dropList);
            EXPECT_TRUE(Closed(editor));
            EXPECT_EQ(Values(surface), before);
            EXPECT_TRUE(StoredBytes(Project()) == project);
            EXPECT_FALSE(document.IsModified());
            EXPECT_EQ(document.GetUndoCount(), steps);
        }
    }
}

TEST_F(InPlaceEditorsTest, AChoiceWithTheMouseOrTheKeysSticks)
{
    struct Choice {
        const char* name;
        std::function<void(QWidget*, bool dropList)> act;
    };
    const Choice choices[] = {
        {"mouse",
         [](QWidget* editor, bool dropList) {
             if (dropList)
                 PickWithMouse(editor, static_cast<QComboBox*>(editor)->count() - 1);
             else
                 TypeAndConfirm(editor, QStringLiteral("7"));
         }},
        {"keys",
         [](QWidget* editor, bool dropList) {
             if (dropList)
                 PickWithKeys(editor, static_cast<QComboBox*>(editor)->count());
             else
                 TypeAndConfirm(editor, QStringLiteral("7"));
         }},
    };
    // The second slide has no transition and the first caption no effect: the last item
    // of each list is a change; 7 seconds is one for every duration and start.
    const std::map<std::string, std::pair<int, QString>> chosen{
        {"timeline duration", {0, QStringLiteral("7.00")}},
        {"timeline effect", {1, QString::fromLatin1(kFade)}},
        {"detail list duration", {0, QStringLiteral("7.00")}},
        {"detail list effect", {1, QString::fromLatin1(kFade)}},
        {"caption list start", {0, QStringLiteral("7.00")}},
        {"caption list effect", {0, textEffect}},
    };
    for (const Surface& surface : Surfaces()) {
        for (const Choice& choice : choices) {
            SCOPED_TRACE(std::string(surface.name) + ", " + choice.name);
            const auto [index, expected] = chosen.at(surface.name);
            const QString before = surface.value(index);
            ASSERT_NE(before, expected);
            const int steps = document.GetUndoCount();
            QPointer<QWidget> editor = surface.open(index, false);
            ASSERT_NE(editor, nullptr);
            choice.act(editor, surface.dropList);
            EXPECT_TRUE(Closed(editor));
            EXPECT_EQ(surface.value(index), expected);
            EXPECT_TRUE(document.IsModified());
            EXPECT_EQ(document.GetUndoCount(), std::min(steps + 1, document.GetLevels() + 1));
            // Undone for the next turn.
            document.OnEditUndo();
            document.SetModifiedFlag(false);
            ASSERT_EQ(surface.value(index), before);
        }
    }
}

TEST_F(InPlaceEditorsTest, AnEditorOpenWhenItsModelChangesIsClosedWithoutItsResult)
{
    const QString picture = dir.filePath(QStringLiteral("other.png"));
    modeltest::WritePicture(picture, 64, 48);
    CSlide otherSlide;
    otherSlide.AddItem(CAlbumItem(picture));
    otherSlide.SetDisplayDuration(9.0);
    CAlbum* other = nullptr;

    // An edit of the third slide through the list, as the views make them.
    auto edit = [&](double seconds) {
        CPanelMainList& list = *panel.GetCurrentList();
        list.GetItemSlide(2, false)->SetDisplayDuration(seconds);
        list.Commit();
    };
    struct Change {
        const char* name;
        std::function<void()> prepare; // before the editor opens
        std::function<void()> change;
        int undoSteps; // the change's own
        int redoSteps;
    };
    const Change changes[] = {
        {"new project", [] {}, [&] { NewProject(); }, 0, 0},
        {"undo", [&] { edit(9.5); }, [&] { document.OnEditUndo(); }, -1, 1},
        {"redo",
         [&] {
             edit(9.5);
             edit(8.5);
             document.OnEditUndo();
             document.OnEditUndo();
         },
         [&] { document.OnEditRedo(); }, 1, -1},
        {"another album made current", [] {},
         [&] {
             Project().SetCurrentAlbum(other);
             document.UpdateAllViews(nullptr, kHintStructure);
         },
         0, 0},
    };
    for (const Surface& surface : Surfaces()) {
        if (std::string(surface.name).rfind("caption", 0) == 0)
            continue; // their model is the slide the list shows: below
        for (const Change& change : changes) {
            SCOPED_TRACE(std::string(surface.name) + ", " + change.name);
            NewProject();
            Populate();
            Project().GetGroup(0)->AddNewAlbum()->AddSlide(otherSlide);
            change.prepare(); // an undo makes the albums anew
            CAlbum* first = GetCurrentAlbum();
            other = Project().GetAlbum(1);
            ASSERT_NE(first, other);
            const QString value = surface.value(0);
            const QByteArray firstBefore = StoredBytes(*first);
            const QByteArray otherBefore = StoredBytes(*other);
            QPointer<QWidget> editor = surface.open(0, true);
            ASSERT_NE(editor, nullptr);
            Alter(editor, surface.dropList);
            document.SetModifiedFlag(false);
            const int undo = document.GetUndoCount();
            const int redo = document.GetRedoCount();
            const bool newProject = std::string(change.name) == "new project";
            const bool otherAlbum = std::string(change.name) == "another album made current";
            change.change();
            EXPECT_TRUE(Closed(editor)) << "the editor closes with the model it was opened on";
            EXPECT_EQ(document.GetUndoCount(), newProject ? 1 : undo + change.undoSteps);
            EXPECT_EQ(document.GetRedoCount(), newProject ? 0 : redo + change.redoSteps);
            if (newProject) {
                EXPECT_EQ(GetCurrentAlbum()->GetSlideCount(), 0);
                EXPECT_TRUE(document.IsUnchanged()) << "a new project closes without a question";
            } else if (otherAlbum) {
                ASSERT_EQ(GetCurrentAlbum(), other);
                EXPECT_TRUE(StoredBytes(*other) == otherBefore);
                EXPECT_TRUE(StoredBytes(*first) == firstBefore);
                EXPECT_FALSE(document.IsModified());
            } else {
                EXPECT_EQ(surface.value(0), value);
            }
        }
    }
}

TEST_F(InPlaceEditorsTest, ACaptionEditorOpenWhenTheListShowsAnotherSlideIsClosedWithoutItsResult)
{
    for (const Surface& surface : Surfaces()) {
        if (std::string(surface.name).rfind("caption", 0) != 0)
            continue;
        SCOPED_TRACE(surface.name);
        const QByteArray project = StoredBytes(Project());
        QPointer<QWidget> editor = surface.open(0, true);
        ASSERT_NE(editor, nullptr);
        Alter(editor, surface.dropList);
        captions->SetSlide(AlbumSlide(1));
        captions->IsPageShown();
        EXPECT_TRUE(Closed(editor));
        EXPECT_TRUE(StoredBytes(Project()) == project);
        EXPECT_FALSE(document.IsModified());
    }
}

TEST_F(InPlaceEditorsTest, ATypedNumberIsTakenOnlyWithinTheLongestADurationBoxShows)
{
    // Typed and confirmed over the first cell; what the model holds then, as "%.2f", or the
    // value before when the text is refused.
    struct Typed {
        const char* text;
        const char* taken; // null: refused, the value stays
        bool maskedToo;    // the masked cells take the text as typed
    };
    const Typed typed[] = {
        {"999999999", "99999.99", true},
        {"100000", "99999.99", true},
        {"99999.99", "99999.99", true},
        {"1e20", "99999.99", false},
        {"inf", nullptr, false},
        {"nan", nullptr, false},
    };
    for (const Surface& surface : Surfaces()) {
        if (surface.dropList)
            continue;
        for (const Typed& t : typed) {
            const bool masked = std::string(surface.name).rfind("timeline", 0) != 0;
            if (masked && !t.maskedToo)
                continue;
            SCOPED_TRACE(std::string(surface.name) + ", " + t.text);
            const QString before = surface.value(0);
            const int steps = document.GetUndoCount();
            QPointer<QWidget> editor = surface.open(0, false);
            ASSERT_NE(editor, nullptr);
            TypeAndConfirm(editor, QString::fromLatin1(t.text));
            EXPECT_TRUE(Closed(editor));
            EXPECT_EQ(surface.value(0), t.taken ? QString::fromLatin1(t.taken) : before);
            // Undone for the next turn.
            if (document.GetUndoCount() != steps)
                document.OnEditUndo();
            document.SetModifiedFlag(false);
            ASSERT_EQ(surface.value(0), before);
        }
    }
}

TEST_F(InPlaceEditorsTest, SlidesWhoseMediaCannotBeReadNowStayAsTheyWereThroughAnEdit)
{
    // After the three slides: a picture and a clip whose files are gone, a picture that does
    // not decode; the album as the project opened it.
    const QString broken = dir.filePath(QStringLiteral("broken.png"));
    {
        QFile file(broken);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("no picture");
    }
    CSlide gonePicture;
    gonePicture.AddItem(CImage(dir.filePath(QStringLiteral("away/holiday.jpg"))));
    gonePicture.SetDisplayDuration(4.5);
    CSlide goneClip;
    goneClip.AddItem(CVideo(dir.filePath(QStringLiteral("away/clip.mpg"))));
    goneClip.SetDisplayDuration(7.25);
    CSlide undecodable;
    undecodable.AddItem(CImage(broken));
    undecodable.SetDisplayDuration(3.5);
    for (const CSlide* slide : {&gonePicture, &goneClip, &undecodable})
        GetCurrentAlbum()->AddSlide(*slide);
    GetCurrentAlbum()->NotifyChanged(); // a step to undo back to
    document.UpdateAllViews(nullptr, kHintReload);
    const auto unreadable = [this] {
        QByteArray bytes;
        for (int i = 3; i < 6; ++i)
            if (CSlide* slide = AlbumSlide(i))
                bytes += StoredBytes(*slide);
        return bytes;
    };
    const QByteArray before = unreadable();
    for (const Surface& surface : Surfaces()) {
        if (std::string(surface.name).rfind("caption", 0) == 0 || surface.dropList)
            continue;
        SCOPED_TRACE(surface.name);
        QPointer<QWidget> editor = surface.open(0, false);
        ASSERT_NE(editor, nullptr);
        TypeAndConfirm(editor, QStringLiteral("6"));
        EXPECT_TRUE(Closed(editor));
        ASSERT_EQ(surface.value(0), QStringLiteral("6.00"));
        ASSERT_EQ(GetCurrentAlbum()->GetSlideCount(), 6);
        EXPECT_TRUE(unreadable() == before);
        document.OnEditUndo();
    }
}
