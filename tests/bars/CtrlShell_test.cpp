/*
 * Tests the folder browser from its file pane up to the pair of tree and pane. Most tests build a
 * small folder on disk, point a pane at it and compare the entries, the selection and what is
 * handed to a slide list or to the clipboard. The last two drive the whole browser, where opening
 * a folder in the pane has to move the tree as well. Thumbnails arrive some time after the tiles,
 * so tests that need them keep the event loop running until they are there.
 */
#include "bars/CtrlShell.h"
#include "controls/IconLabelDelegate.h"

#include "controls/CtrlToolBar.h"
#include "platform/LangPack.h"
#include "tests/controls/ReviewPictures.h"
#include "tests/support/FilePermissions.h"
#include "tests/support/TestSupport.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QListView>
#include <QMimeData>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>
#include <QUrl>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using testsupport::WaitFor;

// The white square covers pixels 8 to 27 both ways, so the lower right corner keeps the plain
// colour and can identify a picture by its thumbnail.
QString MakePicture(const QString& path, QColor colour)
{
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(colour);
    // The painter is a temporary that ends with this statement, so the drawing is finished before
    // the image is saved.
    QPainter(&image).fillRect(8, 8, 20, 20, Qt::white);
    EXPECT_TRUE(image.save(path));
    return path;
}

// Sets a size without writing real content, which is enough for tests that look at names, types
// and sizes.
void MakeFile(const QString& path, qint64 size)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_TRUE(file.resize(size));
}

// A folder of pictures, videos, a text file, a sub-folder with a picture and a link to it.
struct Tree {
    QTemporaryDir dir;
    Tree()
    {
        MakePicture(dir.filePath("b.png"), QColor(40, 90, 200));
        MakePicture(dir.filePath("a.jpg"), QColor(200, 60, 40));
        // The 3000 bytes serve two tests: they show as "3 KB" and make this the largest file. The
        // capital extension checks that case does not matter for the filter.
        MakeFile(dir.filePath("clip.MOV"), 3000);
        MakeFile(dir.filePath("notes.txt"), 10);
        QDir(dir.path()).mkdir("sub");
        MakePicture(dir.filePath("sub/c.png"), QColor(30, 160, 60));
        // Gives the pane a link to a folder, which is listed and opened under its own path.
        QFile::link(dir.filePath("sub"), dir.filePath("sublink"));
    }
    QString Path(const char* name) const { return dir.filePath(QString::fromUtf8(name)); }
};

QStringList Names(const CCtrlShellFile& pane)
{
    QStringList names;
    for (const CShellEntry& entry : pane.Entries())
        names.push_back(entry.name);
    return names;
}

// Rows move with sorting and filtering, so tests look a row up by name each time. A name that is
// not listed gives -1.
int RowOf(const CCtrlShellFile& pane, const QString& name)
{
    const auto& entries = pane.Entries();
    for (size_t i = 0; i < entries.size(); ++i)
        if (entries[i].name == name)
            return int(i);
    return -1;
}

// Every path handed over that is there and no text file makes one slide.
class FakeTarget : public IShellSlideTarget {
public:
    int AddFiles(const QStringList& paths) override
    {
        handed << paths;
        // The check for existence follows links, so a broken link or a loop is recorded as handed
        // over but does not count as a slide.
        return int(std::count_if(paths.begin(), paths.end(),
                                 [](const QString& p) { return QFileInfo::exists(p) && !p.endsWith(".txt"); }));
    }
    QStringList handed;
};

} // namespace

// Sizes are rounded up to whole units, and the unit is chosen from the bytes before rounding. That
// is why 1048575 bytes read "1024 KB" and one byte more reads "1 MB", while 1048577 already makes
// "2 MB". The last two rows lie beyond 32 bits.
TEST(ShellEntries, SizeTexts)
{
    const struct {
        qint64 bytes;
        const char* text;
    } cases[] = {
        {0, "0 KB"},
        {1, "1 KB"},
        {1048575, "1024 KB"},
        {1048576, "1 MB"},
        {1048577, "2 MB"},
        {(qint64(1) << 30) - 1, "1024 MB"},
        {qint64(5) << 30, "5 GB"},
        {(qint64(1) << 32) + 1, "5 GB"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(shell::SizeText(c.bytes), QString::fromLatin1(c.text)) << c.bytes;
}

TEST(CtrlShellFile, FilterKeepsFoldersAndLinksAndSortsByEachColumn)
{
    Tree tree;
    CCtrlShellFile pane;
    pane.SetFolder(tree.dir.path());
    // Start: pictures and videos, folders first, names in order; the text file hidden.
    EXPECT_EQ(pane.GetFilterIndex(), 1);
    // The real folder leads, but the link to it is sorted among the files by name and so ends up
    // last.
    EXPECT_EQ(Names(pane), QStringList({"sub", "a.jpg", "b.png", "clip.MOV", "sublink"}));
    // 3000 / 1024 is 2.93, rounded up to 3. The folder below has no size text at all.
    EXPECT_EQ(pane.CellText(RowOf(pane, "clip.MOV"), 1), "3 KB");
    EXPECT_EQ(pane.CellText(RowOf(pane, "sub"), 1), "");
    EXPECT_TRUE(pane.StatusText().isEmpty());

    pane.SetFilterIndex(0);
    EXPECT_TRUE(Names(pane).contains("notes.txt"));
    EXPECT_EQ(pane.Entries().size(), 6u);

    // The size header: ascending, then descending on the second click.
    pane.SortBy(shell::kSortSize);
    EXPECT_TRUE(pane.SortAscending());
    const QString largest = Names(pane).back();
    EXPECT_EQ(largest, "clip.MOV");
    pane.SortBy(shell::kSortSize);
    EXPECT_FALSE(pane.SortAscending());
    // In descending order the folder does not keep its place at the top, so the largest file comes
    // first.
    EXPECT_EQ(Names(pane).front(), "clip.MOV");
    // Type: the folder first when ascending, last when descending.
    pane.SortBy(shell::kSortType);
    EXPECT_EQ(Names(pane).front(), "sub");
    pane.SortBy(shell::kSortType);
    EXPECT_EQ(Names(pane).back(), "sub");
}

TEST(CtrlShellFile, SelectionGoesOutAsUrlsAndBecomesSlides)
{
    Tree tree;
    CCtrlShellFile pane;
    pane.SetFolder(tree.dir.path());
    // The rows are given out of order on purpose: what goes out must follow the list, not the
    // order of selecting.
    pane.SelectRows({RowOf(pane, "sub"), RowOf(pane, "b.png"), RowOf(pane, "a.jpg"), RowOf(pane, "clip.MOV")});

    // Drag and copy: every selected item, in list order, as file URLs.
    std::unique_ptr<QMimeData> data = pane.SelectionMimeData();
    ASSERT_TRUE(data);
    QStringList paths;
    for (const QUrl& url : data->urls())
        paths.push_back(url.toLocalFile());
    EXPECT_EQ(paths, QStringList({tree.Path("sub"), tree.Path("a.jpg"), tree.Path("b.png"), tree.Path("clip.MOV")}));
    pane.Copy();
    const QMimeData* copied = QApplication::clipboard()->mimeData();
    ASSERT_TRUE(copied);
    EXPECT_EQ(copied->urls().size(), 4);
    // File managers of the GNOME family read this format: the word "copy", a line break, then the
    // URLs. It tells them to copy the files and not to move them.
    EXPECT_TRUE(copied->data("x-special/gnome-copied-files").startsWith("copy\nfile://"));

    // Adding: the selected items in list order, in one call.
    FakeTarget target;
    // The pane is given a function, not the list itself, so it can ask for the current target at
    // the time of adding.
    pane.SetSlideTarget([&target]() -> IShellSlideTarget* { return &target; });
    // The fake target counts four because none of the paths is a text file; the folder counts as
    // one like the rest.
    EXPECT_EQ(pane.AddToSlides(), 4);
    EXPECT_EQ(target.handed, QStringList({tree.Path("sub"), tree.Path("a.jpg"), tree.Path("b.png"), tree.Path("clip.MOV")}));

    // Without a slide list nothing happens.
    pane.SetSlideTarget([]() -> IShellSlideTarget* { return nullptr; });
    // A null target is a normal state and gives zero slides.
    EXPECT_EQ(pane.AddToSlides(), 0);
}

TEST(CtrlShellFile, ActivationOpensByKind)
{
    Tree tree;
    CCtrlShellFile pane;
    pane.SetFolder(tree.dir.path());
    QStringList pictures, files, folders;
    // The openers replace the programs that would otherwise start, and each list shows which way
    // an item was sent.
    pane.SetOpeners([&](const QString& p) { pictures.push_back(p); }, [&](const QString& p) { files.push_back(p); });
    QObject::connect(&pane, &CCtrlShellFile::OpenFolder, [&](const QString& p) { folders.push_back(p); });
    pane.Activate(RowOf(pane, "a.jpg"));
    pane.Activate(RowOf(pane, "clip.MOV"));
    pane.Activate(RowOf(pane, "sub"));
    pane.Activate(RowOf(pane, "sublink"));
    // The text file is hidden by the starting filter and would have no row, so the filter is
    // opened before it is activated.
    pane.SetFilterIndex(0);
    pane.Activate(RowOf(pane, "notes.txt"));
    EXPECT_EQ(pictures, QStringList({tree.Path("a.jpg")}));
    EXPECT_EQ(files, QStringList({tree.Path("clip.MOV")}));
    // The link keeps its own path and is not resolved to "sub". The text file appears in none of
    // the three lists.
    EXPECT_EQ(folders, QStringList({tree.Path("sub"), tree.Path("sublink")}));
}

TEST(CtrlShellFile, TilesKeepThreePlaceholdersAndReceiveThumbnails)
{
    Tree tree;
    CCtrlShellFile pane;
    pane.resize(600, 300);
    pane.SetFolder(tree.dir.path());
    pane.SelectRows({RowOf(pane, "b.png")});
    pane.SetTileView(true);
    // The selection stays through the change of view.
    EXPECT_EQ(pane.SelectedRows(), std::vector<int>({RowOf(pane, "b.png")}));
    // Image numbers up to kImageFailed belong to the placeholders, so a higher one means that the
    // real thumbnail has arrived. The loop handles events itself, as the results come in through
    // them.
    ASSERT_TRUE(WaitFor([&] {
        QApplication::processEvents();
        return pane.TileImage(RowOf(pane, "a.jpg")) > CCtrlShellFile::kImageFailed &&
               pane.TileImage(RowOf(pane, "b.png")) > CCtrlShellFile::kImageFailed;
    }, 20000));
    // Sorting while tiles are shown keeps each image on its own item.
    const int aImage = pane.TileImage(RowOf(pane, "a.jpg"));
    pane.SortBy(shell::kSortName);
    pane.SortBy(shell::kSortName);
    EXPECT_EQ(pane.TileImage(RowOf(pane, "a.jpg")), aImage);
    const QImage thumb = pane.TileImages().Image(aImage);
    ASSERT_FALSE(thumb.isNull());
    // Four pixels in from the corner lies outside the white square. The red part is 200 in a.jpg
    // and 40 in b.png, so the limit of 150 tells them apart and leaves room for JPEG loss.
    EXPECT_GT(qRed(thumb.pixel(thumb.width() - 4, thumb.height() - 4)), 150);

    // Another folder: the placeholders and that folder's tiles only.
    pane.SetFolder(tree.Path("sub"));
    ASSERT_TRUE(WaitFor([&] {
        QApplication::processEvents();
        return pane.TileImage(0) > CCtrlShellFile::kImageFailed;
    }, 20000));
    // Three placeholders and the one picture in "sub"; a higher count would mean that thumbnails
    // of the former folder were kept.
    EXPECT_EQ(pane.TileImages().Count(), 4);
    pane.show();
    review::Save(review::Grab(pane), "shell_tiles", "bars");
}

// The tool bar's buttons take the pictures of the strip in order, each in three looks: as
// drawn under the mouse, lightened while idle, grey and pale when disabled; the strip's
// mask colour is transparent in all three.
TEST(CtrlShellFile, ToolBarButtonsShowThreeLooks)
{
    CCtrlShellFile pane;
    pane.resize(600, 200);
    pane.show();
    ASSERT_NE(pane.ToolBar(), nullptr);
    EXPECT_EQ(pane.ToolBar()->iconSize(), QSize(16, 16));
    const QImage strip = platform::LangPack::Instance().Picture(133).convertToFormat(QImage::Format_ARGB32);
    // One picture of 16 pixels for each of the four commands, which lets button b be compared with
    // the strip from x = b * 16 on.
    ASSERT_EQ(strip.width(), 4 * 16);
    const int commands[] = {CCtrlShellFile::kCmdUp, CCtrlShellFile::kCmdRefresh, CCtrlShellFile::kCmdToggleView,
                            CCtrlShellFile::kCmdAddToSlides};
    const QIcon::Mode modes[] = {QIcon::Normal, QIcon::Active, QIcon::Disabled};
    // A sheet for looking at by eye, in cells of 20 pixels with a margin of 2. Button 2 in the
    // second look, for example, is drawn at (1 * 4 + 2) * 20 + 2 = 122.
    QImage looks(3 * 4 * 20, 20, QImage::Format_ARGB32);
    looks.fill(Qt::white);
    QPainter painter(&looks);
    for (int b = 0; b < 4; ++b) {
        SCOPED_TRACE(b);
        QAction* button = pane.CommandButton(commands[b]);
        ASSERT_NE(button, nullptr);
        QImage look[3];
        for (int m = 0; m < 3; ++m) {
            look[m] = button->icon().pixmap(QSize(16, 16), modes[m]).toImage().convertToFormat(QImage::Format_ARGB32);
            ASSERT_EQ(look[m].size(), QSize(16, 16));
            painter.drawImage(QPoint((m * 4 + b) * 20 + 2, 2), look[m]);
        }
        int masked = 0;
        long idleLight = 0, hotLight = 0;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) {
                const QRgb drawn = strip.pixel(b * 16 + x, y);
                // A pixel counts as background if the strip already has it transparent or if it
                // has the mask colour, so the test holds for both ways of storing the strip.
                const bool transparent = qAlpha(drawn) == 0 || (drawn & 0xFFFFFFu) == 0xC0C0C0u;
                if (transparent) {
                    ++masked;
                    for (const QImage& l : look)
                        EXPECT_EQ(qAlpha(l.pixel(x, y)), 0) << x << "," << y;
                    continue;
                }
                // The look under the mouse has to match the strip exactly; the other two are
                // derived from it and are tested by their properties.
                EXPECT_EQ(look[1].pixel(x, y), drawn) << x << "," << y;
                const QRgb grey = look[2].pixel(x, y);
                EXPECT_TRUE(qRed(grey) == qGreen(grey) && qGreen(grey) == qBlue(grey)) << x << "," << y;
                // Lightness is added up over the whole picture, because a single pixel that is
                // already white cannot become any lighter.
                idleLight += QColor(look[0].pixel(x, y)).lightness();
                hotLight += QColor(drawn).lightness();
            }
        // Without a masked pixel the transparency check above would pass without having tested
        // anything.
        EXPECT_GT(masked, 0);
        EXPECT_GT(idleLight, hotLight);
    }
    // The painter has to let go of the image before it is scaled and saved.
    painter.end();
    review::Save(looks.scaled(looks.size() * 3), "shell_toolbar_looks", "bars");
}

// Long names under the tiles break between words; a name longer than the lines ends in an
// ellipsis.
TEST(CtrlShellFile, TileNamesBreakBetweenWords)
{
    QTemporaryDir dir;
    // The names differ in length so that some fit their tile and at least one does not.
    const QStringList names{"Grandmother birthday party in the garden.jpg", "Holiday by the seaside at sunset.jpg",
                            "Mountains.jpg", "Our first walk through the old town square.jpg"};
    for (const QString& name : names)
        MakePicture(dir.filePath(name), QColor(90, 120, 200));
    CCtrlShellFile pane;
    pane.resize(700, 300);
    pane.SetFolder(dir.path());
    pane.SetTileView(true);
    pane.show();
    QApplication::processEvents();
    QListView& view = *pane.TileView();
    const auto* delegate = qobject_cast<const CIconLabelDelegate*>(view.itemDelegate());
    ASSERT_NE(delegate, nullptr);
    bool someElided = false;
    for (int row = 0; row < view.model()->rowCount(); ++row) {
        const QModelIndex index = view.model()->index(row, 0);
        // The options are filled in by hand the way the tile view would for painting, with the
        // text under the icon and wrapping on, since the line breaks depend on them.
        QStyleOptionViewItem option;
        option.initFrom(&view);
        option.widget = &view;
        option.rect = view.visualRect(index);
        option.decorationSize = view.iconSize();
        option.decorationPosition = QStyleOptionViewItem::Top;
        option.displayAlignment = Qt::AlignHCenter | Qt::AlignTop;
        option.features = QStyleOptionViewItem::WrapText;
        const QString name = index.data().toString();
        const QStringList lines = delegate->LabelLines(option, index);
        ASSERT_FALSE(lines.isEmpty()) << name.toStdString();
        // Every line but an elided last one is a run of whole words of the name, in order.
        QString rest = name;
        // Takes the lines off the front of the name one after another. For "Holiday by the sea"
        // broken after "by", the rest is " the sea", which starts with a space and so proves a
        // break between words.
        for (int n = 0; n < lines.size(); ++n) {
            QString line = lines[n];
            // Only the last line may end in an ellipsis; on an earlier line the character would
            // stay and fail the comparison with the name.
            const bool elided = n + 1 == lines.size() && line.endsWith(QChar(0x2026));
            if (elided) {
                line.chop(1);
                someElided = true;
            }
            ASSERT_TRUE(rest.startsWith(line)) << name.toStdString() << ": " << line.toStdString();
            rest = rest.mid(line.size());
            if (!elided) {
                EXPECT_TRUE(rest.isEmpty() || rest.startsWith(QLatin1Char(' '))) << name.toStdString() << ": " << line.toStdString();
            }
            // The space at the break belongs to neither line, so it is dropped before the next
            // comparison.
            rest = rest.trimmed();
        }
        EXPECT_TRUE(rest.isEmpty() || lines.back().endsWith(QChar(0x2026))) << name.toStdString();
    }
    // Makes sure that the long names really overflowed; otherwise the rule for the ellipsis would
    // have gone untested.
    EXPECT_TRUE(someElided);
    pane.SelectRows({1});
    review::Save(review::Grab(pane), "shell_tiles_long_names", "bars");
}

TEST(CtrlShellFile, BadItemsAreListedAndNamedAndTheBrowserStaysUsable)
{
    Tree tree;
    const QString bad = tree.dir.filePath("bad");
    QDir(tree.dir.path()).mkdir("bad");
    // A link whose target does not exist: the folder lists it, but nothing can be read through it.
    QFile::link(bad + "/nowhere.jpg", bad + "/broken.jpg");
    QFile::link(bad + "/loop2", bad + "/loop1");
    // The two links point at each other, so following either never arrives at a file.
    QFile::link(bad + "/loop1", bad + "/loop2");
    // A name that is not valid UTF-8.
    const QByteArray raw = QFile::encodeName(bad) + "/odd\xff\xfe.jpg";
    // Opened through the system call because the name has to reach the disk byte by byte;
    // converted from a QString it would be encoded as valid text.
    const int fd = ::open(raw.constData(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    ::close(fd);
    MakePicture(bad + "/good.png", Qt::red);

    CCtrlShellFile pane;
    pane.SetFolder(bad);
    // The broken link, the two loops, the odd name and the good picture: bad items stay visible to
    // the user.
    EXPECT_EQ(pane.Entries().size(), 5u);
    const QString status = pane.StatusText();
    EXPECT_FALSE(status.isEmpty());
    EXPECT_TRUE(status.contains("broken.jpg"));
    EXPECT_TRUE(status.contains("odd"));
    // Only what can be reached goes out.
    pane.SelectAll();
    std::unique_ptr<QMimeData> data = pane.SelectionMimeData();
    ASSERT_TRUE(data);
    ASSERT_EQ(data->urls().size(), 1);
    EXPECT_EQ(data->urls()[0].toLocalFile(), bad + "/good.png");
    // Adding hands the broken ones on too: the slide list says it could not take them.
    FakeTarget target;
    pane.SetSlideTarget([&target]() -> IShellSlideTarget* { return &target; });
    EXPECT_EQ(pane.AddToSlides(), 1);
    // All five are handed over although only one becomes a slide, which is how the slide list
    // learns what it has to report.
    EXPECT_EQ(target.handed.size(), 5);
    EXPECT_TRUE(target.handed.contains(bad + "/broken.jpg"));
    pane.SetTileView(true); // tiles for the unreachable items too
    pane.SetTileView(false);

    // The folder goes away while it is shown.
    std::filesystem::remove_all(std::filesystem::path(QFile::encodeName(bad).toStdString()));
    pane.Reload();
    EXPECT_TRUE(pane.Entries().empty());
    // The message names the folder as a whole, since there are no items left to name.
    EXPECT_TRUE(pane.StatusText().contains(QDir::toNativeSeparators(bad)));
    // And the browser goes on with another one.
    pane.SetFolder(tree.dir.path());
    EXPECT_TRUE(pane.StatusText().isEmpty());
    // The default filter hides the text file and "bad" is gone, so the usual five entries remain.
    EXPECT_EQ(pane.Entries().size(), 5u);
}

TEST(CtrlShellFile, FolderWithoutReadPermissionIsNamed)
{
    // Comes first because a process with root rights can read a folder whatever its mode, and the
    // test would then prove nothing.
    ASSERT_TRUE(testsupport::HoldFilePermissions());
    QTemporaryDir dir;
    const QString locked = dir.filePath("locked");
    QDir(dir.path()).mkdir("locked");
    ::chmod(QFile::encodeName(locked).constData(), 0);
    CCtrlShellFile pane;
    pane.SetFolder(locked);
    EXPECT_TRUE(pane.Entries().empty());
    EXPECT_FALSE(pane.StatusText().isEmpty());
    ::chmod(QFile::encodeName(locked).constData(), 0755);
}

// The pane does not change folders by itself: activating a folder has to select it in the tree,
// and the pane then shows what the tree selected. Both sides are checked after each step.
TEST(CtrlShell, FoldersOpenedInThePaneAreSelectedInTheTree)
{
    Tree tree;
    // A second level below "sub" is needed so that going down and up is tested away from the top
    // as well.
    QDir(tree.dir.path()).mkpath("sub/deeper");
    CCtrlShell browser;
    browser.resize(700, 260);
    browser.show();
    browser.Tree().Init(tree.dir.path());
    EXPECT_EQ(browser.File().GetFolder(), tree.dir.path());
    // Held by reference, so each later check reads the button's present state.
    const QAction& up = *browser.File().CommandButton(CCtrlShellFile::kCmdUp);
    EXPECT_FALSE(up.isEnabled()); // at the top
    // Twice down through activation, each time through the tree, then up twice.
    browser.File().Activate(RowOf(browser.File(), "sub"));
    EXPECT_TRUE(up.isEnabled());
    EXPECT_EQ(CCtrlShellTree::PathOf(browser.Tree().currentItem()), tree.Path("sub"));
    EXPECT_EQ(browser.File().GetFolder(), tree.Path("sub"));
    browser.File().Activate(RowOf(browser.File(), "deeper"));
    EXPECT_EQ(CCtrlShellTree::PathOf(browser.Tree().currentItem()), tree.Path("sub/deeper"));
    EXPECT_EQ(browser.File().GetFolder(), tree.Path("sub/deeper"));
    // Sends the command signal directly, which stands in for a click on the tool bar's button.
    emit browser.File().Command(CCtrlShellFile::kCmdUp);
    emit browser.File().Command(CCtrlShellFile::kCmdUp);
    EXPECT_EQ(CCtrlShellTree::PathOf(browser.Tree().currentItem()), tree.dir.path());
    EXPECT_EQ(browser.File().GetFolder(), tree.dir.path());
    EXPECT_FALSE(up.isEnabled());
    // At the top, up goes nowhere; refresh keeps the folder.
    emit browser.File().Command(CCtrlShellFile::kCmdUp);
    emit browser.File().Command(CCtrlShellFile::kCmdRefresh);
    EXPECT_EQ(browser.File().GetFolder(), tree.dir.path());
    EXPECT_EQ(browser.File().Entries().size(), 5u);
}

// Covers the other start: the home folder as the top of the tree, and a folder shown that the tree
// does not contain.
TEST(CtrlShell, FoldersOpenThroughTheTreeAndUpGoesBack)
{
    Tree tree;
    CCtrlShell browser;
    browser.resize(700, 260);
    browser.show();
    EXPECT_EQ(browser.Tree().width(), CCtrlShell::kTreeWidth);
    EXPECT_GE(browser.File().geometry().left(), CCtrlShell::kTreeWidth);
    EXPECT_EQ(browser.File().GetFolder(), QDir::homePath());
    const QAction& up = *browser.File().CommandButton(CCtrlShellFile::kCmdUp);
    EXPECT_FALSE(up.isEnabled()); // the home folder is at the top of the tree

    // The temporary folder lies outside the tree, so the pane has to show it without a tree item
    // to select.
    browser.ShowFolder(tree.dir.path());
    EXPECT_EQ(browser.File().GetFolder(), tree.dir.path());
    EXPECT_TRUE(up.isEnabled()); // not in the tree: up goes to its parent folder
    browser.File().Activate(RowOf(browser.File(), "sub"));
    EXPECT_EQ(browser.File().GetFolder(), tree.Path("sub"));
    // Going up works here through the parent folder, as there is no tree item to step up from.
    emit browser.File().Command(CCtrlShellFile::kCmdUp);
    EXPECT_EQ(browser.File().GetFolder(), tree.dir.path());
    // Select All in the tree selects the file pane's items; Copy in the pane copies them.
    QTest::keyClick(&browser.Tree(), Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(browser.File().SelectedRows().size(), browser.File().Entries().size());
    // Emptied first, so that the five URLs found below can only come from the copy that follows.
    QApplication::clipboard()->clear();
    QTest::keyClick(browser.File().DetailsView(), Qt::Key_C, Qt::ControlModifier);
    ASSERT_NE(QApplication::clipboard()->mimeData(), nullptr);
    EXPECT_EQ(QApplication::clipboard()->mimeData()->urls().size(), 5);
    review::Save(review::Grab(browser), "shell_details", "bars");
}
