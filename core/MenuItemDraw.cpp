/*
 * Prepares and paints the items of a menu page: picture, frame and label. LoadPicture keeps two
 * bitmaps, one fitted to the item's rectangle at scale 1 and one resized from it for the drawing
 * scale, and IsPictureCurrent tells whether either has to be made again. Draw loads nothing
 * itself: it takes its positions from ComputeMenuItemGeometry, which reads the size of the fitted
 * bitmap, so LoadPicture should run first with the same scales. Sizes are rounded through
 * ScaleMenuDraw throughout, because the scaled bitmap is recognised by comparing its size exactly.
 */
#include "core/MenuItemDraw.h"

#include "core/ProjMenu.h"
#include "media/AnyDecoder.h"
#include "media/ImageFilters.h"
#include "platform/LangPack.h"
#include "util/Settings.h"

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// A bitmap without alpha leaves its alpha bytes unset: it is drawn opaque.
QImage ViewOf(const PLAnyBmp& bmp)
{
    // The image only wraps the bitmap's memory, so the bitmap must outlive it.
    return QImage(bmp.GetLine(0), bmp.GetWidth(), bmp.GetHeight(), bmp.GetStride(),
                  bmp.HasAlpha() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
}

// Resizes the bitmap to the size; a copy when the size is the same. The resize filter keeps
// the target's alpha as it was made, so a bitmap with alpha (premultiplied here) is resized
// with its alpha.
std::unique_ptr<PLAnyBmp> ResizedCopy(const PLAnyBmp& src, const QSize& size)
{
    auto out = std::make_unique<PLAnyBmp>();
    if (src.GetWidth() == size.width() && src.GetHeight() == size.height()) {
        out->CopyFrom(src);
    } else if (src.HasAlpha()) {
        const QImage resized = ViewOf(src)
                                   .scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                                   .convertToFormat(QImage::Format_ARGB32_Premultiplied);
        out->Create(resized.width(), resized.height(), 32, true);
        // Rows are copied one at a time because the two strides may differ.
        for (int y = 0; y < resized.height(); ++y)
            std::memcpy(out->GetLine(y), resized.constScanLine(y), static_cast<std::size_t>(resized.width()) * 4);
    } else {
        PLFilterResize2(size.width(), size.height(), false, 0).Apply(src, *out);
    }
    return out;
}

// A 32-bit bitmap of the image's pixels (premultiplied when it has alpha).
std::unique_ptr<PLAnyBmp> BitmapOf(const QImage& image, bool alpha)
{
    // The image must already be in a 32-bit format: four bytes are copied for each pixel.
    auto bmp = std::make_unique<PLAnyBmp>();
    bmp->Create(image.width(), image.height(), 32, alpha);
    for (int y = 0; y < image.height(); ++y)
        std::memcpy(bmp->GetLine(y), image.constScanLine(y), static_cast<std::size_t>(image.width()) * 4);
    return bmp;
}

// A picture of the language pack, fitted into the box; null when missing or empty.
std::unique_ptr<PLAnyBmp> BuiltinPicture(int number, const QSize& box)
{
    const QImage image =
        platform::LangPack::Instance().Picture(number).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return nullptr;
    const QSize fitted = FitMenuPicture(image.width(), image.height(), box.width(), box.height());
    if (fitted.isEmpty())
        return nullptr;
    return ResizedCopy(*BitmapOf(image, true), fitted);
}

// The size to decode at for a box: the file's part the view shows fills the box.
QSize RequestedSize(const QSize& box, const CMenuPictureView& view)
{
    constexpr int kLargest = 4096;
    // The crop comes before the turn, so with an odd number of quarter turns the file's width ends
    // up along the box's height. A 300 x 200 box then asks for 200 x 300.
    const QSize shown = view.quarterTurns & 1 ? box.transposed() : box;
    // A side of 200 that shows half of the file asks for 400. A side of 100 showing 0.01 would
    // need 10000 and is held at 4096. Fractions outside 0 to 1, and 1 itself, leave the side as it
    // is.
    const auto widen = [](int side, double fraction) {
        return fraction > 0.0 && fraction < 1.0 ? static_cast<int>(std::min(side / fraction, double(kLargest))) : side;
    };
    return {widen(shown.width(), view.cropWidth), widen(shown.height(), view.cropHeight)};
}

// The decoded picture as the view shows it: the part it crops (as a slide crops its file),
// mirrored, then turned. Null when the part is empty.
std::unique_ptr<PLAnyBmp> AsViewed(std::unique_ptr<PLAnyBmp> picture, const CMenuPictureView& view)
{
    if (view == CMenuPictureView())
        return picture;
    const int w = picture->GetWidth();
    const int h = picture->GetHeight();
    // Converting a non-finite or huge double to int is undefined, so such values become 0 or are
    // clamped; the limit also keeps the sums below from overflowing.
    const auto pixels = [](double v) { return std::isfinite(v) ? static_cast<int>(std::clamp(v, -1e6, 1e6)) : 0; };
    const int cw = pixels(w * view.cropWidth);
    const int ch = pixels(h * view.cropHeight);
    // The crop offsets run from the picture's centre to the part's centre, as fractions of the
    // picture's size. With w 800, cropWidth 0.5 and cropX 0.25, the part is 400 wide and starts at
    // 400 + 200 - 200 = 400. Whatever lies outside the picture is cut off.
    const QRect part = QRect(w / 2 + pixels(w * view.cropX) - cw / 2, h / 2 + pixels(h * view.cropY) - ch / 2, cw, ch)
                           .intersected(QRect(0, 0, w, h));
    if (part.isEmpty())
        return nullptr;
    QImage shown = ViewOf(*picture).copy(part).mirrored(view.mirrorLeftRight, view.mirrorTopBottom);
    if (view.quarterTurns & 3)
        shown = shown.transformed(QTransform().rotate(90.0 * (view.quarterTurns & 3)));
    const bool alpha = picture->HasAlpha();
    // Turning may change the pixel format, so it is set again before BitmapOf copies the raw rows.
    return BitmapOf(shown.convertToFormat(alpha ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32), alpha);
}

std::unique_ptr<PLAnyBmp> DecodePicture(const QString& path, const QSize& box)
{
    // Anything derived from std::exception, a failed allocation included, becomes null, which
    // LoadPicture answers with a built-in picture.
    try {
        PLAnyDecoder decoder;
        decoder.SetRequestedSize(box.width(), box.height());
        auto decoded = std::make_unique<PLAnyBmp>();
        decoder.MakeBmpFromFile(path, *decoded, 32);
        // Pictures come with straight alpha; the item is drawn premultiplied.
        if (decoded->HasAlpha())
            for (int y = 0; y < decoded->GetHeight(); ++y)
                PLPremultiplyRow(decoded->GetLine(y), decoded->GetWidth());
        return decoded;
    } catch (const std::exception&) {
        return nullptr;
    }
}

// Red is in the lowest byte: 0x336699 gives red 0x99, green 0x66 and blue 0x33. The top byte is
// ignored.
QColor ColorOf(std::uint32_t colorref)
{
    return QColor(static_cast<int>(colorref & 0xFF), static_cast<int>((colorref >> 8) & 0xFF),
                  static_cast<int>((colorref >> 16) & 0xFF));
}

} // namespace

// The largest size that keeps the proportions inside the box; small pictures are enlarged too.
// With AspRatio 1 the width counts as three quarters: 800 x 600 in a 300 x 300 box gives 300 x 225
// normally and 300 x 300 with the setting. Fractions are dropped, so a 1000 x 1 picture in a 100 x
// 100 box gets height 0; callers must check for an empty result.
QSize FitMenuPicture(int pw, int ph, int w, int h)
{
    if (pw <= 0 || ph <= 0 || w <= 0 || h <= 0)
        return {};
    const double counted = GetSettingInt(QStringLiteral("AspRatio"), 0) == 1 ? pw * 3.0 / 4.0 : pw;
    const double scale = std::min(static_cast<double>(h) / ph, w / counted);
    return {static_cast<int>(counted * scale), static_cast<int>(ph * scale)};
}

int ScaleMenuDraw(int value, double scale)
{
    // Halves go up for values that are not negative: 5 at 0.5 gives 3.
    return static_cast<int>(value * scale + 0.5);
}

MenuItemGeometry ComputeMenuItemGeometry(const CProjMenuPageItem& item, double scaleX, double scaleY)
{
    MenuItemGeometry geometry;
    const MenuRect rect = item.GetRect();
    // The edges are scaled, not the width, so items that share an edge still meet. Edges 1 and 4
    // at 0.5 become 1 and 2, a width of 1, while the width 3 alone would round to 2.
    const int left = ScaleMenuDraw(rect.left, scaleX);
    const int top = ScaleMenuDraw(rect.top, scaleY);
    geometry.item = QRect(QPoint(left, top),
                          QSize(ScaleMenuDraw(rect.right, scaleX) - left, ScaleMenuDraw(rect.bottom, scaleY) - top));
    geometry.visible = !(item.GetKind() == MenuItemLink && item.GetLinkIndex() < 0);
    const PLAnyBmp* cached = item.GetCachedPicture();
    if (item.HasPicture() && cached) {
        const int w = ScaleMenuDraw(cached->GetWidth(), scaleX);
        const int h = ScaleMenuDraw(cached->GetHeight(), scaleY);
        // Half of the spare width, scaled, centres the picture: a 60 wide bitmap in a 100 wide
        // item at scale 2 starts 40 from the left.
        const int x = left + ScaleMenuDraw(rect.Width() - cached->GetWidth(), scaleX / 2);
        const int y = top + ScaleMenuDraw(rect.Height() - cached->GetHeight(), scaleY / 2);
        geometry.picture = QRect(x, y, w, h);
    } else {
        // Without a loaded picture, the frame and the label use the whole item.
        geometry.picture = geometry.item;
    }
    return geometry;
}

// Moves the box by its own width or height to lie beside the picture and aligns the text towards
// it, so a label on the left is right-aligned. The alignment on the other axis is kept, and other
// placements change nothing.
QRect PlaceMenuLabel(const QRect& box, int placement, std::uint32_t& style)
{
    switch (placement) {
    case MenuLabelLeft:
        style = (style & ~SsHorzMask) | SsRight;
        return box.translated(-box.width(), 0);
    case MenuLabelRight:
        style = (style & ~SsHorzMask) | SsLeft;
        return box.translated(box.width(), 0);
    case MenuLabelAbove:
        style = (style & ~SsVertMask) | SsBottom;
        return box.translated(0, -box.height());
    case MenuLabelBelow:
        style = (style & ~SsVertMask) | SsTop;
        return box.translated(0, box.height());
    default:
        return box;
    }
}

bool CProjMenuPageItem::IsPictureCurrent(double scaleX, double scaleY) const
{
    if (!HasPicture())
        return true;
    // A picture that could not be made leaves no bitmap, so it counts as not current and the next
    // LoadPicture tries again.
    if (m_bReload || !m_cached)
        return false;
    if (scaleX == 1.0 && scaleY == 1.0)
        return true;
    const int w = ScaleMenuDraw(m_cached->GetWidth(), scaleX);
    const int h = ScaleMenuDraw(m_cached->GetHeight(), scaleY);
    // A picture scaled down to nothing needs no bitmap.
    if (w <= 0 || h <= 0)
        return true;
    return m_scaled && m_scaled->GetWidth() == w && m_scaled->GetHeight() == h;
}

void CProjMenuPageItem::LoadPicture(double scaleX, double scaleY)
{
    if (IsPictureCurrent(scaleX, scaleY))
        return;
    // A change of scale alone skips this block and reuses the fitted bitmap without decoding the
    // file again.
    if (!m_cached || m_bReload) {
        m_bReload = 0;
        m_cached.reset();
        // The scaled bitmap came from the old picture; if kept, a matching size would make it pass
        // as current.
        m_scaled.reset();
        const QSize box(m_rect.Width(), m_rect.Height());
        if (!m_picture.isEmpty()) {
            if (std::unique_ptr<PLAnyBmp> decoded = DecodePicture(m_picture, RequestedSize(box, m_pictureView))) {
                // A crop that leaves nothing gives no picture at all; the built-in one below
                // stands only for a failed decode.
                decoded = AsViewed(std::move(decoded), m_pictureView);
                const QSize fitted = decoded ? FitMenuPicture(decoded->GetWidth(), decoded->GetHeight(), box.width(),
                                                              box.height())
                                             : QSize();
                if (!fitted.isEmpty())
                    m_cached = ResizedCopy(*decoded, fitted);
            } else {
                m_cached = BuiltinPicture(kMenuBrokenPicture, box);
            }
        } else if (m_builtinPicture != 0) {
            m_cached = BuiltinPicture(kMenuButtonPicture, box);
        }
    }
    if (!m_cached || (scaleX == 1.0 && scaleY == 1.0))
        return;
    const QSize scaled(ScaleMenuDraw(m_cached->GetWidth(), scaleX), ScaleMenuDraw(m_cached->GetHeight(), scaleY));
    if (scaled.isEmpty())
        return;
    m_scaled = ResizedCopy(*m_cached, scaled);
}

void CProjMenuPageItem::Draw(QPainter& painter, double scaleX, double scaleY, int what)
{
    const MenuItemGeometry geometry = ComputeMenuItemGeometry(*this, scaleX, scaleY);
    if (!geometry.visible)
        return;
    const QRect& box = geometry.picture;
    // Bit 1 draws picture and label, 4 the picture alone, 8 the label alone, and 2 the frame.
    if (what & (1 | 4)) {
        const bool hasPicture = HasPicture() && m_cached;
        if (hasPicture) {
            // A bitmap of the exact size is drawn pixel for pixel; otherwise the painter stretches
            // the fitted one.
            if (scaleX == 1.0 && scaleY == 1.0)
                painter.drawImage(box.topLeft(), ViewOf(*m_cached));
            else if (m_scaled && m_scaled->GetWidth() == box.width() && m_scaled->GetHeight() == box.height())
                painter.drawImage(box.topLeft(), ViewOf(*m_scaled));
            else
                painter.drawImage(box, ViewOf(*m_cached));
        }
    }
    // The frame goes under the label, so that it never covers the title.
    if ((what & 2) && m_kind != MenuItemTitle && !box.isEmpty()) {
        const QColor color = ColorOf(m_frameColor);
        QRect frame = box;
        // Up to three nested one-pixel outlines, whatever the scale. A 3 x 3 box is used up after
        // two.
        for (int i = 0; i < 3 && frame.width() > 0 && frame.height() > 0; ++i) {
            painter.fillRect(QRect(frame.left(), frame.top(), frame.width(), 1), color);
            painter.fillRect(QRect(frame.left(), frame.bottom(), frame.width(), 1), color);
            painter.fillRect(QRect(frame.left(), frame.top(), 1, frame.height()), color);
            painter.fillRect(QRect(frame.right(), frame.top(), 1, frame.height()), color);
            frame.adjust(1, 1, -1, -1);
        }
    }
    if (what & (1 | 8)) {
        // A label placed over the picture is left out when the item has a picture, even if its
        // bitmap is not loaded.
        const bool labelShown = !(HasPicture() && m_placement == MenuLabelOver);
        const QString text = labelShown ? ComposeLabelText() : QString();
        if (!text.isEmpty()) {
            // Text and style are changed on a copy, so the item's own label stays as it was.
            CStyledString label(m_label);
            label.SetText(text);
            // Many lines may be higher than an int: the height is scaled in 64 bits.
            const double height = std::floor(double(label.MeasureHeight(&painter, true)) * scaleY + 0.5);
            if (label.FitToRect(0, static_cast<std::int64_t>(height), &painter)) {
                std::uint32_t style = label.GetStyle();
                const QRect textBox = PlaceMenuLabel(box, m_placement, style);
                label.SetStyle(style);
                label.DrawInRect(painter, textBox, true);
            }
        }
    }
}
