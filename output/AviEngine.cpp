/*
 * Drives the conversion library, which pulls pictures and sound through static callbacks whose
 * context is the engine itself. Codecs and formats are set on the handle first; Encode then
 * publishes its sources in member fields, runs the conversion and clears them again. The picture
 * and progress callbacks share one mapping from library pictures to source frames, so both follow
 * a difference in frame rates. The codec searches at the end use lists of their own and need no
 * engine.
 */
#include "output/AviEngine.h"

#include "output/Mcl.h"

#include "util/AsyncThread.h"
#include "util/Settings.h"

#include <QString>

#include <cmath>

using namespace mcl;

// The handle is owned by the engine from here until the destructor frees it.
CAviEngine::CAviEngine() : m_handle(MclCreate())
{
    MclVideoSetFileFormat(m_handle, kFormatAvi);
    MclAudioSetFileFormat(m_handle, kFormatAvi);
}

CAviEngine::~CAviEngine()
{
    MclFree(m_handle);
}

int CAviEngine::SetVideoCodec(const char* fourcc)
{
    if (fourcc) {
        MclVideoSetCodec(m_handle, MclFourCC(fourcc));
        return 1;
    }
    // The dialog is opened only if the library reports one, so a missing dialog and a cancelled
    // one both give 0.
    return MclVideoHasCodecDlg(m_handle) && MclVideoShowCodecDlg(m_handle) ? 1 : 0;
}

int CAviEngine::SetAudioCodec(int formatTag)
{
    if (formatTag != -1) {
        MclAudioSetCodec(m_handle, formatTag);
        return 1;
    }
    return MclAudioHasCodecDlg(m_handle) && MclAudioShowCodecDlg(m_handle) ? 1 : 0;
}

void CAviEngine::SetVideoFormat(int width, int height, int bits, double fps)
{
    MclVideoSetFormat(m_handle, width, height, bits);
    MclVideoSetFrameRate(m_handle, fps);
}

void CAviEngine::SetPixelAspect(double aspect)
{
    m_pixelAspect = aspect;
    MclVideoSetPixelAspect(m_handle, aspect);
}

void CAviEngine::SetAudioFormat(int rate, int channels, int bits)
{
    MclAudioSetFormat(m_handle, rate, channels, bits);
}

int CAviEngine::SourceFrame(int picture, double sourceFps, double libraryFps)
{
    // Truncation repeats or skips source frames as the rates require: at 15 source and 30 library
    // frames per second, pictures 30 and 31 both take frame 15. Without a usable library rate the
    // numbers map one to one.
    return libraryFps > 0 ? static_cast<int>(picture * sourceFps / libraryFps) : picture;
}

int CAviEngine::Percent(int picture, double sourceFps, double libraryFps, int count)
{
    // A still picture has no span to measure, and a count of 1 would divide by zero below.
    if (count <= 1)
        return 100;
    // Dividing by count - 1 makes the last frame reach 100: at equal rates, frame 50 of 101 gives
    // 50. The product is 64-bit so that long videos do not overflow.
    return static_cast<int>(static_cast<int64_t>(SourceFrame(picture, sourceFps, libraryFps)) * 100 / (count - 1));
}

void CAviEngine::OnVideo(Handle* h, int picture, void* context)
{
    auto* self = static_cast<CAviEngine*>(context);
    IVideoSrc* video = self->m_video;
    if (!video)
        return;
    const int k = SourceFrame(picture, video->GetFrameRate(), MclVideoGetFrameRate(h));
    // The end of the video is found here, from the mapped source frame rather than the library's
    // picture number.
    if (k >= video->GetFrameCount()) {
        MclSourceFinished(h);
        return;
    }
    int stride = 0;
    const uint8_t* p = video->GetFrame(k, &stride);
    // A missing frame would leave a shorter video behind a result of success.
    if (!p) {
        const std::string text = "The video source delivered no picture for frame " + std::to_string(k + 1) + " of " +
                                 std::to_string(video->GetFrameCount()) + ".";
        MclSourceFailed(h, text.c_str());
        return;
    }
    int width = 0;
    int height = 0;
    video->GetSize(&width, &height);
    // The library is given a positive stride, so bottom-up row order is passed on as a negative
    // height instead.
    if (stride < 0)
        height = -height;
    MclSourceSetPixels(h, p, std::abs(stride), width, height, video->GetBitsPerPixel());
}

void CAviEngine::OnAudio(Handle* h, void* context)
{
    IAudioSrc* audio = static_cast<CAviEngine*>(context)->m_audio;
    if (!audio) {
        MclSourceFinished(h);
        return;
    }
    // The count goes in as the amount wanted, numerically equal to the sample rate, and is read
    // back as the amount delivered. Null or a count of 0 or less ends the sound.
    int count = audio->GetRate();
    const uint8_t* p = audio->Read(&count);
    if (p && count > 0)
        MclSourceSetSamples(h, p, count, audio->GetRate(), audio->GetChannels(), audio->GetBits());
    else
        MclSourceFinished(h);
}

void CAviEngine::OnProgress(Handle* h, int kind, int value, void* context)
{
    auto* self = static_cast<CAviEngine*>(context);
    if (!self->m_progress)
        return;
    if (kind == kProgressDone) {
        self->m_progress->Progress(100);
    } else if (kind == kProgressPicture && self->m_video) {
        const int percent =
            Percent(value, self->m_video->GetFrameRate(), MclVideoGetFrameRate(h), self->m_video->GetFrameCount());
        // A progress answer of 0 is the cancel request; Encode then reports the aborted conversion
        // as kEncodeCancelled.
        if (self->m_progress->Progress(percent) == 0)
            MclAbort(h);
    }
}

void CAviEngine::OnError(Handle*, int, int* answer, void*)
{
    if (answer)
        *answer = 1;
}

int CAviEngine::Encode(IVideoSrc* video, IAudioSrc* audio, ISubpicSrc*, const char* path, IProgress* progress)
{
    // These must be set before MclConvert, since the callbacks reach the sources only through
    // them. They are borrowed and need to live until the conversion returns.
    m_video = video;
    m_audio = audio;
    m_progress = progress;
    MclAssignVideoSource(m_handle, &CAviEngine::OnVideo, this);
    MclAssignAudioSource(m_handle, audio ? &CAviEngine::OnAudio : nullptr, this);
    MclAssignProgress(m_handle, progress ? &CAviEngine::OnProgress : nullptr, this);
    MclAssignError(m_handle, &CAviEngine::OnError, this);
    MclVideoSetKeepDuration(m_handle, 1);
    MclVideoSetFileName(m_handle, path);
    if (audio)
        MclAudioSetFileName(m_handle, path);
    m_result = MclConvert(m_handle);
    // Cleared so that the engine keeps no pointers to the caller's objects after the encode.
    m_video = nullptr;
    m_audio = nullptr;
    m_progress = nullptr;
    if (m_result == kConvertDone)
        return kEncodeDone;
    if (m_result == kConvertAborted)
        return kEncodeCancelled;
    return kEncodeFailed;
}

const char* CAviEngine::GetErrorText()
{
    const char* text = MclGetErrorStr(m_handle);
    // A copy is kept so that the returned pointer stays valid until the next call or the engine's
    // end; null becomes empty text because a string cannot be built from null.
    m_error = text ? text : "";
    return m_error.c_str();
}

int FindInstalledVideoCodec(const char* const* fourccs, int count, int width, int height, int bits)
{
    CodecList* list = MclCodecsVideoCreate(kFormatAvi, width, height, bits);
    if (!list)
        return 0;
    int found = -1;
    // The caller's list is the outer loop, so its order sets the preference: with XVID before
    // DIVX, XVID wins even if the library lists DIVX first.
    for (int i = 0; i < count && found < 0; ++i) {
        const uint32_t want = MclFourCC(fourccs[i]);
        for (int k = 0; k < MclCodecsGetCount(list) && found < 0; ++k) {
            CodecInfo info{};
            if (MclCodecsGetInfo(list, &info, k) && info.id == want)
                found = i;
        }
    }
    MclCodecsFree(list);
    return found;
}

int FindInstalledAudioCodec(const int* tags, int count, int rate, int channels, int bits)
{
    CodecList* list = MclCodecsAudioCreate(kFormatAvi, rate, channels, bits);
    if (!list)
        return 0;
    int found = -1;
    for (int i = 0; i < count && found < 0; ++i) {
        // Preference again follows the caller's order, and both loops stop at the first match so
        // that the list is still freed below.
        for (int k = 0; k < MclCodecsGetCount(list) && found < 0; ++k) {
            CodecInfo info{};
            if (MclCodecsGetInfo(list, &info, k) && info.id == static_cast<uint32_t>(tags[i]))
                found = i;
        }
    }
    MclCodecsFree(list);
    return found;
}

int SelectWebCodecs(const char** fourcc, int* formatTag)
{
    if (GetSettingInt(QStringLiteral("UseMpegOnly"), 0) != 0)
        return 0;
    static const char* const kVideo[] = {"XVID", "DIVX"};
    static const int kAudio[] = {0x50, 0x55};
    const int v = FindInstalledVideoCodec(kVideo, 2, 320, 240, 24);
    const int a = FindInstalledAudioCodec(kAudio, 2, 22050, 2, 16);
    // Both codecs are needed, and the outputs are left untouched unless both were found.
    if (v < 0 || a < 0)
        return 0;
    if (fourcc)
        *fourcc = kVideo[v];
    if (formatTag)
        *formatTag = kAudio[a];
    return 1;
}
