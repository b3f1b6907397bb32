// The import bar's file browser in the running program shows every item with the icon of its
// own type: pictures, clips, sounds, text files and folders apart, links with the link mark,
// the tree's selected folder open, and a non-picture as its icon on a white tile. Once with an
// icon theme made here, once on a desktop whose theme is missing, where our own icons stand in.
#include "AppTestSupport.h"
#include "app/MainView.h"
#include "bars/BarMgr.h"
#include "bars/CtrlShell.h"
#include "bars/ShellIcons.h"
#include "controls/CtrlToolBar.h"
#include "tests/controls/ReviewPictures.h"
#include "tests/core/ModelTestSupport.h"
#include "tests/media/AudioTestSources.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QIcon>
#include <QListView>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QTreeView>
#include <gtest/gtest.h>

#include <map>

namespace {

constexpr int kShowImportBar = 32780;
constexpr int kSmall = 16;
constexpr int kLarge = 48;

// The items of the folder, with names a shell would trip over.
const QString kPicture = QStringLiteral("-photo 'one' \"1\".png");
const QString kPictureByContent = QStringLiteral("-photo without ending");
const QString kClip = QStringLiteral("-clip \"two\".mp4");
const QString kSound = QStringLiteral("-sound 'three'.wav");
const QString kText = QStringLiteral("-notes \"four\".txt");
const QString kFolder = QStringLiteral("-sub folder 'five'");
const QString kLink = QStringLiteral("-link to 'photo'.png");

QImage Look(const QIcon& icon, int size, QIcon::Mode mode = QIcon::Normal)
{
    return icon.pixmap(QSize(size, size), mode).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

QImage Look(const QString& file, int size)
{
    return Look(QIcon(file), size);
}

// A small icon theme on disk as the desktop installs one: one plain colour per icon name,
// at 16 and 48 pixels. The pictures go by the generic name, the clip by its own type's name.
struct MadeTheme {
    static constexpr const char* kName = "made-here";
    QTemporaryDir dir;
    const std::map<QString, QColor> icons{
        {QStringLiteral("image-x-generic"), QColor(230, 40, 40)},
        {QStringLiteral("video-mp4"), QColor(40, 200, 40)},
        {QStringLiteral("audio-x-generic"), QColor(40, 40, 230)},
        {QStringLiteral("text-x-generic"), QColor(200, 200, 40)},
        {QStringLiteral("folder"), QColor(200, 120, 20)},
        {QStringLiteral("folder-open"), QColor(120, 60, 10)},
    };

    MadeTheme()
    {
        const QString root = dir.filePath(QString::fromLatin1(kName));
        QString index = QStringLiteral("[Icon Theme]\nName=Made here\nDirectories=16x16/any,48x48/any\n");
        for (int size : {kSmall, kLarge}) {
            const QString sub = QStringLiteral("%1x%1/any").arg(size);
            index += QStringLiteral("\n[%1]\nSize=%2\nType=Fixed\n").arg(sub).arg(size);
            QDir().mkpath(root + QLatin1Char('/') + sub);
            for (const auto& [name, colour] : icons) {
                QImage image(size, size, QImage::Format_ARGB32);
                image.fill(colour);
                EXPECT_TRUE(image.save(QStringLiteral("%1/%2/%3.png").arg(root, sub, name)));
            }
        }
        QFile file(root + QStringLiteral("/index.theme"));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(index.toUtf8());
    }
    QString File(const QString& name, int size) const
    {
        return QStringLiteral("%1/%2/%3x%3/any/%4.png").arg(dir.path(), QString::fromLatin1(kName)).arg(size).arg(name);
    }
};

// One desktop: the theme in force, and where each kind's icon comes from there (an empty
// source: not checked).
struct Desktop {
    const char* name;
    bool madeTheme;
    std::map<QString, QString> sources; // item name -> icon file (a name of the made theme, or a resource)
    QString closedFolder, openFolder;
};

const Desktop kDesktops[] = {
    {"theme",
     true,
     {{kPicture, QStringLiteral("image-x-generic")},
      {kPictureByContent, QStringLiteral("image-x-generic")},
      {kClip, QStringLiteral("video-mp4")},
      {kSound, QStringLiteral("audio-x-generic")},
      {kText, QStringLiteral("text-x-generic")},
      {kFolder, QStringLiteral("folder")}},
     QStringLiteral("folder"),
     QStringLiteral("folder-open")},
    {"no_theme",
     false,
     {{kPicture, QStringLiteral(":/shell/picture-%1.png")},
      {kPictureByContent, QStringLiteral(":/shell/picture-%1.png")},
      {kClip, QStringLiteral(":/shell/clip-%1.png")},
      {kSound, QStringLiteral(":/shell/sound-%1.png")},
      {kFolder, QStringLiteral(":/shell/folder-%1.png")}},
     QStringLiteral(":/shell/folder-%1.png"),
     QStringLiteral(":/shell/folder-open-%1.png")},
};

void PrintTo(const Desktop& desktop, std::ostream* out)
{
    *out << desktop.name;
}

class ShellIcons : public apptest::ProgramTest, public ::testing::WithParamInterface<Desktop> {
protected:
    void SetUp() override
    {
        m_searchPaths = QIcon::themeSearchPaths();
        m_themeName = QIcon::themeName();
        if (GetParam().madeTheme) {
            QIcon::setThemeSearchPaths({m_theme.dir.path()});
            QIcon::setThemeName(QString::fromLatin1(MadeTheme::kName));
        } else {
            QIcon::setThemeName(QStringLiteral("no-such-theme"));
        }
        ASSERT_NO_FATAL_FAILURE(MakeFolder());
        InstallWindows();
        ASSERT_NO_FATAL_FAILURE(StartProgram());
        Choose(kShowImportBar);
        auto* band = dynamic_cast<CBarMgr*>(app->GetMainView()->GetBarMgr());
        ASSERT_NE(band, nullptr);
        shell = &band->ImportBar().Shell();
        ASSERT_TRUE(shell->isVisible());
    }
    void TearDown() override
    {
        apptest::ProgramTest::TearDown();
        QIcon::setThemeSearchPaths(m_searchPaths);
        QIcon::setThemeName(m_themeName);
    }

    void MakeFolder()
    {
        const QImage photo = [] {
            QImage image(64, 48, QImage::Format_RGB32);
            image.fill(QColor(20, 160, 170));
            return image;
        }();
        ASSERT_TRUE(photo.save(Path(kPicture), "PNG"));
        ASSERT_TRUE(photo.save(Path(kPictureByContent), "PNG"));
        ASSERT_TRUE(modeltest::WriteVideo(Path(kClip), 0.3, false)) << "the ffmpeg tool makes the clip";
        ASSERT_TRUE(audiotest::WriteWav(Path(kSound), 8000, 1, 16, std::vector<int>(800, 1000)));
        QFile text(Path(kText));
        ASSERT_TRUE(text.open(QIODevice::WriteOnly));
        text.write("four lines\n");
        text.close();
        ASSERT_TRUE(QDir(dir.path()).mkdir(kFolder));
        ASSERT_TRUE(QFile::link(Path(kPicture), Path(kLink)));
    }
    QString Path(const QString& name) const { return dir.filePath(name); }

    // The folder in the browser with every item shown, as the type list offers it.
    void BrowseFolder()
    {
        shell->ShowFolder(dir.path());
        auto* types = shell->File().ToolBar()->findChild<QComboBox*>();
        ASSERT_NE(types, nullptr);
        types->setCurrentIndex(0);
        ASSERT_EQ(shell->File().Entries().size(), 7u);
    }
    int Row(const QString& name) const
    {
        const auto& entries = shell->File().Entries();
        for (std::size_t i = 0; i < entries.size(); ++i)
            if (entries[i].name == name)
                return int(i);
        ADD_FAILURE() << name.toStdString();
        return 0;
    }
    QIcon Shown(const QString& name) const
    {
        QAbstractItemModel* model = shell->File().DetailsView()->model();
        return model->data(model->index(Row(name), 0), Qt::DecorationRole).value<QIcon>();
    }
    // An expected icon file: a name of the made theme, or a resource with the size in it.
    QString Source(const QString& source, int size) const
    {
        return GetParam().madeTheme ? m_theme.File(source, size) : source.arg(size);
    }
    void ClickToolButton(int command)
    {
        QAction* action = shell->File().CommandButton(command);
        ASSERT_NE(action, nullptr);
        QTest::mouseClick(shell->File().findChild<QToolBar*>()->widgetForAction(action), Qt::LeftButton);
        QApplication::processEvents();
    }

    QTemporaryDir dir;
    CCtrlShell* shell = nullptr;

private:
    MadeTheme m_theme;
    QStringList m_searchPaths;
    QString m_themeName;
};

TEST_P(ShellIcons, EveryKindShowsItsOwnIcon)
{
    ASSERT_NO_FATAL_FAILURE(BrowseFolder());
    const QString kinds[] = {kPicture, kClip, kSound, kText, kFolder, kLink};
    for (const QString& a : kinds)
        for (const QString& b : kinds)
            if (a < b) {
                EXPECT_NE(Look(Shown(a), kSmall), Look(Shown(b), kSmall))
                    << a.toStdString() << " / " << b.toStdString();
            }
    // A picture is one by its content too.
    EXPECT_EQ(Look(Shown(kPictureByContent), kSmall), Look(Shown(kPicture), kSmall));
    for (const auto& [name, source] : GetParam().sources)
        EXPECT_EQ(Look(Shown(name), kSmall), Look(Source(source, kSmall), kSmall)) << name.toStdString();
    review::Save(review::Grab(*shell), QStringLiteral("shell_icons_details_%1").arg(GetParam().name),
                 QStringLiteral("app"));
}

TEST_P(ShellIcons, LinkCarriesTheMarkOverItsTargetsIcon)
{
    ASSERT_NO_FATAL_FAILURE(BrowseFolder());
    for (int size : {kSmall, kLarge}) {
        SCOPED_TRACE(size);
        const QImage link = Look(Shown(kLink), size);
        const QImage picture = Look(Shown(kPicture), size);
        ASSERT_EQ(link.size(), picture.size());
        const QRect mark(0, size / 2, size / 2, size / 2);
        int marked = 0;
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x) {
                if (!mark.contains(x, y))
                    ASSERT_EQ(link.pixel(x, y), picture.pixel(x, y)) << x << "," << y;
                else if (link.pixel(x, y) != picture.pixel(x, y))
                    ++marked;
            }
        EXPECT_GT(marked, size * size / 16) << "the lower left corner carries the mark";
    }
}

TEST_P(ShellIcons, SelectedTreeFolderShowsOpen)
{
    CCtrlShellTree& tree = shell->Tree();
    ASSERT_GE(tree.topLevelItemCount(), 2);
    QTreeWidgetItem* first = tree.topLevelItem(0);
    QTreeWidgetItem* last = tree.topLevelItem(tree.topLevelItemCount() - 1);
    const QImage closed = Look(Source(GetParam().closedFolder, kSmall), kSmall);
    const QImage open = Look(Source(GetParam().openFolder, kSmall), kSmall);
    ASSERT_NE(closed, open);
    ASSERT_EQ(tree.currentItem(), first);
    EXPECT_EQ(Look(first->icon(0), kSmall), open);
    EXPECT_EQ(Look(last->icon(0), kSmall), closed);

    // Clicked as a person clicks: the other folder opens, the first closes.
    QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, tree.visualItemRect(last).center());
    ASSERT_EQ(tree.currentItem(), last);
    EXPECT_EQ(Look(first->icon(0), kSmall), closed);
    EXPECT_EQ(Look(last->icon(0), kSmall), open);
    // The tree draws it as it is, not tinted with the selection.
    EXPECT_EQ(Look(last->icon(0), kSmall, QIcon::Selected), open);
    // Its sub-folders, filled on opening, are closed; those that are links carry the mark.
    last->setExpanded(true);
    ASSERT_GT(last->childCount(), 0);
    for (int i = 0; i < last->childCount(); ++i) {
        const QString path = CCtrlShellTree::PathOf(last->child(i));
        if (QFileInfo(path).isSymLink())
            EXPECT_NE(Look(last->child(i)->icon(0), kSmall), closed) << path.toStdString();
        else
            EXPECT_EQ(Look(last->child(i)->icon(0), kSmall), closed) << path.toStdString();
    }
}

TEST_P(ShellIcons, TilesShowOtherItemsAsTheirIconOnWhite)
{
    ASSERT_NO_FATAL_FAILURE(BrowseFolder());
    const QString others[] = {kClip, kSound, kText, kFolder, kPictureByContent};
    std::map<QString, QPixmap> icons; // as the details view shows them
    for (const QString& name : others)
        icons[name] = Shown(name).pixmap(kLarge, kLarge);
    ASSERT_NO_FATAL_FAILURE(ClickToolButton(CCtrlShellFile::kCmdToggleView));
    CCtrlShellFile& pane = shell->File();
    ASSERT_TRUE(pane.IsTileView());
    constexpr int tile = CCtrlShellFile::kTileSize;
    for (const QString& name : others) {
        SCOPED_TRACE(name.toStdString());
        const QImage shown = pane.TileImages().Image(pane.TileImage(Row(name))).convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(shown.size(), QSize(tile, tile));
        const QPixmap& icon = icons[name];
        ASSERT_FALSE(icon.isNull());
        QImage expected(icon.size(), QImage::Format_RGB32);
        expected.fill(Qt::white);
        QPainter(&expected).drawPixmap(0, 0, icon);
        const QPoint at((tile - icon.width()) / 2, (tile - icon.height()) / 2);
        EXPECT_EQ(shown.copy(QRect(at, icon.size())), expected);
        EXPECT_EQ(shown.pixel(4, 4), qRgb(255, 255, 255));
        EXPECT_EQ(shown.pixel(tile - 5, tile - 5), qRgb(255, 255, 255));
    }
    // Each kind on its own tile.
    const auto tileOf = [&](const QString& name) { return pane.TileImages().Image(pane.TileImage(Row(name))); };
    for (const QString& a : {kClip, kSound, kText, kFolder})
        for (const QString& b : {kClip, kSound, kText, kFolder})
            if (a < b) {
                EXPECT_NE(tileOf(a), tileOf(b)) << a.toStdString() << " / " << b.toStdString();
            }
    // Pictures, the linked one too, keep their thumbnails. The link's is its target's, which
    // may come back from the cache's JPEG copy, a step off in a channel.
    for (const QString& name : {kPicture, kLink}) {
        SCOPED_TRACE(name.toStdString());
        ASSERT_TRUE(apptest::WaitFor([&] { return pane.TileImage(Row(name)) > CCtrlShellFile::kImageFailed; }));
        const QImage thumb = pane.TileImages().Image(pane.TileImage(Row(name)));
        const QColor centre = thumb.pixelColor(thumb.width() / 2, thumb.height() / 2);
        EXPECT_TRUE(testsupport::Near(centre, QColor(20, 160, 170), 2)) << centre.name().toStdString();
    }
    QApplication::processEvents();
    review::Save(review::Grab(*shell), QStringLiteral("shell_icons_tiles_%1").arg(GetParam().name),
                 QStringLiteral("app"));
}

INSTANTIATE_TEST_SUITE_P(Desktops, ShellIcons, ::testing::ValuesIn(kDesktops),
                         [](const ::testing::TestParamInfo<Desktop>& info) { return std::string(info.param.name); });

} // namespace
