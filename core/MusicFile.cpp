/*
 * Holds a trimmed, faded stretch of an audio file, or a length of silence, and delivers it as
 * blocks of sound. The source refers back to its owner and looks at the owner's path on each read
 * or seek, so an empty path switches it to silence. SetPath opens the file once to learn its
 * format and frame count, then closes it; those facts outlive the close and feed the length and
 * trim code. Playback needs Open first, which turns the start in seconds into a frame, so a new
 * start takes effect only at the next Open.
 */
#include "core/MusicFile.h"

#include "core/Archive.h"
#include "core/ProjPath.h"
#include "media/AudioDecoders.h"
#include "util/NumberRange.h"
#include "util/PathUtil.h"
#include "util/Settings.h"
#include "util/UiText.h"

#include <algorithm>
#include <cmath>
#include <cstring>

const CRuntimeClass CMusicFile::classCMusicFile = {"CMusicFile", kModelClassSchema, &CreateObjectOf<CMusicFile>,
                                                   nullptr};

namespace {

// The initialiser runs for its side effect, entering the class in the registry during static
// initialisation. The class record is defined above it, because initialisation within a source
// file follows the order of definition.
[[maybe_unused]] const bool registered = CClassRegistry::Instance().Register(CMusicFile::classCMusicFile);

constexpr unsigned kTextCannotPlay = 10111;
constexpr double kSilenceSeconds = 60.0;

} // namespace

// ---------------------------------------------------------------------------------------
// CMusicFile::XAudioSrc

CMusicFile::XAudioSrc::XAudioSrc(CMusicFile& owner) : IAudioSrc(44100, 2, 16), m_owner(owner)
{
}

// Defined here and not in the header, because deleting the decoder needs the complete CAnyAudioDec
// type, which the header only forward-declares.
CMusicFile::XAudioSrc::~XAudioSrc()
{
    Close();
}

int CMusicFile::XAudioSrc::Open()
{
    Close();
    if (m_owner.m_path.isEmpty())
        return 1;

    // The decoder stays in a local until the file has opened with a positive rate and a length
    // that is not negative. The divisions by the rate further down rely on that, and m_decoder
    // never holds a file that failed this check.
    auto decoder = std::make_unique<CAnyAudioDec>();
    if (!decoder->OpenFile(m_owner.m_path) || decoder->GetRate() <= 0 || decoder->GetLength() < 0) {
        decoder.reset();
        Close();
        // What was learned of another file no longer holds.
        m_fileRate = m_fileChannels = m_fileBits = 0;
        m_fileFrames = 0;
        return 0;
    }
    m_decoder = std::move(decoder);
    m_fileRate = m_decoder->GetRate();
    m_fileChannels = m_decoder->GetChannels();
    m_fileBits = m_decoder->GetBits();
    m_fileFrames = m_decoder->GetLength();
    m_playFrames = m_fileFrames;
    const double duration = static_cast<double>(m_fileFrames) / m_fileRate;

    const double length = m_owner.m_length;
    const double start = m_owner.m_start;
    // A length of 0, or one reaching past the file, leaves the full frame count. A length of 3.0 s
    // at 44100 Hz gives 132300 play frames, the range Seek clamps to.
    if (length > 0.0 && length < duration)
        m_playFrames = static_cast<int64_t>(length * m_fileRate);
    if (start > 0.0 && start < duration) {
        m_startFrame = static_cast<int64_t>(start * m_fileRate);
        m_pos = m_startFrame;
        // Seek counts from m_startFrame, so that must be set before this call moves the decoder to
        // the start. A start at or beyond the end of the file is ignored and playback begins at
        // frame 0.
        Seek(0, 0);
    }
    return 1;
}

// Drops the decoder, the silence block and the position but keeps the file's rate, channels, bits
// and frame count. GetFileLength must still answer after the probe in SetPath has closed the file.
void CMusicFile::XAudioSrc::Close()
{
    m_decoder.reset();
    m_silence.Free();
    m_silenceBits = 0;
    m_playFrames = 0;
    m_startFrame = 0;
    m_pos = 0;
}

int CMusicFile::XAudioSrc::GetRate()
{
    // Silence has no file to take a format from, so the source's own rate answers; a file answers
    // with what Open or CopyFormat stored. The channel and bit getters choose the same way.
    return m_owner.m_path.isEmpty() ? m_rate : m_fileRate;
}

int CMusicFile::XAudioSrc::GetChannels()
{
    return m_owner.m_path.isEmpty() ? m_channels : m_fileChannels;
}

int CMusicFile::XAudioSrc::GetBits()
{
    return m_owner.m_path.isEmpty() ? m_bits : m_fileBits;
}

int64_t CMusicFile::XAudioSrc::GetLength()
{
    if (m_owner.m_path.isEmpty())
        return static_cast<int64_t>(m_owner.m_length * m_rate + 0.5);
    // A stored length of 0, or one longer than the file, yields the whole file. At 44100 Hz with
    // 441000 file frames, 3 s gives 132300, while 12 s gives 529200 and falls back to 441000.
    const int64_t r = static_cast<int64_t>(m_owner.m_length * m_fileRate);
    return (r > 0 && r <= m_fileFrames) ? r : m_fileFrames;
}

// Origin 0 counts from the trimmed start, 1 from the last frame of the range and 2 from the
// current position, which is not the order of the C constants. Targets outside the range are
// clamped: with 132300 play frames, offset 200000 from origin 0 lands on 132299. Returns the
// position reached, relative to the trimmed start, or -1 when there is no decoder or it fails to
// seek.
int64_t CMusicFile::XAudioSrc::Seek(int64_t offset, int origin)
{
    // Silence has no play frames of its own: its range is its length.
    const int64_t range = m_owner.m_path.isEmpty() ? GetLength() : m_playFrames;
    int64_t t = offset;
    if (origin == 1)
        t = offset + range - 1;
    else if (origin == 2)
        t = offset + (m_pos - m_startFrame);
    if (t < 0)
        t = 0;
    if (range > 0 && t >= range)
        t = range - 1;

    if (m_owner.m_path.isEmpty()) {
        m_pos = t + m_startFrame;
        return t;
    }
    if (!m_decoder)
        return -1;
    const int64_t reached = m_decoder->Seek(t + m_startFrame, 0);
    if (reached < 0)
        return -1;
    // The decoder's own answer is stored, not the requested frame, so that m_pos agrees with what
    // the next read delivers.
    m_pos = reached;
    return m_pos - m_startFrame;
}

uint8_t* CMusicFile::XAudioSrc::Read(int* frames)
{
    if (!frames || *frames <= 0)
        return nullptr;
    // The end of the range is an absolute file frame, like m_pos. Starting at 88200 with 132300
    // frames to play, the range ends at 220500, so at position 200000 there are 20500 frames left.
    const int64_t remaining = GetLength() + m_startFrame - m_pos;
    if (remaining <= 0) {
        *frames = 0;
        return nullptr;
    }
    int wanted = static_cast<int>(std::min<int64_t>(*frames, remaining));

    if (!m_owner.m_path.isEmpty()) {
        if (!m_decoder) {
            *frames = 0;
            return nullptr;
        }
        // The variable passes the request in and brings the delivered count back. The position and
        // the caller's count follow the delivered number, since a decoder may return less than was
        // asked for.
        uint8_t* block = m_decoder->Read(&wanted);
        if (!block || wanted <= 0) {
            *frames = 0;
            return nullptr;
        }
        // Must run before m_pos advances, because the fade position is computed from the block's
        // first frame. The samples are changed in place in the decoder's block.
        ApplyFades(block, wanted, m_pos);
        m_pos += wanted;
        *frames = wanted;
        return block;
    }

    const int align = GetBlockAlign();
    if (align <= 0) {
        *frames = 0;
        return nullptr;
    }
    const size_t bytes = static_cast<size_t>(wanted) * static_cast<size_t>(align);
    const int bits = GetBits();
    // The block is reused between reads and rebuilt only when it is too small or was filled for
    // another sample width, since the byte that means silence differs between widths. The whole
    // capacity is filled, so a later, longer read within it needs no new fill.
    if (m_silence.Capacity() < bytes || m_silenceBits != bits) {
        m_silence.Free();
        m_silence.Reserve(bytes);
        // Unsigned 8-bit samples are silent at 128.
        std::memset(m_silence.Data(), bits == 8 ? 0x80 : 0, m_silence.Capacity());
        m_silenceBits = bits;
    }
    m_pos += wanted;
    *frames = wanted;
    return m_silence.Data();
}

void CMusicFile::XAudioSrc::ApplyFades(uint8_t* block, int frames, int64_t first)
{
    const int rate = m_fileRate;
    const int channels = m_decoder ? m_decoder->GetChannels() : m_fileChannels;
    const int bits = m_decoder ? m_decoder->GetBits() : m_fileBits;
    if (rate <= 0 || channels <= 0)
        return;
    const int64_t total = GetLength();
    const int64_t half = total / 2;
    // Each fade is capped at half the range so that the two cannot overlap. With 441000 frames at
    // 44100 Hz, an 8 s fade-in asks for 352800 frames and gets 220500.
    const int64_t fadeIn = std::min(static_cast<int64_t>(m_owner.m_fadeIn * rate + 0.5), half);
    const int64_t fadeOut = std::min(static_cast<int64_t>(m_owner.m_fadeOut * rate + 0.5), half);
    if (fadeIn <= 0 && fadeOut <= 0)
        return;
    const int64_t s = m_startFrame;
    const int64_t e = s + total;
    const int bytesPerSample = bits == 16 ? 2 : 1;

    for (int k = 0; k < frames; ++k) {
        const int64_t i = first + k;
        double gain;
        // The fade-in rises from 0 at the first frame. The fade-out starts at 1 and falls to
        // 1/fadeOut on the last frame, so a fade of 100 frames ends at 0.01. Frames outside both
        // fades are left untouched.
        if (fadeIn > 0 && i >= s && i < s + fadeIn)
            gain = static_cast<double>(i - s) / static_cast<double>(fadeIn);
        else if (fadeOut > 0 && i >= e - fadeOut && i < e)
            gain = static_cast<double>(e - i) / static_cast<double>(fadeOut);
        else
            continue;
        uint8_t* frame = block + static_cast<size_t>(k) * static_cast<size_t>(channels * bytesPerSample);
        for (int c = 0; c < channels; ++c) {
            if (bits == 16) {
                int16_t sample;
                std::memcpy(&sample, frame + 2 * c, 2);
                sample = static_cast<int16_t>(static_cast<int>(sample * gain));
                std::memcpy(frame + 2 * c, &sample, 2);
            } else {
                // Unsigned samples swing around 128, so the gain applies to the distance from it:
                // 228 at gain 0.5 becomes 178.
                frame[c] = static_cast<uint8_t>(static_cast<int>((frame[c] - 128) * gain) + 128);
            }
        }
    }
}

void CMusicFile::XAudioSrc::CopyFormat(const XAudioSrc& other)
{
    m_fileRate = other.m_fileRate;
    m_fileChannels = other.m_fileChannels;
    m_fileBits = other.m_fileBits;
    m_fileFrames = other.m_fileFrames;
}

double CMusicFile::XAudioSrc::GetFileLength() const
{
    if (m_fileRate <= 0)
        return 0.0;
    return static_cast<double>(m_fileFrames) / m_fileRate;
}

// ---------------------------------------------------------------------------------------
// CMusicFile

CMusicFile::CMusicFile() : m_audio(*this)
{
}

CMusicFile::CMusicFile(const QString& path) : CMusicFile()
{
    // A null string leaves the object without a path and not valid, whereas an empty but non-null
    // string goes through SetPath and becomes valid silence.
    if (!path.isNull())
        SetPath(path, true);
}

// Delegating to the default constructor binds the new source to this object. Its owner is held by
// reference and cannot be rebound, which is why CopyFrom takes over only the format and not the
// source itself.
CMusicFile::CMusicFile(const CMusicFile& other) : CMusicFile()
{
    CopyFrom(other);
}

CMusicFile& CMusicFile::operator=(const CMusicFile& other)
{
    CopyFrom(other);
    return *this;
}

CMusicFile::~CMusicFile()
{
    m_audio.Close();
}

void CMusicFile::CopyFrom(const CMusicFile& other)
{
    if (&other == this)
        return;
    m_audio.Close();
    m_path = other.m_path;
    m_start = other.m_start;
    m_length = other.m_length;
    m_fadeIn = other.m_fadeIn;
    m_fadeOut = other.m_fadeOut;
    m_bValid = other.m_bValid;
    m_audio.CopyFormat(other.m_audio);
}

void CMusicFile::SetPath(const QString& path, bool clear)
{
    // The source must close while the old path still stands, as its decoder belongs to that file.
    m_audio.Close();
    m_errorText.clear();
    if (clear) {
        m_start = m_length = 0.0;
        m_fadeIn = m_fadeOut = 0.0;
    }
    m_path = path;
    if (m_path.isEmpty()) {
        m_bValid = 1;
        m_length = kSilenceSeconds;
        return;
    }
    // Opening serves only to learn whether the file plays and what its format is. After a failure
    // the format is zero, so the natural length reads as 0, which SetTrim takes as unknown.
    m_bValid = m_audio.Open();
    m_audio.Close();
    if (!m_bValid)
        m_errorText = LoadUiText(kTextCannotPlay);
}

QString CMusicFile::GetFileName() const
{
    return GetFileNamePart(m_path);
}

void CMusicFile::GetTrim(double* start, double* length) const
{
    if (start)
        *start = m_start;
    if (length)
        *length = m_length;
}

void CMusicFile::SetTrim(double start, double length)
{
    // For a 10 s file, start 4 and length 8 give a length of 6. For silence the natural length is
    // the stored length itself, so this call can shorten a silence but not extend it; SetLength
    // does that.
    const double natural = GetNaturalLength();
    // An unknown length (a file not found) cuts nothing.
    if (natural > 0.0 && start + length > natural)
        length = std::max(0.0, natural - start);
    m_start = start;
    m_length = length;
}

void CMusicFile::SetFade(bool fadeIn, double seconds)
{
    (fadeIn ? m_fadeIn : m_fadeOut) = seconds;
}

double CMusicFile::GetLength() const
{
    return m_length != 0.0 ? m_length : GetNaturalLength();
}

double CMusicFile::GetNaturalLength() const
{
    return m_path.isEmpty() ? m_length : m_audio.GetFileLength();
}

bool CMusicFile::IsTrimmed() const
{
    return std::fabs(GetNaturalLength() - GetLength()) >= 1e-6;
}

void CMusicFile::ApplyReplacement(const QMap<QString, QString>& replacements)
{
    const auto it = replacements.constFind(m_path);
    // An empty replacement means none was chosen: the music keeps its path.
    if (it == replacements.cend() || it.value().isEmpty())
        return;
    const double start = m_start;
    const double length = m_length;
    SetPath(it.value(), false);
    // SetPath kept the times, and this call fits them to the new file: start 10 and length 30 on a
    // 25 s file become a length of 15. If the new file does not open, they stay as they were.
    SetTrim(start, length);
}

int CMusicFile::FindSignalFrame(const uint8_t* block, int frames, int channels, int bits, bool forward)
{
    if (!block || frames <= 0 || channels <= 0 || (bits != 8 && bits != 16))
        return -1;
    // The level is a fraction of full scale. At 0.05 a 16-bit sample counts as audible from 1639
    // up, and an 8-bit one from a distance of 7 from 128. Only the first two channels are
    // examined; mono compares the same sample twice.
    const double threshold = GetSettingFloat(QStringLiteral("AudioTrim"), 0.05f);
    const int second = channels > 1 ? 1 : 0;
    const int bytesPerSample = bits / 8;
    const size_t frameBytes = static_cast<size_t>(channels * bytesPerSample);
    for (int n = 0; n < frames; ++n) {
        const int k = forward ? n : frames - 1 - n;
        const uint8_t* frame = block + static_cast<size_t>(k) * frameBytes;
        double a;
        double b;
        if (bits == 8) {
            a = (frame[0] - 128) / 127.0;
            b = (frame[second] - 128) / 127.0;
        } else {
            int16_t s0;
            int16_t s1;
            std::memcpy(&s0, frame, 2);
            std::memcpy(&s1, frame + 2 * second, 2);
            a = s0 / 32767.0;
            b = s1 / 32767.0;
        }
        if (std::fabs(a) > threshold || std::fabs(b) > threshold)
            return k;
    }
    return -1;
}

int CMusicFile::TrimSilence()
{
    if (m_path.isEmpty())
        return 0;
    const double keptStart = m_start;
    const double keptLength = m_length;
    // With start and length at 0 the source opens on the whole file, so the frame numbers below
    // count from the file's beginning. The early exits must put the kept values back.
    m_start = m_length = 0.0;
    if (!m_audio.Open()) {
        m_start = keptStart;
        m_length = keptLength;
        return 0;
    }
    const int64_t total = m_audio.GetLength();
    const int rate = m_audio.GetFileRate();
    const int channels = m_audio.GetChannels();
    const int bits = m_audio.GetBits();
    const int block = static_cast<int>(std::min<int64_t>(3LL * rate, 1 << 24));

    // Forward: the first audible frame.
    int64_t first = 0;
    for (int64_t before = 0;;) {
        int n = block;
        const uint8_t* data = m_audio.Read(&n);
        if (!data || n <= 0) {
            // Reading ended without an audible frame, so nothing is cut at the front. A wholly
            // silent file therefore keeps its old trim.
            first = 0;
            break;
        }
        const int index = FindSignalFrame(data, n, channels, bits, true);
        if (index >= 0) {
            first = before + index;
            break;
        }
        before += n;
    }

    // Backward: the last audible frame; without a hit the range ends at the file's last frame.
    int64_t last = total - 1;
    // Windows are taken from the end of the file, and d is the end of the part not yet searched.
    // The index counts from the window's beginning: with 441000 frames and a window of 132300,
    // index 100000 means frame 408700.
    for (int64_t d = total; d > 0;) {
        const int64_t want = std::min<int64_t>(block, d);
        if (m_audio.Seek(d - want, 0) < 0)
            break;
        int n = static_cast<int>(want);
        const uint8_t* data = m_audio.Read(&n);
        if (!data || n <= 0)
            break;
        const int index = FindSignalFrame(data, n, channels, bits, false);
        if (index >= 0) {
            last = d - want + index;
            break;
        }
        d -= n;
    }
    m_audio.Close();

    if (first == 0 && last >= total - 1) {
        m_start = keptStart;
        m_length = keptLength;
        return 0;
    }
    // At 44100 Hz, first frame 44100 and last frame 396900 give start 1.0 and length 8.0.
    m_start = static_cast<double>(first) / rate;
    m_length = static_cast<double>(last) / rate - static_cast<double>(first) / rate;
    return 1;
}

void CMusicFile::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        WriteProjPath(ar, m_path);
        ar.WriteDouble(m_start);
        ar.WriteDouble(m_length);
        ar.WriteDouble(m_fadeIn);
        ar.WriteDouble(m_fadeOut);
        return;
    }
    CheckLoadingVersion(ar);
    const double version = GetLoadingVersion(ar);
    const QString path = ReadProjPath(ar);
    // Must come before the times are read, because it resets them and sets the length of a silence
    // to a minute, which is then the fallback for a length out of range. The times are stored
    // directly and not through SetTrim, so a file that is not found keeps its trim as saved.
    SetPath(path, true);
    // Times no box takes read as none: the whole file (or a minute of silence), no fades.
    if (version >= 15) {
        m_start = ar.ReadDoubleIn(kSecondsRange, 0.0);
        m_length = ar.ReadDoubleIn(kSecondsRange, m_length);
    }
    if (version >= 18) {
        m_fadeIn = ar.ReadDoubleIn(kSecondsRange, 0.0);
        m_fadeOut = ar.ReadDoubleIn(kSecondsRange, 0.0);
    }
}
