/*
 * Loads the built English pack and damaged copies of it through LangPack, and checks lookups, the
 * language fallback and the text table parser. Tests that need the real pack call
 * UseBuildProgramDir first, so that ProgramDir leads to the folder with quillaryENU.rcc. The
 * damage test edits the big-endian fields of a Qt resource file with Get32, Put32 and
 * ForEachFileNode, writes the result to a temporary folder and loads it from there.
 */
#include "platform/LangPack.h"

#include "platform/ProgramDir.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <vector>

using platform::LangPack;

namespace {

// The program folder holds the language pack; test programs run from a sub-folder of it.
void UseBuildProgramDir()
{
    if (qEnvironmentVariableIsEmpty("QUILLARY_BIN_DIR"))
        platform::SetProgramDirForTests(QCoreApplication::applicationDirPath() + QStringLiteral("/.."));
}

// Reads four bytes, highest first: 00 00 01 02 gives 258. The quint8 casts keep a byte such as
// 0xFF from being sign-extended over the others. The caller must keep at + 3 inside the array.
quint32 Get32(const QByteArray& b, qsizetype at)
{
    return quint32(quint8(b[at])) << 24 | quint32(quint8(b[at + 1])) << 16 | quint32(quint8(b[at + 2])) << 8 |
           quint8(b[at + 3]);
}

void Put32(QByteArray& b, qsizetype at, quint32 v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = char(v >> (24 - 8 * i));
}

// Calls the function with the offset of each file node of a resource file (format 2 or 3).
void ForEachFileNode(const QByteArray& rcc, const std::function<void(qsizetype)>& f)
{
    // Everything from the tree offset to the end of the file is taken as 22-byte nodes, so the
    // tree must be the last section. Nodes with the 0x02 flag are directories and are skipped.
    const qsizetype tree = Get32(rcc, 8);
    for (qsizetype node = tree; node + 22 <= rcc.size(); node += 22)
        if (!(quint8(rcc[node + 5]) & 0x02))
            f(node);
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
        // This pack is destroyed while the outer one lives; its unloading must not take the texts
        // from the outer pack or the shared instance.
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

TEST(LangPack, ADamagedPackIsNotLoaded)
{
    UseBuildProgramDir();
    QFile real(platform::ProgramDir() + QStringLiteral("/quillaryENU.rcc"));
    ASSERT_TRUE(real.open(QIODevice::ReadOnly));
    const QByteArray good = real.readAll();
    ASSERT_EQ(Get32(good, 4), 3u);
    const qsizetype tree = Get32(good, 8);
    const qsizetype data = Get32(good, 12);

    using Damage = std::function<void(QByteArray&)>;
    const std::vector<Damage> damages{
        [](QByteArray& b) { b.truncate(100); },
        [](QByteArray& b) { b.truncate(b.size() / 2); },
        [tree](QByteArray& b) { Put32(b, tree + 6, 0x7FFFFFFF); },                // children beyond the tree
        [tree](QByteArray& b) { Put32(b, tree + 10, 0); },                        // the root its own child
        [tree](QByteArray& b) { b[tree + 5] = char(quint8(b[tree + 5]) & ~0x02); }, // the root a file
        [](QByteArray& b) { Put32(b, 8, quint32(b.size()) + 10); },               // the tree beyond the end
        [](QByteArray& b) { ForEachFileNode(b, [&](qsizetype n) { Put32(b, n + 10, 0xFFFFFFF0); }); },
        [](QByteArray& b) { ForEachFileNode(b, [&](qsizetype n) { Put32(b, n, 0xFFFFFF00); }); }, // names
        [data](QByteArray& b) {
            // An entry that claims to unpack to 4 GB.
            ForEachFileNode(b, [&](qsizetype n) {
                // Turns the flag 0x04 off and 0x01 on, so 0x04 becomes 0x01: the entry now counts
                // as zlib data, whose first four bytes give the unpacked size.
                b[n + 5] = char((quint8(b[n + 5]) & ~0x04) | 0x01);
                const qsizetype at = data + Get32(b, n + 10);
                // An entry starts with its own length, and the size field follows at + 4. A
                // shorter entry is left alone, because the write would spill into whatever comes
                // after it.
                if (Get32(b, at) >= 4)
                    Put32(b, at + 4, 0xFFFFFFFF);
            });
        },
    };
    // The extra last round, i == damages.size(), writes the pack unchanged. It must load, which
    // shows that the other rounds fail because of the damage and not because of the copying.
    for (size_t i = 0; i <= damages.size(); ++i) {
        QByteArray bytes = good;
        if (i < damages.size())
            damages[i](bytes);
        QTemporaryDir dir;
        QFile pack(dir.filePath(QStringLiteral("quillaryENU.rcc")));
        ASSERT_TRUE(pack.open(QIODevice::WriteOnly));
        ASSERT_EQ(pack.write(bytes), bytes.size());
        pack.close();
        const LangPack loaded(dir.path(), {QStringLiteral("ENU")});
        EXPECT_EQ(loaded.IsLoaded(), i == damages.size()) << "damage " << i;
        if (loaded.IsLoaded()) {
            EXPECT_EQ(loaded.Text(0xE000), "Quillary");
        }
        // No result is checked here: the lookup only has to return, also on a pack that was
        // refused.
        loaded.Resource(QStringLiteral("DLLSTRMAP"), 236);
    }
}

TEST(LangPack, LanguageCodesFromLocales)
{
    struct Case {
        const char* locale;
        QStringList codes;
    };
    // The closest code comes first and broader ones follow, as DES before DEU for de_CH. A locale
    // without a code gives an empty list, not English.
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
    // The result counts the rejected lines: the bad number, 70000 and the line without a tab.
    // Comments, blank lines and the repeated 10 are not counted, and the first definition of 10
    // stays.
    EXPECT_EQ(LangPack::ParseTextTable(text, table), 3);
    EXPECT_EQ(table.value(10), "plain");
    EXPECT_EQ(table.value(31), "hex");
    EXPECT_EQ(table.value(11), "two\nlines\tand a tab, a \\ and C:\\dir");
    // value() gives an empty string for a missing key too, so contains() is needed to prove that
    // the empty text was stored.
    EXPECT_TRUE(table.contains(12));
    EXPECT_EQ(table.value(12), "");
    EXPECT_EQ(table.value(13), "last line without a line feed");
    EXPECT_EQ(table.size(), 5);
}
