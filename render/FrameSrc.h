#pragma once
// Frame sources: the pixels a clip warps into its layer. A source holds its whole picture
// (a decoded picture, the current frame of a video or a text raster), the crop rectangle
// that is shown, an orientation code and the pixel aspect; it tells the clip's placement
// about them. All pixels are 32-bit B, G, R, A with premultiplied alpha.
//
//   CFrameSrcImage  one picture, decoded once at the size the frame needs, premultiplied
//                   once and adjusted (auto levels or brightness and contrast) once per
//                   crop or adjustment change
//   CFrameSrcVideo  the frames of a video through the timed video reader

#include "media/ClipAnimator.h"
#include "media/ClipPlacement.h"
#include "media/FrameBuffers.h"
#include "media/TimedVidDecoder.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <memory>

class PLAnyDecoder;

// A clip's transform in the engine's units: pixels from the frame centre (memory
// coordinates), placement factors, radians (base rotation included) and opacity 0..255.
struct CClipTransform {
    double x = 0.0;
    double y = 0.0;
    double scaleX = 1.0;
    double scaleY = 1.0;
    double rotation = 0.0;
    double opacity = 255.0;

    bool operator==(const CClipTransform&) const = default;
};

// The timing of a video clip (see PLTimedVidDecoder): source seconds [sourceStart,
// sourceEnd] (an end below 0 or past the video: to its end) shown from output second
// outputStart for outputDuration seconds (0 or less: at the video's own speed), looped or
// held on its first and last frame outside the span.
struct CVideoRange {
    double sourceStart = 0.0;
    double sourceEnd = -1.0;
    double outputStart = 0.0;
    double outputDuration = -1.0;
    bool loop = false;
    bool hold = true;

    bool operator==(const CVideoRange&) const = default;
};

class CFrameSrc : public IClipPlacementSrc {
public:
    // Colour of the selection outline: half-transparent red, premultiplied.
    static constexpr std::uint32_t kBorderColour = 0x80800000u;

    CFrameSrc() = default;
    ~CFrameSrc() override;
    CFrameSrc(const CFrameSrc&) = delete;
    CFrameSrc& operator=(const CFrameSrc&) = delete;

    // The shown part as fractions of the picture: the offset of its centre from the
    // picture's centre (y downwards) and its width and height. Prepares the cropped pixels.
    void SetCrop(double x, double y, double width, double height);
    // Quarter turns 0..3, plus 16 when mirrored.
    void SetOrientation(int code);
    // The selection outline: a mask of half-transparent bands around the crop.
    void SetBorder(bool on);

    const CBmpView& GetView() const { return m_view; }
    const PixelRect& GetCrop() const { return m_crop; }
    int GetOrientation() const { return m_orientation; }
    double GetPixelAspect() const { return m_pixelAspect; }
    bool HasPicture() const { return m_view.pixels && m_view.width > 0 && m_view.height > 0; }
    // The outline mask (crop-sized), or null.
    const CBmpView* GetBorderView() const { return m_maskView.get(); }
    // Set by crop, orientation and picture changes; cleared when the clip draws.
    bool IsChanged() const { return m_changed; }
    void MarkChanged() { m_changed = true; }

    // Draws the output view with the transform unless neither the transform nor the source
    // changed since the last drawing (the clip buffer then keeps its picture). The relative
    // frame serves videos. True unless the drawing itself failed.
    virtual bool DrawIfChanged(CClipAnimator& animator, int relativeFrame, const CClipTransform& t);
    // Draws the outline mask with the transform at full opacity; the next picture drawing
    // warps again. Without a mask nothing is drawn.
    bool DrawBorder(CClipAnimator& animator, const CClipTransform& t);

    PixelRect GetPlacementCrop() const override { return m_crop; }
    double GetPlacementPixelAspect() const override { return m_pixelAspect; }
    int GetPlacementOrientation() const override { return m_orientation; }
    bool IsPlacementBottomUp() const override { return m_view.bottomUp; }

protected:
    // Makes the pixels of the crop ready; by default a view of the crop inside the picture.
    virtual void Prepare(const PixelRect& crop);
    // What a still picture draws: the crop view unless the source keeps its own.
    virtual const CBmpView* GetOutputView() { return &m_cropView; }
    void BuildBorderMask();
    // Whether the picture must be drawn again: the source changed, or the transform or the
    // marker (a video's source frame) differs from the last drawing.
    bool NeedsDraw(const CClipTransform& t, long long marker) const;
    // Draws the output view (an empty view clears the layer) and remembers what was drawn.
    void DrawOutput(CClipAnimator& animator, const CBmpView& output, const CClipTransform& t, long long marker);

    CBmpView m_view;
    double m_pixelAspect = 1.0;
    PixelRect m_crop;
    int m_orientation = 0;
    bool m_border = false;
    CVexaBlock m_maskPixels;
    std::unique_ptr<CBmpView> m_maskView;
    bool m_changed = false;
    CBmpView m_cropView;

private:
    bool m_drawn = false;
    CClipTransform m_last;
    long long m_lastMarker = 0;
};

class CFrameSrcImage : public CFrameSrc {
public:
    // Transparent margin around the work copy, room for the warp's smoothed edges.
    static constexpr int kMargin = 40;

    CFrameSrcImage() = default;
    ~CFrameSrcImage() override;

    // Decodes a picture (by path or from bytes) once. A requested size (0 x 0 for none) only
    // ever reduces the picture, keeping its aspect; decoders that can decode smaller do so.
    // False when the picture cannot be decoded; the source then has no picture. A file
    // another source holds decoded for the same size is shared with it (CPictureShare).
    bool OpenFile(const QString& path, int requestedWidth, int requestedHeight, bool autoLevels, double brightness,
                  double contrast);
    bool OpenData(const std::uint8_t* bytes, std::size_t size, int requestedWidth, int requestedHeight,
                  bool autoLevels, double brightness, double contrast);
    // A picture of the language pack, opaque.
    bool OpenBitmap(int id);

    // Auto levels, or brightness (-1..1, an offset of 255 x b) and contrast (-1..1: factor
    // 1 + c above 0, 1 / (1 - c) below) from the picture's crop into the work copy. Returns 1.
    int ApplyAdjust(bool autoLevels, double brightness, double contrast);
    bool GetAutoLevels() const { return m_autoLevels; }
    double GetBrightness() const { return m_brightness; }
    double GetContrast() const { return m_contrast; }
    // The crop with its margin, as drawn: for the whole picture without adjustment, a view of
    // the decoded picture's own block (which keeps such a margin clear) rather than a copy.
    const CBmpView& GetWorkView() const { return m_workView; }
    // Bytes of picture memory held (decoded picture and work copy).
    std::size_t GetPictureBytes() const;

protected:
    void Prepare(const PixelRect& crop) override;
    const CBmpView* GetOutputView() override { return &m_workView; }

private:
    bool OpenWith(PLAnyDecoder& decoder, int requestedWidth, int requestedHeight);
    bool SetPicture(int width, int height, bool bottomUp);
    bool EnsureWorkBuffer();
    void Reset();

    std::shared_ptr<Ipp8u> m_decodedPixels; // read only once decoded: may be shared (CPictureShare)
    int m_margin = 0;                       // clear pixels around the decoded picture in its block
    CVexaBlock m_workPixels;                // null while the work view shows the decoded block

    CBmpView m_workView;
    bool m_autoLevels = false;
    double m_brightness = 0.0;
    double m_contrast = 0.0;
};

class CFrameSrcVideo : public CFrameSrc {
public:
    CFrameSrcVideo() = default;
    ~CFrameSrcVideo() override;

    // Opens the video with its timing. Frames come reduced to a requested size (0 x 0 for
    // none), aspect kept, and never bigger than kMaxFramePixels. False when it cannot be
    // opened or gives no frame.
    bool Open(const QString& path, const CVideoRange& range, int requestedWidth = 0, int requestedHeight = 0);
    // New timing of the open video (reopened when loop or hold change).
    bool SetTiming(const CVideoRange& range);
    // Output frames per second (0: the video's own rate).
    void SetOutputRate(double fps);
    int GetFrameCount() { return m_reader.GetFrameCount(); }

    // Draws the frame of the relative output frame; a frame that cannot be had leaves the
    // clip buffer as it was.
    bool DrawIfChanged(CClipAnimator& animator, int relativeFrame, const CClipTransform& t) override;

private:
    bool Attach(const CBmpView& frame);

    PLTimedVidDecoder m_reader;
    QString m_path;
    CVideoRange m_range;
    int m_requestedWidth = 0;
    int m_requestedHeight = 0;
};
