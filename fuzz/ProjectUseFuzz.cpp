// A project file opened and then used as the program uses it. The input is a file bundle
// (FileBundle.h): the project stream, saved as a project in a folder of its own, and the
// files beside it, written into that folder's "Files" folder, where the paths of a package
// stream ("Z:\Files\<name>") lead. One document and its views live through all inputs, as
// in the program; once the document has opened the file and the views were told:
// - the menu page editor shows its first pages, drawn before and after their pictures load;
// - the timeline shows the current album: its cells, thumbnails and music strip, and the
//   preview at the starts of a few slides;
// - a few frames of the album are rendered as an export renders them, at a small size;
// - the waveform of the album's music is built as the trim dialog builds it, and the
//   album's sound is read as the preview plays it.
// Then File > New. The work is bounded per input (pages, frames, seconds of sound, time for
// thumbnails), so that a replay of the corpus stays fast; nothing may crash, hang or take
// memory beyond the sanitizer's limit.
#include "FileBundle.h"
#include "GuiFuzzSupport.h"

#include "app/MainView.h"
#include "app/PanelMenu.h"
#include "app/PanelMenuObj.h"
#include "app/PanelMainTL.h"
#include "app/TimeLineGrid.h"
#include "controls/CtrlCanvasWithGuide.h"
#include "controls/CtrlPrevNext.h"
#include "core/Album.h"
#include "core/MainDoc.h"
#include "core/MusicFile.h"
#include "core/Project.h"
#include "editors/CtrlAudio.h"
#include "render/AlbumAudioSrc.h"
#include "render/AlbumDirector.h"
#include "render/AlbumFrameSrc.h"
#include "util/AppContext.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdint>
#include <set>

namespace {

constexpr int kMaxPages = 3;
constexpr int kMaxFrames = 6;
constexpr int kMaxWaveforms = 2;
constexpr int kThumbnailMs = 2000;
constexpr int kSoundFrames = 2 * 44100;

// What stays while projects come and go, as in the program: the document and its views, the
// menu page editor and the timeline, told of every change the document makes.
class Program : public IDocumentView {
public:
    Program()
    {
        document.AddView(this);
        for (QWidget* view : {static_cast<QWidget*>(&menu), static_cast<QWidget*>(&timeline)}) {
            view->resize(640, 480);
            view->show();
        }
    }
    // The views show the document as it stands now (after an open or a new document).
    void InitialUpdate() { OnDocumentUpdate(nullptr, kHintReload, nullptr); }
    void OnDocumentUpdate(IDocumentView*, int hint, void* hintObject) override
    {
        menu.OnUpdate(hint, hintObject);
        timeline.OnUpdate(hint, hintObject);
    }

    CMainDoc document{true};
    CPanelMenu menu;
    CPanelMainTL timeline{nullptr};
};

// The pages as a user steps through them with the navigator's ">", each drawn before and after
// its pictures are loaded.
void DrawMenuPages(CPanelMenu& panel)
{
    CCtrlCanvasWithGuide& canvas = *panel.Canvas();
    for (int page = 0; page < kMaxPages; ++page) {
        if (page > 0) {
            CCtrlPrevNext& navigator = *panel.Navigator();
            if (navigator.GetCurSel() < 0 || navigator.GetCurSel() + 1 >= navigator.GetItemCount())
                break;
            navigator.NextButton()->click();
            QCoreApplication::sendPostedEvents();
        }
        (void)canvas.grab();
        // What the canvas's refresh timer does for the pictures not ready at the first paint.
        for (CCtrlCanvasObj* object : canvas.Objects())
            object->Refresh();
        (void)canvas.grab();
    }
}

// Thumbnails made (or the time is up), then the preview at the first, a middle and the last
// slide, at each one's transition and picture, as chosen on the slider.
void UseTimeline(CPanelMainTL& timeline)
{
    CPanelMainList& slides = timeline.Slides();
    guifuzz::RunUntil(
        [&] {
            for (int i = 0; i < slides.GetCount(); ++i)
                if (slides.GetItemSlide(i, true))
                    return false;
            return true;
        },
        kThumbnailMs);
    const int columns = timeline.Grid()->GetColumnCount();
    for (int column : {0, columns / 2, columns - 2}) {
        if (column < 0)
            continue;
        timeline.OnPositionChosen(column, 0);
        timeline.OnPositionChosen(column, 1);
    }
    (void)timeline.grab();
}

// The first frame, a middle one, the last and the first of each of the first segments, as an
// export renders them.
void RenderFrames(CAlbum& album)
{
    CAlbumFrameSrc source(true, 1);
    const int size[2] = {160, 120};
    source.SetAlbum(&album, nullptr);
    if (!source.Open(size, 1.0, 25.0, 0, nullptr))
        return;
    std::set<int> frames;
    const int count = source.GetFrameCount();
    if (count > 0)
        frames.insert({0, count / 2, count - 1});
    if (const CAlbumDirector* director = source.GetDirector())
        for (const CAlbumSegment& segment : director->GetSegments()) {
            if (int(frames.size()) >= kMaxFrames)
                break;
            frames.insert(segment.start);
        }
    int stride = 0;
    for (int frame : frames)
        if (frame >= 0 && frame < count)
            source.GetFrame(frame, &stride);
    source.Close();
}

void BuildSound(CAlbum& album, const QString& folder)
{
    // The waveform of each music file of the case (the trim dialog writes its peak file
    // beside the sound: never beside one outside the case's folder).
    int waveforms = 0;
    for (CMusicFile& music : album.GetMusicList()) {
        if (waveforms >= kMaxWaveforms)
            break;
        const QFileInfo file(music.GetPath());
        if (music.IsEmpty() || !file.isFile() || !file.canonicalFilePath().startsWith(folder))
            continue;
        ++waveforms;
        CCtrlAudio view;
        view.resize(400, 120);
        if (view.LoadFile(music.GetPath(), nullptr))
            (void)view.grab();
    }
    CAlbumAudioSrc sound(44100, 2, 16);
    sound.BuildAlbumAudio(album);
    if (!sound.Open())
        return;
    for (int read = 0; read < kSoundFrames;) {
        int frames = 4096;
        if (!sound.Read(&frames) || frames <= 0)
            break;
        read += frames;
    }
    sound.Close();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    guifuzz::EnsureApplication();
    // Kept to the end of the process, like the application's document and windows.
    static Program* program = new Program;
    const filebundle::Bundle bundle = filebundle::Split(data, size);
    QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/project-fuzz-XXXXXX"));
    if (!dir.isValid())
        return 0;
    const QString folder = QFileInfo(dir.path()).canonicalFilePath();
    const QString path = folder + QStringLiteral("/Project.ovt");
    if (!filebundle::WriteFile(path, bundle.main) || !filebundle::WriteFiles(bundle, folder + QStringLiteral("/Files")))
        return 0;

    CMainDoc& document = program->document;
    if (document.OnOpenDocument(path)) {
        // The album the overview makes current: the stored one, or the first of the stored group.
        CProject& project = document.GetProject();
        if (CAlbumGrp* group = project.GetGroup(std::max(0, project.GetCurrentGroupIndex())))
            project.SetCurrentAlbum(group->GetAlbum(std::max(0, group->GetCurrentAlbumIndex())));
        program->InitialUpdate();
        DrawMenuPages(program->menu);
        UseTimeline(program->timeline);
        if (CAlbum* album = GetCurrentAlbum()) {
            RenderFrames(*album);
            BuildSound(*album, folder);
        }
    }
    // File > New: the next input starts where this one did.
    document.OnNewDocument();
    program->InitialUpdate();
    return 0;
}
