#include "util/UiText.h"

#include "platform/ProgramDir.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

namespace {

// The program folder holds the language pack; test programs run from a sub-folder of it.
void UseBuildProgramDir()
{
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
    EXPECT_TRUE(FormatUiText(10273, QStringLiteral("a%sb%dc")).startsWith(QStringLiteral("The package a%sb%dc could")));
    EXPECT_EQ(FormatUiText(0xE000, QStringLiteral("x")), QStringLiteral("Quillary"));
    EXPECT_EQ(FormatUiText(65001, QStringLiteral("x")), QString());
}
