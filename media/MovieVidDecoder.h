#pragma once
// Video back end for movie files ("mov;mp4;m4v;3gp"): frames stored top-down, the frame rate
// derived from the video track's sample count and the movie's duration. Frames come at the
// size delivered for a requested size (see PLDeliveredSize).

#include "media/FfVideoReader.h"
#include "media/MpegVidDecoder.h"
#include "media/VidDecoder.h"

#include <vector>

class PLQtVidDecoder : public PLVidDecoder {
public:
    explicit PLQtVidDecoder(bool renderFrames = true) { m_renderFrames = renderFrames; }
    ~PLQtVidDecoder() override;

    void Open(PLDataSource& src) override;
    void Close() override;

    const uint8_t* GetFrameAtTime(double seconds, int* stride) override;
    const uint8_t* GetFrame(int index, int* stride) override;
    bool CopyFrameAtTime(double seconds, uint8_t* lowestRow, int stride, int width, int height) override;
    double GetFrameRate() override { return m_fps; }
    double GetDuration() override { return m_duration; }
    int HasAudio() override { return m_hasSound ? 1 : 0; }
    int GetFrameCount() override { return m_frameCount; }
    // Movies state no aspect ratio here.
    void GetAspectRatio(int* x, int* y) override;

    const PLVidDecodeStats& GetStats() const { return m_stats; }

private:
    // Steps or positions the movie on the frame; false when it cannot.
    bool MoveTo(int index);

    CFfVideoReader m_reader;
    std::vector<uint8_t> m_pixels; // top-down, width x height x 4 and the slack, made for the first frame asked
    bool m_frames = false;         // the open movie renders frames
    double m_fps = 0.0;
    double m_duration = 0.0;
    int m_frameCount = 0;
    bool m_hasSound = false;
    int m_current = 0;     // index of the frame the movie stands on
    int m_converted = -1;  // index whose pixels m_pixels holds
    PLVidDecodeStats m_stats;
};
