#include "dialogs/ProjTmplThumbCache.h"

#include "controls/CtrlImgList.h"
#include "core/ClipShow.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QImageReader>
#include <QPainter>

namespace {

constexpr int kCapacity = 2000;
constexpr int kThumbSide = 96;

} // namespace

CProjTmplThumbCache::CProjTmplThumbCache()
    : CExtThumbCache(kCapacity, kThumbSide, kThumbSide)
{
}

std::optional<std::uint32_t> CProjTmplThumbCache::MakeKey(const QString& path)
{
    const QByteArray digest = QCryptographicHash::hash(path.toUtf8(), QCryptographicHash::Md5);
    const auto* bytes = reinterpret_cast<const unsigned char*>(digest.constData());
    return std::uint32_t(bytes[0]) | std::uint32_t(bytes[1]) << 8 | std::uint32_t(bytes[2]) << 16 |
           std::uint32_t(bytes[3]) << 24;
}

QImage CProjTmplThumbCache::MakeThumb(const QString& path)
{
    QByteArray bytes;
    CProjTmpl* clipShow = m_template.load();
    if (!clipShow || !clipShow->LoadEntry(path, bytes))
        return CExtThumbCache::MakeThumb(path);
    if (bytes.isEmpty())
        return {};
    // Decoded at about the thumbnail's size (JPEG scales while it decodes).
    QBuffer buffer(&bytes);
    QImageReader reader(&buffer);
    const QSize full = reader.size();
    if (full.isValid() && reader.format() == "jpeg")
        reader.setScaledSize(full.scaled(GetWidth(), GetHeight(), Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
    CDecodeBudget::Hold memory(DecodeBudget());
    const QSize decoded = reader.scaledSize().isValid() ? reader.scaledSize() : full;
    if (decoded.isValid())
        memory.Admit(decoded.width(), decoded.height());
    const QImage picture = reader.read();
    if (picture.isNull())
        return {};
    QImage thumb(GetWidth(), GetHeight(), QImage::Format_RGB32);
    thumb.fill(Qt::white);
    QPainter painter(&thumb);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(CCtrlImgList::FitRect(picture.size(), thumb.size()), picture);
    return thumb;
}
