/*
 * Reads zip archives: minizip walks the central directory, while sizes, offsets and entry data are
 * read directly through a second handle on the same file. The constructor opens both and finds
 * where the archive begins; if that fails, later calls answer kNoArchive. The first listing or
 * lookup builds the index that Locate searches, and Check has to pass before ReadFile lets
 * ReadData touch an entry. Offsets stored in the archive need m_archiveStart added before they go
 * to ReadAt. Calls move shared file positions without a lock, so a reader serves one thread at a
 * time.
 */
#include "util/ZipReader.h"

#include <QFile>

#include <minizip/ioapi.h>
#include <minizip/unzip.h>

#include <zlib.h>

#include <algorithm>
#include <span>
#include <vector>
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

// Takes the name as UTF-8 when the entry's flag says so or the bytes decode without a replacement
// character, otherwise as Windows-1252. A lone byte 0xE9 is not valid UTF-8, so it becomes "é" by
// the second way, and 0x80 becomes the euro sign through the table.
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
    // Only a whole part of two dots is refused: "a..b/c" passes, "a\..\b" does not.
    for (const QStringView part : QStringView(parts).split(QLatin1Char('/')))
        if (part == u"..")
            return false;
    return true;
}

unzFile Handle(void* zip) { return static_cast<unzFile>(zip); }

// Record signatures and sizes of the zip format.
constexpr std::uint32_t kLocalHeaderSig = 0x04034b50;
constexpr std::uint32_t kCentralHeaderSig = 0x02014b50;
constexpr std::uint32_t kEndRecordSig = 0x06054b50;
constexpr std::uint32_t kZip64LocatorSig = 0x07064b50;
constexpr std::uint32_t kZip64EndRecordSig = 0x06064b50;
constexpr std::size_t kLocalHeaderSize = 30;
constexpr std::size_t kCentralHeaderSize = 46;
constexpr std::size_t kEndRecordSize = 22;
constexpr std::size_t kZip64LocatorSize = 20;
constexpr std::size_t kZip64EndRecordSize = 56;
constexpr std::uint16_t kZip64ExtraId = 0x0001;
constexpr std::uint32_t kZip64Placeholder = 0xffffffffu;
constexpr unsigned long kFlagEncrypted = 0x1;
constexpr std::size_t kReadChunk = 1 << 16;

// Values are put together byte by byte, lowest first, so neither alignment nor the machine's byte
// order matters: the bytes 50 4B 03 04 give 0x04034b50 through Get32.
std::uint16_t Get16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
std::uint32_t Get32(const std::uint8_t* p) { return Get16(p) | (static_cast<std::uint32_t>(Get16(p + 2)) << 16); }
std::uint64_t Get64(const std::uint8_t* p) { return Get32(p) | (static_cast<std::uint64_t>(Get32(p + 4)) << 32); }

// The zip64 extended information of an extra field: each value whose 32-bit field holds the
// placeholder follows, in the order size, compressed size, local header offset.
void ApplyZip64Extra(const std::uint8_t* extra, std::size_t length, std::uint64_t* const fields[3])
{
    std::size_t at = 0;
    while (at + 4 <= length) {
        const std::uint16_t id = Get16(extra + at);
        const std::size_t blockSize = Get16(extra + at + 2);
        at += 4;
        // A block that claims more bytes than are left ends the parsing, and the values keep what
        // the 32-bit fields gave.
        if (at + blockSize > length)
            return;
        if (id == kZip64ExtraId) {
            std::size_t field = 0;
            for (std::uint64_t* value : std::span(fields, 3)) {
                // A value that fitted its 32-bit field has no copy in the block, so it is passed
                // over without advancing. With only size and offset at the placeholder, the size
                // is read at 0 and the offset at 8.
                if (*value != kZip64Placeholder)
                    continue;
                if (field + 8 > blockSize)
                    return;
                *value = Get64(extra + at + field);
                field += 8;
            }
            return;
        }
        at += blockSize;
    }
}

// The archive's descriptors close on exec: a program started while a package is open (an
// external encoder during a clip-show export) never holds the package.
voidpf OpenForReading(voidpf, const void* name, int)
{
    return std::fopen(static_cast<const char*>(name), "rbe");
}

} // namespace

CZipReader::CZipReader(const QString& path)
{
    if (path.isEmpty())
        return;
    const QByteArray native = QFile::encodeName(path);
    struct stat status {};
    // The size taken here bounds the later reads, and only a regular file has a dependable one;
    // folders, pipes and devices are refused.
    if (::stat(native.constData(), &status) != 0 || !S_ISREG(status.st_mode))
        return;
    m_archiveSize = static_cast<std::uint64_t>(status.st_size);
    zlib_filefunc64_def io;
    fill_fopen64_filefunc(&io);
    // Replaces the open function only, so it has to come after the defaults are filled in.
    io.zopen64_file = OpenForReading;
    m_zip.reset(unzOpen2_64(native.constData(), &io));
    if (!m_zip)
        return;
    // ReadAt gets a handle of its own, so its seeks do not disturb the position minizip keeps.
    m_file.reset(std::fopen(native.constData(), "rbe"));
    if (!m_file || !FindArchiveStart())
        m_zip.reset();
}

bool CZipReader::ReadAt(std::uint64_t position, void* data, std::size_t size) const
{
    // The size is compared with what is left after position, because the sum of the two could wrap
    // for a huge offset in a damaged archive.
    if (position > m_archiveSize || size > m_archiveSize - position)
        return false;
    return ::fseeko(m_file.get(), static_cast<off_t>(position), SEEK_SET) == 0
        && std::fread(data, 1, size, m_file.get()) == size;
}

// Offsets in the archive count from its start, which follows whatever was put before it: the
// end record (or the zip64 one) sits right behind the central directory it describes.
bool CZipReader::FindArchiveStart()
{
    // The end record takes 22 bytes and a comment of up to 65535 may follow, so it must begin
    // within the last 65557 bytes. A shorter file is read whole.
    const std::size_t tailSize = static_cast<std::size_t>(std::min<std::uint64_t>(m_archiveSize, 0xffff + kEndRecordSize));
    std::vector<std::uint8_t> tail(tailSize);
    const std::uint64_t tailStart = m_archiveSize - tailSize;
    if (tailSize < kEndRecordSize || !ReadAt(tailStart, tail.data(), tailSize))
        return false;
    // The search goes backwards from the last place where a full record fits, which keeps the
    // field reads below inside the tail: for 100 bytes the first place tried is 78.
    std::size_t end = tailSize - kEndRecordSize + 1;
    do {
        --end;
    } while (end > 0 && Get32(&tail[end]) != kEndRecordSig);
    // The loop also stops at position 0 without a match, so the signature has to be tested once
    // more.
    if (Get32(&tail[end]) != kEndRecordSig)
        return false;
    std::uint64_t recordAt = tailStart + end;
    std::uint64_t directorySize = Get32(&tail[end + 12]);
    std::uint64_t directoryOffset = Get32(&tail[end + 16]);
    std::uint8_t locator[kZip64LocatorSize];
    std::uint8_t record[kZip64EndRecordSize];
    // A zip64 locator lies directly before the end record and gives the place of the 64-bit
    // record. If one of these checks fails, the 32-bit values stay in use.
    if (recordAt >= kZip64LocatorSize && ReadAt(recordAt - kZip64LocatorSize, locator, sizeof locator)
        && Get32(locator) == kZip64LocatorSig && ReadAt(Get64(locator + 8), record, sizeof record)
        && Get32(record) == kZip64EndRecordSig) {
        recordAt = Get64(locator + 8);
        directorySize = Get64(record + 40);
        directoryOffset = Get64(record + 48);
    }
    if (directoryOffset > recordAt || directorySize > recordAt - directoryOffset)
        return false;
    // The directory ends where the record begins, so what is left over lies before the archive: a
    // record at 1500, a directory of 300 bytes and an offset of 1000 give a start of 200. The test
    // above keeps the subtraction from wrapping.
    m_archiveStart = recordAt - directoryOffset - directorySize;
    return true;
}

CZipReader::~CZipReader() = default;

void CZipReader::Closer::operator()(void* zip) const
{
    unzClose(Handle(zip));
}

// Reads the current entry's information; usable is false for names that are cut or unsafe.
int CZipReader::ReadCurrent(EntryInfo& info, bool& usable)
{
    // The spare zero byte keeps the name terminated even when it fills the whole buffer; names of
    // 512 bytes or more are then marked unusable.
    char name[kNameBuffer + 1] = {};
    unz_file_info64 raw{};
    const int err = unzGetCurrentFileInfo64(Handle(m_zip.get()), &raw, name, kNameBuffer, nullptr, 0, nullptr, 0);
    if (err != UNZ_OK)
        return err;
    info.name = DecodeName(name, raw.flag);
    info.method = raw.compression_method;
    info.flags = raw.flag;
    info.crc = raw.crc;
    usable = raw.size_filename < kNameBuffer && IsSafeName(info.name);
    return ReadCentralRecord(info);
}

// Sizes and the local header's offset from the current entry's central record, the values
// that do not fit 32 bits from its zip64 extra field.
int CZipReader::ReadCentralRecord(EntryInfo& info)
{
    const std::uint64_t at = m_archiveStart + unzGetOffset64(Handle(m_zip.get()));
    std::uint8_t record[kCentralHeaderSize];
    if (!ReadAt(at, record, sizeof record) || Get32(record) != kCentralHeaderSig)
        return kBadArchive;
    info.compressedSize = Get32(record + 20);
    info.size = Get32(record + 24);
    info.localOffset = Get32(record + 42);
    const std::size_t nameLength = Get16(record + 28);
    std::vector<std::uint8_t> extra(Get16(record + 30));
    if (!extra.empty() && !ReadAt(at + kCentralHeaderSize + nameLength, extra.data(), extra.size()))
        return kBadArchive;
    // This is the order in which a zip64 block stores its values; another order would put a size
    // into the offset.
    std::uint64_t* const fields[3] = {&info.size, &info.compressedSize, &info.localOffset};
    ApplyZip64Extra(extra.data(), extra.size(), fields);
    return UNZ_OK;
}

// Reads the directory once: every listed entry with its sizes, found by its folded name.
void CZipReader::BuildIndex()
{
    if (m_indexed || !m_zip)
        return;
    // Set before the reading starts, so a damaged directory is not walked again on each call; its
    // error stays in m_indexError.
    m_indexed = true;
    unz_global_info64 global{};
    int err = unzGetGlobalInfo64(Handle(m_zip.get()), &global);
    if (err != UNZ_OK) {
        m_indexError = err;
        return;
    }
    if (global.number_entry == 0)
        return;
    for (err = unzGoToFirstFile(Handle(m_zip.get())); err == UNZ_OK; err = unzGoToNextFile(Handle(m_zip.get()))) {
        EntryInfo info;
        bool usable = false;
        err = ReadCurrent(info, usable);
        // Leaving at once keeps this error, which the loop's own step would overwrite.
        if (err != UNZ_OK)
            break;
        if (!usable)
            continue;
        const QString folded = info.name.toCaseFolded();
        // The first entry of a name wins, and case does not count: after "Photo.JPG", a later
        // "photo.jpg" is left out of the index and the listing.
        if (m_byName.contains(folded))
            continue;
        // The number stored is the place the entry takes in the next statement, so the insertion
        // has to come first.
        m_byName.insert(folded, m_entries.size());
        m_entries.push_back(std::move(info));
    }
    // Running off the list is the normal end. After another error, the entries read so far can
    // still be found.
    if (err != UNZ_END_OF_LIST_OF_FILE)
        m_indexError = err;
    MarkOverlaps();
}

// An entry spans its local header, name, extra field and data. Sorted by where they start,
// an entry that starts before an earlier one ends overlaps it. Entries refused for their
// sizes, or whose data would run past the archive's end, are never read and take no room.
void CZipReader::MarkOverlaps()
{
    struct Span {
        std::uint64_t begin;
        std::uint64_t end;
        std::size_t entry;
    };
    std::vector<Span> spans;
    spans.reserve(m_entries.size());
    for (std::size_t i = 0; i < m_entries.size(); ++i) {
        const EntryInfo& info = m_entries[i];
        // m_archiveStart lies within the file, so this subtraction cannot wrap. CheckSizes bounds
        // the compressed size, which does the same for the sum that gives the span's end.
        if (CheckSizes(info) != UNZ_OK || info.localOffset > m_archiveSize - m_archiveStart)
            continue;
        const std::uint64_t begin = m_archiveStart + info.localOffset;
        std::uint8_t header[kLocalHeaderSize];
        std::uint64_t headerSize = kLocalHeaderSize;
        if (ReadAt(begin, header, sizeof header) && Get32(header) == kLocalHeaderSig)
            headerSize += Get16(header + 26) + Get16(header + 28);
        const std::uint64_t end = begin + headerSize + info.compressedSize;
        if (end <= m_archiveSize)
            spans.push_back(Span{begin, end, i});
    }
    // A stable sort keeps directory order for entries that share a start, so the later listed ones
    // are marked.
    std::stable_sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) { return a.begin < b.begin; });
    std::uint64_t reached = 0;
    for (const Span& span : spans) {
        // The furthest end so far is compared, not just the previous one. With spans 0-100, 40-60
        // and 90-120, the second and third are marked because they begin before 100; the end of
        // the second alone would let the third pass.
        if (span.begin < reached)
            m_entries[span.entry].overlaps = true;
        reached = std::max(reached, span.end);
    }
}

int CZipReader::GetFileNames(QStringList& names)
{
    if (!m_zip)
        return kNoArchive;
    BuildIndex();
    names.clear();
    for (const EntryInfo& info : m_entries)
        names.append(info.name);
    // The names read before the error are already in the list, so a caller can receive an error
    // and a partial listing together.
    if (m_indexError != UNZ_OK)
        return m_indexError;
    return static_cast<int>(names.size());
}

int CZipReader::Locate(const QString& name, EntryInfo& info)
{
    if (!m_zip)
        return kNoArchive;
    if (name.isEmpty())
        return kNoName;
    BuildIndex();
    const auto found = m_byName.constFind(name.toCaseFolded());
    // A name absent from a partly read directory may just not have been reached, so the
    // directory's error takes the place of kNotFound.
    if (found == m_byName.constEnd())
        return m_indexError != UNZ_OK ? m_indexError : kNotFound;
    info = m_entries[*found];
    return UNZ_OK;
}

// Rejects entries that overlap another, and declared sizes that the archive cannot hold,
// before anyone allocates for them.
int CZipReader::Check(const EntryInfo& info) const
{
    return info.overlaps ? kBadArchive : CheckSizes(info);
}

int CZipReader::CheckSizes(const EntryInfo& info) const
{
    if (info.compressedSize > m_archiveSize)
        return kBadArchive;
    // A stored entry cannot be larger than its data. For a compressed one the highest ratio
    // applies, with 64 bytes to spare for tiny streams: 10 compressed bytes allow up to 10384.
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
    // Only the index is asked, so an entry that Check refuses still counts as present.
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
    if (!buffer || bufferSize < 0 || (info.flags & kFlagEncrypted))
        return UNZ_PARAMERROR;
    if (info.method != 0 && info.method != Z_DEFLATED)
        return UNZ_BADZIPFILE;
    // A smaller buffer receives the beginning of the entry: 100 bytes for an entry of 250 return
    // 100, and the CRC test is skipped because the stored value covers the whole entry.
    const auto wanted = static_cast<std::int64_t>(std::min(static_cast<std::uint64_t>(bufferSize), info.size));
    const std::int64_t total = ReadData(info, static_cast<char*>(buffer), wanted);
    if (total < 0)
        return total;
    // Entry data that ends before its declared size is damaged; a whole entry has its CRC.
    if (total < wanted)
        return kBadArchive;
    if (static_cast<std::uint64_t>(total) == info.size
        && crc32_z(0, static_cast<const Bytef*>(buffer), static_cast<z_size_t>(total)) != info.crc)
        return UNZ_CRCERROR;
    return total;
}

// Reads up to wanted bytes of the entry's data; the number read or an error.
std::int64_t CZipReader::ReadData(const EntryInfo& info, char* out, std::int64_t wanted)
{
    std::uint8_t header[kLocalHeaderSize];
    const std::uint64_t headerAt = m_archiveStart + info.localOffset;
    if (!ReadAt(headerAt, header, sizeof header) || Get32(header) != kLocalHeaderSig)
        return kBadArchive;
    // The name and extra field lengths come from the local header, since its extra field may
    // differ in length from the central record's.
    const std::uint64_t dataAt = headerAt + kLocalHeaderSize + Get16(header + 26) + Get16(header + 28);
    if (dataAt > m_archiveSize || info.compressedSize > m_archiveSize - dataAt)
        return kBadArchive;

    if (info.method == 0) {
        const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(wanted, info.compressedSize));
        return ReadAt(dataAt, out, count) ? static_cast<std::int64_t>(count) : kBadArchive;
    }

    z_stream stream{};
    // Negative window bits select raw deflate: zip entries carry no zlib header or checksum, which
    // leaves the CRC test to ReadFile.
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK)
        return UNZ_INTERNALERROR;
    std::vector<std::uint8_t> chunk(kReadChunk);
    std::uint64_t consumed = 0;
    std::int64_t total = 0;
    int result = Z_OK;
    // Ends when the output is full, at the end of the stream, on an error, or through the break
    // when the compressed bytes run out. Then total falls short and ReadFile answers kBadArchive.
    while (total < wanted && result == Z_OK) {
        if (stream.avail_in == 0) {
            // Input stops at the entry's own compressed bytes, so inflate never runs into the next
            // entry: 150000 bytes are read as 65536, 65536 and 18928.
            const auto size = static_cast<std::size_t>(std::min<std::uint64_t>(chunk.size(), info.compressedSize - consumed));
            if (size == 0 || !ReadAt(dataAt + consumed, chunk.data(), size))
                break;
            consumed += size;
            stream.next_in = chunk.data();
            stream.avail_in = static_cast<uInt>(size);
        }
        // zlib counts the output room in a uInt, so a large buffer is offered in pieces of at most
        // 1 GiB.
        const auto room = static_cast<uInt>(std::min<std::int64_t>(wanted - total, 1 << 30));
        stream.next_out = reinterpret_cast<Bytef*>(out + total);
        stream.avail_out = room;
        result = inflate(&stream, Z_NO_FLUSH);
        total += room - stream.avail_out;
        if (result == Z_BUF_ERROR && stream.avail_in == 0)
            result = Z_OK; // more input needed
    }
    inflateEnd(&stream);
    if (result != Z_OK && result != Z_STREAM_END)
        return result == Z_MEM_ERROR ? UNZ_INTERNALERROR : Z_DATA_ERROR;
    return total;
}
