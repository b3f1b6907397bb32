/*
 * Tests how media paths are written to and read from a project stream, and how replacements for
 * missing media are looked up. Most cases store a string in memory, read it back through a file
 * object that reports a chosen path, and compare the result with the paths a fake document
 * recorded as missing. That fake also supplies the packaged flag, the saved folder and the
 * replacements. The last test drives CReplaceMap without any stream.
 */
#include "core/ProjPath.h"

#include "core/Archive.h"
#include "core/ArchiveFile.h"
#include "core/MemFile2.h"
#include "tests/core/ArchiveTestClasses.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Encodes a string with the archive's own WriteString, so the tests compare bytes without having
// to know the string format.
QByteArray Stored(const QString& path)
{
    CMemFile file;
    CArchive ar(file, CArchive::store);
    ar.WriteString(path);
    return file.Data();
}

// Reads one project path from a stream that reports the given file path.
QString ReadAt(const QString& stored, const QString& filePath, FakeArchiveDocument* document)
{
    // QBuffer works on this array without copying it, so the array must outlive the buffer.
    QByteArray bytes = Stored(stored);
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    // The bytes are in memory while the file claims to be at filePath, so no project file has to
    // exist there. Relocation takes its target folder from this path.
    CDeviceFile file(buffer, filePath);
    CArchive ar(file, CArchive::load, document);
    return ReadProjPath(ar);
}

TEST(ProjPathTest, WritesPackagedPaths)
{
    struct Case {
        bool packaged;
        QString path;
        QString written;
    };
    // A packaged document writes the entry name under Z:\Files\, an ordinary one the path itself.
    // An empty path stays empty in a package.
    const Case cases[] = {
        {true, QStringLiteral("/home/u/Pics/beach.jpg"), QStringLiteral("Z:\\Files\\beach.jpg")},
        {true, QString(), QString()},
        {false, QStringLiteral("/home/u/Pics/beach.jpg"), QStringLiteral("/home/u/Pics/beach.jpg")},
    };
    for (const Case& c : cases) {
        FakeArchiveDocument document;
        document.packaged = c.packaged;
        CMemFile file;
        CArchive ar(file, CArchive::store, &document);
        WriteProjPath(ar, c.path);
        EXPECT_EQ(file.Data(), Stored(c.written)) << c.path.toStdString();
    }
}

TEST(ProjPathTest, PackageStreamsAreRelocated)
{
    FakeArchiveDocument document;
    document.packaged = true;
    // This is the root the stream was saved under. Taking it off Z:\Files\beach.jpg leaves
    // Files\beach.jpg, which is then joined to the project's folder with forward slashes.
    document.savedFolder = QStringLiteral("Z:\\");

    // Unpacked into a folder: relocated there, no existence test.
    EXPECT_EQ(ReadAt(QStringLiteral("Z:\\Files\\beach.jpg"), QStringLiteral("/data/Show/proj.ovt"), &document),
              QStringLiteral("/data/Show/Files/beach.jpg"));
    // Read from memory where it was written: kept literally.
    {
        const QByteArray bytes = Stored(QStringLiteral("Z:\\Files\\beach.jpg"));
        // Built from the bytes alone, without the reported path that ReadAt supplies, so there is
        // no folder to relocate to.
        CMemFile2 file(bytes.constData(), static_cast<std::size_t>(bytes.size()));
        CArchive ar(file, CArchive::load, &document);
        EXPECT_EQ(ReadProjPath(ar), QStringLiteral("Z:\\Files\\beach.jpg"));
    }
    // Neither path exists on disk, yet nothing may be recorded: package paths are accepted without
    // a look at the file.
    EXPECT_TRUE(document.missing.isEmpty());

    // A stored path that climbs out of the package folder is not relocated.
    EXPECT_EQ(ReadAt(QStringLiteral("Z:\\..\\..\\etc\\passwd"), QStringLiteral("/data/Show/proj.ovt"), &document),
              QStringLiteral("Z:\\..\\..\\etc\\passwd"));
    EXPECT_EQ(document.missing, QStringList{QStringLiteral("Z:\\..\\..\\etc\\passwd")});
}

TEST(ProjPathTest, MissingMediaAreReplacedOrRecorded)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString present = dir.filePath(QStringLiteral("present.jpg"));
    const QString other = dir.filePath(QStringLiteral("other.jpg"));
    // Empty files are enough, since only their existence matters here.
    for (const QString& path : {present, other}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    const QString gone = dir.filePath(QStringLiteral("Gone.jpg"));
    const QString goneToo = dir.filePath(QStringLiteral("gone2.jpg"));

    FakeArchiveDocument document;
    // The fake document keeps its replacements under upper-case keys.
    document.replacements.insert(gone.toUpper(), other);
    // This replacement doesn't exist either, so it must be refused: the stored path stays and is
    // recorded as missing.
    document.replacements.insert(goneToo.toUpper(), dir.filePath(QStringLiteral("nowhere.jpg")));

    struct Case {
        QString stored;
        QString result;
        bool recorded;
    };
    const Case cases[] = {
        {present, present, false},
        {gone, other, false},
        {goneToo, goneToo, true},
        {dir.filePath(QStringLiteral("unknown.jpg")), dir.filePath(QStringLiteral("unknown.jpg")), true},
        {QString(), QString(), false},
    };
    for (const Case& c : cases) {
        // The document is shared by the cases, so the records of the previous one have to go.
        document.missing.clear();
        EXPECT_EQ(ReadAt(c.stored, QStringLiteral("/data/proj.ovt"), &document), c.result) << c.stored.toStdString();
        EXPECT_EQ(document.missing.contains(c.stored), c.recorded) << c.stored.toStdString();
    }
    // Without a document nothing is looked up or recorded.
    EXPECT_EQ(ReadAt(gone, QStringLiteral("/data/proj.ovt"), nullptr), gone);
}

// A name holding a '\' that exists as it is, is that file (the decoders open it so); a path
// stored with Windows separators becomes this system's form where it is read, once.
TEST(ProjPathTest, NamesAreFoundAsTheyAreWindowsSeparatorsAreReadOnce)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("win/pics")));
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("both")));
    // Each "\\" is one backslash, here an ordinary character in a file name. "both\a.jpg" and
    // "both/a.jpg" are thus two separate files.
    for (const char* name : {"back\\slash.jpg", "win/pics/beach.jpg", "both\\a.jpg", "both/a.jpg"}) {
        QFile file(dir.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << name;
    }
    const QString root = dir.path();
    struct Case {
        const char* what;
        QString stored;
        QString result;
        bool recorded;
    };
    // The stored name is tried first, which is why both\a.jpg wins over both/a.jpg. The form with
    // forward slashes is used only if that file exists; otherwise the stored text is kept
    // unchanged and recorded.
    const Case cases[] = {
        {"a name with a backslash", root + QStringLiteral("/back\\slash.jpg"), root + QStringLiteral("/back\\slash.jpg"),
         false},
        {"both exist: the name as it is", root + QStringLiteral("/both\\a.jpg"), root + QStringLiteral("/both\\a.jpg"),
         false},
        {"Windows separators", root + QStringLiteral("\\win\\pics\\beach.jpg"),
         root + QStringLiteral("/win/pics/beach.jpg"), false},
        {"Windows separators, missing", root + QStringLiteral("\\win\\gone.jpg"), root + QStringLiteral("\\win\\gone.jpg"),
         true},
        {"a name with a backslash, missing", root + QStringLiteral("/back\\gone.jpg"),
         root + QStringLiteral("/back\\gone.jpg"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeArchiveDocument document;
        EXPECT_EQ(ReadAt(c.stored, QStringLiteral("/data/proj.ovt"), &document), c.result);
        EXPECT_EQ(document.missing, c.recorded ? QStringList{c.stored} : QStringList());
    }
}

TEST(ProjPathTest, ReplaceMapMatchesTheStoredPathFirstThenIgnoringCase)
{
    CReplaceMap map;
    for (const char* path : {"/photos/a.jpg", "/photos/A.JPG", "C:\\Pics\\x.jpg"})
        map.AddMissing(QString::fromLatin1(path));
    // Two files whose names differ only in case are two entries.
    ASSERT_EQ(map.Map().size(), 3);
    // Entries that are recorded but still empty don't count as replacements.
    EXPECT_FALSE(map.HasReplacement());
    map.Map()[QStringLiteral("/photos/A.JPG")] = QStringLiteral("/new/upper.jpg");
    map.Map()[QStringLiteral("C:\\Pics\\x.jpg")] = QStringLiteral("/new/x.jpg");
    EXPECT_TRUE(map.HasReplacement());
    // An exact entry decides even when it is empty, so /photos/a.jpg doesn't borrow the
    // replacement of A.JPG. Only a path without an entry of its own, such as /photos/a.JPG, is
    // matched ignoring case.
    struct Case {
        const char* path;
        const char* replacement; // empty: none
    } cases[] = {
        {"/photos/A.JPG", "/new/upper.jpg"},
        {"/photos/a.jpg", ""},               // its own entry, still missing
        {"/photos/a.JPG", "/new/upper.jpg"}, // no entry of its own: one that differs only in case
        {"c:\\pics\\X.jpg", "/new/x.jpg"},
        {"/photos/b.jpg", ""},
    };
    for (const Case& c : cases) {
        QString replacement;
        // The first character of an empty literal is 0, so this expects success exactly where a
        // replacement is listed.
        EXPECT_EQ(map.Lookup(QString::fromLatin1(c.path), replacement), *c.replacement != 0) << c.path;
        EXPECT_EQ(replacement, QString::fromLatin1(c.replacement)) << c.path;
    }
    // Recorded again, the path is missing again.
    map.AddMissing(QStringLiteral("/photos/A.JPG"));
    // Recording a known path again clears its replacement and adds no entry, so the size stays at
    // three.
    map.AddMissing(QStringLiteral("C:\\Pics\\x.jpg"));
    EXPECT_FALSE(map.HasReplacement());
    EXPECT_EQ(map.Map().size(), 3);
}

} // namespace
