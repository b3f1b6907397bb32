#include "editors/CtrlPicList.h"
#include "tests/support/TestSupport.h"
#include "util/UiText.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

namespace {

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
    QString Picture(const QString& name, QColor colour)
    {
        QImage image(80, 60, QImage::Format_RGB32);
        image.fill(colour);
        const QString path = dir.filePath(name);
        EXPECT_TRUE(image.save(path));
        return path;
    }
    QString Broken(const QString& name)
    {
        const QString path = dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("no picture in here");
        return path;
    }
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
    const int before = f.list->Worker().GetImageList().Count();
    f.list->RefreshThumbs(true);
    ASSERT_TRUE(f.Settled());
    EXPECT_GE(f.list->GetItemImage(0), before);
    EXPECT_GE(f.list->GetItemImage(1), before);
    EXPECT_EQ(f.list->GetItemImage(2), CCtrlPicList::kImageFailed);

    // deleting the selected items keeps the others and their pictures
    const int blueImage = f.list->GetItemImage(1);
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
    EXPECT_FALSE(f.list->ReplacePicture(red, 1, true));
}

TEST(CtrlPicList, TheCheckRefusesWhatIsNoFile)
{
    Fixture f;
    const QString picture = f.Picture(QStringLiteral("p.png"), Qt::green);
    QDir(f.dir.path()).mkdir(QStringLiteral("folder"));
    const QString link = f.dir.filePath(QStringLiteral("link.png"));
    ASSERT_TRUE(QFile::link(picture, link));
    for (const QString& path : {f.dir.filePath(QStringLiteral("folder")), link, f.dir.filePath(QStringLiteral("gone.png"))})
        EXPECT_EQ(f.list->InsertPicture(path, -1, true), -1) << path.toStdString();
    EXPECT_EQ(f.list->GetItemCount(), 0);
    EXPECT_EQ(f.list->InsertPicture(f.dir.filePath(QStringLiteral("gone.png")), -1, false), 0) << "unchecked";
    EXPECT_EQ(f.list->GetItemText(0, 0), QString());
}

TEST(CtrlPicList, EmptySlots)
{
    Fixture named;
    EXPECT_EQ(named.list->InsertEmpty(nullptr, -1), 0);
    EXPECT_EQ(named.list->GetItemText(0, 0), LoadUiText(10255));
    EXPECT_EQ(named.list->GetItemImage(0), CCtrlPicList::kImageEmpty);
    const QString text = QStringLiteral("Slot");
    EXPECT_EQ(named.list->InsertEmpty(&text, 0), 0);
    EXPECT_EQ(named.list->GetItemText(0, 0), text);
    EXPECT_EQ(*named.list->GetItemPath(0), QString());

    Fixture bare(CCtrlPicList::kNoNames | CCtrlPicList::kNoDrag);
    EXPECT_EQ(bare.list->InsertEmpty(nullptr, -1), 0);
    EXPECT_EQ(bare.list->GetItemText(0, 0), QString());
    bare.list->RefreshThumbs(false);
    EXPECT_EQ(bare.list->GetItemImage(0), CCtrlPicList::kImageEmpty) << "empty slots are not handed out";
}
