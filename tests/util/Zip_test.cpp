/*
 * Tests the zip writer and reader together and the reader alone against archives that are damaged
 * or make false claims. The fixture gives each test a temporary folder; a typical test writes an
 * archive there, opens it with CZipReader and compares names, sizes, bytes or error codes.
 * Archives no ordinary writer would produce come from BuildZip, which turns RawEntry descriptions
 * into bytes and lets sizes, checksums, offsets and the entry count differ from the truth. Small
 * helpers prepare those descriptions, and ReadEntry gathers the reader's answers for one entry.
 */
#include "util/ZipReader.h"
#include "util/ZipWriter.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <optional>
#include <tuple>
#include <vector>
#include <minizip/unzip.h>
#include <minizip/zip.h>
#include <zlib.h>

#include <fcntl.h>
#include <unistd.h>

namespace {

// The file object closes on return, which flushes its buffer, so callers can open the path at
// once.
bool WriteAll(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Runs a tool from an argument list; empty when the tool is not installed.
std::optional<std::pair<int, QString>> RunTool(const QString& tool, const QStringList& args)
{
    const QString program = QStandardPaths::findExecutable(tool);
    if (program.isEmpty())
        return std::nullopt;
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, args);
    // Covers a tool that fails to start as well as one still running after 60 seconds. Both give
    // exit code -1, which callers can tell from the empty result for a tool that is not installed.
    if (!process.waitForFinished(60000))
        return std::pair(-1, QString());
    return std::pair(process.exitCode(), QString::fromUtf8(process.readAll()));
}

// This process's descriptors open on the file, each with whether it closes on exec.
std::vector<bool> DescriptorsOn(const QString& path)
{
    std::vector<bool> closeOnExec;
    // The links in /proc/self/fd show resolved paths, so the path must be resolved too before the
    // two are compared.
    const QString target = QFileInfo(path).canonicalFilePath();
    for (const QString& name : QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::System | QDir::Files)) {
        if (QFileInfo(QStringLiteral("/proc/self/fd/") + name).symLinkTarget() != target)
            continue;
        const int flags = ::fcntl(name.toInt(), F_GETFD);
        closeOnExec.push_back(flags >= 0 && (flags & FD_CLOEXEC) != 0);
    }
    return closeOnExec;
}

// googletest builds a new fixture for each test, so file names can repeat between tests, and the
// folder goes away with the fixture.
class ZipTest : public ::testing::Test {
protected:
    QString Path(const QString& name) const { return m_dir.filePath(name); }
    QTemporaryDir m_dir;
};

// --- Writing and reading back -------------------------------------------------------------

TEST_F(ZipTest, RoundTripOfStoredDiskAndMemoryEntries)
{
    // The byte pattern repeats every 251 bytes, a prime, so a block of a power-of-two size that is
    // lost, doubled or moved changes the content instead of going unnoticed.
    QByteArray picture;
    for (int i = 0; i < 300000; ++i)
        picture.append(static_cast<char>(i * 13 % 251));
    ASSERT_TRUE(WriteAll(Path("a.jpg"), picture));
    const QByteArray project = "project bytes";
    const QByteArray accented = "accented";
    const QString archive = Path("out.zip");

    C7Zip writer;
    ASSERT_TRUE(writer.Open(archive));
    ASSERT_TRUE(writer.AddFile(Path("a.jpg"), "Files\\a.jpg"));
    ASSERT_TRUE(writer.AddMemFile(project.constData(), project.size(), "project.ovt"));
    ASSERT_TRUE(writer.AddMemFile(accented.constData(), accented.size(), QString::fromUtf8("Files\\Été.txt")));
    // A null pointer is accepted together with length 0 and must still produce an entry.
    ASSERT_TRUE(writer.AddMemFile(nullptr, 0, "empty.bin"));
    ASSERT_TRUE(writer.Close());

    CZipReader reader(archive);
    ASSERT_TRUE(reader.IsOpen());
    // The leftover element proves that GetFileNames replaces the list's content instead of adding
    // to it. The names come back with '/' although they were added with '\\'.
    QStringList names{"stale"};
    ASSERT_EQ(reader.GetFileNames(names), 4);
    EXPECT_EQ(names, (QStringList{"Files/a.jpg", "project.ovt", QString::fromUtf8("Files/Été.txt"), "empty.bin"}));

    EXPECT_EQ(reader.GetFileSize("Files/a.jpg"), picture.size());
    QByteArray back(picture.size(), '\0');
    EXPECT_EQ(reader.ReadFile("FILES/A.JPG", back.data(), back.size()), picture.size());
    EXPECT_EQ(back, picture);

    // The entry has 13 bytes and the buffer 7: the read fills the buffer with "project" and
    // returns 7, with no error for the bytes left over.
    char small[7] = {};
    EXPECT_EQ(reader.ReadFile("project.ovt", small, sizeof small), 7);
    EXPECT_EQ(QByteArray(small, 7), project.left(7));
    EXPECT_EQ(reader.GetFileSize(QString::fromUtf8("files/été.txt")), accented.size());
    EXPECT_EQ(reader.GetFileSize("empty.bin"), 0);
    EXPECT_TRUE(reader.HasFile("Project.OVT"));
    // Case is ignored in a lookup but the folder is not: the entry is called Files/a.jpg.
    EXPECT_FALSE(reader.HasFile("a.jpg"));

    // Outside tools agree: the archive tests clean and every entry is stored.
    const auto tested = RunTool("unzip", {"-t", archive});
    const auto listed = RunTool("zipinfo", {"-v", archive});
    // Either tool missing skips only the checks below; those above have already run.
    if (!tested || !listed)
        GTEST_SKIP() << "unzip is not installed";
    EXPECT_EQ(tested->first, 0) << tested->second.toStdString();
    // Equal counts here and in the next check mean that no entry uses another method.
    EXPECT_EQ(listed->second.count("compression method:"), 4);
    EXPECT_EQ(listed->second.count(QRegularExpression("compression method: +none \\(stored\\)")), 4)
        << listed->second.toStdString();
}

TEST_F(ZipTest, AnOpenArchiveIsNotHandedToProgramsStartedMeanwhile)
{
    const QString archive = Path("package.ovk");
    const QByteArray bytes = "entry";
    {
        // The inner scope destroys the writer, so its descriptor cannot be counted among the
        // reader's below.
        C7Zip writer;
        ASSERT_TRUE(writer.Open(archive));
        ASSERT_TRUE(writer.AddMemFile(bytes.constData(), bytes.size(), "a.txt"));
        // A descriptor marked close-on-exec vanishes in a program started with exec; without the
        // mark the child would keep the archive open.
        EXPECT_EQ(DescriptorsOn(archive), std::vector<bool>{true});
        ASSERT_TRUE(writer.Close());
    }
    CZipReader reader(archive);
    ASSERT_TRUE(reader.IsOpen());
    // The directory reader's and the entry reader's.
    EXPECT_EQ(DescriptorsOn(archive), (std::vector<bool>{true, true}));
}

TEST_F(ZipTest, WriterWithNothingQueuedLeavesAnEmptyFile)
{
    C7Zip writer;
    ASSERT_TRUE(writer.Open(Path("empty.zip")));
    EXPECT_TRUE(writer.Close());
    EXPECT_TRUE(QFile::exists(Path("empty.zip")));
    EXPECT_EQ(QFileInfo(Path("empty.zip")).size(), 0);
}

TEST_F(ZipTest, WriterRefusesWhatItCannotRead)
{
    C7Zip writer;
    ASSERT_TRUE(writer.Open(Path("out.zip")));
    EXPECT_FALSE(writer.AddFile(Path("missing.jpg"), "missing.jpg"));
    EXPECT_FALSE(writer.AddFile(m_dir.path(), "folder"));
    EXPECT_FALSE(writer.AddFile(QString(), "nothing"));
    // A missing parent folder is not created, so opening fails.
    EXPECT_FALSE(writer.Open(Path("no/such/folder/out.zip")));
}

TEST_F(ZipTest, SourceRemovedBeforeWritingFailsTheArchive)
{
    ASSERT_TRUE(WriteAll(Path("gone.jpg"), "data"));
    C7Zip writer;
    ASSERT_TRUE(writer.Open(Path("out.zip")));
    // Adding succeeds while the file exists, but its removal still makes Close fail, so sources
    // must stay in place until Close has returned.
    ASSERT_TRUE(writer.AddFile(Path("gone.jpg"), "gone.jpg"));
    ASSERT_TRUE(QFile::remove(Path("gone.jpg")));
    EXPECT_FALSE(writer.Close());
}

// --- Reader errors ------------------------------------------------------------------------

TEST_F(ZipTest, ReaderWithoutArchiveReportsNoArchive)
{
    ASSERT_TRUE(WriteAll(Path("junk.zip"), "this is not a zip archive at all"));
    // An empty path, a missing file, a file that is no zip and a folder must all behave alike: the
    // constructor yields a reader that is not open, and each later call reports it.
    for (const QString& path : {QString(), Path("missing.zip"), Path("junk.zip"), m_dir.path()}) {
        CZipReader reader(path);
        QStringList names;
        char byte = 0;
        EXPECT_FALSE(reader.IsOpen());
        EXPECT_EQ(reader.GetFileNames(names), CZipReader::kNoArchive);
        EXPECT_EQ(reader.GetFileSize("a"), CZipReader::kNoArchive);
        EXPECT_EQ(reader.ReadFile("a", &byte, 1), CZipReader::kNoArchive);
        EXPECT_FALSE(reader.HasFile("a"));
    }
}

TEST_F(ZipTest, UnknownAndEmptyNames)
{
    const QByteArray data = "x";
    C7Zip writer;
    ASSERT_TRUE(writer.Open(Path("one.zip")));
    ASSERT_TRUE(writer.AddMemFile(data.constData(), data.size(), "one.txt"));
    ASSERT_TRUE(writer.Close());

    CZipReader reader(Path("one.zip"));
    char byte = 0;
    EXPECT_EQ(reader.GetFileSize("two.txt"), CZipReader::kNotFound);
    EXPECT_EQ(reader.ReadFile("two.txt", &byte, 1), CZipReader::kNotFound);
    // An empty name has an error code of its own, apart from that of a name the archive lacks.
    EXPECT_EQ(reader.GetFileSize(QString()), CZipReader::kNoName);
    EXPECT_EQ(reader.ReadFile(QString(), &byte, 1), CZipReader::kNoName);
}

// --- Hostile archives, built byte by byte --------------------------------------------------

struct RawEntry {
    QByteArray name;
    QByteArray data;
    int method = 0;                            // 0 stored, 8 deflated (data is then raw deflate)
    std::optional<quint32> declaredSize;       // uncompressed size to claim
    std::optional<quint32> declaredCompressed; // compressed size to claim
    // When not set, the CRC is taken over data as it stands, which is right for stored entries
    // only.
    std::optional<quint32> crc;
    // Used only when method is not 0 and no declaredSize is given.
    quint32 realSize = 0;                      // uncompressed size of deflated data
    // Sizes (and the central record's offset) as zip64 placeholders with the values in the
    // extra field; zip64Extra replaces that field's bytes in the central record.
    bool zip64 = false;
    std::optional<QByteArray> zip64Extra;
    // Only a central record, pointing at the local header of that earlier entry.
    std::optional<std::size_t> sharesWith;
    // Where the local header is written: this many bytes back from the archive's end (a
    // header inside the data before it).
    quint32 backUp = 0;
};

quint32 Crc(const QByteArray& data)
{
    return static_cast<quint32>(crc32(0, reinterpret_cast<const Bytef*>(data.constData()), data.size()));
}

// Zip numbers are little-endian, low byte first: Put32 of 0x04034b50 writes 50 4b 03 04, the "PK"
// mark of a local header.
void Put16(QByteArray& out, quint32 v)
{
    out.append(static_cast<char>(v & 0xff));
    out.append(static_cast<char>((v >> 8) & 0xff));
}
void Put32(QByteArray& out, quint32 v)
{
    Put16(out, v & 0xffff);
    Put16(out, v >> 16);
}
void Put64(QByteArray& out, quint64 v)
{
    Put32(out, static_cast<quint32>(v));
    Put32(out, static_cast<quint32>(v >> 32));
}

// A zip archive of the entries as given (sizes and CRC as claimed), with an optional entry
// count in the end record that differs from the real one.
QByteArray BuildZip(const std::vector<RawEntry>& entries, std::optional<quint32> claimedCount = std::nullopt)
{
    QByteArray out, central;
    // One offset for each entry handled so far, so sharesWith can name only an earlier entry; at()
    // throws for any other index.
    std::vector<quint32> offsets;
    for (const RawEntry& e : entries) {
        // The chopped bytes are the end of the previous entry's data. That entry's record still
        // claims its full size, so the new header lies inside its range.
        if (e.backUp)
            out.chop(e.backUp);
        const quint32 offset = e.sharesWith ? offsets.at(*e.sharesWith) : static_cast<quint32>(out.size());
        offsets.push_back(offset);
        // A claimed value wins over the real one. A stored "abc" with only declaredSize set to
        // 0x40000000 gets that as its size and 3 as its packed size.
        const quint32 size = e.declaredSize.value_or(e.method ? e.realSize : static_cast<quint32>(e.data.size()));
        const quint32 packed = e.declaredCompressed.value_or(static_cast<quint32>(e.data.size()));
        const quint32 crc = e.crc.value_or(Crc(e.data));
        QByteArray localExtra, centralExtra;
        if (e.zip64) {
            // An extra field starts with its id, 1 for zip64, and the length of what follows: 16
            // for two 64-bit sizes here, 24 in the central record, which adds the offset.
            Put16(localExtra, 1);
            Put16(localExtra, 16);
            Put64(localExtra, size);
            Put64(localExtra, packed);
            Put16(centralExtra, 1);
            Put16(centralExtra, 24);
            Put64(centralExtra, size);
            Put64(centralExtra, packed);
            Put64(centralExtra, offset);
            centralExtra = e.zip64Extra.value_or(centralExtra);
        }
        const quint32 placeholder = 0xffffffffu;
        // Local and central headers share this run of fields in the same order, so one lambda
        // writes both and they cannot disagree except in the length of the extra field.
        auto common = [&](QByteArray& h, const QByteArray& extra) {
            Put16(h, e.zip64 ? 45 : 20);
            Put16(h, 0);
            Put16(h, e.method);
            Put16(h, 0);
            Put16(h, 0x21);
            Put32(h, crc);
            Put32(h, e.zip64 ? placeholder : packed);
            Put32(h, e.zip64 ? placeholder : size);
            Put16(h, e.name.size());
            Put16(h, extra.size());
        };
        // An entry that shares another's data writes nothing here; its central record below points
        // at the earlier local header.
        if (!e.sharesWith) {
            Put32(out, 0x04034b50);
            common(out, localExtra);
            out += e.name;
            out += localExtra;
            out += e.data;
        }

        Put32(central, 0x02014b50);
        Put16(central, 45);
        common(central, centralExtra);
        Put16(central, 0);
        Put16(central, 0);
        Put16(central, 0);
        Put32(central, 0);
        Put32(central, e.zip64 ? placeholder : offset);
        central += e.name;
        central += centralExtra;
    }
    const quint32 count = claimedCount.value_or(static_cast<quint32>(entries.size()));
    // Must be taken before the central records are appended, as the end record needs the place
    // where they start.
    const quint32 centralOffset = static_cast<quint32>(out.size());
    out += central;
    Put32(out, 0x06054b50);
    Put16(out, 0);
    Put16(out, 0);
    // The format holds the count twice, for this disk and for the whole archive; a claimed count
    // goes into both.
    Put16(out, count);
    Put16(out, count);
    Put32(out, static_cast<quint32>(central.size()));
    Put32(out, centralOffset);
    Put16(out, 0);
    return out;
}

RawEntry Stored(const QByteArray& name, const QByteArray& data)
{
    RawEntry e;
    e.name = name;
    e.data = data;
    return e;
}

RawEntry Zip64(RawEntry e)
{
    e.zip64 = true;
    return e;
}

// Leaving out compressed clears any earlier claim, so BuildZip falls back to the real length of
// the data.
RawEntry Sized(RawEntry e, quint32 size, std::optional<quint32> compressed = std::nullopt)
{
    e.declaredSize = size;
    e.declaredCompressed = compressed;
    return e;
}

QByteArray Deflate(const QByteArray& data)
{
    z_stream z{};
    // Negative window bits make zlib write raw deflate data without its own header and checksum,
    // the form zip entries hold.
    deflateInit2(&z, 9, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    // deflateBound gives the worst-case size, so the single deflate call with Z_FINISH has room to
    // finish; the array is cut to the real length afterwards.
    QByteArray out(static_cast<int>(deflateBound(&z, data.size())), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    z.avail_in = data.size();
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = out.size();
    deflate(&z, Z_FINISH);
    out.resize(static_cast<int>(z.total_out));
    deflateEnd(&z);
    return out;
}

RawEntry Deflated(const QByteArray& name, const QByteArray& plain)
{
    RawEntry e = Stored(name, Deflate(plain));
    e.method = 8;
    e.realSize = static_cast<quint32>(plain.size());
    // A zip CRC covers the unpacked bytes, whereas BuildZip's default would be taken over the
    // packed ones.
    e.crc = Crc(plain);
    return e;
}

struct ReadResult {
    int count = 0;
    QStringList names;
    qint64 size = 0;
    qint64 read = 0;
    QByteArray bytes;
};

ReadResult ReadEntry(const QString& path, const QString& entry)
{
    CZipReader reader(path);
    ReadResult r;
    r.count = reader.GetFileNames(r.names);
    r.size = reader.GetFileSize(entry);
    // Entries longer than 64 bytes are read only in part, so callers comparing bytes must use
    // short ones. On an error bytes stays empty and read holds the code.
    QByteArray buffer(64, '\0');
    r.read = reader.ReadFile(entry, buffer.data(), buffer.size());
    if (r.read > 0)
        r.bytes = buffer.left(static_cast<int>(r.read));
    return r;
}

TEST_F(ZipTest, DeclaredSizesBeyondTheArchiveAreRefused)
{
    struct Case {
        const char* what;
        RawEntry entry;
    };
    const Case cases[] = {
        {"stored size far beyond the file", Sized(Stored("big", "abc"), 0x7fffffffu, 0x7fffffffu)},
        {"stored sizes that differ", Sized(Stored("big", "abc"), 0x40000000u)},
        {"deflated size beyond any ratio", Sized(Deflated("big", QByteArray(100, 'z')), 0x7fffffffu)},
        {"zip64 size beyond the file", Zip64(Sized(Stored("big", "abc"), 0xfffffff0u, 0xfffffff0u))},
        {"zip64 field too short for the sizes", [] {
             RawEntry e = Zip64(Stored("big", "abc"));
             // The field has id 1, length 8 and a single value of 3. All three placeholders in the
             // central record need a value, which takes 24 bytes, so the packed size and the
             // offset are absent.
             e.zip64Extra = QByteArray::fromHex("01000800" "0300000000000000");
             return e;
         }()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A sound entry follows the bad one, to show that the refusal concerns a single entry and
        // not the whole archive.
        ASSERT_TRUE(WriteAll(Path("hostile.zip"), BuildZip({c.entry, Stored("ok.txt", "fine")})));
        const ReadResult r = ReadEntry(Path("hostile.zip"), "big");
        EXPECT_EQ(r.size, CZipReader::kBadArchive);
        EXPECT_EQ(r.read, CZipReader::kBadArchive);
        EXPECT_EQ(ReadEntry(Path("hostile.zip"), "ok.txt").bytes, "fine");
    }
}

TEST_F(ZipTest, DeflatedEntryReadsBack)
{
    const QByteArray plain(100, 'z');
    ASSERT_TRUE(WriteAll(Path("deflated.zip"), BuildZip({Deflated("z.txt", plain)})));
    CZipReader reader(Path("deflated.zip"));
    QByteArray back(100, '\0');
    EXPECT_EQ(reader.ReadFile("z.txt", back.data(), back.size()), 100);
    EXPECT_EQ(back, plain);
}

// Writers put the sizes (and offsets) that do not fit 32 bits into the zip64 extra field; some
// do so for every entry. Our writer does it for entries of 4 GiB and more.
TEST_F(ZipTest, Zip64EntriesReadTheirSizesFromTheExtraField)
{
    const QByteArray first = "first entry, stored";
    const QByteArray second(5000, 's');
    std::vector<QString> archives;

    ASSERT_TRUE(WriteAll(Path("built.zip"), BuildZip({Zip64(Stored("a.txt", first)), Zip64(Deflated("b.txt", second))})));
    archives.push_back(Path("built.zip"));

    // minizip's writer with zip64 on: the local headers carry the extra field.
    {
        const QByteArray native = QFile::encodeName(Path("minizip.zip"));
        zipFile zip = zipOpen64(native.constData(), APPEND_STATUS_CREATE);
        ASSERT_NE(zip, nullptr);
        // Method 0 stores the first entry, so both the stored and the deflated path are read with
        // zip64 sizes.
        for (const auto& [name, data, method] : {std::tuple("a.txt", first, 0), std::tuple("b.txt", second, Z_DEFLATED)}) {
            zip_fileinfo info{};
            ASSERT_EQ(zipOpenNewFileInZip64(zip, name, &info, nullptr, 0, nullptr, 0, nullptr, method, 9, 1), ZIP_OK);
            ASSERT_EQ(zipWriteInFileInZip(zip, data.constData(), static_cast<unsigned>(data.size())), ZIP_OK);
            ASSERT_EQ(zipCloseFileInZip(zip), ZIP_OK);
        }
        ASSERT_EQ(zipClose(zip, nullptr), ZIP_OK);
        archives.push_back(Path("minizip.zip"));
    }

    // Python's zipfile with its zip64 threshold at 0: placeholders in every central record.
    const auto python = RunTool("python3", {"-c",
                                            "import sys, zipfile\n"
                                            "zipfile.ZIP64_LIMIT = 0\n"
                                            "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
                                            "    z.writestr('a.txt', sys.argv[2])\n"
                                            "    z.writestr(zipfile.ZipInfo('b.txt'), 's' * 5000, zipfile.ZIP_DEFLATED)\n",
                                            Path("python.zip"), QString::fromLatin1(first)});
    // Python is optional: if it is absent or its script fails, the other two archives are still
    // checked.
    if (python && python->first == 0)
        archives.push_back(Path("python.zip"));

    for (const QString& archive : archives) {
        SCOPED_TRACE(archive.toStdString());
        CZipReader reader(archive);
        QStringList names;
        ASSERT_EQ(reader.GetFileNames(names), 2);
        EXPECT_EQ(names, (QStringList{"a.txt", "b.txt"}));
        for (const auto& [name, data] : {std::pair("a.txt", first), std::pair("b.txt", second)}) {
            EXPECT_EQ(reader.GetFileSize(name), data.size());
            // One byte more than needed, so the returned length must come from the entry and not
            // from the buffer.
            QByteArray back(data.size() + 1, '\0');
            ASSERT_EQ(reader.ReadFile(name, back.data(), back.size()), data.size());
            EXPECT_EQ(back.left(data.size()), data);
        }
    }
}

TEST_F(ZipTest, DamagedEntryDataIsAnError)
{
    ASSERT_TRUE(WriteAll(Path("crc.zip"), BuildZip({[] { RawEntry e = Stored("a.txt", "hello"); e.crc = 0x1234u; return e; }()})));
    // The checksum can be judged only once the whole entry is read; the five bytes of "hello" fit
    // ReadEntry's buffer. The expected code is minizip's own.
    EXPECT_EQ(ReadEntry(Path("crc.zip"), "a.txt").read, UNZ_CRCERROR);
}

TEST_F(ZipTest, NamesThatEscapeAFolderAreNeitherListedNorFound)
{
    const char* hostile[] = {"../evil.txt", "/etc/passwd", "\\abs.txt", "C:\\x.txt", "a/../../b.txt", "dir\\..\\..\\x.txt", ".."};
    std::vector<RawEntry> entries;
    for (const char* name : hostile)
        entries.push_back(Stored(name, "bad"));
    // Two dots inside a file name are harmless; only ".." as a whole path part climbs out of a
    // folder. A plain search for ".." would wrongly drop this entry.
    entries.push_back(Stored("dir/ok..txt", "good"));
    ASSERT_TRUE(WriteAll(Path("names.zip"), BuildZip(entries)));

    CZipReader reader(Path("names.zip"));
    QStringList names;
    EXPECT_EQ(reader.GetFileNames(names), 1);
    EXPECT_EQ(names, QStringList{"dir/ok..txt"});
    for (const char* name : hostile) {
        SCOPED_TRACE(name);
        char byte = 0;
        EXPECT_FALSE(reader.HasFile(name));
        EXPECT_EQ(reader.GetFileSize(name), CZipReader::kNotFound);
        EXPECT_EQ(reader.ReadFile(name, &byte, 1), CZipReader::kNotFound);
    }
}

TEST_F(ZipTest, DuplicateNamesListOnceAndReadTheFirst)
{
    // Names are compared without regard to case, so A.TXT is a third copy of a.txt and the four
    // records make two names.
    ASSERT_TRUE(WriteAll(Path("dup.zip"), BuildZip({Stored("a.txt", "first"), Stored("b.txt", "b"),
                                                    Stored("a.txt", "second"), Stored("A.TXT", "third")})));
    const ReadResult r = ReadEntry(Path("dup.zip"), "a.txt");
    EXPECT_EQ(r.count, 2);
    EXPECT_EQ(r.names, (QStringList{"a.txt", "b.txt"}));
    EXPECT_EQ(r.bytes, "first");
}

// Records whose data overlaps an earlier entry's would unpack the same bytes many times over.
TEST_F(ZipTest, RecordsThatOverlapAnEarlierEntryAreRefused)
{
    RawEntry shared = Deflated("a.wav", QByteArray(1 << 20, 'z'));
    RawEntry inside = Stored("c.wav", "ccccc");
    // b.wav has eight data bytes. Dropping the last three leaves five, and the header of c.wav
    // takes their place while b.wav still claims eight.
    inside.backUp = 3; // its header starts inside b.wav's data
    std::vector<RawEntry> entries = {shared, Stored("b.wav", "bbbbbbbb"), inside};
    for (int i = 0; i < 3; ++i) {
        // The same plain data as a.wav, so the sizes and CRC in these records agree with the bytes
        // they point at.
        RawEntry again = Deflated("again" + QByteArray::number(i) + ".wav", QByteArray(1 << 20, 'z'));
        again.sharesWith = 0;
        entries.push_back(again);
    }
    ASSERT_TRUE(WriteAll(Path("shared.zip"), BuildZip(entries)));
    CZipReader reader(Path("shared.zip"));
    QStringList names;
    // Listing still names all six; overlap counts only when the size or data of an entry is asked
    // for.
    ASSERT_EQ(reader.GetFileNames(names), 6);
    EXPECT_EQ(reader.GetFileSize("a.wav"), 1 << 20);
    // Only the size is checked: the last three bytes of b.wav are now the start of another header,
    // so its content no longer matches its CRC.
    EXPECT_EQ(reader.GetFileSize("b.wav"), 8);
    QByteArray whole(1 << 20, '\0');
    EXPECT_EQ(reader.ReadFile("a.wav", whole.data(), whole.size()), 1 << 20);
    for (const char* name : {"c.wav", "again0.wav", "again2.wav"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(reader.HasFile(name));
        EXPECT_EQ(reader.GetFileSize(name), CZipReader::kBadArchive);
        EXPECT_EQ(reader.ReadFile(name, whole.data(), whole.size()), CZipReader::kBadArchive);
    }
}

TEST_F(ZipTest, CentralDirectoryThatLiesGivesAnError)
{
    // The end record claims 40 entries where two exist. Listing walks past the last real one and
    // fails as a whole, while a lookup by name still reaches b.txt.
    const QByteArray lying = BuildZip({Stored("a.txt", "aaaa"), Stored("b.txt", "bbbb")}, 40);
    ASSERT_TRUE(WriteAll(Path("lying.zip"), lying));
    CZipReader reader(Path("lying.zip"));
    QStringList names;
    EXPECT_EQ(reader.GetFileNames(names), CZipReader::kBadArchive);
    // The entries that are there can still be read.
    char bytes[4] = {};
    EXPECT_EQ(reader.ReadFile("b.txt", bytes, sizeof bytes), 4);
}

// Cut archives and archives with bytes missing in the middle (so that every offset after the
// gap lies): no crash, no size the file cannot hold, and any entry read is the original.
TEST_F(ZipTest, DamagedArchivesNeverMisread)
{
    const QByteArray full = BuildZip({Stored("a.txt", "alpha alpha"), Stored("b.txt", "beta")});
    std::vector<QByteArray> damaged;
    // The archive has 209 bytes, 85 for the two local entries, 102 for the central records and 22
    // for the end record, so 418 variants result. The first is empty, and mid() past the end gives
    // nothing, so the last gaps are plain cuts.
    for (int at = 0; at < full.size(); ++at) {
        damaged.push_back(full.left(at));
        damaged.push_back(full.left(at) + full.mid(at + 3));
    }
    for (const QByteArray& bytes : damaged) {
        ASSERT_TRUE(WriteAll(Path("cut.zip"), bytes));
        for (const auto& [name, content] : {std::pair("a.txt", QByteArray("alpha alpha")), std::pair("b.txt", QByteArray("beta"))}) {
            const ReadResult r = ReadEntry(Path("cut.zip"), name);
            EXPECT_LE(r.size, bytes.size());
            // A negative result is a refusal, which is acceptable for damaged input. Zero is not:
            // bytes would then be empty and differ from both contents.
            if (r.read >= 0) {
                EXPECT_EQ(r.bytes, content) << bytes.toHex().toStdString();
            }
        }
    }
}

} // namespace
