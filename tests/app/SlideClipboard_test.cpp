/*
 * Checks the byte block that carries slides over the clipboard, and the copy and paste built on
 * it. The first two tests write slides with WriteAlbumItems and read them back with
 * ReadAlbumItems, whole and damaged. The fixture tests drive a FakeSlideList tied to a
 * ListDocument, filling the system clipboard by a copy or with hand-built QMimeData. That
 * clipboard is shared state, so SetUp empties it before each test.
 */
#include "app/SlideClipboard.h"

#include "FakeSlideList.h"
#include "app/MainView.h"
#include "core/Album.h"
#include "tests/core/ModelTestSupport.h"

#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QMimeData>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>

using apptest::FakeSlideList;
using apptest::ListDocument;

namespace {

// Joins two bytes with the low one first, so 01 80 gives 0x8001. The casts keep a byte such as
// 0xFF from being sign-extended. The caller must make sure that at + 1 is inside the array.
std::uint16_t Word(const QByteArray& bytes, qsizetype at)
{
    return std::uint16_t(std::uint8_t(bytes[at]) | (std::uint8_t(bytes[at + 1]) << 8));
}

} // namespace

TEST(SlideClipboard, BlockLayout)
{
    CSlide a, b, c;
    const QByteArray block = WriteAlbumItems({&a, &b, &c});
    // The reads below index the first 16 bytes directly, so a shorter block has to end the test
    // here.
    ASSERT_GT(block.size(), 16);
    // The length is given explicitly because the bytes hold zeros, at which a plain C string would
    // end.
    EXPECT_EQ(block.left(4), QByteArray("\x03\x00\x00\x00", 4));
    // The first slide carries the class record...
    EXPECT_EQ(Word(block, 4), 0xFFFF);
    EXPECT_EQ(Word(block, 6), 0);
    // The length of the class name, whose 6 characters follow.
    EXPECT_EQ(Word(block, 8), 6);
    EXPECT_EQ(block.mid(10, 6), QByteArray("CSlide"));
    EXPECT_EQ(block.count("CSlide"), 1);
    // ...the later ones refer back to it (class index 1).
    const qsizetype body = (block.size() - 16 - 2 * 2) / 3;
    // The first 16 bytes are the count (4), three words (6) and the name (6). Slides two and three
    // each add a 2-byte reference, and three equal slides have bodies of equal length, hence the
    // division by 3.
    EXPECT_EQ(Word(block, 16 + body), 0x8001);
    EXPECT_EQ(Word(block, 16 + body + 2 + body), 0x8001);
    // No slides give no bytes at all, not a block with a count of 0.
    EXPECT_TRUE(WriteAlbumItems({}).isEmpty());

    std::vector<std::unique_ptr<CSlide>> read;
    ASSERT_TRUE(ReadAlbumItems(block, read));
    EXPECT_EQ(read.size(), 3u);
}

TEST(SlideClipboard, DamagedBlocksGiveNothing)
{
    QTemporaryDir dir;
    CSlide slide, second;
    slide.AddItem(CImage(dir.filePath("z.jpg")));
    second.AddItem(CImage(dir.filePath("a.jpg")));
    second.SetDisplayDuration(4.5);
    const QByteArray good = WriteAlbumItems({&slide, &second});
    // An intact object of another class, so only the class check can turn this block down.
    CImage notASlide(dir.filePath("b.jpg"));
    QByteArray wrongClass("\x01\x00\x00\x00", 4);
    wrongClass += modeltest::StoreObject(&notASlide);

    // No data, half a count, two huge counts with nothing behind them, the wrong class and 500
    // filler bytes.
    std::vector<QByteArray> damaged{QByteArray(), QByteArray("\x02\x00", 2), QByteArray("\xff\xff\xff\xff", 4),
                                    QByteArray("\xff\xff\xff\x7f", 4), wrongClass, QByteArray(500, '\xA5')};
    // Cuts at 5, 12, 19 and so on land in the class record as well as in slide data; the whole
    // block is never among them.
    for (qsizetype cut = 5; cut < good.size(); cut += 7)
        damaged.push_back(good.left(cut));
    for (const QByteArray& block : damaged) {
        std::vector<std::unique_ptr<CSlide>> read;
        EXPECT_FALSE(ReadAlbumItems(block, read)) << block.size();
        // A cut inside the second slide must not leave the first one behind.
        EXPECT_TRUE(read.empty());
    }
    // A count of 0 reads, with nothing in it.
    std::vector<std::unique_ptr<CSlide>> none;
    EXPECT_TRUE(ReadAlbumItems(QByteArray("\x00\x00\x00\x00", 4), none));
    EXPECT_TRUE(none.empty());
    std::vector<std::unique_ptr<CSlide>> two;
    ASSERT_TRUE(ReadAlbumItems(good, two));
    ASSERT_EQ(two.size(), 2u);
    EXPECT_EQ(two[1]->GetFilePath(), dir.filePath("a.jpg"));
}

namespace {

class ClipboardTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // On a reload the list takes up the document's current album, so this must come before
        // files are added.
        list.OnUpdate(kHintReload, nullptr);
        QGuiApplication::clipboard()->clear();
    }
    QString Picture(const QString& name)
    {
        const QString path = dir.filePath(name);
        EXPECT_TRUE(modeltest::WritePicture(path, 32, 24));
        return path;
    }
    // The clipboard takes ownership of data, so callers pass a heap object and don't delete it.
    void SetClipboard(QMimeData* data) { QGuiApplication::clipboard()->setMimeData(data); }

    QTemporaryDir dir;
    FakeSlideList list;
    // Built from list, which therefore has to be declared before it.
    ListDocument doc{list};
};

} // namespace

TEST_F(ClipboardTest, CopiedSlidesPasteAtTheEndInItemOrder)
{
    for (const char* name : {"0.png", "1.png", "2.png", "3.png", "4.png"})
        list.AddFile(Picture(name), -1, false);
    list.Commit();
    // Selected out of order on purpose: the paste below gives 1, 2, 4.
    list.Select({4, 1, 2});
    list.CopyToClipboard();
    EXPECT_TRUE(list.CanPaste());

    // Into another, empty album: at 0, 1, 2, with one commit.
    FakeSlideList other;
    CAlbum* second = doc.document.GetProject().AddNewGroup(QStringLiteral("Second"))->GetAlbum(0);
    doc.document.GetProject().SetCurrentAlbum(second);
    other.OnUpdate(kHintReload, nullptr);
    ASSERT_EQ(other.GetAlbum(), second);
    doc.hints.clear();
    other.Paste();
    EXPECT_EQ(other.Paths(), (QStringList{dir.filePath("1.png"), dir.filePath("2.png"), dir.filePath("4.png")}));
    ASSERT_EQ(second->GetSlideCount(), 3);
    EXPECT_EQ(second->GetSlide(2)->GetFilePath(), dir.filePath("4.png"));
    // Three slides arrive with a single hint, not one for each slide.
    EXPECT_EQ(doc.hints, std::vector<int>{kHintSlides});

    // Pasted after the last item, whatever is selected.
    list.Select({0});
    list.Paste();
    // The clipboard still holds the three slides, so 5 + 3 = 8.
    EXPECT_EQ(list.GetCount(), 8);
    EXPECT_EQ(list.Paths().last(), dir.filePath("4.png"));
}

TEST_F(ClipboardTest, CopyWithoutSelectionLeavesTheClipboard)
{
    list.AddFile(Picture("a.png"), -1, true);
    QGuiApplication::clipboard()->setText(QStringLiteral("kept"));
    list.Select({});
    list.CopyToClipboard();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("kept"));
    EXPECT_FALSE(list.CanPaste());
    list.Paste(); // plain text pastes nothing
    EXPECT_EQ(list.GetCount(), 1);
}

TEST_F(ClipboardTest, FilesPasteAsSlidesAndAlbumItemsComeFirst)
{
    const QString picture = Picture("photo.png");
    QFile text(dir.filePath("notes.txt"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.close();
    auto* files = new QMimeData;
    // Only the picture becomes a slide; the text file, the folder and the web address are passed
    // over.
    files->setUrls({QUrl::fromLocalFile(picture), QUrl::fromLocalFile(text.fileName()),
                    QUrl::fromLocalFile(dir.path()), QUrl(QStringLiteral("https://a.example/b.png"))});
    SetClipboard(files);
    EXPECT_TRUE(list.CanPaste());
    list.Paste();
    EXPECT_EQ(list.Paths(), QStringList{picture});

    CSlide empty;
    std::unique_ptr<QMimeData> both = MakeAlbumItemsData({&empty});
    both->setUrls({QUrl::fromLocalFile(picture)});
    SetClipboard(both.release());
    list.Paste();
    ASSERT_EQ(list.GetCount(), 2);
    // The empty path shows that the slide came from the album items and not from the picture URL
    // beside them.
    EXPECT_TRUE(list.items[1].slide->GetFilePath().isEmpty());
}

TEST_F(ClipboardTest, DamagedAlbumItemsPasteNothing)
{
    list.AddFile(Picture("a.png"), -1, true);
    CSlide a, b, c;
    const QByteArray good = WriteAlbumItems({&a, &b, &c});
    auto* cut = new QMimeData;
    // Three bytes short, so the first two slides are whole and only the third is broken; even
    // those two must not be pasted.
    cut->setData(QString::fromLatin1(kAlbumItemsFormat), good.left(good.size() - 3));
    cut->setUrls({QUrl::fromLocalFile(dir.filePath("a.png"))}); // not taken instead
    SetClipboard(cut);
    doc.hints.clear();
    list.Paste();
    EXPECT_EQ(list.GetCount(), 1);
    EXPECT_EQ(doc.Album()->GetSlideCount(), 1);
    EXPECT_TRUE(doc.hints.empty());
}
