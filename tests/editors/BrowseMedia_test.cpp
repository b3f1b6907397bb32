/*
 * Checks that the picture and music dialogs each start in the folder last chosen from, and in the
 * user's standard folder before that. A fake dialog service stands in for the real one: it logs
 * each call and returns the answer set beforehand. The steps build on each other, as every choice
 * changes where later dialogs start.
 */
#include "core/ControlServices.h"
#include "editors/BrowseMedia.h"
#include "tests/controls/QStringPrint.h"
#include "util/Folders.h"
#include "util/UiText.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The open dialog: records where it started and what it offered, then answers.
struct FakeBrowse : ISideBarServices {
    struct Call {
        QString start;
        QStringList extensions;
        QStringList descriptions;
    };
    std::vector<Call> calls;
    QStringList answer;
    QStringList BrowseFiles(const QString& startFolder, const QStringList& extensions,
                            const QStringList& descriptions) override
    {
        // The start folder is cleaned so that a trailing or doubled slash does not upset the
        // comparisons.
        calls.push_back({QDir::cleanPath(startFolder), extensions, descriptions});
        return answer;
    }
};

} // namespace

TEST(BrowseMedia, StartsInTheRememberedFolderOfEachKind)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    auto owned = std::make_unique<FakeBrowse>();
    // Taken before ownership moves to the services, so the test can go on setting answers and
    // reading calls. It is not used after the service is reset at the end.
    FakeBrowse& browse = *owned;
    SetSideBarServices(std::move(owned));
    QString standardMusic;
    GetUserFolder(kUserMusic, standardMusic, true);
    QString standardPictures;
    GetUserFolder(kUserPictures, standardPictures, true);

    // a cancel gives nothing and remembers nothing
    QStringList paths{QStringLiteral("kept")};
    EXPECT_EQ(BrowsePictureFiles(paths), 0);
    EXPECT_EQ(paths, QStringList{QStringLiteral("kept")});
    EXPECT_EQ(BrowsePictureFile(), QString());
    // Both cancelled dialogs were really opened, and the second still began in the standard
    // folder, so the first cancel left no trace.
    ASSERT_EQ(browse.calls.size(), 2u);
    EXPECT_EQ(browse.calls.back().start, QDir::cleanPath(standardPictures));
    EXPECT_EQ(browse.calls.back().extensions,
              QStringList{QStringLiteral("jpg;jpeg;gif;bmp;png;tif;tiff;pcx;pgm;pct;pict;tga;wmf;eps")});
    EXPECT_EQ(browse.calls.back().descriptions, QStringList{LoadUiText(10158)});

    // files chosen in a folder: appended, the first one is the single choice, and the next
    // picture dialog starts there
    const QString pics = QDir::cleanPath(dir.filePath(QStringLiteral("Pics")));
    // Neither the folder nor the files exist; the remembered folder comes from the chosen path
    // alone.
    browse.answer = {pics + QStringLiteral("/b.jpg"), pics + QStringLiteral("/a.png")};
    EXPECT_EQ(BrowsePictureFiles(paths), 2);
    EXPECT_EQ(paths, (QStringList{QStringLiteral("kept"), pics + QStringLiteral("/b.jpg"), pics + QStringLiteral("/a.png")}));
    EXPECT_EQ(BrowsePictureFile(), pics + QStringLiteral("/b.jpg"));
    EXPECT_EQ(browse.calls.back().start, pics);

    // music keeps its own folder
    browse.answer.clear();
    EXPECT_EQ(BrowseAudioFile(), QString());
    EXPECT_EQ(browse.calls.back().start, QDir::cleanPath(standardMusic));
    EXPECT_EQ(browse.calls.back().extensions, QStringList{QStringLiteral("mp3;wav;mpa;mp2;m2a")});
    EXPECT_EQ(browse.calls.back().descriptions, QStringList{LoadUiText(10162)});
    const QString songs = QDir::cleanPath(dir.filePath(QStringLiteral("Songs")));
    browse.answer = {songs + QStringLiteral("/one.mp3"), songs + QStringLiteral("/two.wav")};
    QStringList music;
    EXPECT_EQ(BrowseMusicFiles(music), 2);
    EXPECT_EQ(BrowseAudioFile(), songs + QStringLiteral("/one.mp3"));
    EXPECT_EQ(browse.calls.back().start, songs);
    // After music was chosen from Songs, a picture dialog must still open in Pics, which shows
    // that the two memories are separate.
    browse.answer.clear();
    BrowsePictureFile();
    EXPECT_EQ(browse.calls.back().start, pics);
    SetSideBarServices(nullptr);
}
