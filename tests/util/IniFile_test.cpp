/*
 * Pins down how CIniFile reads text, looks entries up and changes them, with sections called keys.
 * Parse flattens a parsed file into a list of entries in stored order, so a table of short texts
 * can be compared with the exact outcome. The remaining tests cover untouched input, the answers
 * for missing entries, and when SetValue may create something.
 */
#include "util/IniFile.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Entry {
    QString key, name, value;
};

bool operator==(const Entry& a, const Entry& b)
{
    return a.key == b.key && a.name == b.name && a.value == b.value;
}

// Puts quotes round name and value, so that the blanks which the parser keeps can be seen in a
// failure message.
void PrintTo(const Entry& e, std::ostream* os)
{
    *os << "[" << e.key.toStdString() << "] '" << e.name.toStdString() << "'='" << e.value.toStdString() << "'";
}

// Walks keys and values by index, which makes the order part of the comparison. The value is then
// fetched by name, so both ways of access have to agree.
std::vector<Entry> Parse(const std::string& text)
{
    CIniFile ini;
    // Passes pointer and length, so the end of the text is given by its size.
    EXPECT_TRUE(ini.ParseText(text.data(), text.size()));
    std::vector<Entry> entries;
    for (int k = 0; k < ini.GetKeyCount(); ++k) {
        const QString key = *ini.GetKeyName(k);
        for (int v = 0; v < ini.GetValueCount(key); ++v) {
            const QString name = *ini.GetValueName(k, v);
            entries.push_back({key, name, ini.GetValue(key, name)});
        }
    }
    return entries;
}

} // namespace

TEST(IniFile, ParsesLinesAsTheRulesSay)
{
    struct Case {
        const char* what;
        std::string text;
        std::vector<Entry> expected;
    };
    // A key comes into being with its first value, not with its header, so "[Empty]" leaves
    // nothing. Lines are trimmed as a whole, but blanks next to '=' stay. Only the first '='
    // splits: "a=b=c" is a with "b=c". "hello" has no '=' and comes out as an empty name with
    // "ello".
    const std::vector<Case> cases = {
        {"value before any header", "a=1\n[S]\nb=2\n", {{"", "a", "1"}, {"S", "b", "2"}}},
        {"double brackets", "[[Name]]\nx=y\n", {{"Name", "x", "y"}}},
        {"blanks around '=' kept", "[S]\nname = value\n", {{"S", "name ", " value"}}},
        {"line without '='", "[S]\nhello\n", {{"S", "", "ello"}}},
        {"last line without line feed lost", "[S]\na=1\nb=2", {{"S", "a", "1"}}},
        {"header without values makes no key", "[Empty]\n[S]\na=1\n[Trailing]\n", {{"S", "a", "1"}}},
        {"trimmed lines, comments, CRLF", "  # c\r\n\t[S]  \r\n\v a=b=c \f\r\n\r\n", {{"S", "a", "b=c"}}},
        {"repeat keeps last value, first place", "[S]\na=1\nb=2\na=3\n", {{"S", "a", "3"}, {"S", "b", "2"}}},
        {"section reopened", "[S]\na=1\n[T]\nb=2\n[S]\nc=3\n", {{"S", "a", "1"}, {"S", "c", "3"}, {"T", "b", "2"}}},
        {"names are case-sensitive", "[S]\na=1\nA=2\n", {{"S", "a", "1"}, {"S", "A", "2"}}},
        {"empty header", "[]\n=v\n", {{"", "", "v"}}},
        {"utf-8 text", "[Ü]\n\xC3\xA9t\xC3\xA9=summer\n", {{QString::fromUtf8("Ü"), QString::fromUtf8("été"), "summer"}}},
        {"nothing but blanks", "\n \n\t\n", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Parse(c.text), c.expected);
    }
}

TEST(IniFile, ParseDoesNotWriteItsInput)
{
    // The leading blanks make the parser trim, which it must do without writing to the caller's
    // buffer.
    const std::string text = "  [S]  \n a = b \n";
    const std::string copy = text;
    CIniFile ini;
    ini.ParseText(text.data(), text.size());
    EXPECT_EQ(text, copy);
    // A null pointer counts as empty text, even with a length of 5.
    EXPECT_TRUE(ini.ParseText(nullptr, 5));
}

TEST(IniFile, LookupsOfMissingEntries)
{
    CIniFile ini;
    const std::string text = "[S]\na=1\n";
    ini.ParseText(text.data(), text.size());

    EXPECT_EQ(ini.GetValue("S", "a"), "1");
    // A failed lookup returns an empty text, so the last error is what tells a missing key from a
    // missing value.
    EXPECT_EQ(ini.GetValue("T", "a"), "");
    EXPECT_EQ(ini.GetLastError(), "Unable to locate specified key.");
    EXPECT_EQ(ini.GetValue("S", "b"), "");
    EXPECT_EQ(ini.GetLastError(), "Unable to locate specified value.");

    // -1 sets a missing key apart from one with a count of its own.
    EXPECT_EQ(ini.GetValueCount("T"), -1);
    EXPECT_EQ(ini.IndexOfKey("T"), -1);
    EXPECT_EQ(ini.IndexOfValue(-1, "a"), -1);
    EXPECT_EQ(ini.IndexOfValue(0, "b"), -1);
    // The file has a single key at index 0, so 1 is the first index past the end.
    EXPECT_FALSE(ini.GetKeyName(1));
    EXPECT_FALSE(ini.GetKeyName(-1));
    EXPECT_FALSE(ini.GetValueName(0, 1));
    EXPECT_FALSE(ini.GetValueName(3, 0));
}

TEST(IniFile, SetValueCreatesOnlyWhenAsked)
{
    CIniFile ini;
    // The refusal must not leave an empty key behind, hence the count of 0.
    EXPECT_FALSE(ini.SetValue("S", "a", "1", false));
    EXPECT_EQ(ini.GetKeyCount(), 0);
    EXPECT_TRUE(ini.SetValue("S", "a", "1", true));
    // An existing key is not enough: a new value in it also needs permission to create.
    EXPECT_FALSE(ini.SetValue("S", "b", "2", false));
    EXPECT_EQ(ini.GetValueCount("S"), 1);
    // Changing a value that is already there needs no such permission.
    EXPECT_TRUE(ini.SetValue("S", "a", "changed", false));
    EXPECT_EQ(ini.GetValue("S", "a"), "changed");
}
