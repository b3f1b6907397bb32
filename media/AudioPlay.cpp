#include "media/AudioPlay.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>

namespace {

constexpr std::chrono::milliseconds kRefillPeriod{250};

// The player that plays now; starting another one stops it.
std::mutex& CurrentPlayerLock()
{
    static std::mutex lock;
    return lock;
}

CAudioPlay2*& CurrentPlayer()
{
    static CAudioPlay2* player = nullptr;
    return player;
}

// Output devices our players hold open (some drivers allow only one).
std::atomic<int> g_openDevices{0};

// Output chunks of about 10 ms (a power of two of frames), so that the played position is
// known to within a chunk.
Uint16 ChunkFrames(int rate)
{
    int frames = 128;
    while (frames < 4096 && frames * 2 <= rate / 64)
        frames *= 2;
    return static_cast<Uint16>(frames);
}

SDL_AudioSpec MakeSpec(int rate, int channels, int bits)
{
    SDL_AudioSpec spec{};
    spec.freq = rate;
    spec.format = bits == 8 ? AUDIO_U8 : AUDIO_S16LSB;
    spec.channels = static_cast<Uint8>(channels);
    spec.samples = ChunkFrames(rate);
    return spec;
}

// Drivers that write each chunk out as it is handed over and wait while it plays; the others
// play through a device that holds one more chunk ahead of the one playing.
bool PlaysChunkAtOnce()
{
    const char* driver = SDL_GetCurrentAudioDriver();
    return driver && (std::strcmp(driver, "disk") == 0 || std::strcmp(driver, "dummy") == 0);
}

} // namespace

// --- Sound output -------------------------------------------------------------------------

CDirectSound::~CDirectSound() { Close(); }

int CDirectSound::Init(QObject* window, int focusOnly)
{
    Close();
    // The program answers SIGINT and SIGTERM itself: the sound library keeps its hands off them.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
        return 0;
    // A device must open for the output to count as available (unless one is open now).
    if (g_openDevices.load() == 0) {
        SDL_AudioSpec want = MakeSpec(44100, 2, 16);
        SDL_AudioSpec have{};
        const SDL_AudioDeviceID probe = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
        if (probe == 0) {
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
            return 0;
        }
        SDL_CloseAudioDevice(probe);
    }
    m_ready = true;
    m_window = window ? platform::MessageTarget(window) : platform::MessageTarget();
    m_focusOnly = focusOnly;
    return 1;
}

void CDirectSound::Close()
{
    if (m_ready)
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    m_ready = false;
    m_window = platform::MessageTarget();
    m_focusOnly = 0;
}

// --- Player -------------------------------------------------------------------------------

CAudioPlay2::CAudioPlay2(int positionMsg, int startedMsg, int stoppedMsg)
    : m_msgPosition(positionMsg), m_msgStarted(startedMsg), m_msgStopped(stoppedMsg)
{
}

CAudioPlay2::~CAudioPlay2()
{
    Close();
    std::lock_guard<std::mutex> hold(CurrentPlayerLock());
    if (CurrentPlayer() == this)
        CurrentPlayer() = nullptr;
}

void CAudioPlay2::SetMessages(int positionMsg, int startedMsg, int stoppedMsg)
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    m_msgPosition = positionMsg;
    m_msgStarted = startedMsg;
    m_msgStopped = stoppedMsg;
}

bool CAudioPlay2::IsPlaying() const
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    return m_playing;
}

void CAudioPlay2::Post(int message, qint64 wParam)
{
    if (m_ds && message != 0)
        m_ds->Window().Post(static_cast<unsigned>(message), wParam, 0);
}

void CAudioPlay2::DeviceCallback(void* self, uint8_t* stream, int len)
{
    auto* p = static_cast<CAudioPlay2*>(self);
    std::lock_guard<std::mutex> ring(p->m_ringLock);
    if (p->m_size == 0) {
        std::memset(stream, p->m_silence, static_cast<size_t>(len));
        return;
    }
    // Plays the ring round and round, as a looping buffer does.
    p->m_chunkStart = std::chrono::steady_clock::now();
    p->m_chunkBytes = static_cast<uint32_t>(len);
    p->m_consumedBefore = p->m_consumed;
    uint32_t left = static_cast<uint32_t>(len);
    while (left > 0) {
        const uint32_t n = std::min(left, p->m_size - p->m_play);
        std::memcpy(stream, p->m_ring.data() + p->m_play, n);
        stream += n;
        left -= n;
        p->m_play = (p->m_play + n) % p->m_size;
    }
    p->m_consumed += static_cast<uint64_t>(len);
}

int CAudioPlay2::Open(IAudioSrc* source, CDirectSound* directSound)
{
    Close();
    m_src = source;
    m_ds = directSound;
    if (!m_src || !m_src->Open())
        return 0;
    const int channels = m_src->GetChannels();
    const int rate = m_src->GetRate();
    const int bits = m_src->GetBits();
    if (!m_ds || !m_ds->IsReady() || channels <= 0 || channels > 8 || rate <= 0 || (bits != 8 && bits != 16))
        return 0;
    m_align = bits / 8 * channels;
    m_rate = rate;
    m_size = static_cast<uint32_t>(static_cast<int64_t>(m_align) * rate * 2000 / 1000);
    m_ring.assign(m_size, 0);
    m_silence = bits == 8 ? 128 : 0;
    std::fill(m_ring.begin(), m_ring.end(), m_silence);
    m_play = 0;
    m_write = 0;
    m_written = m_consumed = 0;
    m_channels = channels;
    m_bits = bits;
    m_playing = false;
    return Fill();
}

int CAudioPlay2::Fill()
{
    if (!m_src || m_size == 0 || m_align <= 0)
        return 0;
    int frames = static_cast<int>(m_size / static_cast<uint32_t>(m_align));
    const uint8_t* data = m_src->Read(&frames);
    if (!data || frames <= 0)
        return 0;
    const uint32_t bytes = static_cast<uint32_t>(std::min<int64_t>(frames, m_size / m_align)) * static_cast<uint32_t>(m_align);
    std::lock_guard<std::mutex> ring(m_ringLock);
    std::memcpy(m_ring.data(), data, bytes);
    // The rest of the ring is silence so that a short source never replays old data.
    std::memset(m_ring.data() + bytes, m_silence, m_size - bytes);
    m_write = bytes % m_size;
    m_play = 0;
    m_written = bytes;
    m_consumed = 0;
    m_consumedBefore = 0;
    m_chunkBytes = 0;
    m_drained = false;
    return 1;
}

bool CAudioPlay2::OpenDevice()
{
    SDL_AudioSpec want = MakeSpec(m_rate, m_channels, m_bits);
    want.callback = &CAudioPlay2::DeviceCallback;
    want.userdata = this;
    SDL_AudioSpec have{};
    m_device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (m_device == 0)
        return false;
    ++g_openDevices;
    {
        std::lock_guard<std::mutex> ring(m_ringLock);
        m_aheadBytes = PlaysChunkAtOnce() ? 0 : have.size;
    }
    SDL_PauseAudioDevice(m_device, 0);
    return true;
}

int CAudioPlay2::Play()
{
    if (m_size == 0)
        return 0;
    CAudioPlay2* other = nullptr;
    {
        std::lock_guard<std::mutex> hold(CurrentPlayerLock());
        other = CurrentPlayer() != this ? CurrentPlayer() : nullptr;
        CurrentPlayer() = this;
    }
    if (other)
        other->Stop(1);
    {
        std::lock_guard<std::recursive_mutex> hold(m_lock);
        if (m_playing)
            return 1;
        if (!OpenDevice())
            return 0;
        m_playing = true;
    }
    if (!m_timer.Start(kRefillPeriod, [this] { OnTimer(); })) {
        std::lock_guard<std::recursive_mutex> hold(m_lock);
        m_playing = false;
        CloseDevice();
        return 0;
    }
    Post(m_msgStarted, 0);
    return 1;
}

uint32_t CAudioPlay2::GetFreeSpace()
{
    std::lock_guard<std::mutex> ring(m_ringLock);
    if (m_written <= m_consumed) // everything written has played: the whole ring is free
        m_write = m_play;
    const uint32_t play = m_play;
    const bool empty = m_written <= m_consumed;
    if (empty)
        return m_size;
    return m_write <= play ? play - m_write : m_size - m_write + play;
}

// Bytes since the last fill that have been heard: those handed to the output before the chunk
// now playing, the part of that chunk its playing time has covered, less what the device
// holds ahead of it.
uint64_t CAudioPlay2::HeardBytesLocked() const
{
    if (m_chunkBytes == 0)
        return m_consumed;
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - m_chunkStart).count();
    const double bytesPerSecond = static_cast<double>(m_rate) * m_align;
    const uint64_t into = static_cast<uint64_t>(std::clamp(seconds * bytesPerSecond, 0.0, double(m_chunkBytes)));
    const uint64_t played = m_consumedBefore + into - into % static_cast<uint32_t>(m_align);
    return played > m_aheadBytes ? played - m_aheadBytes : 0;
}

int64_t CAudioPlay2::PendingFrames()
{
    std::lock_guard<std::mutex> ring(m_ringLock);
    const uint64_t heard = HeardBytesLocked();
    const uint64_t pending = m_written > heard ? m_written - heard : 0;
    return static_cast<int64_t>(pending / static_cast<uint32_t>(m_align));
}

void CAudioPlay2::WriteData(const uint8_t* data, uint32_t bytes)
{
    std::lock_guard<std::mutex> ring(m_ringLock);
    uint32_t left = bytes;
    while (left > 0) {
        const uint32_t n = std::min(left, m_size - m_write);
        std::memcpy(m_ring.data() + m_write, data, n);
        data += n;
        left -= n;
        m_write = (m_write + n) % m_size;
    }
    m_written += bytes;
}

// Silence from the write offset on; the offset stays after the real data.
void CAudioPlay2::WriteSilence(uint32_t bytes)
{
    std::lock_guard<std::mutex> ring(m_ringLock);
    uint32_t at = m_write;
    uint32_t left = bytes;
    while (left > 0) {
        const uint32_t n = std::min(left, m_size - at);
        std::memset(m_ring.data() + at, m_silence, n);
        left -= n;
        at = (at + n) % m_size;
    }
}

void CAudioPlay2::OnTimer()
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    if (!m_playing || !m_src)
        return;
    const uint32_t free = GetFreeSpace();
    const int64_t queued = PendingFrames();
    const int64_t played = m_src->GetPosition() - queued;
    const int64_t length = m_src->GetLength();
    if (m_drained || (length >= 0 && m_src->GetPosition() >= length)) {
        // The source has nothing more: keep silence behind the real data and stop once it
        // has played out.
        if (free > 0)
            WriteSilence(free);
        if (queued <= 0)
            EndFromTick();
        return;
    }
    const int wanted = static_cast<int>(free / static_cast<uint32_t>(m_align));
    if (wanted > 0) {
        int frames = wanted;
        const uint8_t* data = m_src->Read(&frames);
        if (!data || frames <= 0) {
            m_drained = true;
            WriteSilence(free);
            if (queued <= 0)
                EndFromTick();
            return;
        }
        const uint32_t bytes = static_cast<uint32_t>(std::min(frames, wanted)) * static_cast<uint32_t>(m_align);
        WriteData(data, bytes);
        if (bytes < free)
            WriteSilence(free - bytes);
    }
    const float seconds = static_cast<float>(static_cast<double>(played) / m_rate);
    uint32_t bits = 0;
    std::memcpy(&bits, &seconds, sizeof bits);
    Post(m_msgPosition, static_cast<qint64>(bits));
}

// The source has played out: stop, and let the timer end after this tick.
void CAudioPlay2::EndFromTick()
{
    StopLocked(0);
    m_timer.Stop();
}

void CAudioPlay2::StopLocked(int code)
{
    if (m_size == 0 || !m_playing)
        return;
    m_playing = false;
    CloseDevice();
    Post(m_msgStopped, code);
}

void CAudioPlay2::Stop(int code)
{
    {
        std::lock_guard<std::recursive_mutex> hold(m_lock);
        StopLocked(code);
    }
    // Joined outside the lock: a tick may be waiting for it.
    m_timer.Stop();
}

int CAudioPlay2::Seek(double seconds)
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    if (!m_src)
        return 0;
    if (seconds >= 0 && m_src->SeekTime(seconds) >= 0)
        return Fill();
    m_src->Seek(0, 1);
    return 0;
}

int CAudioPlay2::SeekFraction(double fraction)
{
    int rate = 0;
    int64_t length = 0;
    {
        std::lock_guard<std::recursive_mutex> hold(m_lock);
        if (!m_src)
            return 0;
        rate = m_src->GetRate();
        length = m_src->GetLength();
    }
    if (rate <= 0)
        return 0;
    return Seek(static_cast<double>(length) / rate * fraction);
}

int CAudioPlay2::GetPlayTime(double* seconds)
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    if (!m_src || m_size == 0 || !m_playing || m_rate <= 0)
        return 0;
    *seconds = static_cast<double>(m_src->GetPosition() - PendingFrames()) / m_rate;
    return 1;
}

void CAudioPlay2::CloseDevice()
{
    if (m_device == 0)
        return;
    SDL_CloseAudioDevice(m_device);
    m_device = 0;
    --g_openDevices;
    // Whatever the device still held is gone: everything handed over counts as played.
    std::lock_guard<std::mutex> ring(m_ringLock);
    m_chunkBytes = 0;
    m_aheadBytes = 0;
}

void CAudioPlay2::Close()
{
    Stop(1);
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    CloseDevice();
    if (m_src)
        m_src->Close();
    m_src = nullptr;
    m_ds = nullptr;
    std::lock_guard<std::mutex> ring(m_ringLock);
    m_ring.clear();
    m_size = 0;
    m_write = 0;
    m_play = 0;
    m_written = m_consumed = m_consumedBefore = 0;
    m_chunkBytes = 0;
    m_drained = false;
}
