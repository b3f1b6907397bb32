#include "platform/Shell.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <vector>

namespace {

class ShellOpen : public ::testing::Test {
protected:
    void SetUp() override
    {
        previous = platform::SetUrlOpener([this](const QUrl& url) {
            opened.push_back(url);
            return true;
        });
    }
    void TearDown() override { platform::SetUrlOpener(previous); }

    std::vector<QUrl> opened;
    platform::UrlOpener previous;
};

TEST_F(ShellOpen, OpensOnlyWebMailAndLocalFiles)
{
    const struct {
        const char* url;
        bool allowed;
    } cases[] = {
        {"http://example.org/help?v=3.1", true},
        {"HTTPS://example.org/", true},
        {"mailto:support@example.org", true},
        {"file:///home/u/video.mpg", true},
        {"file://server/share/x", false},
        {"ftp://example.org/x", false},
        {"javascript:alert(1)", false},
        {"smb://server/share", false},
        {"http://", false},
        {"", false},
        {"/home/u/video.mpg", false}, // a bare path is no link
    };
    for (const auto& c : cases) {
        opened.clear();
        const QUrl url(QString::fromUtf8(c.url));
        EXPECT_EQ(platform::OpenUrl(url), c.allowed) << c.url;
        EXPECT_EQ(opened.size(), c.allowed ? 1u : 0u) << c.url;
    }
}

TEST_F(ShellOpen, LocalFileBecomesFileLink)
{
    EXPECT_TRUE(platform::OpenLocalFile(QStringLiteral("/tmp/a b#1.mpg")));
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].scheme(), QStringLiteral("file"));
    EXPECT_EQ(opened[0].toLocalFile(), QStringLiteral("/tmp/a b#1.mpg"));
    EXPECT_FALSE(platform::OpenLocalFile(QString()));
}

TEST(Shell, SpecialFoldersAreAbsolute)
{
    using platform::SpecialFolder;
    for (SpecialFolder kind : {SpecialFolder::Pictures, SpecialFolder::Music, SpecialFolder::Documents,
                               SpecialFolder::LocalAppData, SpecialFolder::Temp}) {
        const QString dir = platform::GetSpecialFolder(kind);
        EXPECT_TRUE(QDir::isAbsolutePath(dir)) << dir.toStdString();
        EXPECT_FALSE(dir.endsWith(QLatin1Char('/')));
    }
    // Per-user data follows the (private) data home of the test.
    EXPECT_EQ(platform::GetSpecialFolder(SpecialFolder::LocalAppData),
              QDir::cleanPath(QFile::decodeName(qgetenv("XDG_DATA_HOME"))));
}

TEST(Shell, MoveToTrashRemovesFile)
{
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/old.txt");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    EXPECT_TRUE(platform::MoveToTrash(path));
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_FALSE(platform::MoveToTrash(path));
    EXPECT_FALSE(platform::MoveToTrash(QString()));
}

} // namespace
