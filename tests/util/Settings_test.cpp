/*
 * Checks typed access to the settings: defaults, integers, strings, floats, integer lists,
 * free-form section names and use from several threads. Everything ends up as text under a section
 * and a key, so tests often write with one type and read with another to show the stored form.
 * Reads return the caller's default for text that does not parse or for a number outside the key's
 * range, and a default must not reach the profile file.
 */
#include "util/Settings.h"

#include "platform/SettingsStore.h"

#include <QFile>
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <thread>
#include <vector>

namespace {

QByteArray ProfileBytes()
{
    QFile file(platform::SettingsStore::ProfilePath());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

TEST(Settings, DefaultsAreNeverWrittenBack)
{
    EXPECT_EQ(GetSettingInt("NeverStoredInt", 17), 17);
    EXPECT_EQ(GetSettingString("NeverStoredText", "fallback"), "fallback");
    EXPECT_EQ(GetSettingFloat("NeverStoredFloat", 4.0f), 4.0f);
    EXPECT_EQ(GetProfileString("SomeEffect", "_Fields", "x"), "x");
    // Searches the file itself, as a default written back would look the same through the getters.
    EXPECT_FALSE(ProfileBytes().contains("NeverStored"));
    EXPECT_TRUE(GetProfileValueNames("SomeEffect").isEmpty());
    EXPECT_FALSE(GetProfileValueNames("Settings").contains("NeverStoredInt"));
}

TEST(Settings, IntegersAndStringsRoundTrip)
{
    ASSERT_TRUE(WriteSettingInt("RoundTripInt", -42));
    EXPECT_EQ(GetSettingInt("RoundTripInt", 2), -42);
    // An integer is stored as decimal text, so it also reads as a string.
    EXPECT_EQ(GetSettingString("RoundTripInt", ""), "-42");

    ASSERT_TRUE(WriteSettingString("Effect", "Fade Plugin, slow"));
    EXPECT_EQ(GetSettingString("Effect", ""), "Fade Plugin, slow");

    // Text that is not a number reads as the default; 32-bit unsigned values wrap.
    ASSERT_TRUE(WriteSettingString("Broken", "twelve"));
    EXPECT_EQ(GetSettingInt("Broken", 3), 3);
    // 4294967295 fits in 32 unsigned bits and wraps to -1, whereas the larger number below does
    // not fit and gives the default.
    ASSERT_TRUE(WriteSettingString("Unsigned", "4294967295"));
    EXPECT_EQ(GetSettingInt("Unsigned", 0), -1);
    ASSERT_TRUE(WriteSettingString("TooBig", "99999999999"));
    EXPECT_EQ(GetSettingInt("TooBig", 5), 5);
}

TEST(Settings, FloatsAreStoredAsBitPatterns)
{
    EXPECT_EQ(std::bit_cast<std::uint32_t>(GetSettingFloat("AudioFade", 4.0f)), 0x40800000u);

    // The integer is the bit pattern of 0.05f, so a float setting can be planted through the
    // integer functions.
    ASSERT_TRUE(WriteSettingInt("AudioTrim", 0x3D4CCCCD));
    EXPECT_EQ(GetSettingFloat("AudioTrim", 1.0f), 0.05f);

    ASSERT_TRUE(WriteSettingFloat("AudioFade", 4.0f));
    // 4.0f has the bits 0x40800000, which is 1082130432 in decimal, the text that is stored.
    EXPECT_EQ(GetSettingInt("AudioFade", 0), 0x40800000);
    EXPECT_EQ(GetSettingString("AudioFade"), "1082130432");

    for (float value : {-2.5f, 1e-30f, std::nanf("")}) {
        ASSERT_TRUE(WriteSettingFloat("FloatProbe", value));
        // Bits are compared because a NaN is not equal to itself.
        EXPECT_EQ(std::bit_cast<std::uint32_t>(GetSettingFloat("FloatProbe", 0.0f)), std::bit_cast<std::uint32_t>(value));
    }
}

// A number outside what its key may hold reads as the caller's default, whoever stored it.
TEST(Settings, NumbersOutsideTheirRangeReadAsTheDefault)
{
    // Ranges belong to the key: PicDelay takes 99999 but not 100000 or 0, and TVSafe takes 70 but
    // not 65. RoundTripInt takes -7, so negative numbers are not refused everywhere. The write
    // itself succeeds in each case; the range is applied on reading.
    const struct {
        const char* key;
        const char* stored;
        int expected;
    } ints[] = {
        {"PicDelay", "-2147483648", 2}, {"PicDelay", "2147483647", 2}, {"PicDelay", "0", 2},
        {"PicDelay", "99999", 99999},   {"PicDelay", "100000", 2},     {"EffDelay", "-1", 2},
        {"EffDelay", "7", 7},           {"TVSafe", "65", 2},           {"TVSafe", "70", 70},
        {"ImgBkColor", "-1", 2},        {"ImgBkColor", "16777215", 16777215},
        {"WmStdPos", "5", 2},           {"TextEffDur", "-33", 2},      {"RoundTripInt", "-7", -7},
    };
    for (const auto& c : ints) {
        ASSERT_TRUE(WriteSettingString(c.key, c.stored));
        EXPECT_EQ(GetSettingInt(c.key, 2), c.expected) << c.key << " " << c.stored;
    }
    // A NaN reads as the default 4.0f too, though it is neither below nor above a limit.
    const struct {
        const char* key;
        float stored;
        float expected;
    } floats[] = {
        {"AudioFade", -1.0f, 4.0f},    {"AudioFade", 0.0f, 4.0f},          {"AudioFade", 2.5f, 2.5f},
        {"AudioFade", 1e9f, 4.0f},     {"AudioFade", std::nanf(""), 4.0f}, {"AudioTrim", 0.2f, 0.2f},
        {"AudioTrim", 0.5f, 4.0f},     {"AudioTrim", 0.01f, 0.01f},        {"AALoadFactor", 1000.0f, 4.0f},
        {"AALoadFactor", 1.0f, 1.0f},
    };
    for (const auto& c : floats) {
        ASSERT_TRUE(WriteSettingFloat(c.key, c.stored));
        EXPECT_EQ(GetSettingFloat(c.key, 4.0f), c.expected) << c.key << " " << c.stored;
    }
}

TEST(Settings, ProfileIntsAreAllOrNothing)
{
    struct Case {
        const char* stored;
        std::size_t count;
        bool ok;
        std::vector<int> expected;
    };
    // Each value needs its closing comma, and extra values are ignored. The prefix picks the base,
    // so 0x10 is 16 and 010 is octal 8, and spaces around a number are allowed.
    const Case cases[] = {
        {"1,2,3,", 3, true, {1, 2, 3}},
        {"1,2,3,4,", 2, true, {1, 2}},
        {"0x10,010,-1, 7 ,", 4, true, {16, 8, -1, 7}},
        {"4294967295,", 1, true, {-1}},
        {"1,2,3", 3, false, {}},   // the last value has no comma
        {"1,2,", 3, false, {}},
        {"", 1, false, {}},
        {"1,x,3,", 3, false, {}},  // damaged value
        {"1,,3,", 3, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        ASSERT_TRUE(WriteSettingString("FrameMain", c.stored));
        // Prefilled with 99 to show that a failed read leaves the whole array alone, even when the
        // first values were good.
        std::vector<int> values(c.count, 99);
        EXPECT_EQ(ReadProfileInts("FrameMain", values), c.ok);
        EXPECT_EQ(values, c.ok ? c.expected : std::vector<int>(c.count, 99));
    }
    std::array<int, 2> untouched = {7, 7};
    EXPECT_FALSE(ReadProfileInts("FrameNeverStored", untouched));
    EXPECT_EQ(untouched, (std::array<int, 2>{7, 7}));
}

TEST(Settings, WriteProfileIntsEndsEveryValueWithAComma)
{
    const std::array<int, 5> placement = {1, -8, 20, 600, 800};
    ASSERT_TRUE(WriteProfileInts("FramePreview", placement));
    EXPECT_EQ(GetSettingString("FramePreview"), "1,-8,20,600,800,");
    std::array<int, 5> back{};
    ASSERT_TRUE(ReadProfileInts("FramePreview", back));
    EXPECT_EQ(back, placement);
}

TEST(Settings, SectionNamesWithSlashesStayOneSection)
{
    // The name mixes slashes, a backslash, a colon, a space and a percent sign, which a store
    // could take for separators or escapes.
    const QString section = "/opt/fx/libwipe.so:Wipe\\Left 100%";
    ASSERT_TRUE(WriteProfileString(section, "_Fields", "Angle;"));
    ASSERT_TRUE(WriteProfileInt(section, "Angle", 45));
    EXPECT_EQ(GetProfileString(section, "_Fields"), "Angle;");
    EXPECT_EQ(GetProfileInt(section, "Angle", 0), 45);
    // The names come back sorted, 'A' before '_', although "_Fields" was written first.
    EXPECT_EQ(GetProfileValueNames(section), QStringList({"Angle", "_Fields"}));
    // A section split at its slashes would show up here under "opt".
    EXPECT_TRUE(GetProfileValueNames("opt").isEmpty());
    ASSERT_TRUE(DeleteProfileValue(section, "Angle"));
    EXPECT_EQ(GetProfileInt(section, "Angle", -32768), -32768);
}

TEST(Settings, WorkerThreadsReadAndWriteTogether)
{
    constexpr int kThreads = 4, kRounds = 25;
    std::vector<std::thread> threads;
    // Each thread touches just its own element, so the counters need no lock.
    std::vector<int> mismatches(kThreads, 0);
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t, &mismatches] {
            const QString key = QStringLiteral("Worker%1").arg(t);
            for (int i = 0; i < kRounds; ++i) {
                WriteSettingInt(key, i);
                // No other thread writes this key, so a different number means that a write was
                // lost or mixed up with another key's.
                if (GetSettingInt(key, -1) != i)
                    ++mismatches[t];
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    for (int t = 0; t < kThreads; ++t) {
        EXPECT_EQ(mismatches[t], 0);
        // After the joins each key must hold its last round, 24.
        EXPECT_EQ(GetSettingInt(QStringLiteral("Worker%1").arg(t), -1), kRounds - 1);
    }
}
