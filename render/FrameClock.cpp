/*
 * Keeps the current frame number of a rendering run and wakes one worker thread per started sink
 * when it changes. Step and Seek change the number under the frame lock, then SignalAll raises
 * each event's go flag; the worker calls its sink, which can read the frame back from the clock,
 * and Finish marks the event idle for WaitAll. The real-time clock drives Step from a periodic
 * timer, while the audio clock seeks to the player's position instead. Shutdown must end the
 * workers before the clock's parts are destroyed.
 */
#include "render/FrameClock.h"

#include "media/AudioPlay.h"
#include "platform/ExceptionGuard.h"

#include <algorithm>
#include <system_error>

namespace {
// Length of one waiting round in WaitAll, after which m_stopping is looked at again and the list
// lock is released.
constexpr auto kWaitSlice = std::chrono::milliseconds(100);
}

// --- CTimerBase::CTimerEvent ---

CTimerBase::CTimerEvent::CTimerEvent(CTimerBase* owner)
    : m_owner(owner)
{
}

CTimerBase::CTimerEvent::~CTimerEvent()
{
    Stop();
}

bool CTimerBase::CTimerEvent::Start()
{
    std::lock_guard<std::mutex> hold(m_cs);
    if (m_running)
        return true;
    // Without a sink the worker would never report idle again.
    if (!m_proc)
        return false;
    m_go = false;
    m_done = true;
    m_quit = false;
    try {
        m_thread = std::thread([this] { ThreadProc(); });
    } catch (const std::system_error&) {
        return false;
    }
    m_running = true;
    return true;
}

void CTimerBase::CTimerEvent::Stop()
{
    std::thread worker;
    {
        // The thread is taken out under the lock, so only one caller joins it, but joined without
        // the lock, which the worker needs to finish.
        std::lock_guard<std::mutex> hold(m_cs);
        if (m_thread.joinable()) {
            m_quit = true;
            worker = std::move(m_thread);
        }
    }
    m_cond.notify_all();
    if (worker.joinable()) {
        if (worker.get_id() == std::this_thread::get_id())
            worker.detach(); // misuse from the sink itself: the worker ends after it returns
        else
            worker.join();
    }
    {
        std::lock_guard<std::mutex> hold(m_cs);
        m_quit = false;
        m_running = false;
        m_go = true;
        m_done = true;
    }
    m_cond.notify_all();
}

int CTimerBase::CTimerEvent::Signal(bool quit)
{
    {
        std::lock_guard<std::mutex> hold(m_cs);
        if (!m_running)
            return 1;
        // Cleared here and not by the worker, so a WaitAll right after the signal cannot take the
        // event for idle before the worker wakes.
        m_done = false;
        if (quit)
            m_quit = true;
        else
            m_go = true;
    }
    m_cond.notify_all();
    return 1;
}

// Must not be called from the event's own sink, as it would wait for the worker it runs on. If a
// frame is already in progress, m_go makes the worker render another before the event counts as
// done.
bool CTimerBase::CTimerEvent::RunOnce()
{
    std::unique_lock<std::mutex> hold(m_cs);
    if (!m_running || m_quit)
        return false;
    m_done = false;
    m_go = true;
    m_cond.notify_all();
    m_cond.wait(hold, [this] { return m_quit || m_done; });
    return m_done && !m_quit;
}

bool CTimerBase::CTimerEvent::WaitIdleUntil(std::chrono::steady_clock::time_point deadline)
{
    std::unique_lock<std::mutex> hold(m_cs);
    return m_cond.wait_until(hold, deadline, [this] { return m_done; });
}

int CTimerBase::CTimerEvent::GetFrame() const
{
    return m_owner->GetFrame();
}

bool CTimerBase::CTimerEvent::IsRunning() const
{
    std::lock_guard<std::mutex> hold(m_cs);
    return m_running;
}

void CTimerBase::CTimerEvent::ThreadProc()
{
    std::unique_lock<std::mutex> hold(m_cs);
    for (;;) {
        m_cond.wait(hold, [this] { return m_quit || m_go; });
        if (m_quit) {
            m_done = true;
            hold.unlock();
            m_cond.notify_all();
            return;
        }
        // Cleared before rendering, so a signal that comes during the frame sets it again and is
        // not lost; the lock is released so that signalling need not wait for a frame.
        m_go = false;
        hold.unlock();
        // A frame that fails to render leaves its part of the frame as it was; the clock
        // goes on.
        platform::RunGuarded("A frame clock's render thread", [this] { m_proc->OnTimerEvent(); });
        hold.lock();
        if (!Finish())
            return;
    }
}

// After a frame, under the event lock: a frame asked for meanwhile is rendered once more
// (the newest one); otherwise the event becomes idle.
bool CTimerBase::CTimerEvent::Finish()
{
    // If frames 8 and 9 are signalled while 7 renders, m_go is simply true once; the sink runs
    // again, reads 9, and m_done stays false until then.
    if (m_quit || !m_go) {
        m_done = true;
        m_cond.notify_all();
    }
    return !m_quit;
}

// --- CTimerBase ---

CTimerBase::CTimerBase(bool loop, bool waitOnStep)
    : m_loop(loop)
    , m_waitOnStep(waitOnStep)
{
}

CTimerBase::~CTimerBase()
{
    Shutdown();
}

int CTimerBase::GetFrame() const
{
    std::lock_guard<std::mutex> hold(m_frameLock);
    return m_frame;
}

void CTimerBase::SetFrameCount(int count)
{
    std::lock_guard<std::mutex> hold(m_frameLock);
    m_frameCount = count;
}

int CTimerBase::GetFrameCount() const
{
    std::lock_guard<std::mutex> hold(m_frameLock);
    return m_frameCount;
}

bool CTimerBase::Seek(int frame, bool wait)
{
    bool inRange = false;
    {
        std::lock_guard<std::mutex> hold(m_frameLock);
        if (m_frameCount <= 0)
            return false;
        // With 120 frames, Seek(130) moves to 119 and returns false; a seek to the frame already
        // current signals and waits for nothing.
        inRange = frame >= 0 && frame < m_frameCount;
        frame = std::clamp(frame, 0, m_frameCount - 1);
        if (frame == m_frame)
            return inRange;
        m_frame = frame;
    }
    // The frame lock is released by now: sinks need it in GetFrame, so waiting for them with it
    // held would never end.
    const bool signalled = SignalAll(wait);
    return inRange && signalled;
}

bool CTimerBase::Step()
{
    {
        std::lock_guard<std::mutex> hold(m_frameLock);
        if (m_frameCount <= 0)
            return false;
        // The first step goes from -1 to 0. At the end without loop the last frame is restored and
        // no sink is signalled.
        if (++m_frame >= m_frameCount) {
            if (!m_loop) {
                m_frame = m_frameCount - 1;
                return false;
            }
            m_frame = 0;
        }
    }
    return SignalAll(m_waitOnStep);
}

CTimerBase::CTimerEvent* CTimerBase::CreateEvent()
{
    auto event = std::make_unique<CTimerEvent>(this);
    CTimerEvent* raw = event.get();
    {
        std::lock_guard<std::recursive_mutex> hold(m_listLock);
        m_events.push_back(std::move(event));
    }
    AddEvent(raw);
    return raw;
}

void CTimerBase::AddEvent(CTimerEvent*)
{
    RebuildHandles();
}

void CTimerBase::RemoveEvent(CTimerEvent*)
{
    RebuildHandles();
}

void CTimerBase::DeleteEvent(CTimerEvent* event)
{
    if (!event)
        return;
    // The event leaves the list and the handles under one lock, so WaitAll never meets a destroyed
    // one; joining its worker under that lock could hold up ticks for a whole frame.
    std::unique_ptr<CTimerEvent> owned;
    {
        std::lock_guard<std::recursive_mutex> hold(m_listLock);
        auto it = std::find_if(m_events.begin(), m_events.end(), [event](const auto& e) { return e.get() == event; });
        if (it == m_events.end())
            return;
        owned = std::move(*it);
        m_events.erase(it);
        RemoveEvent(event);
    }
    owned.reset(); // stops its worker outside the list lock
}

void CTimerBase::RebuildHandles()
{
    std::lock_guard<std::recursive_mutex> hold(m_listLock);
    m_handles.clear();
    for (const auto& e : m_events)
        m_handles.push_back(e.get());
}

bool CTimerBase::SignalAll(bool wait)
{
    {
        std::lock_guard<std::recursive_mutex> hold(m_listLock);
        for (const auto& e : m_events)
            e->Signal(false);
    }
    return wait ? WaitAll() : true;
}

bool CTimerBase::WaitAll()
{
    while (!m_stopping.load()) {
        const auto deadline = std::chrono::steady_clock::now() + kWaitSlice;
        // A tick in progress may be waiting for the list lock to signal the sinks.
        if (!WaitTickIdleUntil(deadline))
            continue;
        // Held through the waits so that no event is deleted while its handle is in use; all
        // handles share one deadline, which limits the hold to about one slice.
        std::lock_guard<std::recursive_mutex> hold(m_listLock);
        bool idle = true;
        for (ITimerWaitable* h : m_handles) {
            if (!h->WaitIdleUntil(deadline)) {
                idle = false;
                break;
            }
        }
        if (idle)
            return true;
    }
    return false;
}

void CTimerBase::Shutdown()
{
    m_stopping.store(true);
    {
        std::lock_guard<std::recursive_mutex> hold(m_listLock);
        for (const auto& e : m_events)
            e->Signal(true);
        // Cleared again because the WaitAll below would otherwise return at once. All workers have
        // been told to quit by now, so they wind down side by side.
        m_stopping.store(false);
    }
    WaitAll();
    DeleteAllEvents();
}

void CTimerBase::DeleteAllEvents()
{
    std::vector<std::unique_ptr<CTimerEvent>> events;
    {
        std::lock_guard<std::recursive_mutex> hold(m_listLock);
        events.swap(m_events);
        RebuildHandles();
    }
    events.clear();
}

// --- CTimerRealtime ---

CTimerRealtime::CTimerRealtime(bool loop)
    : CTimerBase(loop, false)
{
}

CTimerRealtime::~CTimerRealtime()
{
    StopTimerThread();
    Shutdown();
}

bool CTimerRealtime::SetPeriod(int ms)
{
    if (ms <= 0)
        return false;
    // 40 ms gives 25 frames per second. A timer already running keeps its old period until it is
    // stopped and started.
    m_period.store(ms);
    SetFrameRate(1000.0 / ms);
    return true;
}

bool CTimerRealtime::Start()
{
    m_endNotified.store(false);
    if (m_timer.IsRunning())
        return true;
    const int period = m_period.load();
    if (period <= 0)
        return false;
    return m_timer.Start(std::chrono::milliseconds(period), [this] { TimerProc(); });
}

bool CTimerRealtime::Stop()
{
    m_endNotified.store(false);
    if (!m_timer.IsRunning())
        return true;
    m_timer.Stop();
    // From inside a tick the timer only ends after this tick: waiting for it would never end.
    if (m_tickThread.load() == std::this_thread::get_id())
        return true;
    return WaitAll();
}

void CTimerRealtime::TimerProc()
{
    m_tickThread.store(std::this_thread::get_id());
    m_tickIdle.Reset();
    // Idle again however the tick ends (an error in it is reported by the timer).
    struct IdleOnExit {
        platform::Event& idle;
        ~IdleOnExit() { idle.Set(); }
    } idleOnExit{m_tickIdle};
    Tick();
}

int CTimerRealtime::Tick()
{
    if (Step()) {
        // A successful step arms the end notification again; at the end without loop the ticks go
        // on, and NotifyEnd drops the repeats.
        m_endNotified.store(false);
        return NotifyFrame();
    }
    NotifyEnd();
    return 0;
}

void CTimerRealtime::NotifyEnd()
{
    if (m_endNotified.exchange(true))
        return;
    if (ITimerNotify* notify = m_notify.load())
        notify->OnTimerEnd();
}

int CTimerRealtime::NotifyFrame()
{
    ITimerNotify* notify = m_notify.load();
    return notify ? notify->OnTimerFrame(GetFrame(), GetFrameCount()) : 1;
}

// --- CTimerAudio ---

CTimerAudio::CTimerAudio(bool loop)
    : CTimerRealtime(false)
    , m_loopAudio(loop)
{
}

CTimerAudio::~CTimerAudio()
{
    // Stopped here, while m_player still exists and Tick still means this class's version; the
    // base destructor would be too late.
    StopTimerThread();
    Shutdown();
}

int CTimerAudio::SetAudioPlayer(CAudioPlay2* player)
{
    m_player.store(player);
    return 1;
}

bool CTimerAudio::Start()
{
    if (CAudioPlay2* player = m_player.load())
        player->Play();
    return CTimerRealtime::Start();
}

bool CTimerAudio::Stop()
{
    if (CAudioPlay2* player = m_player.load())
        player->Pause();
    return CTimerRealtime::Stop();
}

bool CTimerAudio::Seek(int frame, bool wait)
{
    CAudioPlay2* player = m_player.load();
    const double rate = GetFrameRate();
    if (player && rate > 0.0)
        player->Seek(frame / rate);
    return CTimerBase::Seek(frame, wait);
}

int CTimerAudio::Tick()
{
    CAudioPlay2* player = m_player.load();
    double seconds = 0.0;
    bool ok = false;
    // The base Seek is named outright because the override would seek the player on every tick. A
    // position of 2.5 s at 15 frames per second gives frame 38; a frame past the last one counts
    // as the end.
    if (player && player->GetPlayTime(&seconds))
        ok = CTimerBase::Seek(static_cast<int>(GetFrameRate() * seconds + 0.5), false);
    else
        ok = Step();
    if (m_loopAudio) {
        // The base clock was built without loop, so Step reports the end here too; the Seek below
        // is the override, which rewinds player and clock together.
        if (!ok) {
            Seek(0, false);
            if (player && !player->IsPlaying())
                player->Play();
        }
        ClearEndNotified();
        return NotifyFrame();
    }
    if (ok) {
        ClearEndNotified();
        return NotifyFrame();
    }
    NotifyEnd();
    return 0;
}
