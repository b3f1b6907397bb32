/*
 * Tests finding the external encoder and running a program as a child process. The lookup tests
 * plant files in a temporary folder and point the setting or the registry value at them. The run
 * tests start small shell scripts and compare what RunProgram returns with the way the script
 * ended; the optional callback makes RunProgram stop the program once it returns true. Scripts
 * that have to be stopped write process ids into the test's folder, where the callback, the checks
 * and the clean-up read them.
 */
#include "output/ExternalEncoder.h"

#include "platform/SettingsStore.h"
#include "tests/output/ChildProcess.h"
#include "tests/output/ProcessState.h"
#include "tests/support/TestSupport.h"
#include "util/Folders.h"
#include "util/Settings.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <atomic>

#include <fcntl.h>
#include <unistd.h>

using platform::RegRoot;
using platform::SettingsStore;

namespace {

// A failed ASSERT leaves only this function, so the calling test carries on. The file is closed
// when f goes out of scope, so its bytes are complete before a caller runs or opens it.
void Touch(const QString& path, const QByteArray& bytes = "x")
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Settings outlive a single test, so both places the lookup reads, the profile setting and the
// encoder's registry value, are cleared before each one.
class FindEncoder : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        DeleteProfileValue(QStringLiteral("Settings"), QStringLiteral("TMpgEnc"));
        SettingsStore::WriteRegistry(RegRoot::CurrentUser, QStringLiteral("Software\\VFPlugin"),
                                     QStringLiteral("TMpgEnc"), QString());
    }
    QString Path(const char* name) const { return m_dir.filePath(QString::fromLatin1(name)); }

    QTemporaryDir m_dir;
};

TEST_F(FindEncoder, TheSettingWinsWhenItsFileOpens)
{
    Touch(Path("enc"));
    WriteSettingString(QStringLiteral("TMpgEnc"), Path("enc"));
    QString found;
    EXPECT_EQ(FindExternalEncoder(&found), 1);
    EXPECT_EQ(found, Path("enc"));
    // A successful lookup has a side effect: it writes the path of a library in this program's
    // folder to the registry value beside the encoder's own.
    EXPECT_EQ(SettingsStore::ReadRegistry(RegRoot::CurrentUser, QStringLiteral("Software\\VFPlugin"),
                                          QStringLiteral("Quillary")),
              GetExeFolder() + QStringLiteral("OVTvfapi.dll"));
    // The result pointer is optional; a caller may ask only whether there is an encoder.
    EXPECT_EQ(FindExternalEncoder(nullptr), 1);
}

TEST_F(FindEncoder, TheEncodersOwnValueNamesItsFolder)
{
    // A stale setting falls back to the encoder's registry value, whose folder holds TMpgEnc.exe.
    WriteSettingString(QStringLiteral("TMpgEnc"), Path("gone"));
    // The value has backslashes and names a file, not a folder: /tmp/abc is stored as
    // \tmp\abc\plugin.dll. The lookup has to drop the last part and turn the rest into a local
    // path before it can look for TMpgEnc.exe there.
    const QString windowsStyle = QDir::toNativeSeparators(m_dir.path()).replace(QLatin1Char('/'), QLatin1Char('\\')) +
                                 QStringLiteral("\\plugin.dll");
    SettingsStore::WriteRegistry(RegRoot::CurrentUser, QStringLiteral("Software\\VFPlugin"), QStringLiteral("TMpgEnc"),
                                 windowsStyle);
    QString found;
    EXPECT_EQ(FindExternalEncoder(&found), 0); // no TMpgEnc.exe there yet
    // A lookup that fails leaves the stale setting as it was; one that succeeds, below, replaces
    // it with the path found.
    EXPECT_EQ(GetSettingString(QStringLiteral("TMpgEnc")), Path("gone"));

    Touch(Path("TMpgEnc.exe"));
    EXPECT_EQ(FindExternalEncoder(&found), 1);
    EXPECT_EQ(found, Path("TMpgEnc.exe"));
    EXPECT_EQ(GetSettingString(QStringLiteral("TMpgEnc")), Path("TMpgEnc.exe"));
}

TEST_F(FindEncoder, NothingKnownFindsNothing)
{
    // Filled beforehand so that any write to the result on failure would show.
    QString found = QStringLiteral("untouched");
    EXPECT_EQ(FindExternalEncoder(&found), 0);
    EXPECT_EQ(found, QStringLiteral("untouched"));
}

TEST(RunProgram, ExitStatusesAndArgumentsPassUnchanged)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // A path and arguments with spaces, quotes and shell characters reach the program as they are.
    const QString script = dir.filePath(QStringLiteral("we'ird \"name\" $(x).sh"));
    const QString out = dir.filePath(QStringLiteral("args.txt"));
    // The script prints a bar after every argument, so the boundaries show in the output: "a
    // b;echo x" split at its space would give an extra bar. Status 3 distinguishes the script's
    // own exit from plain success.
    Touch(script, "#!/bin/sh\nprintf '%s|' \"$@\" > \"$OUT\"\nexit 3\n");
    // The script is started directly by its path, so it needs the execute bit, and its interpreter
    // must be able to read it.
    QFile::setPermissions(script, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    qputenv("OUT", out.toUtf8());
    const std::vector<std::string> argv{script.toStdString(), "/batch", "a b;echo x", "\"q\""};
    EXPECT_EQ(RunProgram(argv, nullptr), 3);
    QFile f(out);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("/batch|a b;echo x|\"q\"|"));

    EXPECT_EQ(RunProgram({"/bin/sh", "-c", "exit 0"}, nullptr), 0);
    // The shell kills itself with SIGKILL and so has no exit status to pass on; that is reported
    // apart from any status a program can return.
    EXPECT_EQ(RunProgram({"/bin/sh", "-c", "kill -9 $$"}, nullptr), kProgramAbnormalEnd);
    EXPECT_EQ(RunProgram({dir.filePath(QStringLiteral("missing")).toStdString()}, nullptr), kProgramNotStarted);
    // With an empty list there is no program to start, which gives the same result as a missing
    // file.
    EXPECT_EQ(RunProgram({}, nullptr), kProgramNotStarted);
}

TEST(RunProgram, AProgramThatDoesNotStopIsAskedToEnd)
{
    std::atomic<int> asked{0};
    // The callback returns false twice and true from the third call on. Status 7 can come only
    // from the trap, so it proves that the program got SIGTERM and was given time to finish. The
    // sleeps are short because a shell runs a trap only after its foreground command ends.
    const int status = RunProgram({"/bin/sh", "-c", "trap 'exit 7' TERM; while :; do sleep 0.05; done"},
                                  [&] { return ++asked > 2; });
    EXPECT_EQ(status, 7);
}

// The stand-in programs below write their own id (and that of a child they start) to files.
class StoppedPrograms : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }
    // Runs after a failed test too, so that a sleep of 1000 seconds is not left behind.
    void TearDown() override
    {
        for (const char* name : {"program.pid", "child.pid"})
            testsupport::KillLeftOver(testsupport::PidFrom(Path(name)));
    }
    QString Path(const char* name) const { return m_dir.filePath(QString::fromLatin1(name)); }
    // sh -c SCRIPT with $1 = this test's folder.
    std::vector<std::string> Shell(const char* script) const
    {
        // The first word after the script becomes $0, so the extra "sh" is needed to make the
        // folder $1.
        return {"/bin/sh", "-c", script, "sh", QFile::encodeName(m_dir.path()).toStdString()};
    }

    QTemporaryDir m_dir;
};

TEST_F(StoppedPrograms, AStopEndsTheProgramAndEverythingItStarted)
{
    struct Case {
        const char* what;
        const char* script;
        int status;
    };
    // The status shows how each program ended. The first catches SIGTERM and exits with 7. The
    // second ignores it, and so does its sleep, since an ignored signal stays ignored across exec;
    // only SIGKILL ends them. The third has no trap, so a signal ends it and there is no exit
    // status.
    const Case cases[] = {
        {"ends on SIGTERM", "echo $$ > \"$1/program.pid\"; sleep 1000 & echo $! > \"$1/child.pid\"; trap 'exit 7' TERM; "
                            "while :; do sleep 0.05; done",
         7},
        {"ignores SIGTERM", "trap '' TERM; echo $$ > \"$1/program.pid\"; sleep 1000 & echo $! > \"$1/child.pid\"; "
                            "while :; do sleep 0.05; done",
         kProgramAbnormalEnd},
        {"waits on its child", "echo $$ > \"$1/program.pid\"; sleep 1000 & echo $! > \"$1/child.pid\"; wait",
         kProgramAbnormalEnd},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Ids left by the previous case would make the callback ask for a stop at once and the
        // checks look at the wrong processes.
        QFile::remove(Path("program.pid"));
        QFile::remove(Path("child.pid"));
        // Asked to stop once both are up.
        const int status = RunProgram(Shell(c.script), [&] {
            return testsupport::PidFrom(Path("program.pid")) > 0 && testsupport::PidFrom(Path("child.pid")) > 0;
        });
        EXPECT_EQ(status, c.status);
        const pid_t program = testsupport::PidFrom(Path("program.pid"));
        const pid_t child = testsupport::PidFrom(Path("child.pid"));
        ASSERT_GT(child, 0);
        EXPECT_TRUE(testsupport::ProcessGone(program));
        // The program's own child went with it; init may take a moment to reap it.
        EXPECT_TRUE(testsupport::WaitFor([&] { return testsupport::ProcessGone(child); }, 5000));
    }
}

TEST_F(StoppedPrograms, TheProgramDoesNotOutliveTheProcessThatStartedIt)
{
    // A process that runs the program and is then killed, as this program may be.
    const std::vector<std::string> argv = Shell("echo $$ > \"$1/program.pid\"; exec sleep 1000");
    // The script's exec keeps the process id, so the id in the file is that of the sleep itself.
    // The starter stays inside RunProgram meanwhile, and SIGKILL leaves it no chance to clean up
    // after itself.
    testsupport::ChildProcess starter([&] { return RunProgram(argv, nullptr); });
    ASSERT_GT(starter.Pid(), 0);
    ASSERT_TRUE(testsupport::WaitFor([&] { return testsupport::PidFrom(Path("program.pid")) > 0; }, 10000));
    const pid_t program = testsupport::PidFrom(Path("program.pid"));
    ::kill(starter.Pid(), SIGKILL);
    // The starter was ended by a signal, so Wait gives -1; it also reaps the process.
    EXPECT_EQ(starter.Wait(), -1);
    EXPECT_TRUE(testsupport::WaitFor([&] { return testsupport::ProcessGone(program); }, 10000));
}

TEST_F(StoppedPrograms, TheProgramGetsTheStandardDescriptorsOnly)
{
    // Descriptors of ours without close-on-exec, of several kinds.
    const int file = ::open(QFile::encodeName(Path("package.ovk")).constData(), O_RDWR | O_CREAT, 0600);
    int pipeEnds[2] = {-1, -1};
    ASSERT_EQ(::pipe(pipeEnds), 0);
    // A copy far above the others, with a gap between, catches closing that stops at the first
    // unused number. 150 lies within the range 3 to 299 that the script looks through.
    const int high = ::dup2(file, 150);
    ASSERT_GE(file, 0);
    ASSERT_EQ(high, 150);
    // The shell looks for descriptors above 2 (without opening any) before it writes the list.
    EXPECT_EQ(RunProgram(Shell("l=; i=3; while [ $i -lt 300 ]; do [ -e /proc/$$/fd/$i ] && l=\"$l $i\"; "
                               "i=$((i+1)); done; echo \"open:$l\" > \"$1/fds.txt\""),
                         nullptr),
              0);
    // These stay open until the program has ended; closed earlier, they could not be inherited and
    // the test would prove nothing.
    for (int fd : {file, pipeEnds[0], pipeEnds[1], high})
        ::close(fd);
    QFile listed(Path("fds.txt"));
    ASSERT_TRUE(listed.open(QIODevice::ReadOnly));
    // Any inherited descriptor would add its number after the colon.
    EXPECT_EQ(listed.readAll().trimmed(), QByteArray("open:"));
}

} // namespace
