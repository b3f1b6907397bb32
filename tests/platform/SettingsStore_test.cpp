#include "platform/SettingsStore.h"

#include <QFile>
#include <gtest/gtest.h>

using platform::RegRoot;
using platform::SettingsStore;

namespace {

QByteArray FileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

TEST(SettingsStore, ProfileLivesInThePrivateConfigFolder)
{
    ASSERT_TRUE(SettingsStore::Write("Settings", "Probe", "1"));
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
    EXPECT_FALSE(SettingsStore::Read("a", "b/c/d"));
    EXPECT_FALSE(SettingsStore::Read("a/b", "c"));
}

TEST(SettingsStore, ValuesComeBackAsText)
{
    ASSERT_TRUE(SettingsStore::Write("Settings", "List", "1,2,3,"));
    EXPECT_EQ(SettingsStore::Read("Settings", "List"), "1,2,3,");
    ASSERT_TRUE(SettingsStore::Write("Settings", "Quoted", "\"a\" = @b;"));
    EXPECT_EQ(SettingsStore::Read("Settings", "Quoted"), "\"a\" = @b;");
    ASSERT_TRUE(SettingsStore::Remove("Settings", "Quoted"));
    EXPECT_FALSE(SettingsStore::Read("Settings", "Quoted"));
}

TEST(SettingsStore, RegistryKeysMapToProfileOrForeignFile)
{
    ASSERT_TRUE(SettingsStore::WriteRegistry(RegRoot::CurrentUser, "Software\\Varnolt\\Quillary\\Settings", "BaseDir", "/opt/q/"));
    EXPECT_EQ(SettingsStore::Read("Settings", "BaseDir"), "/opt/q/");

    ASSERT_TRUE(SettingsStore::WriteRegistry(RegRoot::CurrentUser, "Software\\VFPlugin", "Quillary", "/opt/q/OVTvfapi.so"));
    EXPECT_EQ(SettingsStore::ReadRegistry(RegRoot::CurrentUser, "\\Software\\VFPlugin\\", "Quillary"), "/opt/q/OVTvfapi.so");
    EXPECT_FALSE(FileBytes(SettingsStore::ProfilePath()).contains("VFPlugin"));
    EXPECT_TRUE(FileBytes(SettingsStore::ForeignPath()).contains("VFPlugin"));

    // The same subkey under another root is another value.
    EXPECT_FALSE(SettingsStore::ReadRegistry(RegRoot::LocalMachine, "Software\\VFPlugin", "Quillary"));
    EXPECT_FALSE(SettingsStore::ReadRegistry(RegRoot::LocalMachine, "Software\\Varnolt\\Quillary\\Settings", "BaseDir"));
}
