#pragma once
// The whole sound track of an album as one source: the album's music in sequence, looped
// or cut to the album's length, at the album's volume with optional fades; every slide's
// own sound at its slide's start, shaped by the slide's volume and fades, with the music
// lowered under it. The graph plays copies of the music files, so the album may change
// while it plays; a new BuildAlbumAudio takes the changes.
//
// The length is the album's duration in frames at the current rate (never negative, 0 for
// an album without sound): reads end exactly there, whatever the rounding of the parts.

#include "media/AudioMix.h"

#include <memory>
#include <vector>

class CAlbum;
class CMusicFile;

// One ducking envelope of the music: times t0 <= t1 <= t2 <= t3 in album seconds and
// their gains (clamped to [0, 1]).
class CFadeBkgInt {
public:
    CFadeBkgInt(const double times[4], const double gains[4]);

    // The gain at time x, false outside (t0, t3).
    bool GetGainAt(double x, double* gain) const;

    double t[4];
    double g[4];
};

class CFadeBkgInts {
public:
    void Add(std::unique_ptr<CFadeBkgInt> envelope) { m_items.push_back(std::move(envelope)); }
    // Lowers every envelope's points to the gain another envelope has there when that is
    // lower, in list order and in place, so overlapping sounds keep the music at the lower level.
    void MergeOverlaps();
    const std::vector<std::unique_ptr<CFadeBkgInt>>& Items() const { return m_items; }

private:
    std::vector<std::unique_ptr<CFadeBkgInt>> m_items;
};

// The graph is a mix (CAudioMix) of the music chain, the slide sounds and a closing
// silence; the source reads it and ends it at the album's length.
class CAlbumAudioSrc : public IAudioSrc {
public:
    CAlbumAudioSrc(int rate, int channels, int bits);
    ~CAlbumAudioSrc() override;

    // Clears, then builds the album's graph. Returns 1.
    int BuildAlbumAudio(const CAlbum& album);
    // The mix's parts, then the built filters (wrappers before what they wrap), then the
    // music copies.
    virtual void Clear();

    // Non-zero when at least one part opened.
    int Open() override;
    void Close() override;
    // Rescales the whole graph: every time keeps its seconds.
    void SetFormat(int rate, int channels, int bits) override;
    int GetRate() override { return m_mix.GetRate(); }
    int GetChannels() override { return m_mix.GetChannels(); }
    int GetBits() override { return m_mix.GetBits(); }
    int64_t GetLength() override;
    int64_t Seek(int64_t offset, int origin) override;
    int64_t GetPosition() override { return m_pos; }
    uint8_t* Read(int* frames) override;

    // The timeline of the last build (for inspection).
    const CAudioMix& GetMix() const { return m_mix; }

private:
    template <class T>
    T* Keep(std::unique_ptr<T> filter);
    CMusicFile* CopyMusic(const CMusicFile& music);

    std::vector<std::unique_ptr<IAudioSrc>> m_filters;   // in creation order
    std::vector<std::unique_ptr<CMusicFile>> m_copies;
    CAudioMix m_mix;
    double m_duration = 0.0; // album seconds
    bool m_sound = false;
    int64_t m_pos = 0;
    CAudioBlock m_pad; // the end of a mix cut short by rounding, filled with silence
};
