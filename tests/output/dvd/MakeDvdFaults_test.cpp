// What `quillary --make-dvd` does when it cannot, or may not, make the DVD: the built program
// as a child process on real files. Whatever stops it (SIGTERM, SIGINT, a target it cannot
// write, a full disc, missing media, a project larger than the disc) it ends within seconds,
// exits non-zero with one line on stderr, and leaves neither the image nor a file of its
// work; an image already there stays as it was unless a new one is whole.
#include "tests/output/dvd/MakerProject.h"

#include "tests/support/TestSupport.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <sys/stat.h>

using namespace std::chrono_literals;
using makertest::Entries;
using makertest::Shape;

namespace {

std::string Native(const QString& path)
{
    return QFile::encodeName(path).toStdString();
}

QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The program's own lines on stderr.
int Lines(const QString& errors)
{
    return int(errors.count(QStringLiteral("quillary: ")));
}

// A listing as one line per entry, for messages that read.
std::string Listing(const QStringList& entries)
{
    return entries.join(QLatin1Char('\n')).toStdString();
}

class MakeDvdFaults : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(QFileInfo(QString::fromStdString(makertest::Program())).isExecutable()); }

    // Writes the project into its own folder and notes what is there before the run.
    void Write(const Shape& shape)
    {
        project = projects.filePath(QStringLiteral("show.ovt"));
        ASSERT_NO_FATAL_FAILURE(makertest::WriteProject(project, shape, &pictures));
        before = Entries(projects.path());
    }
    // The work of a run under way: a work folder beside the target with an album in it.
    bool Working(const QString& folder) const
    {
        for (const QString& entry : Entries(folder))
            if (entry.startsWith(QLatin1String(".quillary-dvd-")) && entry.endsWith(QLatin1String(".mpg")) &&
                QFileInfo(QDir(folder).filePath(entry)).size() > 0)
                return true;
        return false;
    }

    QTemporaryDir projects;
    QTemporaryDir out;
    QTemporaryDir logs;
    QString project;
    QStringList pictures;
    QStringList before;
};

// Albums long enough to be stopped halfway.
const Shape kLong{{{12, 12}}, 2.0, 1.0};

struct SignalCase {
    const char* name;
    int signal;
    bool image;       // an image, else a folder
    bool oldTarget;   // an image or VIDEO_TS of an earlier run is there
};

const SignalCase kSignalCases[] = {
    {"TermDuringAnImage", SIGTERM, true, false},
    {"IntDuringAnImage", SIGINT, true, false},
    {"TermKeepsTheEarlierImage", SIGTERM, true, true},
    {"TermDuringAFolder", SIGTERM, false, false},
    {"IntKeepsTheEarlierFolder", SIGINT, false, true},
};

void PrintTo(const SignalCase& c, std::ostream* os) { *os << c.name; }

class MakeDvdSignals : public MakeDvdFaults, public ::testing::WithParamInterface<SignalCase> {};

TEST_P(MakeDvdSignals, StopWithinSecondsAndLeaveNothing)
{
    const SignalCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(Write(kLong));
    const QString target = out.filePath(c.image ? QStringLiteral("show.iso") : QStringLiteral("disc"));
    const QByteArray old = "an image of an earlier run";
    if (c.oldTarget) {
        const QString file = c.image ? target : target + QStringLiteral("/VIDEO_TS/VIDEO_TS.IFO");
        ASSERT_TRUE(QDir().mkpath(QFileInfo(file).absolutePath()));
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(old);
    }
    const QStringList outBefore = Entries(out.path());
    makertest::Run run({"--make-dvd", Native(target), Native(project)}, logs.filePath("err.txt"));
    ASSERT_TRUE(testsupport::WaitFor([&] { return Working(out.path()); }, 120000)) << run.Errors().toStdString();
    const auto sent = std::chrono::steady_clock::now();
    ASSERT_EQ(::kill(run.Pid(), c.signal), 0);
    EXPECT_EQ(run.Wait(10s), 128 + c.signal);
    EXPECT_LT(std::chrono::steady_clock::now() - sent, 5s);
    EXPECT_EQ(Lines(run.Errors()), 1) << run.Errors().toStdString();
    EXPECT_EQ(Listing(Entries(out.path())), Listing(outBefore));
    if (c.oldTarget) {
        EXPECT_EQ(ReadAll(c.image ? target : target + QStringLiteral("/VIDEO_TS/VIDEO_TS.IFO")), old);
    }
    EXPECT_EQ(Listing(Entries(projects.path())), Listing(before));
}

INSTANTIATE_TEST_SUITE_P(MakeDvd, MakeDvdSignals, ::testing::ValuesIn(kSignalCases),
                         [](const auto& info) { return std::string(info.param.name); });

// What the run is refused for, before or while it writes.
struct RefusalCase {
    const char* name;
    enum Kind {
        kMissingMedia,
        kMissingMenuMusic,
        kTooBig,
        kReadOnlyFolder,
        kBelowAFile,
        kFullDisc,
        kFullDiscInNewFolders
    } kind;
};

const RefusalCase kRefusalCases[] = {
    {"MissingMediaAreNamed", RefusalCase::kMissingMedia},
    {"MissingMenuMusicIsNamedBeforeTheAlbums", RefusalCase::kMissingMenuMusic},
    {"LargerThanTheDiscWithoutForce", RefusalCase::kTooBig},
    {"ReadOnlyFolder", RefusalCase::kReadOnlyFolder},
    {"FolderThatIsAFile", RefusalCase::kBelowAFile},
    {"FullDisc", RefusalCase::kFullDisc},
    {"FullDiscTakesBackTheFoldersItMade", RefusalCase::kFullDiscInNewFolders},
};

void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

class MakeDvdRefusals : public MakeDvdFaults, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(MakeDvdRefusals, OneLineNonZeroAndNothingLeft)
{
    const RefusalCase& c = GetParam();
    Shape shape{{{2}, {1}}};
    if (c.kind == RefusalCase::kTooBig)
        shape.seconds = 6 * 3600; // hours of slides: more than a DVD holds
    ASSERT_NO_FATAL_FAILURE(Write(shape));
    QString target = out.filePath(QStringLiteral("show.iso"));
    rlim_t fileLimit = 0;
    bool dropPermissionOverride = false;
    QString said;
    switch (c.kind) {
    case RefusalCase::kMissingMedia:
        ASSERT_TRUE(QFile::remove(pictures[1]));
        before.removeOne(QFileInfo(pictures[1]).fileName());
        said = QDir::toNativeSeparators(pictures[1]);
        break;
    case RefusalCase::kMissingMenuMusic: {
        // The last menu page's music is gone.
        const QString music = projects.filePath(QStringLiteral("theme 'song'.wav"));
        ASSERT_NO_FATAL_FAILURE(makertest::AddMenuMusic(project, music));
        ASSERT_TRUE(QFile::remove(music));
        said = QDir::toNativeSeparators(music);
        break;
    }
    case RefusalCase::kTooBig: said = QStringLiteral("--force"); break;
    case RefusalCase::kReadOnlyFolder:
        ASSERT_EQ(::chmod(QFile::encodeName(out.path()).constData(), 0555), 0);
        dropPermissionOverride = true;
        said = QDir::toNativeSeparators(out.path());
        break;
    case RefusalCase::kBelowAFile: {
        QFile file(out.filePath(QStringLiteral("notes.txt")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("not a folder\n");
        file.close();
        target = out.filePath(QStringLiteral("notes.txt/show.iso"));
        said = QDir::toNativeSeparators(out.filePath(QStringLiteral("notes.txt")));
        break;
    }
    case RefusalCase::kFullDisc: fileLimit = 256 << 10; break;
    case RefusalCase::kFullDiscInNewFolders:
        fileLimit = 256 << 10;
        target = out.filePath(QStringLiteral("new/deeper/show.iso"));
        break;
    }
    const QStringList outBefore = Entries(out.path());
    makertest::Run run({"--make-dvd", Native(target), Native(project)}, logs.filePath("err.txt"), fileLimit,
                       dropPermissionOverride);
    const auto started = std::chrono::steady_clock::now();
    const int status = run.Wait(std::chrono::minutes(3));
    const QString text = run.Errors();
    EXPECT_NE(status, 0) << text.toStdString();
    EXPECT_NE(status, -1) << "ended by a signal or did not end";
    EXPECT_EQ(Lines(text), 1) << text.toStdString();
    EXPECT_TRUE(text.contains(said)) << text.toStdString();
    // The work files are the maker's own: no message names one.
    EXPECT_FALSE(text.contains(QStringLiteral(".quillary-dvd-"))) << text.toStdString();
    EXPECT_EQ(Listing(Entries(out.path())), Listing(outBefore));
    EXPECT_EQ(Listing(Entries(projects.path())), Listing(before));
    if (c.kind == RefusalCase::kMissingMedia || c.kind == RefusalCase::kMissingMenuMusic) {
        EXPECT_TRUE(text.contains(QStringLiteral("media files are missing"))) << text.toStdString();
    }
    if (c.kind == RefusalCase::kMissingMedia || c.kind == RefusalCase::kMissingMenuMusic ||
        c.kind == RefusalCase::kTooBig) {
        EXPECT_LT(std::chrono::steady_clock::now() - started, 30s) << "refused only after making";
    }
    ::chmod(QFile::encodeName(out.path()).constData(), 0700);
}

INSTANTIATE_TEST_SUITE_P(MakeDvd, MakeDvdRefusals, ::testing::ValuesIn(kRefusalCases),
                         [](const auto& info) { return std::string(info.param.name); });

// With --force a project larger than the disc is made: the run starts (and is stopped here,
// since hours of slides take long to encode).
TEST_F(MakeDvdFaults, ForceMakesALargerProject)
{
    Shape shape{{{2}}};
    shape.seconds = 6 * 3600;
    ASSERT_NO_FATAL_FAILURE(Write(shape));
    const QString target = out.filePath(QStringLiteral("show.iso"));
    makertest::Run run({"--make-dvd", Native(target), Native(project), "--force"}, logs.filePath("err.txt"));
    ASSERT_TRUE(testsupport::WaitFor([&] { return Working(out.path()); }, 120000)) << run.Errors().toStdString();
    ::kill(run.Pid(), SIGTERM);
    EXPECT_EQ(run.Wait(10s), 128 + SIGTERM);
    EXPECT_EQ(Listing(Entries(out.path())), std::string());
}

// A whole new image takes the place of the earlier one; a folder receives VIDEO_TS and
// AUDIO_TS in place of earlier ones, and nothing else stays.
TEST_F(MakeDvdFaults, AWholeNewDiscReplacesTheEarlierOne)
{
    ASSERT_NO_FATAL_FAILURE(Write(Shape{{{1}}}));
    const QString image = out.filePath(QStringLiteral("show.iso"));
    const QString folder = out.filePath(QStringLiteral("disc"));
    // The folders of a target that are not there yet are made.
    const QString elsewhere = out.filePath(QStringLiteral("disc/new/deeper/show.iso"));
    for (const QString& file : {image, folder + QStringLiteral("/VIDEO_TS/VTS_09_1.VOB")}) {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(file).absolutePath()));
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("old");
    }
    for (const QString& target : {image, folder, elsewhere}) {
        SCOPED_TRACE(target.toStdString());
        makertest::Run run({"--make-dvd", Native(target), Native(project)}, logs.filePath("err.txt"));
        EXPECT_EQ(run.Wait(), 0) << run.Errors().toStdString();
        EXPECT_EQ(run.Errors(), QString());
    }
    // An ISO 9660 image: its volume descriptor at sector 16.
    EXPECT_EQ(ReadAll(image).mid(16 * 2048 + 1, 5), QByteArray("CD001"));
    const QStringList entries = Entries(out.path());
    EXPECT_FALSE(entries.contains(QStringLiteral("disc/VIDEO_TS/VTS_09_1.VOB")));
    for (const char* name : {"disc/VIDEO_TS/VIDEO_TS.IFO", "disc/VIDEO_TS/VTS_01_0.IFO", "disc/VIDEO_TS/VTS_01_1.VOB",
                             "disc/AUDIO_TS", "disc/new/deeper/show.iso"})
        EXPECT_TRUE(entries.contains(QString::fromLatin1(name))) << name;
    for (const QString& entry : entries)
        EXPECT_TRUE(entry == QLatin1String("show.iso") || entry.startsWith(QLatin1String("disc")))
            << entry.toStdString();
}

// Without OUT or PROJECT the program says how it is used.
TEST_F(MakeDvdFaults, WithoutATargetOrProjectItSaysHow)
{
    for (const std::vector<std::string>& arguments :
         std::vector<std::vector<std::string>>{{"--make-dvd"}, {"--make-dvd", Native(out.filePath("x.iso"))}}) {
        makertest::Run run(arguments, logs.filePath("err.txt"));
        EXPECT_EQ(run.Wait(30s), 2);
        EXPECT_EQ(Lines(run.Errors()), 1) << run.Errors().toStdString();
        EXPECT_TRUE(run.Errors().contains(QStringLiteral("--make-dvd OUT PROJECT")));
    }
    EXPECT_EQ(Listing(Entries(out.path())), std::string());
}

} // namespace
