#include "dialogs/ProjTmplThumbCache.h"

#include "core/ClipShow.h"

#include <QCryptographicHash>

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
    // Read by the program's own decoders, as the slides will be.
    return MakeThumbFromData(path, bytes);
}
