/*
 * Paints a picture or poster frame fitted to its window and, in the derived view, edits a crop
 * rectangle over it. LoadPicture and SetOrientation fit at once when the window has an area,
 * through Refit and the virtual FitToRect; a paint that finds the picture fitted to another size
 * draws it as it is and starts the timer, which re-fits. The crop view adds a brightened copy and
 * carries its rectangle over to the new pixel size. The rectangle is kept in pixels of
 * m_reference, but m_fractions counts while m_exact holds; mouse changes end that through
 * RectChanged.
 */
#include "editors/CtrlPicView.h"

#include "media/AnyDecoder.h"
#include "media/ClipPlacement.h"
#include "media/ImageFilters.h"
#include "render/PosterLoader.h"
#include "util/WaitCursor.h"

#include <QMouseEvent>
#include <QPainter>
#include <QTransform>

#include <algorithm>

namespace {

constexpr int kRefitDelayMs = 100;

// Copies row by row, as the two bitmaps may pad their lines differently, and sets the top byte
// Format_RGB32 expects: 0x00102030 becomes 0xFF102030.
QImage ToImage(const PLBmp& bmp)
{
    QImage image(bmp.GetWidth(), bmp.GetHeight(), QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        const auto* src = reinterpret_cast<const std::uint32_t*>(bmp.GetLine(y));
        auto* dst = reinterpret_cast<std::uint32_t*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            dst[x] = src[x] | 0xFF000000u;
    }
    return image;
}

} // namespace

// ---- picture view ----

CCtrlPicView::CCtrlPicView(QWidget* parent, const QString& text, bool keepAspect)
    : QWidget(parent)
    , m_text(text)
    , m_keepAspect(keepAspect)
{
    setObjectName(QStringLiteral("CCtrlPicView"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_timer.setSingleShot(true);
    m_timer.setInterval(kRefitDelayMs);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        if (Refit())
            update();
    });
}

CCtrlPicView::~CCtrlPicView() = default;

void CCtrlPicView::SetText(const QString& text)
{
    m_text = text;
    update();
}

void CCtrlPicView::SetBkColor(std::uint32_t colour)
{
    m_background = colour & 0xFFFFFFu;
    update();
}

void CCtrlPicView::SetOrientation(int quarterTurns, bool mirrored)
{
    // Keeps the turn in 0 to 3, also for negative values: 5 becomes 1 and -1 becomes 3.
    quarterTurns &= 3;
    if (quarterTurns == m_quarterTurns && mirrored == m_mirrored)
        return;
    m_quarterTurns = quarterTurns;
    m_mirrored = mirrored;
    // An invalid size never equals the window's, so the view counts as not fitted until FitToRect
    // succeeds.
    m_fitted = QSize();
    if (!m_path.isEmpty() && !size().isEmpty())
        Refit();
    update();
}

void CCtrlPicView::SetShowText(bool show)
{
    m_showText = show;
    update();
}

QColor CCtrlPicView::BkColor() const
{
    // Red is in the lowest byte: 0x000080FF gives red 255, green 128, blue 0.
    return QColor(static_cast<int>(m_background & 0xFF), static_cast<int>((m_background >> 8) & 0xFF),
                  static_cast<int>((m_background >> 16) & 0xFF));
}

// Drops the old picture first, so a failure leaves the view empty. m_path is set before the fit
// because FitToRect reads it, and is cleared again when the fit fails. The poster position is a
// fraction of the duration: a 4 s video gets 0.25, a 0.5 s one 0.
int CCtrlPicView::LoadPicture(const QString& path)
{
    CWaitCursor wait;
    m_timer.stop();
    m_picture = QImage();
    m_fitted = QSize();
    m_pictureSize = QSize();
    m_path = path;
    if (path.isEmpty()) {
        update();
        return 1;
    }
    const auto info = PLAnyDecoder::GetInfo(path);
    if (!info || info->GetWidth() <= 0 || info->GetHeight() <= 0) {
        m_path.clear();
        update();
        return 0;
    }
    m_pictureSize = QSize(info->GetWidth(), info->GetHeight());
    // A video shows its frame at 1 s (its first frame when shorter).
    m_posterPosition = info->m_duration >= 1.0 ? 1.0 / info->m_duration : 0.0;
    if (!size().isEmpty() && !Refit()) {
        m_path.clear();
        m_pictureSize = QSize();
        update();
        return 0;
    }
    update();
    return 1;
}

bool CCtrlPicView::FitToRect(const QRect& rect)
{
    // For an odd quarter turn the sides are swapped twice: a 1920x1080 file is fitted as
    // 1080x1920, and if that gives 225x400, the loader is asked for 400x225, which the rotation
    // turns into 225x400.
    const bool turned = m_quarterTurns & 1;
    const QSize shown = turned ? m_pictureSize.transposed() : m_pictureSize;
    int fw = 0;
    int fh = 0;
    cropgeom::FitSize(shown.width(), shown.height(), rect.width(), rect.height(), m_keepAspect, &fw, &fh);
    if (m_path.isEmpty() || fw <= 0 || fh <= 0)
        return false;
    // Decoded as the file holds it, at the size it takes once turned.
    CPosterLoader loader(turned ? fh : fw, turned ? fw : fh, 1.0);
    if (!loader.Load(m_path, 0.0, 0.0, 1.0, 1.0, 0, kFitStretch, 0, 0))
        return false;
    const auto poster = loader.GetPoster(m_posterPosition);
    if (!poster)
        return false;
    QImage picture = ToImage(*poster);
    // Mirroring comes before turning; swapped, the two would give a picture 180 degrees off at an
    // odd quarter turn.
    if (m_mirrored)
        picture = picture.mirrored(true, false);
    if (m_quarterTurns != 0)
        picture = picture.transformed(QTransform().rotate(90.0 * m_quarterTurns));
    // Set only once everything worked, so a failed re-fit keeps the earlier picture. m_fitted is
    // the size of the window, not of the picture, because paints compare it with size().
    m_picture = picture;
    m_fitted = rect.size();
    return true;
}

bool CCtrlPicView::Refit()
{
    m_timer.stop();
    if (rect().isEmpty())
        return false;
    return FitToRect(rect());
}

void CCtrlPicView::StartRefitTimer()
{
    // Every paint at a new size starts the wait again: a run of resizes re-fits once, after
    // the last.
    m_timer.start();
}

QPoint CCtrlPicView::PictureOrigin() const
{
    // Negative when the window has shrunk below a picture not yet re-fitted: 500 wide with a 600
    // wide picture gives x = -50.
    return QPoint((width() - m_picture.width()) / 2, (height() - m_picture.height()) / 2);
}

void CCtrlPicView::DrawText(QPainter& p)
{
    if (!m_showText || m_text.isEmpty())
        return;
    const std::uint32_t inverse = m_background ^ 0xFFFFFFu;
    p.setPen(QColor(static_cast<int>(inverse & 0xFF), static_cast<int>((inverse >> 8) & 0xFF),
                    static_cast<int>((inverse >> 16) & 0xFF)));
    p.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, m_text);
}

void CCtrlPicView::DrawPicture(QPainter& p)
{
    p.fillRect(rect(), BkColor());
    if (m_picture.isNull()) {
        DrawText(p);
        return;
    }
    p.drawImage(PictureOrigin(), m_picture);
    if (size() != m_fitted)
        StartRefitTimer();
}

void CCtrlPicView::paintEvent(QPaintEvent*)
{
    // One off-screen picture per paint, copied in one block.
    QImage buffer(size(), QImage::Format_RGB32);
    {
        QPainter p(&buffer);
        DrawPicture(p);
    }
    QPainter(this).drawImage(0, 0, buffer);
}

// ---- crop view ----

CCtrlPicViewCrop::CCtrlPicViewCrop(QWidget* parent, const QString& text, bool keepAspect)
    : CCtrlPicView(parent, text, keepAspect)
{
    setMouseTracking(true);
}

bool CCtrlPicViewCrop::FitToRect(const QRect& rect)
{
    if (!CCtrlPicView::FitToRect(rect))
        return false;
    PLAnyBmp source;
    source.Create(m_picture.width(), m_picture.height(), 32, false);
    for (int y = 0; y < m_picture.height(); ++y)
        std::copy_n(m_picture.constScanLine(y), 4 * m_picture.width(), source.GetLine(y));
    PLAnyBmp bright;
    PLFilterLight(kBrighten).Apply(source, bright);
    m_bright = ToImage(bright);
    Reexpress();
    return true;
}

// Moves the rectangle to the current picture size by way of fractions: 100 to 300 across a 400
// wide picture becomes 200 to 600 at 800. While m_exact holds, the fractions are used as set.
// LoadPicture leaves m_crop and m_reference alone, so a crop carries over to the next file.
void CCtrlPicViewCrop::Reexpress()
{
    if (m_picture.isNull())
        return;
    if (!m_exact && !m_reference.isEmpty())
        m_fractions = cropgeom::ToFractions(m_crop, m_reference.width(), m_reference.height());
    m_crop = cropgeom::FromFractions(m_fractions, m_picture.width(), m_picture.height());
    m_reference = m_picture.size();
    update();
}

// From here on m_crop counts and m_fractions is stale. m_exact is cleared before the signal so
// that a slot calling GetCrop gets the new rectangle. SetAspect emits through here as well;
// SetCrop does not.
void CCtrlPicViewCrop::RectChanged()
{
    m_exact = false;
    update();
    emit CropChanged();
}

void CCtrlPicViewCrop::GetCrop(double* cx, double* cy, double* width, double* height) const
{
    const cropgeom::Fractions f = m_exact || m_reference.isEmpty()
                                      ? m_fractions
                                      : cropgeom::ToFractions(m_crop, m_reference.width(), m_reference.height());
    *cx = f.cx;
    *cy = f.cy;
    *width = f.width;
    *height = f.height;
}

void CCtrlPicViewCrop::SetCrop(double cx, double cy, double width, double height)
{
    m_fractions = cropgeom::Fractions{cx, cy, width, height};
    m_exact = true;
    // Without a picture there are no pixels to express the crop in; the empty m_reference makes
    // GetCrop return the fractions, and the next fit places them.
    if (m_picture.isNull()) {
        m_reference = QSize();
        m_crop = {};
    } else {
        m_crop = cropgeom::FromFractions(m_fractions, m_picture.width(), m_picture.height());
        m_reference = m_picture.size();
    }
    update();
}

void CCtrlPicViewCrop::SetAspect(double aspect)
{
    if (!(aspect > 0.0)) {
        m_aspect = 0.0;
        return;
    }
    m_aspect = aspect;
    if (m_reference.isEmpty())
        return; // no rectangle to shrink yet
    m_crop = cropgeom::ShrinkToAspect(m_crop, aspect);
    RectChanged();
}

QRect CCtrlPicViewCrop::CropRectInWindow() const
{
    const QPoint o = PictureOrigin();
    return QRect(o.x() + m_crop.left, o.y() + m_crop.top, m_crop.Width(), m_crop.Height());
}

void CCtrlPicViewCrop::paintEvent(QPaintEvent*)
{
    QImage buffer(size(), QImage::Format_RGB32);
    {
        QPainter p(&buffer);
        // With a stale fit DrawPicture shows the plain picture and starts the timer; HitTest
        // ignores the mouse on the same condition.
        if (m_picture.isNull() || size() != FittedSize()) {
            DrawPicture(p);
        } else {
            p.fillRect(rect(), BkColor());
            const QPoint o = PictureOrigin();
            const bool whole = m_crop == cropgeom::Rect{0, 0, m_picture.width(), m_picture.height()};
            if (whole) {
                p.drawImage(o, m_picture);
            } else {
                p.drawImage(o, m_bright);
                const QRect inside(m_crop.left, m_crop.top, m_crop.Width(), m_crop.Height());
                p.drawImage(o + inside.topLeft(), m_picture, inside);
            }
            // The frame and the handles invert what lies under them.
            const QRect r = CropRectInWindow();
            if (r.width() > 0 && r.height() > 0) {
                p.setCompositionMode(QPainter::RasterOp_NotDestination);
                const QBrush any(Qt::black);
                p.fillRect(QRect(r.left(), r.top(), r.width(), 1), any);
                // Inverting a pixel twice restores it, so the edges must not overlap: at height 1
                // top and bottom are the same row, and the side columns leave out both corners.
                if (r.height() > 1)
                    p.fillRect(QRect(r.left(), r.bottom(), r.width(), 1), any);
                if (r.height() > 2) {
                    p.fillRect(QRect(r.left(), r.top() + 1, 1, r.height() - 2), any);
                    if (r.width() > 1)
                        p.fillRect(QRect(r.right(), r.top() + 1, 1, r.height() - 2), any);
                }
                // right and bottom lie one past the frame, unlike QRect::right(). Each handle sits
                // just inside the frame: with right 100 and s 10 it covers 89 to 98, next to the
                // frame's column 99.
                const int s = cropgeom::kHandleSize;
                const int right = r.left() + r.width();
                const int bottom = r.top() + r.height();
                const QPoint handles[4] = {QPoint(r.left() + 1, r.top() + 1), QPoint(right - s - 1, r.top() + 1),
                                           QPoint(right - s - 1, bottom - s - 1), QPoint(r.left() + 1, bottom - s - 1)};
                for (const QPoint& h : handles)
                    p.fillRect(QRect(h, QSize(s, s)), any);
            }
        }
    }
    QPainter(this).drawImage(0, 0, buffer);
}

void CCtrlPicViewCrop::resizeEvent(QResizeEvent* event)
{
    CCtrlPicView::resizeEvent(event);
    if (width() > 0 && height() > 0)
        Reexpress();
}

// The callers read -1 as outside, 0 as inside the rectangle and more as a handle, so a missing or
// stale picture counts as outside.
int CCtrlPicViewCrop::HitTest(const QPoint& point) const
{
    if (m_picture.isNull() || size() != FittedSize())
        return -1;
    const QPoint o = PictureOrigin();
    return cropgeom::HitTest(m_crop, point.x() - o.x(), point.y() - o.y());
}

void CCtrlPicViewCrop::SetHandleCursor(int handle)
{
    switch (handle) {
    case 0: setCursor(Qt::PointingHandCursor); break;
    case 1:
    case 3: setCursor(Qt::SizeFDiagCursor); break;
    case 2:
    case 4: setCursor(Qt::SizeBDiagCursor); break;
    default: unsetCursor(); break;
    }
}

void CCtrlPicViewCrop::MoveRect(const QPoint& by)
{
    m_crop = cropgeom::MoveBy(m_crop, by.x(), by.y(), m_picture.width(), m_picture.height());
    RectChanged();
}

void CCtrlPicViewCrop::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        CCtrlPicView::mousePressEvent(event);
        return;
    }
    const QPoint point = event->position().toPoint();
    m_state = StateIdle;
    m_handle = 0;
    const int hit = HitTest(point);
    // A miss leaves the state idle, so the moves that follow only change the cursor.
    if (hit >= 0) {
        m_state = hit > 0 ? StateResizing : StateMoving;
        m_handle = hit;
        SetHandleCursor(hit);
    }
    m_press = m_last = point;
}

void CCtrlPicViewCrop::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint point = event->position().toPoint();
    QPoint d = point - m_last;
    const int state = m_state & ~StateMoved;
    if (state == StateIdle) {
        SetHandleCursor(HitTest(point));
        return;
    }
    if (!d.isNull())
        m_state |= StateMoved;
    if (state == StateResizing) {
        int dx = d.x();
        int dy = d.y();
        m_crop = cropgeom::DragHandle(m_crop, m_handle, &dx, &dy, m_aspect, m_minWidth, m_minHeight,
                                      m_picture.width(), m_picture.height());
        // DragHandle can change dx and dy, and m_last advances by what comes back. If 10 of 30
        // pixels were applied, the next move still sees the other 20, so the handle waits until
        // the pointer has come back to it.
        d = QPoint(dx, dy);
        RectChanged();
    } else if (state == StateMoving) {
        MoveRect(d);
    }
    m_last += d;
}

void CCtrlPicViewCrop::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        CCtrlPicView::mouseReleaseEvent(event);
        return;
    }
    // Applies the distance left since the last move event. A press without movement skips this,
    // and a resize gets no final step.
    if ((m_state & ~StateMoved) == StateMoving && (m_state & StateMoved))
        MoveRect(event->position().toPoint() - m_last);
    m_state = StateIdle;
    SetHandleCursor(HitTest(event->position().toPoint()));
}
