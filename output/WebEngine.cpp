/*
 * Renders the current album into one small video file on a worker thread. Run picks an engine by
 * the file's extension, opens the picture and sound sources, and lets the engine pull from them
 * into a staged file. The staged output is then concluded with the engine's result, and the
 * outcome goes to the owner as a result code and text. The sound rate travels with the engine,
 * since the sound source must deliver what the engine was set up for.
 */
#include "output/WebEngine.h"

#include "core/Project.h"
#include "render/AlbumAudioSrc.h"
#include "render/AlbumFrameSrc.h"
#include "output/AviEngine.h"
#include "output/MpgEngine.h"
#include "output/OutputTexts.h"
#include "output/StagedOutput.h"
#include "util/PathUtil.h"
#include "util/UiText.h"

#include <QFile>
#include <QFileInfo>

#include <memory>

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 240;
constexpr double kFps = 25.0;

// The engine of one road and the sound format it takes.
struct WebRoad {
    std::unique_ptr<IEncodeEngine> engine;
    int audioRate = 0;
};

WebRoad MpegRoad()
{
    auto engine = std::make_unique<CMpgEngine>();
    engine->SetFormat(CMpgEncodeEngine::kOutMpeg1Custom, CMpgEncodeEngine::kPal, 0);
    engine->SetSize(kWidth, kHeight);
    engine->SetAudioRate(32000);
    engine->SetAudioKind(CMpgEncodeEngine::kAudioMpeg);
    engine->SetNoMux(0);
    // The rate here must equal the one set on the engine above: Run converts the sound to it.
    return {std::move(engine), 32000};
}

WebRoad AviRoad(const char* fourcc, int formatTag)
{
    auto engine = std::make_unique<CAviEngine>();
    engine->SetVideoFormat(kWidth, kHeight, 24, kFps);
    engine->SetAudioFormat(22050, 2, 16);
    engine->SetVideoCodec(fourcc);
    engine->SetAudioCodec(formatTag);
    return {std::move(engine), 22050};
}

} // namespace

CWebEngine::CWebEngine() : CAsyncThread(kDefaultMessage) {}

CWebEngine::~CWebEngine()
{
    // What the worker leaves unfinished goes.
    m_abandoned = true;
    // The flag is set first so that the worker sees it when it concludes its output. Waiting here,
    // not in the base destructor, keeps the members Run uses alive until it has ended.
    StopAndWait();
}

// Answers 0 so that Run can return it directly; success gives 0 too, and the result code tells
// them apart.
int CWebEngine::Fail(const QString& text)
{
    SetResultCode(kResultFailed);
    SetResultText(text);
    return 0;
}

int CWebEngine::Run()
{
    if (!m_project) {
        Fail(LoadUiText(kTextWebNoProject));
        return -1;
    }
    const QString path = m_project->GetBurnInfo()->GetVideoFile();
    // The part after the last dot, in lower case: "Trip.Final.AVI" takes the AVI road, while
    // "trip.mpeg" is refused.
    const QString extension = QFileInfo(path).suffix().toLower();
    WebRoad road;
    if (extension == QLatin1String("avi")) {
        const char* fourcc = nullptr;
        int formatTag = 0;
        if (!SelectWebCodecs(&fourcc, &formatTag))
            return Fail(QStringLiteral("No suitable codec found."));
        road = AviRoad(fourcc, formatTag);
    } else if (extension == QLatin1String("mpg")) {
        road = MpegRoad();
    } else {
        // Nothing would be written: the upload after it must not take a stale or missing file.
        Fail(FormatUiText(kTextWebBadFileType, path));
        return -1;
    }

    CAlbum* album = m_project->GetAlbum(m_project->GetCurrentAlbumIndex());
    if (!album || album->GetSlideCount() == 0)
        return Fail(LoadUiText(kTextWebNoAlbum));
    const QString name = album->GetDisplayName(true);
    // The video takes the place of an earlier one only once it is complete.
    CStagedOutput output(path);
    const QString refusal = output.GetRefusal();
    if (!refusal.isEmpty())
        return Fail(refusal);
    if (!CanCreateOutputFile(path))
        return Fail(FormatUiText(kTextCannotCreateFile, path));

    CAlbumFrameSrc video(true);
    video.SetAlbum(album, nullptr, 0, -1, true);
    const int size[2] = {kWidth, kHeight};
    if (!video.Open(size, 1.0, kFps, 0, nullptr))
        return Fail(LoadUiText(kTextWebNoAlbum));
    CAlbumAudioSrc sound(44100, 2, 16);
    sound.BuildAlbumAudio(*album);
    sound.SetFormat(road.audioRate, 2, 16);
    IAudioSrc* audio = &sound;
    // An album without usable sound is still made: the engine gets a null audio source. The sound
    // is closed here, so the later Close runs just for a source in use.
    if (!sound.Open() || sound.GetLength() == 0) {
        sound.Close();
        audio = nullptr;
    }

    SetStatusText(FormatUiText(kTextWebRendering, name).toUtf8().constData());
    const int result =
        road.engine->Encode(&video, audio, nullptr, QFile::encodeName(output.GetWritePath()).constData(), this);
    if (audio)
        sound.Close();
    QString error;
    // Runs for every engine result, before that result is looked at. If it fails, the job counts
    // as failed even when the encoding was done.
    if (!output.Conclude(result, m_abandoned, &error))
        return Fail(error);
    switch (result) {
    case kEncodeDone: SetResultCode(kResultDone); return 0;
    case kEncodeCancelled: SetResultCode(kResultCancelled); return 0;
    default: {
        // Any other answer leaves an unfinished file.
        const char* text = road.engine->GetErrorText();
        Fail(output.ShowingTarget(QString::fromUtf8(text ? text : "")));
        return result == kEncodeFailed ? 0 : 1;
    }
    }
}
