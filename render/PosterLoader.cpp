/*
 * Picks a video or a picture source by file extension, puts an adjusted clip on top of it and
 * renders single frames from the pair. Load builds both, and the setters and renderers return 0 or
 * null until it has succeeded. Crop and orientation go to the source, the fit to the clip's
 * placement. Render turns a position into a frame for GetPoster, which copies out the covered
 * area, and for RenderInto, which copies the view into a caller's bitmap.
 */
#include "render/PosterLoader.h"

#include "media/AnyDecoder.h"
#include "util/PathUtil.h"

#include <algorithm>
#include <cmath>

namespace {

void ApplyCrop(CFrameSrc& source, double left, double top, double right, double bottom)
{
    // Written as negations so that NaN edges also select the whole picture.
    if (!(right > left) || !(bottom > top)) {
        source.SetCrop(0.0, 0.0, 1.0, 1.0);
        return;
    }
    // The source takes the offset of the crop's centre from the picture's centre, then the size:
    // left 0.2 and right 0.6 give offset -0.1 and width 0.4.
    source.SetCrop((left + right) / 2.0 - 0.5, (top + bottom) / 2.0 - 0.5, right - left, bottom - top);
}

} // namespace

CPosterLoader::CPosterLoader(int width, int height, double pixelAspect)
    : m_width(width)
    , m_height(height)
    , m_pixelAspect(pixelAspect)
{
}

CPosterLoader::~CPosterLoader()
{
    Unload();
}

void CPosterLoader::Unload()
{
    // The clip was given a plain pointer to the source, so it has to go first.
    m_clip.reset();
    m_source.reset();
    m_frames = 0;
}

int CPosterLoader::Load(const QString& path, double left, double top, double right, double bottom, int orientation,
                        int fitMode, int referenceHeight, int alignment)
{
    // The members are filled only after a successful open, so each failure below leaves them
    // empty.
    Unload();
    if (path.isEmpty())
        return 0;
    // Pictures and video frames are decoded for the loader's size; at the reference scale at
    // their natural size, up to twice what the frame shows of them.
    int requestedWidth = m_width, requestedHeight = m_height;
    if (fitMode == kFitReferenceScale) {
        // A loader of 320 by 180 with a reference height of 1080 gives a factor of 6 and asks for
        // 3840 by 2160. Without a usable height the factor is 1.
        const double pixels = referenceHeight > 0 && m_height > 0 ? double(referenceHeight) / m_height : 1.0;
        requestedWidth = int(std::clamp(2.0 * m_width * pixels, 1.0, 65535.0));
        requestedHeight = int(std::clamp(2.0 * m_height * pixels, 1.0, 65535.0));
    }
    if (ExtInList(path, GetExtList(ExtVideos))) {
        auto video = std::make_unique<CFrameSrcVideo>();
        CVideoRange range;
        range.hold = false;
        if (!video->Open(path, range, requestedWidth, requestedHeight))
            return 0;
        const int frames = video->GetFrameCount();
        ApplyCrop(*video, left, top, right, bottom);
        video->SetOrientation(orientation);
        m_clip = std::make_unique<CClipAdjVideo>(m_width, m_height, true, m_pixelAspect, video.get(), fitMode,
                                                 referenceHeight, alignment);
        m_frames = frames;
        // Moving the unique_ptr leaves the object at its address, so the clip's pointer stays
        // valid.
        m_source = std::move(video);
    } else if (ExtInList(path, GetExtList(ExtPictures))) {
        auto picture = std::make_unique<CFrameSrcImage>();
        if (!picture->OpenFile(path, requestedWidth, requestedHeight, false, 0.0, 0.0))
            return 0;
        ApplyCrop(*picture, left, top, right, bottom);
        picture->SetOrientation(orientation);
        m_clip = std::make_unique<CClipAdjImage>(m_width, m_height, true, m_pixelAspect, picture.get(), fitMode,
                                                 referenceHeight, alignment);
        m_frames = 1;
        m_source = std::move(picture);
    } else {
        return 0;
    }
    m_clip->GetPlacement().Update();
    m_clip->SetStartFrame(0);
    m_clip->SetEndFrame(m_frames);
    return 1;
}

int CPosterLoader::SetCrop(double left, double top, double right, double bottom)
{
    if (!m_clip)
        return 0;
    ApplyCrop(*m_source, left, top, right, bottom);
    // Each change to the source's crop or orientation is followed by an Update of the placement,
    // here as in Load and SetOrientation.
    m_clip->GetPlacement().Update();
    return 1;
}

int CPosterLoader::SetOrientation(int code)
{
    if (!m_clip)
        return 0;
    m_source->SetOrientation(code);
    m_clip->GetPlacement().Update();
    return 1;
}

int CPosterLoader::SetFitMode(int mode)
{
    if (!m_clip)
        return 0;
    // The decode size that Load chose from its own fit mode is not chosen again here.
    m_clip->GetPlacement().SetFit(mode, 0);
    return 1;
}

int CPosterLoader::Render(double position, CBmpView** view, PixelRect* rect)
{
    *view = nullptr;
    rect->SetEmpty();
    if (!m_clip)
        return 0;
    // clamp would let NaN through, and converting NaN to int is undefined, so anything not finite
    // becomes 0 first.
    const double p = std::isfinite(position) ? std::clamp(position, 0.0, 1.0) : 0.0;
    // Rounds to the nearest frame: with 10 frames, 0.5 gives 5 and 1.0 gives 9, the last one.
    const int frame = static_cast<int>((m_frames - 1) * p + 0.5);
    return m_clip->Render(frame, view, rect);
}

std::unique_ptr<PLAnyBmp> CPosterLoader::GetPoster(double position)
{
    CBmpView* view = nullptr;
    PixelRect rect;
    if (!Render(position, &view, &rect) || !view || rect.IsEmpty())
        return nullptr;
    auto poster = std::make_unique<PLAnyBmp>();
    try {
        poster->Create(rect.Width(), rect.Height(), 32, true);
    } catch (const PLTextException&) {
        return nullptr;
    }
    for (int y = 0; y < rect.Height(); ++y) {
        // rect is in the view's coordinates while the poster starts at 0, hence the shift by
        // rect.top here and by rect.left, at 4 bytes a pixel, below.
        const Ipp8u* row = view->GetRow(rect.top + y);
        if (!row)
            return nullptr;
        std::copy_n(row + 4 * rect.left, 4 * rect.Width(), poster->GetLine(y));
    }
    return poster;
}

int CPosterLoader::RenderInto(const CBmpView& target, double position, double x, double y, double scaleX,
                              double scaleY, double rotation, double opacity)
{
    if (!m_clip || !target.pixels)
        return 0;
    CClipParams params;
    params.posX = x;
    params.posY = y;
    params.scaleX = scaleX;
    // The copy below keeps the order of the rows, so a top-down target gets its flip from a
    // negative vertical scale.
    params.scaleY = target.bottomUp ? scaleY : -scaleY;
    params.rotation = rotation;
    params.opacity = opacity;
    m_clip->SetTransform(params);
    CBmpView* view = nullptr;
    PixelRect rect;
    if (!Render(position, &view, &rect) || !view)
        return 0;
    // The smaller size in each direction keeps the copy inside both bitmaps. The whole view is
    // copied, not just the covered rect.
    const IppiSize size{std::min(view->width, target.width), std::min(view->height, target.height)};
    return CVexa::ippiCopy_8u_C4R(view->pixels, view->stride, target.pixels, target.stride, size) == ippStsNoErr ? 1
                                                                                                             : 0;
}
