#pragma once
// The pan-and-zoom clip set: a slide's pictures and videos, each moving along its own
// keyframes. Every element keeps its keyframes in the model's units (times 0..1 of the
// slide, frame fractions, zoom, half turns, opacity 0..1), turns times into frames and
// applies them again whenever the slide's length, the crop, the orientation or the fit
// changes. The set can outline the selected picture (display mode 1) and dim the others to
// a tenth (mode 2) for the slide editor.

#include "render/ClipPZ.h"
#include "render/SlideClips.h"

#include <vector>

// A keyframe in the model's units.
struct CKeyframeValues {
    double time = 0.0; // fraction of the slide
    int easing = 0;
    double posX = 0.0; // fractions of the frame from its centre, y upwards
    double posY = 0.0;
    double scaleX = 1.0; // 1 = fitted
    double scaleY = 1.0;
    double rotation = 0.0; // half turns
    double opacity = 1.0;
};

class CSlideClipsPZ : public CSlideClipsBase {
public:
    // An element: a source, its pan-and-zoom clip and the clip's keyframes. Keyframe i
    // starts segment i of each of the clip's channels.
    class CIntKFStore : public CIntClipPipeline {
    public:
        CIntKFStore(CFrameSrc* source, CClipPZBase* clip, int width, int height, int frames);

        // Re-applies the keyframes: from the last one when the slide grew, else from the first.
        int SetFrameCount(int frames) override;
        int SetCrop(const CCropFractions& crop) override;
        int SetOrientation(int code) override;
        int SetFitMode(int mode) override;

        // The two default keyframes (whole slide, centred, fitted, opaque).
        bool Reset();
        bool SetKeyframe(int index, const CKeyframeValues& key);
        // After keyframe i.
        bool InsertKeyframe(int index, const CKeyframeValues& key);
        bool DeleteKeyframe(int index);
        // Every keyframe set again (frames recomputed for the current length).
        bool Reapply(bool fromLast);

        const std::vector<CKeyframeValues>& GetKeyframes() const { return m_keys; }
        CClipPZBase* GetPZClip() const { return m_pz; }

    private:
        CClipKeyframe ToClip(const CKeyframeValues& key) const;

        CClipPZBase* m_pz;
        std::vector<CKeyframeValues> m_keys;
    };

    class CIntKFStoreImg : public CIntKFStore {
    public:
        CIntKFStoreImg(int width, int height, bool bottomUp, double pixelAspect, int frames);
        bool OpenFile(const QString& path, bool autoLevels, double brightness, double contrast, int requestedWidth,
                      int requestedHeight, int fitMode);
        bool OpenData(const std::uint8_t* bytes, std::size_t size, bool autoLevels, double brightness,
                      double contrast, int requestedWidth, int requestedHeight, int fitMode);
        bool OpenBitmap(int id, int fitMode);
        int SetAdjustment(bool autoLevels, double brightness, double contrast) override;
        CFrameSrcImage& Source() { return m_picture; }

    private:
        bool Opened(bool ok, int fitMode);

        CFrameSrcImage m_picture;
        CClipPZImage m_pzClip;
    };

    class CIntKFStoreVid : public CIntKFStore {
    public:
        CIntKFStoreVid(int width, int height, bool bottomUp, double pixelAspect, int frames, double frameRate);
        bool Open(const QString& path, const CVideoRange& range, int fitMode, int requestedWidth,
                  int requestedHeight);
        int SetVideoRange(const CVideoRange& range) override;
        CFrameSrcVideo& Source() { return m_video; }

    private:
        CFrameSrcVideo m_video;
        CClipPZVideo m_pzClip;
    };

    CSlideClipsPZ(CTripleBuf* target, double pixelAspect, CTimerBase* timer);
    ~CSlideClipsPZ() override;

    // 0 plain, 1 the selected picture outlined, 2 also the others at a tenth of their opacity.
    void SetDisplayMode(int mode);
    int GetDisplayMode() const;

    // Keyframe edits of the selected element; false without one.
    bool SetKeyframe(int index, const CKeyframeValues& key);
    bool InsertKeyframe(int index, const CKeyframeValues& key);
    bool DeleteKeyframe(int index);
    // Back to the two defaults; draws nothing new.
    bool ResetKeyframes();

    void OnTimerEvent() override;

protected:
    void BeforeSelect() override;
    void AfterSelect() override;

    ElementPtr CreatePicture(const QString& path, bool autoLevels, double brightness, double contrast,
                             int requestedWidth, int requestedHeight) override;
    ElementPtr CreatePictureData(const std::uint8_t* bytes, std::size_t size, bool autoLevels, double brightness,
                                 double contrast, int requestedWidth, int requestedHeight) override;
    ElementPtr CreatePlaceholder(int bitmap) override;
    ElementPtr CreateVideo(const QString& path, const CVideoRange& range, int requestedWidth,
                           int requestedHeight) override;

private:
    template <class F>
    bool EditSelected(F&& f, bool refresh);

    int m_displayMode = 0;
};
