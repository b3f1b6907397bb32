#include "app/PictureServices.h"

#include "controls/CtrlCanvas.h"
#include "controls/CtrlImgList.h"
#include "media/AnyDecoder.h"

#include <QImage>

#include <exception>

namespace {

// The file's picture (a reduced decode where the format allows), straight alpha; null when it
// cannot be decoded. The image list fits it into its box, the canvas stretches it over itself.
QImage Decode(const QString& path, QSize size)
{
    try {
        PLAnyDecoder decoder;
        decoder.SetRequestedSize(size.width(), size.height());
        if (!decoder.OpenFile2(path))
            return {};
        int stride = 0;
        const uint8_t* frame = decoder.GetFrameAtTime(0.0, &stride);
        const int width = decoder.GetWidth(), height = decoder.GetHeight();
        if (!frame || width <= 0 || height <= 0)
            return {};
        // The frame is the lowest-addressed row; a negative stride means bottom-up.
        const int magnitude = stride < 0 ? -stride : stride;
        const QImage view(frame, width, height, magnitude,
                          decoder.HasAlpha() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
        return stride < 0 ? view.mirrored(false, true) : view.copy();
    } catch (const std::exception&) {
        return {};
    }
}

} // namespace

void InstallPictureServices()
{
    CCtrlImgList::SetDefaultDecoder(Decode);
    CCtrlCanvas::SetDefaultDecoder(Decode);
}
