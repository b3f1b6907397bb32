/*
 * Drives the main view through a real document, frame and panel manager, with small fakes in place
 * of the side bars, the startup tips and the preferences dialog. The fixture registers the bar
 * factory in the shell services, then builds document, frame and view. Tests send command ids to
 * OnCmdMsg, with a null state object to run a command or a CCmdUI to ask for its state, and read
 * what the fakes recorded. Shell services, window slots and settings are reached through global
 * functions, so each test sets up the entries it relies on.
 */
#include "app/MainView.h"

#include "app/MainFrame.h"
#include "app/PanelMain.h"
#include "app/PanelMainThumb.h"
#include "app/PanelMgr.h"
#include "app/PanelOvervw.h"
#include "app/ShellServices.h"
#include "core/Album.h"
#include "core/AppModelHooks.h"
#include "core/BurnInfo.h"
#include "util/AppContext.h"
#include "util/Settings.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <vector>

namespace {

// A window that handles a set of commands and records what reached it.
class FakeTarget : public QWidget, public CCmdTarget {
public:
    // Each id gets its own handler, which captures the id by value because the loop variable is
    // gone by the time a command runs.
    explicit FakeTarget(std::vector<int> commands, QWidget* parent = nullptr) : QWidget(parent)
    {
        setFocusPolicy(Qt::StrongFocus);
        for (int id : commands)
            OnCommand(id, [this, id] { ran.push_back(id); });
    }
    // Ids in the order their handlers ran. A command that is posted rather than called shows up
    // here only after events are processed.
    std::vector<int> ran;
};

// Widget and bar manager in one object: GetWindow returns the fake itself, so the view can place
// it like a real band. Everything the view sends is recorded for the test to compare.
class FakeBars : public QWidget, public IBarManager {
public:
    explicit FakeBars(QWidget* parent) : QWidget(parent) {}
    QWidget* GetWindow() override { return this; }
    // The layout test subtracts this same height, so the two numbers must change together.
    int GetBarHeight() const override { return 73; }
    void OnUpdate(int hint, void*) override
    {
        hints.push_back(hint);
        if (nested) {
            // Cleared before the inner broadcast, so that a hint which did get through would be
            // recorded once more instead of recursing without end.
            nested = false;
            UpdateAllViews(kHintSlides, nullptr); // reaches nobody
        }
    }
    void SendBarCommand(int command) override { commands.push_back(command); }
    void SelectWebOutputType() override { ++webOutputSelected; }
    void SetPanelMgr(QWidget* panelMgr) override { this->panelMgr = panelMgr; }

    std::vector<int> hints;
    std::vector<int> commands;
    int webOutputSelected = 0;
    bool nested = false;
    QWidget* panelMgr = nullptr;
};

class FakeTips : public IStartupTips {
public:
    explicit FakeTips(bool atStart, int& runs) : m_atStart(atStart), m_runs(runs) {}
    bool GetShowAtStartup() override { return m_atStart; }
    std::unique_ptr<QDialog> Create(QWidget*) override
    {
        ++m_runs;
        auto dialog = std::make_unique<QDialog>();
        // The zero timer fires as soon as an event loop runs, so a dialog run modally closes
        // itself and does not block the test. With the dialog as context, the timer is dropped if
        // the dialog is destroyed first.
        QTimer::singleShot(0, dialog.get(), &QDialog::reject);
        return dialog;
    }

private:
    bool m_atStart;
    // The counter lives in the test body, which can read it after the fake has moved into the
    // shell services. Create must not be called once that body has returned.
    int& m_runs;
};

// A main window with its view over a new document, and a fake side-bar band.
class ViewTest : public ::testing::Test {
protected:
    // The factory is registered before the view is created, because the view's bar manager comes
    // from it. The view then gets its document before the frame is shown.
    void SetUp() override
    {
        InstallAppModelHooks();
        GetShellServices().createBarManager = [this](QWidget* view) {
            // Parented to the view, which deletes it; the fixture only keeps a plain pointer for
            // reading the records.
            bars = new FakeBars(view);
            return bars;
        };
        document = std::make_unique<CMainDoc>(true);
        document->OnNewDocument();
        frame = std::make_unique<CMainFrame>(nullptr);
        view = new CMainView(frame.get(), nullptr);
        frame->SetView(view);
        view->SetDocument(document.get());
        frame->resize(900, 700);
        frame->show();
    }
    // The frame goes while the document still exists. Assigning fresh services then drops the
    // factory, which captures this fixture and must not be called after it is gone.
    void TearDown() override
    {
        frame.reset();
        GetShellServices() = CShellServices();
    }
    // Asks for the state without running the command. False means either that nobody handles the
    // id or that its handler disabled it; tests that must tell these apart check the result of
    // OnCmdMsg themselves.
    bool Enabled(int id)
    {
        CCmdUI ui(id);
        return view->OnCmdMsg(id, &ui) && ui.IsEnabled();
    }

    std::unique_ptr<CMainDoc> document;
    std::unique_ptr<CMainFrame> frame;
    CMainView* view = nullptr;
    FakeBars* bars = nullptr;
};

} // namespace

// Both parts span the full width and the band keeps its 73 pixels at the bottom. A view 700 high
// would give the panels 627 and start the band at y = 627.
TEST_F(ViewTest, LaysOutThePanelsAboveTheSideBarBand)
{
    ASSERT_NE(bars, nullptr);
    EXPECT_EQ(bars->panelMgr, view->GetPanelMgr());
    EXPECT_EQ(GetAppContext().GetWindow(CAppContext::kSlotPanelMgr), view->GetPanelMgr());
    const QSize size = view->size();
    EXPECT_EQ(view->GetPanelMgr()->geometry(), QRect(0, 0, size.width(), size.height() - 73));
    EXPECT_EQ(bars->geometry(), QRect(0, size.height() - 73, size.width(), 73));
}

// Both flagged windows handle 500, and only the first one found runs it. Only the second handles
// 502, which shows that the search goes on past a window without a handler.
TEST_F(ViewTest, CommandsGoToFlaggedWindowsInSlotOrder)
{
    FakeTarget tree({500, 501});
    FakeTarget panel({500, 502});
    FakeTarget unflagged({503});
    CAppContext& context = GetAppContext();
    context.SetWindow(CAppContext::kSlotOverviewTree, &tree, 1);
    context.SetWindow(CAppContext::kSlotPanelMain, &panel, 1);
    context.SetWindow(CAppContext::kSlotBarMenu, &unflagged, 0);

    EXPECT_TRUE(view->OnCmdMsg(500, nullptr));
    EXPECT_EQ(tree.ran, std::vector<int>{500}); // slot 1 comes before slot 7
    EXPECT_TRUE(panel.ran.empty());
    EXPECT_TRUE(view->OnCmdMsg(502, nullptr));
    EXPECT_EQ(panel.ran, std::vector<int>{502});
    EXPECT_FALSE(view->OnCmdMsg(503, nullptr)); // not routed
    EXPECT_TRUE(unflagged.ran.empty());
    EXPECT_TRUE(Enabled(501));
    EXPECT_FALSE(Enabled(503));
}

// The slot window also handles copy, so the test can tell the focus window from the ordinary slot
// route.
TEST_F(ViewTest, EditCommandsGoToTheFocusWindowByPost)
{
    FakeTarget list({ID_EDIT_COPY}, view);
    FakeTarget other({1234}, view);
    FakeTarget slot({ID_EDIT_COPY});
    GetAppContext().SetWindow(CAppContext::kSlotPanelMain, &slot, 1);
    list.show();
    other.show();
    // Qt reports a focus widget only inside the active window, so the frame has to be active
    // before setFocus can show any effect.
    QApplication::setActiveWindow(frame.get());

    list.setFocus();
    ASSERT_EQ(QApplication::focusWidget(), &list);
    EXPECT_TRUE(Enabled(ID_EDIT_COPY));
    EXPECT_FALSE(Enabled(ID_EDIT_PASTE));
    EXPECT_TRUE(view->OnCmdMsg(ID_EDIT_COPY, nullptr));
    EXPECT_TRUE(list.ran.empty()); // posted, not yet run
    QCoreApplication::processEvents();
    EXPECT_EQ(list.ran, std::vector<int>{ID_EDIT_COPY});
    EXPECT_TRUE(slot.ran.empty()); // edit commands skip the slots

    other.setFocus();
    // Copy is disabled although the slot window could handle it: the state, too, depends on the
    // focus window alone.
    EXPECT_FALSE(Enabled(ID_EDIT_COPY));
}

// The fake broadcasts again from inside its own OnUpdate, and only the outer hint is recorded. The
// second broadcast shows that the block ends with the outer call and does not silence later hints.
TEST_F(ViewTest, NestedHintReachesNobody)
{
    bars->hints.clear();
    bars->nested = true;
    UpdateAllViews(kHintStructure, nullptr);
    EXPECT_EQ(bars->hints, std::vector<int>{kHintStructure});
    UpdateAllViews(kHintRenamed, nullptr);
    EXPECT_EQ(bars->hints, (std::vector<int>{kHintStructure, kHintRenamed}));
}

// A new document starts with one group, and adding a group is enough to make undo available. The
// count then goes from 2 to 1 on undo and back to 2 on redo, with each end of the history
// disabling its command.
TEST_F(ViewTest, UndoAndRedoMoveSnapshotsAndReloadTheViews)
{
    EXPECT_FALSE(Enabled(ID_EDIT_UNDO));
    EXPECT_FALSE(Enabled(ID_EDIT_REDO));
    CProject& project = document->GetProject();
    project.AddNewGroup(QStringLiteral("Second"));
    ASSERT_EQ(project.GetGroupCount(), 2);
    EXPECT_TRUE(Enabled(ID_EDIT_UNDO));

    bars->hints.clear();
    view->OnCmdMsg(ID_EDIT_UNDO, nullptr);
    EXPECT_EQ(document->GetProject().GetGroupCount(), 1);
    // Told as the old contents go, and once restored.
    EXPECT_EQ(bars->hints, (std::vector<int>{kHintReload, kHintReload}));
    // Undo leaves the document modified even though the group count is back at its starting value.
    EXPECT_TRUE(document->IsModified());
    EXPECT_FALSE(Enabled(ID_EDIT_UNDO));
    EXPECT_TRUE(Enabled(ID_EDIT_REDO));
    view->OnCmdMsg(ID_EDIT_REDO, nullptr);
    EXPECT_EQ(document->GetProject().GetGroupCount(), 2);
    EXPECT_FALSE(Enabled(ID_EDIT_REDO));
}

// A chosen burn folder is stored with a closing slash, opens the web bar, selects the web output
// type once and sends a single reload. An empty folder sends no bar command.
TEST_F(ViewTest, BarCommandsAndTheBurnFolder)
{
    view->OnCmdMsg(32781, nullptr);
    view->OnCmdMsg(32786, nullptr);
    EXPECT_EQ(bars->commands, (std::vector<int>{kBarMusic, kBarWeb}));

    bars->commands.clear();
    bars->hints.clear();
    view->OnBurnFolder(QStringLiteral("/data/out"));
    EXPECT_EQ(document->GetProject().GetBurnInfo()->GetOutputFolder(), QStringLiteral("/data/out/"));
    EXPECT_EQ(bars->commands, std::vector<int>{kBarWeb});
    EXPECT_EQ(bars->webOutputSelected, 1);
    EXPECT_EQ(bars->hints, std::vector<int>{kHintReload});

    bars->commands.clear();
    view->OnBurnFolder(QString());
    EXPECT_TRUE(bars->commands.empty());
}

TEST_F(ViewTest, TipsShowOnceAtStartAndAlwaysFromTheMenu)
{
    int runs = 0;
    GetShellServices().tips = std::make_unique<FakeTips>(true, runs);
    CMainView::SetStartupTipsPending(true);
    view->OnInitialUpdate();
    // The count is read only after pending events have run, so tips that are opened from the event
    // loop are included.
    QCoreApplication::processEvents();
    EXPECT_EQ(runs, 1);
    view->OnInitialUpdate(); // a new document: no tips again
    QCoreApplication::processEvents();
    EXPECT_EQ(runs, 1);
    view->OnCmdMsg(32776, nullptr);
    // No events are processed here first: the menu command creates its dialog before OnCmdMsg
    // returns.
    EXPECT_EQ(runs, 2);

    // Switched off for the start: the start shows nothing, the menu still does.
    int quiet = 0;
    GetShellServices().tips = std::make_unique<FakeTips>(false, quiet);
    CMainView::SetStartupTipsPending(true);
    view->OnInitialUpdate();
    QCoreApplication::processEvents();
    EXPECT_EQ(quiet, 0);
    // The pending mark is used up even when the tips are switched off, so a later document does
    // not bring them up.
    EXPECT_FALSE(CMainView::IsStartupTipsPending());
    view->OnCmdMsg(32776, nullptr);
    EXPECT_EQ(quiet, 1);
}

TEST_F(ViewTest, CommandsOfMissingWindowsAreDisabled)
{
    EXPECT_FALSE(Enabled(32776)); // no tips
    EXPECT_FALSE(Enabled(32932)); // no preferences
    GetShellServices().createBarManager = nullptr;
    // Built after the factory was cleared, so this second view has no bar manager while the
    // fixture's own view keeps its bars.
    CMainView bare(frame.get(), nullptr);
    EXPECT_EQ(bare.GetBarMgr(), nullptr);
    CCmdUI ui(32780);
    // The command counts as handled yet comes back disabled, which the fixture's Enabled would
    // report the same way as an unknown id.
    EXPECT_TRUE(bare.OnCmdMsg(32780, &ui));
    EXPECT_FALSE(ui.IsEnabled());

    // Without the bars the menu command still opens the DVD menu page editor, and the
    // import command comes back to the slides.
    const auto enabled = [&bare](int id) {
        CCmdUI state(id);
        return bare.OnCmdMsg(id, &state) && state.IsEnabled();
    };
    CPanelMgr* manager = bare.GetPanelMgr();
    EXPECT_TRUE(enabled(32793));
    bare.OnCmdMsg(32793, nullptr);
    EXPECT_EQ(manager->GetCurrentPanel(), manager->PanelFor(CPanelMgr::kPanelMenu));
    // The editor is now the current panel, so its command has nothing left to do. For the same
    // reason 32780 was disabled while the slides were showing and is enabled now.
    EXPECT_FALSE(enabled(32793));
    EXPECT_FALSE(enabled(32786)) << "the web bar has no panel without the bars";
    EXPECT_TRUE(enabled(32780));
    bare.OnCmdMsg(32780, nullptr);
    EXPECT_EQ(manager->GetCurrentPanel(), manager->GetMainPanel());
}

// Preferences are registered apart from splash and About: the command follows its own window.
class FakePreferences : public IPreferencesDialogs {
public:
    explicit FakePreferences(int& runs) : m_runs(runs) {}
    std::unique_ptr<QDialog> CreatePreferences(QWidget*) override
    {
        ++m_runs;
        auto dialog = std::make_unique<QDialog>();
        QTimer::singleShot(0, dialog.get(), &QDialog::reject);
        return dialog;
    }

private:
    int& m_runs;
};

TEST_F(ViewTest, PreferencesComeAliveWithTheirOwnRegistration)
{
    int runs = 0;
    GetShellServices().preferences = std::make_unique<FakePreferences>(runs);
    EXPECT_TRUE(Enabled(32932));
    // SetUp registers no dialogs, so the preferences command can only have become enabled through
    // its own entry.
    EXPECT_EQ(GetShellServices().dialogs, nullptr) << "About stays greyed";
    view->OnCmdMsg(32932, nullptr);
    EXPECT_EQ(runs, 1);
}

TEST_F(ViewTest, UpdateCheckSwitch)
{
    WriteSettingInt(QStringLiteral("CheckUpdate"), 1);
    CCmdUI on(33071);
    view->OnCmdMsg(33071, &on);
    EXPECT_TRUE(on.IsEnabled());
    EXPECT_TRUE(on.IsChecked());
    view->OnCmdMsg(33071, nullptr);
    // The default passed is the opposite of the expected value, so a missing setting cannot pass
    // for a stored 0. The read after the second switch uses 0 as default for the same reason.
    EXPECT_EQ(GetSettingInt(QStringLiteral("CheckUpdate"), 1), 0);
    CCmdUI off(33071);
    view->OnCmdMsg(33071, &off);
    EXPECT_FALSE(off.IsChecked());
    view->OnCmdMsg(33071, nullptr);
    EXPECT_EQ(GetSettingInt(QStringLiteral("CheckUpdate"), 0), 1);
}

namespace {

// Counts only keys that reach the widget's own handler; a key taken on the way leaves the count
// unchanged.
class KeyCounter : public QWidget {
public:
    using QWidget::QWidget;
    int keys = 0;

protected:
    void keyPressEvent(QKeyEvent*) override { ++keys; }
};

} // namespace

// Return and Escape are taken from a plain widget inside the view while other keys pass, and a
// line edit still receives Return.
TEST_F(ViewTest, ReturnAndEscapeReachOnlyEditors)
{
    QApplication::setActiveWindow(frame.get());
    auto* plain = new KeyCounter(view->GetPanelMgr());
    auto* edit = new QLineEdit(view->GetPanelMgr());
    plain->show();
    edit->show();
    int returns = 0;
    QObject::connect(edit, &QLineEdit::returnPressed, [&returns] { ++returns; });
    QTest::keyClick(plain, Qt::Key_Return);
    QTest::keyClick(plain, Qt::Key_Escape);
    EXPECT_EQ(plain->keys, 0);
    QTest::keyClick(plain, Qt::Key_A);
    EXPECT_EQ(plain->keys, 1);
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(returns, 1);
    // A pop-up of the view keeps its keys (Escape closes it).
    auto* popup = new KeyCounter(view->GetPanelMgr());
    // The widget stays a child of the panel manager but becomes a window of its own. Changing the
    // flags hides a widget, so show has to come afterwards.
    popup->setWindowFlags(Qt::Popup);
    popup->show();
    QTest::keyClick(popup, Qt::Key_Escape);
    EXPECT_EQ(popup->keys, 1);
    // Outside the view nothing is taken.
    KeyCounter outside;
    QTest::keyClick(&outside, Qt::Key_Return);
    EXPECT_EQ(outside.keys, 1);
}


TEST_F(ViewTest, PanelManagerShowsTheMainPanelAndPassesHints)
{
    CPanelMgr* manager = view->GetPanelMgr();
    CPanelMain* main = manager->GetMainPanel();
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(manager->GetCurrentPanel(), main);
    // The overview at the left, the current panel fills the rest.
    const int overview = CPanelMgr::OverviewWidth(manager->width());
    ASSERT_NE(manager->GetOverview(), nullptr);
    // Without this check an overview of zero width would satisfy both geometry comparisons below.
    EXPECT_GT(overview, 0);
    EXPECT_EQ(manager->GetOverview()->geometry(), QRect(0, 0, overview, manager->height()));
    // Only the left edge moves: with a manager 900 wide and an overview of 200, the panel starts
    // at x = 200 and is 700 wide.
    EXPECT_EQ(main->geometry(), manager->rect().adjusted(overview, 0, 0, 0));
    // The DVD menu page editor takes the main panel's place beside the overview.
    manager->ShowPanel(CPanelMgr::kPanelMenu);
    QWidget* menu = manager->GetCurrentPanel();
    ASSERT_EQ(menu, manager->PanelFor(CPanelMgr::kPanelMenu));
    EXPECT_TRUE(menu->isVisible());
    // The main panel is hidden, not destroyed; the same pointer is current again after switching
    // back.
    EXPECT_FALSE(main->isVisible());
    EXPECT_EQ(menu->geometry(), manager->rect().adjusted(overview, 0, 0, 0));
    // A panel that is not part of the program keeps the current one.
    manager->ShowPanel(1);
    EXPECT_EQ(manager->GetCurrentPanel(), menu);
    manager->ShowPanel(CPanelMgr::kPanelMain);
    EXPECT_EQ(manager->GetCurrentPanel(), main);
    EXPECT_TRUE(main->isVisible());
    // The web panel takes the main panel's place beside the overview, and gives it back.
    QWidget* web = GetAppContext().GetWindow(CAppContext::kSlotPanelWeb);
    ASSERT_NE(web, nullptr);
    EXPECT_FALSE(web->isVisible());
    manager->ShowPanel(CPanelMgr::kPanelWeb);
    EXPECT_EQ(manager->GetCurrentPanel(), web);
    EXPECT_EQ(web->geometry(), manager->rect().adjusted(overview, 0, 0, 0));
    EXPECT_TRUE(web->isVisible());
    EXPECT_FALSE(main->isVisible());
    manager->ShowPanel(CPanelMgr::kPanelMain);
    EXPECT_EQ(manager->GetCurrentPanel(), main);

    // On a full reload the overview makes the first group's album current.
    CProject& project = document->GetProject();
    // No album is current until the reload hint arrives, so the index 0 below is the result of
    // that hint.
    EXPECT_LT(project.GetCurrentAlbumIndex(), 0);
    UpdateAllViews(kHintReload, nullptr);
    EXPECT_EQ(project.GetCurrentAlbumIndex(), 0);
    EXPECT_EQ(main->GetThumbView()->Slides().GetAlbum(), project.GetAlbum(0));
}
