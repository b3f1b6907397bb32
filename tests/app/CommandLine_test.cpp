// The built program started with a command line as a person types it, in the folder of the
// projects: "--" ends the options, so a project whose name begins with a dash opens (also one
// named like an option of the window system); an option the program does not know is named on
// standard error and takes no name with it; a project that is not there or cannot be read is
// named there too. Names with spaces, quotes and a backslash open as they are.
#include "core/MainDoc.h"
#include "dialogs/DlgAbout.h"
#include "platform/SettingsStore.h"
#include "tests/output/ChildProcess.h"
#include "tests/support/TestSupport.h"
#include "util/UiText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr unsigned kTextFailedToOpen = 0xF101;
constexpr unsigned kTextNotFound = 0xF104;
constexpr unsigned kTextUnknownFlag = 0xE560;
constexpr unsigned kTextHelp = 0xE561;

QString ReadText(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

void WriteProject(const QString& path)
{
    CMainDoc document(false);
    ASSERT_TRUE(document.OnNewDocument());
    ASSERT_TRUE(document.OnSaveDocument(path));
}

// The project the program last opened, from its recent list.
QString LastOpened()
{
    return platform::SettingsStore::Read(QStringLiteral("Recent File List"), QStringLiteral("File1")).value_or(QString());
}

} // namespace

TEST(CommandLine, NamesAfterDoubleDashOpenAndWhatCannotBeDoneIsSaid)
{
    QTemporaryDir projects;
    QTemporaryDir output;
    // The program names files by the folder it runs in, links resolved.
    const QDir folder(QDir(projects.path()).canonicalPath());
    for (const char* name : {"-notes.ovt", "my show.ovt", "it's \"ours\".ovt", "back\\slash.ovt", "-reverse"})
        ASSERT_NO_FATAL_FAILURE(WriteProject(folder.filePath(QString::fromUtf8(name))));
    {
        QFile junk(folder.filePath(QStringLiteral("junk.ovt")));
        ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
        junk.write("Shopping: bread, milk.\n");
    }
    const std::string exe = qEnvironmentVariable("QUILLARY_BIN_DIR").toStdString() + "/quillary";
    ASSERT_TRUE(QFileInfo(QString::fromStdString(exe)).isExecutable()) << exe;

    const struct Case {
        std::vector<std::string> arguments;
        QString opened;    // the project then open (a name in the folder), or none
        QStringList said;  // the texts on standard error
    } cases[] = {
        {{"--", "-notes.ovt"}, "-notes.ovt", {}},
        {{"-notes.ovt"}, {}, {FormatUiText(kTextUnknownFlag, "-notes.ovt")}},
        {{"-verbose", "my show.ovt"}, "my show.ovt", {FormatUiText(kTextUnknownFlag, "-verbose")}},
        {{"--", "it's \"ours\".ovt"}, "it's \"ours\".ovt", {}},
        {{"back\\slash.ovt"}, "back\\slash.ovt", {}},
        // An option of the window system, after "--": a name.
        {{"--", "-reverse"}, "-reverse", {}},
        {{"--", "-gone.ovt"}, {}, {FormatUiText(kTextNotFound, folder.filePath("-gone.ovt"))}},
        {{"junk.ovt"}, {}, {LoadUiText(kTextFailedToOpen)}},
    };
    for (const Case& c : cases) {
        std::string line;
        for (const std::string& argument : c.arguments)
            line += " [" + argument + "]";
        SCOPED_TRACE(line);
        QFile::remove(platform::SettingsStore::ProfilePath());
        const std::string errors = QFile::encodeName(output.filePath(QStringLiteral("stderr.txt"))).toStdString();
        const std::string where = QFile::encodeName(folder.path()).toStdString();
        testsupport::ChildProcess program([&] {
            const int fd = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (fd < 0 || ::dup2(fd, STDERR_FILENO) < 0 || ::chdir(where.c_str()) != 0)
                return 126;
            return testsupport::ExecProgram(exe, c.arguments);
        });
        ASSERT_GT(program.Pid(), 0);
        const QString opened = c.opened.isEmpty() ? QString() : folder.filePath(c.opened);
        // Up once it has opened the project, or said what it could not do.
        const auto said = [&] {
            const QString text = ReadText(QString::fromStdString(errors));
            for (const QString& expected : c.said)
                if (!text.contains(expected))
                    return false;
            return true;
        };
        EXPECT_TRUE(testsupport::WaitFor([&] { return said() && (opened.isEmpty() || LastOpened() == opened); }, 30000))
            << ReadText(QString::fromStdString(errors)).toStdString();
        ::kill(program.Pid(), SIGTERM);
        EXPECT_EQ(program.Wait(std::chrono::seconds(10)), 128 + SIGTERM);

        EXPECT_EQ(LastOpened().toStdString(), opened.toStdString());
        const QString text = ReadText(QString::fromStdString(errors));
        // The program's own lines: one for each thing it could not do.
        EXPECT_EQ(text.count(QStringLiteral("quillary: ")), c.said.size()) << text.toStdString();
    }
}

// Help and version as a person asks for them in a terminal without a display: printed on
// standard output, and the program ends with 0 before any window, whatever else was given.
TEST(CommandLine, HelpAndVersionArePrintedAndTheProgramEnds)
{
    QTemporaryDir output;
    const std::string exe = qEnvironmentVariable("QUILLARY_BIN_DIR").toStdString() + "/quillary";
    ASSERT_TRUE(QFileInfo(QString::fromStdString(exe)).isExecutable()) << exe;
    const QString help = LoadUiText(kTextHelp) + QLatin1Char('\n');
    for (const char* option : {"--make-dvd OUT PROJECT", "--force", "-burn FOLDER", "--  ", "PROJECT", "-h, --help",
                               "--version"})
        EXPECT_TRUE(help.contains(QLatin1String(option))) << option;
    const QString version = QStringLiteral("quillary ") + CDlgAbout::VersionText() + QLatin1Char('\n');

    const struct Case {
        std::vector<std::string> arguments;
        QString printed;
    } cases[] = {
        {{"--help"}, help},
        {{"-h"}, help},
        {{"--version"}, version},
        {{"my show.ovt", "--help"}, help},
        {{"--make-dvd", "trip.iso", "trip.ovt", "-h"}, help},
    };
    const std::string out = QFile::encodeName(output.filePath(QStringLiteral("stdout.txt"))).toStdString();
    const std::string errors = QFile::encodeName(output.filePath(QStringLiteral("stderr.txt"))).toStdString();
    const std::string where = QFile::encodeName(output.path()).toStdString();
    for (const Case& c : cases) {
        std::string line;
        for (const std::string& argument : c.arguments)
            line += " [" + argument + "]";
        SCOPED_TRACE(line);
        testsupport::ChildProcess program([&] {
            const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            const int fe = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (fd < 0 || fe < 0 || ::dup2(fd, STDOUT_FILENO) < 0 || ::dup2(fe, STDERR_FILENO) < 0 ||
                ::chdir(where.c_str()) != 0)
                return 126;
            // No display to open a window on.
            for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
                ::unsetenv(name);
            return testsupport::ExecProgram(exe, c.arguments);
        });
        ASSERT_GT(program.Pid(), 0);
        EXPECT_EQ(program.Wait(std::chrono::seconds(30)), 0);
        EXPECT_EQ(ReadText(QString::fromStdString(out)).toStdString(), c.printed.toStdString());
        EXPECT_EQ(ReadText(QString::fromStdString(errors)).count(QStringLiteral("quillary: ")), 0);
        EXPECT_FALSE(QFileInfo::exists(output.filePath(QStringLiteral("trip.iso"))));
    }
}
