// Items dragged in the lists of the main window and of the dialogs it opens, with the mouse
// as the window system delivers it (through the window under the cursor, so that the
// program's windows and their modality take part): a drop before the first item moves the
// dragged item there, in the main window and in every modal dialog, and no drag picture
// stays on screen once the drag is over, whether it ended in a drop, with Escape or with a
// release outside the window.
#include "AppTestSupport.h"
#include "SheetPages.h"
#include "app/PanelMain.h"
#include "app/PanelMainThumb.h"
#include "app/PanelMgr.h"
#include "controls/CtrlList.h"
#include "controls/CtrlTabBtm.h"
#include "controls/CtrlTabPanel.h"
#include "controls/DragImage.h"
#include "controls/OwnerDrawButton.h"
#include "core/Album.h"
#include "core/Slide.h"
#include "core/TextCaption.h"
#include "dialogs/DlgMultiPic.h"
#include "dialogs/DlgMultiPicPic.h"
#include "dialogs/DlgPicConf.h"
#include "dialogs/DlgPicConfPage.h"
#include "dialogs/DlgPicConfTxt.h"
#include "dialogs/DlgTmpl.h"
#include "core/ClipShow.h"
#include "editors/CtrlPicList.h"
#include "tests/controls/ReviewPictures.h"
#include "util/Settings.h"
#include "tests/dialogs/DialogTestSupport.h"

#include <QApplication>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>

#include <functional>

namespace {

// How a drag ends.
enum class End {
    BeforeFirst, // released left of the first item, in the list
    OntoFirst,   // released on the near half of the first item
    Later,       // released on the far half of the last item
    Escape,      // Escape pressed, then released over the first item
    Outside,     // released outside the window, past its lower right corner
};

const char* Name(End end)
{
    switch (end) {
    case End::BeforeFirst:
        return "before the first";
    case End::OntoFirst:
        return "onto the first";
    case End::Later:
        return "after the last";
    case End::Escape:
        return "Escape";
    case End::Outside:
        return "outside the window";
    }
    return "";
}

// Every drag picture the program shows, wherever it lives.
std::vector<QWidget*> ShownDragPictures()
{
    std::vector<QWidget*> shown;
    for (QWidget* widget : QApplication::allWidgets())
        if (widget->objectName() == QLatin1String("CDragImage") && widget->isVisible())
            shown.push_back(widget);
    return shown;
}

// Mouse input for the window a widget lies in, at points of the widget, sent as the window
// system sends it: the application finds the receiver (the pressed widget while the button
// is held).
class Hand {
public:
    explicit Hand(QWidget* widget) : m_widget(widget), m_window(widget->window()->windowHandle()) {}
    void Press(const QPoint& at) { QTest::mousePress(m_window, Qt::LeftButton, {}, In(at)); }
    void Move(const QPoint& at) { QTest::mouseMove(m_window, In(at)); }
    void Release(const QPoint& at) { QTest::mouseRelease(m_window, Qt::LeftButton, {}, In(at)); }

private:
    QPoint In(const QPoint& at) const { return m_window->mapFromGlobal(m_widget->mapToGlobal(at)); }
    QWidget* m_widget;
    QWindow* m_window;
};

QRect ItemRect(CListCtrl& list, int item)
{
    QRect r;
    list.GetItemRect(item, r);
    return r;
}

// Drags the item (selected alone) in steps and ends the drag the way asked; a review picture
// of the window is taken while the picture is on screen.
void DragAndEnd(CListCtrl& list, int item, End end, const QString& review)
{
    list.SetItemState(-1, 0, CListCtrl::StateSelected);
    list.SetItemState(item, CListCtrl::StateSelected | CListCtrl::StateFocused,
                      CListCtrl::StateSelected | CListCtrl::StateFocused);
    QApplication::processEvents();
    QWidget* viewport = list.viewport();
    Hand hand(viewport);
    const QRect from = ItemRect(list, item);
    const QRect first = ItemRect(list, 0);
    const QRect last = ItemRect(list, list.GetItemCount() - 1);
    const bool rows = list.GetView() == CListCtrl::ViewReport || list.GetView() == CListCtrl::ViewList;
    QPoint to;
    switch (end) {
    case End::BeforeFirst: // at the first row's top edge, or left of the first icon
        to = rows ? QPoint(first.center().x(), first.top() + 1)
                  : QPoint(std::max(0, first.left() - 2), first.center().y());
        break;
    case End::OntoFirst:
    case End::Escape:
        to = rows ? QPoint(first.center().x(), first.top() + first.height() / 4)
                  : QPoint(first.left() + first.width() / 4, first.center().y());
        break;
    case End::Later:
        to = rows ? QPoint(last.center().x(), last.bottom() - last.height() / 4)
                  : QPoint(last.right() - last.width() / 4, last.center().y());
        break;
    case End::Outside:
        // Beyond the window's lower right corner: after every item, below every row.
        to = viewport->mapFromGlobal(list.window()->mapToGlobal(
            QPoint(list.window()->width() + 40, list.window()->height() + 40)));
        break;
    }
    // In a report the item is held by its first column (the others edit their cells).
    const QPoint held = rows ? QPoint(from.left() + 8, from.center().y()) : from.center();
    hand.Press(held);
    const QPoint start = held + QPoint(QApplication::startDragDistance() + 2, 0);
    hand.Move(start);
    for (int step = 1; step <= 4; ++step)
        hand.Move(start + (to - start) * step / 4);
    EXPECT_FALSE(ShownDragPictures().empty()) << "no drag picture while dragging";
    if (!review.isEmpty())
        review::Save(review::Grab(*list.window()), review, QStringLiteral("app"));
    if (end == End::Escape)
        QTest::keyClick(list.window()->windowHandle(), Qt::Key_Escape);
    hand.Release(to);
    QApplication::processEvents();
}


class ListDrags : public apptest::ProgramTest {
protected:
    void SetUp() override
    {
        InstallWindows();
        ASSERT_NO_FATAL_FAILURE(StartProgram());
        thumbs = app->GetMainView()->GetPanelMgr()->GetMainPanel()->GetThumbView();
        const QColor colours[] = {QColor(0xd0, 0x40, 0x40), QColor(0x40, 0xb0, 0x40), QColor(0x40, 0x60, 0xd0)};
        QStringList files;
        for (int i = 0; i < 3; ++i)
            files << apptest::MakePicture(dir, QStringLiteral("%1.png").arg(QChar('a' + i)), colours[i]);
        thumbs->DropFiles(files);
        ASSERT_EQ(thumbs->GetItemCount(), 3);
    }

    QTemporaryDir dir;
    CPanelMainThumb* thumbs = nullptr;
};

// The order of the three entries, by the letters of their files or texts.
using Order = std::function<QString()>;

// Drags one after the other, each from the order the one before left.
struct Case {
    End end;
    int dragged;
    const char* order; // afterwards; "abc" at the start
};

const Case kCases[] = {
    {End::BeforeFirst, 2, "cab"}, {End::BeforeFirst, 1, "acb"}, {End::OntoFirst, 2, "bac"},
    {End::Later, 0, "acb"},       {End::Escape, 2, "acb"},      {End::Outside, 2, "acb"},
};

void RunCases(CListCtrl& list, const Order& order, const QString& where)
{
    ASSERT_EQ(order().toStdString(), "abc");
    for (const Case& c : kCases) {
        SCOPED_TRACE(where.toStdString() + ": item " + std::to_string(c.dragged) + " dropped " + Name(c.end));
        const QString review = &c == &kCases[0] ? QStringLiteral("drag-") + where : QString();
        DragAndEnd(list, c.dragged, c.end, review);
        EXPECT_EQ(order().toStdString(), c.order);
        EXPECT_TRUE(ShownDragPictures().empty()) << "a drag picture outlived its drag";
        if (auto* own = dynamic_cast<CCtrlList*>(&list)) {
            EXPECT_FALSE(own->IsDragging());
        }
        ASSERT_TRUE(list.isVisible()) << "the window closed";
    }
}

QString FileLetters(const CSlide& slide)
{
    QString letters;
    for (const auto& item : slide.GetItems())
        letters += QFileInfo(item->GetPath()).baseName();
    return letters;
}

// The file names the entries of a picture list stand for, without folders or extensions.
QString EntryNames(CCtrlPicList& list)
{
    QString names;
    for (int i = 0; i < list.GetItemCount(); ++i) {
        const QString* path = list.GetItemPath(i);
        QString name = path ? *path : list.GetItemText(i, 0);
        name = name.mid(std::max(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\'))) + 1);
        names += QFileInfo(name).baseName(); // a package names its files "Files\\a.png"
    }
    return names;
}

QString CaptionTexts(const CSlide& slide)
{
    QString texts;
    for (const auto& caption : slide.GetCaptions())
        texts += caption->GetStyledText().GetText();
    return texts;
}

} // namespace

TEST_F(ListDrags, APlaceBeforeTheFirstTakesTheItemAndNoPictureOutlivesItsDrag)
{
    WriteSettingInt(QStringLiteral("DiscardMultiPic"), 0); // Cancel needs no answer
    const auto selectAll = [this] {
        for (int i = 0; i < 3; ++i)
            thumbs->SetItemState(i, CListCtrl::StateSelected, CListCtrl::StateSelected);
        thumbs->setFocus();
    };
    const struct Place {
        const char* name;
        std::function<void()> open; // runs the cases where the list is
    } places[] = {
        {"multi-picture-wizard",
         [&] {
             selectAll();
             dlgtest::ModalAnswer<CDlgMultiPic> answer([&](CDlgMultiPic& wizard) {
                 [&] {
                 CDlgMultiPicEff& page = *wizard.GetEffectPage();
                 auto* pictures = apptest::ShowSubPage<CDlgMultiPicEff_Pic>(page);
                 ASSERT_NE(pictures, nullptr);
                 CCtrlPicList& list = *pictures->ListPanel()->List();
                 ASSERT_TRUE(list.isVisible());
                 ASSERT_EQ(list.GetItemCount(), 3);
                 CSlide* slide = pictures->GetSlide();
                 ASSERT_NE(slide, nullptr);
                 RunCases(list, [&] { return FileLetters(*slide); }, QStringLiteral("multi-picture-wizard"));
                 }();
                 wizard.GetButton(CDlgWizard::kIdCancel)->click();
             });
             Choose(32832);
             EXPECT_TRUE(answer.used);
         }},
        {"slide-settings-captions",
         [&] {
             CSlide* first = thumbs->Slides().GetItemSlide(0, false);
             for (const char* text : {"a", "b", "c"})
                 first->AddCaption(CTextCaption(QString::fromLatin1(text), 0.5, 0.5));
             thumbs->SetItemState(-1, 0, CListCtrl::StateSelected);
             thumbs->SetItemState(0, CListCtrl::StateSelected | CListCtrl::StateFocused,
                                  CListCtrl::StateSelected | CListCtrl::StateFocused);
             thumbs->setFocus();
             dlgtest::ModalAnswer<CDlgPicConf> answer([&](CDlgPicConf& sheet) {
                 [&] {
                 CDlgPicConfPage& main = *sheet.GetMainPage();
                 auto* captions = apptest::ShowSubPage<CDlgPicConfPage_Txt>(main);
                 ASSERT_NE(captions, nullptr);
                 CCtrlList& list = *captions->List();
                 ASSERT_TRUE(list.isVisible());
                 CSlide* slide = captions->GetSlide();
                 ASSERT_NE(slide, nullptr);
                 ASSERT_EQ(list.GetItemCount(), 3);
                 RunCases(list, [&] { return CaptionTexts(*slide); }, QStringLiteral("slide-settings-captions"));
                 }();
                 QTest::keyClick(&sheet, Qt::Key_Escape);
             });
             Choose(32855);
             EXPECT_TRUE(answer.used);
         }},
        {"clip-show-wizard",
         [&] {
             // A clip show of the three slides, opened from the Album menu.
             const QString package = dir.filePath(QStringLiteral("show.ovk"));
             const CAlbum& album = *thumbs->Slides().GetAlbum();
             ASSERT_TRUE(CProjTmpl::WriteClipShow({album.GetSlide(0), album.GetSlide(1), album.GetSlide(2)}, package));
             dlgtest::ModalAnswer<QFileDialog> open([&](QFileDialog& files) {
                 files.selectFile(package);
                 static_cast<QDialog&>(files).accept(); // as Open does
             });
             dlgtest::ModalAnswer<CDlgTmpl> answer([&](CDlgTmpl& wizard) {
                 [&] {
                     CDlgTmplMain& main = *wizard.GetMainPage();
                     CDlgTmplMainPic& pictures = *main.PicturePage();
                     for (int page = 0; page < main.Tabs()->GetPageCount(); ++page)
                         if (main.Tabs()->GetPage(page) == &pictures)
                             apptest::ClickTab(*main.Tabs(), page);
                     CCtrlPicList& list = *pictures.List();
                     ASSERT_TRUE(list.isVisible());
                     ASSERT_EQ(list.GetItemCount(), 3);
                     RunCases(list, [&] { return EntryNames(list); }, QStringLiteral("clip-show-wizard"));
                 }();
                 wizard.GetButton(CDlgWizard::kIdCancel)->click();
             });
             Choose(33057);
             EXPECT_TRUE(open.used);
             EXPECT_TRUE(answer.used);
         }},
        {"main-window-slides",
         [&] {
             QApplication::setActiveWindow(frame);
             RunCases(*thumbs, [&] { return FileLetters(*thumbs->Slides().GetAlbum()->GetSlide(0)) +
                                             FileLetters(*thumbs->Slides().GetAlbum()->GetSlide(1)) +
                                             FileLetters(*thumbs->Slides().GetAlbum()->GetSlide(2)); },
                      QStringLiteral("main-window-slides"));
         }},
    };
    for (const Place& place : places) {
        SCOPED_TRACE(place.name);
        place.open();
        EXPECT_TRUE(ShownDragPictures().empty());
    }
    DeleteProfileValue(QStringLiteral("Settings"), QStringLiteral("DiscardMultiPic"));
}
