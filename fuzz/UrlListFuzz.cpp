// File lists dropped or pasted into the main window, as a file manager or another program
// hands them over. The input is a file bundle (FileBundle.h): the list's bytes, given as
// "text/uri-list" (one address a line), and the files beside it, written into a folder of
// their own; in the list, "@/" stands for that folder's address. One main window lives
// through all inputs, as in the program; each input's list is
//   - dropped on and pasted into the slide list;
//   - dropped on the timeline's cells and music strip, and pasted into the timeline;
//   - dropped on the music bar and on its track list, and pasted into the track list;
// every message box the program shows is answered. The album then holds only slides and
// music of local files the list named or that lie in folders it named (the thumbnails are
// given a second to be made). Then File > New. A line naming a file or folder that exists
// outside the input's folder is left out of the list first: a dropped folder's pictures are
// all taken, and the disk's are not the input's.
#include "FileBundle.h"
#include "GuiFuzzSupport.h"

#include "app/KestrovaApp.h"
#include "app/MainFrame.h"
#include "app/MainView.h"
#include "app/MusicTimeline.h"
#include "app/PanelMain.h"
#include "app/PanelMainList.h"
#include "app/PanelMainTL.h"
#include "app/PanelMainThumb.h"
#include "app/PanelMgr.h"
#include "app/ProgramWindows.h"
#include "app/TimeLineGrid.h"
#include "bars/BarMgr.h"
#include "bars/BarMusic.h"
#include "core/Album.h"
#include "core/MainDoc.h"
#include "core/MusicFile.h"
#include "core/Slide.h"
#include "tests/controls/MsgBoxAnswerer.h"
#include "util/AppContext.h"

#include <QAbstractScrollArea>
#include <QClipboard>
#include <QDir>
#include <QDragEnterEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMimeData>
#include <QTemporaryDir>
#include <QUrl>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

constexpr int kThumbnailMs = 1000;
// The main panel's view commands.
constexpr int kCmdIconView = 32856;
constexpr int kCmdTimeline = 32857;

[[noreturn]] void Fail(const char* what, const QString& detail = QString())
{
    std::fprintf(stderr, "%s %s\n", what, qPrintable(detail));
    std::abort();
}

// The program as it runs: the application with its main window, kept to the end.
CKestrovaApp& Program()
{
    static CKestrovaApp* app = [] {
        guifuzz::EnsureApplication();
        InstallProgramWindows();
        CMainView::SetStartupTipsPending(false);
        CKestrovaApp::Options options;
        options.startUpdateCheck = [] {};
        options.stopUpdateCheck = [] {};
        options.exporterNames = QStringList();
        auto* made = new CKestrovaApp(std::move(options));
        if (!made->InitInstance({}))
            Fail("the main window did not come up");
        made->GetMainFrame()->resize(1000, 700);
        return made;
    }();
    return *app;
}

std::unique_ptr<QMimeData> MakeData(const QByteArray& list)
{
    auto data = std::make_unique<QMimeData>();
    data->setData(QStringLiteral("text/uri-list"), list);
    return data;
}

// Drag in, over and drop, as a drag from another program ends on the window.
void Drop(QWidget* widget, const QByteArray& list)
{
    auto* area = qobject_cast<QAbstractScrollArea*>(widget);
    QWidget* target = area ? area->viewport() : widget;
    const std::unique_ptr<QMimeData> data = MakeData(list);
    const QPoint at = target->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    QDragMoveEvent move(at, Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &move);
    QDropEvent drop(QPointF(at), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    QCoreApplication::sendPostedEvents();
}

void PasteKey(QWidget* widget)
{
    QKeyEvent press(QEvent::KeyPress, Qt::Key_V, Qt::ControlModifier);
    QApplication::sendEvent(widget, &press);
    QCoreApplication::sendPostedEvents();
}

// No thumbnail is still waiting to be made (or to fail).
bool ThumbnailsDone(CPanelMainList& slides)
{
    for (int i = 0; i < slides.GetCount(); ++i)
        if (slides.GetItemSlide(i, true))
            return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CKestrovaApp& app = Program();
    const filebundle::Bundle bundle = filebundle::Split(data, size);
    QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/urls-fuzz-XXXXXX"));
    if (!dir.isValid() || !filebundle::WriteFiles(bundle, dir.path()))
        return 0;
    const QString folder = QFileInfo(dir.path()).canonicalFilePath();
    QByteArray list = bundle.main;
    list.replace("@/", QUrl::fromLocalFile(folder + QLatin1Char('/')).toEncoded());
    QByteArrayList lines = list.split('\n');
    lines.removeIf([&](const QByteArray& line) {
        const QUrl url = QUrl::fromEncoded(line.trimmed());
        const QString real = url.isLocalFile() ? QFileInfo(url.toLocalFile()).canonicalFilePath() : QString();
        return !real.isEmpty() && real != folder && !real.startsWith(folder + QLatin1Char('/'));
    });
    list = lines.join('\n');

    // What the list names, as any reader of it takes it.
    QStringList named;
    for (const QUrl& url : MakeData(list)->urls())
        if (url.isLocalFile())
            named << QFileInfo(url.toLocalFile()).absoluteFilePath();
    auto isNamed = [&](const QString& path) {
        const QString file = QFileInfo(path).absoluteFilePath();
        for (const QString& name : named)
            if (file == name || file.startsWith(name + QLatin1Char('/')) || (name.endsWith(QLatin1Char('/')) && file.startsWith(name)))
                return true;
        return false;
    };

    msgboxtest::BoxAnswerer boxes(IDOK);
    // The slide list as icons: dropped on and pasted into.
    CPanelMain* panel = app.GetMainView()->GetPanelMgr()->GetMainPanel();
    panel->OnCmdMsg(kCmdIconView, nullptr);
    CPanelMainThumb* thumbs = panel->GetThumbView();
    Drop(thumbs, list);
    QGuiApplication::clipboard()->setMimeData(MakeData(list).release());
    thumbs->Paste();
    guifuzz::RunUntil([&] { return ThumbnailsDone(thumbs->Slides()); }, kThumbnailMs);
    // The timeline: its cells and its music strip, and its slide list's paste.
    panel->OnCmdMsg(kCmdTimeline, nullptr);
    CTimeLineGrid* grid = panel->GetTimeline()->Grid();
    Drop(grid, list);
    Drop(grid->MusicStrip(), list);
    QGuiApplication::clipboard()->setMimeData(MakeData(list).release());
    panel->GetTimeline()->Slides().Paste();
    // The music bar and its track list.
    if (auto* bars = dynamic_cast<CBarMgr*>(app.GetMainView()->GetBarMgr())) {
        CBarMusic& music = bars->MusicBar();
        Drop(&music, list);
        Drop(&music.List(), list);
        QGuiApplication::clipboard()->setMimeData(MakeData(list).release());
        PasteKey(&music.List());
    }

    if (CAlbum* album = GetCurrentAlbum()) {
        for (int i = 0; i < album->GetSlideCount(); ++i)
            if (!isNamed(album->GetSlide(i)->GetFilePath()))
                Fail("a slide of a file the list did not name:", album->GetSlide(i)->GetFilePath());
        for (const CMusicFile& music : album->GetMusicList())
            if (!music.IsEmpty() && !isNamed(music.GetPath()))
                Fail("music of a file the list did not name:", music.GetPath());
    }

    // File > New: the next input starts where this one did.
    QGuiApplication::clipboard()->clear();
    app.GetDocument()->SetModifiedFlag(false);
    app.GetMainFrame()->Execute(ID_FILE_NEW);
    QCoreApplication::sendPostedEvents();
    return 0;
}
