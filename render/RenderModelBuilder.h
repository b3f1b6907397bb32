#pragma once
// The render model of one slide: the builder turns a slide of the project into the clip
// set that draws it on a frame clock into a triple buffer. It owns two sets and makes one
// active: the pan-and-zoom set, or the multi-picture set when the slide's multi-picture
// effect draws the slide itself. It offers the slide editor's edits on a loaded slide, and
// loads slides on a worker of its own for real-time previews (CAsyncSlideLoader), where a
// newer request supersedes an older one.
//
// Threads: Load, the edits, Start and Stop run on the caller's thread; loads never run two
// at a time. A synchronous Load reads the slide on the caller's thread and the caller keeps
// it alive while it stays loaded; an asynchronous load works on a copy taken at the request.

#include "Effects/PZKeyframe.h"
#include "core/EffectMgr.h"
#include "render/FrameClock.h"
#include "render/SlideClips.h"
#include "render/SlideClipsPZ.h"

#include <QString>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

class CAlbumItem;
class CSlide;
class IAssetLoader;
class CRenderModelBuilder;

// Pictures of the language pack that stand for placeholder items: 240 + the placeholder's
// number for numbers 1 to 9, else 240.
constexpr int kPlaceholderPictureBase = 240;
int PlaceholderPicture(int number);

class CAsyncSlideLoader : public CTimerBase, private ITimerEventProc {
public:
    CAsyncSlideLoader(CRenderModelBuilder& builder, CTripleBuf* target);
    // Waits for a load in progress.
    ~CAsyncSlideLoader() override;

    // Replaces any pending request; the slide (null: empty) is copied now. A load that
    // fails clears the target to transparent black and publishes it.
    void Request(const CSlide* slide, IAssetLoader* assets, bool multiItem, int startFrame);
    // From a request until the newest one is loaded and started (or has failed).
    bool IsLoading() const { return m_finished.load() != m_requested.load(); }

private:
    struct Pending {
        bool pending = false;
        unsigned number = 0;
        std::shared_ptr<CSlide> slide;
        double duration = 0.0;
        IAssetLoader* assets = nullptr;
        bool multiItem = false;
        int startFrame = 0;
    };

    void OnTimerEvent() override;

    CRenderModelBuilder& m_builder;
    CTripleBuf* m_target;
    CTimerEvent* m_event = nullptr;
    std::mutex m_cs;
    Pending m_pending;
    std::atomic<unsigned> m_requested{0}; // number of the newest request
    std::atomic<unsigned> m_finished{0};  // number of the last request done
};

class CRenderModelBuilder {
public:
    CRenderModelBuilder(CTripleBuf* target, double pixelAspect, CTimerBase* clock);
    ~CRenderModelBuilder();
    CRenderModelBuilder(const CRenderModelBuilder&) = delete;
    CRenderModelBuilder& operator=(const CRenderModelBuilder&) = delete;

    // Loads the slide (null: empty, true). multiItem: every item of the slide as a clip
    // (else only its main item); useZoomRange: pictures decoded for the zoom their
    // keyframes reach; waitPending: first wait for an asynchronous load in progress. False
    // when an item could not be opened or its keyframes not applied (the set then holds
    // what was added).
    bool Load(CSlide* slide, IAssetLoader* assets, bool multiItem, bool useZoomRange, bool waitPending);
    // Loads on the loader's worker, then starts at startFrame.
    void LoadAsync(const CSlide* slide, IAssetLoader* assets, bool multiItem, int startFrame);
    // The active set renders clock frame minus startFrame from now on; draws once.
    bool Start(int startFrame);
    void Stop();
    // Both sets emptied; with waitPending after a load in progress.
    void Reset(bool waitPending);
    // Waits until no asynchronous load runs.
    bool WaitLoader();
    // An asynchronous load is asked for or runs: the sets are the loader's until it is done.
    bool IsLoading() const { return m_loader && m_loader->IsLoading(); }

    // Edits of the loaded slide; each draws the frame again.
    void SetDuration(double seconds);
    // Type 1 stretched, 2 covering the frame, any other an opaque black background.
    bool SetBackgroundPicture(const QString& path, int type, IAssetLoader* assets);
    // A COLORREF (0x00BBGGRR).
    void SetBackgroundColor(std::uint32_t colorref);
    bool SelectClip(int i);
    // 1 or 2 as given, any other value 0.
    void SetDisplayMode(int mode);
    int SetCrop(const CCropFractions& crop);
    bool SetKeyframe(int index, const CPZKeyframe& record);
    bool InsertKeyframe(int index, const CPZKeyframe& record);
    bool DeleteKeyframe(int index);
    int SetAdjust(bool autoLevels, double brightness, double contrast);
    int SetVideoRange(const CVideoRange& range);
    // Of the selected clip.
    int SetOrientation(int rotationType, bool mirrorLeftRight, bool mirrorTopBottom);
    int SetStretch(bool stretch);
    // A new clip for the item: its index, negative on failure. maxZoom and minZoom decide
    // the decoded size of a picture (-1: unknown).
    int AddItem(const CAlbumItem& item, IAssetLoader* assets, bool refresh, double maxZoom, double minZoom);
    // Replaces the selected clip's media by the item's.
    bool LoadItem(const CAlbumItem& item, IAssetLoader* assets);
    bool RemoveSelectedClip(bool applyKeyframes);
    // The keyframes of the items (or of the multi-picture layout) into the clips.
    bool ApplyKeyframes();

    // Orientation code of a rotation type (quarter turns 0..3) and the two mirrors.
    static int OrientationCode(int rotationType, bool mirrorLeftRight, bool mirrorTopBottom);
    // Zoom the picture is decoded for: the largest, or for a range wider than two, the zoom
    // loadFactor of the way (on a log scale) from the smallest to the largest.
    static double SizeFactor(double maxZoom, double minZoom, double loadFactor);

    CSlideClipsBase* GetActive() const { return m_active.load(); }
    CSlideClipsPZ& GetPanZoomClips() { return *m_pz; }
    CSlideClipsAdj& GetMultiClips() { return *m_adj; }
    CSlide* GetSlide() const { return m_slide; }
    // Loads a copy of a slide, away from its album (on another thread), and keeps it; the
    // duration is the slide's as the album gives it.
    bool LoadCopy(std::shared_ptr<CSlide> slide, double duration, IAssetLoader* assets, bool multiItem);
    bool IsMultiItem() const { return m_multiItem; }

private:
    friend class CAsyncSlideLoader;

    // The slide's multi-picture effect: an animating effect (settings applied), or a fixed
    // layout of keyframes per picture, or neither.
    struct CMultiLayout {
        EffectClone effect;
        bool hasLayout = false;
        std::vector<std::vector<CPZKeyframe>> layout;
    };
    CMultiLayout GetMultiLayout(CSlide& slide) const;

    bool LoadLocked(CSlide* slide, double duration, IAssetLoader* assets, bool multiItem, bool useZoomRange);
    void ResetLocked();
    bool SetKeyframesFromArray(const std::vector<CPZKeyframe>& records);
    bool SetItemKeyframes(const CAlbumItem& item);
    void RenderOnce();

    CTripleBuf* m_target;
    EffectClone m_effect; // goes after the sets that use it
    std::unique_ptr<CSlideClipsAdj> m_adj;
    std::unique_ptr<CSlideClipsPZ> m_pz;
    std::atomic<CSlideClipsBase*> m_active{nullptr};
    CSlide* m_slide = nullptr;
    std::shared_ptr<CSlide> m_ownedSlide; // the copy an asynchronous load works on
    bool m_multiItem = false;
    std::mutex m_loadLock;
    std::unique_ptr<CAsyncSlideLoader> m_loader;
};
