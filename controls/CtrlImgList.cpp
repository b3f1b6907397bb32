/*
 * Decodes picture files into thumbnails of one fixed size and remembers which image index belongs
 * to which path. AddFile looks in the hash first; on a miss DecodeThumb runs the list's own
 * decoder, the shared default or Qt's reader, Fit centres the result over the background, and the
 * base list's Add supplies the index to store. Create has to come first, since it sets the size
 * that the thumbnails are drawn at.
 */
#include "controls/CtrlImgList.h"

#include <QImageReader>
#include <QPainter>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <mutex>

namespace {

// Built on first use and empty until SetDefaultDecoder fills it; an empty one makes DecodeThumb
// fall back to ReadWithQt.
CCtrlImgList::Decoder& DefaultDecoder()
{
    static CCtrlImgList::Decoder decoder;
    return decoder;
}

} // namespace

CCtrlImgList::CCtrlImgList() = default;

CCtrlImgList::CCtrlImgList(Decoder decoder) : m_decoder(std::move(decoder)) {}

void CCtrlImgList::SetDefaultDecoder(Decoder decoder)
{
    DefaultDecoder() = std::move(decoder);
}

QImage CCtrlImgList::ReadWithQt(const QString& path, QSize size, bool autoTransform)
{
    QImageReader reader(path);
    reader.setAutoTransform(autoTransform);
    // A picture stored top-down may report its height negative; a size not known is -1 x -1.
    const QSize told = reader.size();
    const QSize full = told.width() > 0 ? QSize(told.width(), std::abs(told.height())) : QSize();
    // Asks the reader to shrink while decoding. A 5000 x 10 picture in a 32 x 32 box would scale
    // to 32 x 0, so each side is kept at 1 or more.
    if (!full.isEmpty() && (full.width() > size.width() || full.height() > size.height()))
        reader.setScaledSize(full.scaled(size, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
    // What the file tells may be less than it holds (a GIF tells its first frame, not its
    // screen): the read takes no more than the size told needs, or a small picture's worth.
    // Qt's limit is one for the whole process: it is set for this read alone, one read at a time.
    static std::mutex reading;
    const std::lock_guard<std::mutex> hold(reading);
    const int before = QImageReader::allocationLimit();
    // Four bytes a pixel, in whole megabytes plus one: 4000 x 3000 gives 45 + 1 = 46. An unknown
    // size gives 1, which the clamp raises to the minimum.
    const qint64 toldMegabytes = (qint64(full.width()) * full.height() * 4 >> 20) + 1;
    int limit = int(std::clamp<qint64>(toldMegabytes, kUnknownSizeMegabytes, INT_MAX));
    // Qt takes a limit of 0 as no limit, so only a positive earlier limit can lower this one.
    if (before > 0)
        limit = std::min(limit, before);
    QImageReader::setAllocationLimit(limit);
    QImage picture = reader.read();
    QImageReader::setAllocationLimit(before);
    // Still needed after setScaledSize, because rotation is applied afterwards: a 400 x 200 file
    // scaled to a 100 x 50 box and turned upright comes out 50 x 100.
    if (picture.width() > size.width() || picture.height() > size.height())
        picture = picture.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return picture;
}

bool CCtrlImgList::Create(int width, int height, QRgb background)
{
    m_width = width;
    m_height = height;
    m_background = background;
    // The stored indexes belong to the old images and would point at wrong ones in the new list.
    m_indexByPath.clear();
    return CImageList::Create(width, height);
}

// For 400 x 300 in 100 x 100 the smaller ratio, 0.25, gives 100 x 75 at (0, 12). Small pictures
// are enlarged the same way.
QRect CCtrlImgList::FitRect(QSize picture, QSize box)
{
    if (picture.isEmpty() || box.isEmpty())
        return {};
    const double s = std::min(double(box.height()) / picture.height(), double(box.width()) / picture.width());
    const int w = std::max(1, int(picture.width() * s));
    const int h = std::max(1, int(picture.height() * s));
    return QRect((box.width() - w) / 2, (box.height() - h) / 2, w, h);
}

QImage CCtrlImgList::Fit(const QImage& picture, QSize box, QRgb background)
{
    if (picture.isNull() || box.isEmpty())
        return {};
    QImage thumb(box, QImage::Format_ARGB32_Premultiplied);
    thumb.fill(QColor::fromRgb(background));
    QPainter p(&thumb);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(FitRect(picture.size(), box), picture);
    return thumb;
}

QImage CCtrlImgList::DecodeThumb(const QString& path) const
{
    const QSize box(m_width, m_height);
    const Decoder& decode = m_decoder ? m_decoder : DefaultDecoder();
    if (box.isEmpty())
        return {};
    return Fit(decode ? decode(path, box) : ReadWithQt(path, box), box, m_background);
}

int CCtrlImgList::Find(const QString& path) const
{
    return m_indexByPath.value(path, -1);
}

// Doesn't look the path up first: a second call for it adds another image and moves the path to
// the new index.
int CCtrlImgList::AddThumb(const QString& path, const QImage& picture)
{
    if (!IsCreated() || picture.isNull())
        return -1;
    const QSize box(m_width, m_height);
    const int index = Add(picture.size() == box ? picture : Fit(picture, box, m_background));
    if (index >= 0)
        m_indexByPath.insert(path, index);
    return index;
}

int CCtrlImgList::AddFile(const QString& path)
{
    if (const auto it = m_indexByPath.constFind(path); it != m_indexByPath.constEnd())
        return *it;
    if (!IsCreated())
        return -1;
    const QImage thumb = DecodeThumb(path);
    if (thumb.isNull())
        return -1;
    const int index = Add(thumb);
    if (index >= 0)
        m_indexByPath.insert(path, index);
    return index;
}
