#include "platform/LangPack.h"

#include "platform/ProgramDir.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using platform::LangPack;

namespace {

// The program folder holds the language pack; test programs run from a sub-folder of it.
void UseBuildProgramDir()
{
    if (qEnvironmentVariableIsEmpty("QUILLARY_BIN_DIR"))
        platform::SetProgramDirForTests(QCoreApplication::applicationDirPath() + QStringLiteral("/.."));
}

} // namespace

TEST(LangPack, LanguageWithoutAPackFallsBackToEnglish)
{
    UseBuildProgramDir();
    const LangPack pack(platform::ProgramDir(), {"DEU", "FRA"});
    ASSERT_TRUE(pack.IsLoaded());
    EXPECT_EQ(pack.Language(), "ENU");
    EXPECT_EQ(pack.Text(0xE000), "Quillary");
    EXPECT_FALSE(pack.Text(65001));
    EXPECT_FALSE(pack.Resource("DLLSTRMAP", 236).isEmpty());
    EXPECT_TRUE(pack.Resource("DLLSTRMAP", 23).isEmpty());
    EXPECT_TRUE(pack.Resource("NOSUCHTYPE", 1).isEmpty());
    EXPECT_TRUE(pack.File("../quillaryENU.rcc").isEmpty());
    EXPECT_TRUE(pack.Picture(1).isNull());
}

TEST(LangPack, TwoPacksLiveSideBySide)
{
    UseBuildProgramDir();
    const LangPack first(platform::ProgramDir(), {});
    {
        const LangPack second(platform::ProgramDir(), {"ENU"});
        EXPECT_EQ(second.Text(0xE000), "Quillary");
    }
    EXPECT_EQ(first.Text(0xE000), "Quillary");
    EXPECT_EQ(LangPack::Instance().Text(0xE000), "Quillary");
}

TEST(LangPack, NoPackLeavesEveryTextMissing)
{
    QTemporaryDir empty;
    const LangPack pack(empty.path(), {"ENU"});
    EXPECT_FALSE(pack.IsLoaded());
    EXPECT_FALSE(pack.Text(0xE000));
    EXPECT_TRUE(pack.Resource("DLLSTRMAP", 236).isEmpty());
}

TEST(LangPack, LanguageCodesFromLocales)
{
    struct Case {
        const char* locale;
        QStringList codes;
    };
    const Case cases[] = {
        {"en_US", {"ENU"}},
        {"en_GB", {"ENG", "ENU"}},
        {"de_CH", {"DES", "DEU"}},
        {"pt_BR", {"PTB", "PTG"}},
        {"zh_TW", {"CHT", "CHS"}},
        {"C", {"ENU"}},
        {"sw_KE", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locale);
        EXPECT_EQ(LangPack::LanguageCodes(QLocale(QString::fromLatin1(c.locale))), c.codes);
    }
}

TEST(LangPack, TextTableLines)
{
    QHash<unsigned, QString> table;
    const QByteArray text =
        "# comment\t1\n"
        "10\tplain\n"
        "0x1F\thex\r\n"
        "11\ttwo\\nlines\\tand a tab, a \\\\ and C:\\dir\n"
        "12\t\n"
        "10\tsecond definition\n"
        "abc\tbad number\n"
        "70000\tout of range\n"
        "no tab here\n"
        "\n"
        "13\tlast line without a line feed";
    EXPECT_EQ(LangPack::ParseTextTable(text, table), 3);
    EXPECT_EQ(table.value(10), "plain");
    EXPECT_EQ(table.value(31), "hex");
    EXPECT_EQ(table.value(11), "two\nlines\tand a tab, a \\ and C:\\dir");
    EXPECT_TRUE(table.contains(12));
    EXPECT_EQ(table.value(12), "");
    EXPECT_EQ(table.value(13), "last line without a line feed");
    EXPECT_EQ(table.size(), 5);
}
