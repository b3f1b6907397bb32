/*
 * Tests how UI texts are decorated, looked up by number, translated through a table and filled
 * with an argument, and whether the shipped packs hold the numbers the sources use. Tests that
 * load texts first settle the program folder, since the lookup depends on that process-wide
 * setting. Missing-text warnings reach a shared vector through a message handler installed for one
 * test. The last test scans the source tree into a map of numbers and looks each up in the packs
 * found, so it needs environment variables naming the source and program folders.
 */
#include "util/UiText.h"

#include "platform/LangPack.h"
#include "platform/ProgramDir.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <map>
#include <set>

namespace {

// The program folder holds the language pack; test programs run from a sub-folder of it.
void UseBuildProgramDir()
{
    // A set QUILLARY_BIN_DIR leaves the program folder as it is; otherwise the parent of the test
    // program's own folder is used, so a program in out/tests reads its pack from out.
    if (qEnvironmentVariableIsEmpty("QUILLARY_BIN_DIR"))
        platform::SetProgramDirForTests(QCoreApplication::applicationDirPath() + QStringLiteral("/.."));
}

} // namespace

TEST(UiText, DecorationsApplyInTheirFixedOrder)
{
    struct Case {
        unsigned flags;
        const char* expected;
    };
    // The combined rows fix the order: case, parentheses or brackets, blanks on both sides, colon,
    // "...", then the period. The last row therefore goes from "ALBUM" to "[ALBUM]", " [ALBUM] ",
    // " [ALBUM] :" and ends in four dots. Parentheses win over brackets, and lower case wins over
    // upper.
    const Case cases[] = {
        {0, "Album"},
        {UiTextParens, "(Album)"},
        {UiTextBrackets, "[Album]"},
        {UiTextParens | UiTextBrackets, "(Album)"},
        {UiTextPadded, " Album "},
        {UiTextColon, "Album:"},
        {UiTextEllipsis, "Album..."},
        {UiTextPeriod, "Album."},
        {UiTextUpper, "ALBUM"},
        {UiTextLower, "album"},
        {UiTextUpper | UiTextLower, "album"},
        {UiTextParens | UiTextColon, "(Album):"},
        {UiTextPadded | UiTextEllipsis, " Album ..."},
        {UiTextBrackets | UiTextPadded | UiTextColon | UiTextEllipsis | UiTextPeriod | UiTextUpper, " [ALBUM] :...."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        EXPECT_EQ(DecorateUiText("Album", c.flags), QString::fromUtf8(c.expected));
    }
    // Upper-casing may lengthen the text: the sharp s becomes "SS", so six letters turn into
    // seven.
    EXPECT_EQ(DecorateUiText(QString::fromUtf8("Über straße"), UiTextUpper), QString::fromUtf8("ÜBER STRASSE"));
    EXPECT_EQ(DecorateUiText(QString::fromUtf8("ÉTÉ"), UiTextLower), QString::fromUtf8("été"));
}

TEST(UiText, LoadsTextsFromTheLanguagePack)
{
    UseBuildProgramDir();
    EXPECT_EQ(LoadUiText(0xE000), "Quillary");
    EXPECT_EQ(LoadUiText(0xE000, UiTextParens | UiTextColon), "(Quillary):");
    // A number no table holds is empty text, still decorated.
    EXPECT_EQ(LoadUiText(65001), "");
    EXPECT_EQ(LoadUiText(65001, UiTextEllipsis), "...");
    EXPECT_EQ(LoadUiText(65001, UiTextParens), "()");
    // The low 16 bits of this number are 0xE000, so a lookup that cut it to 16 bits would wrongly
    // return "Quillary".
    EXPECT_EQ(LoadUiText(0x10000 + 0xE000), "");
}

TEST(UiText, TranslationTableRules)
{
    const QByteArray ini =
        "# comment\n"
        "[First]\n"
        "\"Fade\"=\"Fondu\"\n"
        "\"Wipe\"=\"Balayage 1\"\n"
        "\"Wipe\"=\"Balayage 2\"\n"
        "[Second]\n"
        "\"Fade\"=\"Ignored\"\n"
        "\"Zoom\"=\"\"Agrandir\"\"\n"
        "\"Say \"hi\"\"=\"Dis \"salut\"\"\n"
        "\"Spin\" = \"Tourner\"\n"
        "\"Last\"=\"Never read\"";
    const auto table = CDllResourceString::CDllStringMap::FromIniText(ini);
    struct Case {
        const char* english;
        bool found;
        const char* translation;
    };
    // The line is split at '=' before quotes are stripped from the ends. For the "Spin" line the
    // name part is quote, Spin, quote, blank: the leading quote goes, but the blank shields the
    // trailing one. The value part starts with a blank, which shields its leading quote in the
    // same way.
    const Case cases[] = {
        {"Fade", true, "Fondu"},           // the first section wins
        {"Wipe", true, "Balayage 2"},      // within one section the last line wins
        {"Zoom", true, "Agrandir"},        // every outer quote is stripped
        {"Say \"hi", true, "Dis \"salut"}, // inner quotes stay
        {"Spin\" ", true, " \"Tourner"},       // blanks around '=' belong to the name and the value
        {"fade", false, ""},               // case matters
        {"Last", false, ""},               // a line without a line feed is not read
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.english);
        QString translation;
        EXPECT_EQ(table.Lookup(QString::fromUtf8(c.english), translation), c.found);
        if (c.found) {
            EXPECT_EQ(translation, QString::fromUtf8(c.translation));
        }
    }
    EXPECT_EQ(CDllResourceString::CDllStringMap::FromIniText(QByteArray()).Count(), 0);
}

TEST(UiText, DllStringsPassThroughWithoutATranslation)
{
    UseBuildProgramDir();
    EXPECT_EQ(CDllResourceString("Fade Plugin"), QStringLiteral("Fade Plugin"));
    EXPECT_EQ(CDllResourceString(static_cast<const char*>(nullptr)), QString());
    EXPECT_EQ(CDllResourceString(QString::fromUtf8("Überblendung")), QString::fromUtf8("Überblendung"));
}

TEST(UiText, FormatsFillTheFirstPlaceholderWithTheArgumentAsItStands)
{
    UseBuildProgramDir();
    // The argument holds "%s" and "%d" itself, so a second formatting pass over the result would
    // show up here.
    EXPECT_TRUE(FormatUiText(10273, QStringLiteral("a%sb%dc")).startsWith(QStringLiteral("The package a%sb%dc could")));
    // A text without a placeholder comes back unchanged and the argument is dropped.
    EXPECT_EQ(FormatUiText(0xE000, QStringLiteral("x")), QStringLiteral("Quillary"));
    EXPECT_EQ(FormatUiText(65001, QStringLiteral("x")), QString());
}

namespace {

// Global because a Qt message handler is a plain function pointer and cannot carry captured state.
std::vector<QString> g_warnings;

void KeepWarning(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type == QtWarningMsg)
        g_warnings.push_back(message);
}

// The UI text numbers the program's sources name, with a file naming each: every number of
// the program's own block 10001-10999 (control ids and commands lie elsewhere), and every
// number given to a constant whose name starts with "kText".
std::map<unsigned, QString> TextNumbersOfTheSources(const QString& root)
{
    // The look-arounds reject digits that belong to a longer number, an identifier or a decimal:
    // 10217 matches, but 110217, x10217 and 10217.5 do not. The pattern also lets 10000 through,
    // which the n > 10000 test below removes.
    static const QRegularExpression inBlock(QStringLiteral("(?<![\\w.])(10\\d{3})(?![\\w.])"));
    static const QRegularExpression named(
        QStringLiteral("\\bkText\\w*\\s*(?:\\[\\w*\\])?\\s*=\\s*(\\{[^}]*\\}|0x[0-9A-Fa-f]+\\b|\\d+\\b)"));
    // The hexadecimal form must come first: tried the other way round, 0xE000 would be read as 0
    // and then 000.
    static const QRegularExpression number(QStringLiteral("0x[0-9A-Fa-f]+|\\d+"));
    const QStringList skipped{QStringLiteral("tests"), QStringLiteral("bench"), QStringLiteral("fuzz"),
                              QStringLiteral("res"), QStringLiteral("scripts"), QStringLiteral("cmake")};
    std::map<unsigned, QString> found;
    for (const QString& folder : QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (skipped.contains(folder) || folder.startsWith(QLatin1String("build")))
            continue;
        QDirIterator it(root + QLatin1Char('/') + folder, {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly))
                continue;
            const QString source = QString::fromUtf8(file.readAll());
            const QString name = QDir(root).relativeFilePath(path);
            for (auto m = inBlock.globalMatch(source); m.hasNext();) {
                const unsigned n = m.next().captured(1).toUInt();
                if (n > 10000)
                    found.emplace(n, name);
            }
            // The outer match yields a single value or a whole braced list, and the inner one
            // takes each number out of it. Base 0 lets toUInt follow the 0x prefix. emplace keeps
            // the first file found for a number.
            for (auto m = named.globalMatch(source); m.hasNext();)
                for (auto value = number.globalMatch(m.next().captured(1)); value.hasNext();)
                    found.emplace(value.next().captured(0).toUInt(nullptr, 0), name);
        }
    }
    return found;
}

} // namespace

TEST(UiText, AMissingTextIsLoggedOnceAndReadsEmpty)
{
    UseBuildProgramDir();
    g_warnings.clear();
    const QtMessageHandler previous = qInstallMessageHandler(KeepWarning);
    // No other test here asks for 65003, so its one warning cannot have been used up earlier.
    // Three calls ask for it and one message must result.
    EXPECT_EQ(LoadUiText(65003), QString());
    EXPECT_EQ(LoadUiText(65003, UiTextColon), QStringLiteral(":"));
    EXPECT_EQ(FormatUiText(65003, QStringLiteral("x")), QString());
    EXPECT_EQ(LoadUiText(0xE000), QStringLiteral("Quillary"));
    // Restored before the ASSERT below, which could leave the test early with the handler still
    // installed.
    qInstallMessageHandler(previous);
    ASSERT_EQ(g_warnings.size(), 1u);
    EXPECT_TRUE(g_warnings[0].contains(QStringLiteral("65003"))) << g_warnings[0].toStdString();
}

TEST(UiText, EveryTextTheCodeNamesIsInEachShippedPack)
{
    const QString root = QString::fromLocal8Bit(qgetenv("QUILLARY_SOURCE_DIR"));
    const QString bin = QString::fromLocal8Bit(qgetenv("QUILLARY_BIN_DIR"));
    ASSERT_FALSE(root.isEmpty());
    ASSERT_FALSE(bin.isEmpty());
    const std::map<unsigned, QString> numbers = TextNumbersOfTheSources(root);
    // The scan sees the texts it must: a plain one, one of a table, one given in hexadecimal.
    for (unsigned known : {10217u, 10408u, 0xE000u})
        EXPECT_TRUE(numbers.count(known)) << known;

    const QStringList packs = QDir(bin).entryList({QStringLiteral("quillary???.rcc")}, QDir::Files);
    ASSERT_FALSE(packs.isEmpty());
    for (const QString& file : packs) {
        // "quillary" has eight characters, so the three that follow are the language code.
        const QString language = file.mid(8, 3);
        SCOPED_TRACE(language.toStdString());
        const platform::LangPack pack(bin, {language});
        // Without this check the lookups below could pass on the texts of another language.
        ASSERT_EQ(pack.Language(), language);
        for (const auto& [number, source] : numbers)
            EXPECT_TRUE(pack.Text(number).has_value()) << "text " << number << " named in " << source.toStdString();
    }
}
