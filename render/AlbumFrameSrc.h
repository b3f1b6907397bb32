#pragma once
// Frame sources for the encode engines: a whole album through an album director, or a
// single slide through a render model, each on a stepped clock of its own. Asking for frame
// n seeks the clock to n, waits until every renderer finished it and hands out the composed
// frame: 32-bit premultiplied BGRA, bottom-up (lowest address, negative stride), valid until
// the next frame is asked for.
//
// The album source renders ahead on lanes, each an album director on a clock of its own
// with a worker thread: frame n is rendered by lane n mod lanes, so that while the caller
// uses one frame the next ones are rendered (and composed) at the same time, and they are
// handed out in order. Every lane renders a frame as one director alone would: the bytes do
// not depend on the number of lanes. Memory grows with the lanes, not with the album.
//
// The album or slide may be set before Open (it is applied when Open runs) or after it.
// With a view rectangle the pictures are drawn inside it and the rest stays transparent black.

#include "media/VideoSrc.h"
#include "render/AlbumDirector.h"
#include "render/FrameClock.h"
#include "render/RenderModelBuilder.h"

#include <memory>
#include <vector>

class CAlbum;
class CSlide;
class IAssetLoader;

// What both sources share: the run's rate, size and pixel aspect on an embedded clock.
class CFrameSrcBase : public IVideoSrc {
public:
    double GetFrameRate() override { return m_frameRate; }
    void GetSize(int* width, int* height) override;
    int GetBitsPerPixel() override { return 32; }
    int GetFrameCount() override { return m_clock.GetFrameCount(); }

protected:
    // Stores the values when they are valid (positive size and rate).
    bool Store(const int* size, double pixelAspect, double fps);
    void Forget();

    double m_frameRate = 0.0;
    int m_width = 0;
    int m_height = 0;
    double m_pixelAspect = 1.0;
    CTimerGenerate m_clock;
};

class CAlbumFrameSrc : public CFrameSrcBase {
public:
    // The caption layer flag goes to the directors. lanes: frames rendered at the same time
    // (0: as many as the process's cores allow, at most three).
    explicit CAlbumFrameSrc(bool captionLayer = true, int lanes = 0);
    ~CAlbumFrameSrc() override;

    // Builds the directors; the result of SetAlbum when an album was set before, else false.
    int Open(const int* size, double pixelAspect, double fps, unsigned flags, const PixelRect* target) override;
    // Null for a frame outside the album or one that cannot be composed.
    const uint8_t* GetFrame(int frame, int* stride) override;

    // Not owned. False while not open (the values are kept for Open).
    bool SetAlbum(CAlbum* album, IAssetLoader* assets, int skip = 0, int count = -1, bool endTransitions = true);
    void Close();
    // The first lane's director (null while not open).
    CAlbumDirector* GetDirector() const;
    int GetLaneCount() const { return static_cast<int>(m_lanes.size()); }
    // The lanes for the cores this process may run on (its affinity and CPU quota).
    static int DefaultLanes();
    // One lane (nothing rendered ahead) for fewer than 4 cores, two for fewer than 12, else
    // three. The encoder needs the other cores: on 8, two lanes keep it fed, and a third only
    // takes from it.
    static int LanesFor(int cores);

private:
    class CLane;
    // Hands frame n to its lane, to be rendered after what the lane has to do.
    void Ask(int frame);

    const bool m_captionLayer;
    const int m_laneChoice;
    std::vector<std::unique_ptr<CLane>> m_lanes;
    int m_first = -1; // the frame handed out last: the window of frames asked for starts there
    CAlbum* m_album = nullptr;
    IAssetLoader* m_assets = nullptr;
    int m_skip = 0;
    int m_count = -1;
    bool m_endTransitions = true;
};

class CSlideFrameSrc : public CFrameSrcBase {
public:
    CSlideFrameSrc();
    ~CSlideFrameSrc() override;

    // Builds the render model; the result of SetSlide when a slide was set before, else true.
    int Open(const int* size, double pixelAspect, double fps, unsigned flags, const PixelRect* target) override;
    // The newest frame; a frame outside the slide hands out the current one.
    const uint8_t* GetFrame(int frame, int* stride) override;

    // Not owned. Frames: the slide's total duration (with the transition after it) at the
    // rate. Media that cannot be loaded are black, as in an album's frames. False while not
    // open (the slide and its asset loader are kept for Open).
    bool SetSlide(CSlide* slide, IAssetLoader* assets);
    void Close();

private:
    CVexaBlock m_pixels[3];
    CBmpView m_views[3];
    std::unique_ptr<CTripleBufLock> m_lock;
    std::unique_ptr<CTripleBuf> m_buffer;
    std::unique_ptr<CRenderModelBuilder> m_model;
    CSlide* m_slide = nullptr;
    IAssetLoader* m_assets = nullptr;
};
