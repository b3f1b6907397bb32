#pragma once
// Maps the frames of an output timeline onto a span of a video: played at its own speed or
// stretched over a duration, looped, or held on the span's first and last frame outside it.

#include "media/AnyDecoder.h"
#include "media/FrameBuffers.h"
#include "media/Vexa.h"

#include <QString>

#include <memory>

class PLTimedVidDecoder : public PLAnyDecoder {
public:
    PLTimedVidDecoder();
    ~PLTimedVidDecoder() override;

    // Opens the video and maps source seconds [sourceStart, sourceEnd] onto the output from
    // outputStart for outputDuration seconds (0 or less: the video's own speed). 1 or 0.
    int OpenTimed(const QString& path, double sourceStart, double sourceEnd, double outputStart,
                  double outputDuration, bool loop, bool hold);
    // Recomputes the mapping of the open video; held first and last frames follow the span.
    void SetTiming(double sourceStart, double sourceEnd, double outputStart, double outputDuration);
    // Output frames per second; 0 or less: the video's own rate.
    void SetOutputRate(double fps) { m_outputRate = fps; }
    int GetSize(int* width, int* height, double* aspect) const;
    // The frame shown at output frame *frame, or null. When a source frame is decoded,
    // *frame becomes its index.
    CBmpView* GetOutputFrame(int* frame);
    void Reset();

    // The mapping, for callers that lay out clips.
    int FirstSourceFrame() const { return m_first; }
    int SpanLength() const { return m_span; }
    int Phase() const { return m_phase; }
    double Step() const { return m_step; }
    int FirstOutputFrame() const { return m_k0; }
    int EndOutputFrame() const { return m_k1; }

private:
    void ComputeTiming(double sourceStart, double sourceEnd, double outputStart, double outputDuration);
    // Copies the span's first frame into its hold buffer, and lets the last one be copied
    // again when next shown (each cleared when its frame fails).
    void RefreshHolds();
    // The span's last frame in its hold buffer, copied on first use; false without buffer.
    bool HoldLast();
    bool Prepare();
    bool CopyFrame(int index, Ipp8u* target, int targetStep);

    CVexaBlock m_firstHold;
    CVexaBlock m_lastHold;
    int m_holdStep = 0;
    CBmpView m_view;
    QString m_path;
    double m_outputRate = 0.0;
    int m_width = 0;
    int m_height = 0;
    double m_aspect = 1.0;
    int m_frameCount = 1;
    bool m_loop = false;
    bool m_hold = false;
    bool m_bottomUp = false;
    bool m_lastHeld = false; // the last hold buffer has its frame
    int m_first = 0;
    int m_span = 1;
    int m_phase = 0;
    double m_step = 0.0;
    int m_k0 = 0;
    int m_k1 = 0;
};
