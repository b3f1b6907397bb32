#include "util/LruCache.h"

#include "util/Md5.h"

#include <QFile>

#include <cstring>
#include <sys/stat.h>

namespace {

void AddNumber(MD5& digest, std::uint64_t value)
{
    std::uint8_t bytes[8];
    for (int i = 0; i < 8; ++i)
        bytes[i] = static_cast<std::uint8_t>(value >> (8 * i));
    digest.update(bytes, sizeof bytes);
}

} // namespace

std::optional<CFileKey> MakeFileKey(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat status {};
    if (path.isEmpty() || ::stat(native.constData(), &status) != 0)
        return std::nullopt;
    const QByteArray bytes = path.toUtf8();
    MD5 digest;
    digest.update(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    // The path's bytes end with a zero, so that no path runs into the numbers.
    const std::uint8_t end = 0;
    digest.update(&end, 1);
    // What tells one content of the file from another without reading it, as desktop
    // thumbnailers do: a picture copied over another keeping its time (cp -p, rsync -t, unzip)
    // differs in size or in the file itself (device, inode); a file written twice within one
    // second differs in the nanoseconds of its time. The status change time, which no copy
    // can set back, also tells a same-size copy written in place.
    for (const std::uint64_t number :
         {static_cast<std::uint64_t>(status.st_size), static_cast<std::uint64_t>(status.st_mtim.tv_sec),
          static_cast<std::uint64_t>(status.st_mtim.tv_nsec), static_cast<std::uint64_t>(status.st_ctim.tv_sec),
          static_cast<std::uint64_t>(status.st_ctim.tv_nsec), static_cast<std::uint64_t>(status.st_dev),
          static_cast<std::uint64_t>(status.st_ino)})
        AddNumber(digest, number);
    digest.finalize();

    CFileKey key{};
    const std::unique_ptr<std::uint8_t[]> raw = digest.raw_digest();
    std::memcpy(key.data(), raw.get(), key.size());
    return key;
}

std::optional<std::uint32_t> MakeFileKey32(const QString& path)
{
    if (const auto digest = MakeFileKey(path))
        return KeyFromDigest(*digest);
    return std::nullopt;
}
