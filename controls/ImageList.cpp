/*
 * Cuts pictures into images of one fixed size and draws them by index. Create has to succeed
 * before Add takes anything, and calling it again drops the images held so far.
 */
#include "controls/ImageList.h"

#include <QPainter>

bool CImageList::Create(int width, int height)
{
    m_images.clear();
    if (width <= 0 || height <= 0) {
        m_size = QSize();
        return false;
    }
    m_size = QSize(width, height);
    return true;
}

int CImageList::Add(const QImage& picture)
{
    if (!IsCreated() || picture.isNull())
        return -1;
    const int first = GetImageCount();
    const QImage source = picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // A picture 40 wide with images 16 wide gives slices at 0, 16 and 32, the last with 8 filled
    // columns; rows below the image height are cut off.
    for (int x = 0; x < source.width(); x += m_size.width()) {
        QImage image(m_size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter p(&image);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.drawImage(QPoint(0, 0), source, QRect(x, 0, m_size.width(), m_size.height()));
        p.end();
        m_images.push_back(std::move(image));
    }
    return first;
}

QImage CImageList::Image(int index) const
{
    if (index < 0 || index >= GetImageCount())
        return {};
    return m_images[static_cast<std::size_t>(index)];
}

bool CImageList::Draw(QPainter& painter, int index, QPoint at) const
{
    if (index < 0 || index >= GetImageCount())
        return false;
    painter.drawImage(at, m_images[static_cast<std::size_t>(index)]);
    return true;
}
