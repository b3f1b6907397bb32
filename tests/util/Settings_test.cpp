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
    EXPECT_FALSE(ProfileBytes().contains("NeverStored"));
    EXPECT_TRUE(GetProfileValueNames("SomeEffect").isEmpty());
    EXPECT_FALSE(GetProfileValueNames("Settings").contains("NeverStoredInt"));
}

TEST(Settings, IntegersAndStringsRoundTrip)
{
    ASSERT_TRUE(WriteSettingInt("PicDelay", -42));
    EXPECT_EQ(GetSettingInt("PicDelay", 2), -42);
    EXPECT_EQ(GetSettingString("PicDelay", ""), "-42");

    ASSERT_TRUE(WriteSettingString("Effect", "Fade Plugin, slow"));
    EXPECT_EQ(GetSettingString("Effect", ""), "Fade Plugin, slow");

    // Text that is not a number reads as the default; 32-bit unsigned values wrap.
    ASSERT_TRUE(WriteSettingString("Broken", "twelve"));
    EXPECT_EQ(GetSettingInt("Broken", 3), 3);
    ASSERT_TRUE(WriteSettingString("Unsigned", "4294967295"));
    EXPECT_EQ(GetSettingInt("Unsigned", 0), -1);
    ASSERT_TRUE(WriteSettingString("TooBig", "99999999999"));
    EXPECT_EQ(GetSettingInt("TooBig", 5), 5);
}

TEST(Settings, FloatsAreStoredAsBitPatterns)
{
    EXPECT_EQ(std::bit_cast<std::uint32_t>(GetSettingFloat("AudioFade", 4.0f)), 0x40800000u);

    ASSERT_TRUE(WriteSettingInt("AudioTrim", 0x3D4CCCCD));
    EXPECT_EQ(GetSettingFloat("AudioTrim", 1.0f), 0.05f);

    ASSERT_TRUE(WriteSettingFloat("AudioFade", 4.0f));
    EXPECT_EQ(GetSettingInt("AudioFade", 0), 0x40800000);
    EXPECT_EQ(GetSettingString("AudioFade"), "1082130432");

    for (float value : {-2.5f, 1e-30f, std::nanf("")}) {
        ASSERT_TRUE(WriteSettingFloat("FloatProbe", value));
        EXPECT_EQ(std::bit_cast<std::uint32_t>(GetSettingFloat("FloatProbe", 0.0f)), std::bit_cast<std::uint32_t>(value));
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
    const QString section = "/opt/fx/libwipe.so:Wipe\\Left 100%";
    ASSERT_TRUE(WriteProfileString(section, "_Fields", "Angle;"));
    ASSERT_TRUE(WriteProfileInt(section, "Angle", 45));
    EXPECT_EQ(GetProfileString(section, "_Fields"), "Angle;");
    EXPECT_EQ(GetProfileInt(section, "Angle", 0), 45);
    EXPECT_EQ(GetProfileValueNames(section), QStringList({"Angle", "_Fields"}));
    EXPECT_TRUE(GetProfileValueNames("opt").isEmpty());
    ASSERT_TRUE(DeleteProfileValue(section, "Angle"));
    EXPECT_EQ(GetProfileInt(section, "Angle", -32768), -32768);
}

TEST(Settings, WorkerThreadsReadAndWriteTogether)
{
    constexpr int kThreads = 4, kRounds = 25;
    std::vector<std::thread> threads;
    std::vector<int> mismatches(kThreads, 0);
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t, &mismatches] {
            const QString key = QStringLiteral("Worker%1").arg(t);
            for (int i = 0; i < kRounds; ++i) {
                WriteSettingInt(key, i);
                if (GetSettingInt(key, -1) != i)
                    ++mismatches[t];
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    for (int t = 0; t < kThreads; ++t) {
        EXPECT_EQ(mismatches[t], 0);
        EXPECT_EQ(GetSettingInt(QStringLiteral("Worker%1").arg(t), -1), kRounds - 1);
    }
}
