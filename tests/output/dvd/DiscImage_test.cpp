// Disc images as a player and the ISO 9660 tools read them, their temporary file, failures
// of the disc or folder they go to, and writing an image through a disc writer.
#include "output/dvd/DiscImage.h"

#include "output/dvd/UdfBridge.h"
#include "platform/EndSignals.h"
#include "tests/output/dvd/ProjectDisc.h"
#include "tests/support/FilePermissions.h"
#include "util/Progress.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <dvdread/dvd_reader.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// DVDFileSize and DVDReadBlocks count in sectors of this size, so byte sizes are multiplied or
// divided by it before they are compared.
constexpr int kSector = 2048;
// 2^30 - 2048 = 1073739776 bytes, or 524287 sectors. A UDF extent length has 30 bits, so this is
// the longest run of whole sectors that one extent can describe.
constexpr qint64 kLargestFile = (qint64(1) << 30) - kSector;

// Bytes that differ from file to file and from sector to sector.
QByteArray Pattern(const QString& name, qint64 size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    // Setting the lowest bit keeps the seed from being zero. The same name gives the same bytes
    // within a run.
    uint32_t state = qHash(name) | 1u;
    for (qint64 i = 0; i < size; ++i) {
        state = state * 1664525u + 1013904223u;
        // The top byte is taken because the low bits of such a generator repeat quickly: the
        // lowest byte has a period of 256, which divides 2048, so each sector would look alike and
        // a misplaced one would go unnoticed.
        bytes[i] = char(state >> 24);
    }
    return bytes;
}

// The order of the entries in kDvdFiles counts too: IsoSideHoldsTheFilesInDvdOrder expects the
// files on the disc in that sequence. Together they hold 2028 sectors, 4153344 bytes, and the
// disc-full tests choose their limits around that figure.
struct FakeFile {
    const char* name;
    qint64 bytes;
};

// A DVD-Video folder as the disc work leaves it: whole sectors (a player reads no part of
// one), one title set over two title VOBs, one of a few MB.
const FakeFile kDvdFiles[] = {
    {"VIDEO_TS.IFO", 12 * kSector},
    {"VIDEO_TS.VOB", 40 * kSector},
    {"VIDEO_TS.BUP", 12 * kSector},
    {"VTS_01_0.IFO", 7 * kSector},
    {"VTS_01_1.VOB", 1800 * kSector},
    {"VTS_01_2.VOB", 150 * kSector},
    {"VTS_01_0.BUP", 7 * kSector},
};

// A temporary folder with the disc source in DVD and the image's target in out, side by side, so
// that an image written to out does not become part of its own source. The folder goes away with
// the object, so a test that mounts over out or takes away its permissions has to undo that first.
class Staging {
public:
    Staging()
    {
        QDir(m_dir.path()).mkpath(QStringLiteral("DVD/VIDEO_TS"));
        QDir(m_dir.path()).mkpath(QStringLiteral("DVD/AUDIO_TS"));
        QDir(m_dir.path()).mkpath(QStringLiteral("out"));
        for (const FakeFile& f : kDvdFiles)
            Put(f.name, Pattern(QLatin1String(f.name), f.bytes));
    }

    // Replaces a file of the same name. The assertions return from this helper alone, so after a
    // failure the calling test still runs on, with the failure recorded.
    void Put(const QString& name, const QByteArray& bytes)
    {
        QFile file(VideoTs() + QLatin1Char('/') + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(bytes), bytes.size());
    }
    QByteArray Bytes(const QString& name) const { return ReadAll(VideoTs() + QLatin1Char('/') + name); }

    // A file that cannot be opened gives an empty array, the same as an empty file. Comparisons
    // therefore need expected bytes that are not empty to notice a missing file.
    static QByteArray ReadAll(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QString Root() const { return m_dir.filePath(QStringLiteral("DVD")); }
    QString VideoTs() const { return Root() + QStringLiteral("/VIDEO_TS"); }
    QString Out() const { return m_dir.filePath(QStringLiteral("out")); }
    QString Iso() const { return Out() + QStringLiteral("/My Disc.iso"); }
    // Hidden entries are listed as well, so a leftover temporary shows up even if its name starts
    // with a dot.
    QStringList OutEntries() const { return QDir(Out()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot); }

private:
    QTemporaryDir m_dir;
};

// Lets a lambda stand in for the program's progress display. A return of 0 asks the writer to stop
// and 1 lets it go on.
class CallbackProgress : public IProgress {
public:
    explicit CallbackProgress(std::function<int(int)> f) : m_f(std::move(f)) {}
    int Progress(int percent) override
    {
        // Stored before the callback runs, so m_last also holds the percentage at which the
        // callback asked for a stop.
        m_last = percent;
        return m_f(percent);
    }
    // Stays at -1 when no progress was reported at all.
    int m_last = -1;

private:
    std::function<int(int)> m_f;
};

// unique_ptr does not call its deleter for a null pointer, so a failed DVDOpen does not reach
// DVDClose.
struct DvdCloser {
    void operator()(dvd_reader_t* d) const { DVDClose(d); }
};
struct FileCloser {
    void operator()(dvd_file_t* f) const { DVDCloseFile(f); }
};

// What libdvdread reads from the image, as a player opens its files.
QByteArray ReadThroughPlayer(const QString& iso, int title, dvd_read_domain_t domain, qint64 expectedBytes)
{
    // Failures come back as a short text instead of the file's bytes. It cannot equal the expected
    // contents, and the caller prints its start in the test message.
    std::unique_ptr<dvd_reader_t, DvdCloser> dvd(DVDOpen(QFile::encodeName(iso).constData()));
    if (!dvd)
        return "no disc";
    // Declared after the reader and so destroyed before it: the file is closed while its disc is
    // still open.
    std::unique_ptr<dvd_file_t, FileCloser> file(DVDOpenFile(dvd.get(), title, domain));
    if (!file)
        return "no file";
    // IFO and BUP files are read by bytes, VOBs by blocks, as libdvdread offers a separate call
    // for each kind.
    if (domain == DVD_READ_INFO_FILE || domain == DVD_READ_INFO_BACKUP_FILE) {
        QByteArray bytes(expectedBytes, '\0');
        const ssize_t got = DVDReadBytes(file.get(), bytes.data(), size_t(expectedBytes));
        return got == expectedBytes ? bytes : QByteArray("short read");
    }
    const ssize_t blocks = DVDFileSize(file.get());
    // An error value of -1 blocks becomes -2048 bytes and is caught here too, before it could be
    // used as a read length.
    if (blocks * kSector != expectedBytes)
        return QByteArray("size ") + QByteArray::number(qint64(blocks) * kSector);
    QByteArray bytes(expectedBytes, '\0');
    const ssize_t got = DVDReadBlocks(file.get(), 0, size_t(blocks), reinterpret_cast<unsigned char*>(bytes.data()));
    return got == blocks ? bytes : QByteArray("short read");
}

QString RunXorriso(const QStringList& args)
{
    QProcess p;
    p.start(QStringLiteral("xorriso"), args);
    if (!p.waitForFinished(60000))
        return QStringLiteral("xorriso hung");
    // Both channels are joined because callers search one text for the file listing as well as for
    // the volume id.
    return QString::fromLocal8Bit(p.readAllStandardOutput() + p.readAllStandardError());
}

TEST(DiscImage, PlayerReaderOpensEveryFileOfTheImage)
{
    Staging s;
    // A backup linked to a file elsewhere goes on the disc as that file.
    const QString elsewhere = s.Out() + QStringLiteral("/../VTS_01_0.BUP");
    ASSERT_TRUE(QFile::rename(s.VideoTs() + QStringLiteral("/VTS_01_0.BUP"), elsewhere));
    // Bytes() follows the link, so the expected contents below are still those of the moved file.
    // An image holding the link itself would fail the comparison.
    ASSERT_TRUE(QFile::link(elsewhere, s.VideoTs() + QStringLiteral("/VTS_01_0.BUP")));
    QString error;
    ASSERT_TRUE(dvd::WriteImage(s.Root(), s.Iso(), QStringLiteral("My holiday"), nullptr, &error)) << error.toStdString();
    // The image is the sole entry, which also shows that the temporary file is gone after a
    // success.
    EXPECT_EQ(s.OutEntries(), QStringList{QStringLiteral("My Disc.iso")});

    // Title 0 stands for the VIDEO_TS files and title 1 for the VTS_01 set. The files listed are
    // joined in order, since libdvdread presents the title VOBs of a set as one run: 1800 + 150 =
    // 1950 sectors here.
    struct Case {
        int title;
        dvd_read_domain_t domain;
        QStringList files;
    };
    const Case cases[] = {
        {0, DVD_READ_INFO_FILE, {"VIDEO_TS.IFO"}},
        {0, DVD_READ_INFO_BACKUP_FILE, {"VIDEO_TS.BUP"}},
        {0, DVD_READ_MENU_VOBS, {"VIDEO_TS.VOB"}},
        {1, DVD_READ_INFO_FILE, {"VTS_01_0.IFO"}},
        {1, DVD_READ_INFO_BACKUP_FILE, {"VTS_01_0.BUP"}},
        {1, DVD_READ_TITLE_VOBS, {"VTS_01_1.VOB", "VTS_01_2.VOB"}},
    };
    for (const Case& c : cases) {
        QByteArray expected;
        for (const QString& f : c.files)
            expected += s.Bytes(f);
        const QByteArray read = ReadThroughPlayer(s.Iso(), c.title, c.domain, expected.size());
        // Compared inside EXPECT_TRUE so that a mismatch does not print megabytes of binary. The
        // first 40 bytes are enough to show the helper's failure texts.
        EXPECT_TRUE(read == expected) << c.files.join(QLatin1Char('+')).toStdString() << ": "
                                      << read.left(40).toStdString();
    }

    // The UDF tools' own reading of the volume.
    QProcess udfinfo;
    // A second reader, independent of libdvdread, checks the volume structures. The three
    // directories are the root, VIDEO_TS and AUDIO_TS, and the label "My holiday" has become
    // MY_HOLIDAY.
    udfinfo.start(QStringLiteral("udfinfo"), {s.Iso()});
    ASSERT_TRUE(udfinfo.waitForFinished(60000)) << "udfinfo (package udftools) is needed";
    const QString info = QString::fromLocal8Bit(udfinfo.readAllStandardOutput() + udfinfo.readAllStandardError());
    EXPECT_EQ(udfinfo.exitCode(), 0) << info.toStdString();
    for (const char* line : {"udfrev=1.02", "integrity=closed", "numfiles=7", "numdirs=3", "lvid=MY_HOLIDAY",
                             "start=256, blocks=1, type=ANCHOR"})
        EXPECT_TRUE(info.contains(QLatin1String(line))) << line << "\n" << info.toStdString();
}

// The largest VOB a player reads whole (1 GiB less a sector): a player reads across its end
// into the next VOB.
TEST(DiscImage, LargestTitleVobReadsAcrossItsEnd)
{
    Staging s;
    // A pattern of its own for the last sector, so it can be told from the zeros before it and
    // from the VOB that follows.
    const QByteArray tail = Pattern(QStringLiteral("tail"), kSector);
    {
        // Truncated first, so that the resize below extends an empty file and the old pattern does
        // not remain at its start.
        QFile big(s.VideoTs() + QStringLiteral("/VTS_01_1.VOB"));
        ASSERT_TRUE(big.open(QIODevice::ReadWrite | QIODevice::Truncate));
        ASSERT_TRUE(big.resize(kLargestFile)); // sparse, zeros but its last sector
        ASSERT_TRUE(big.seek(kLargestFile - kSector));
        ASSERT_EQ(big.write(tail), kSector);
    }
    QString error;
    ASSERT_TRUE(dvd::WriteImage(s.Root(), s.Iso(), QStringLiteral("DISC"), nullptr, &error)) << error.toStdString();

    std::unique_ptr<dvd_reader_t, DvdCloser> dvd(DVDOpen(QFile::encodeName(s.Iso()).constData()));
    ASSERT_TRUE(dvd);
    std::unique_ptr<dvd_file_t, FileCloser> vobs(DVDOpenFile(dvd.get(), 1, DVD_READ_TITLE_VOBS));
    ASSERT_TRUE(vobs);
    const QByteArray second = s.Bytes(QStringLiteral("VTS_01_2.VOB"));
    // 524287 sectors of the first VOB and 150 of the second make 524437.
    EXPECT_EQ(qint64(DVDFileSize(vobs.get())) * kSector, kLargestFile + second.size());
    QByteArray read(3 * kSector, '\0');
    // Starts at block 524286, the last one of the first VOB, and takes three: one from that file
    // and the first two of the next. A wrong start for the second VOB would show in the last two.
    ASSERT_EQ(DVDReadBlocks(vobs.get(), int(kLargestFile / kSector - 1), 3, reinterpret_cast<unsigned char*>(read.data())), 3);
    EXPECT_TRUE(read == tail + second.left(2 * kSector));
}

// A disc folder written from a project plays from its image as from the folder: the same
// cells in the same order, the same ending, and nothing for the player to complain about.
TEST(DiscImage, ImageOfAWrittenFolderPlaysAsTheFolder)
{
    // Checked once up front, so a missing encoder is reported as such and not as a failure of the
    // image.
    ASSERT_FALSE(discfolder::Clip(discfolder::kTitleSeconds).isEmpty()) << "the DVD encoder made no clip";
    struct Case {
        const char* what;
        discfolder::Shape shape;
    };
    const Case cases[] = {
        {"menus", {{{2, 1}, {3}}, {false, false}, 3}},
        {"no menus", {{{2, 1}, {3}}, {false, false}, 0}},
    };
    for (const Case& c : cases) {
        discfolder::ProjectMaker maker;
        const CMenuNavigation nav(maker.Make(c.shape));
        discfolder::DiscDir disc;
        ASSERT_TRUE(disc.Write(nav, {})) << c.what << ": " << disc.error.toStdString();
        // The image lies in the very folder it is made from, though not in its VIDEO_TS, which is
        // the place UnfitStagingFolderIsRefused shows to be refused.
        const QString iso = disc.dir.filePath(QStringLiteral("disc.iso"));
        QString error;
        ASSERT_TRUE(dvd::WriteImage(disc.dir.path(), iso, QStringLiteral("TRIP"), nullptr, &error)) << error.toStdString();

        discfolder::Viewer fromFolder(disc.videoTs);
        discfolder::Viewer fromImage(iso);
        // Must hold before Play is called, as a viewer that failed to open the image has nothing
        // to play.
        ASSERT_NE(fromImage.Nav(), nullptr) << c.what;
        const auto folderEnding = fromFolder.Play();
        EXPECT_EQ(fromImage.Play(), folderEnding) << c.what;
        EXPECT_EQ(fromImage.trace, fromFolder.trace) << c.what;
        // Two empty traces would compare equal, so a least length is asked for: three entries
        // without menus, one with them.
        EXPECT_GE(fromImage.trace.size(), c.shape.menuFlags == 0 ? 3u : 1u) << c.what;
        // The message is evaluated only when the check fails, that is when there is at least one
        // line, so front() is not called on an empty list.
        EXPECT_TRUE(fromImage.log.lines.empty()) << c.what << ": " << fromImage.log.lines.front();
    }
}

// The ISO 9660 side: level-1 names, both folders, the files in the order a player reads them,
// one after the other, and the same bytes as the UDF side gives.
// AUDIO_TS is on the disc also when the folder lacks it.
TEST(DiscImage, IsoSideHoldsTheFilesInDvdOrder)
{
    for (const bool audioTs : {true, false}) {
        SCOPED_TRACE(audioTs ? "with AUDIO_TS" : "without AUDIO_TS");
        Staging s;
        if (!audioTs) {
            ASSERT_TRUE(QDir(s.Root()).rmdir(QStringLiteral("AUDIO_TS")));
        }
        QString error;
        ASSERT_TRUE(dvd::WriteImage(s.Root(), s.Iso(), QStringLiteral("Dvd-1"), nullptr, &error)) << error.toStdString();

        const QString listing = RunXorriso({"-indev", s.Iso(), "-find", "/", "-exec", "report_lba"});
        // File data lba:  0 ,    293 ,     12 ,    24576 , '/VIDEO_TS/VIDEO_TS.IFO'
        static const QRegularExpression kLine(
            QStringLiteral("File data lba:\\s*\\d+\\s*,\\s*(\\d+)\\s*,\\s*(\\d+)\\s*,\\s*(\\d+)\\s*,\\s*'([^']+)'"));
        std::map<qint64, std::pair<qint64, QString>> byLba; // xorriso lists by name
        for (auto it = kLine.globalMatch(listing); it.hasNext();) {
            const auto m = it.next();
            // In the sample line above, start 293 maps to 12 blocks and the name, so the file
            // after it has to start at 305. Keying by start address turns the listing into disc
            // order.
            byLba[m.captured(1).toLongLong()] = {m.captured(2).toLongLong(), m.captured(4)};
        }
        QStringList order;
        // -1 means no file has been seen yet, so the first one may start anywhere.
        qint64 next = -1;
        for (const auto& [lba, file] : byLba) {
            if (next >= 0) {
                EXPECT_EQ(lba, next) << "gap before " << file.second.toStdString();
            }
            next = lba + file.first;
            order << file.second;
        }
        QStringList expected;
        for (const FakeFile& f : kDvdFiles)
            expected << QStringLiteral("/VIDEO_TS/") + QLatin1String(f.name);
        EXPECT_EQ(order.join(QLatin1Char(' ')), expected.join(QLatin1Char(' '))) << listing.toStdString();

        // AUDIO_TS holds no files and thus gives no "File data" line above. The folders need a
        // listing of their own.
        const QString dirs = RunXorriso({"-indev", s.Iso(), "-ls", "/"});
        EXPECT_TRUE(dirs.contains(QLatin1String("'AUDIO_TS'")) && dirs.contains(QLatin1String("'VIDEO_TS'"))) << dirs.toStdString();

        // The parent of out, so the extracted copy lands beside the source and the image folder.
        const QString extracted = QFileInfo(s.Out()).absolutePath() + QStringLiteral("/extracted");
        // xorriso refuses to write extracted files to the hard disk unless -osirrox is turned on.
        RunXorriso({"-osirrox", "on", "-indev", s.Iso(), "-extract", "/VIDEO_TS", extracted});
        for (const FakeFile& f : kDvdFiles)
            EXPECT_TRUE(Staging::ReadAll(extracted + QLatin1Char('/') + QLatin1String(f.name)) == s.Bytes(QLatin1String(f.name)))
                << f.name;
        // ISO 9660 volume ids allow capitals, digits and underscore, so "Dvd-1" is stored as
        // DVD_1.
        EXPECT_TRUE(listing.contains(QLatin1String("Volume id    : 'DVD_1'"))) << listing.toStdString();
    }
}

TEST(DiscImage, UdfTagCrcIsTheCcittOne)
{
    // The usual check string for CRCs. 0x31C3 belongs to polynomial 0x1021 with a start value of
    // 0; a start value of 0xFFFF would give 0x29B1.
    const QByteArray check("123456789");
    EXPECT_EQ(dvd::udf::Crc(reinterpret_cast<const uint8_t*>(check.constData()), size_t(check.size())), 0x31C3);
}

// A stop halfway, asked through the progress, leaves the earlier image as it was and no
// temporary file; a whole new image then replaces it.
TEST(DiscImage, ExistingImageIsReplacedOnlyByAWholeOne)
{
    Staging s;
    const QByteArray old("the image of last week");
    {
        QFile f(s.Iso());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(old);
    }
    CallbackProgress stopHalfway([](int percent) { return percent >= 50 ? 0 : 1; });
    // Filled beforehand to show that WriteImage clears it: a stop that was asked for returns false
    // with an empty error, which is how a caller tells it from a failure.
    QString error = QStringLiteral("unset");
    EXPECT_FALSE(dvd::WriteImage(s.Root(), s.Iso(), QStringLiteral("DISC"), &stopHalfway, &error));
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    EXPECT_GE(stopHalfway.m_last, 50);
    EXPECT_EQ(Staging::ReadAll(s.Iso()), old);
    EXPECT_EQ(s.OutEntries(), QStringList{QStringLiteral("My Disc.iso")});

    CallbackProgress goOn([](int) { return 1; });
    ASSERT_TRUE(dvd::WriteImage(s.Root(), s.Iso(), QStringLiteral("DISC"), &goOn, &error)) << error.toStdString();
    EXPECT_EQ(goOn.m_last, 100);
    EXPECT_EQ(s.OutEntries(), QStringList{QStringLiteral("My Disc.iso")});
    EXPECT_TRUE(ReadThroughPlayer(s.Iso(), 1, DVD_READ_TITLE_VOBS, s.Bytes("VTS_01_1.VOB").size() + s.Bytes("VTS_01_2.VOB").size())
                == s.Bytes("VTS_01_1.VOB") + s.Bytes("VTS_01_2.VOB"));
}

// Folders that cannot become a disc image: a clear error naming what is wrong, nothing written.
TEST(DiscImage, UnfitStagingFolderIsRefused)
{
    // spoil damages a fresh staging folder in one way, and named is the text the error must
    // contain so that a user can find the culprit.
    struct Case {
        const char* what;
        std::function<void(Staging&)> spoil;
        const char* named;
    };
    const Case cases[] = {
        {"no VIDEO_TS", [](Staging& s) { QDir(s.VideoTs()).removeRecursively(); }, "VIDEO_TS"},
        {"lower-case name", [](Staging& s) { s.Put("vts_02_0.ifo", "x"); }, "vts_02_0.ifo"},
        {"long name", [](Staging& s) { s.Put("-VERY_LONG_NAME.IFO", "x"); }, "-VERY_LONG_NAME.IFO"},
        {"folder inside", [](Staging& s) { QDir(s.VideoTs()).mkdir("EXTRA"); }, "EXTRA"},
        {"file over 1 GiB less a sector",
         [](Staging& s) { QFile(s.VideoTs() + QStringLiteral("/VTS_01_1.VOB")).resize(kLargestFile + kSector); },
         "VTS_01_1.VOB"},
    };
    for (const Case& c : cases) {
        Staging s;
        c.spoil(s);
        QString error;
        EXPECT_FALSE(dvd::WriteImage(s.Root(), s.Iso(), QStringLiteral("DISC"), nullptr, &error)) << c.what;
        EXPECT_TRUE(error.contains(QLatin1String(c.named))) << c.what << ": " << error.toStdString();
        EXPECT_TRUE(s.OutEntries().isEmpty()) << c.what;
    }

    // An image inside the folder it is made of, where an earlier one lies already.
    Staging s;
    // The target would be both source and result here. The refusal has to come before the file
    // already there is touched, which the last check confirms.
    const QString inside = s.VideoTs() + QStringLiteral("/DISC.ISO");
    s.Put(QStringLiteral("DISC.ISO"), "earlier image");
    QString error;
    EXPECT_FALSE(dvd::WriteImage(s.Root(), inside, QStringLiteral("DISC"), nullptr, &error));
    EXPECT_TRUE(error.contains(s.VideoTs())) << error.toStdString();
    EXPECT_EQ(Staging::ReadAll(inside), QByteArray("earlier image"));
}

// The child half of the tests below: runs the writer in its own process, as told by the
// environment, and prints the outcome.
TEST(DiscImageChild, Write)
{
    const QByteArray mode = qgetenv("QUILLARY_IMAGE_CHILD");
    // In a normal run of the test program the variable is unset and this test is skipped. RunChild
    // sets it, and a value without a branch of its own, such as "plain", just writes the image.
    if (mode.isEmpty())
        GTEST_SKIP() << "only run as a child process";
    const QString root = qEnvironmentVariable("QUILLARY_IMAGE_ROOT");
    const QString iso = qEnvironmentVariable("QUILLARY_IMAGE_ISO");
    // Lives until the end of the test, so the signal handling is in place for the whole of
    // WriteImage. The callback does nothing, which leaves the reaction to the writer.
    std::unique_ptr<platform::EndSignals> endSignals;
    if (mode == "signal")
        endSignals = std::make_unique<platform::EndSignals>([](int) {});
    if (mode == "permissions") {
        ASSERT_TRUE(testsupport::HoldFilePermissions());
    }
    // Progress keeps being reported after 30 percent, so this makes the announcement and the wait
    // happen once.
    bool told = false;
    CallbackProgress progress([&](int percent) {
        if (mode == "signal" && percent >= 30 && !told) {
            told = true;
            std::fputs("HALFWAY\n", stdout);
            // Standard output is a pipe here and would be buffered; without the flush the parent
            // would not see the word while this process waits.
            std::fflush(stdout);
            // Waits for the parent's signal and goes on: the writer must stop on its own.
            for (int i = 0; i < 2000 && platform::EndSignals::Caught() == 0; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        // Progress itself does not ask for a stop, so in the signal mode only the caught signal
        // can end the writing early.
        return 1;
    });
    QString error;
    const bool ok = dvd::WriteImage(root, iso, QStringLiteral("DISC"), &progress, &error);
    // ResultLine looks for this line among the output of the test framework. After a stop without
    // an error it reads "RESULT 0 " with nothing behind it.
    std::printf("RESULT %d %s\n", ok ? 1 : 0, error.toUtf8().constData());
    std::fflush(stdout);
}

// The defaults are what a child that did not start gives; its empty output then fails the checks
// for a RESULT line.
struct ChildResult {
    int exitCode = -1;
    QString output;
};

// Starts this same test program again with a filter for DiscImageChild.Write. Size limits, signals
// and permission handling then act on a process of their own and not on the other tests.
ChildResult RunChild(const QByteArray& mode, const Staging& s, const QString& iso, rlim_t sizeLimit = RLIM_INFINITY,
                     std::function<void(QProcess&)> whileRunning = {})
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QUILLARY_IMAGE_CHILD"), QString::fromLatin1(mode));
    env.insert(QStringLiteral("QUILLARY_IMAGE_ROOT"), s.Root());
    env.insert(QStringLiteral("QUILLARY_IMAGE_ISO"), iso);
    p.setProcessEnvironment(env);
    // Runs in the child between fork and exec. The limit and the ignored signal both survive exec,
    // so they hold for the test program started there.
    p.setChildProcessModifier([sizeLimit] {
        if (sizeLimit != RLIM_INFINITY) {
            const rlimit limit{sizeLimit, sizeLimit};
            ::setrlimit(RLIMIT_FSIZE, &limit);
            ::signal(SIGXFSZ, SIG_IGN); // a write past the limit then fails with EFBIG
        }
    });
    p.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=DiscImageChild.Write")});
    if (!p.waitForStarted())
        return {};
    // Called while the child is alive and before the final wait. It must leave the output unread,
    // since that is collected afterwards.
    if (whileRunning)
        whileRunning(p);
    p.waitForFinished(120000);
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput())};
}

QString ResultLine(const QString& output)
{
    // Without a RESULT line, as after a crash, the string is null and the callers' startsWith and
    // contains checks fail.
    const qsizetype at = output.indexOf(QLatin1String("RESULT "));
    return at < 0 ? QString() : output.mid(at, output.indexOf(QLatin1Char('\n'), at) - at);
}

// A full disc (the child may write no file larger than 1 MB): the error says so and names the
// image; no temporary is left and the earlier image is untouched.
TEST(DiscImage, FullDiscLeavesNothingBehind)
{
    Staging s;
    {
        QFile f(s.Iso());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("older image");
    }
    // 1 << 20 is 1048576 bytes while the staged files alone take 4153344, so the limit is reached
    // in the middle of the image.
    const ChildResult r = RunChild("plain", s, s.Iso(), 1 << 20);
    const QString result = ResultLine(r.output);
    EXPECT_TRUE(result.startsWith(QLatin1String("RESULT 0 "))) << r.output.toStdString();
    EXPECT_TRUE(result.contains(QLatin1String("full"))) << result.toStdString();
    EXPECT_TRUE(result.contains(s.Iso())) << result.toStdString();
    EXPECT_EQ(Staging::ReadAll(s.Iso()), QByteArray("older image"));
    EXPECT_EQ(s.OutEntries(), QStringList{QStringLiteral("My Disc.iso")});
}

// A small file system mounted for the test (as root), unmounted at the end.
class SmallFileSystem {
public:
    // Covers the folder with an empty tmpfs; 3 megabytes become the option "size=3m". Files put
    // there earlier are hidden, so the older image has to be written after this. Without the right
    // to mount, Mounted() is false and the folder stays as it was.
    explicit SmallFileSystem(const QString& at, int megabytes) : m_at(at)
    {
        const QByteArray options = "size=" + QByteArray::number(megabytes) + "m";
        m_mounted = ::mount("tmpfs", QFile::encodeName(at).constData(), "tmpfs", 0, options.constData()) == 0;
    }
    ~SmallFileSystem()
    {
        // Detached lazily, so the unmount also succeeds while something still has a file open
        // there.
        if (m_mounted)
            ::umount2(QFile::encodeName(m_at).constData(), MNT_DETACH);
    }
    // A copy would unmount the same folder a second time.
    SmallFileSystem(const SmallFileSystem&) = delete;
    SmallFileSystem& operator=(const SmallFileSystem&) = delete;
    bool Mounted() const { return m_mounted; }

private:
    QString m_at;
    bool m_mounted = false;
};

// Takes every free byte of the file system of the folder.
void FillUp(const QString& folder)
{
    QFile filler(folder + QStringLiteral("/filler"));
    if (!filler.open(QIODevice::WriteOnly))
        return;
    const QByteArray block(64 * 1024, 'f');
    // The flush pushes each block out of QFile's own buffer, so that a full disc is noticed here
    // and not at closing.
    while (filler.write(block) == block.size() && filler.flush()) {
    }
    // A smaller piece for a remainder that could not take 64 KiB. The file stays behind to keep
    // the space occupied.
    filler.write(block.left(512));
    filler.flush();
}

// A disc that is full from the start, or fills up while the image is written.
TEST(DiscImage, FullFileSystemLeavesNothingBehind)
{
    struct Case {
        const char* what;
        int megabytes;
        bool fillHalfway;
    };
    // The staged files need about 3.96 MiB: more than the first file system holds, and well within
    // the second until FillUp takes the rest at 30 percent.
    const Case cases[] = {
        {"too small from the start", 3, false},
        {"filled while writing", 32, true},
    };
    for (const Case& c : cases) {
        Staging s;
        // Declared after the staging folder and so unmounted before that folder is deleted.
        SmallFileSystem fs(s.Out(), c.megabytes);
        if (!fs.Mounted())
            GTEST_SKIP() << "mounting a small file system is not permitted here";
        {
            QFile f(s.Iso());
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("older image");
        }
        bool filled = false;
        CallbackProgress progress([&](int percent) {
            if (c.fillHalfway && percent >= 30 && !filled) {
                filled = true;
                FillUp(s.Out());
            }
            return 1;
        });
        QString error;
        EXPECT_FALSE(dvd::WriteImage(s.Root(), s.Iso(), QStringLiteral("DISC"), &progress, &error)) << c.what;
        EXPECT_TRUE(error.contains(QLatin1String("full")) && error.contains(s.Iso())) << c.what << ": " << error.toStdString();
        // Shows that the second case really reached the filling, and did not fail earlier for
        // another reason.
        EXPECT_EQ(c.fillHalfway, filled) << c.what;
        EXPECT_EQ(Staging::ReadAll(s.Iso()), QByteArray("older image")) << c.what;
        QStringList left = s.OutEntries();
        left.removeAll(QStringLiteral("filler"));
        EXPECT_EQ(left, QStringList{QStringLiteral("My Disc.iso")}) << c.what;
    }
}

// A folder the writer may not write in, or that is not there.
TEST(DiscImage, UnwritableFolderIsNamedInTheError)
{
    struct Case {
        const char* what;
        // Also prepares the folder, so it has to be called before the entries are listed for
        // comparison. The made folder disc.iso is then part of the "before" list.
        std::function<QString(const Staging&)> target; // the image path
        const char* mode;
    };
    const Case cases[] = {
        {"read-only folder",
         [](const Staging& s) {
             // Reading and entering stay allowed, so OutEntries can still list the folder while
             // writing into it is denied.
             QFile::setPermissions(s.Out(), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
             return s.Iso();
         },
         "permissions"},
        {"missing folder", [](const Staging& s) { return s.Out() + QStringLiteral("/gone/disc.iso"); }, "plain"},
        {"folder of the name", [](const Staging& s) { QDir(s.Out()).mkdir("disc.iso"); return s.Out() + QStringLiteral("/disc.iso"); }, "plain"},
    };
    for (const Case& c : cases) {
        Staging s;
        const QString iso = c.target(s);
        const QStringList before = s.OutEntries();
        const ChildResult r = RunChild(c.mode, s, iso);
        const QString result = ResultLine(r.output);
        EXPECT_TRUE(result.startsWith(QLatin1String("RESULT 0 "))) << c.what << ": " << r.output.toStdString();
        EXPECT_TRUE(result.contains(iso)) << c.what << ": " << result.toStdString();
        // Write permission is given back so that the temporary folder can be cleaned up, whatever
        // the child left in it.
        QFile::setPermissions(s.Out(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        EXPECT_EQ(s.OutEntries(), before) << c.what;
    }
}

// SIGTERM halfway, caught by the program's end-signal handling: the writer stops, removes
// its temporary and leaves the earlier image.
TEST(DiscImage, EndSignalStopsTheWriter)
{
    Staging s;
    {
        QFile f(s.Iso());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("older image");
    }
    const ChildResult r = RunChild("signal", s, s.Iso(), RLIM_INFINITY, [](QProcess& p) {
        QByteArray seen;
        // peek leaves the text in the process's buffer, where RunChild reads it later; a plain
        // read would take it away. The loop also ends when the child exits or stays silent for a
        // minute.
        while (!seen.contains("HALFWAY") && p.waitForReadyRead(60000))
            seen += p.peek(p.bytesAvailable());
        ::kill(pid_t(p.processId()), SIGTERM);
    });
    const QString result = ResultLine(r.output);
    // Nothing after the 0: being stopped by a signal is reported like a stop through the progress,
    // without an error text.
    EXPECT_EQ(result.trimmed(), QStringLiteral("RESULT 0")) << r.output.toStdString();
    EXPECT_EQ(Staging::ReadAll(s.Iso()), QByteArray("older image"));
    EXPECT_EQ(s.OutEntries(), QStringList{QStringLiteral("My Disc.iso")});
}

// A pseudo-drive on a file takes the image as a disc would.
TEST(DiscImage, BurnOntoFileDriveWritesTheImage)
{
    Staging s;
    QString error;
    ASSERT_TRUE(dvd::WriteImage(s.Root(), s.Iso(), QStringLiteral("DISC"), nullptr, &error)) << error.toStdString();
    // The "stdio:" prefix makes libburn treat an ordinary file as a drive.
    const QString target = s.Out() + QStringLiteral("/burnt.img");
    CallbackProgress progress([](int) { return 1; });
    ASSERT_TRUE(dvd::BurnImage(QStringLiteral("stdio:") + target, s.Iso(), &progress, &error)) << error.toStdString();
    EXPECT_EQ(progress.m_last, 100);
    const QByteArray image = Staging::ReadAll(s.Iso());
    const QByteArray burnt = Staging::ReadAll(target);
    // The drive may round the length up, so the target can be longer than the image but not
    // shorter.
    ASSERT_GE(burnt.size(), image.size());
    EXPECT_TRUE(burnt.left(image.size()) == image);
    // The number of zero bytes in the rest must equal its length, so one other byte after the
    // image fails the test.
    EXPECT_EQ(burnt.mid(image.size()).count('\0'), burnt.size() - image.size()) << "only padding after the image";
}

// A stop while the image is written: the drive is a pipe read slowly, so the writing is
// still going when the progress asks to stop.
TEST(DiscImage, BurnStopsWhenAsked)
{
    Staging s;
    QString error;
    ASSERT_TRUE(dvd::WriteImage(s.Root(), s.Iso(), QStringLiteral("DISC"), nullptr, &error)) << error.toStdString();
    const QString pipe = s.Out() + QStringLiteral("/drive.fifo");
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    std::atomic<qint64> taken{0};
    // Opening a pipe for reading waits until the other end is opened for writing, so it needs a
    // thread beside BurnImage.
    std::thread reader([&] {
        QFile in(pipe);
        if (!in.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
            return;
        char block[16 * 1024];
        // At most 16 KiB per 10 ms, about 1.6 MB a second, so an image of over 4 MB takes more
        // than two seconds. The read gives 0 once the writing end is closed, and that ends the
        // thread.
        for (qint64 n; (n = in.read(block, sizeof block)) > 0;) {
            taken += n;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });
    int calls = 0;
    // The first two reports go on and the third asks to stop. The later check for exactly 3 shows
    // that no report follows the request.
    CallbackProgress stop([&](int) { return ++calls >= 3 ? 0 : 1; });
    error = QStringLiteral("unset");
    const bool burnt = dvd::BurnImage(QStringLiteral("stdio:") + pipe, s.Iso(), &stop, &error);
    // Joined before taken is checked, so the count is final and includes what was still in the
    // pipe.
    reader.join();
    EXPECT_FALSE(burnt);
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    EXPECT_EQ(calls, 3);
    EXPECT_LT(taken.load(), QFileInfo(s.Iso()).size());
}

// What is no image, and a pseudo-drive whose file holds data already (as a written disc would).
TEST(DiscImage, BurnRefusesWhatItCannotWrite)
{
    Staging s;
    QString error;
    ASSERT_TRUE(dvd::WriteImage(s.Root(), s.Iso(), QStringLiteral("DISC"), nullptr, &error)) << error.toStdString();
    const QString used = s.Out() + QStringLiteral("/used.img");
    const QByteArray usedBytes = Pattern(QStringLiteral("used"), 64 * kSector);
    {
        QFile f(used);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(usedBytes);
    }
    struct Case {
        const char* what;
        QString drive, image, named;
    };
    // The first case must name the image and the second the target file, since that is where the
    // trouble lies in each.
    const Case cases[] = {
        {"missing image", QStringLiteral("stdio:") + s.Out() + QStringLiteral("/x.img"), s.Out() + QStringLiteral("/none.iso"),
         s.Out() + QStringLiteral("/none.iso")},
        {"used target", QStringLiteral("stdio:") + used, s.Iso(), used},
    };
    for (const Case& c : cases) {
        error.clear();
        EXPECT_FALSE(dvd::BurnImage(c.drive, c.image, nullptr, &error)) << c.what;
        EXPECT_TRUE(error.contains(c.named)) << c.what << ": " << error.toStdString();
    }
    // A refusal has to leave both targets alone: the used file keeps its bytes, and none is
    // created for an image that does not exist.
    EXPECT_TRUE(Staging::ReadAll(used) == usedBytes);
    EXPECT_FALSE(QFile::exists(s.Out() + QStringLiteral("/x.img")));
}

TEST(DiscImage, DiscWritersAreDriveAddresses)
{
    // An empty list passes, so the test also runs on a machine without a disc writer.
    for (const QString& drive : dvd::FindDiscWriters())
        EXPECT_FALSE(drive.isEmpty());
}

} // namespace
