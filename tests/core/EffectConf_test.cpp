/*
 * Tests the effect configuration kept in the settings store: name lists, default durations, custom
 * values per effect and the set of excluded effects. The tests work on the one shared CEffectConf
 * and on the same store, writing a value, calling Reload to drop what is held in memory, and
 * reading it back. Because that state is shared, a test picks its own effect names or first writes
 * the setting it depends on.
 */
#include "core/EffectConf.h"

#include "util/Settings.h"

#include <gtest/gtest.h>

namespace {

// Builds a record as it would come from the store: a key and a value, no display name, and the
// type left at its initial kStored. The value is assigned directly, past the check in SetValue.
CEffectSetting Stored(const char* key, int value)
{
    CEffectSetting record;
    record.SetNames("", key);
    record.m_value = value;
    return record;
}

TEST(EffectConf, SplitsNameLists)
{
    const struct {
        const char* text;
        QStringList names;
    } cases[] = {
        {"", {}},
        {"a;b;", {"a", "b"}},
        {"a;b", {"a"}}, // text after the last ';' is ignored
        {"a;;b;", {"a", "", "b"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SplitEffectNameList(QString::fromUtf8(c.text)), c.names) << c.text;
}

TEST(EffectConf, DefaultDurations)
{
    // With no setting present the built-in values apply, so these three lines must run before the
    // writes below. EffDelay then governs kind 0 and EffMultDelay kind 1.
    EXPECT_EQ(GetDefaultEffectDuration(0), 2.0);
    EXPECT_EQ(GetDefaultEffectDuration(1), 10.0);
    EXPECT_EQ(GetDefaultEffectDuration(2), 2.0);
    ASSERT_TRUE(WriteSettingInt(QStringLiteral("EffDelay"), 3));
    ASSERT_TRUE(WriteSettingInt(QStringLiteral("EffMultDelay"), 7));
    EXPECT_EQ(GetDefaultEffectDuration(0), 3.0);
    EXPECT_EQ(GetDefaultEffectDuration(1), 7.0);
}

TEST(EffectConf, CustomSettingsAreWrittenAtOnceAndReadBack)
{
    CEffectConf& conf = CEffectConf::Get();
    // A reference name carrying a library path stays one profile section.
    const QString name = QStringLiteral("/opt/fx\\dir/lib.so:Grid");
    CEffectSetting records[3];
    records[0].SetNames("Gap", "gap");
    records[0].SetRange(0, 20, 4);
    records[0].SetValue(12);
    records[1] = Stored("none", -32768); // indistinguishable from a missing value: dropped
    records[2] = Stored("mode", 2);
    ASSERT_TRUE(conf.SetCustomSettings(name, records, 3));

    // Written through, before any exit.
    EXPECT_EQ(GetProfileString(name, QStringLiteral("_Fields")), QStringLiteral("gap;none;mode;"));
    EXPECT_TRUE(SplitEffectNameList(GetSettingString(QStringLiteral("PluginCustom"))).contains(name));

    // The snapshot held by a reader is a full copy and survives a later change.
    auto held = conf.GetCustomSettings(name);
    ASSERT_TRUE(held);
    ASSERT_EQ(held->size(), 3u);
    ASSERT_NE(held->at(0).Range(), nullptr);
    EXPECT_EQ(held->at(0).Range()[1], 20);

    conf.Reload();
    EXPECT_EQ(held->size(), 3u);
    auto read = conf.GetCustomSettings(name);
    ASSERT_TRUE(read);
    // Three records went out and two return, since -32768 reads as missing. Only key and value are
    // stored, so "gap" comes back as kStored without its range of 0 to 20.
    ASSERT_EQ(read->size(), 2u);
    EXPECT_EQ(read->at(0).KeyName(), "gap");
    EXPECT_EQ(read->at(0).m_value, 12);
    EXPECT_EQ(read->at(0).m_type, CEffectSetting::kStored);
    EXPECT_EQ(read->at(1).KeyName(), "mode");
    EXPECT_EQ(read->at(1).m_value, 2);
    // A name never stored gives null, unlike a stored list that was emptied, which gives a list of
    // size 0.
    EXPECT_FALSE(conf.GetCustomSettings(QStringLiteral("Unknown")));
}

TEST(EffectConf, EmptiedListStaysEmptyAfterRestart)
{
    CEffectConf& conf = CEffectConf::Get();
    const QString name = QStringLiteral("Emptied");
    const CEffectSetting record = Stored("k", 5);
    ASSERT_TRUE(conf.SetCustomSettings(name, &record, 1));
    // A count of 0 goes with a null array and must still be recorded, or the effect would look as
    // if it had never been customised.
    ASSERT_TRUE(conf.SetCustomSettings(name, nullptr, 0));
    conf.Reload();
    auto read = conf.GetCustomSettings(name);
    ASSERT_TRUE(read);
    EXPECT_TRUE(read->empty());
}

TEST(EffectConf, NameIsNotGluedToAnUnterminatedTail)
{
    ASSERT_TRUE(WriteSettingString(QStringLiteral("PluginCustom"), QStringLiteral("First;junk")));
    const CEffectSetting record = Stored("k", 1);
    ASSERT_TRUE(CEffectConf::Get().SetCustomSettings(QStringLiteral("Second"), &record, 1));
    // Plain appending would give "First;junkSecond;" and lose the new name. The tail without its
    // ';' is dropped first.
    EXPECT_EQ(GetSettingString(QStringLiteral("PluginCustom")), QStringLiteral("First;Second;"));
}

TEST(EffectConf, ExclusionSet)
{
    CEffectConf& conf = CEffectConf::Get();
    // "Fade" has no closing ';', so it is not part of the set.
    ASSERT_TRUE(WriteSettingString(QStringLiteral("PluginExclude"), QStringLiteral("Wipe;Swirl;Fade")));
    conf.Reload();
    EXPECT_TRUE(conf.IsExcluded(QStringLiteral("Wipe")));
    EXPECT_TRUE(conf.IsExcluded(QStringLiteral("Swirl")));
    EXPECT_FALSE(conf.IsExcluded(QStringLiteral("Fade")));
    EXPECT_FALSE(conf.IsExcluded(QStringLiteral("wipe"))); // names are case-sensitive

    ASSERT_TRUE(conf.ExcludeEffect(QStringLiteral("Zoom")));
    QStringList names{"Fade", "Wipe", "Zoom", "Swirl"};
    conf.RemoveExcluded(names);
    EXPECT_EQ(names, QStringList{"Fade"});
    const QStringList written = SplitEffectNameList(GetSettingString(QStringLiteral("PluginExclude")));
    // Wipe, Swirl and the added Zoom; the unterminated Fade is not carried over into the rewritten
    // list.
    EXPECT_EQ(written.size(), 3);
    EXPECT_TRUE(written.contains(QStringLiteral("Zoom")));

    ASSERT_TRUE(conf.ClearExcluded());
    EXPECT_EQ(GetSettingString(QStringLiteral("PluginExclude")), QString());
    // Reading the store again shows that the clearing was written, not just applied in memory.
    conf.Reload();
    EXPECT_FALSE(conf.IsExcluded(QStringLiteral("Wipe")));
}

} // namespace
