/*
 * Gives tests audio whose samples can be worked out in advance, either from memory or from a WAV
 * file on disk. A generator such as Counter or Sine is handed to GenSource, which evaluates it for
 * each frame and channel during Read, and ReadAll16 drains a source into one vector for
 * comparison. GenSource also logs how it was driven, so a test can check the calls as well as the
 * samples. The file helpers work apart from it: TempPath names a file, WriteWav fills it and
 * RunFfmpeg can convert it.
 */
#pragma once
// Synthetic sound sources and WAV fixtures for the audio chain tests.

#include "media/AudioSrc.h"

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

namespace audiotest {

// A fixed-format source whose samples come from a function of (frame, channel). Seeks clamp
// to [0, length - 1] as the decoders' do; SetFormat only stores (the format stays fixed).
class GenSource : public IAudioSrc {
public:
    using Gen = std::function<int(int64_t frame, int channel)>;

    // The length counts frames, not samples. Read calls gen unchecked, so an empty function would
    // throw there.
    GenSource(int rate, int channels, int bits, int64_t length, Gen gen)
        : IAudioSrc(rate, channels, bits), m_fixedRate(rate), m_fixedChannels(channels), m_fixedBits(bits),
          m_length(length), m_gen(std::move(gen))
    {
    }

    int Open() override
    {
        // Counted before the failure test, so refused attempts show up in opens too.
        ++opens;
        if (failOpen)
            return 0;
        m_pos = 0;
        return 1;
    }
    // Only counts: the position and the last block stay, and Read still works afterwards.
    void Close() override { ++closes; }
    int GetRate() override { return m_fixedRate; }
    int GetChannels() override { return m_fixedChannels; }
    int GetBits() override { return m_fixedBits; }
    int64_t GetLength() override { return m_length; }
    int64_t Seek(int64_t offset, int origin) override
    {
        int64_t t = offset;
        // Origin 2 is relative to the current position and 1 to the last frame, the reverse of
        // SEEK_CUR and SEEK_END. With 100 frames, offset -9 and origin 1 give frame 90.
        if (origin == 2)
            t = m_pos + offset;
        else if (origin == 1)
            t = m_length - 1 + offset;
        // The inner max keeps the upper bound at 0 for an empty source, because std::clamp needs
        // low <= high.
        m_pos = std::clamp<int64_t>(t, 0, std::max<int64_t>(m_length - 1, 0));
        seeks.push_back(m_pos);
        return m_pos;
    }
    int64_t GetPosition() override { return m_pos; }
    uint8_t* Read(int* frames) override
    {
        // Logged before *frames is overwritten with the delivered count; requests made at the end
        // are logged too.
        requests.push_back(*frames);
        // The last block may be short: at frame 90 of 100, a request for 64 gives 10.
        const int64_t n = std::min<int64_t>(*frames, m_length - m_pos);
        if (n <= 0) {
            *frames = 0;
            return nullptr;
        }
        const int bps = m_fixedBits / 8;
        // This may move the buffer, so a pointer from an earlier Read must not be used after the
        // next one.
        m_block.assign(static_cast<size_t>(n) * m_fixedChannels * bps, 0);
        for (int64_t f = 0; f < n; ++f)
            for (int ch = 0; ch < m_fixedChannels; ++ch) {
                // The generator gets the absolute frame, so the block size never changes the
                // samples.
                const int v = m_gen(m_pos + f, ch);
                const size_t i = static_cast<size_t>(f * m_fixedChannels + ch);
                if (bps == 2) {
                    const int16_t s = static_cast<int16_t>(v);
                    std::memcpy(m_block.data() + i * 2, &s, 2);
                } else {
                    // Keeps the low byte and adds no offset: for unsigned 8-bit sound the
                    // generator itself must centre on 128.
                    m_block[i] = static_cast<uint8_t>(v);
                }
            }
        m_pos += n;
        *frames = static_cast<int>(n);
        return m_block.data();
    }

    const uint8_t* LastBlock() const { return m_block.data(); }

    std::vector<int> requests;
    std::vector<int64_t> seeks;
    int opens = 0;
    int closes = 0;
    bool failOpen = false;

private:
    int m_fixedRate;
    int m_fixedChannels;
    int m_fixedBits;
    int64_t m_length;
    Gen m_gen;
    // Next frame to read. Reading to the end leaves it at m_length, a position Seek cannot give
    // for a non-empty source.
    int64_t m_pos = 0;
    std::vector<uint8_t> m_block;
};

// Sample = frame index (wrapped into 16 bits), the same on every channel.
inline GenSource::Gen Counter()
{
    // Only 15 bits are kept, so values are never negative and frame 32768 starts again at 0.
    return [](int64_t f, int) { return static_cast<int>(static_cast<int16_t>(f & 0x7fff)); };
}

inline GenSource::Gen Constant(int v)
{
    return [v](int64_t, int) { return v; };
}

inline GenSource::Gen Sine(double hz, int rate, double amplitude)
{
    return [=](int64_t f, int) {
        return static_cast<int>(std::lround(amplitude * std::sin(2.0 * M_PI * hz * static_cast<double>(f) / rate)));
    };
}

// Reads a source to its end (or `limit` frames) in blocks of `block` frames.
inline std::vector<int16_t> ReadAll16(IAudioSrc& src, int block, int64_t limit = -1)
{
    std::vector<int16_t> out;
    const int ch = src.GetChannels();
    int64_t total = 0;
    while (limit < 0 || total < limit) {
        int n = block;
        // Trims the last request so the limit is never passed: limit 100 with blocks of 64 asks
        // for 64, then 36.
        if (limit >= 0)
            n = static_cast<int>(std::min<int64_t>(block, limit - total));
        const uint8_t* p = src.Read(&n);
        if (!p || n <= 0)
            break;
        const auto* s = reinterpret_cast<const int16_t*>(p);
        out.insert(out.end(), s, s + static_cast<size_t>(n) * ch);
        total += n;
    }
    return out;
}

// Writes a PCM WAV file of interleaved samples (16-bit signed or 8-bit unsigned).
inline bool WriteWav(const QString& path, int rate, int channels, int bits, const std::vector<int>& samples)
{
    QByteArray data;
    for (int v : samples) {
        if (bits == 16) {
            const int16_t s = static_cast<int16_t>(v);
            data.append(reinterpret_cast<const char*>(&s), 2);
        } else {
            data.append(static_cast<char>(static_cast<uint8_t>(v)));
        }
    }
    auto le32 = [](QByteArray& b, uint32_t v) { for (int i = 0; i < 4; ++i) b.append(static_cast<char>((v >> (8 * i)) & 0xff)); };
    auto le16 = [](QByteArray& b, uint16_t v) { b.append(static_cast<char>(v & 0xff)); b.append(static_cast<char>(v >> 8)); };
    QByteArray wav("RIFF");
    // The RIFF size leaves out its own 8-byte header: 4 for "WAVE", 24 for the fmt chunk and 8 for
    // the data header make 36.
    le32(wav, static_cast<uint32_t>(36 + data.size()));
    wav.append("WAVEfmt ");
    le32(wav, 16);
    le16(wav, 1);
    le16(wav, static_cast<uint16_t>(channels));
    le32(wav, static_cast<uint32_t>(rate));
    le32(wav, static_cast<uint32_t>(rate * channels * bits / 8));
    le16(wav, static_cast<uint16_t>(channels * bits / 8));
    le16(wav, static_cast<uint16_t>(bits));
    wav.append("data");
    le32(wav, static_cast<uint32_t>(data.size()));
    wav.append(data);
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(wav) == wav.size();
}

// Runs the ffmpeg tool with an argument list; false when it is missing or fails.
inline bool RunFfmpeg(const QStringList& args)
{
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    if (tool.isEmpty())
        return false;
    QProcess p;
    // Without -nostdin and -y the tool could read the console or ask before overwriting an
    // existing output.
    p.start(tool, QStringList{QStringLiteral("-nostdin"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                              QStringLiteral("-y")}
                      + args);
    // The exit code means something only after a normal exit, so the status is tested first.
    return p.waitForFinished(120000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

inline QString TempPath(const QString& name)
{
    return QStandardPaths::writableLocation(QStandardPaths::TempLocation) + QLatin1Char('/') + name;
}

} // namespace audiotest
