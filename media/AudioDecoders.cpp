/*
 * Delivers decoded sound in frames through three decoders built on one FFmpeg reader, and
 * generates silence of a set length. Opening copies the file's format and length out of the
 * reader. The shared decoder body keeps its own position: its seek changes only that number, and
 * the next read brings the reader there before decoding. The movie decoder counts length and
 * position at the requested rate, so a format change rescales both. The chooser picks a decoder by
 * extension and forwards later calls to it.
 */
#include "media/AudioDecoders.h"

#include "util/PathUtil.h"
#include "util/QtEnvironment.h"

#include <algorithm>
#include <cstring>
#include <mutex>

namespace {

const QString kExtQuickTime = QStringLiteral("mov;mp4;m4v;3gp");
const QString kExtMpeg = QStringLiteral("mpg;mpeg");
const QString kExtMpegAudio = QStringLiteral("mpa;mp2;m2a");

// Held while the sound-file decoder opens a file.
std::mutex& AudioDecOpenLock()
{
    static std::mutex lock;
    return lock;
}

} // namespace

int CAudioDec::OpenFile(const QString& path)
{
    m_path = path;
    return Open();
}

// --- FFmpeg-backed decoders ---------------------------------------------------------------

CFfAudioDecBase::~CFfAudioDecBase() = default;

bool CFfAudioDecBase::OpenReader()
{
    if (m_path.isEmpty() || !m_reader.Open(m_path))
        return false;
    const CFfAudioReader::Info& info = m_reader.GetInfo();
    m_fileRate = info.rate;
    m_fileChannels = info.channels;
    m_fileBits = info.bits;
    m_length = info.frames;
    m_pos = 0;
    return true;
}

int CFfAudioDecBase::Open()
{
    Close();
    return OpenReader() ? 1 : 0;
}

void CFfAudioDecBase::Close()
{
    m_reader.Close();
    m_fileRate = m_fileChannels = m_fileBits = 0;
    m_length = 0;
    m_pos = 0;
    m_block.Free();
}

int CFfAudioDecBase::GetRate() { return m_fileRate; }
int CFfAudioDecBase::GetChannels() { return m_fileChannels; }
int CFfAudioDecBase::GetBits() { return m_fileBits; }
int64_t CFfAudioDecBase::GetLength() { return m_length; }

// Origin 1 counts from the last frame, 2 from the current position, and other values from the
// start. With 100 frames, origin 1 and offset 0 give 99. The lower bound is applied last, so an
// empty file, whose upper bound is -1, still yields 0.
int64_t CFfAudioDecBase::ClampTarget(int64_t offset, int origin) const
{
    const int64_t length = const_cast<CFfAudioDecBase*>(this)->GetLength();
    int64_t target = offset;
    if (origin == 2)
        target = m_pos + offset;
    else if (origin == 1)
        target = length - 1 + offset;
    if (target >= length)
        target = length - 1;
    if (target < 0)
        target = 0;
    return target;
}

int64_t CFfAudioDecBase::Seek(int64_t offset, int origin)
{
    m_pos = ClampTarget(offset, origin);
    return m_pos;
}

// Consecutive reads find the reader already in place and skip the costly seek, which would restart
// decoding a little before the target.
bool CFfAudioDecBase::SyncReader()
{
    if (m_reader.Position() == m_pos)
        return true;
    return m_reader.Seek(m_pos);
}

uint8_t* CFfAudioDecBase::Read(int* frames)
{
    const int64_t left = GetLength() - m_pos;
    int64_t count = std::min<int64_t>(*frames, left);
    if (!m_reader.IsOpen() || count <= 0 || !SyncReader()) {
        *frames = 0;
        return nullptr;
    }
    const int bpf = GetBlockAlign();
    uint8_t* data = m_block.Reserve(static_cast<size_t>(count) * bpf);
    const int got = m_reader.Read(data, static_cast<int>(count));
    *frames = std::max(got, 0);
    if (got <= 0)
        return nullptr;
    // Advances by what arrived, not by what was asked, so a short read leaves the next one
    // continuous.
    m_pos += got;
    return data;
}

int CMclAudioDec::Open()
{
    Close();
    // The lock covers only the opening; reading and closing run without it.
    std::lock_guard<std::mutex> hold(AudioDecOpenLock());
    return OpenReader() ? 1 : 0;
}

int CMcAudioDec::Open()
{
    Close();
    // An empty path must stop here: OpenReader would return before touching the reader, whose info
    // could still describe an earlier file.
    if (m_path.isEmpty())
        return 0;
    if (OpenReader())
        return 1;
    // The reader keeps its info when an open fails, so it can still tell why. The flag is also set
    // when a sound stream exists but its decoder cannot be opened, provided the file has another
    // stream.
    const CFfAudioReader::Info& info = m_reader.GetInfo();
    m_otherNoSound = !info.hasAudio && info.hasOtherStreams;
    return 0;
}

void CMcAudioDec::Close()
{
    CFfAudioDecBase::Close();
    m_otherNoSound = false;
}

// Moves the reader at once, so a failed seek is reported as -1 with the position unchanged,
// instead of surfacing in the next Read.
int64_t CMcAudioDec::Seek(int64_t offset, int origin)
{
    const int64_t target = ClampTarget(offset, origin);
    if (m_reader.IsOpen() && !m_reader.Seek(target))
        return -1;
    m_pos = target;
    return m_pos;
}

CQtAudioDec::CQtAudioDec()
    : m_extraction(GetQuickTimeEnvironment().GetVersion() >= CQuickTimeEnvironment::kSoundExtractionVersion)
{
}

int CQtAudioDec::OutChannels() const { return m_extraction ? m_fileChannels : m_channels; }

int CQtAudioDec::Open()
{
    Close();
    m_seconds = 0.0;
    if (m_path.isEmpty() || !GetQuickTimeEnvironment().IsAvailable() || !OpenReader())
        return 0;
    m_seconds = m_fileRate > 0 ? static_cast<double>(m_length) / m_fileRate : 0.0;
    // Length becomes frames at the requested rate: 96000 frames at 48000 Hz last 2 seconds, giving
    // 88200 at 44100 Hz.
    m_length = static_cast<int64_t>(m_rate * m_seconds);
    m_reader.SetOutput(m_rate, OutChannels(), m_bits);
    return 1;
}

void CQtAudioDec::SetFormat(int rate, int channels, int bits)
{
    if (rate <= 0 || (bits != 8 && bits != 16))
        return;
    const int oldRate = m_rate;
    IAudioSrc::SetFormat(rate, channels, bits);
    // While closed, the format is only stored; Open applies it to the reader.
    if (!m_reader.IsOpen())
        return;
    // Keeps the same moment in time: frame 44100 at 44100 Hz becomes frame 48000 at 48000 Hz.
    if (oldRate > 0 && oldRate != rate)
        m_pos = static_cast<int64_t>(static_cast<double>(m_pos) / oldRate * rate);
    // Computed from the duration, not the previous length, so repeated format changes do not add
    // up rounding losses.
    m_length = static_cast<int64_t>(rate * m_seconds);
    m_block.Free();
    m_reader.SetOutput(rate, OutChannels(), bits);
}

int CQtAudioDec::GetRate() { return m_rate; }
int CQtAudioDec::GetChannels() { return m_reader.IsOpen() ? OutChannels() : m_channels; }
int CQtAudioDec::GetBits() { return m_bits; }

// --- Choice by extension ------------------------------------------------------------------

CAnyAudioDec::CAnyAudioDec() : m_cur(&m_mcl) {}

int CAnyAudioDec::OpenFile(const QString& path)
{
    if (ExtInList(path, kExtQuickTime))
        m_cur = &m_qt;
    else if (ExtInList(path, kExtMpeg) || ExtInList(path, kExtMpegAudio))
        m_cur = &m_mc;
    else
        m_cur = &m_mcl;
    if (m_cur->OpenFile(path))
        return 1;
    if (m_cur == &m_mc && m_mc.HasOtherStreamsNoSound()) {
        // The switch stays in force even if this second attempt fails.
        m_cur = &m_mcl;
        return m_mcl.OpenFile(path);
    }
    return 0;
}

// --- Silence ------------------------------------------------------------------------------

int64_t CAudioSilence::Seek(int64_t offset, int origin)
{
    // The inner max matters for a negative length, since clamp requires its upper bound not to lie
    // below the lower.
    m_pos = std::clamp<int64_t>(SeekTarget(offset, origin, m_pos, m_length), 0, std::max<int64_t>(m_length, 0));
    return m_pos;
}

uint8_t* CAudioSilence::Read(int* frames)
{
    if (*frames <= 0)
        return nullptr;
    const int bits = GetBits();
    const size_t bytes = static_cast<size_t>(*frames) * std::max(GetBlockAlign(), 1);
    // The filled block is reused between calls, so callers must not write into it.
    if (m_block.Capacity() < bytes || m_filledBits != bits) {
        m_block.Free();
        // Unsigned 8-bit sound rests at its midpoint, 128; 16-bit sound rests at 0.
        std::memset(m_block.Reserve(bytes), bits <= 8 ? 128 : 0, bytes);
        m_filledBits = bits;
    }
    // With length 1000 and position 900, a request for 256 frames yields 100. If SetLength has put
    // the end before the position, the count is negative and nothing is delivered.
    const int64_t count = std::min<int64_t>(*frames, m_length - m_pos);
    *frames = static_cast<int>(std::max<int64_t>(count, 0));
    if (count <= 0)
        return nullptr;
    m_pos += count;
    return m_block.Data();
}
