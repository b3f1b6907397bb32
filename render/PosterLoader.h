#pragma once
// Still pictures of media files: a picture or video frame source under an adjusted clip,
// rendered at a position 0..1 of the media, either into a new bitmap (a poster) or into a
// caller's frame with a placement (the album's logo).

#include "media/PLBitmap.h"
#include "render/ClipAdj.h"
#include "render/FrameSrc.h"

#include <QString>

#include <memory>

class CPosterLoader {
public:
    CPosterLoader(int width, int height, double pixelAspect);
    ~CPosterLoader();
    CPosterLoader(const CPosterLoader&) = delete;
    CPosterLoader& operator=(const CPosterLoader&) = delete;

    // Opens a picture or video. The crop is given by its edges as fractions of the picture
    // (an empty one is the whole picture). A fit of 4 keeps a picture's (or video's) own size
    // relative to the reference height, up to twice what the frame shows (larger ones are
    // reduced to that); other fits decode it for the loader's size. 1 on success; 0 for an
    // empty path, a file that is neither picture nor video, or one that cannot be opened (the
    // loader is then empty).
    int Load(const QString& path, double left, double top, double right, double bottom, int orientation, int fitMode,
             int referenceHeight, int alignment);
    // 0 when nothing is loaded.
    int SetCrop(double left, double top, double right, double bottom);
    int SetOrientation(int code);
    int SetFitMode(int mode);

    // The frame at the position as a new top-down bitmap of the area it covers, or null.
    std::unique_ptr<PLAnyBmp> GetPoster(double position);
    // The frame at the position drawn with the transform (frame fractions from the centre,
    // scale 1 fitted, half turns, opacity 0..1) and copied to the target's origin. 1 when
    // rendered and copied.
    int RenderInto(const CBmpView& target, double position, double x, double y, double scaleX, double scaleY,
                   double rotation, double opacity);

    bool IsLoaded() const { return m_clip != nullptr; }
    int GetFrameCount() const { return m_frames; }
    int GetWidth() const { return m_width; }
    int GetHeight() const { return m_height; }
    // The loaded picture or video, or null.
    const CFrameSrc* GetSource() const { return m_source.get(); }

private:
    void Unload();
    int Render(double position, CBmpView** view, PixelRect* rect);

    int m_width;
    int m_height;
    double m_pixelAspect;
    std::unique_ptr<CFrameSrc> m_source;
    std::unique_ptr<CClipAdjBase> m_clip; // goes before its source
    int m_frames = 0;
};
