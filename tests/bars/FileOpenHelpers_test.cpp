/*
 * Runs the picture helpers against a scripted dialog and checks which folder and file types they
 * ask for. Install hands a FakeBrowser to SetSideBarServices, the helpers reach its BrowseFiles
 * through that service, and the test reads the recorded questions back through a raw pointer. The
 * folder of the first choice has to carry over into the second dialog, so the order of the steps
 * matters.
 */
#include "bars/FileOpenHelpers.h"

#include "core/ControlServices.h"
#include "util/Folders.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

namespace {

// Answers the open dialog with the paths given and records what it was asked.
class FakeBrowser : public ISideBarServices {
public:
    explicit FakeBrowser(QStringList answer) : m_answer(std::move(answer)) {}
    QStringList BrowseFiles(const QString& startFolder, const QStringList& extensions,
                            const QStringList& descriptions) override
    {
        ++calls;
        start = startFolder;
        types = extensions;
        names = descriptions;
        return m_answer;
    }
    int calls = 0;
    QString start;
    QStringList types;
    QStringList names;

private:
    QStringList m_answer;
};

// The raw pointer is taken before the move, which leaves fake empty.
FakeBrowser* Install(QStringList answer)
{
    auto fake = std::make_unique<FakeBrowser>(std::move(answer));
    FakeBrowser* raw = fake.get();
    SetSideBarServices(std::move(fake));
    return raw;
}

} // namespace

TEST(FileOpenHelpers, PicturesStartInTheRememberedFolderAndTheFirstChoiceIsTaken)
{
    QTemporaryDir dir;
    const QString pics = dir.filePath(QStringLiteral("Pics"));
    FakeBrowser* browser = Install({pics + QStringLiteral("/a.jpg"), pics + QStringLiteral("/b.png")});
    EXPECT_EQ(BrowsePictureFile(), pics + QStringLiteral("/a.jpg"));
    // Stops the test here if the list is empty, because first() below needs an element.
    ASSERT_EQ(browser->types.size(), 1);
    EXPECT_TRUE(browser->types.first().startsWith(QStringLiteral("jpg;jpeg;gif;bmp;png;")));
    EXPECT_EQ(browser->names.first(), QStringLiteral("Pictures"));

    // The next dialog starts where the pictures were chosen; a cancelled one changes nothing.
    browser = Install({});
    // An empty answer stands for a cancelled dialog.
    EXPECT_TRUE(BrowsePictureFile().isEmpty());
    EXPECT_EQ(QDir::cleanPath(browser->start), QDir::cleanPath(pics));
    QStringList files{QStringLiteral("kept")};
    EXPECT_EQ(BrowsePictureFiles(files), 0);
    EXPECT_EQ(files, QStringList{QStringLiteral("kept")});
    QString remembered;
    GetUserFolder(kUserPictures, remembered, true);
    EXPECT_EQ(QDir::cleanPath(remembered), QDir::cleanPath(pics));
    SetSideBarServices(nullptr);
}
