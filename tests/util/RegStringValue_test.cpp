/*
 * Checks a string value addressed by one registry path: how the path is split, where the value is
 * stored, and when a cached value reaches the store. The tests go behind the object's back,
 * through the settings functions or the settings store, to see what was really written. Stored
 * values outlive the objects, so the tests use different value names.
 */
#include "util/RegStringValue.h"

#include "platform/SettingsStore.h"
#include "util/Settings.h"

#include <gtest/gtest.h>

using platform::RegRoot;
using platform::SettingsStore;

TEST(RegStringValue, SplitsThePathAtItsLastBackslash)
{
    struct Case {
        const char* path;
        const char* subkey;
        const char* name;
    };
    // Leading backslashes and a doubled one before the name are dropped, and a path without a
    // backslash has an empty subkey.
    const Case cases[] = {
        {"Software\\Varnolt\\Quillary\\Settings\\BaseDir", "Software\\Varnolt\\Quillary\\Settings", "BaseDir"},
        {"\\\\Software\\VFPlugin\\Quillary", "Software\\VFPlugin", "Quillary"},
        {"Software\\VFPlugin\\\\Quillary", "Software\\VFPlugin", "Quillary"},
        {"Alone", "", "Alone"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        CRegStringValue value(c.path, "");
        EXPECT_EQ(value.GetSubkey(), c.subkey);
        EXPECT_EQ(value.GetValueName(), c.name);
    }
}

TEST(RegStringValue, ProgramKeyIsTheSettingsSection)
{
    CRegStringValue base("Software\\Varnolt\\Quillary\\Settings\\BaseDir", "none");
    // Nothing is stored yet, so the default is returned and the value does not count as read.
    EXPECT_EQ(base.Get(), "none");
    EXPECT_FALSE(base.WasRead());
    base.Set("/opt/quillary/");
    EXPECT_TRUE(base.WasWritten());
    EXPECT_EQ(GetSettingString("BaseDir"), "/opt/quillary/");
    // The lower-case spelling of the program's key must reach the same value.
    EXPECT_EQ(CRegStringValue("software\\varnolt\\quillary\\Settings\\BaseDir", "").Get(), "/opt/quillary/");
}

TEST(RegStringValue, CachedValueIsWrittenOnlyWhenItChanges)
{
    const QString subkey = "Software\\VFPlugin";
    CRegStringValue value(subkey + "\\Cached", "");
    value.Set("one");
    ASSERT_TRUE(value.WasWritten());
    // Someone else changes the stored value; setting the cached text again writes nothing.
    ASSERT_TRUE(SettingsStore::WriteRegistry(RegRoot::CurrentUser, subkey, "Cached", "other"));
    value.Set("one");
    EXPECT_EQ(SettingsStore::ReadRegistry(RegRoot::CurrentUser, subkey, "Cached"), "other");
    value.Set("two");
    EXPECT_EQ(SettingsStore::ReadRegistry(RegRoot::CurrentUser, subkey, "Cached"), "two");

    // Without the cache every read and write reaches the store.
    CRegStringValue direct(subkey + "\\Cached", "", true);
    EXPECT_EQ(direct.Get(), "two");
    ASSERT_TRUE(SettingsStore::WriteRegistry(RegRoot::CurrentUser, subkey, "Cached", "three"));
    EXPECT_EQ(direct.Get(), "three");
    ASSERT_TRUE(SettingsStore::WriteRegistry(RegRoot::CurrentUser, subkey, "Cached", "other"));
    // The text equals what this object last read, yet it must still be written, because the store
    // has held "other" since then.
    direct.Set("three");
    EXPECT_EQ(SettingsStore::ReadRegistry(RegRoot::CurrentUser, subkey, "Cached"), "three");
}

TEST(RegStringValue, ReadsStopAtAZeroCharacter)
{
    // The zero is added as a QChar because one inside a plain literal would end the string there,
    // and the tail would never be stored.
    ASSERT_TRUE(SettingsStore::WriteRegistry(RegRoot::CurrentUser, "Software\\VFPlugin", "Zero", QString("abc") + QChar(0) + "def"));
    EXPECT_EQ(CRegStringValue("Software\\VFPlugin\\Zero", "").Get(), "abc");
}
