/*
 * Checks the picture list from inserting files to the thumbnails its worker delivers, including
 * deleting, replacing and dragging items while thumbnails are under way. Tests build a Fixture,
 * write small one-colour pictures into its temporary folder and insert them. RefreshThumbs then
 * hands the items to the worker, and Settled waits until no item shows the loading image. Image
 * indices and colours of finished thumbnails mean something only after that wait. Indices above
 * kImageEmpty are thumbnails; the lower ones are shared state images.
 */
#include "editors/CtrlPicList.h"
#include "tests/controls/ListTestSupport.h"
#include "tests/support/TestSupport.h"
#include "util/UiText.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>

namespace {

// Members are destroyed in reverse order, so the temporary folder, declared first, goes last and
// its files outlast the parent widget.
struct Fixture {
    QTemporaryDir dir;
    std::unique_ptr<QWidget> parent = std::make_unique<QWidget>();
    CCtrlPicList* list = new CCtrlPicList;
    explicit Fixture(unsigned options = 0)
    {
        parent->resize(400, 200);
        list->Create(QRect(0, 0, 400, 200), parent.get(), 4096, options);
        parent->show();
    }
    // One flat colour lets a test recognise the picture by the middle pixel of its thumbnail,
    // whatever size that has. The extension in the name selects the file format.
    QString Picture(const QString& name, QColor colour)
    {
        QImage image(80, 60, QImage::Format_RGB32);
        image.fill(colour);
        const QString path = dir.filePath(name);
        EXPECT_TRUE(image.save(path));
        return path;
    }
    // The file exists, so the insert check accepts it, but its content cannot be decoded and the
    // item ends at kImageFailed. Leaving the function closes the file, which writes the text out
    // before a caller uses the path.
    QString Broken(const QString& name)
    {
        const QString path = dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("no picture in here");
        return path;
    }
    // The colour in the middle of the item's thumbnail (to the cache's compression: in
    // steps of 16); invalid without one.
    QColor Shown(int item)
    {
        const QImage thumb = list->Worker().GetImageList().Image(list->GetItemImage(item));
        // A state image has a middle pixel too, so the index must be tested or its colour would
        // pass for a thumbnail's.
        if (list->GetItemImage(item) <= CCtrlPicList::kImageEmpty || thumb.isNull())
            return QColor();
        const QColor c = thumb.pixelColor(thumb.width() / 2, thumb.height() / 2);
        // Rounds to the nearest multiple of 16 and caps at 255: 250 becomes 256 and then 255, 7
        // becomes 0. Slightly altered pure colours thus compare equal to the originals.
        const auto step = [](int v) { return std::min(255, (v + 8) / 16 * 16); };
        return QColor(step(c.red()), step(c.green()), step(c.blue()));
    }
    // Failed and empty items count as settled; only the loading image keeps it waiting. Call
    // RefreshThumbs first, since freshly inserted items show that image too.
    bool Settled()
    {
        return testsupport::WaitFor([this] {
            for (int i = 0; i < list->GetItemCount(); ++i)
                if (list->GetItemImage(i) == CCtrlPicList::kImageLoading)
                    return false;
            return true;
        });
    }
};

} // namespace

TEST(CtrlPicList, ItemsShowLoadingAtOnceThenTheirThumbnails)
{
    Fixture f;
    const QString red = f.Picture(QStringLiteral("red.png"), Qt::red);
    const QString blue = f.Picture(QStringLiteral("blue.png"), Qt::blue);
    const QString broken = f.Broken(QStringLiteral("broken.jpg"));
    EXPECT_EQ(f.list->InsertPicture(red, -1, true), 0);
    EXPECT_EQ(f.list->InsertPicture(broken, -1, true), 1);
    // Inserting at 1 pushes the broken file to row 2, so the order from here on is red, blue,
    // broken.
    EXPECT_EQ(f.list->InsertPicture(blue, 1, true), 1) << "inserted before the broken one";
    EXPECT_EQ(f.list->GetItemText(0, 0), QStringLiteral("red.png"));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(f.list->GetItemImage(i), CCtrlPicList::kImageLoading);

    f.list->RefreshThumbs(false);
    ASSERT_TRUE(f.Settled());
    EXPECT_GE(f.list->GetItemImage(0), 3);
    EXPECT_GE(f.list->GetItemImage(1), 3);
    EXPECT_EQ(f.list->GetItemImage(2), CCtrlPicList::kImageFailed);
    const QImage thumb = f.list->Worker().GetImageList().Image(f.list->GetItemImage(0));
    EXPECT_EQ(thumb.pixelColor(thumb.width() / 2, thumb.height() / 2), QColor(Qt::red));

    // a refresh with reset makes every thumbnail again
    f.list->RefreshThumbs(true);
    // Read straight after the call, without waiting: the reset itself must put the loading image
    // back, before a new thumbnail arrives.
    EXPECT_EQ(f.list->GetItemImage(0), CCtrlPicList::kImageLoading);
    EXPECT_EQ(f.list->GetItemImage(1), CCtrlPicList::kImageLoading);
    ASSERT_TRUE(f.Settled());
    EXPECT_GE(f.list->GetItemImage(0), 3);
    EXPECT_GE(f.list->GetItemImage(1), 3);
    EXPECT_EQ(f.list->GetItemImage(2), CCtrlPicList::kImageFailed);

    // deleting the selected items keeps the others and their pictures
    const int blueImage = f.list->GetItemImage(1);
    // The selected rows lie on both sides of the one kept, so blue has to move from row 1 to row 0
    // with its path and image.
    f.list->SetItemState(0, CListCtrl::StateSelected, CListCtrl::StateSelected);
    f.list->SetItemState(2, CListCtrl::StateSelected, CListCtrl::StateSelected);
    f.list->DeleteSelected();
    ASSERT_EQ(f.list->GetItemCount(), 1);
    EXPECT_EQ(*f.list->GetItemPath(0), blue);
    EXPECT_EQ(f.list->GetItemImage(0), blueImage);

    // a replaced item loads again
    EXPECT_TRUE(f.list->ReplacePicture(red, 0, true));
    EXPECT_EQ(f.list->GetItemImage(0), CCtrlPicList::kImageLoading);
    EXPECT_EQ(*f.list->GetItemPath(0), red);
    // One item is left, so row 1 does not exist and the replacement is refused.
    EXPECT_FALSE(f.list->ReplacePicture(red, 1, true));
}

TEST(CtrlPicList, TheCheckRefusesWhatIsNoFile)
{
    Fixture f;
    const QString picture = f.Picture(QStringLiteral("p.png"), Qt::green);
    QDir(f.dir.path()).mkdir(QStringLiteral("folder"));
    // The link leads to a good picture, so a refusal can only come from its being a link.
    const QString link = f.dir.filePath(QStringLiteral("link.png"));
    ASSERT_TRUE(QFile::link(picture, link));
    for (const QString& path : {f.dir.filePath(QStringLiteral("folder")), link, f.dir.filePath(QStringLiteral("gone.png"))})
        EXPECT_EQ(f.list->InsertPicture(path, -1, true), -1) << path.toStdString();
    EXPECT_EQ(f.list->GetItemCount(), 0);
    // With the last argument false the missing file is accepted as row 0, though its caption stays
    // empty.
    EXPECT_EQ(f.list->InsertPicture(f.dir.filePath(QStringLiteral("gone.png")), -1, false), 0) << "unchecked";
    EXPECT_EQ(f.list->GetItemText(0, 0), QString());
}

TEST(CtrlPicList, EmptySlots)
{
    Fixture named;
    // A null text selects the default caption from the UI texts.
    EXPECT_EQ(named.list->InsertEmpty(nullptr, -1), 0);
    EXPECT_EQ(named.list->GetItemText(0, 0), LoadUiText(10255));
    EXPECT_EQ(named.list->GetItemImage(0), CCtrlPicList::kImageEmpty);
    const QString text = QStringLiteral("Slot");
    // Inserted at 0, the named slot pushes the first one to row 1, so the checks below read the
    // new slot.
    EXPECT_EQ(named.list->InsertEmpty(&text, 0), 0);
    EXPECT_EQ(named.list->GetItemText(0, 0), text);
    // An empty slot still has a path to point to, an empty string, not a null pointer.
    EXPECT_EQ(*named.list->GetItemPath(0), QString());

    // The same null text as above gives no caption when names are switched off.
    Fixture bare(CCtrlPicList::kNoNames | CCtrlPicList::kNoDrag);
    EXPECT_EQ(bare.list->InsertEmpty(nullptr, -1), 0);
    EXPECT_EQ(bare.list->GetItemText(0, 0), QString());
    bare.list->RefreshThumbs(false);
    EXPECT_EQ(bare.list->GetItemImage(0), CCtrlPicList::kImageEmpty) << "empty slots are not handed out";
}

// Thumbnails still on their way when items are deleted or dragged elsewhere land on the items
// they were made for.
TEST(CtrlPicList, LateThumbnailsFindTheirItems)
{
    // Each row holds a change and the colours expected afterwards, from top to bottom. Starting
    // from red, green, blue, deleting row 0 leaves green, blue; dragging row 2 to the top gives
    // blue, red, green.
    const struct Row {
        const char* change;
        std::function<void(CCtrlPicList&)> apply;
        std::vector<QColor> after;
    } rows[] = {
        {"delete",
         [](CCtrlPicList& list) {
             list.SetItemState(0, CListCtrl::StateSelected, CListCtrl::StateSelected);
             list.DeleteSelected();
         },
         {Qt::green, Qt::blue}},
        {"reorder", [](CCtrlPicList& list) { listtest::DragInList(list, 2, 0); }, {Qt::blue, Qt::red, Qt::green}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.change);
        Fixture f;
        for (const QColor& colour : {QColor(Qt::red), QColor(Qt::green), QColor(Qt::blue)})
            f.list->InsertPicture(f.Picture(colour.name().mid(1) + QStringLiteral(".png"), colour), -1, true);
        f.list->RefreshThumbs(false);
        // The worker got its orders for the old rows. A thumbnail placed by row number would now
        // go wrong: after the delete, red's would land on green.
        r.apply(*f.list); // before the thumbnails arrive
        ASSERT_TRUE(f.Settled());
        ASSERT_EQ(f.list->GetItemCount(), static_cast<int>(r.after.size()));
        for (int i = 0; i < f.list->GetItemCount(); ++i)
            EXPECT_EQ(f.Shown(i), r.after[std::size_t(i)]) << i;
    }
}

// Refreshing keeps one image for each thumbnail shown, besides the three state images.
TEST(CtrlPicList, RefreshesKeepOnlyTheImagesInUse)
{
    Fixture f;
    const QString red = f.Picture(QStringLiteral("r.png"), Qt::red);
    const QString blue = f.Picture(QStringLiteral("b.png"), Qt::blue);
    // Red is inserted twice on purpose: each item showing a thumbnail counts as one image, even
    // for the same file. The first step thus expects 3 + 3 = 6, the broken file adding none.
    for (const QString& path : {red, blue, f.Broken(QStringLiteral("x.jpg")), red})
        f.list->InsertPicture(path, -1, true);
    const auto images = [&] { return f.list->Worker().GetImageList().Count(); };
    // The steps run in order on one list, each starting from what the last one left. An image not
    // released in one step would push the count too high in that step or a later one.
    const std::vector<std::function<void()>> steps = {
        [&] { f.list->RefreshThumbs(false); },
        [&] { f.list->RefreshThumbs(true); }, // every thumbnail again, now from the cache
        [&] { f.list->RefreshThumbs(true); },
        [&] {
            f.list->ReplacePicture(blue, 0, true);
            f.list->RefreshThumbs(false);
        },
        [&] {
            // Row 0 is the blue picture put there by the step before. Without it blue, broken and
            // red remain, which makes 3 + 2 = 5 images.
            f.list->SetItemState(0, CListCtrl::StateSelected, CListCtrl::StateSelected);
            f.list->DeleteSelected();
            f.list->RefreshThumbs(false);
        },
    };
    for (std::size_t s = 0; s < steps.size(); ++s) {
        steps[s]();
        // Counting before all items settle would miss thumbnails still to come.
        ASSERT_TRUE(f.Settled()) << s;
        int shown = 0;
        for (int i = 0; i < f.list->GetItemCount(); ++i)
            shown += f.list->GetItemImage(i) > CCtrlPicList::kImageEmpty ? 1 : 0;
        EXPECT_EQ(images(), 3 + shown) << s;
    }
    ASSERT_EQ(f.list->GetItemCount(), 3);
    EXPECT_EQ(f.Shown(0), QColor(Qt::blue));
    EXPECT_EQ(f.list->GetItemImage(1), CCtrlPicList::kImageFailed);
    EXPECT_EQ(f.Shown(2), QColor(Qt::red));
}
