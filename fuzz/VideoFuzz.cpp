// Video files from outside through the FFmpeg reader, every video back end, the timed
// decoder and the video facts: the first byte picks the extension and whether a small
// size is requested (half-size decoding, smaller frames), the rest is the file. Opening,
// stepping, seeking, converting and scaling must fail cleanly.
#include "media/FfVideoReader.h"
#include "media/MovieVidDecoder.h"
#include "media/MpegVidDecoder.h"
#include "media/StreamVidDecoder.h"
#include "media/TimedVidDecoder.h"
#include "media/VidInfo.h"
#include "media/VideoBackends.h"

#include "NamedScratchFile.h"

#include <cstdint>
#include <memory>
#include <vector>

extern "C" {
#include <libavutil/log.h>
}

namespace {

void Reader(const QString& path, int request)
{
    CFfVideoReader reader;
    reader.SetRequestedSize(request, request);
    if (reader.Open(path) != CFfVideoReader::OpenResult::Ok)
        return;
    // Converted as a thumbnail would be, rows either way.
    std::vector<uint8_t> small(size_t(40) * 30 * 4);
    reader.Convert(small.data(), 40 * 4, 40, 30);
    for (int i = 0; i < 4 && reader.Next(); ++i)
        reader.Convert(small.data(), -40 * 4, 40, 30);
    reader.SeekToIndex(reader.FrameCount() / 2);
    reader.Convert(small.data(), 40 * 4, 40, 30);
    reader.FrameStart100ns();
}

void Backend(PLVidDecoder& dec, const QString& path, int request)
{
    dec.SetRequestedSize(request, request);
    if (!dec.OpenFile2(path))
        return;
    int stride = 0;
    const int count = dec.GetFrameCount();
    for (const int index : {0, 1, 2, count / 2, count - 1})
        dec.GetFrame(index, &stride);
    dec.GetFrameAtTime(0.5, &stride);
    // Scaled as a thumbnail is.
    PLAnyInvBmp thumb;
    thumb.Create(40, 30, 32, false);
    dec.GetScaledImage(thumb, true);
    int x = 0, y = 0;
    dec.GetAspectRatio(&x, &y);
    dec.Close();
}

void Timed(const QString& path, int request)
{
    PLTimedVidDecoder dec;
    dec.SetRequestedSize(request, request);
    if (!dec.OpenTimed(path, 0.2, 1.0, 0.0, 0.0, true, true))
        return;
    for (const int k : {0, 3, 40}) {
        int frame = k;
        dec.GetOutputFrame(&frame);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const char* const kExts[] = {"mpg", "mp4", "avi", "mov", "m4v", "3gp"};
    constexpr unsigned kKinds = sizeof kExts / sizeof kExts[0];
    if (size < 1)
        return 0;
    static const bool once = [] {
        av_log_set_level(AV_LOG_QUIET);
        RegisterVideoBackends();
        return true;
    }();
    (void)once;
    const NamedScratchFile file("videofuzz", kExts[data[0] % kKinds], data + 1, size - 1);
    const QString& path = file.Path();
    const int request = (data[0] / kKinds) % 2 ? 16 : 0;
    if (!path.isEmpty()) {
        Reader(path, request);
        PLMpgVidDecoder mpeg;
        Backend(mpeg, path, request);
        PLQtVidDecoder movie(true);
        Backend(movie, path, request);
        PLDxVidDecoder stream;
        Backend(stream, path, request);
        Timed(path, request);
        GetVidInfoCache().Get(path);
    }
    return 0;
}
