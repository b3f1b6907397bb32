#include "util/WebLink.h"

#include "platform/Shell.h"
#include "util/UiText.h"

#include <QUrl>
#include <gtest/gtest.h>

#include <vector>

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

// Records what would be opened instead of launching a browser.
class WebLinkOpen : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_previous = platform::SetUrlOpener([this](const QUrl& url) {
            m_opened.push_back(url);
            return true;
        });
    }
    void TearDown() override { platform::SetUrlOpener(m_previous); }

    // The address template with its two places filled by hand.
    static QString Expected(const QString& encodedPage)
    {
        QString t = LoadUiText(10476);
        const qsizetype first = t.indexOf(QLatin1String("%s"));
        t.replace(first, 2, QStringLiteral("3.1.7"));
        const qsizetype second = t.indexOf(QLatin1String("%s"), first);
        t.replace(second, 2, encodedPage);
        return t;
    }

    std::vector<QUrl> m_opened;
    platform::UrlOpener m_previous;
};

TEST_F(WebLinkOpen, AddressCarriesVersionAndEncodedPage)
{
    const QString tmpl = LoadUiText(10476);
    ASSERT_EQ(tmpl.count(QLatin1String("%s")), 2) << qPrintable(tmpl);

    EXPECT_TRUE(OpenWebPage(QStringLiteral("help/first steps & more")));
    ASSERT_EQ(m_opened.size(), 1u);
    const QString expected = Expected(QStringLiteral("help%2Ffirst+steps+%26+more"));
    EXPECT_EQ(m_opened[0].toString(QUrl::FullyEncoded), expected);
    EXPECT_EQ(MakeWebPageAddress(QStringLiteral("help/first steps & more")), expected);
    EXPECT_TRUE(m_opened[0].scheme() == QLatin1String("https") || m_opened[0].scheme() == QLatin1String("http"));
}

TEST_F(WebLinkOpen, EmptyOrMissingPageOpensNothing)
{
    EXPECT_FALSE(OpenWebPage(QString()));
    EXPECT_FALSE(OpenWebPageById(1)); // no text of that number
    EXPECT_TRUE(m_opened.empty());
}

TEST_F(WebLinkOpen, PageByTextNumber)
{
    // Any text serves as a page name: here the template text itself.
    EXPECT_TRUE(OpenWebPageById(10476));
    ASSERT_EQ(m_opened.size(), 1u);
    const QString expected = Expected(UrlEncode(LoadUiText(10476)));
    EXPECT_EQ(MakeWebPageAddress(LoadUiText(10476)), expected);
    // The opened link is the same address (QUrl writes "%2E" as the equivalent '.').
    EXPECT_EQ(m_opened[0], QUrl(expected, QUrl::StrictMode)) << qPrintable(m_opened[0].toString());
}

} // namespace
