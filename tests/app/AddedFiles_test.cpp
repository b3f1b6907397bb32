// Files handed to the main window on every road a person takes (dropped on the thumbnails,
// the timeline or the music strip, pasted into the slide list or the music bar, added from
// the import bar's browser), among them a link to nothing and a path that is gone: the files
// that are there are added, and the message names each one that is not.
#include "AppTestSupport.h"
#include "app/MusicTimeline.h"
#include "app/PanelMain.h"
#include "app/PanelMainFileCheck.h"
#include "app/PanelMainTL.h"
#include "app/PanelMainThumb.h"
#include "app/PanelMgr.h"
#include "app/TimeLineGrid.h"
#include "bars/BarMgr.h"
#include "bars/BarMusic.h"
#include "bars/CtrlShell.h"
#include "controls/CtrlListFile.h"
#include "core/Album.h"
#include "tests/core/ModelTestSupport.h"
#include "tests/media/AudioTestSources.h"
#include "util/UiText.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace {

constexpr unsigned kTextNotThere = 10589;

// A drop from the file manager onto the widget, at the point.
void Drop(QWidget* target, const QStringList& paths, QPoint at)
{
    std::unique_ptr<QMimeData> data(CCtrlListFile::MakeFileListData(paths));
    QDragEnterEvent enter(at, Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    QDragMoveEvent move(at, Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &move);
    QDropEvent drop(at, Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
}

// Ctrl+V on the widget with the files on the clipboard, as the file manager copies them.
void Paste(QWidget* target, const QStringList& paths)
{
    QApplication::clipboard()->setMimeData(CCtrlListFile::MakeFileListData(paths));
    target->setFocus();
    QApplication::processEvents(); // the window's commands follow the focus
    QTest::keyClick(target, Qt::Key_V, Qt::ControlModifier);
    QApplication::processEvents();
}

class AddedFiles : public apptest::ProgramTest {
protected:
    void SetUp() override
    {
        InstallWindows();
        ASSERT_NO_FATAL_FAILURE(StartProgram());
        panel = app->GetMainView()->GetPanelMgr()->GetMainPanel();
        band = dynamic_cast<CBarMgr*>(app->GetMainView()->GetBarMgr());
        ASSERT_NE(band, nullptr);

        ASSERT_TRUE(modeltest::WritePicture(Path("shown.png"), 64, 48));
        std::vector<int> tone;
        for (int f = 0; f < 8000; ++f)
            tone.push_back(static_cast<int>(std::lround(8000.0 * std::sin(f * 0.05))));
        ASSERT_TRUE(audiotest::WriteWav(Path("song.wav"), 8000, 1, 16, tone));
        // Links to files that are gone, and names of files moved away.
        ASSERT_TRUE(QFile::link(Path("deleted.jpg"), Path("link.jpg")));
        ASSERT_TRUE(QFile::link(Path("deleted.mp3"), Path("link.mp3")));
    }
    QString Path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }
    int Slides() const { return panel->GetCurrentList()->GetAlbum()->GetSlideCount(); }
    int Music() const { return panel->GetCurrentList()->GetAlbum()->GetMusicCount(); }
    // A view or bar as the View menu shows it.
    void Show(int command) { frame->Execute(command); }

    QTemporaryDir dir;
    CPanelMain* panel = nullptr;
    CBarMgr* band = nullptr;
};

TEST_F(AddedFiles, EveryRoadNamesTheFilesThatAreNotThere)
{
    const QStringList pictures{Path("shown.png"), Path("link.jpg"), Path("moved.png")};
    const QStringList music{Path("song.wav"), Path("link.mp3"), Path("moved.wav")};
    const struct Road {
        const char* name;
        std::function<void()> hand; // the files go in as a person hands them over
        bool slides;                // slides or music
        QStringList missing;        // named in the message
    } roads[] = {
        {"dropped on the thumbnails",
         [&] {
             Show(32856);
             Drop(panel->GetThumbView()->viewport(), pictures, QPoint(30, 30));
         },
         true, {Path("link.jpg"), Path("moved.png")}},
        {"pasted into the slide list", [&] { Paste(panel->GetThumbView(), pictures); }, true,
         {Path("link.jpg"), Path("moved.png")}},
        {"dropped on the timeline",
         [&] {
             Show(32857);
             CTimeLineGrid* grid = panel->GetTimeline()->Grid();
             Drop(grid->viewport(), pictures, grid->CellRect(0).center());
         },
         true, {Path("link.jpg"), Path("moved.png")}},
        {"added from the import bar",
         [&] {
             Show(32780);
             CCtrlShell& shell = band->ImportBar().Shell();
             shell.ShowFolder(dir.path());
             CCtrlShellFile& files = shell.File();
             std::vector<int> rows;
             for (std::size_t i = 0; i < files.Entries().size(); ++i)
                 if (files.Entries()[i].name == "link.jpg" || files.Entries()[i].name == "shown.png")
                     rows.push_back(int(i));
             ASSERT_EQ(rows.size(), 2u);
             files.SelectRows(rows);
             QAction* add = files.CommandButton(CCtrlShellFile::kCmdAddToSlides);
             ASSERT_NE(add, nullptr);
             QTest::mouseClick(files.findChild<QToolBar*>()->widgetForAction(add), Qt::LeftButton);
         },
         true, {Path("link.jpg")}},
        {"dropped on the music strip",
         [&] {
             Show(32857);
             CMusicTimeline* strip = panel->GetTimeline()->Grid()->MusicStrip();
             Drop(strip, music, strip->rect().center());
         },
         false, {Path("link.mp3"), Path("moved.wav")}},
        {"pasted into the music bar",
         [&] {
             Show(32781);
             Paste(&band->MusicBar().List(), music);
         },
         false, {Path("link.mp3"), Path("moved.wav")}},
        {"dropped on the music bar",
         [&] { Drop(&band->MusicBar(), music, QPoint(10, 10)); },
         false, {Path("link.mp3"), Path("moved.wav")}},
    };
    for (const Road& road : roads) {
        SCOPED_TRACE(road.name);
        const int slides = Slides();
        const int tracks = Music();
        apptest::BoxAnswerer box(IDOK);
        road.hand();
        if (road.slides) {
            // One message once the added files were read.
            ASSERT_TRUE(apptest::WaitFor([&] { return !box.texts.empty(); }));
            QTest::qWait(50);
            ASSERT_EQ(box.texts.size(), 1u);
            SlideFileReport expected;
            expected.missing = road.missing;
            EXPECT_EQ(box.texts.front(), SlideFileReportText(expected));
            EXPECT_EQ(Slides(), slides + 1);
        } else {
            // One message for each file, saying it is not there.
            ASSERT_EQ(box.texts.size(), std::size_t(road.missing.size()));
            for (qsizetype i = 0; i < road.missing.size(); ++i) {
                EXPECT_TRUE(box.texts[std::size_t(i)].contains(road.missing[i])) << box.texts[std::size_t(i)].toStdString();
                EXPECT_TRUE(box.texts[std::size_t(i)].contains(LoadUiText(kTextNotThere)));
            }
            EXPECT_EQ(Music(), tracks + 1);
        }
    }
}

} // namespace
