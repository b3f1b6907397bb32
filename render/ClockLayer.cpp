/*
 * Ties a layer to one clock event, created with the layer and deleted with it, and counts the
 * layer's frames from a start offset.
 */
#include "render/ClockLayer.h"

CClockLayer::CClockLayer(CTripleBuf* target, double pixelAspect, CTimerBase* timer)
    : m_target(target)
    , m_width(target->Width())
    , m_height(target->Height())
    , m_bottomUp(target->IsBottomUp())
    , m_pixelAspect(pixelAspect)
    , m_timer(timer)
    , m_frameRate(timer->GetFrameRate())
{
    m_event = m_timer->CreateEvent();
    if (m_event)
        m_event->SetProc(this);
}

CClockLayer::~CClockLayer()
{
    EndEvent();
}

void CClockLayer::EndEvent()
{
    Stop();
    if (m_event)
        m_timer->DeleteEvent(m_event);
    // Makes a second call harmless, such as the destructor's after an earlier EndEvent.
    m_event = nullptr;
}

bool CClockLayer::Start(int startOffset)
{
    if (!m_event) {
        m_startOffset = 0;
        return false;
    }
    // Set before the event starts, so that a frame run at once already counts from it.
    m_startOffset = startOffset;
    if (!m_event->Start())
        return false;
    Refresh();
    return true;
}

bool CClockLayer::Stop()
{
    if (m_event)
        m_event->Stop();
    m_startOffset = 0;
    return true;
}

bool CClockLayer::IsRunning() const
{
    return m_event && m_event->IsRunning();
}

void CClockLayer::Refresh()
{
    if (m_event && m_event->IsRunning())
        m_event->RunOnce();
}

int CClockLayer::LayerFrame() const
{
    // Event frame 40 with an offset of 30 is layer frame 10.
    return m_event ? m_event->GetFrame() - m_startOffset.load() : 0;
}
