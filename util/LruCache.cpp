#include "util/LruCache.h"

#include "util/Md5.h"

#include <QFile>

#include <clocale>
#include <cstring>
#include <ctime>
#include <locale.h>
#include <string>
#include <sys/stat.h>

namespace {

// The modification time as "%c" text of the C locale in UTC, so that the key does not change
// with the user's language, time zone or daylight-saving switches.
std::string ModificationText(time_t mtime)
{
    std::tm parts{};
    if (!gmtime_r(&mtime, &parts))
        return std::to_string(static_cast<long long>(mtime));
    char text[128] = {};
    if (const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t(nullptr))) {
        strftime_l(text, sizeof text, "%c", &parts, cLocale);
        freelocale(cLocale);
    }
    return text;
}

} // namespace

std::optional<std::array<std::uint8_t, 16>> MakeFileKey(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat status {};
    if (path.isEmpty() || ::stat(native.constData(), &status) != 0)
        return std::nullopt;

    const QByteArray bytes = path.toUtf8();
    const std::string time = ModificationText(status.st_mtime);
    MD5 digest;
    digest.update(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    digest.update(time.data(), time.size());
    digest.finalize();

    std::array<std::uint8_t, 16> key{};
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
