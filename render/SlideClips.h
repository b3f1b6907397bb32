#pragma once
// Slide clip sets: the picture layer of one slide, an ordered list of clips over a
// background colour or picture, drawn frame by frame on the worker of a frame-clock event
// into the back buffer of a triple buffer, which is published when the frame is complete.
//
//   CSlideClipsBase  elements, selection, background, duration and the clock event
//   CSlideClipsAdj   pictures placed and drawn by a multi-picture effect
//   CSlideClipsPZ    pictures moving along their pan-and-zoom keyframes (SlideClipsPZ.h)
//
// Threads: the caller's thread edits, the event's worker draws. The set's lock guards
// everything the worker reads (elements, selection, background, the clips' sources and
// keyframes); every edit takes it, and a refresh (one frame drawn synchronously through
// the event when it runs) follows with the lock released.

#include "Effects/IEffect.h"
#include "render/ClipAdj.h"
#include "render/ClockLayer.h"
#include "render/FrameClock.h"
#include "render/FrameSrc.h"

#include <QString>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

// A crop as fractions of the picture: centre offset (y downwards), width and height.
struct CCropFractions {
    double x = 0.0;
    double y = 0.0;
    double width = 1.0;
    double height = 1.0;
};

// Frame of a fraction t of a slide of n frames: trunc((n - 1) t + 0.5).
int SlideFrameOf(int frames, double t);

class CSlideClipsBase : public CClockLayer {
public:
    // An element of a set: a frame source and the clip that draws it, told about the
    // slide's frame count. Concrete elements embed both.
    class CIntClipPipeline {
    public:
        CIntClipPipeline(CFrameSrc* source, CClipPipeline* clip, int width, int height, int frames);
        virtual ~CIntClipPipeline();
        CIntClipPipeline(const CIntClipPipeline&) = delete;
        CIntClipPipeline& operator=(const CIntClipPipeline&) = delete;

        // Stores the count and places the clip's range again from its start and end times.
        virtual int SetFrameCount(int frames);
        // The clip's first frame; returns it.
        virtual int SetStartTime(double t);
        // The clip's end frame (the frame of t, plus one); returns it.
        virtual int SetEndTime(double t);
        virtual int SetCrop(const CCropFractions& crop);
        virtual int SetOrientation(int code);
        virtual int SetFitMode(int mode);
        virtual int SetAdjustment(bool autoLevels, double brightness, double contrast);
        virtual int SetVideoRange(const CVideoRange& range);

        CFrameSrc* GetSource() const { return m_source; }
        CClipPipeline* GetClip() const { return m_clip; }
        int GetFrameCount() const { return m_frames; }
        double GetStartTime() const { return m_startTime; }
        double GetEndTime() const { return m_endTime; }

    protected:
        CFrameSrc* m_source;
        CClipPipeline* m_clip;
        int m_width;
        int m_height;
        int m_frames;
        double m_startTime = 0.0;
        double m_endTime = -1.0;
    };

    using ElementPtr = std::unique_ptr<CIntClipPipeline>;

    // Draws into target at its size and row order; frames from the timer's clock.
    CSlideClipsBase(CTripleBuf* target, double pixelAspect, CTimerBase* timer);
    virtual ~CSlideClipsBase();

    // Stops, empties the set (elements, background picture), black background, no duration.
    void Clear();
    // Slide length: frames = trunc(seconds x rate + 0.5).
    void SetDuration(double seconds);
    double GetDuration() const;
    int GetFrameCount() const;

    // i >= 0 selects element i (none past the end), -1 the last, -2 none. True when one is selected.
    bool SelectClip(int i);
    int GetSelectedIndex() const;
    int GetClipCount() const;
    // Element i (null past the end); valid until the list changes.
    CIntClipPipeline* GetElement(int i) const;

    // Forwarded to the selected element (0 without one).
    int SetCrop(const CCropFractions& crop);
    int SetOrientation(int code);
    int SetFitMode(int mode);
    int SetAdjustment(bool autoLevels, double brightness, double contrast);
    int SetVideoRange(const CVideoRange& range);

    // Adds after the selected element (else at the end) and selects it: its index, -1 on failure.
    int AddClip(ElementPtr element, bool refresh);
    // Takes the selected element's place; false (element dropped) without a selection.
    bool ReplaceClip(ElementPtr element);
    // The next element takes the selection; true also when nothing was selected.
    bool RemoveSelectedClip(bool refresh);

    // New elements opened on their media with crop, orientation and fit; the index or -1.
    // Pictures are decoded, and video frames delivered, for the frame size times the size
    // factor (2 when 0 or less) divided by the smaller crop side.
    int AddPicture(const QString& path, bool autoLevels, double brightness, double contrast,
                   const CCropFractions& crop, int orientation, int fitMode, double sizeFactor, bool refresh);
    int AddPictureData(const std::uint8_t* bytes, std::size_t size, bool autoLevels, double brightness,
                       double contrast, const CCropFractions& crop, int orientation, int fitMode, double sizeFactor,
                       bool refresh);
    int AddVideo(const QString& path, const CVideoRange& range, const CCropFractions& crop, int orientation,
                 int fitMode, bool refresh, double sizeFactor = 0.0);
    int AddPlaceholder(int bitmap, const CCropFractions& crop, int orientation, int fitMode, bool refresh);
    bool ReplacePicture(const QString& path, bool autoLevels, double brightness, double contrast,
                        const CCropFractions& crop, int orientation, int fitMode, double sizeFactor);
    bool ReplacePictureData(const std::uint8_t* bytes, std::size_t size, bool autoLevels, double brightness,
                            double contrast, const CCropFractions& crop, int orientation, int fitMode,
                            double sizeFactor);
    bool ReplaceVideo(const QString& path, const CVideoRange& range, const CCropFractions& crop, int orientation,
                      int fitMode, double sizeFactor = 0.0);

    // An opaque colour, 0xAARRGGBB (alpha forced to 255); drops a background picture.
    void SetBackgroundColor(std::uint32_t colour);
    // A picture at the frame size; fit 1 covers (as 2), 3 stretches. False (background kept)
    // when it cannot be opened.
    bool SetBackgroundPicture(const QString& path, int fitMode);
    bool SetBackgroundPictureData(const std::uint8_t* bytes, std::size_t size, int fitMode);
    bool HasBackgroundPicture() const;


protected:
    // Hooks, called under the set's lock.
    virtual bool OnClipAdded(int previousIndex, CIntClipPipeline* element);
    virtual bool OnClipReplaced(CIntClipPipeline* element);
    virtual bool CanRemoveClip();
    virtual void OnDurationChanged() {}
    virtual void BeforeSelect() {}
    virtual void AfterSelect() {}
    virtual void OnCleared() {}

    // Factories: a new element opened on its source, or null.
    virtual ElementPtr CreatePicture(const QString& path, bool autoLevels, double brightness, double contrast,
                                     int requestedWidth, int requestedHeight) = 0;
    virtual ElementPtr CreatePictureData(const std::uint8_t* bytes, std::size_t size, bool autoLevels,
                                         double brightness, double contrast, int requestedWidth,
                                         int requestedHeight) = 0;
    virtual ElementPtr CreatePlaceholder(int bitmap) = 0;
    virtual ElementPtr CreateVideo(const QString& path, const CVideoRange& range, int requestedWidth,
                                   int requestedHeight) = 0;

    // The back buffer filled with the background (colour or picture); under the lock.
    bool FillBackground(CBmpView& back);
    // The background picture copied into the back buffer; under the lock.
    bool CopyBackground(CBmpView& back);

    double m_duration = 0.0;
    int m_frames = 0;
    std::uint32_t m_bkColour = 0xFF000000u;
    std::unique_ptr<CFrameSrcImage> m_bkSource;
    std::unique_ptr<CClipAdjImage> m_bkClip;
    CBmpView* m_bkView = nullptr;

    mutable std::recursive_mutex m_lock;
    std::vector<ElementPtr> m_elements;
    CIntClipPipeline* m_selected = nullptr;
    int m_selIndex = -1;

private:
    int AddOpened(ElementPtr element, const CCropFractions& crop, int orientation, int fitMode, bool refresh);
    bool ReplaceOpened(ElementPtr element, const CCropFractions& crop, int orientation, int fitMode);
    void RequestedSize(double sizeFactor, const CCropFractions& crop, int* w, int* h) const;
    bool SetBackgroundSource(std::unique_ptr<CFrameSrcImage> source, int fitMode);
    template <class F>
    int ForSelected(F&& f);
};

// The pictures of a multi-picture slide, placed and drawn by the slide's effect through
// one IEffectMultiSrc per picture. Every element spans the whole slide.
class CSlideClipsAdj : public CSlideClipsBase {
public:
    // What the effect sees of one picture.
    class CEffectSrc : public IEffectMultiSrc {
    public:
        explicit CEffectSrc(CClipAdjBase* clip) : m_clip(clip) {}
        void SetTransform(double scaleX, double scaleY, double posX, double posY, double rotation,
                          double opacity) override;
        void GetTransform(double* scaleX, double* scaleY, double* posX, double* posY, double* rotation,
                          double* opacity) override;
        int GetFrame(int frame, std::uint8_t** pixels, int* stride, EffectRect* rect) override;

    private:
        CClipAdjBase* m_clip;
    };

    class CIntClip : public CIntClipPipeline {
    public:
        CIntClip(CFrameSrc* source, CClipAdjBase* clip, int width, int height, int frames);
        IEffectMultiSrc* GetEffectSource() { return &m_effectSource; }

    private:
        CEffectSrc m_effectSource;
    };

    class CIntClipImg : public CIntClip {
    public:
        CIntClipImg(int width, int height, bool bottomUp, double pixelAspect, int frames);
        CFrameSrcImage& Source() { return m_picture; }
        int SetAdjustment(bool autoLevels, double brightness, double contrast) override;

    private:
        CFrameSrcImage m_picture;
        CClipAdjImage m_adjClip;
    };

    class CIntClipVid : public CIntClip {
    public:
        CIntClipVid(int width, int height, bool bottomUp, double pixelAspect, int frames, double frameRate);
        CFrameSrcVideo& Source() { return m_video; }
        int SetVideoRange(const CVideoRange& range) override;

    private:
        CFrameSrcVideo m_video;
        CClipAdjVideo m_adjClip;
    };

    CSlideClipsAdj(CTripleBuf* target, double pixelAspect, CTimerBase* timer);
    ~CSlideClipsAdj() override;

    // The effect that draws the slide (not owned; null for none). The previous one and the
    // new one are detached first; the new one gets the frame count, the frame size and every
    // picture in order.
    bool SetEffect(IEffectMulti* effect);
    IEffectMulti* GetEffect() const;

    void OnTimerEvent() override;

protected:
    bool OnClipAdded(int previousIndex, CIntClipPipeline* element) override;
    bool OnClipReplaced(CIntClipPipeline* element) override;
    bool CanRemoveClip() override;
    void OnDurationChanged() override;
    // The effect keeps no pictures of a cleared set.
    void OnCleared() override;

    ElementPtr CreatePicture(const QString& path, bool autoLevels, double brightness, double contrast,
                             int requestedWidth, int requestedHeight) override;
    ElementPtr CreatePictureData(const std::uint8_t* bytes, std::size_t size, bool autoLevels, double brightness,
                                 double contrast, int requestedWidth, int requestedHeight) override;
    ElementPtr CreatePlaceholder(int bitmap) override;
    ElementPtr CreateVideo(const QString& path, const CVideoRange& range, int requestedWidth,
                           int requestedHeight) override;

private:
    IEffectMulti* m_effect = nullptr;
};
