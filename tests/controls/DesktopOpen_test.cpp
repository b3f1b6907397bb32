#include "controls/DesktopOpen.h"

#include "platform/Shell.h"
#include "tests/controls/MsgBoxAnswerer.h"
#include "util/UiText.h"
#include "util/WebLink.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

using msgboxtest::BoxAnswerer;

constexpr unsigned kTextAddressRefused = 10762;
constexpr unsigned kTextFileRefused = 10763;
constexpr unsigned kTextFileMissing = 10764;
constexpr unsigned kTextLinkKind = 10765;

// A desktop that records what it is handed and takes it or not; the boxes that follow are
// answered and their texts kept, with whether their text could be selected.
class DesktopOpen : public ::testing::Test {
protected:
    void SetUp() override
    {
        previous = platform::SetUrlOpener([this](const QUrl& url) {
            opened.push_back(url);
            return desktopTakes;
        });
        box.onBox = [this](const QString&) {
            if (auto* shown = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
                selectable.push_back(shown->textInteractionFlags().testFlag(Qt::TextSelectableByMouse));
        };
    }
    void TearDown() override { platform::SetUrlOpener(previous); }

    // A file of that name in the temporary folder.
    QString MakeFile(const QString& name)
    {
        const QString path = dir.path() + QLatin1Char('/') + name;
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
        file.write("x");
        return path;
    }

    bool desktopTakes = true;
    std::vector<QUrl> opened;
    std::vector<bool> selectable;
    BoxAnswerer box{IDOK};
    QTemporaryDir dir;
    platform::UrlOpener previous;
};

TEST_F(DesktopOpen, OnlyWebMailAndLocalFilesAreHandedOn)
{
    const QString file = MakeFile(QStringLiteral("video.mpg"));
    const struct {
        QString url;
        bool allowed;
    } cases[] = {
        {QStringLiteral("http://example.org/help?v=3.1"), true},
        {QStringLiteral("HTTPS://example.org/"), true},
        {QStringLiteral("mailto:support@example.org"), true},
        {QUrl::fromLocalFile(file).toString(), true},
        {QStringLiteral("file://server/share/x"), false},
        {QStringLiteral("ftp://example.org/x"), false},
        {QStringLiteral("javascript:alert(1)"), false},
        {QStringLiteral("smb://server/share"), false},
        {QStringLiteral("http://"), false},
        {QStringLiteral("/home/u/video.mpg"), false}, // a bare path is no link
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url.toStdString());
        opened.clear();
        box.texts.clear();
        const QUrl url(c.url);
        EXPECT_EQ(OpenOnDesktop(nullptr, url), c.allowed);
        EXPECT_EQ(opened.size(), c.allowed ? 1u : 0u);
        if (c.allowed) {
            EXPECT_TRUE(box.texts.empty());
        } else {
            ASSERT_EQ(box.texts.size(), 1u);
            EXPECT_EQ(box.texts[0], FormatUiText(kTextLinkKind, url.toString()));
        }
    }
}

TEST_F(DesktopOpen, RefusalNamesTheAddressOrPathSelectably)
{
    desktopTakes = false;
    // Names a person may give files: spaces, a '#', a backslash, quotes, a line break, a
    // leading dash, non-ASCII letters.
    const QString awkward = MakeFile(QStringLiteral("-a b#1 \\ \"q\" 'r'\nline é.pdf"));
    const struct {
        const char* name;
        std::function<bool()> open;
        unsigned text;
        QString shown;
    } cases[] = {
        {"web page", [] { return OpenOnDesktop(nullptr, QUrl(QStringLiteral("https://example.org/a b?x=1"))); },
         kTextAddressRefused, QStringLiteral("https://example.org/a b?x=1")},
        {"mail address", [] { return OpenOnDesktop(nullptr, QUrl(QStringLiteral("mailto:help@example.org"))); },
         kTextAddressRefused, QStringLiteral("mailto:help@example.org")},
        {"file by link", [&] { return OpenOnDesktop(nullptr, QUrl::fromLocalFile(awkward)); }, kTextFileRefused,
         awkward},
        {"file by path", [&] { return OpenFileOnDesktop(nullptr, awkward); }, kTextFileRefused, awkward},
        {"file with its own texts", [&] { return OpenFileOnDesktop(nullptr, awkward, {10761, 10253}); }, 10761,
         awkward},
        {"program web page", [] { return OpenWebPage(nullptr, QStringLiteral("codecs")); }, kTextAddressRefused,
         MakeWebPageUrl(QStringLiteral("codecs")).toString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        opened.clear();
        box.texts.clear();
        selectable.clear();
        EXPECT_FALSE(c.open());
        EXPECT_EQ(opened.size(), 1u);
        ASSERT_EQ(box.texts.size(), 1u);
        EXPECT_EQ(box.texts[0], FormatUiText(c.text, c.shown));
        EXPECT_TRUE(box.texts[0].contains(c.shown)) << box.texts[0].toStdString();
        ASSERT_EQ(selectable.size(), 1u);
        EXPECT_TRUE(selectable[0]);
    }
}

TEST_F(DesktopOpen, TakenOpensSayNothing)
{
    const QString awkward = MakeFile(QStringLiteral("-a b#1 \\ \"q\"\nline.mpg"));
    EXPECT_TRUE(OpenFileOnDesktop(nullptr, awkward));
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].scheme(), QStringLiteral("file"));
    EXPECT_EQ(opened[0].toLocalFile(), awkward);
    EXPECT_TRUE(OpenWebPage(nullptr, QStringLiteral("help/first steps & more")));
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[1], MakeWebPageUrl(QStringLiteral("help/first steps & more")));
    EXPECT_TRUE(OpenWebPageById(nullptr, 10476));
    ASSERT_EQ(opened.size(), 3u);
    EXPECT_EQ(opened[2], MakeWebPageUrl(LoadUiText(10476)));
    EXPECT_TRUE(box.texts.empty());
}

TEST_F(DesktopOpen, MissingFilesAndPagesAreNotHandedOn)
{
    const QString gone = dir.path() + QStringLiteral("/gone\nname.htm");
    EXPECT_FALSE(OpenFileOnDesktop(nullptr, gone));
    ASSERT_EQ(box.texts.size(), 1u);
    EXPECT_EQ(box.texts[0], FormatUiText(kTextFileMissing, QDir::toNativeSeparators(gone)));
    // No page to open: nothing to tell.
    EXPECT_FALSE(OpenWebPage(nullptr, QString()));
    EXPECT_FALSE(OpenWebPageById(nullptr, 1)); // no text of that number
    EXPECT_TRUE(opened.empty());
    EXPECT_EQ(box.texts.size(), 1u);
}

} // namespace
