/*
 * Collects disk files and memory blocks, then writes them as a zip archive through minizip. Adding
 * an entry only records it. Close() does the work through WriteEntries(), which reopens each disk
 * source, fills in its time and attributes and hands it to WriteStored(). The Io callbacks pass
 * minizip's reads, writes and seeks to the stdio stream held by m_output. That stream is only lent
 * to minizip, so the ZipHandle must be finished before the stream is closed.
 */
#include "util/ZipWriter.h"

#include "util/RegularFile.h"

#include <QFile>

#include <minizip/zip.h>

#include <utility>
#include <ctime>
#include <sys/stat.h>
#include <zlib.h>

namespace {

constexpr std::uint32_t kAttrReadOnly = 0x01;
constexpr std::uint32_t kAttrArchive = 0x20;
constexpr std::uint32_t kAttrNormal = 0x80;
// General purpose bit 11 of a zip entry: the name is UTF-8.
constexpr std::uint16_t kFlagUtf8Name = 0x800;
constexpr std::size_t kChunk = 1 << 18;

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

QString EntryName(const QString& name)
{
    QString out = name;
    out.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return out;
}

// A regular file opened for reading, with its status.
FilePtr OpenForReading(const QString& path, struct stat& status)
{
    // An empty source marks a memory block in the queue, so an empty path must never pass as a
    // file.
    if (path.isEmpty())
        return nullptr;
    CRegularFile regular;
    if (!regular.Open(path) || ::fstat(regular.Descriptor(), &status) != 0)
        return nullptr;
    FilePtr file(::fdopen(regular.Descriptor(), "rb"));
    // From here the FILE closes the descriptor. Releasing only after fdopen succeeds leaves it
    // with its first owner on failure.
    if (file)
        regular.Release();
    return file;
}

// Local calendar date and time, clamped to the range a zip time can hold.
tm_zip ZipTime(time_t when)
{
    std::tm local{};
    tm_zip out{};
    if (!localtime_r(&when, &local))
        return tm_zip{0, 0, 0, 1, 0, 1980};
    const int year = local.tm_year + 1900;
    if (year < 1980)
        return tm_zip{0, 0, 0, 1, 0, 1980};
    // Zip years are seven bits counted from 1980, so 1980 + 127 = 2107 is the last. Seconds are
    // kept in steps of two, hence 58. Months count from 0, so 11 is December.
    if (year > 2107)
        return tm_zip{58, 59, 23, 31, 11, 2107};
    out.tm_sec = static_cast<uInt>(local.tm_sec > 59 ? 59 : local.tm_sec);
    out.tm_min = static_cast<uInt>(local.tm_min);
    out.tm_hour = static_cast<uInt>(local.tm_hour);
    out.tm_mday = static_cast<uInt>(local.tm_mday);
    out.tm_mon = static_cast<uInt>(local.tm_mon);
    out.tm_year = static_cast<uInt>(year);
    return out;
}

// minizip writes through the output file that Open() created.
voidpf IoOpen(voidpf opaque, const void*, int) { return opaque; }
uLong IoRead(voidpf, voidpf stream, void* buf, uLong size)
{
    return static_cast<uLong>(std::fread(buf, 1, size, static_cast<std::FILE*>(stream)));
}
uLong IoWrite(voidpf, voidpf stream, const void* buf, uLong size)
{
    return static_cast<uLong>(std::fwrite(buf, 1, size, static_cast<std::FILE*>(stream)));
}
ZPOS64_T IoTell(voidpf, voidpf stream)
{
    const off_t pos = ftello(static_cast<std::FILE*>(stream));
    return pos < 0 ? static_cast<ZPOS64_T>(-1) : static_cast<ZPOS64_T>(pos);
}
// minizip seeks back to complete an entry's local header once its CRC and sizes are known, so the
// output must be seekable.
long IoSeek(voidpf, voidpf stream, ZPOS64_T offset, int origin)
{
    int whence = SEEK_SET;
    if (origin == ZLIB_FILEFUNC_SEEK_CUR)
        whence = SEEK_CUR;
    else if (origin == ZLIB_FILEFUNC_SEEK_END)
        whence = SEEK_END;
    return fseeko(static_cast<std::FILE*>(stream), static_cast<off_t>(offset), whence) == 0 ? 0 : -1;
}
// Only flushes: m_output still owns the stream, and closing it here would close it twice.
int IoClose(voidpf, voidpf stream) { return std::fflush(static_cast<std::FILE*>(stream)) == 0 ? 0 : -1; }
int IoError(voidpf, voidpf stream) { return std::ferror(static_cast<std::FILE*>(stream)); }

class ZipHandle {
public:
    explicit ZipHandle(std::FILE* output)
    {
        zlib_filefunc64_def io{};
        io.zopen64_file = IoOpen;
        io.zread_file = IoRead;
        io.zwrite_file = IoWrite;
        io.ztell64_file = IoTell;
        io.zseek64_file = IoSeek;
        io.zclose_file = IoClose;
        io.zerror_file = IoError;
        io.opaque = output;
        m_zip = zipOpen2_64("", APPEND_STATUS_CREATE, nullptr, &io);
    }
    // Frees the minizip handle when WriteEntries() returns early.
    ~ZipHandle()
    {
        if (m_zip)
            zipClose(m_zip, nullptr);
    }
    ZipHandle(const ZipHandle&) = delete;
    ZipHandle& operator=(const ZipHandle&) = delete;

    zipFile get() const { return m_zip; }
    bool Close()
    {
        // Clearing m_zip first keeps the destructor from closing the same handle again.
        const int err = zipClose(std::exchange(m_zip, nullptr), nullptr);
        return err == ZIP_OK;
    }

private:
    zipFile m_zip = nullptr;
};

// Writes one entry with method 0, from source if it is set, otherwise from data. For a file, size
// only decides on zip64; the bytes written are those found up to its end.
bool WriteStored(zipFile zip, const QString& name, const zip_fileinfo& info, std::uint64_t size,
                 std::FILE* source, const std::uint8_t* data)
{
    const QByteArray utf8 = name.toUtf8();
    bool ascii = true;
    for (const char c : utf8)
        ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    // 0xffffffff in a 32-bit size field means "see the zip64 field", so a size of 4294967295
    // already needs zip64, while 4294967294 does not.
    const int zip64 = size >= 0xffffffffull ? 1 : 0;
    if (zipOpenNewFileInZip4_64(zip, utf8.constData(), &info, nullptr, 0, nullptr, 0, nullptr, 0, 0, 0,
                                -MAX_WBITS, DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY, nullptr, 0, 0,
                                ascii ? 0 : kFlagUtf8Name, zip64)
        != ZIP_OK)
        return false;

    bool ok = true;
    if (source) {
        std::vector<std::uint8_t> chunk(kChunk);
        std::uint64_t total = 0;
        for (;;) {
            const std::size_t got = std::fread(chunk.data(), 1, chunk.size(), source);
            if (got && zipWriteInFileInZip(zip, chunk.data(), static_cast<unsigned>(got)) != ZIP_OK) {
                ok = false;
                break;
            }
            total += got;
            // A short read is the end of the file or an error, and ferror tells which. A file of
            // 300000 bytes gives 262144, then 37856 and stops; one of exactly 262144 needs a
            // second read that returns 0.
            if (got < chunk.size()) {
                ok = !std::ferror(source);
                break;
            }
        }
        // A file that grew past 4 GiB after it was measured would need zip64.
        ok = ok && (zip64 || total < 0xffffffffull);
    } else {
        for (std::uint64_t done = 0; ok && done < size;) {
            const std::uint64_t left = size - done;
            const unsigned part = static_cast<unsigned>(left < kChunk ? left : kChunk);
            ok = zipWriteInFileInZip(zip, data + done, part) == ZIP_OK;
            done += part;
        }
    }
    // The entry is closed even after a failed write, so the close call has to stand before ok.
    return zipCloseFileInZip(zip) == ZIP_OK && ok;
}

} // namespace

C7Zip::C7Zip() = default;
C7Zip::~C7Zip() = default;

bool C7Zip::Open(const QString& path)
{
    // Finishes the previous archive first. Entries queued while no output was open survive this
    // call and go into the new file.
    Close();
    if (path.isEmpty())
        return false;
    // Closed on exec, as every descriptor of ours.
    m_output.reset(std::fopen(QFile::encodeName(path).constData(), "w+be"));
    return m_output != nullptr;
}

bool C7Zip::AddFile(const QString& sourcePath, const QString& entryName)
{
    struct stat status {};
    // Opened only as a test and closed at once. Contents, size and time are taken when the queue
    // is written, so a file that vanishes before then makes Close() fail.
    if (!OpenForReading(sourcePath, status))
        return false;
    Entry entry;
    entry.source = sourcePath;
    entry.name = EntryName(entryName);
    m_entries.push_back(std::move(entry));
    return true;
}

bool C7Zip::AddMemFile(const void* data, std::size_t size, const QString& entryName)
{
    if (!data && size)
        return false;
    Entry entry;
    entry.name = EntryName(entryName);
    entry.data = static_cast<const std::uint8_t*>(data);
    entry.size = size;
    m_entries.push_back(std::move(entry));
    return true;
}

bool C7Zip::Close()
{
    if (!m_entries.empty()) {
        if (!m_output)
            return false;
        const bool written = WriteEntries();
        // Cleared whether or not writing succeeded, so a failed batch is not tried again.
        m_entries.clear();
        if (!written) {
            m_output.reset();
            return false;
        }
    }
    if (!m_output)
        return true;
    // fclose writes out what is still buffered, so its result counts. Releasing the pointer first
    // prevents a second close.
    return std::fclose(m_output.release()) == 0;
}

bool C7Zip::WriteEntries()
{
    ZipHandle zip(m_output.get());
    if (!zip.get())
        return false;
    for (const Entry& entry : m_entries) {
        // dosDate stays 0, which makes minizip use tmz_date.
        zip_fileinfo info{};
        std::uint64_t size = entry.size;
        FilePtr source;
        if (!entry.source.isEmpty()) {
            struct stat status {};
            source = OpenForReading(entry.source, status);
            if (!source)
                return false;
            size = static_cast<std::uint64_t>(status.st_size);
            info.tmz_date = ZipTime(status.st_mtime);
            // Read-only follows the owner's write permission: mode 0644 gives 0x20, mode 0444
            // gives 0x21.
            info.external_fa = (status.st_mode & S_IWUSR) ? kAttrArchive : (kAttrArchive | kAttrReadOnly);
        } else {
            info.tmz_date = ZipTime(std::time(nullptr));
            info.external_fa = kAttrNormal;
        }
        if (!WriteStored(zip.get(), entry.name, info, size, source.get(), entry.data))
            return false;
    }
    // Closing the zip writes the central directory into the stream, so the flush must come after
    // it to catch a failure there.
    return zip.Close() && std::fflush(m_output.get()) == 0;
}
