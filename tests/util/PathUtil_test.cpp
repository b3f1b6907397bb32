/*
 * Pins the path helpers, first as pure text through parameterized tables, then on a real file
 * system in a temporary folder made by the PathFiles fixture. One distinction matters in both
 * halves. A path in Windows form, with a drive letter or a leading '\', has its '\' turned into
 * '/', while in a native path that starts with '/' a '\' is normally a character of a name.
 * CreatePath and the existence tests also read '\' as a separator in a native path when nothing of
 * the literal name exists. The tests need a Unix system, as they call mkfifo.
 */
#include "util/PathUtil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// One row of the table: a function, its input and the expected text. Keeping the function as a
// pointer lets helpers with the same signature share a single test body.
struct StringCase {
    const char* name;
    QString (*fn)(const QString&);
    const char* in;
    const char* out;
};

class PathStrings : public ::testing::TestWithParam<StringCase> {};

TEST_P(PathStrings, GivesExpectedText)
{
    const StringCase& c = GetParam();
    EXPECT_EQ(c.fn(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.name << "(" << c.in << ")";
}

// These wrappers give each helper the exact signature that StringCase::fn needs, whatever its own
// parameters are.
QString Ext(const QString& p) { return GetFileExt(p); }
QString Name(const QString& p) { return GetFileNamePart(p); }
QString Folder(const QString& p) { return GetFolderPart(p); }
QString Parent(const QString& p) { return GetParentFolder(p); }
// The separator added is '/', whatever the helper's name says, and an empty path stays empty
// instead of becoming the root.
QString Trailing(const QString& p) { return EnsureTrailingBackslash(p); }
// Fixes the length at 8 so that the two-argument helper fits the table.
QString Short8(const QString& p) { return ShortenFileName(p, 8); }

// The form of the path decides what '\' means: "c:\a\b.jpg" has the folder "c:/a/", but
// "/a/sun\set.jpg" has the folder "/a/" and the name "sun\set.jpg". A parent is found after
// trailing separators are dropped, so "/a/b//" gives "/a/". ShortenFileName upper-cases ASCII
// letters, keeps digits, puts '_' for other characters and cuts at 8: "Été 2006 photos" becomes
// "_T__2006".
INSTANTIATE_TEST_SUITE_P(
    Table, PathStrings,
    ::testing::Values(
        StringCase{"GetFileExt", Ext, "c:\\a.b\\file", ""},
        StringCase{"GetFileExt", Ext, "/home/u/a.b/file", ""},
        StringCase{"GetFileExt", Ext, "/home/u/clip.MP4", "MP4"},
        StringCase{"GetFileExt", Ext, "c:\\x\\song.tar.mp3", "mp3"},
        StringCase{"GetFileExt", Ext, "name.", ""},
        StringCase{"GetFileExt", Ext, "", ""},
        StringCase{"GetFileNamePart", Name, "c:\\a\\b.jpg", "b.jpg"},
        StringCase{"GetFileNamePart", Name, "/a/b.jpg", "b.jpg"},
        StringCase{"GetFileNamePart", Name, "Z:\\Files\\pic 1.jpg", "pic 1.jpg"},
        StringCase{"GetFileNamePart", Name, "b.jpg", "b.jpg"},
        StringCase{"GetFileNamePart", Name, "/a/b/", ""},
        StringCase{"GetFolderPart", Folder, "c:\\a\\b.jpg", "c:/a/"},
        StringCase{"GetFolderPart", Folder, "/a/sun\\set.jpg", "/a/"},
        StringCase{"GetFileNamePart", Name, "/a/sun\\set.jpg", "sun\\set.jpg"},
        StringCase{"GetFileExt", Ext, "/a/x.b\\c", "b\\c"},
        StringCase{"GetParentFolder", Parent, "/a/b\\c/", "/a/"},
        StringCase{"GetFolderPart", Folder, "b.jpg", ""},
        StringCase{"GetParentFolder", Parent, "c:\\a\\b\\", "c:/a/"},
        StringCase{"GetParentFolder", Parent, "/a/b//", "/a/"},
        StringCase{"GetParentFolder", Parent, "/a", "/"},
        StringCase{"GetParentFolder", Parent, "a", ""},
        StringCase{"EnsureTrailingBackslash", Trailing, "c:\\a", "c:/a/"},
        StringCase{"EnsureTrailingBackslash", Trailing, "/a/", "/a/"},
        StringCase{"EnsureTrailingBackslash", Trailing, "", ""},
        StringCase{"ShortenFileName", Short8, "My album 2", "MY_ALBUM"},
        StringCase{"ShortenFileName", Short8, "ab-9_z", "AB_9_Z"},
        StringCase{"ShortenFileName", Short8, "Été 2006 photos", "_T__2006"},
        StringCase{"ShortenFileName", Short8, "", ""}),
    [](const ::testing::TestParamInfo<StringCase>& info) {
        // Test names must be unique and may hold only letters, digits and '_'. The index tells
        // apart rows for the same function, as in GetFileExt_0 and GetFileExt_1.
        return std::string(info.param.name) + "_" + std::to_string(info.index);
    });

// Shared by two tables: a and b are a path and its new extension for ReplaceFileExt, and a folder
// and a name for JoinPath.
struct TwoArgCase {
    const char* a;
    const char* b;
    const char* out;
};

class ReplaceExtCases : public ::testing::TestWithParam<TwoArgCase> {};
TEST_P(ReplaceExtCases, ReplacesOnlyInFileName)
{
    const TwoArgCase& c = GetParam();
    // Only the text after the last '.' of the name is replaced, so "song.old.mp3" becomes
    // "song.old.mpk". A name without a '.' gains one, and the final '.' of "clip." is reused, not
    // doubled.
    EXPECT_EQ(ReplaceFileExt(QString::fromUtf8(c.a), QString::fromUtf8(c.b)), QString::fromUtf8(c.out)) << c.a;
}
// A '.' in a folder name is never taken: the peak file of c:\a.b\file must stay in c:\a.b.
INSTANTIATE_TEST_SUITE_P(Table, ReplaceExtCases,
                         ::testing::Values(TwoArgCase{"c:\\a.b\\file", "mpk", "c:/a.b/file.mpk"},
                                           TwoArgCase{"/home/u/a.b/file", "mpk", "/home/u/a.b/file.mpk"},
                                           TwoArgCase{"/m/song.mp3", "mpk", "/m/song.mpk"},
                                           TwoArgCase{"/m/song.old.mp3", "mpk", "/m/song.old.mpk"},
                                           TwoArgCase{"song", "wav", "song.wav"},
                                           TwoArgCase{"c:\\v\\clip.", "avi", "c:/v/clip.avi"}));

class JoinCases : public ::testing::TestWithParam<TwoArgCase> {};
TEST_P(JoinCases, OneSeparatorBetween)
{
    const TwoArgCase& c = GetParam();
    EXPECT_EQ(JoinPath(QString::fromUtf8(c.a), QString::fromUtf8(c.b)), QString::fromUtf8(c.out));
}
// An empty folder adds no separator, because "/b" would turn a relative name into an absolute
// path.
INSTANTIATE_TEST_SUITE_P(Table, JoinCases,
                         ::testing::Values(TwoArgCase{"c:/a", "b", "c:/a/b"},
                                           TwoArgCase{"c:\\a\\", "b\\c.jpg", "c:/a/b/c.jpg"},
                                           TwoArgCase{"/a/", "b", "/a/b"},
                                           TwoArgCase{"", "b", "b"}));

struct RelCase {
    const char* base;
    const char* target;
    // Empty when no relative path can be made, so callers have to treat an empty result as a
    // failure.
    const char* relative; // expected MakeRelativePath
};

class RelativeCases : public ::testing::TestWithParam<RelCase> {};
TEST_P(RelativeCases, MakesRelativePath)
{
    const RelCase& c = GetParam();
    EXPECT_EQ(MakeRelativePath(QString::fromUtf8(c.base), QString::fromUtf8(c.target)), QString::fromUtf8(c.relative))
        << c.base << " | " << c.target;
}
// From "c:\photos\2006\" to "C:\Photos\Trip\a.jpg" the shared part is the photos folder, compared
// without case. One ".." leaves 2006, and the rest keeps the target's own spelling:
// "../Trip/a.jpg". The base counts as a folder with or without a trailing separator. Another
// drive, an empty base or a relative base gives an empty result.
INSTANTIATE_TEST_SUITE_P(
    Table, RelativeCases,
    ::testing::Values(RelCase{"c:\\a\\b\\", "c:\\a\\b\\c\\d.jpg", "c/d.jpg"},
                      RelCase{"c:\\a\\b\\", "d:\\x.jpg", ""},
                      RelCase{"c:\\a\\", "C:\\A\\B.JPG", "B.JPG"}, // drive paths ignore case
                      RelCase{"c:\\photos\\2006\\", "C:\\Photos\\Trip\\a.jpg", "../Trip/a.jpg"},
                      RelCase{"/home/u/proj", "/home/u/proj/pics/a.jpg", "pics/a.jpg"},
                      RelCase{"/home/u/proj/", "/home/u/music/s.mp3", "../music/s.mp3"},
                      RelCase{"/home/u/Proj/", "/home/u/proj/a.jpg", "../proj/a.jpg"}, // native: case counts
                      RelCase{"", "/a/b.jpg", ""},
                      RelCase{"proj/", "other/a.jpg", ""}));

struct AbsCase {
    const char* base;
    const char* relative;
    const char* absolute;
};

class AbsoluteCases : public ::testing::TestWithParam<AbsCase> {};
TEST_P(AbsoluteCases, MakesAbsolutePath)
{
    const AbsCase& c = GetParam();
    EXPECT_EQ(MakeAbsolutePath(QString::fromUtf8(c.base), QString::fromUtf8(c.relative)), QString::fromUtf8(c.absolute))
        << c.base << " | " << c.relative;
}
// Each ".." removes one folder from the base, so "d:\new\proj\" with "..\pics\a.jpg" gives
// "d:/new/pics/a.jpg". Climbing above the root gives an empty result and does not stop at the
// root, and an empty base gives an empty result too.
INSTANTIATE_TEST_SUITE_P(Table, AbsoluteCases,
                         ::testing::Values(AbsCase{"d:\\new\\proj\\", "..\\pics\\a.jpg", "d:/new/pics/a.jpg"},
                                           AbsCase{"d:\\", "..\\..\\a.jpg", ""},
                                           AbsCase{"/srv/new/proj/", "../pics/a.jpg", "/srv/new/pics/a.jpg"},
                                           AbsCase{"/srv/proj", "a.jpg", "/srv/proj/a.jpg"},
                                           AbsCase{"/", "../a.jpg", ""},
                                           AbsCase{"", "a.jpg", ""}));

// A project's media follow the project: relative to the old folder, absolute to the new one.
TEST(PathUtil, RelativeAbsoluteRoundTrip)
{
    const struct {
        const char* oldBase;
        const char* media;
        const char* newBase;
        const char* moved;
    } cases[] = {
        {"/home/u/proj/", "/home/u/proj/pics/a.jpg", "/mnt/usb/proj/", "/mnt/usb/proj/pics/a.jpg"},
        {"/home/u/proj/", "/home/u/music/s.mp3", "/mnt/usb/proj/", "/mnt/usb/music/s.mp3"},
        {"C:\\Users\\Bob\\Proj\\", "C:\\Users\\Bob\\Pics\\x.JPG", "/home/bob/Proj/", "/home/bob/Pics/x.JPG"},
    };
    for (const auto& c : cases) {
        // The relative text is made once and then resolved against both folders. In the Windows
        // case it is "../Pics/x.JPG", which uses '/' and therefore also works under
        // "/home/bob/Proj/".
        const QString rel = MakeRelativePath(QString::fromUtf8(c.oldBase), QString::fromUtf8(c.media));
        EXPECT_EQ(MakeAbsolutePath(QString::fromUtf8(c.newBase), rel), QString::fromUtf8(c.moved)) << c.media;
        // Resolving against the old folder must give back the media path. It is compared after
        // ToSlashes because the helpers return '/' for Windows paths.
        EXPECT_EQ(MakeAbsolutePath(QString::fromUtf8(c.oldBase), rel), ToSlashes(QString::fromUtf8(c.media)));
    }
}

TEST(PathUtil, ExtInList)
{
    // Whole entries are compared without case, so "jpeg" does not match "jpg" and "mp" does not
    // match "mp4". An empty list accepts any file. An empty entry, as in "jpg;;png", accepts a
    // name without an extension, which "jpg;png" refuses.
    const struct {
        const char* path;
        const char* list;
        bool in;
    } cases[] = {
        {"x.JPG", "jpg;png", true},   {"x.jpeg", "jpg", false},    {"c:\\a\\x.PnG", "JPG;PNG", true},
        {"anything", "", true},       {"noext", "jpg;png", false}, {"noext", "jpg;;png", true},
        {"c:\\a.jpg\\noext", "jpg", false}, {"/a/b.mp4", "mov;mp4;m4v;3gp", true}, {"x.mp", "mp4", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ExtInList(QString::fromUtf8(c.path), QString::fromUtf8(c.list)), c.in) << c.path << " in " << c.list;
    EXPECT_FALSE(PidlExtInList(QFileInfo(), QStringLiteral("jpg")));
    // Nothing here creates this file, so its name alone has to be enough for a match.
    EXPECT_TRUE(PidlExtInList(QFileInfo(QStringLiteral("/x/y.JPG")), QStringLiteral("jpg")));
}

TEST(PathUtil, SamePathAndPipes)
{
    // The leading '\' marks the second path as Windows form, so both become "/a/b.jpg". Case
    // counts in the native pair below and is ignored in the pair with drive letters.
    EXPECT_TRUE(SamePath(QStringLiteral("/a/b.jpg"), QStringLiteral("\\a\\b.jpg")));
    EXPECT_FALSE(SamePath(QStringLiteral("/a/B.jpg"), QStringLiteral("/a/b.jpg")));
    EXPECT_TRUE(SamePath(QStringLiteral("C:\\A\\B.jpg"), QStringLiteral("c:/a/b.JPG")));

    // With the C++ escapes resolved the prefix is \\.\pipe\, and it is matched without case.
    EXPECT_TRUE(IsPipePath(QStringLiteral("\\\\.\\pipe\\out")));
    EXPECT_TRUE(IsPipePath(QStringLiteral("\\\\.\\PIPE\\Out")));
    EXPECT_FALSE(IsPipePath(QStringLiteral("c:\\pipe\\out")));
    EXPECT_FALSE(IsPipePath(QString()));
    // The position is the index of the name's first character: "c:\a\" takes up 0 to 4, so "b.jpg"
    // starts at 5. A path without a separator gives 0.
    EXPECT_EQ(GetFileNamePos(QStringLiteral("c:\\a\\b.jpg")), 5);
    EXPECT_EQ(GetFileNamePos(QStringLiteral("b.jpg")), 0);
}

// Gives each test a temporary folder of its own. A new fixture object is built for every test, and
// QTemporaryDir removes the folder with its contents when that object is destroyed.
class PathFiles : public ::testing::Test {
protected:
    // Joins with a plain '/' and not with JoinPath, so a '\' in rel reaches the function under
    // test unchanged.
    QString P(const QString& rel) const { return dir.path() + QLatin1Char('/') + rel; }
    void Write(const QString& rel, const QByteArray& bytes) const
    {
        // The file is closed when f goes out of scope, so the bytes are written out before the
        // caller looks at them. A failed ASSERT in this helper leaves only the helper; the calling
        // test carries on.
        QFile f(P(rel));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    QTemporaryDir dir;
};

TEST_F(PathFiles, CreatePathMakesMissingFolders)
{
    // The first folder is made beforehand, so CreatePath has to pass through an existing level
    // before adding the missing ones.
    ASSERT_TRUE(QDir().mkdir(P("one")));
    EXPECT_TRUE(CreatePath(P("one/two/three")));
    EXPECT_TRUE(DirExists(P("one/two/three")));
    EXPECT_TRUE(CreatePath(P("x\\y\\z\\"))); // Windows form, trailing separator
    EXPECT_TRUE(DirExists(P("x/y/z")));
    EXPECT_TRUE(CreatePath(P("one/two/three"))); // exists already
    EXPECT_FALSE(CreatePath(QString()));

    Write(QStringLiteral("file"), "data");
    EXPECT_FALSE(CreatePath(P("file/sub"))); // a file is in the way
}

TEST_F(PathFiles, ExistenceTests)
{
    Write(QStringLiteral("f.txt"), "x");
    EXPECT_TRUE(FileExists(P("f.txt")));
    EXPECT_FALSE(DirExists(P("f.txt")));
    EXPECT_TRUE(DirExists(dir.path() + QStringLiteral("//")));
    // The whole path is rewritten with '\', leading one included, and must still find the same
    // folder.
    EXPECT_TRUE(HasFileStatus(ToSlashes(dir.path()).replace(QLatin1Char('/'), QLatin1Char('\\'))));
    EXPECT_FALSE(FileExists(P("missing")));
    EXPECT_FALSE(FileExists(QString()));
    // Dropping trailing separators must not reduce the root to an empty path, which counts as
    // missing.
    EXPECT_TRUE(DirExists(QStringLiteral("/")));
}

TEST_F(PathFiles, CanOpenAndCreateOutput)
{
    Write(QStringLiteral("in.jpg"), "jpeg");
    EXPECT_TRUE(CanOpenFile(P("in.jpg")));
    EXPECT_FALSE(CanOpenFile(P("missing.jpg")));
    EXPECT_FALSE(CanOpenFile(dir.path()));
    EXPECT_FALSE(CanOpenFile(QString()));
    // A plain blocking open of a FIFO for reading waits until a writer appears. None does here, so
    // such an open would hang the test run.
    ASSERT_EQ(::mkfifo(QFile::encodeName(P("fifo")).constData(), 0600), 0);
    EXPECT_FALSE(CanOpenFile(P("fifo"))); // returns at once, never waits for a writer

    Write(QStringLiteral("out.mpg"), "keep me");
    // Testing an existing output must not truncate it, as a plain write-only open would; the
    // contents are read back below to prove it.
    EXPECT_TRUE(CanCreateOutputFile(P("out.mpg")));
    QFile kept(P("out.mpg"));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("keep me"));

    // For a name that does not exist yet the check creates the file, and the empty file stays
    // behind afterwards.
    EXPECT_TRUE(CanCreateOutputFile(P("new.mpg")));
    EXPECT_TRUE(QFileInfo(P("new.mpg")).isFile());
    EXPECT_EQ(QFileInfo(P("new.mpg")).size(), 0);
    EXPECT_FALSE(CanCreateOutputFile(P("nofolder/new.mpg")));
    EXPECT_FALSE(CanCreateOutputFile(dir.path()));
    EXPECT_TRUE(CanCreateOutputFile(QStringLiteral("\\\\.\\pipe\\enc")));
}

// Names as a person may give them, as the file system takes them, are opened, created and
// found as they are: '\' is a character of a name here, never a separator.
TEST_F(PathFiles, NamesAreOpenedAndCreatedAsTheyAre)
{
    // A folder "x" holding "y.jpg": a '\' read as a separator would find or make it there.
    ASSERT_TRUE(QDir().mkdir(P("x")));
    Write(QStringLiteral("x/y.jpg"), "other");
    // 251 letters and ".jpg" make 255 bytes, the longest name allowed.
    const QString longName = QString(QLatin1Char('l')).repeated(251) + QStringLiteral(".jpg");
    // This character takes two bytes in UTF-8, so 125 of them and "x.jpg" also make 255 bytes,
    // though only 130 characters. Counting characters would misjudge the limit.
    const QString wideName = QString(QChar(0xe9)).repeated(125) + QStringLiteral("x.jpg");
    for (const QString& name : {QStringLiteral("x\\z.jpg"), QStringLiteral("-dash.jpg"),
                                QStringLiteral("\"quoted\" 'name'.jpg"), QStringLiteral("two\nlines.jpg"), longName,
                                wideName}) {
        SCOPED_TRACE(name.toStdString());
        ASSERT_LE(QFile::encodeName(name).size(), 255);
        // The order matters: the name must be absent here, because CanCreateOutputFile then makes
        // the file that the later checks find.
        EXPECT_FALSE(CanOpenFile(P(name)));
        EXPECT_TRUE(CanCreateOutputFile(P(name)));
        EXPECT_TRUE(QFileInfo(P(name)).isFile()) << "created under the name as given";
        EXPECT_TRUE(CanOpenFile(P(name)));
        EXPECT_TRUE(FileExists(P(name)));
        EXPECT_FALSE(IsFileNameTooLong(P(name)));
    }
    // The loop created "x\z.jpg" as one name beside the folder x, so nothing may have appeared
    // inside x.
    EXPECT_FALSE(QFileInfo::exists(P("x/z.jpg")));
    // The decoders open the name as it is: "x\y.jpg" is no file, though "x/y.jpg" is.
    EXPECT_FALSE(CanOpenFile(P("x\\y.jpg")));
    // The two functions differ on the same text, so a true FileExists does not promise that
    // CanOpenFile will succeed.
    EXPECT_TRUE(FileExists(P("x\\y.jpg"))) << "existence still reads a Windows separator";
}

// A folder whose name holds a '\' is that folder: making it makes nothing else, and deleting
// a thing of that name deletes that thing, never the folder the Windows form would name.
TEST_F(PathFiles, FoldersNamedWithABackslashAreThoseFolders)
{
    ASSERT_TRUE(QDir().mkdir(P("my\\videos")));
    // The folder already exists under this literal name, so CreatePath must accept it as it is.
    // Reading '\' as a separator would make a folder "my", which the check below rules out.
    EXPECT_TRUE(CreatePath(P("my\\videos")));
    EXPECT_TRUE(CreatePath(P("my\\videos/")));
    EXPECT_FALSE(QFileInfo::exists(P("my")));

    ASSERT_TRUE(CreatePath(P("a/b")));
    Write(QStringLiteral("a/b/keep"), "x");
    // A plain file named "a\b" now lies beside the folder a, which holds a folder b. DeleteTree
    // must remove the file and leave a/b/keep alone.
    Write(QStringLiteral("a\\b"), "in the way");
    EXPECT_TRUE(DeleteTree(P("a\\b")));
    EXPECT_FALSE(QFileInfo::exists(P("a\\b")));
    EXPECT_TRUE(QFileInfo::exists(P("a/b/keep")));

    // WithTrailingSlash leaves '\' untouched, unlike EnsureTrailingBackslash. It looks only for a
    // final '/', so "C:\Out\" still gets one and becomes "C:\Out\/".
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"/data/my\\videos", "/data/my\\videos/"},
        {"/data/out/", "/data/out/"},
        {"C:\\Out\\", "C:\\Out\\/"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WithTrailingSlash(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
}

TEST_F(PathFiles, ANameIsTooLongWhenTheFileSystemCannotTakeIt)
{
    // The limit counts encoded bytes of the last path component: 128 two-byte characters are 256
    // bytes and too long, while two components of 200 bytes each are fine.
    const struct {
        QString name;
        bool tooLong;
    } cases[] = {
        {QString(QLatin1Char('a')).repeated(255), false},
        {QString(QLatin1Char('a')).repeated(256), true},
        {QString(QChar(0xe9)).repeated(127) + QLatin1Char('a'), false}, // 255 bytes
        {QString(QChar(0xe9)).repeated(128), true},                      // 256 bytes
        // The folders are not the name: a long path of short names is no long name.
        {QString(QLatin1Char('b')).repeated(200) + QLatin1Char('/') + QString(QLatin1Char('c')).repeated(200), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsFileNameTooLong(P(c.name)), c.tooLong) << QFile::encodeName(c.name).size();
        // The bare name carries no existing folder in front of it, and the verdict must be the
        // same.
        EXPECT_EQ(IsFileNameTooLong(c.name), c.tooLong) << "relative";
    }
    // The expected numbers hold only where the file system of the temporary folder limits names to
    // 255 bytes.
    EXPECT_EQ(MaxFileNameBytes(dir.path()), 255);
    // A folder that does not exist yet must still give a usable limit, so a name can be checked
    // before its folder is made.
    EXPECT_EQ(MaxFileNameBytes(P("not-there-yet")), 255);
}

TEST_F(PathFiles, DeleteTree)
{
    ASSERT_TRUE(CreatePath(P("tree/a/b")));
    Write(QStringLiteral("tree/a/b/f"), "x");
    Write(QStringLiteral("outside"), "x");
    // QFile::link takes the target first, so the link lies inside the tree and points to a file
    // outside it.
    ASSERT_TRUE(QFile::link(P("outside"), P("tree/link")));

    EXPECT_TRUE(DeleteTree(P("tree/")));
    EXPECT_FALSE(HasFileStatus(P("tree")));
    EXPECT_TRUE(QFileInfo::exists(P("outside"))); // links are removed, not followed
    EXPECT_FALSE(DeleteTree(P("tree")));          // nothing left to delete

    // Covers the empty path, the root in two spellings, /tmp with and without a slash, and a
    // relative path. These strings go to the real DeleteTree, so a change that dropped the refusal
    // would delete files on the machine running the test.
    for (const char* refused : {"", "/", "//", "/tmp", "/tmp/", "relative/dir"})
        EXPECT_FALSE(DeleteTree(QString::fromUtf8(refused))) << refused;
}

} // namespace
