/*
 * Makes thumbnails from the entries of a template package, and leaves the work to the base class
 * when no package is set or LoadEntry fails.
 */
#include "dialogs/ProjTmplThumbCache.h"

#include "core/ClipShow.h"

#include <QCryptographicHash>

#include <algorithm>

namespace {

constexpr int kCapacity = 2000;
constexpr int kThumbSide = 96;

} // namespace

CProjTmplThumbCache::CProjTmplThumbCache()
    : CExtThumbCache(kCapacity, kThumbSide, kThumbSide)
{
}

std::optional<CFileKey> CProjTmplThumbCache::MakeKey(const QString& path)
{
    const QByteArray digest = QCryptographicHash::hash(path.toUtf8(), QCryptographicHash::Md5);
    CFileKey key{};
    // Fills the whole key from the 16-byte digest, so the key must not be longer than that.
    std::copy_n(reinterpret_cast<const std::uint8_t*>(digest.constData()), key.size(), key.begin());
    return key;
}

QImage CProjTmplThumbCache::MakeThumb(const QString& path)
{
    QByteArray bytes;
    // Loaded once, so the test and the call use the same package even if SetTemplate runs in
    // between.
    CProjTmpl* clipShow = m_template.load();
    if (!clipShow || !clipShow->LoadEntry(path, bytes))
        return CExtThumbCache::MakeThumb(path);
    // An entry that loads but is empty gives a null image, not a second try from disk.
    if (bytes.isEmpty())
        return {};
    // Read by the program's own decoders, as the slides will be.
    return MakeThumbFromData(path, bytes);
}
