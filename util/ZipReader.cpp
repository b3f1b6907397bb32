#include "util/ZipReader.h"

#include <QFile>
#include <QSet>

#include <minizip/unzip.h>

#include <algorithm>
#include <sys/stat.h>

namespace {

constexpr int kNameBuffer = 512;
constexpr std::uint16_t kFlagUtf8Name = 0x800;
// Deflate cannot expand data by more than this factor.
constexpr std::uint64_t kMaxInflateRatio = 1032;

// Windows-1252 code points of the bytes 0x80..0x9f (the rest match Latin-1).
constexpr char16_t kCp1252High[32] = {
    0x20ac, 0x0081, 0x201a, 0x0192, 0x201e, 0x2026, 0x2020, 0x2021, 0x02c6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008d, 0x017d, 0x008f,
    0x0090, 0x2018, 0x2019, 0x201c, 0x201d, 0x2022, 0x2013, 0x2014, 0x02dc, 0x2122, 0x0161, 0x203a, 0x0153, 0x009d, 0x017e, 0x0178};

QString DecodeName(const char* bytes, unsigned long flags)
{
    const QByteArray raw(bytes);
    const QString utf8 = QString::fromUtf8(raw);
    if ((flags & kFlagUtf8Name) || !utf8.contains(QChar::ReplacementCharacter))
        return utf8;
    QString legacy;
    legacy.reserve(raw.size());
    for (const char c : raw) {
        const auto byte = static_cast<unsigned char>(c);
        legacy.append(byte >= 0x80 && byte < 0xa0 ? QChar(kCp1252High[byte - 0x80]) : QChar(byte));
    }
    return legacy;
}

// A name that stays inside the folder it might be unpacked into.
bool IsSafeName(const QString& name)
{
    if (name.isEmpty() || name.startsWith(QLatin1Char('/')) || name.startsWith(QLatin1Char('\\')))
        return false;
    if (name.size() >= 2 && name.at(1) == QLatin1Char(':'))
        return false;
    QString parts = name;
    parts.replace(QLatin1Char('\\'), QLatin1Char('/'));
    for (const QStringView part : QStringView(parts).split(QLatin1Char('/')))
        if (part == u"..")
            return false;
    return true;
}

unzFile Handle(void* zip) { return static_cast<unzFile>(zip); }

} // namespace

CZipReader::CZipReader(const QString& path)
{
    if (path.isEmpty())
        return;
    const QByteArray native = QFile::encodeName(path);
    struct stat status {};
    if (::stat(native.constData(), &status) != 0 || !S_ISREG(status.st_mode))
        return;
    m_archiveSize = static_cast<std::uint64_t>(status.st_size);
    m_zip.reset(unzOpen64(native.constData()));
}

CZipReader::~CZipReader() = default;

void CZipReader::Closer::operator()(void* zip) const
{
    unzClose(Handle(zip));
}

// Reads the current entry's information; usable is false for names that are cut or unsafe.
int CZipReader::ReadCurrent(EntryInfo& info, bool& usable)
{
    char name[kNameBuffer + 1] = {};
    unz_file_info64 raw{};
    const int err = unzGetCurrentFileInfo64(Handle(m_zip.get()), &raw, name, kNameBuffer, nullptr, 0, nullptr, 0);
    if (err != UNZ_OK)
        return err;
    info.name = DecodeName(name, raw.flag);
    info.compressedSize = raw.compressed_size;
    info.size = raw.uncompressed_size;
    info.method = raw.compression_method;
    usable = raw.size_filename < kNameBuffer && IsSafeName(info.name);
    return UNZ_OK;
}

int CZipReader::GetFileNames(QStringList& names)
{
    if (!m_zip)
        return kNoArchive;
    unz_global_info64 global{};
    int err = unzGetGlobalInfo64(Handle(m_zip.get()), &global);
    if (err != UNZ_OK)
        return err;
    names.clear();
    if (global.number_entry == 0)
        return 0;
    QSet<QString> seen;
    for (err = unzGoToFirstFile(Handle(m_zip.get())); err == UNZ_OK; err = unzGoToNextFile(Handle(m_zip.get()))) {
        EntryInfo info;
        bool usable = false;
        err = ReadCurrent(info, usable);
        if (err != UNZ_OK)
            return err;
        if (!usable)
            continue;
        const QString folded = info.name.toCaseFolded();
        if (seen.contains(folded))
            continue;
        seen.insert(folded);
        names.append(info.name);
    }
    if (err != UNZ_END_OF_LIST_OF_FILE)
        return err;
    return static_cast<int>(names.size());
}

int CZipReader::Locate(const QString& name, EntryInfo& info)
{
    if (!m_zip)
        return kNoArchive;
    if (name.isEmpty())
        return kNoName;
    int err = UNZ_OK;
    for (err = unzGoToFirstFile(Handle(m_zip.get())); err == UNZ_OK; err = unzGoToNextFile(Handle(m_zip.get()))) {
        bool usable = false;
        err = ReadCurrent(info, usable);
        if (err != UNZ_OK)
            return err;
        if (usable && info.name.compare(name, Qt::CaseInsensitive) == 0)
            return UNZ_OK;
    }
    return err == UNZ_END_OF_LIST_OF_FILE ? kNotFound : err;
}

// Rejects declared sizes that the archive cannot hold, before anyone allocates for them.
int CZipReader::Check(const EntryInfo& info) const
{
    if (info.compressedSize > m_archiveSize)
        return kBadArchive;
    const std::uint64_t limit = info.method == 0 ? info.compressedSize : info.compressedSize * kMaxInflateRatio + 64;
    if (info.size > limit)
        return kBadArchive;
    return UNZ_OK;
}

std::int64_t CZipReader::GetFileSize(const QString& name)
{
    EntryInfo info;
    int err = Locate(name, info);
    if (err == UNZ_OK)
        err = Check(info);
    return err == UNZ_OK ? static_cast<std::int64_t>(info.size) : err;
}

bool CZipReader::HasFile(const QString& name)
{
    EntryInfo info;
    return Locate(name, info) == UNZ_OK;
}

std::int64_t CZipReader::ReadFile(const QString& name, void* buffer, std::int64_t bufferSize)
{
    EntryInfo info;
    int err = Locate(name, info);
    if (err == UNZ_OK)
        err = Check(info);
    if (err != UNZ_OK)
        return err;
    if (!buffer || bufferSize < 0)
        return UNZ_PARAMERROR;
    err = unzOpenCurrentFile(Handle(m_zip.get()));
    if (err != UNZ_OK)
        return err;

    constexpr std::int64_t kPart = 1 << 30;
    auto* out = static_cast<char*>(buffer);
    std::int64_t total = 0;
    while (total < bufferSize) {
        const std::int64_t want = std::min(bufferSize - total, kPart);
        const int got = unzReadCurrentFile(Handle(m_zip.get()), out + total, static_cast<unsigned>(want));
        if (got < 0) {
            unzCloseCurrentFile(Handle(m_zip.get()));
            return got;
        }
        if (got == 0)
            break;
        total += got;
    }
    // Closing checks the CRC once the whole entry has been read.
    const int closed = unzCloseCurrentFile(Handle(m_zip.get()));
    if (closed == UNZ_CRCERROR)
        return closed;
    // Entry data that ends before its declared size is damaged.
    if (static_cast<std::uint64_t>(total) < std::min(static_cast<std::uint64_t>(bufferSize), info.size))
        return kBadArchive;
    return total;
}
