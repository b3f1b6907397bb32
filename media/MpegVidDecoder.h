#pragma once
// Video back end for MPEG program streams ("mpg;mpeg"): frames stored bottom-up, decoding at
// half size when the requested size allows it, short distances reached by stepping. Frames
// are never bigger than kMaxFramePixels.

#include "media/FfVideoReader.h"
#include "media/VidDecoder.h"

#include <vector>

// How frames were reached; lets callers (and tests) see stepping against positioning.
struct PLVidDecodeStats {
    int steps = 0;
    int seeks = 0;
};

class PLMpgVidDecoder : public PLVidDecoder {
public:
    PLMpgVidDecoder() = default;
    ~PLMpgVidDecoder() override;

    void Open(PLDataSource& src) override;
    void Close() override;

    const uint8_t* GetFrameAtTime(double seconds, int* stride) override;
    const uint8_t* GetFrame(int index, int* stride) override;
    bool CopyFrameAtTime(double seconds, uint8_t* lowestRow, int stride, int width, int height) override;
    double GetFrameRate() override;
    double GetDuration() override;
    int HasAudio() override;
    int GetFrameCount() override;
    void GetAspectRatio(int* x, int* y) override;

    bool IsHalfSize() const { return m_halfSize; }
    const PLVidDecodeStats& GetStats() const { return m_stats; }

    // Aspect ratio of an MPEG sequence header's aspect code (MPEG-2 display codes, MPEG-1
    // pixel codes); false when the code gives none.
    static bool AspectFromCode(bool mpeg2, int code, int* x, int* y);
    // The aspect code of the first sequence header in the bytes, -1 when there is none.
    static int FindSequenceAspectCode(const std::vector<uint8_t>& bytes);

private:
    // Steps or positions on frame n; false (and no frame decoded) when it cannot.
    bool MoveTo(int index);

    CFfVideoReader m_reader;
    std::vector<uint8_t> m_holder; // width x height x 4 bottom-up and the slack, made for the first frame asked
    bool m_frames = false;         // the open stream has video and renders frames
    int m_last = -1;               // index of the frame last decoded
    int m_converted = -1;          // index whose pixels the holder has
    int m_frameCount = 0;
    int m_aspectCode = -1;
    bool m_mpeg2 = false;
    bool m_halfSize = false;
    PLVidDecodeStats m_stats;
};
