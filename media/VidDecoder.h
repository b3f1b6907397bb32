#pragma once
// Video decoder interface shared by the video back ends and the decoder front end, and the
// registry through which the back ends make themselves known.

#include "media/PLBitmap.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

// Base of the video decoders: a picture decoder with frames by time and index.
// Frames are 32-bit BGRA blocks owned by the decoder, valid until the next frame request,
// Close or destruction; the pointer is the lowest-addressed byte and the stride is negative
// when the rows are stored bottom-up.
class PLVidDecoder : public PLPicDecoder {
public:
    // Opens by path through a name-only data source; false when a decoder error was thrown.
    virtual bool OpenFile2(const QString& path);

    // Off: the next open only measures the file (size, rate, duration, frames, sound) and
    // makes no frames; every frame request gives null. On by default.
    virtual void SetRenderFrames(bool on) { m_renderFrames = on; }
    bool GetRenderFrames() const { return m_renderFrames; }

    virtual const uint8_t* GetFrameAtTime(double seconds, int* stride) = 0;
    virtual const uint8_t* GetFrame(int index, int* stride) = 0;
    virtual double GetFrameRate() = 0;
    virtual double GetDuration() = 0;
    virtual int HasAudio() = 0;
    virtual int GetFrameCount() = 0;
    // Display aspect ratio as x:y; 0:0 when the file gives none.
    virtual void GetAspectRatio(int* x, int* y) = 0;

    // The still frame: the frame at one second, or the first frame of a shorter video or of
    // one whose frame at one second cannot be decoded, copied top-down into a target of the
    // video's size.
    void GetImage(PLBmp& bmp) override;
    // The still frame's pixels (see GetFrameAtTime), null when there is none.
    const uint8_t* GetStillFrame(int* stride);

    // Scales the picture (or the still frame of a video) into the target, centred; with
    // keepAspect the uncovered parts of the target are left as they are. False when no frame.
    bool GetScaledImage(PLBmp& target, bool keepAspect);

    // The frame at the time converted into a caller's width x height block (lowest-addressed
    // row, signed stride; alpha 255). By default the frame is scaled from GetFrameAtTime;
    // decoders that can convert straight to the size do so. False when there is no frame.
    virtual bool CopyFrameAtTime(double seconds, uint8_t* lowestRow, int stride, int width, int height);

protected:
    bool m_renderFrames = true;
};

// Where a width x height picture goes in a target when scaled and centred (keepAspect: fitted
// whole, else stretched over the target); at least one pixel each way.
struct PLScaledArea {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
};
PLScaledArea PLFitArea(int width, int height, int targetWidth, int targetHeight, bool keepAspect);
// A width x height picture reduced to fit a requested size (none when either side is 0 or
// less): only ever smaller, aspect kept, never a zero side.
void PLReducedSize(int width, int height, int requestedWidth, int requestedHeight, int* w, int* h);

// Index of the frame at a time, frame (seconds x count / duration + 0.5) truncated; -1 when
// the duration is not above 0 or the index is out of range.
int PLFrameAtTime(double seconds, int frameCount, double duration);

// Largest frame (pixels) a video back end delivers: 4K pictures pass whole, bigger ones are
// reduced (aspect kept) whatever size is asked for.
constexpr int64_t kMaxFramePixels = int64_t(4096) * 2304;
// The size a back end delivers the frames of a width x height video at: reduced to a
// requested size when one is given, and to kMaxFramePixels.
void PLDeliveredSize(int width, int height, int requestedWidth, int requestedHeight, int* w, int* h);
// Resizes the colour bytes of a frame (lowest-addressed row, signed stride) over the whole of
// the area; the area's alpha bytes stay.
void PLScaleFrameInto(const uint8_t* frame, int stride, int width, int height, PLBmp& area);

// The video back ends the front end chooses among.
enum class PLVidBackend { QuickTime, Mpeg, DirectShow };

using PLVidDecoderFactory = std::function<std::unique_ptr<PLVidDecoder>()>;

// Registers (or with an empty factory removes) the maker of a back end; done at start-up.
void RegisterVidDecoderFactory(PLVidBackend backend, PLVidDecoderFactory factory);
// A new decoder of the back end, null when none is registered.
std::unique_ptr<PLVidDecoder> CreateVidDecoder(PLVidBackend backend);

// Extra decoding filters named by the setting "DShowFilt", handed over at start-up.
void SetDShowFilters(const QStringList& filters);
QStringList GetDShowFilters();
