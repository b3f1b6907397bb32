// The picture of a DVD menu button chosen from a slide, as a person chooses it in the running
// program: a photo stored sideways is dropped on the slide list and turned upright in the
// slide settings, the DVD menu is turned on from the menu bar's structure button, and the
// slide's context menu makes it the menu picture. The button shows the photo as the slide
// plays it, upright, in the menu editor and in the menu preview, with its title readable.
#include "AppTestSupport.h"
#include "MenuCanvas.h"
#include "app/PanelMain.h"
#include "app/PanelMainThumb.h"
#include "app/PanelMenu.h"
#include "app/PanelMenuObj.h"
#include "app/PanelMgr.h"
#include "controls/OwnerDrawButton.h"
#include "bars/BarMgr.h"
#include "controls/CtrlBtnHover.h"
#include "controls/CtrlBtnMenu.h"
#include "controls/CtrlCanvasWithGuide.h"
#include "controls/CtrlComboBox.h"
#include "controls/CtrlMenu.h"
#include "controls/CtrlTabPanel.h"
#include "controls/FileDialogs.h"
#include "core/Album.h"
#include "core/AlbumItem.h"
#include "core/MenuItemDraw.h"
#include "core/ProjMenu.h"
#include "core/Project.h"
#include "core/Slide.h"
#include "dialogs/DlgPicConf.h"
#include "dialogs/DlgPicConfPage.h"
#include "dialogs/DlgPicConfTrn.h"
#include "dialogs/DlgPreview.h"
#include "media/PLBitmap.h"
#include "tests/controls/ReviewPictures.h"
#include "tests/dialogs/DialogTestSupport.h"
#include "util/AppContext.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>

namespace {

// The photo upright: a blue mark at the top left of the red sky, green ground below.
QColor Upright(double fx, double fy)
{
    if (fx < 1.0 / 3 && fy < 1.0 / 4)
        return Qt::blue;
    return fy < 0.5 ? Qt::red : Qt::green;
}

// The photo, 300 x 400 upright, stored sideways (a quarter turn against the clock) as a
// 400 x 300 file.
QString WriteSidewaysPhoto(const QTemporaryDir& dir)
{
    QImage stored(400, 300, QImage::Format_RGB32);
    for (int y = 0; y < stored.height(); ++y)
        for (int x = 0; x < stored.width(); ++x)
            stored.setPixelColor(x, y, Upright((299.5 - y) / 300.0, (x + 0.5) / 400.0));
    const QString path = dir.filePath(QStringLiteral("sideways.png"));
    EXPECT_TRUE(stored.save(path));
    return path;
}

// Clicks the command in the pop-up menu the action opens.
void ChooseFromPopup(int command, const std::function<void()>& open)
{
    bool chosen = false;
    QTimer pick;
    pick.setInterval(5);
    QObject::connect(&pick, &QTimer::timeout, [&] {
        auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!popup)
            return;
        for (QAction* action : popup->actions())
            if (CCtrlMenu::CommandOf(action) == command && action->isEnabled()) {
                pick.stop();
                chosen = true;
                QTest::mouseClick(popup, Qt::LeftButton, {}, popup->actionGeometry(action).center());
                return;
            }
    });
    pick.start();
    open();
    ASSERT_TRUE(testsupport::WaitFor([&] { return chosen; })) << command;
    QApplication::processEvents();
}

// The button's picture as its window shows it, and where the picture and the title are on
// the canvas.
struct Shown {
    QImage picture;
    QRect pictureRect;
    QRect titleRect;
};

// The first link button of the canvas's page, once its picture is loaded.
Shown ShownButton(CCtrlCanvas& canvas)
{
    CCtrlCanvasObj* button = nullptr;
    CProjMenuPageItem* item = nullptr;
    for (CCtrlCanvasObj* o : canvas.Objects()) {
        CProjMenuPageItem* candidate = nullptr;
        if (auto* editable = dynamic_cast<CPanelMenuObj*>(o))
            candidate = editable->GetItem();
        else if (auto* played = dynamic_cast<CMenuObj*>(o))
            candidate = played->GetItem();
        if (candidate && candidate->GetKind() == MenuItemLink && !button) {
            button = o;
            item = candidate;
        }
    }
    if (!button)
        return {};
    const double sx = canvas.GetScale(true);
    const double sy = canvas.GetScale(false);
    canvas.update();
    if (!testsupport::WaitFor([&] {
            QApplication::processEvents();
            return item->IsPictureCurrent(sx, sy) && item->GetCachedPicture();
        }))
        return {};
    const MenuItemGeometry geometry = ComputeMenuItemGeometry(*item, sx, sy);
    // As the window shows it, canvas and all.
    QWidget& window = *canvas.window();
    const QImage drawn = review::Grab(window);
    std::uint32_t style = item->GetLabel().GetStyle();
    const QPoint offset = canvas.mapTo(&window, QPoint(0, 0));
    return {drawn.copy(geometry.picture.translated(offset)), geometry.picture,
            PlaceMenuLabel(geometry.picture, item->GetShape(), style)};
}

class MenuButtonPicture : public apptest::ProgramTest {
protected:
    void SetUp() override
    {
        InstallWindows();
        ASSERT_NO_FATAL_FAILURE(StartProgram());
        // The window filling a screen of 1600 x 1000, the menu page near its full size.
        frame->resize(1600, 1000);
        QApplication::processEvents();
        thumbs = app->GetMainView()->GetPanelMgr()->GetMainPanel()->GetThumbView();
        // A landscape first slide, so that the menu's own choice is not the photo.
        photo = WriteSidewaysPhoto(dir);
        thumbs->DropFiles({apptest::MakePicture(dir, "beach.png", QColor(0x3a, 0x8f, 0xd0)), photo});
        ASSERT_EQ(thumbs->GetItemCount(), 2);
    }
    void SelectOnly(int index)
    {
        thumbs->setFocus();
        thumbs->SetItemState(-1, 0, CListCtrl::StateSelected);
        thumbs->SetItemState(index, CListCtrl::StateSelected, CListCtrl::StateSelected);
    }
    // The slide settings of the selected slide from the Album menu: a quarter turn clockwise
    // on the transform tab.
    void TurnClockwise()
    {
        bool turned = false;
        dlgtest::ModalAnswer<CDlgPicConf> answer([&](CDlgPicConf& sheet) {
            CDlgPicConfPage& main = *sheet.GetMainPage();
            for (std::size_t i = 0; i < main.GetSubPages().size(); ++i)
                if (auto* trn = dynamic_cast<CDlgPicConfPage_Trn*>(main.GetSubPages()[i])) {
                    main.GetTabPanel()->SetActivePage(int(i));
                    main.OnTabChanged(false);
                    trn->RotationBox()->setCurrentIndex(1); // 90 CW
                    emit trn->RotationBox()->activated(1);
                    turned = true;
                }
            QTest::keyClick(&sheet, Qt::Key_Escape);
        });
        Choose(32855);
        ASSERT_TRUE(turned);
    }
    CPanelMenu& MenuPanel() { return *app->GetMainView()->GetPanelMgr()->GetMenuPanel(); }

    QTemporaryDir dir;
    QString photo;
    CPanelMainThumb* thumbs = nullptr;
};

// What the button shows: the photo upright (taller than wide, the mark at the top left), and
// a title the picture leaves free.
void ExpectUpright(const Shown& shown, const std::string& where)
{
    ASSERT_FALSE(shown.picture.isNull()) << where;
    EXPECT_LT(shown.picture.width(), shown.picture.height()) << where;
    for (const double fx : {0.15, 0.5, 0.85})
        for (const double fy : {0.1, 0.4, 0.6, 0.9}) {
            // A band of three pixels is the button's frame.
            const QPoint at(3 + int(fx * (shown.picture.width() - 6)), 3 + int(fy * (shown.picture.height() - 6)));
            const QColor expected = Upright(fx, fy);
            const QColor seen = shown.picture.pixelColor(at);
            EXPECT_LT(std::abs(seen.red() - expected.red()) + std::abs(seen.green() - expected.green()) +
                          std::abs(seen.blue() - expected.blue()),
                      60)
                << where << " at " << fx << "," << fy << ": " << seen.name().toStdString();
        }
    EXPECT_FALSE(shown.titleRect.intersects(shown.pictureRect)) << where;
}

// Where the title of the shown button is white, as drawn without a selection, it stays as it
// was with the button selected (the selection's frame, outline and handles leave it readable).
void ExpectTitleUncovered(CCtrlCanvas& canvas, const std::function<void(QPoint)>& select, const std::string& where)
{
    const Shown plain = ShownButton(canvas);
    ASSERT_FALSE(plain.picture.isNull()) << where;
    QWidget& window = *canvas.window();
    const QRect title = plain.titleRect.translated(canvas.mapTo(&window, QPoint(0, 0)));
    const QImage before = review::Grab(window).copy(title);
    select(plain.pictureRect.center());
    QApplication::processEvents();
    ASSERT_EQ(canvas.GetSelectedCount(), 1) << where;
    const QImage after = review::Grab(window).copy(title);
    int white = 0;
    int covered = 0;
    for (int y = 0; y < before.height(); ++y)
        for (int x = 0; x < before.width(); ++x)
            if (before.pixelColor(x, y).lightness() > 240) {
                ++white;
                covered += after.pixelColor(x, y) != before.pixelColor(x, y) ? 1 : 0;
            }
    EXPECT_GT(white, 0) << where << ": the title is shown";
    EXPECT_EQ(covered, 0) << where << ": of " << white << " white pixels of the title";
}

} // namespace

TEST_F(MenuButtonPicture, AChosenTurnedPhotoShowsUprightInTheEditorAndThePreview)
{
    const struct Case {
        int pages;             // the structure button's command
        const char* review;    // the menu editor's picture
    } cases[] = {
        {CPanelMenu::kCmdMainPages, "menu-chosen-picture-main-pages"},
        {CPanelMenu::kCmdAllPages, "menu-chosen-picture-chapter-pages"},
    };
    SelectOnly(1);
    ASSERT_NO_FATAL_FAILURE(TurnClockwise());
    ASSERT_EQ(thumbs->Slides().GetAlbum()->GetSlide(1)->GetMainItem()->m_rotation, 1);

    for (const Case& c : cases) {
        SCOPED_TRACE(c.review);
        CAlbum* album = thumbs->Slides().GetAlbum();
        // The DVD menu's pages on, from the menu bar's structure button.
        Choose(32793);
        ASSERT_TRUE(MenuPanel().isVisible());
        ChooseFromPopup(c.pages, [&] { QTest::mouseClick(MenuPanel().StructureButton(), Qt::LeftButton, {}, QPoint(4, 4)); });

        // The slide's context menu on the slide list.
        Choose(32780); // the import bar: the slide list again
        ASSERT_TRUE(thumbs->isVisible());
        SelectOnly(1);
        QRect item;
        ASSERT_TRUE(thumbs->GetItemRect(1, item));
        ChooseFromPopup(32784, [&] { QTest::mouseClick(thumbs->viewport(), Qt::RightButton, {}, item.center()); });
        int own = 0;
        if (c.pages == CPanelMenu::kCmdMainPages)
            EXPECT_EQ(album->GetGroup()->GetMenuPicture(&own), photo);
        else
            EXPECT_EQ(album->GetMenuPicture(&own), photo);
        EXPECT_EQ(own, 1); // the stored form: the file's path

        // The group's button on the main page, in the menu editor.
        Choose(32793);
        CCtrlCanvasWithGuide& canvas = *MenuPanel().Canvas();
        const Shown edited = ShownButton(canvas);
        review::Save(review::Grab(*frame), QString::fromLatin1(c.review), QStringLiteral("app"));
        ExpectUpright(edited, "editor");
        ExpectTitleUncovered(
            canvas, [&](QPoint at) { QTest::mouseClick(&canvas, Qt::LeftButton, {}, at); }, "editor");
        canvas.ClearSelection();

        // The same in the menu preview, the mouse over the button.
        auto* band = dynamic_cast<CBarMgr*>(app->GetMainView()->GetBarMgr());
        ASSERT_NE(band, nullptr);
        bool previewed = false;
        {
            dlgtest::ModalAnswer<CDlgPreview> answer([&](CDlgPreview& preview) {
                previewed = true;
                CCtrlCanvas& shown = *preview.Canvas();
                // The mouse over the button lights it.
                ExpectTitleUncovered(
                    shown,
                    [&](QPoint over) {
                        QMouseEvent move(QEvent::MouseMove, over, shown.mapToGlobal(over), Qt::NoButton, Qt::NoButton, {});
                        QApplication::sendEvent(&shown, &move);
                    },
                    "preview");
                const Shown played = ShownButton(shown);
                review::Save(review::Grab(preview), QString::fromLatin1(c.review) + QStringLiteral("-preview"),
                             QStringLiteral("app"));
                ExpectUpright(played, "preview");
                preview.reject();
            });
            QTest::mouseClick(&band->Button(CBarMgr::kCmdPreview), Qt::LeftButton);
        }
        EXPECT_TRUE(previewed);

        // Saved, closed and opened again, the button still shows the photo as its slide plays.
        const QString saved = dir.filePath(QString::fromLatin1(c.review) + QStringLiteral(".ovt"));
        fileDialog->answers.push_back(saved);
        Choose(QStringLiteral("File"), ID_FILE_SAVE_AS);
        Choose(QStringLiteral("File"), ID_FILE_NEW);
        fileDialog->answers.push_back(saved);
        Choose(QStringLiteral("File"), ID_FILE_OPEN);
        ASSERT_EQ(thumbs->GetItemCount(), 2);
        Choose(32793);
        ExpectUpright(ShownButton(*MenuPanel().Canvas()), "editor, the project opened again");
    }
}

// A picture chosen with the button dialog's Browse from outside the album shows as its file
// is, even when it holds the same photo as a turned slide.
TEST_F(MenuButtonPicture, APictureFromOutsideShowsAsItsFileIs)
{
    SelectOnly(1);
    ASSERT_NO_FATAL_FAILURE(TurnClockwise());
    const QString outside = dir.filePath(QStringLiteral("outside.png"));
    ASSERT_TRUE(QFile::copy(photo, outside));
    Choose(32793);
    ChooseFromPopup(CPanelMenu::kCmdMainPages,
                    [&] { QTest::mouseClick(MenuPanel().StructureButton(), Qt::LeftButton, {}, QPoint(4, 4)); });
    CCtrlCanvasWithGuide& canvas = *MenuPanel().Canvas();
    const QPoint at = apptest::FirstLinkButtonCentre(canvas);
    ASSERT_NE(at, QPoint(-1, -1));

    // The picture tab's own picture, chosen in the file dialog.
    const controls::FileDialogExec before = controls::SetFileDialogExec([&](QFileDialog& d) {
        d.selectFile(outside);
        static_cast<QDialog&>(d).accept();
        return d.result();
    });
    bool seen = false;
    {
        dlgtest::ModalAnswer<CPanelMenuObjEdit> answer([&](CPanelMenuObjEdit& dialog) {
            seen = true;
            dialog.TabPanel()->SetActivePage(1);
            QTest::mouseClick(dialog.PictureTab()->OwnRadio(), Qt::LeftButton, {}, QPoint(4, 4));
            dialog.accept();
        });
        QTest::mouseClick(&canvas, Qt::LeftButton, {}, at);
        QTest::mouseDClick(&canvas, Qt::LeftButton, {}, at);
    }
    controls::SetFileDialogExec(before);
    ASSERT_TRUE(seen);
    EXPECT_EQ(thumbs->Slides().GetAlbum()->GetGroup()->GetMenuPicture(), outside);
    const Shown shown = ShownButton(canvas);
    ASSERT_FALSE(shown.picture.isNull());
    // Sideways, as the file holds it: wider than high, the mark at the bottom left.
    EXPECT_GT(shown.picture.width(), shown.picture.height());
    const QColor corner = shown.picture.pixelColor(4, shown.picture.height() - 5);
    EXPECT_EQ(corner, QColor(Qt::blue)) << corner.name().toStdString();
}
