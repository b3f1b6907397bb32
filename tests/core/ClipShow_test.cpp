/*
 * Checks clip show packages from writing to unpacking: WriteClipShow packs slides and their media
 * into an .ovk, Open reads it back, and the album then refers to its media by entry names such as
 * Files\a.jpg. The fixture puts real pictures and a sound into a temporary directory, and a test
 * calls SaveClipShow before it opens the result. From there the tests read entries as bytes,
 * extract them to a temporary folder, map entry names to other files or copy the album out. The
 * tests that need malformed or unusual archives build them with Python and are skipped without it.
 */
#include "FakeDialogs.h"
#include "ModelTestSupport.h"
#include "PackageTestSupport.h"

#include "core/ClipShow.h"
#include "core/MainDoc.h"
#include "core/ProjPackage.h"
#include "core/Project.h"
#include "util/UiText.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <atomic>
#include <thread>

using namespace packagetest;

namespace {

// A valid PCM WAV file of silence.
QByteArray WavBytes(int frames)
{
    QByteArray bytes;
    // Appends the value's bytes as they lie in memory, which gives the little-endian fields of WAV
    // on a little-endian host.
    auto put32 = [&](quint32 v) { bytes.append(reinterpret_cast<const char*>(&v), 4); };
    auto put16 = [&](quint16 v) { bytes.append(reinterpret_cast<const char*>(&v), 2); };
    const quint32 data = static_cast<quint32>(frames) * 2;
    bytes.append("RIFF");
    // The RIFF size counts what follows this field: 4 bytes of WAVE, 24 of the fmt chunk and 8 of
    // the data header, then the samples. 4000 frames make 8000 bytes of samples, so 8036 here and
    // a file of 8044 bytes.
    put32(36 + data);
    bytes.append("WAVEfmt ");
    put32(16);
    // The fmt fields have to agree with each other: PCM, one channel, 8000 frames a second, 16000
    // bytes a second, 2 bytes a frame, 16 bits a sample.
    put16(1);
    put16(1);
    put32(8000);
    put32(16000);
    put16(2);
    put16(16);
    bytes.append("data");
    put32(data);
    bytes.append(QByteArray(static_cast<qsizetype>(data), '\0'));
    return bytes;
}

QStringList AlbumPaths(const CAlbum& album)
{
    QStringList list;
    album.ListPaths(list);
    return list;
}

// Gives each test a fresh directory with two pictures and half a second of sound. The fakes are
// declared after the directory, so they are destroyed before it is removed.
class ClipShowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A failed ASSERT in SetUp keeps GoogleTest from running the test body, so the tests can
        // rely on the media files being there.
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("media")));
        ASSERT_TRUE(modeltest::WritePicture(Path("media/a.jpg"), 16, 12));
        ASSERT_TRUE(modeltest::WritePicture(Path("media/b.png"), 8, 8));
        ASSERT_TRUE(WriteFile(Path("media/song.wav"), WavBytes(4000)));
    }
    QString Path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }

    // A clip show of a picture slide with its own sound and a slide of two pictures.
    QString SaveClipShow()
    {
        CSlide picture;
        picture.AddItem(CImage(Path("media/a.jpg")));
        picture.GetOwnSound().SetPath(Path("media/song.wav"), true);
        CSlide pair;
        pair.AddItem(CImage(Path("media/a.jpg")));
        pair.AddItem(CImage(Path("media/b.png")));
        const QString package = Path("show.ovk");
        // EXPECT rather than ASSERT, because a fatal assertion can't be used in a function that
        // returns a value. The slides are locals, so the package must be complete when this call
        // returns.
        EXPECT_TRUE(CProjTmpl::WriteClipShow({&picture, &pair}, package));
        return package;
    }

    QTemporaryDir dir;
    ScopedFakeDialogs dialogs;
    ScopedFakeServices services;
};

TEST_F(ClipShowTest, OpensWithEntryNamesAndReadsEntriesThroughTheAssetLoader)
{
    CProjTmpl show;
    ASSERT_TRUE(show.Open(SaveClipShow()));
    ASSERT_NE(show.GetAlbum(), nullptr);
    EXPECT_EQ(show.GetAlbum()->GetSlideCount(), 2);
    QStringList paths = AlbumPaths(*show.GetAlbum());
    paths.sort();
    // Three names although a.jpg is on both slides: a file used twice is listed once. Sorting
    // first keeps the test independent of the listing order.
    EXPECT_EQ(paths, (QStringList{QStringLiteral("Files\\a.jpg"), QStringLiteral("Files\\b.png"),
                                  QStringLiteral("Files\\song.wav")}));

    IAssetLoader& loader = show;
    QByteArray first, second;
    ASSERT_TRUE(loader.LoadEntry(QStringLiteral("Files\\a.jpg"), first));
    // The same entry asked for with a forward slash; both separators have to find it.
    ASSERT_TRUE(loader.LoadEntry(QStringLiteral("Files/a.jpg"), second));
    EXPECT_EQ(first, ReadFile(Path("media/a.jpg")));
    EXPECT_EQ(first, second);
    // QByteArray shares its buffer between copies, so equal contents alone would not show that
    // each read returned bytes of its own. Different addresses do.
    EXPECT_NE(first.constData(), second.constData());
    QByteArray none;
    EXPECT_FALSE(loader.LoadEntry(QStringLiteral("Files\\nothing.jpg"), none));
    EXPECT_TRUE(none.isEmpty());
}

TEST_F(ClipShowTest, EntrySizesAreKeptApartFromErrors)
{
    CPackageAssets assets(SaveClipShow());
    ASSERT_TRUE(assets.IsOpen());
    EXPECT_EQ(assets.GetEntrySize(QStringLiteral("Files\\song.wav")), ReadFile(Path("media/song.wav")).size());
    // A missing entry gives nullopt rather than a size of 0, so it can't be confused with an entry
    // that is empty.
    EXPECT_EQ(assets.GetEntrySize(QStringLiteral("Files\\nothing.jpg")), std::nullopt);
    // Nothing was written at this path, so the object has no open package and a lookup gives
    // nullopt again.
    CPackageAssets closed(Path("nowhere.ovk"));
    EXPECT_EQ(closed.GetEntrySize(QStringLiteral("Files\\song.wav")), std::nullopt);
}

TEST_F(ClipShowTest, ConcurrentReadsGetWholeEntries)
{
    CProjTmpl show;
    ASSERT_TRUE(show.Open(SaveClipShow()));
    const QByteArray a = ReadFile(Path("media/a.jpg"));
    const QByteArray b = ReadFile(Path("media/b.png"));
    // The workers only count mismatches here, and the single assertion runs on the main thread
    // after the joins.
    std::atomic<int> bad{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 50; ++i) {
                QByteArray data;
                // Neighbouring threads start on different entries and each thread alternates: at i
                // = 0 thread 0 reads a.jpg while thread 1 reads b.png. A read mixed up with
                // another thread's shows as the wrong bytes.
                const bool even = (i + t) % 2 == 0;
                if (!show.LoadEntry(even ? QStringLiteral("Files\\a.jpg") : QStringLiteral("Files\\b.png"), data)
                    || data != (even ? a : b))
                    ++bad;
            }
        });
    }
    // The threads hold references to show, a, b and bad, so they must end before the count is read
    // and these locals go away.
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(bad.load(), 0);
}

TEST_F(ClipShowTest, ExtractionGoesToAPrivateFolderRemovedOnClose)
{
    CProjTmpl show;
    ASSERT_TRUE(show.Open(SaveClipShow()));
    const QString file = show.ExtractEntry(QStringLiteral("Files\\song.wav"));
    ASSERT_FALSE(file.isEmpty());
    // The other separator must lead to the file already extracted, not to a second copy.
    EXPECT_EQ(show.ExtractEntry(QStringLiteral("Files/song.wav")), file); // written once
    EXPECT_EQ(ReadFile(file), ReadFile(Path("media/song.wav")));
    const QString folder = QFileInfo(file).absolutePath();
    EXPECT_NE(QFileInfo(folder).fileName(), QStringLiteral("show.ovk"));
    // Masks out the owner's bits; what is left must be empty, so neither the group nor others can
    // read, write or enter the folder.
    EXPECT_EQ(QFileInfo(folder).permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup
                                                 | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther),
              QFile::Permissions());
    EXPECT_TRUE(show.ExtractEntry(QStringLiteral("Files\\nothing.wav")).isEmpty());

    // Close deletes the extracted file together with its folder and ends access to the entries, so
    // a path from ExtractEntry is good only while the show is open.
    show.Close();
    EXPECT_FALSE(QFile::exists(file));
    EXPECT_FALSE(QFileInfo::exists(folder));
    QByteArray data;
    EXPECT_FALSE(show.LoadEntry(QStringLiteral("Files\\a.jpg"), data));
}

TEST_F(ClipShowTest, CopyExtractsSoundAndVideoButKeepsPicturesAsEntries)
{
    CProjTmpl show;
    ASSERT_TRUE(show.Open(SaveClipShow()));
    CProject project;
    CAlbum* target = project.AddNewGroupAlbum();
    CAlbumGrp* group = target->GetGroup();
    const QString own = Path("media/b.png");
    // Maps the b.png entry to a file on disk before the copy, so that the copied album should name
    // that file instead of the entry.
    show.SetEntryName(QStringLiteral("Files\\b.png"), &own);

    show.CopyAlbumTo(*target, true);
    // Copying replaces the slides of the target but must leave it in the group it was added to.
    EXPECT_EQ(target->GetGroup(), group);
    EXPECT_EQ(target->GetSlideCount(), 2);
    const QStringList paths = AlbumPaths(*target);
    EXPECT_TRUE(paths.contains(QStringLiteral("Files\\a.jpg")));
    EXPECT_TRUE(paths.contains(own));
    QString sound;
    for (const QString& path : paths) {
        if (path.endsWith(QStringLiteral(".wav")))
            sound = path;
    }
    ASSERT_FALSE(sound.isEmpty());
    // With true as the second argument the sound is extracted and the copy holds a real path,
    // while a.jpg keeps its entry name. The copy below passes false and the sound keeps its entry
    // name too.
    EXPECT_TRUE(QFileInfo(sound).isAbsolute());
    EXPECT_EQ(ReadFile(sound), ReadFile(Path("media/song.wav")));

    CAlbum plain;
    show.CopyAlbumTo(plain, false);
    EXPECT_TRUE(AlbumPaths(plain).contains(QStringLiteral("Files\\song.wav")));
}

TEST_F(ClipShowTest, ReplacementListsFollowTheEntryMap)
{
    CProjTmpl show;
    ASSERT_TRUE(show.Open(SaveClipShow()));
    const QString elsewhere = Path("media/elsewhere.jpg");
    const QString entry = QStringLiteral("Files/b.png");
    show.SetEntryName(QStringLiteral("Files\\a.jpg"), &elsewhere); // not an entry
    show.SetEntryName(QStringLiteral("Files\\song.wav"), &entry);  // an entry
    EXPECT_EQ(show.GetEntryName(QStringLiteral("Files\\a.jpg")), elsewhere);

    QStringList available;
    show.ListAvailableFiles(available);
    available.sort();
    // a.jpg drops out because its replacement lies outside the package. song.wav is still listed,
    // since it was mapped to another entry.
    EXPECT_EQ(available, (QStringList{QStringLiteral("Files\\b.png"), QStringLiteral("Files\\song.wav")}));

    QStringList mapped;
    // True lists the media with the replacements applied, false lists the album's own names; a.jpg
    // shows the difference.
    show.ListMediaFiles(mapped, true);
    EXPECT_TRUE(mapped.contains(elsewhere));
    EXPECT_FALSE(mapped.contains(QStringLiteral("Files\\a.jpg")));
    QStringList unmapped;
    show.ListMediaFiles(unmapped, false);
    EXPECT_TRUE(unmapped.contains(QStringLiteral("Files\\a.jpg")));

    // A null replacement removes the mapping, and an unmapped entry gives an empty name.
    show.SetEntryName(QStringLiteral("Files\\a.jpg"), nullptr);
    EXPECT_TRUE(show.GetEntryName(QStringLiteral("Files\\a.jpg")).isEmpty());
}

TEST_F(ClipShowTest, RenderedVideoOfAMultiPictureSlideKeepsAReplacedSound)
{
    CProjTmpl show;
    ASSERT_TRUE(show.Open(SaveClipShow()));
    // GetAlbum hands out a const album; the cast lets the test edit the opened one in place. Slide
    // 1 is the one with two pictures.
    CSlide* pair = show.GetAlbum() ? const_cast<CAlbum*>(show.GetAlbum())->GetSlide(1) : nullptr;
    ASSERT_NE(pair, nullptr);
    pair->GetOwnSound().SetPath(QStringLiteral("Files\\song.wav"), true);
    const QString mine = Path("media/mine.wav");
    ASSERT_TRUE(WriteFile(mine, WavBytes(8000)));
    show.SetEntryName(QStringLiteral("Files\\song.wav"), &mine);

    // The index counts only slides with several items, not all slides. Slide 1 of the album is
    // therefore index 0, and index 1 matches nothing and must change nothing.
    show.SetRenderedVideo(1, Path("media/none.mp4")); // only one slide has several items
    EXPECT_TRUE(pair->GetRenderedVideoPath().isEmpty());
    show.SetRenderedVideo(0, Path("media/render.mp4"));
    EXPECT_EQ(pair->GetRenderedVideoPath(), Path("media/render.mp4"));
    // The slide's sound was set to the entry name, yet the audio must now be the replacement file
    // and not the entry.
    EXPECT_EQ(pair->GetAudio(nullptr).GetPath(), mine);
}

TEST_F(ClipShowTest, SavingAsksForAnOvkPath)
{
    CSlide picture;
    picture.AddItem(CImage(Path("media/a.jpg")));
    services.controls().savePath = Path("asked.ovk");
    EXPECT_TRUE(CProjTmpl::SaveClipShow({&picture}));
    ASSERT_EQ(services.controls().saveRequests.size(), 1);
    EXPECT_TRUE(services.controls().saveRequests[0].startsWith(QStringLiteral("ovk|")));
    CProjTmpl show;
    EXPECT_TRUE(show.Open(Path("asked.ovk")));
}

// ---------------------------------------------------------------------------------------------
// Packages from outside

TEST_F(ClipShowTest, OpenFailsAndStaysClosedForPackagesWithoutAnAlbum)
{
    if (!HavePython())
        GTEST_SKIP() << "python3 is needed to build the archives";
    // A project stream of a project without albums.
    CProject empty;
    // Produces a well-formed project stream that has no album, so Open has to refuse it for its
    // content and not for damage.
    CStreamDocument writer;
    const QByteArray noAlbum = writer.WritePackaged(empty);
    ASSERT_TRUE(WriteFile(Path("noalbum.bin"), noAlbum));
    ASSERT_TRUE(WriteFile(Path("junk.zip"), QByteArray("PK\x03\x04 not really a zip")));

    struct Case {
        const char* label;
        QStringList entries; // empty: no archive written
    };
    // In the strings for WriteRawZip, a colon is followed by the entry's content and an equals
    // sign by the path of a file to take it from.
    const Case cases[] = {
        {"no archive", {}},
        {"no project entry", {QStringLiteral("Files/a.jpg:pixels")}},
        {"empty project entry", {QStringLiteral("show.ovt:")}},
        {"damaged project entry", {QStringLiteral("show.ovt:\xBA\xBE junk")}},
        {"project without album", {QStringLiteral("show.ovt=") + Path("noalbum.bin")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const QString package = Path("case.ovk");
        // The cases share one path, so the archive of the previous case has to go first; the case
        // without an archive depends on it.
        QFile::remove(package);
        if (!c.entries.isEmpty()) {
            ASSERT_TRUE(WriteRawZip(package, c.entries));
        }
        CProjTmpl show;
        EXPECT_FALSE(show.Open(package));
        EXPECT_FALSE(show.IsOpen());
        QByteArray data;
        // Must fail even in the case where the archive does hold Files/a.jpg: a show that failed
        // to open gives out no entries.
        EXPECT_FALSE(show.LoadEntry(QStringLiteral("Files/a.jpg"), data));
    }
    CProjTmpl show;
    EXPECT_FALSE(show.Open(QString()));
    EXPECT_FALSE(show.Open(Path("junk.zip")));
}

TEST_F(ClipShowTest, HostileEntriesAreNeverWrittenOutsideThePrivateFolder)
{
    if (!HavePython())
        GTEST_SKIP() << "python3 is needed to build the archives";
    // The project stream comes from a package that was written normally, so Open succeeds and the
    // checks below are about the other entries alone.
    const QString good = SaveClipShow();
    ASSERT_TRUE(UnpackZip(good, Path("unpacked")));
    const QString project = Path("unpacked/") + LoadUiText(kTextUntitled) + QStringLiteral(".ovt");
    ASSERT_TRUE(QFile::exists(project));
    const QString package = Path("hostile.ovk");
    ASSERT_TRUE(WriteRawZip(package, {QStringLiteral("show.ovt=") + project,
                                      QStringLiteral("../escape.wav:up"),
                                      QStringLiteral("/tmp/absolute.wav:abs"),
                                      QStringLiteral("Files/lib.dll:MZ code"),
                                      QStringLiteral("Files/lib.so:ELF code"),
                                      QStringLiteral("Files/one/x.wav:first"),
                                      QStringLiteral("Files/two/x.wav:second"),
                                      QStringLiteral("Files/dup.wav:kept"),
                                      QStringLiteral("Files/dup.wav:ignored")}));
    CProjTmpl show;
    ASSERT_TRUE(show.Open(package));
    for (const char* name : {"../escape.wav", "/tmp/absolute.wav", "Files/lib.dll", "Files\\lib.so"})
        EXPECT_TRUE(show.ExtractEntry(QString::fromLatin1(name)).isEmpty()) << name;
    EXPECT_FALSE(QFile::exists(Path("escape.wav")));
    QByteArray data;
    // A name that climbs out of the package can't be read into memory either, not just not
    // extracted.
    EXPECT_FALSE(show.LoadEntry(QStringLiteral("../escape.wav"), data));

    // Two entries with one file name get files of their own.
    const QString first = show.ExtractEntry(QStringLiteral("Files/one/x.wav"));
    const QString second = show.ExtractEntry(QStringLiteral("Files/two/x.wav"));
    ASSERT_FALSE(first.isEmpty());
    ASSERT_FALSE(second.isEmpty());
    EXPECT_NE(first, second);
    EXPECT_EQ(ReadFile(first), QByteArray("first"));
    EXPECT_EQ(ReadFile(second), QByteArray("second"));
    // Both files lie in the one folder, so the entries' own directories are not recreated and the
    // clash of x.wav is settled by the file name.
    EXPECT_EQ(QFileInfo(first).absolutePath(), QFileInfo(second).absolutePath());
    // A later duplicate name is ignored.
    ASSERT_TRUE(show.LoadEntry(QStringLiteral("Files/dup.wav"), data));
    EXPECT_EQ(data, QByteArray("kept"));
}

} // namespace

// What a package unpacks is bounded: records sharing one block of data give it once, and
// sounds that would take more than a clip show may unpack are not extracted at all.
TEST_F(ClipShowTest, PackagesUnpackWithinBounds)
{
    if (!HavePython())
        GTEST_SKIP() << "python3 is needed to build the archives";
    constexpr int kSounds = 8;
    std::vector<std::unique_ptr<CSlide>> slides;
    // WriteClipShow takes plain pointers; slides owns the objects. Moving a unique_ptr into the
    // vector leaves the slide at its address, so the pointers stay valid.
    std::vector<const CSlide*> list;
    for (int k = 0; k < kSounds; ++k) {
        const QString wav = dir.filePath(QStringLiteral("media/s%1.wav").arg(k));
        ASSERT_TRUE(WriteFile(wav, WavBytes(100)));
        auto slide = std::make_unique<CSlide>();
        slide->AddItem(CImage(Path("media/a.jpg")));
        slide->GetOwnSound().SetPath(wav, true);
        list.push_back(slide.get());
        slides.push_back(std::move(slide));
    }
    ASSERT_TRUE(CProjTmpl::WriteClipShow(list, Path("sounds.ovk")));
    ASSERT_TRUE(UnpackZip(Path("sounds.ovk"), Path("unpacked")));
    const QString project = Path("unpacked/") + LoadUiText(kTextUntitled) + QStringLiteral(".ovt");

    // The mode and the number of sounds go to WriteHostilePackage; fits is the result expected of
    // CopyAlbumTo, and extracted the number of files expected in the temporary folder.
    struct Case {
        const char* mode;
        int sounds;
        bool fits;
        int extracted;
    };
    // With shared data, eight sounds have to end up as one file. With large ones, five must make
    // the copy fail and leave no file, not even the first few that would have fitted.
    for (const Case& c : {Case{"shared", kSounds, true, 1}, Case{"large", 5, false, 0}}) {
        SCOPED_TRACE(c.mode);
        const QString package = Path("hostile.ovk");
        ASSERT_TRUE(WriteHostilePackage(package, project, c.mode, c.sounds));
        CProjTmpl show;
        ASSERT_TRUE(show.Open(package));
        CAlbum album;
        EXPECT_EQ(show.CopyAlbumTo(album, true), c.fits);
        const QString folder = show.GetTempFolder();
        // The folder name may be empty when nothing was extracted; that counts as no files, rather
        // than listing the current directory.
        const QStringList files = folder.isEmpty() ? QStringList() : QDir(folder).entryList(QDir::Files);
        EXPECT_EQ(files.size(), c.extracted) << files.join(QLatin1Char(' ')).toStdString();
        for (const QString& file : files)
            EXPECT_EQ(QFileInfo(QDir(folder).filePath(file)).size(), 1 << 20);
    }
}
