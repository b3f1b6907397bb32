#include "app/MainFrame.h"

#include "util/Settings.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QMenuBar>
#include <gtest/gtest.h>

#include <array>
#include <climits>

namespace {

const QRect kWork(0, 30, 1920, 1050);
const QSize kScreen(1920, 1080);
const QSize kIcon(32, 32);
const std::vector<QRect> kScreens{kWork};

} // namespace

TEST(MainFrame, PlacementIsRestoredOnlyFromFiveNumbers)
{
    EXPECT_FALSE(RestoreFramePlacement(std::array<int, 0>{}, kWork, kScreen, kIcon, kScreens));
    EXPECT_FALSE(RestoreFramePlacement(std::array{1, 10, 20, 500}, kWork, kScreen, kIcon, kScreens));
    // A rectangle without width or height is a damaged value.
    EXPECT_FALSE(RestoreFramePlacement(std::array{1, 10, 20, 10, 800}, kWork, kScreen, kIcon, kScreens));
    EXPECT_FALSE(RestoreFramePlacement(std::array{1, INT_MIN, INT_MIN, INT_MAX, INT_MAX}, kWork, kScreen, kIcon, kScreens));

    const auto normal = RestoreFramePlacement(std::array{1, 10, 20, 610, 820}, kWork, kScreen, kIcon, kScreens);
    ASSERT_TRUE(normal);
    EXPECT_EQ(normal->showCmd, SW_SHOWNORMAL);
    EXPECT_EQ(normal->normal, QRect(20, 40, 800, 600)); // work-area coordinates: y + 30
}

TEST(MainFrame, PlacementStaysReachable)
{
    struct Case {
        const char* name;
        std::array<int, 5> stored;
        QRect expected;
    };
    const Case cases[] = {
        // Saved on a wider screen: the left edge moves to the screen width minus an icon.
        {"far right", {1, 100, 3000, 700, 3800}, QRect(1920 - 32, 130, 800, 600)},
        {"far down", {1, 2000, 10, 2600, 810}, QRect(10, 1080 - 32, 800, 600)},
        // Saved on a screen left of this one, which is gone: back into the work area.
        {"far left", {1, 100, -2500, 700, -1700}, QRect(0, 130, 800, 600)},
        {"far up", {1, -900, 10, -300, 810}, QRect(10, 30, 800, 600)},
        {"at the end of the numbers", {1, INT_MAX - 10, 10, INT_MAX, 810}, QRect(10, 1080 - 32, 800, 10)},
    };
    for (const Case& c : cases) {
        const auto placement = RestoreFramePlacement(c.stored, kWork, kScreen, kIcon, kScreens);
        ASSERT_TRUE(placement) << c.name;
        EXPECT_EQ(placement->normal, c.expected) << c.name;
    }
    // With a second screen on the left, a window there stays there.
    const std::vector<QRect> twoScreens{kWork, QRect(-1280, 0, 1280, 1024)};
    const auto left = RestoreFramePlacement(std::array{1, 100, -1200, 700, -400}, kWork, kScreen, kIcon, twoScreens);
    ASSERT_TRUE(left);
    EXPECT_EQ(left->normal.topLeft(), QPoint(-1200, 130));
}

TEST(MainFrame, ShowCommandRoundTrip)
{
    const FramePlacement maximised{SW_SHOWMAXIMIZED, QRect(100, 130, 640, 480)};
    const std::vector<int> stored = StoreFramePlacement(maximised, kWork);
    EXPECT_EQ(stored, (std::vector<int>{3, 100, 100, 580, 740}));
    const auto back = RestoreFramePlacement(stored, kWork, kScreen, kIcon, kScreens);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->showCmd, SW_SHOWMAXIMIZED);
    EXPECT_EQ(back->normal, maximised.normal);
    // A window closed while minimised comes back as a normal one.
    const auto minimised = RestoreFramePlacement(std::array{2, 100, 100, 580, 740}, kWork, kScreen, kIcon, kScreens);
    ASSERT_TRUE(minimised);
    EXPECT_EQ(minimised->showCmd, SW_SHOWNORMAL);
}

TEST(MainFrame, AFirstStartOpensASensibleWindowCentredOnTheScreen)
{
    struct Case {
        QRect work;
        QRect expected;
    };
    const Case cases[] = {
        {kWork, QRect(240, 135, 1440, 840)},                 // the width capped on a wide screen
        {QRect(0, 0, 2560, 1400), QRect(560, 220, 1440, 960)}, // both capped
        {QRect(0, 0, 1280, 800), QRect(128, 80, 1024, 640)},   // four fifths
        {QRect(0, 24, 1000, 740), QRect(100, 94, 800, 600)},   // at least 800 x 600
        {QRect(100, 0, 640, 480), QRect(100, 0, 640, 480)},    // never beyond the work area
    };
    for (const Case& c : cases)
        EXPECT_EQ(DefaultFramePlacement(c.work), c.expected) << c.work.width() << "x" << c.work.height();

    // No stored placement, or a damaged one: the frame takes that placement on its screen.
    for (const QString& stored : {QString(), QStringLiteral("1,10,20,"), QStringLiteral("1,10,20,10,20,")}) {
        WriteSettingString(QStringLiteral("FrameMain"), stored);
        CMainFrame frame(nullptr);
        EXPECT_FALSE(frame.RestorePlacement()) << stored.toStdString();
        const QRect expected = DefaultFramePlacement(QGuiApplication::primaryScreen()->availableGeometry());
        EXPECT_EQ(frame.geometry(), expected) << stored.toStdString();
        EXPECT_GE(frame.width(), std::min(800, expected.width()));
    }
}

TEST(MainFrame, StoresPlacementEvenWhenTheCloseIsCancelled)
{
    WriteSettingString(QStringLiteral("FrameMain"), QString());
    CMainFrame frame(nullptr);
    frame.setGeometry(50, 60, 700, 500);
    int asked = 0;
    frame.SetCloseQuery([&asked] {
        ++asked;
        return false;
    });
    frame.show();
    EXPECT_FALSE(frame.close());
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(frame.isVisible());
    int values[5] = {};
    ASSERT_TRUE(ReadProfileInts(QStringLiteral("FrameMain"), values));
    EXPECT_EQ(values[0], SW_SHOWNORMAL);
    EXPECT_EQ(values[4] - values[2], frame.geometry().width());
    EXPECT_EQ(values[3] - values[1], frame.geometry().height());

    // A second frame comes back where the first one was.
    CMainFrame second(nullptr);
    const std::optional<int> show = second.RestorePlacement();
    ASSERT_TRUE(show);
    EXPECT_EQ(*show, SW_SHOWNORMAL);
    EXPECT_EQ(second.geometry(), frame.geometry());
}

TEST(MainFrame, MenuComesFromTheLanguagePackWithExporterEntries)
{
    CMainFrame frame(nullptr);
    QStringList exporters;
    for (int i = 0; i < 12; ++i)
        exporters << QStringLiteral("Exporter %1").arg(i);
    frame.BuildMenu(exporters);
    CCtrlMenu& menu = frame.GetMenu();
    ASSERT_GE(menu.ItemCount(), 4);
    EXPECT_EQ(frame.menuBar()->actions().size(), menu.ItemCount());
    EXPECT_EQ(CCtrlMenu::IconSize(), QSize(24, 24));

    // Every exporter up to the tenth has an entry at the end of the fourth pop-up.
    CCtrlMenu* popup = menu.PopupAt(3);
    ASSERT_NE(popup, nullptr);
    for (int i = 0; i < 12; ++i) {
        const auto [owner, position] = menu.FindItem(kFirstExporterCommand + i);
        if (i < kMaxExporterEntries) {
            EXPECT_EQ(owner, popup) << i;
            QString text;
            ASSERT_TRUE(popup->GetItemText(position, true, text));
            EXPECT_EQ(text, exporters[i]);
        } else {
            EXPECT_EQ(owner, nullptr) << i;
        }
    }
    // Items take the pictures of tool bar 127.
    const auto [filePopup, newPosition] = menu.FindItem(ID_FILE_NEW);
    ASSERT_NE(filePopup, nullptr);
    const CCtrlMenuData* record = filePopup->RecordOf(filePopup->Menu()->actions().at(newPosition));
    ASSERT_NE(record, nullptr);
    EXPECT_GE(record->imageIndex, 0);
}

namespace {

class CountingApp : public CCmdTarget {
public:
    CountingApp()
    {
        OnCommand(100, [this] { ++ran; });
        OnUpdateCommand(101, [](CCmdUI& ui) {
            ui.Enable(false);
            ui.SetCheck(1);
        });
        OnCommand(101, [this] { ++ran; });
    }
    int ran = 0;
};

} // namespace

TEST(MainFrame, MenuItemsTakeTheirStateFromTheCommandChain)
{
    CountingApp app;
    CMainFrame frame(&app);
    frame.BuildMenu({});
    QMenu popup;
    QAction* handled = popup.addAction(QStringLiteral("handled"));
    handled->setData(100);
    QAction* greyed = popup.addAction(QStringLiteral("greyed"));
    greyed->setData(101);
    QAction* nobody = popup.addAction(QStringLiteral("nobody"));
    nobody->setData(102);
    frame.UpdateActions(popup.actions());
    EXPECT_TRUE(handled->isEnabled());
    EXPECT_FALSE(greyed->isEnabled());
    EXPECT_TRUE(greyed->isChecked());
    EXPECT_FALSE(nobody->isEnabled());
    frame.Execute(100);
    EXPECT_EQ(app.ran, 1);
    // Commands on the main menu no target handles are greyed.
    frame.UpdateCommandStates();
    const auto [owner, position] = frame.GetMenu().FindItem(32889);
    ASSERT_NE(owner, nullptr);
    EXPECT_FALSE(owner->Menu()->actions().at(position)->isEnabled());
}
