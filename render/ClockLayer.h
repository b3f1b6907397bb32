#pragma once
// A layer drawn frame by frame on the worker of a frame-clock event of its own into the
// back buffer of a triple buffer: the target and its geometry, the event, and the offset
// between the clock's frames and the layer's.
//
// Derived layers implement OnTimerEvent and call EndEvent first thing in their destructors,
// so that no frame runs into a layer that is partly gone.

#include "media/FrameBuffers.h"
#include "render/FrameClock.h"

#include <atomic>

class CClockLayer : public ITimerEventProc {
public:
    CClockLayer(const CClockLayer&) = delete;
    CClockLayer& operator=(const CClockLayer&) = delete;

    // Renders clock frame minus offset from now on; draws once. False without an event.
    bool Start(int startOffset);
    bool Stop();
    bool IsRunning() const;

    CTripleBuf* GetTarget() const { return m_target; }
    CTimerBase::CTimerEvent* GetEvent() const { return m_event; }
    int GetWidth() const { return m_width; }
    int GetHeight() const { return m_height; }

protected:
    // Draws into target at its size and row order; frames from the timer's clock.
    CClockLayer(CTripleBuf* target, double pixelAspect, CTimerBase* timer);
    ~CClockLayer();

    // Stops and deletes the event (once).
    void EndEvent();
    // Draws one frame now through the event when it runs (never with a layer lock held).
    void Refresh();
    // The layer's frame the event asks for: the clock's frame less the start offset (0
    // without an event).
    int LayerFrame() const;

    CTripleBuf* const m_target;
    const int m_width;
    const int m_height;
    const bool m_bottomUp;
    const double m_pixelAspect;
    CTimerBase* const m_timer;
    double m_frameRate;

private:
    CTimerBase::CTimerEvent* m_event = nullptr;
    std::atomic<int> m_startOffset{0};
};
