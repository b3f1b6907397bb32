/*
 * Builds an MPEG program stream, a bare elementary stream or a WAVE file from picture, sound and
 * sub-picture sources. Encode and MuxExisting differ in their video stage: one encodes frames, the
 * other reads a finished video file. Both then run MuxStreams, which opens the output, joins the
 * stages to a multiplexer or straight to the output, and lets the video set the pace: after each
 * picture it feeds the matching amount of sound and, when there is room, a sub-picture. Codec
 * messages come back through VendorResourceProc's callbacks into m_error, where the first text
 * stays. Stages are ended before the multiplexer, and the multiplexer before the output is
 * flushed.
 */
#include "output/McMpgEngine.h"

#include "output/BufStream.h"
#include "output/MpgFilters.h"
#include "output/SubpicStage.h"
#include "output/VidMpv.h"

#include "util/AsyncThread.h"
#include "util/PathUtil.h"
#include "util/Settings.h"
#include "util/UiText.h"

#include <QString>

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

constexpr unsigned kOutputBuffer = 65536;
constexpr int kPipeWaitWithoutSink = 100; // polls of 0.1 s: ten seconds

// The context must be the CMcMpgEngine pointer that was put into the CodecContext, because the
// cast cannot check it. Without a context the message is dropped. Text beyond 4095 characters is
// cut off by vsnprintf, which still terminates it.
void EngineError(void* context, const char* format, ...)
{
    char text[4096];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (context)
        static_cast<CMcMpgEngine*>(context)->ReportError(text);
}

void EngineDrop(void*, const char* format, ...)
{
    char text[4096];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
}

// Stores the low 16 bits, low byte first, whatever the byte order of the machine; higher bits of v
// are ignored.
void Put16(uint8_t* p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

// Low half first, so 48000 (0xBB80) becomes the bytes 80 BB 00 00.
void Put32(uint8_t* p, uint32_t v)
{
    Put16(p, v & 0xFFFF);
    Put16(p + 2, v >> 16);
}

// Ends a stage's stream once, when it is open; false when the end could not be written.
bool EndStage(CFilter* stage, int abort)
{
    if (!stage || !stage->IsStreamOpen())
        return true;
    // The flag is cleared before the end is tried, so a stage is ended at most once even if that
    // fails. The still-picture road ends its stages early and relies on this: the clean-up in
    // MuxStreams then finds them closed and gets true.
    stage->SetStreamOpen(0);
    return stage->EndStream(abort);
}

} // namespace

void* VendorResourceProc(const char* name)
{
    if (!name)
        return nullptr;
    // Memory obtained through one callback may be released through the other, so both must come
    // from the same C runtime.
    if (std::strcmp(name, "malloc") == 0)
        return reinterpret_cast<void*>(&std::malloc);
    if (std::strcmp(name, "free") == 0)
        return reinterpret_cast<void*>(&std::free);
    if (std::strcmp(name, "err_printf") == 0)
        return reinterpret_cast<void*>(&EngineError);
    // Warnings and information go to a function that passes nothing on, so they can never take the
    // place of the first real error in m_error.
    if (std::strcmp(name, "wrn_printf") == 0 || std::strcmp(name, "inf_printf") == 0)
        return reinterpret_cast<void*>(&EngineDrop);
    return nullptr;
}

// Sizes follow from whole bytes per sample: 2 channels of 16 bits at 48000 give a block of 4 bytes
// and 192000 bytes a second. Bits are rounded up to a full byte, so 20 bits are declared as 24.
// The buffer must hold 44 bytes.
void MakeWaveHeader(uint8_t* h, int channels, int bits, int rate, uint64_t frames)
{
    const int bytesPerSample = (bits + 7) / 8;
    const uint32_t blockAlign = static_cast<uint32_t>(channels * bytesPerSample);
    const uint64_t data = frames * blockAlign;
    // The RIFF size is the data size plus 36 and must fit in 32 bits too, so the data size is
    // capped at 4294967259. With 4-byte frames the cap applies from 1073741815 frames on; without
    // it the sizes would wrap to small numbers.
    const uint32_t dataSize = data > 0xFFFFFFFFull - 36 ? 0xFFFFFFFFu - 36 : static_cast<uint32_t>(data);
    std::memcpy(h, "RIFF", 4);
    Put32(h + 4, dataSize + 36);
    std::memcpy(h + 8, "WAVE", 4);
    std::memcpy(h + 12, "fmt ", 4);
    Put32(h + 16, 16);
    Put16(h + 20, 1);
    Put16(h + 22, static_cast<uint32_t>(channels));
    Put32(h + 24, static_cast<uint32_t>(rate));
    Put32(h + 28, blockAlign * static_cast<uint32_t>(rate));
    Put16(h + 32, blockAlign);
    Put16(h + 34, static_cast<uint32_t>(bytesPerSample * 8));
    std::memcpy(h + 36, "data", 4);
    Put32(h + 40, dataSize);
}

void CMcMpgEngine::SetFormat(int outputType, int tvSystem, int wide)
{
    CMpgEncodeEngine::SetFormat(outputType, tvSystem, wide);
    static const int kVendor[5] = {4, 3, 1, 2, 0};
    // A value outside the table keeps the type set before, and an unknown TV system likewise keeps
    // the PAL flag. The flag also selects the picture rate by which MuxStreams shares out the
    // sound.
    if (outputType >= 0 && outputType <= 4)
        m_vendorType = kVendor[outputType];
    if (tvSystem == kPal)
        m_vendorPal = 1;
    else if (tvSystem == kNtsc)
        m_vendorPal = 0;
}

// The first text wins until the next Encode or MuxExisting clears it. Callers therefore report the
// precise cause first and the general sentence after it, and the general one is dropped if a cause
// is already there.
void CMcMpgEngine::ReportError(const char* text)
{
    if (m_error.empty() && text)
        m_error = text;
}

int CMcMpgEngine::Encode(IVideoSrc* video, IAudioSrc* audio, ISubpicSrc* subpics, const char* path,
                         IProgress* progress)
{
    m_error.clear();
    std::unique_ptr<CVidEnc> stage;
    if (video) {
        // Passing this as the codec context is what lets EngineError find the engine again, so
        // errors raised while the stage opens already land in m_error.
        stage = std::make_unique<CVidEnc>(video, m_vendorType, m_vendorPal, m_wide, m_level, m_width, m_height,
                                          CodecContext{VendorResourceProc, this});
        stage->SetGopStarts(m_gopStarts);
        if (!stage->Open()) {
            // The codec's own message has to be saved before m_error is overwritten with the
            // general text; it is then added on a second line.
            const std::string detail = m_error;
            m_error = LoadUiText(10142).toStdString();
            if (!detail.empty())
                m_error += "\n" + detail;
            return kEncodeFailed;
        }
    }
    const int result = MuxStreams(stage.get(), audio, subpics, path, progress);
    if (stage)
        stage->Close();
    return result;
}

int CMcMpgEngine::MuxExisting(const char* videoFile, IAudioSrc* audio, ISubpicSrc* subpics, const char* path,
                              IProgress* progress)
{
    m_error.clear();
    std::unique_ptr<CVidMpv> stage;
    // A null or empty name leaves the stage null, and MuxStreams then treats the job as one
    // without video.
    if (videoFile && *videoFile) {
        stage = std::make_unique<CVidMpv>(videoFile);
        if (!stage->Open()) {
            m_error = LoadUiText(10142).toStdString();
            return kEncodeFailed;
        }
    }
    int result = MuxStreams(stage.get(), audio, subpics, path, progress);
    if (stage) {
        stage->Close();
        // A video file without a picture makes no video.
        if (result == kEncodeDone && stage->GetPictureCount() == 0) {
            // Checked only after a successful run, so a cancel or an earlier failure keeps its own
            // result.
            ReportError((std::string("The video file ") + videoFile + " holds no picture.").c_str());
            result = kEncodeFailed;
        }
    }
    return result;
}

int CMcMpgEngine::MuxStreams(CVidMuxSrc* video, IAudioSrc* audio, ISubpicSrc* subpics, const char* path,
                             IProgress* progress)
{
    const CodecContext codec{VendorResourceProc, this};
    int result = kEncodeDone;
    // Records a failure without leaving the function. The later steps test result and are passed
    // over, so control still reaches the clean-up that ends the open streams.
    const auto fail = [&](const std::string& text) {
        ReportError(text.c_str());
        result = kEncodeFailed;
    };

    // 1. A sound source without samples counts as none.
    if (audio && audio->GetLength() == 0)
        audio = nullptr;

    // 2. The output.
    const QString target = QString::fromUtf8(path ? path : "");
    std::unique_ptr<CFileBS> output;
    // Tells a wait stopped by the progress sink from a real failure to open, as Open returns false
    // for both; the first is returned as a cancel and sets no error text.
    bool waitCancelled = false;
    if (IsPipePath(target)) {
        int polls = 0;
        output = std::make_unique<CPipeBS>([&] {
            if (progress) {
                if (progress->Progress(0) != 0)
                    return true;
                waitCancelled = true;
                return false;
            }
            return ++polls < kPipeWaitWithoutSink;
        });
    } else {
        output = std::make_unique<CFileBS>();
    }
    // The name as given: '\' is a character of a file name, and the pipe form is the pipe's.
    const QByteArray nativePath = QByteArray(path ? path : "");
    // Cleared so that an old value is not reported as the reason. If the open fails without
    // setting errno, the message simply carries no reason.
    errno = 0;
    if (target.isEmpty() || !output->Open(nativePath.constData(), kOutputBuffer)) {
        if (waitCancelled)
            return kEncodeCancelled;
        // Taken at once, because building the message below may change errno.
        const int err = errno;
        ReportError(("The output " + nativePath.toStdString() + " could not be opened" +
                     (err ? std::string(": ") + std::strerror(err) : std::string()) + ".")
                        .c_str());
        return kEncodeFailed;
    }
    bufstream* out = output->Get();

    const bool mux = m_mux != 0;
    // 3. Sound: MPEG audio or LPCM. Without multiplexing the sound goes nowhere beside a
    // video stream; alone, LPCM becomes a WAVE file written straight to the output.
    std::unique_ptr<CAudEnc> audioStage;
    const bool waveRoad = audio && !video && !mux && m_audioKind == kAudioLpcm;
    if (audio && (mux || !video) && !waveRoad) {
        if (m_audioKind == kAudioMpeg)
            audioStage = std::make_unique<CAudEncMPA>(m_vendorType, m_audioRate, codec);
        else if (m_audioKind == kAudioLpcm)
            audioStage = std::make_unique<CAudEncPCM>(m_vendorType, m_audioRate, codec);
        if (audioStage && !audioStage->IsValid())
            fail("The sound encoder could not be started.");
    }
    // 4. Sub-pictures.
    std::unique_ptr<CSubEnc> subStage;
    if (subpics && mux)
        subStage = std::make_unique<CSubEnc>(m_vendorPal == 1);

    // 5. Streams.
    std::unique_ptr<CMuxer> muxer;
    if (result == kEncodeDone) {
        if (mux) {
            muxer = std::make_unique<CMuxer>(m_vendorType, codec);
            if (!muxer->IsValid()) {
                fail("The multiplexer could not be started.");
            } else {
                // The multiplexer's stream must be open before a stage is attached to it. If it
                // did not open, result is already a failure and the loop attaches nothing.
                muxer->SetStreamOpen(muxer->BeginStream(out));
                if (!muxer->IsStreamOpen())
                    fail("The multiplexer could not be started.");
                for (CFilter* stage : {static_cast<CFilter*>(video), static_cast<CFilter*>(audioStage.get()),
                                       static_cast<CFilter*>(subStage.get())}) {
                    if (stage && result == kEncodeDone && !stage->Attach(muxer.get()))
                        fail("A stream could not be joined to the multiplexer.");
                }
            }
        } else if (video) {
            video->SetStreamOpen(video->BeginStream(out));
        } else if (audioStage) {
            audioStage->SetStreamOpen(audioStage->BeginStream(out));
        }
    }

    // 6. The sound format the encoder takes.
    int rate = CAudEnc::RateFor(m_vendorType, m_audioRate);
    // The rate is read back after the request, as the source has the last word on it. The amounts
    // read below and the WAVE header use the source's figure. Two channels of 16 bits are the
    // reason for the factor 4 between samples and bytes further down.
    if (audio)
        audio->SetFormat(rate, 2, 16);
    if (audio)
        rate = audio->GetRate();

    const bool still = video && video->IsStill();
    if (result == kEncodeDone && video && !still) {
        // 7. Moving video with its sound and sub-pictures.
        const auto colour = m_subpicColours
                                ? *m_subpicColours
                                : static_cast<uint32_t>(GetSettingInt(QStringLiteral("SubtitleClrCon"), 0xF200F3));
        const int subCount = subpics ? subpics->GetCount() : 0;
        int nextSub = 0;
        const double fps = m_vendorPal == 1 ? 25.0 : 29.97;
        const uint8_t* pending = nullptr;
        int pendingCount = 0;
        // EncodeNext gives 0 for a picture, -1 at the end of the video and another value for a
        // failure. The loop ends with the video, so sound left over at that point is not encoded.
        for (int r = video->EncodeNext(); r != -1; r = video->EncodeNext()) {
            if (r != 0) {
                if (!video->GetFailure().empty())
                    ReportError(video->GetFailure().c_str());
                fail("The video could not be encoded.");
                break;
            }
            if (audioStage) {
                // Sound samples that belong to one picture, rounded to the nearest: at 48000 that
                // is 1920 for PAL and 1602 for NTSC (from 1601.6).
                int t = static_cast<int>(rate / fps + 0.5);
                while (t > 0) {
                    if (pendingCount <= 0) {
                        // Read takes the wanted number of samples in n, here one second, and puts
                        // the number delivered there. The block is used up over several pictures,
                        // so its memory must stay valid until the next Read.
                        int n = rate;
                        pending = audio->Read(&n);
                        if (!pending || n <= 0) {
                            // Sound that has run out does not stop the video; the pictures go on
                            // without it.
                            pendingCount = 0;
                            break;
                        }
                        pendingCount = n;
                    }
                    const int m = std::min(pendingCount, t);
                    if (!audioStage->EncodeSamples(pending, static_cast<unsigned>(m) * 4)) {
                        fail("The sound could not be encoded.");
                        break;
                    }
                    pending += static_cast<size_t>(m) * 4;
                    pendingCount -= m;
                    // Samples left in the block mean that m was the whole of t, so this picture
                    // has its share. With a block of 48000 and 1920 a picture, the first picture
                    // leaves 46080 and the 25th empties the block; only an emptied block makes the
                    // loop count t down and, if needed, read again.
                    if (pendingCount > 0)
                        break;
                    t -= m;
                }
                if (result != kEncodeDone)
                    break;
            }
            if (subStage && nextSub < subCount) {
                int w = 0, h = 0, extra = 0;
                double start = -1.0, end = -1.0;
                const uint8_t* pic = subpics->GetSubpic(nextSub, &w, &h, &extra, &start, &end);
                // Entries without a picture are skipped. If none is left, nextSub is set to
                // subCount below and the source is not asked again.
                while (!pic && nextSub + 1 < subCount) {
                    ++nextSub;
                    pic = subpics->GetSubpic(nextSub, &w, &h, &extra, &start, &end);
                }
                if (pic) {
                    bufstream* reader = FifoReader(subStage->GetFifo());
                    // At most one sub-picture is handed over per video picture. When this test
                    // fails nextSub stays as it is, and the same sub-picture is fetched again
                    // after the next picture.
                    if (reader->FreeSpace(reader) < 1) {
                        if (!subStage->EncodeSubpic(pic, extra, w, h, colour, start, end)) {
                            fail("A sub-picture could not be encoded.");
                            break;
                        }
                        ++nextSub;
                    }
                } else {
                    nextSub = subCount;
                }
            }
            if (progress && progress->Progress(video->GetPercent()) == 0) {
                result = kEncodeCancelled;
                break;
            }
        }
    } else if (result == kEncodeDone && still) {
        // 8. A still picture, then its menu masks.
        if (video->EncodeNext() != 0) {
            if (!video->GetFailure().empty())
                ReportError(video->GetFailure().c_str());
            fail("The still picture could not be encoded.");
        } else if (!EndStage(video, 0)) {
            fail("The still picture could not be encoded.");
        }
        if (result == kEncodeDone && subStage && subpics) {
            // Only the low byte of the setting is used as the colour word; the default 0xF4F500
            // gives 0.
            const auto mask = static_cast<uint32_t>(GetSettingInt(QStringLiteral("MenuMaskBlack"), 0xF4F500)) & 0xFF;
            const int count = subpics->GetCount();
            for (int i = 0; i < count && result == kEncodeDone; ++i) {
                int w = 0, h = 0, extra = 0;
                // Sub-pictures of a still have no times: none are asked for, and -1.0 is passed on
                // for both start and end.
                const uint8_t* pic = subpics->GetSubpic(i, &w, &h, &extra, nullptr, nullptr);
                if (pic && !subStage->EncodeSubpic(pic, extra, w, h, mask, -1.0, -1.0))
                    fail("A sub-picture could not be encoded.");
            }
            if (result == kEncodeDone && !EndStage(subStage.get(), 0))
                fail("A sub-picture could not be encoded.");
        }
    }

    // 9. Sound alone (no video, or after a still).
    if (result == kEncodeDone && audio && (!video || still) && (audioStage || waveRoad)) {
        const int64_t length = audio->GetLength();
        int64_t done = 0;
        if (waveRoad) {
            uint8_t header[44];
            // The header goes out before the samples and is not rewritten, so its size rests on
            // the length the source states. A negative length is written as 0.
            MakeWaveHeader(header, 2, 16, rate, length > 0 ? static_cast<uint64_t>(length) : 0);
            if (out->Write(out, header, sizeof header) == 0)
                fail("The sound could not be written.");
        }
        while (result == kEncodeDone) {
            int n = rate;
            const uint8_t* block = audio->Read(&n);
            if (!block || n <= 0)
                break;
            const unsigned bytes = static_cast<unsigned>(n) * 4;
            if (waveRoad ? out->Write(out, block, bytes) == 0 : !audioStage->EncodeSamples(block, bytes)) {
                fail("The sound could not be written.");
                break;
            }
            done += n;
            // The product is formed in 64 bits, so long recordings do not overflow it. A length
            // that is not positive gives no percentage, and the division is left out.
            if (progress && length > 0 && progress->Progress(static_cast<int>(done * 100 / length)) == 0)
                result = kEncodeCancelled;
        }
    }

    // 10. Clean-up, in order; a stream that cannot be ended turns success into failure.
    const int abort = result == kEncodeCancelled ? 1 : 0;
    bool ended = EndStage(video, abort);
    // EndStage stands before the && so that it runs even when an earlier stage failed to end. The
    // multiplexer comes last because the other stages feed it.
    ended = EndStage(audioStage.get(), abort) && ended;
    ended = EndStage(subStage.get(), abort) && ended;
    ended = EndStage(muxer.get(), abort) && ended;
    // Flushed only now, since ending the streams may still write to the output. An error kept in
    // the stream from an earlier write is caught here as well.
    if (!FlushStream(out) || GetStreamError(out) != 0) {
        ReportError(StreamWriteError(out, "The output could not be written", "The output could not be written.").c_str());
        ended = false;
    }
    if (!ended && result != kEncodeFailed) {
        ReportError("The output could not be finished.");
        result = kEncodeFailed;
    }
    FinishAndRelease(output->Ref(), abort);
    output.reset();
    subStage.reset();
    audioStage.reset();
    muxer.reset();
    return result;
}
