// The file list: Edit commands with the desktop's clipboard file lists, the empty prompt.
#include "controls/CtrlListFile.h"
#include "tests/controls/ListTestSupport.h"
#include "tests/controls/ReviewPictures.h"

#include <QClipboard>
#include <QMimeData>
#include <QUrl>

namespace {

// Stands in for the owner of the list: AddFiles() stores its argument instead of acting on it, so
// a test can check how often a paste called it and with which paths.
class Files : public CCtrlListFile {
public:
    using CCtrlListFile::CCtrlListFile;
    // Holds one entry per AddFiles() call, not per file; pasting three files at once must leave
    // one entry of three paths.
    std::vector<QStringList> added;

    void AddFiles(const QStringList& paths) override { added.push_back(paths); }
};

struct Fixture {
    // The list is created with this window as its parent, so the window deletes it and the raw
    // pointer below stays valid for the life of the fixture.
    QWidget window;
    Files* list;
    explicit Fixture(const QStringList& items = {})
    {
        window.resize(320, 220);
        list = new Files(&window);
        list->setGeometry(0, 0, 300, 200);
        list->SetView(CListCtrl::ViewReport);
        list->InsertColumn(0, QStringLiteral("Path"), CListCtrl::FormatLeft, 280);
        for (const QString& item : items)
            list->InsertItem(list->GetItemCount(), item);
        // The window is made active and the list focused before any test sends its Ctrl+X, Ctrl+V
        // or Ctrl+A key clicks.
        listtest::ShowActive(window);
        list->setFocus();
    }
};

void SetClipboard(QMimeData* data)
{
    // The clipboard takes ownership of the data, so callers pass a fresh object and must not
    // delete it.
    QApplication::clipboard()->setMimeData(data);
}

} // namespace

TEST(CtrlListFile, CopyPutsTheSelectedFilesOnTheClipboardInOrder)
{
    // 315 characters: 11 of directory, 300 of name and 4 of extension. The exact comparisons below
    // fail if any step shortens the path.
    const QString longName = QStringLiteral("/home/user/") + QString(300, QLatin1Char('x')) + QStringLiteral(".jpg");
    // Spaces, non-Latin letters and '#' all need percent-encoding in a URL. An unencoded '#' would
    // start a fragment and cut the path short.
    const QString unicode = QStringLiteral("/home/user/Bilder/Überfahrt nach Åre — 北海道 #1.png");
    Fixture f({QStringLiteral("/tmp/a.jpg"), unicode, longName, QString()});
    // Replaces whatever an earlier test left on the clipboard; the text set next is a marker that
    // a copy without a selection must leave in place.
    SetClipboard(new QMimeData);
    QApplication::clipboard()->setText(QStringLiteral("untouched"));
    EXPECT_FALSE(f.list->IsCommandEnabled(CCtrlListFile::kCopy));
    f.list->CopyToClipboard(); // nothing selected: nothing happens
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("untouched"));

    for (int item : {1, 2, 3}) // the last has no path and is left out
        f.list->SetItemState(item, CListCtrl::StateSelected, CListCtrl::StateSelected);
    EXPECT_TRUE(f.list->RunEditCommand(CCtrlListFile::kCopy));
    // The clipboard owns this object and the next copy replaces it, so the pointer is used only up
    // to the Ctrl+X below, after which the data is fetched again.
    const QMimeData* data = QApplication::clipboard()->mimeData();
    ASSERT_TRUE(data->hasUrls());
    const QList<QUrl> urls = data->urls();
    ASSERT_EQ(urls.size(), 2);
    EXPECT_EQ(urls[0].toLocalFile(), unicode);
    EXPECT_EQ(urls[1].toLocalFile(), longName);
    // The raw bytes are checked as well, because other programs read them: Ü becomes its two UTF-8
    // bytes %C3%9C and each space %20.
    const QByteArray uriList = data->data(QStringLiteral("text/uri-list"));
    EXPECT_TRUE(uriList.startsWith("file:///home/user/Bilder/%C3%9Cberfahrt%20nach%20"));
    // This format carries the verb on its first line and the URLs after it, which is how a file
    // manager tells a copy from a cut.
    EXPECT_TRUE(data->data(QStringLiteral("x-special/gnome-copied-files")).startsWith("copy\nfile://"));
    EXPECT_EQ(CCtrlListFile::LocalFiles(data), (QStringList{unicode, longName}));

    // Cut copies as well; the base class deletes nothing.
    f.list->SetItemState(-1, 0, CListCtrl::StateSelected);
    f.list->SetItemState(0, CListCtrl::StateSelected, CListCtrl::StateSelected);
    QTest::keyClick(f.list, Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(CCtrlListFile::LocalFiles(QApplication::clipboard()->mimeData()), QStringList{QStringLiteral("/tmp/a.jpg")});
    EXPECT_EQ(f.list->GetItemCount(), 4);
}

TEST(CtrlListFile, PasteHandsOverLocalFilesOnly)
{
    Fixture f({QStringLiteral("/tmp/a.jpg")});
    // Text that merely looks like a path does not count as a file list, so Paste is disabled and
    // RunEditCommand() reports false.
    QApplication::clipboard()->setText(QStringLiteral("/tmp/not-a-file-list.jpg"));
    EXPECT_FALSE(f.list->IsCommandEnabled(CCtrlListFile::kPaste));
    EXPECT_FALSE(f.list->RunEditCommand(CCtrlListFile::kPaste));

    auto* data = new QMimeData;
    // The web address sits between local files, so the check below shows that it is dropped while
    // the other three keep their order.
    data->setUrls({QUrl::fromLocalFile(QStringLiteral("/srv/pictures/one.jpg")), QUrl(QStringLiteral("https://example.com/x.jpg")),
                   QUrl::fromLocalFile(QStringLiteral("/srv/pictures/zwei ä.png")),
                   QUrl::fromLocalFile(QStringLiteral("/srv/pictures/three.tif"))});
    SetClipboard(data);
    EXPECT_TRUE(f.list->IsCommandEnabled(CCtrlListFile::kPaste));
    QTest::keyClick(f.list, Qt::Key_V, Qt::ControlModifier);
    ASSERT_EQ(f.list->added.size(), 1u);
    EXPECT_EQ(f.list->added[0], (QStringList{QStringLiteral("/srv/pictures/one.jpg"), QStringLiteral("/srv/pictures/zwei ä.png"),
                                             QStringLiteral("/srv/pictures/three.tif")}));

    auto* remote = new QMimeData;
    remote->setUrls({QUrl(QStringLiteral("https://example.com/x.jpg"))});
    SetClipboard(remote);
    EXPECT_FALSE(f.list->IsCommandEnabled(CCtrlListFile::kPaste));
    // Calls Paste() directly, past the enabled check; with no local file among the URLs it must
    // not call AddFiles() even with an empty list.
    f.list->Paste();
    EXPECT_EQ(f.list->added.size(), 1u);
}

TEST(CtrlListFile, SelectAllAndThePrompt)
{
    Fixture f;
    f.list->SetPrompt(QStringLiteral("Drag pictures and videos here, or paste them from the file manager."));
    EXPECT_FALSE(f.list->IsCommandEnabled(CCtrlListFile::kSelectAll));
    const QColor base = f.list->palette().color(QPalette::Base);
    // Counts the pixels in the middle of the list that differ from the background. Antialiased
    // edges count too, so the tests compare against a low bound or zero, not an exact figure.
    auto inkNearCentre = [&] {
        const QImage image = review::Grab(*f.list->viewport());
        // A box of 120 by 30 around the centre: in an image of 300 by 200 it covers x 90 to 209
        // and y 85 to 114.
        const QRect middle(image.width() / 2 - 60, image.height() / 2 - 15, 120, 30);
        int ink = 0;
        for (int x = middle.left(); x <= middle.right(); ++x)
            for (int y = middle.top(); y <= middle.bottom(); ++y)
                ink += QColor(image.pixel(x, y)) != base;
        return ink;
    };
    EXPECT_GT(inkNearCentre(), 20);
    review::Save(review::Grab(f.window), QStringLiteral("list-file-prompt"));

    // The two rows sit at the top, clear of the measured box, so zero ink there means that the
    // prompt has gone.
    f.list->InsertItem(0, QStringLiteral("/tmp/a.jpg"));
    f.list->InsertItem(1, QStringLiteral("/tmp/b.jpg"));
    EXPECT_EQ(inkNearCentre(), 0);
    QTest::keyClick(f.list, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(f.list->GetSelectedCount(), 2);
}
