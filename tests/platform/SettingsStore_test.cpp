/*
 * These tests drive the store's static calls against real files and check the result twice over,
 * by reading values back through the store and by looking at the raw bytes on disk. Values named
 * by section go to the profile, while registry-style keys go to the profile or to a separate
 * foreign file, depending on the key. The tests share both files, so values written by one stay
 * there for the next until the size test overwrites and removes them.
 */
#include "platform/SettingsStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <functional>
#include <optional>

using platform::RegRoot;
using platform::SettingsStore;

namespace {

// A file that cannot be opened gives an empty array, so a check that some text is absent also
// passes when there is no file.
QByteArray FileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

TEST(SettingsStore, ProfileLivesInThePrivateConfigFolder)
{
    ASSERT_TRUE(SettingsStore::Write("Settings", "Probe", "1"));
    // The expected path is built from the environment, so XDG_CONFIG_HOME must be set before the
    // test runs.
    const QString config = QString::fromLocal8Bit(qgetenv("XDG_CONFIG_HOME"));
    EXPECT_EQ(SettingsStore::ProfilePath(), config + "/Varnolt/Quillary.ini");
    EXPECT_TRUE(FileBytes(SettingsStore::ProfilePath()).contains("[Settings]"));
}

TEST(SettingsStore, NamesWithSeparatorsRoundTrip)
{
    struct Case {
        const char* section;
        const char* name;
    };
    // The name %2F must come back as those three characters and not be decoded to a slash, so the
    // store has to keep percent signs apart from its own handling of separators.
    const Case cases[] = {
        {"a/b", "c/d"},
        {"a\\b", "c\\d"},
        {"100%", "%2F"},
        {"General", "x"},
        {"Settings", "name with blanks"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.section);
        ASSERT_TRUE(SettingsStore::Write(c.section, c.name, "v"));
        EXPECT_EQ(SettingsStore::Read(c.section, c.name), "v");
        EXPECT_TRUE(SettingsStore::ValueNames(c.section).contains(c.name));
    }
    // Section a with name b/c/d joins to the same text as the stored a/b with c/d, yet must not
    // find that value.
    EXPECT_FALSE(SettingsStore::Read("a", "b/c/d"));
    EXPECT_FALSE(SettingsStore::Read("a/b", "c"));
}

TEST(SettingsStore, ValuesComeBackAsText)
{
    // The commas, the last one included, must survive as plain text and not turn the value into a
    // list.
    ASSERT_TRUE(SettingsStore::Write("Settings", "List", "1,2,3,"));
    EXPECT_EQ(SettingsStore::Read("Settings", "List"), "1,2,3,");
    ASSERT_TRUE(SettingsStore::Write("Settings", "Quoted", "\"a\" = @b;"));
    EXPECT_EQ(SettingsStore::Read("Settings", "Quoted"), "\"a\" = @b;");
    ASSERT_TRUE(SettingsStore::Remove("Settings", "Quoted"));
    EXPECT_FALSE(SettingsStore::Read("Settings", "Quoted"));
}

TEST(SettingsStore, RegistryKeysMapToProfileOrForeignFile)
{
    // A current-user key below the program's own subkey is the profile section named by its last
    // part, so a plain Read finds the value.
    ASSERT_TRUE(SettingsStore::WriteRegistry(RegRoot::CurrentUser, "Software\\Varnolt\\Quillary\\Settings", "BaseDir", "/opt/q/"));
    EXPECT_EQ(SettingsStore::Read("Settings", "BaseDir"), "/opt/q/");

    ASSERT_TRUE(SettingsStore::WriteRegistry(RegRoot::CurrentUser, "Software\\VFPlugin", "Quillary", "/opt/q/OVTvfapi.so"));
    // Backslashes around the subkey make no difference to the lookup.
    EXPECT_EQ(SettingsStore::ReadRegistry(RegRoot::CurrentUser, "\\Software\\VFPlugin\\", "Quillary"), "/opt/q/OVTvfapi.so");
    EXPECT_FALSE(FileBytes(SettingsStore::ProfilePath()).contains("VFPlugin"));
    EXPECT_TRUE(FileBytes(SettingsStore::ForeignPath()).contains("VFPlugin"));

    // The same subkey under another root is another value.
    EXPECT_FALSE(SettingsStore::ReadRegistry(RegRoot::LocalMachine, "Software\\VFPlugin", "Quillary"));
    EXPECT_FALSE(SettingsStore::ReadRegistry(RegRoot::LocalMachine, "Software\\Varnolt\\Quillary\\Settings", "BaseDir"));
}

namespace {

bool WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// An INI text of at least the given size: one real value, then junk keys.
QByteArray IniOfSize(const QByteArray& group, qint64 size)
{
    // The real value stands first and the numbered keys are all different. For the group Settings
    // and a size of 1000, the 22 bytes of header and value are followed by 21 junk lines, which
    // ends at 1020 bytes: the last line may overshoot.
    QByteArray text = "[" + group + "]\nPicDelay=5\n";
    for (int i = 0; text.size() < size; ++i)
        text += "Junk" + QByteArray::number(i) + "=" + QByteArray(40, 'x') + "\n";
    return text;
}

} // namespace

// A file far larger than the program writes is neither parsed nor rewritten; once it is small
// again it is read as before, and a file changed behind the store's back is read anew.
TEST(SettingsStore, FilesFarTooLargeAreLeftAlone)
{
    // Each case reads PicDelay but writes Other, so a successful write leaves the value under test
    // alone.
    const struct {
        const char* what;
        QString path;
        QByteArray group;
        std::function<std::optional<QString>()> read;
        std::function<bool()> write;
    } cases[] = {
        {"profile", SettingsStore::ProfilePath(), "Settings", [] { return SettingsStore::Read("Settings", "PicDelay"); },
         [] { return SettingsStore::Write("Settings", "Other", "1"); }},
        {"foreign", SettingsStore::ForeignPath(), "HKEY_CURRENT_USER/Software/Other",
         [] { return SettingsStore::ReadRegistry(RegRoot::CurrentUser, "Software\\Other", "PicDelay"); },
         [] { return SettingsStore::WriteRegistry(RegRoot::CurrentUser, "Software\\Other", "Other", "1"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The folder may not exist yet if this test runs by itself.
        QDir().mkpath(QFileInfo(c.path).path());
        const QByteArray large = IniOfSize(c.group, SettingsStore::kMaxFileBytes + 1);
        ASSERT_TRUE(WriteFile(c.path, large));
        EXPECT_FALSE(c.read());
        EXPECT_FALSE(c.write());
        EXPECT_EQ(FileBytes(c.path), large);

        ASSERT_TRUE(WriteFile(c.path, IniOfSize(c.group, 1000)));
        EXPECT_EQ(c.read(), "5");
        ASSERT_TRUE(c.write());
        // The store has just written this file itself, so a 5 here would mean it answered from
        // memory.
        ASSERT_TRUE(WriteFile(c.path, "[" + c.group + "]\nPicDelay=77\n"));
        EXPECT_EQ(c.read(), "77");
        QFile::remove(c.path);
    }
}
