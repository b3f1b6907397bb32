#pragma once
// The album director turns an album into frames. It lays the slides out on a timeline of
// transition and display segments, keeps the current slide and its two neighbours loaded in
// three slots (each a render model drawing on its own clock event into a triple buffer),
// runs the transition effects between two slots, and composes each frame from the slot's
// picture or the transition's output, the caption layer and a logo.
//
// Slot roles: slot currentSlot holds the current slide, (currentSlot + 1) mod 3 the next and
// (currentSlot + 2) mod 3 the previous one. The transition into the current slide belongs to
// the current slot, the one out of it to the next slot.
//
// Threads: SetAlbum, RenderFrame and the edits run on the caller's thread; the slots and the
// caption layer render on their clock events. With a stepped clock the caller seeks with
// waiting before RenderFrame, and RenderFrame(true) loads newly needed slides at once and
// keeps only the slots the frame shows rendering (a slot is started again, drawing the
// current frame at once, when it is needed); a real-time preview passes no wait, every slot
// keeps rendering and new slides load on the render models' loaders (a slot that is loading
// shows its last frame and is left to its loader).

#include "Effects/EffectSources.h"
#include "core/EffectMgr.h"
#include "media/FrameBuffers.h"
#include "render/AlbumTextBuilder.h"
#include "render/FrameClock.h"
#include "render/RenderModelBuilder.h"

#include <QString>

#include <array>
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <memory>
#include <vector>

class CAlbum;
class CSlide;
class IAssetLoader;

// A cleared bottom-up block of the frame size with its view: the allocator's row step, 0
// when it cannot be had.
int MakeFrameBlock(int width, int height, CVexaBlock& pixels, CBmpView& view);

struct CAlbumSegment {
    enum Kind { kTransition = 0, kDisplay = 1 };
    int kind = kTransition;
    int start = 0;      // first frame
    int end = 0;        // first frame after it
    int slideStart = 0; // first frame of its slide (its transition's start): the slide's frame origin
    QString effectName; // transitions only
    CSlide* slide = nullptr; // null for the closing transition
};

// One thread that runs loads one after another, in order. A single long-lived thread keeps
// the decoders' memory in one place (a thread per load scatters it over many heaps).
class CLoadWorker {
public:
    CLoadWorker();
    // Runs what is queued, then ends the thread.
    ~CLoadWorker();
    CLoadWorker(const CLoadWorker&) = delete;
    CLoadWorker& operator=(const CLoadWorker&) = delete;

    std::future<bool> Run(std::function<bool()> work);

private:
    void ThreadProc();

    std::mutex m_lock;
    std::condition_variable m_wake;
    std::deque<std::packaged_task<bool()>> m_queue;
    bool m_quit = false;
    std::thread m_thread;
};

class CAlbumDirector {
public:
    // What a transition effect sees of one slot: its newest frame, bottom-up.
    class CEffectSrc : public IEffectTranSrc {
    public:
        explicit CEffectSrc(CTripleBuf* buffer) : m_buffer(buffer) {}
        int GetFrame(std::uint8_t** pixels, int* stride) override;
        // Takes the newest frame now and hands out that one until released (stepped
        // rendering: the renderers may already work on the next frame meanwhile).
        void Hold();
        void Release() { m_held = false; }

    private:
        CTripleBuf* m_buffer;
        bool m_held = false;
    };

    // viewRect: where slides and transitions are drawn (null: the whole frame).
    CAlbumDirector(int width, int height, double pixelAspect, CTimerBase* clock, bool captionLayer,
                   const PixelRect* viewRect);
    ~CAlbumDirector();
    CAlbumDirector(const CAlbumDirector&) = delete;
    CAlbumDirector& operator=(const CAlbumDirector&) = delete;

    // Lays the album out (skipping the first slides, taking count or all when negative) and
    // loads the first slots. With end transitions the album opens from and closes into
    // transparent black; without, the first slide starts at once and the last one holds
    // through the closing transition's time. False for an album without slides; slides
    // whose media cannot be loaded show their background.
    bool SetAlbum(CAlbum* album, IAssetLoader* assets, int skip, int count, bool endTransitions);
    // The frame of the clock's current frame, valid until the next call; null without an
    // album, before the clock's first seek, past the timeline or when composing failed.
    // acquired (optional) runs once every layer of the frame has been taken from its
    // renderer and before the layers are composed: the renderers may start on another frame
    // from then on.
    CBmpView* RenderFrame(bool wait, const std::function<void()>& acquired = {});
    void GetFrameSize(int* width, int* height) const;
    // Display segment of slide i: its first frame (first set) or its end; 0 for no such slide.
    int GetSlideFrame(int i, bool first) const;
    // Replace a media path or slide background on the timeline and reload the slots.
    bool SetItemPath(int slide, int item, const QString& path);
    bool SetSlideBackground(int slide, const QString& path);
    void Clear();

    int GetTotalFrames() const { return m_totalFrames; }
    const std::vector<CAlbumSegment>& GetSegments() const { return m_segments; }
    int GetCurrentSlot() const { return m_currentSlot; }
    // Index of the segment of the last located frame (-1: none).
    int GetCurrentSegment() const { return m_current; }
    // The slide slot i holds (null when empty).
    CSlide* GetSlotSlide(int i) const { return m_slots[static_cast<size_t>(i)]->slide; }
    CRenderModelBuilder* GetSlotModel(int i) const { return m_slots[static_cast<size_t>(i)]->model.get(); }
    CAlbumTextBuilder* GetTextBuilder() const { return m_text.get(); }
    bool HasLogo() const { return m_logoReady && m_logoView != nullptr; }

private:
    struct Slot {
        CTripleBufLock lock;
        CVexaBlock pixels[3];
        CBmpView views[3];
        CTripleBuf fullBuf;
        CTripleBuf viewBuf;
        std::unique_ptr<CRenderModelBuilder> model;
        std::unique_ptr<CEffectSrc> effectSource;
        EffectClone transition;
        CVexaBlock transitionPixels;
        CBmpView transitionView;
        Ipp8u* transitionTarget = nullptr;
        // What the slot holds: a slide and its start frame (for starting it again).
        CSlide* slide = nullptr;
        int startFrame = 0;
        // A load running ahead (stepped rendering): the slide is decoded while other slots
        // render, and waited for when the slot is first needed.
        std::future<bool> loading;
    };

    bool BuildTimeline(CAlbum& album, int skip, int count, bool endTransitions);
    // Finds the segment of the frame and moves the slots along; false when no segment holds it.
    bool Locate(int frame, bool wait);
    bool Shift(int delta, bool wait);
    bool LoadCurrent(bool wait, bool into, bool out);
    bool LoadPrevious(bool wait);
    bool LoadNext(bool wait);
    // Sets up the transition of segment seg (an index, or -1) on a slot with its two sources.
    void SetupTransition(int slot, int seg, int outgoing, int incoming);
    // Loads segment seg's slide (-1: none, the slot shows transparent black). Stepped loads
    // of a slot not shown yet run ahead on a thread of their own.
    bool LoadSlot(int slot, int seg, bool wait, bool ahead = false);
    // Waits for a load running ahead and starts the slot; false when it failed.
    bool FinishLoad(Slot& slot);
    void FinishLoads();
    bool Reload();
    int SlotOf(int offset) const { return (m_currentSlot + offset) % 3; }
    bool PrepareLogo();
    bool LoadLogo(const QString& path);
    // Composes the layer over the picture inside area into the output buffer; the picture
    // becomes the output.
    bool ComposeOver(const CBmpView& layer, const PixelRect& area, CBmpView*& picture);
    // Stepped rendering: only the slots the segment shows keep rendering.
    void KeepRunning(bool current, bool previous, bool next);
    int FramesOf(double seconds) const;

    int m_width;
    int m_height;
    PixelRect m_viewRect;
    double m_pixelAspect;
    int m_outStride = 0;
    CTimerBase* m_clock;
    int m_totalFrames = 0;
    QString m_logoPath;
    std::unique_ptr<CEffectMgr> m_effects;
    std::vector<CAlbumSegment> m_segments;
    std::vector<int> m_displaySegments; // segment indices, one per slide
    int m_current = -1;        // segment of the last located frame
    int m_currentDisplay = -1; // display segment of the current slide
    int m_currentSlot = 0;
    IAssetLoader* m_assets = nullptr;
    std::array<std::unique_ptr<Slot>, 3> m_slots;
    std::unique_ptr<CLoadWorker> m_loader; // loads ahead; goes before the slots

    // Caption layer.
    CTripleBufLock m_textLock;
    CVexaBlock m_textPixels[3];
    CBmpView m_textViews[3];
    CTripleBuf m_textFull;
    CTripleBuf m_textView;
    std::unique_ptr<CAlbumTextBuilder> m_text;

    // Logo layer.
    bool m_logoReady = false;
    CVexaBlock m_logoPixels;
    std::unique_ptr<CBmpView> m_logoView;
    PixelRect m_logoRect; // the part of the frame the logo covers

    CVexaBlock m_outPixels;
    CBmpView m_outView;
};
