#include "output/ExternalEncoder.h"

#include "platform/SettingsStore.h"
#include "util/Folders.h"
#include "util/Settings.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <atomic>

using platform::RegRoot;
using platform::SettingsStore;

namespace {

void Touch(const QString& path, const QByteArray& bytes = "x")
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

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
    EXPECT_EQ(SettingsStore::ReadRegistry(RegRoot::CurrentUser, QStringLiteral("Software\\VFPlugin"),
                                          QStringLiteral("Quillary")),
              GetExeFolder() + QStringLiteral("OVTvfapi.dll"));
    EXPECT_EQ(FindExternalEncoder(nullptr), 1);
}

TEST_F(FindEncoder, TheEncodersOwnValueNamesItsFolder)
{
    // A stale setting falls back to the encoder's registry value, whose folder holds TMpgEnc.exe.
    WriteSettingString(QStringLiteral("TMpgEnc"), Path("gone"));
    const QString windowsStyle = QDir::toNativeSeparators(m_dir.path()).replace(QLatin1Char('/'), QLatin1Char('\\')) +
                                 QStringLiteral("\\plugin.dll");
    SettingsStore::WriteRegistry(RegRoot::CurrentUser, QStringLiteral("Software\\VFPlugin"), QStringLiteral("TMpgEnc"),
                                 windowsStyle);
    QString found;
    EXPECT_EQ(FindExternalEncoder(&found), 0); // no TMpgEnc.exe there yet
    EXPECT_EQ(GetSettingString(QStringLiteral("TMpgEnc")), Path("gone"));

    Touch(Path("TMpgEnc.exe"));
    EXPECT_EQ(FindExternalEncoder(&found), 1);
    EXPECT_EQ(found, Path("TMpgEnc.exe"));
    EXPECT_EQ(GetSettingString(QStringLiteral("TMpgEnc")), Path("TMpgEnc.exe"));
}

TEST_F(FindEncoder, NothingKnownFindsNothing)
{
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
    Touch(script, "#!/bin/sh\nprintf '%s|' \"$@\" > \"$OUT\"\nexit 3\n");
    QFile::setPermissions(script, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    qputenv("OUT", out.toUtf8());
    const std::vector<std::string> argv{script.toStdString(), "/batch", "a b;echo x", "\"q\""};
    EXPECT_EQ(RunProgram(argv, nullptr), 3);
    QFile f(out);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("/batch|a b;echo x|\"q\"|"));

    EXPECT_EQ(RunProgram({"/bin/sh", "-c", "exit 0"}, nullptr), 0);
    EXPECT_EQ(RunProgram({"/bin/sh", "-c", "kill -9 $$"}, nullptr), kProgramAbnormalEnd);
    EXPECT_EQ(RunProgram({dir.filePath(QStringLiteral("missing")).toStdString()}, nullptr), kProgramNotStarted);
    EXPECT_EQ(RunProgram({}, nullptr), kProgramNotStarted);
}

TEST(RunProgram, AProgramThatDoesNotStopIsAskedToEnd)
{
    std::atomic<int> asked{0};
    const int status = RunProgram({"/bin/sh", "-c", "trap 'exit 7' TERM; while :; do sleep 0.05; done"},
                                  [&] { return ++asked > 2; });
    EXPECT_EQ(status, 7);
}

} // namespace
