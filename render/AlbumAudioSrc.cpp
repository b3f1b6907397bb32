/*
 * Turns an album into one stream of sound. BuildAlbumAudio copies the music and the slide sounds,
 * wraps them in crop, loop and fade filters and places them on one mix by album seconds; the
 * ducking envelopes gathered on the way are merged and then written into the music's fade.
 * m_filters and m_copies own what the mix plays through raw pointers. Seek and Read drive the mix,
 * while m_pos and the album's duration decide where the stream ends.
 */
#include "render/AlbumAudioSrc.h"

#include "core/Album.h"
#include "core/MusicFile.h"
#include "core/Slide.h"
#include "media/AudioFilters.h"

#include <algorithm>
#include <cstring>

// --- Ducking envelopes ---------------------------------------------------------------------

CFadeBkgInt::CFadeBkgInt(const double times[4], const double gains[4])
{
    for (int i = 0; i < 4; ++i) {
        t[i] = times[i];
        g[i] = std::clamp(gains[i], 0.0, 1.0);
    }
}

bool CFadeBkgInt::GetGainAt(double x, double* gain) const
{
    // Both ends are exclusive: at t0 and t3 the envelope has no say, so one that merely touches
    // another leaves it alone.
    if (x <= t[0] || x >= t[3])
        return false;
    // Picks the segment, then interpolates in it: times 10, 11, 14, 15 with gains 1, 0.2, 0.2, 1
    // give 0.6 at 10.5 and 0.2 at 12.
    int i = 2;
    if (x <= t[1])
        i = 0;
    else if (x <= t[2])
        i = 1;
    const double span = t[i + 1] - t[i];
    *gain = span > 0.0 ? g[i] + (x - t[i]) / span * (g[i + 1] - g[i]) : g[i + 1];
    return true;
}

void CFadeBkgInts::MergeOverlaps()
{
    // A second sound that starts while the first holds the music at 0.2 has its opening point
    // lowered from the full volume to 0.2, so the music does not jump up there. Later envelopes
    // see points that are already lowered.
    for (const auto& r : m_items) {
        for (const auto& s : m_items) {
            if (s == r)
                continue;
            for (int i = 0; i < 4; ++i) {
                double gain = 0.0;
                if (s->GetGainAt(r->t[i], &gain) && gain < r->g[i])
                    r->g[i] = gain;
            }
        }
    }
}

// --- Album sound ----------------------------------------------------------------------------

CAlbumAudioSrc::CAlbumAudioSrc(int rate, int channels, int bits)
    : IAudioSrc(rate, channels, bits), m_mix(rate, channels, bits)
{
}

CAlbumAudioSrc::~CAlbumAudioSrc()
{
    Clear();
}

void CAlbumAudioSrc::Clear()
{
    // The mix refers to the filters by raw pointer, so it lets go of them first.
    m_mix.Clear();
    // A filter closes its source when deleted: wrappers go before what they wrap.
    while (!m_filters.empty())
        m_filters.pop_back();
    m_copies.clear();
    m_sound = false;
    m_duration = 0.0;
    m_pos = 0;
}

// Create a source before its wrapper: Clear deletes from the back and depends on that order. The
// returned pointer stays valid until Clear, also when the vector grows.
template <class T>
T* CAlbumAudioSrc::Keep(std::unique_ptr<T> filter)
{
    T* raw = filter.get();
    m_filters.push_back(std::move(filter));
    return raw;
}

CMusicFile* CAlbumAudioSrc::CopyMusic(const CMusicFile& music)
{
    m_copies.push_back(std::make_unique<CMusicFile>(music));
    return m_copies.back().get();
}

int CAlbumAudioSrc::BuildAlbumAudio(const CAlbum& album)
{
    Clear();
    const double vol = album.GetMusicVolume() / 100.0;
    const double d = album.GetDuration();
    m_duration = d;
    CAudioFade* musicFade = nullptr;

    if (album.GetMusicCount() > 0) {
        m_sound = true;
        auto* seq = Keep(std::make_unique<CAudioSeq>(m_rate, m_channels, m_bits));
        for (const CMusicFile& music : album.GetMusicList())
            seq->AddSource(&CopyMusic(music)->GetAudioSrc());

        IAudioSrc* shaped = nullptr;
        if (album.GetMusicFlags() & CAlbum::kMusicLoop) {
            auto* loop = Keep(std::make_unique<CAudioLoop>());
            loop->SetSource(seq);
            loop->SetLimit(static_cast<int64_t>(loop->GetRate() * d + 0.5));
            shaped = loop;
        } else {
            auto* crop = Keep(std::make_unique<CAudioCrop>());
            crop->SetSource(seq);
            crop->SetRange(0.0, d);
            shaped = crop;
        }

        // Made even without the fade flag, because ducking adds its points to it later.
        auto* fade = Keep(std::make_unique<CAudioFade>(1.0, 1.0));
        fade->SetSource(shaped);
        fade->SetGains(vol, vol);
        if (album.GetMusicFlags() & CAlbum::kMusicFade) {
            double start = vol;
            double end = vol;
            const int fadeIn = album.GetMusicFade(true);
            const int fadeOut = album.GetMusicFade(false);
            if (fadeIn > 0) {
                start = 0.0;
                // Each fade takes at most half the album, so the two points cannot cross: a 3
                // second fade in an album of 4 seconds ends at 2.
                fade->AddPoint(std::min<double>(fadeIn, d / 2), vol);
            }
            if (fadeOut > 0) {
                end = 0.0;
                fade->AddPoint(d - std::min<double>(fadeOut, d / 2), vol);
            }
            fade->SetGains(start, end);
        }
        m_mix.AddSource(fade, 0.0);
        musicFade = fade;
    }

    CFadeBkgInts ducks;
    double t = 0.0;
    for (const auto& slidePtr : album.GetSlides()) {
        CSlide& slide = *slidePtr;
        const CMusicFile& sound = slide.GetAudio(nullptr);
        if (!sound.IsEmpty() && sound.IsValid()) {
            m_sound = true;
            CMusicFile* copy = CopyMusic(sound);
            IAudioSrc* src = &copy->GetAudioSrc();
            const double c = slide.GetAudioOffset();
            const int rate = src->GetRate();
            double o = rate > 0 ? static_cast<double>(src->GetLength()) / rate : 0.0;
            const double avail = slide.GetAudioToEnd() ? d - t : slide.GetTotalDuration();
            bool placed = true;
            // With 6 seconds available and an offset of 2, a 5 second sound is cut to 4 seconds;
            // with an offset of 6 or more it is dropped.
            if (o + c > avail) {
                o = avail - c;
                if (o <= 0.0) {
                    placed = false;
                } else {
                    auto* crop = Keep(std::make_unique<CAudioCrop>());
                    crop->SetSource(src);
                    crop->SetRange(0.0, o);
                    src = crop;
                }
            }
            if (placed) {
                const double v = slide.GetAudioVolume();
                const double fi = slide.GetAudioFade(true);
                const double fo = slide.GetAudioFade(false);
                if (v != 1.0 || fi != 0.0 || fo != 0.0) {
                    auto* fade = Keep(std::make_unique<CAudioFade>(1.0, 1.0));
                    fade->SetSource(src);
                    fade->SetGains(fi > 0.0 ? 0.0 : v, fo > 0.0 ? 0.0 : v);
                    const double a = std::min(fi, o / 2);
                    const double b = std::min(fo, o / 2);
                    if (a > 0.0)
                        fade->AddPoint(a, v);
                    if (b > 0.0)
                        fade->AddPoint(o - b, v);
                    src = fade;
                }
                // The slide's music level is relative to the album volume: 0.25 at volume 0.8
                // ducks to 0.2.
                const double duck = slide.GetMusicLevel() * vol;
                if (musicFade && duck < vol) {
                    const double s = t + c;
                    auto ramp = [o](double r) { return r <= 0.0 ? 0.1 : std::min(r, o / 2); };
                    const double down = ramp(slide.GetMusicFade(false));
                    const double up = ramp(slide.GetMusicFade(true));
                    // Start 12, length 4 and ramps of 1 and 0.5 seconds give 12, 13, 15.5, 16.
                    const double times[4] = {s, s + down, s + o - up, s + o};
                    const double gains[4] = {vol, duck, duck, vol};
                    ducks.Add(std::make_unique<CFadeBkgInt>(times, gains));
                }
                m_mix.AddSource(src, t + c);
            }
        }
        double display = 0.0;
        double transition = 0.0;
        slide.GetDurations(&display, &transition, nullptr);
        t += display + transition;
    }

    if (musicFade) {
        // Merging needs the envelopes of all slides, so the points reach the music only after the
        // loop.
        ducks.MergeOverlaps();
        for (const auto& e : ducks.Items())
            for (int i = 0; i < 4; ++i)
                musicFade->AddPoint(e->t[i], e->g[i]);
    }

    if (m_sound) {
        // The last second, or the whole of a shorter album, so that the mix reaches the album's
        // end even when music and sounds stop earlier.
        const double c = std::min(1.0, d);
        auto* silence = Keep(std::make_unique<CAudioSilence>(static_cast<int64_t>(c * m_rate)));
        silence->SetFormat(m_rate, m_channels, m_bits);
        m_mix.AddSource(silence, d - c);
    }
    return 1;
}

int CAlbumAudioSrc::Open()
{
    m_pos = 0;
    return m_mix.Open();
}

void CAlbumAudioSrc::Close()
{
    m_mix.Close();
    m_pos = 0;
}

void CAlbumAudioSrc::SetFormat(int rate, int channels, int bits)
{
    // Kept before the base call sets the new rate. Position 44100 at 44100 Hz becomes 48000 at
    // 48000 Hz.
    const int oldRate = m_rate;
    IAudioSrc::SetFormat(rate, channels, bits);
    m_mix.SetFormat(rate, channels, bits);
    if (oldRate > 0 && rate > 0 && oldRate != rate)
        m_pos = static_cast<int64_t>(static_cast<double>(m_pos) / oldRate * rate + 0.5);
}

int64_t CAlbumAudioSrc::GetLength()
{
    if (!m_sound || m_rate <= 0)
        return 0;
    return std::max<int64_t>(static_cast<int64_t>(m_duration * m_rate + 0.5), 0);
}

int64_t CAlbumAudioSrc::Seek(int64_t offset, int origin)
{
    const int64_t length = GetLength();
    const int64_t target = std::clamp<int64_t>(SeekTarget(offset, origin, m_pos, length), 0, length);
    m_mix.Seek(target, 0);
    m_pos = target;
    return target;
}

uint8_t* CAlbumAudioSrc::Read(int* frames)
{
    const int64_t left = GetLength() - m_pos;
    if (!frames || *frames <= 0 || left <= 0) {
        if (frames)
            *frames = 0;
        return nullptr;
    }
    const int want = static_cast<int>(std::min<int64_t>(*frames, left));
    int got = want;
    uint8_t* block = m_mix.Read(&got);
    if (!block)
        got = 0;
    got = std::min(got, want);
    // With 1000 frames wanted, 990 delivered and 4 bytes a frame, 3960 bytes are copied and 40 set
    // to silence. Silence is 0x80 in 8-bit sound, which is unsigned, and 0 otherwise.
    if (got < want) {
        const size_t align = static_cast<size_t>(GetBlockAlign());
        uint8_t* pad = m_pad.Reserve(static_cast<size_t>(want) * align);
        if (got > 0)
            std::memmove(pad, block, static_cast<size_t>(got) * align);
        std::memset(pad + static_cast<size_t>(got) * align, m_bits == 8 ? 0x80 : 0,
                    static_cast<size_t>(want - got) * align);
        block = pad;
    }
    // Counts the padding too, so the position reaches the album's length even when the mix runs
    // out early.
    m_pos += want;
    *frames = want;
    return block;
}
