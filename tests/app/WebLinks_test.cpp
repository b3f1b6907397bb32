/*
 * Checks how link addresses are chosen and which of them may be opened. GetLinkAddress takes a
 * kind from 0 to 3 and answers from a branding library if it is given one, otherwise from the UI
 * texts. The libraries come from prepared folders through COem::Load, which returns null for a
 * folder it can't use. The opening test swaps in a recorder for the desktop's opener, so no
 * browser or mail program starts.
 */
#include "app/WebLinks.h"

#include "platform/Shell.h"
#include "util/UiText.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <vector>

namespace {

QString BrandingDir(const char* variant)
{
    return QStringLiteral(QUILLARY_TEST_BRANDING_DIR "/") + QLatin1String(variant);
}

// Records what would be handed to the desktop.
class OpenerRecorder {
public:
    OpenerRecorder()
    {
        // SetUrlOpener hands back the opener it replaces, which the destructor puts back. The
        // lambda captures this, so it must not stay installed once the recorder is gone. Returning
        // true reports the address as opened.
        m_previous = platform::SetUrlOpener([this](const QUrl& url) {
            opened.push_back(url.toString());
            return true;
        });
    }
    ~OpenerRecorder() { platform::SetUrlOpener(m_previous); }
    std::vector<QString> opened;

private:
    platform::UrlOpener m_previous;
};

} // namespace

TEST(WebLinks, WithoutBrandingTheAddressesAreUiTexts)
{
    const unsigned texts[] = {10390, 10388, 10387, 10511};
    for (int kind = 0; kind < 4; ++kind) {
        EXPECT_FALSE(GetLinkAddress(kind, nullptr).isEmpty()) << kind;
        EXPECT_EQ(GetLinkAddress(kind, nullptr), LoadUiText(texts[kind]));
    }
    // Kinds run from 0 to 3, so 4 and -1 are the nearest values outside on either side, and both
    // give an empty address.
    EXPECT_TRUE(GetLinkAddress(4, nullptr).isEmpty());
    EXPECT_TRUE(GetLinkAddress(-1, nullptr).isEmpty());
    // The program folder of the tests holds no branding library.
    EXPECT_EQ(GetOem(), nullptr);
    EXPECT_EQ(GetLinkAddress(0), LoadUiText(10390));
}

TEST(WebLinks, BrandingLibraryGivesAddressesAndLogo)
{
    const std::unique_ptr<COem> full = COem::Load(BrandingDir("full"));
    ASSERT_NE(full, nullptr);
    EXPECT_EQ(GetLinkAddress(0, full.get()), "https://brand.example/home");
    // The branding text comes back unchanged even though it is no web address. The refusal happens
    // later, in OpenLinkAddress, which gets the same text below.
    EXPECT_EQ(GetLinkAddress(2, full.get()), "brand-product");
    // A null address is empty: the UI text is not consulted.
    EXPECT_TRUE(GetLinkAddress(3, full.get()).isEmpty());
    const QImage logo = full->GetLogo();
    ASSERT_FALSE(logo.isNull());
    EXPECT_EQ(logo.size(), QSize(2, 2));
    EXPECT_EQ(logo.pixelColor(1, 1), QColor(Qt::red));

    const std::unique_ptr<COem> noLogo = COem::Load(BrandingDir("no_logo"));
    ASSERT_NE(noLogo, nullptr);
    EXPECT_TRUE(noLogo->GetLogo().isNull());
    EXPECT_EQ(GetLinkAddress(1, noLogo.get()), "https://brand.example/support");
}

TEST(WebLinks, LibraryLoadsOnlyFromTheGivenFolder)
{
    EXPECT_EQ(COem::Load(QString()), nullptr);
    EXPECT_EQ(COem::Load(QStringLiteral("relative/folder")), nullptr);
    QTemporaryDir empty;
    EXPECT_EQ(COem::Load(empty.path()), nullptr);
    // A file of that name that is no library is not loaded.
    QFile junk(empty.path() + QStringLiteral("/LibKaddo.so"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("not a library");
    // Closing writes out the buffered text, so Load meets a file with content and not an empty
    // one.
    junk.close();
    EXPECT_EQ(COem::Load(empty.path()), nullptr);
}

TEST(WebLinks, OnlyWebAndMailLinksAreOpened)
{
    OpenerRecorder recorder;
    EXPECT_TRUE(OpenLinkAddress(nullptr, QStringLiteral("https://www.varnolt.example/quillary")));
    EXPECT_TRUE(OpenLinkAddress(nullptr, QStringLiteral("  http://a.example/x ")));
    EXPECT_TRUE(OpenLinkAddress(nullptr, QStringLiteral("mailto:help@varnolt.example")));
    for (const char* refused : {"", "   ", "file:///etc/passwd", "/usr/bin/xterm", "javascript:alert(1)",
                                "ftp://a.example/", "smb://host/share", "brand-product"})
        EXPECT_FALSE(OpenLinkAddress(nullptr, QString::fromLatin1(refused))) << refused;
    EXPECT_EQ(recorder.opened.size(), 3u);
}
