/*
 * Checks the percent-encoding of text and the web address built from it. The expected address is
 * made from the same language pack template the code uses, so a changed address in the pack does
 * not break the test.
 */
#include "util/WebLink.h"

#include "util/UiText.h"

#include <gtest/gtest.h>

namespace {

TEST(WebLink, UrlEncode)
{
    const struct {
        const char* in; // UTF-8
        const char* out;
    } cases[] = {
        {"a b/c", "a+b%2Fc"},
        {"AZaz09", "AZaz09"},
        {"", ""},
        {"-_.~", "%2D%5F%2E%7E"},
        {"?&=#%+", "%3F%26%3D%23%25%2B"},
        {"\t\n\r\v\f ", "++++++"},
        {"\xC3\xA9t\xC3\xA9", "%C3%A9t%C3%A9"},       // e acute: two UTF-8 bytes each
        {"\xE2\x82\xAC", "%E2%82%AC"},                 // euro sign
        {"\xF0\x9F\x98\x80", "%F0%9F%98%80"},          // outside the basic plane
        {"\xC2\xB2\xC2\xAA", "%C2%B2%C2%AA"},          // superscript two, ordinal: not ASCII letters or digits
    };
    for (const auto& c : cases)
        EXPECT_EQ(UrlEncode(QString::fromUtf8(c.in)), QString::fromLatin1(c.out)) << c.in;
}

TEST(WebLink, WebPageAddressCarriesVersionAndEncodedPage)
{
    const QString tmpl = LoadUiText(10476);
    // Both placeholders are replaced by hand below, so the template must hold exactly two.
    ASSERT_EQ(tmpl.count(QLatin1String("%s")), 2) << qPrintable(tmpl);
    QString expected = tmpl;
    const qsizetype first = expected.indexOf(QLatin1String("%s"));
    expected.replace(first, 2, QStringLiteral("3.1.7"));
    // The search resumes where the version was inserted; "3.1.7" holds no "%s", so it finds the
    // second placeholder.
    expected.replace(expected.indexOf(QLatin1String("%s"), first), 2, QStringLiteral("help%2Ffirst+steps+%26+more"));
    EXPECT_EQ(MakeWebPageAddress(QStringLiteral("help/first steps & more")), expected);
    const QUrl url = MakeWebPageUrl(QStringLiteral("help/first steps & more"));
    EXPECT_EQ(url.toString(QUrl::FullyEncoded), expected);
    EXPECT_TRUE(url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http"));
}

} // namespace
