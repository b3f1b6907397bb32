// The main window driven as a person would: start, add pictures, see thumbnails, undo and
// redo, copy and paste, save, close, open again.
#include "AppTestSupport.h"
#include "app/MainFrame.h"
#include "app/MainView.h"
#include "app/PanelMain.h"
#include "app/PanelMainThumb.h"
#include "app/PanelMgr.h"
#include "core/Album.h"
#include "tests/controls/ReviewPictures.h"
#include "tests/core/ModelTestSupport.h"
#include "util/UiText.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QMimeData>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <gtest/gtest.h>

using apptest::BoxAnswerer;
using apptest::ScriptedFileDialog;
using apptest::TestOptions;

namespace {

// A picture with a colour band of its own, so thumbnails differ.
QString MakePicture(const QTemporaryDir& dir, const QString& name, QColor colour)
{
    QImage image(320, 240, QImage::Format_RGB32);
    image.fill(colour);
    QPainter p(&image);
    p.fillRect(0, 160, 320, 80, colour.darker(160));
    p.setBrush(Qt::white);
    p.drawEllipse(QPoint(240, 60), 30, 30);
    p.end();
    const QString path = dir.filePath(name);
    EXPECT_TRUE(image.save(path));
    return path;
}

CPanelMain* MainPanel(CKestrovaApp& app)
{
    return app.GetMainView()->GetPanelMgr()->GetMainPanel();
}

bool AllThumbnailsMade(CPanelMainThumb& list)
{
    for (int i = 0; i < list.GetItemCount(); ++i)
        if (list.CListCtrl::GetItemImage(i) < kFirstThumbImage)
            return false;
    return true;
}

} // namespace

TEST(MainWindow, BuildAnAlbumSaveItAndOpenItAgain)
{
    QTemporaryDir dir;
    const QStringList pictures{MakePicture(dir, "beach.png", QColor(0x3a, 0x8f, 0xd0)),
                               MakePicture(dir, "forest.png", QColor(0x3b, 0x9a, 0x4b)),
                               MakePicture(dir, "sunset.jpg", QColor(0xe0, 0x70, 0x30))};
    auto dialog = std::make_shared<ScriptedFileDialog::Record>();
    auto app = std::make_unique<CKestrovaApp>(TestOptions(dialog));
    ASSERT_TRUE(app->InitInstance({}));
    CMainFrame* frame = app->GetMainFrame();
    frame->resize(1000, 700);
    QApplication::setActiveWindow(frame);
    CPanelMain* panel = MainPanel(*app);
    ASSERT_NE(panel, nullptr);
    CPanelMainThumb* list = panel->GetThumbView();
    ASSERT_NE(list->Slides().GetAlbum(), nullptr);
    EXPECT_EQ(list->GetItemCount(), 0);

    // Three pictures dropped from the file manager: three slides, three thumbnails.
    list->DropFiles(pictures);
    ASSERT_EQ(list->GetItemCount(), 3);
    EXPECT_EQ(list->Slides().GetAlbum()->GetSlideCount(), 3);
    EXPECT_EQ(panel->GetCaption(), FormatUiText(10329, "3"));
    ASSERT_TRUE(apptest::WaitFor([&] { return AllThumbnailsMade(*list); }));
    EXPECT_TRUE(review::Save(review::Grab(*frame), QStringLiteral("main_window_album"), QStringLiteral("app")));
    EXPECT_TRUE(review::Save(review::Grab(*panel), QStringLiteral("main_slide_panel"), QStringLiteral("app")));

    // Undo takes them out, redo brings them back.
    frame->Execute(ID_EDIT_UNDO);
    EXPECT_EQ(list->GetItemCount(), 0);
    EXPECT_EQ(panel->GetCaption(), FormatUiText(10329, "0"));
    frame->Execute(ID_EDIT_REDO);
    ASSERT_EQ(list->GetItemCount(), 3);
    ASSERT_TRUE(apptest::WaitFor([&] { return AllThumbnailsMade(*list); }));

    // Copy the first two with the focus on the list (through the menu's routing), paste.
    list->setFocus();
    list->SetItemState(-1, 0, CListCtrl::StateSelected);
    list->SetItemState(0, CListCtrl::StateSelected, CListCtrl::StateSelected);
    list->SetItemState(1, CListCtrl::StateSelected, CListCtrl::StateSelected);
    frame->UpdateCommandStates();
    frame->Execute(ID_EDIT_COPY);
    QCoreApplication::processEvents(); // the command is posted to the focus window
    ASSERT_TRUE(QApplication::clipboard()->mimeData()->hasFormat(QStringLiteral("QLRY_ALBUMITEMS")));
    frame->Execute(ID_EDIT_PASTE);
    QCoreApplication::processEvents();
    ASSERT_EQ(list->GetItemCount(), 5);
    EXPECT_EQ(list->Slides().GetAlbum()->GetSlide(3)->GetFilePath(), pictures[0]);
    EXPECT_EQ(list->Slides().GetAlbum()->GetSlide(4)->GetFilePath(), pictures[1]);

    // Save, close, and open the project again.
    const QString project = dir.filePath("holiday.ovt");
    dialog->answers.push_back(project);
    frame->Execute(ID_FILE_SAVE);
    ASSERT_TRUE(QFile::exists(project));
    EXPECT_TRUE(frame->close());
    app->ExitInstance();
    app.reset();

    auto again = std::make_unique<CKestrovaApp>(TestOptions(dialog));
    ASSERT_TRUE(again->InitInstance({project}));
    CPanelMainThumb* reopened = MainPanel(*again)->GetThumbView();
    ASSERT_EQ(reopened->GetItemCount(), 5);
    const QStringList expected{pictures[0], pictures[1], pictures[2], pictures[0], pictures[1]};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(reopened->Slides().GetAlbum()->GetSlide(i)->GetFilePath(), expected[i]) << i;
    EXPECT_EQ(reopened->CListCtrl::GetItemText(0, 0), "beach.png");
}

TEST(MainWindow, AFolderOfManyPicturesLeavesTheWindowResponsive)
{
    QTemporaryDir dir;
    QDir().mkpath(dir.filePath("Many"));
    for (int i = 0; i < 300; ++i)
        MakePicture(dir, QStringLiteral("Many/%1.png").arg(i, 4, 10, QLatin1Char('0')), QColor::fromHsv(i % 360, 160, 200));
    auto dialog = std::make_shared<ScriptedFileDialog::Record>();
    CKestrovaApp app(TestOptions(dialog));
    ASSERT_TRUE(app.InitInstance({}));
    CPanelMainThumb* list = MainPanel(app)->GetThumbView();
    list->DropFiles({dir.filePath("Many")});
    // One album group for the folder; the slides are there at once, the thumbnails follow.
    EXPECT_EQ(list->GetItemCount(), 300);
    EXPECT_EQ(list->Slides().GetAlbum()->GetGroup()->GetName(), "Many");
    int events = 0;
    ASSERT_TRUE(apptest::WaitFor([&] { return (++events, AllThumbnailsMade(*list)); }, 120000));
    EXPECT_GT(events, 1); // the window went on handling events meanwhile
}
