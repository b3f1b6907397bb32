/*
 * Turns a media path, a crop and a position into a cached image and paints it. SetMedia rebuilds
 * at once, while SetPosition and a paint at a changed size start a single-shot timer whose handler
 * rebuilds. RebuildPoster keeps its loader between calls and opens the media again after SetMedia
 * or a size change; a new position just renders another frame.
 */
#include "render/MediaView.h"

#include <QPainter>

namespace {

constexpr int kRebuildDelayMs = 100;

QColor FromColorRef(std::uint32_t c)
{
    // The lowest byte is red: 0x00102030 gives red 48, green 32 and blue 16.
    return QColor(static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF), static_cast<int>((c >> 16) & 0xFF));
}

} // namespace

CWndMediaView::CWndMediaView(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("CWndMediaView"));
    // Qt then does not erase the widget first, so paintEvent has to fill the whole area itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_timer.setSingleShot(true);
    m_timer.setInterval(kRebuildDelayMs);
    connect(&m_timer, &QTimer::timeout, this, [this] { OnTimer(); });
}

CWndMediaView::~CWndMediaView() = default;

bool CWndMediaView::Create(std::uint32_t colour, const QString& text, QWidget* parent, const QRect& rect, int id)
{
    m_colour = colour;
    m_text = text;
    setParent(parent);
    setGeometry(rect);
    setProperty("controlId", id);
    // Changing the parent hides a QWidget, so it has to be shown again.
    show();
    return true;
}

void CWndMediaView::SetMedia(const QString& path, double left, double top, double right, double bottom,
                             int orientation, int fitMode)
{
    m_path = path;
    m_crop[0] = left;
    m_crop[1] = top;
    m_crop[2] = right;
    m_crop[3] = bottom;
    m_orientation = orientation;
    m_fitMode = fitMode;
    m_mediaChanged = true;
    m_position = 0.0;
    // A rebuild still waiting from SetPosition would only repeat the one done here.
    m_timer.stop();
    if (RebuildPoster())
        update();
}

void CWndMediaView::SetPosition(double position)
{
    m_position = position;
    // Starting a running timer begins its wait anew, so only the last position of a quick series
    // is rendered.
    m_timer.start();
}

void CWndMediaView::OnTimer()
{
    m_timer.stop();
    if (RebuildPoster())
        update();
}

bool CWndMediaView::RebuildPoster()
{
    m_poster = QImage();
    const QSize client = size();
    if (client.isEmpty())
        return false;
    // A loader gets its size when it is made, so a new widget size needs a new one. That one has
    // nothing loaded yet, hence m_mediaChanged is set below.
    if (client != m_loaderSize)
        m_loader.reset();
    if (!m_loader) {
        m_loader = std::make_unique<CPosterLoader>(client.width(), client.height(), 1.0);
        m_loaderSize = client;
        m_mediaChanged = true;
    }
    if (m_mediaChanged) {
        m_mediaChanged = false;
        if (!m_path.isEmpty() && !m_loader->Load(m_path, m_crop[0], m_crop[1], m_crop[2], m_crop[3], m_orientation,
                                                 m_fitMode, 0, 0))
            return false;
    } else if (m_loader->IsLoaded()) {
        if (!m_loader->SetCrop(m_crop[0], m_crop[1], m_crop[2], m_crop[3]) ||
            !m_loader->SetOrientation(m_orientation) || !m_loader->SetFitMode(m_fitMode))
            return false;
    }
    if (const auto poster = m_loader->GetPoster(m_position)) {
        // The image owns its pixels, so the poster can go at the end of this block.
        QImage image(poster->GetWidth(), poster->GetHeight(), QImage::Format_ARGB32_Premultiplied);
        for (int y = 0; y < image.height(); ++y)
            std::copy_n(poster->GetLine(y), 4 * image.width(), image.scanLine(y));
        m_poster = image;
    }
    return true;
}

void CWndMediaView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QColor background = FromColorRef(m_colour);
    painter.fillRect(rect(), background);
    if (!m_poster.isNull()) {
        // A poster 150 wide in a widget 200 wide starts at x = 25.
        painter.drawImage(QPoint((width() - m_poster.width()) / 2, (height() - m_poster.height()) / 2), m_poster);
        // A new size gets its own poster once the resizing settles.
        if (size() != m_loaderSize)
            m_timer.start();
        return;
    }
    painter.setPen(FromColorRef(m_colour ^ 0xFFFFFFu));
    painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, m_text);
}
