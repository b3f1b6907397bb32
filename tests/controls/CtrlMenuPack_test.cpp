// Menus and their command pictures built from a language pack (bin/tests/quillaryTST.rcc,
// made from tests/data/controls/pack).
#include "controls/CtrlMenu.h"
#include "controls/MenuItemPainter.h"
#include "platform/LangPack.h"
#include "tests/controls/ReviewPictures.h"

#include <QTest>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>

namespace {

constexpr int kMenuId = 32501;
constexpr int kToolbarId = 32501;
constexpr QSize kIcon(24, 24);

// The folder comes from the environment at run time. Without QUILLARY_BIN_DIR it is "./tests",
// relative to the working directory of the test program.
QString PackDir()
{
    const char* bin = std::getenv("QUILLARY_BIN_DIR");
    return QString::fromLocal8Bit(bin ? bin : ".") + QStringLiteral("/tests");
}

// Item text holds label and accelerator in one string with a tab between them. The label part may
// carry padding blanks that line the accelerators up, so it is trimmed: "&New album   \tCtrl+N"
// gives "&New album".
QString LabelOf(const QString& text)
{
    const int tab = text.indexOf(QLatin1Char('\t'));
    return (tab < 0 ? text : text.left(tab)).trimmed();
}

// Without a tab the result is a null QString, which compares equal to the "" used in the expected
// rows.
QString AccelOf(const QString& text)
{
    const int tab = text.indexOf(QLatin1Char('\t'));
    return tab < 0 ? QString() : text.mid(tab + 1);
}

class CtrlMenuPack : public ::testing::Test {
protected:
    // One pack serves the whole suite. It is built before the first test and handed to the menus
    // by reference, so it has to outlive each test body.
    static void SetUpTestSuite() { s_pack = std::make_unique<platform::LangPack>(PackDir(), QStringList{QStringLiteral("TST")}); }
    static void TearDownTestSuite() { s_pack.reset(); }

    void SetUp() override
    {
        // A fatal failure in SetUp skips the test body, so a missing pack shows up as this one
        // message and not as a row of failed lookups.
        ASSERT_EQ(s_pack->Language(), QStringLiteral("TST")) << "test pack missing in " << PackDir().toStdString();
        CCtrlMenu::SetIconSize(kIcon.width(), kIcon.height());
    }
    // The icon size is static and shared by all menus of the process. Putting 16 x 15 back keeps
    // the 24 x 24 of this suite from reaching tests that run later.
    void TearDown() override { CCtrlMenu::SetIconSize(16, 15); }

    // The menu of the pack with the toolbar's pictures.
    void Load(CCtrlMenu& menu)
    {
        // The ASSERT macros leave a function without a return value, which is why Load is void and
        // fills a menu passed in by reference.
        ASSERT_TRUE(menu.LoadMenuId(kMenuId, *s_pack));
        ASSERT_TRUE(menu.LoadToolBar(kToolbarId, *s_pack));
    }

    static std::unique_ptr<platform::LangPack> s_pack;
};

std::unique_ptr<platform::LangPack> CtrlMenuPack::s_pack;

// Separators and pop-ups both report command 0, so the command alone cannot tell them apart and
// each expected row names its kind.
enum class Kind { Command, Separator, Popup };

} // namespace

TEST_F(CtrlMenuPack, BuildsItemsFromTheDefinition)
{
    CCtrlMenu menu;
    ASSERT_TRUE(menu.LoadMenuId(kMenuId, *s_pack));
    EXPECT_TRUE(menu.IsBar());
    ASSERT_EQ(menu.ItemCount(), 2);

    // An item is found by walking path from the bar and then taking position. For Garden, {0, 3}
    // leads through File (0) to Recent albums (3), and position 1 is the item.
    struct Case {
        std::vector<int> path; // pop-up positions from the bar
        int position;
        Kind kind;
        int command;
        const char* label;
        const char* accel;
        bool enabled = true;
        bool checked = false;
    };
    const Case cases[] = {
        {{}, 0, Kind::Popup, 0, "&File", ""},
        {{}, 1, Kind::Popup, 0, "&View", ""},
        {{0}, 0, Kind::Command, 100, "&New album", "Ctrl+N"},
        {{0}, 1, Kind::Command, 101, "&Open...", "Ctrl+O"},
        {{0}, 2, Kind::Separator, 0, "", ""},
        {{0}, 3, Kind::Popup, 0, "Recent &albums", ""},
        {{0}, 4, Kind::Command, 102, "E&xit", ""},
        {{0, 3}, 0, Kind::Command, 110, "Holiday", ""},
        {{0, 3}, 1, Kind::Command, 111, "Garden", "", false},
        {{1}, 0, Kind::Command, 200, "&Timeline", "F5", true, true},
        {{1}, 1, Kind::Command, 201, "T&humbnails", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        CCtrlMenu* level = &menu;
        // The assertion also moves level one step down, and stops the test before a null level is
        // used. An empty path stays on the bar.
        for (int p : c.path)
            ASSERT_NE(level = level->PopupAt(p), nullptr);
        ASSERT_LT(c.position, level->ItemCount());
        const QAction* action = level->Menu()->actions().at(c.position);
        EXPECT_EQ(action->isSeparator(), c.kind == Kind::Separator);
        EXPECT_EQ(level->PopupAt(c.position) != nullptr, c.kind == Kind::Popup);
        EXPECT_EQ(CCtrlMenu::CommandOf(action), c.command);
        if (c.kind == Kind::Separator)
            continue;
        QString text;
        // The true argument makes the number a position; with false it would be a command.
        ASSERT_TRUE(level->GetItemText(c.position, true, text));
        EXPECT_EQ(LabelOf(text), QString::fromUtf8(c.label));
        EXPECT_EQ(AccelOf(text), QString::fromUtf8(c.accel));
        EXPECT_EQ(action->isEnabled(), c.enabled);
        EXPECT_EQ(action->isChecked(), c.checked);
    }
}

TEST_F(CtrlMenuPack, CommandsOnTheToolbarGetTheirStripPicture)
{
    CCtrlMenu menu;
    Load(menu);
    // Strip order: 100 square, 101 triangle, 999 disc, 200 cross, 110 bars. A probe pixel
    // of each glyph tells which picture an item got.
    struct Case {
        // An empty probe means that the command has no button on the toolbar, so the item must
        // have no picture. Its colour is then unused.
        int command;
        std::optional<QPoint> probe;
        QRgb colour;
    };
    const Case cases[] = {
        {100, QPoint(12, 12), qRgb(200, 30, 30)},
        {101, QPoint(12, 16), qRgb(30, 150, 40)},
        {110, QPoint(5, 12), qRgb(230, 140, 20)}, // after a gap and a button of no item
        {200, QPoint(11, 11), qRgb(0, 0, 0)},
        {102, std::nullopt, 0},
        {111, std::nullopt, 0},
        {201, std::nullopt, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        // The search goes down into nested pop-ups, as command 110 lies two levels below the bar.
        // It gives the level that holds the item and the position there, or a null level when
        // nothing matches.
        const auto [level, position] = menu.FindItem(c.command);
        ASSERT_NE(level, nullptr);
        const CCtrlMenuData* record = level->RecordOf(level->Menu()->actions().at(position));
        ASSERT_NE(record, nullptr);
        if (!c.probe) {
            EXPECT_EQ(record->imageIndex, -1);
            continue;
        }
        // imageIndex points into a picture list shared by all menus, hence the static call.
        const QImage* picture = CCtrlMenu::SharedImage(record->imageIndex);
        ASSERT_NE(picture, nullptr);
        ASSERT_FALSE(picture->isNull());
        EXPECT_EQ(picture->size(), kIcon);
        // Going through QColor drops the alpha of the pixel and makes it opaque, so the value can
        // be compared with qRgb, which also sets full alpha.
        EXPECT_EQ(QColor(picture->pixel(*c.probe)).rgb(), c.colour);
        EXPECT_EQ(qAlpha(picture->pixel(0, 0)), 0) << "the strip's light grey is transparent";
    }
    EXPECT_EQ(menu.FindItem(999).first, nullptr) << "a button gives no item of its own";
}

TEST_F(CtrlMenuPack, OpenPopupMeasuresAndPaintsPicturesInTheColumn)
{
    CCtrlMenu menu;
    Load(menu);
    QMenu* file = menu.PopupAt(0)->Menu();
    file->popup(QPoint(20, 20));
    // The window must be on screen before it is grabbed and before item rectangles are read from
    // it.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(file));
    const QImage look = review::Grab(*file);
    review::Save(look, QStringLiteral("menu-pack-file"));

    // Position 2 is the separator, which is lower than a picture and left out below. Exit, at 4,
    // has no picture but must still be as high as one.
    const QList<QAction*> actions = file->actions();
    for (int i : {0, 1, 3, 4})
        EXPECT_GE(file->actionGeometry(actions[i]).height(), kIcon.height()) << i;

    // Pixels of the image cell that differ from the column colour at the item's left edge.
    const int column = kIcon.width() + 7;
    // Counts how much of an item's 24 x 24 cell was painted over. The reference colour is taken
    // one pixel below the item's top left corner, outside the glyph, and valid() skips cell pixels
    // that fall outside the grabbed image.
    auto marked = [&](QAction* action) {
        const QRect item = file->actionGeometry(action);
        const QRect cell(menupaint::ImagePosition(item, column, kIcon), kIcon);
        const QRgb face = look.pixel(item.left(), item.top() + 1);
        int count = 0;
        for (int y = cell.top(); y <= cell.bottom(); ++y)
            for (int x = cell.left(); x <= cell.right(); ++x)
                count += look.valid(x, y) && look.pixel(x, y) != face;
        return count;
    };
    // The limit is 128 of the 576 pixels in the cell, low enough to leave room for the transparent
    // margin around the square.
    EXPECT_GT(marked(actions[0]), 16 * 16 / 2) << "New album shows its square";
    EXPECT_GT(marked(actions[1]), 40) << "Open shows its triangle";
    EXPECT_EQ(marked(actions[4]), 0) << "Exit has no picture";
    file->hide();
}

TEST_F(CtrlMenuPack, MissingDefinitionsInThePackLeaveTheMenuAsItWas)
{
    CCtrlMenu menu;
    // This one item stands for the old content: if a failing load cleared the menu first, the
    // counts below would drop to 0.
    menu.AppendItem(0, 5, QStringLiteral("Keep"));
    EXPECT_FALSE(menu.LoadMenuId(31999, *s_pack));
    EXPECT_FALSE(menu.LoadMenu(QStringLiteral("menu"), *s_pack));
    EXPECT_FALSE(menu.LoadToolBar(31999, *s_pack));
    EXPECT_EQ(menu.ItemCount(), 1);
    // the calls without a pack read the process's pack, which has no such menu
    EXPECT_FALSE(menu.LoadMenuId(kMenuId));
    EXPECT_EQ(menu.ItemCount(), 1);
}
