// The running main window walked as a person finds things: every command it handles is an
// item of the main menu (whose items carry the shortcuts), a button of a tool bar or a side
// bar, or an entry of a context menu; every dialog the shell registers opens from one of
// those commands.
#include "AppTestSupport.h"
#include "app/MainFrame.h"
#include "app/MainView.h"
#include "app/PanelMain.h"
#include "app/PanelMainTL.h"
#include "app/PanelMainThumb.h"
#include "app/PanelMgr.h"
#include "app/PanelOvervw.h"
#include "app/ProgramWindows.h"
#include "app/RecentFileList.h"
#include "app/ShellServices.h"
#include "app/TimeLineGrid.h"
#include "bars/BarWeb.h"
#include "controls/CtrlBtnMenu.h"
#include "controls/CtrlMenu.h"
#include "controls/CtrlTabPanel.h"
#include "controls/FileDialogs.h"
#include "core/Album.h"
#include "core/ClipShow.h"
#include "core/Slide.h"
#include "dialogs/DlgPref.h"
#include "dialogs/DlgPrefVid.h"
#include "dialogs/DlgYesNo.h"
#include "platform/SecretStore.h"
#include "util/UiText.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QFileDialog>
#include <QMenu>
#include <QMenuBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <gtest/gtest.h>

#include <map>
#include <set>

namespace {

// The registered windows, each passed on to the program's own and counted when it is made.
const char* const kRegistered[] = {"splash", "about", "tips", "preferences", "slide settings",
                                   "multi-picture wizard", "clip-show chooser", "clip-show wizard"};

struct Opened {
    std::map<std::string, int> counts;
    void Note(const char* name) { ++counts[name]; }
};

// A registration passed on to the program's own, counting what it makes.
template <class Interface>
class Counted : public Interface {
public:
    Counted(std::unique_ptr<Interface> real, Opened& opened) : m_real(std::move(real)), m_opened(opened) {}

protected:
    Interface& Real(const char* made)
    {
        if (made)
            m_opened.Note(made);
        return *m_real;
    }
    const Interface& Real() const { return *m_real; }

private:
    std::unique_ptr<Interface> m_real;
    Opened& m_opened;
};

class CountedTips : public Counted<IStartupTips> {
public:
    using Counted::Counted;
    bool GetShowAtStartup() override { return Real(nullptr).GetShowAtStartup(); }
    std::unique_ptr<QDialog> Create(QWidget* parent) override { return Real("tips").Create(parent); }
};

class CountedShellDialogs : public Counted<IShellDialogs> {
public:
    using Counted::Counted;
    std::unique_ptr<QDialog> CreateSplash(const QImage& logo) override { return Real("splash").CreateSplash(logo); }
    std::unique_ptr<QDialog> CreateAbout(QWidget* parent, const QImage& logo) override
    {
        return Real("about").CreateAbout(parent, logo);
    }
};

class CountedPreferences : public Counted<IPreferencesDialogs> {
public:
    using Counted::Counted;
    std::unique_ptr<QDialog> CreatePreferences(QWidget* parent) override
    {
        return Real("preferences").CreatePreferences(parent);
    }
};

class CountedSlideDialogs : public Counted<ISlideDialogs> {
public:
    using Counted::Counted;
    std::unique_ptr<QDialog> CreateSlideSettings(QWidget* parent, CSlide& slide) override
    {
        return Real("slide settings").CreateSlideSettings(parent, slide);
    }
    bool HasMultiPicture() const override { return Real().HasMultiPicture(); }
    std::unique_ptr<QDialog> CreateMultiPicture(CSlide& slide, bool newSlide) override
    {
        return Real("multi-picture wizard").CreateMultiPicture(slide, newSlide);
    }
};

class CountedClipShowDialogs : public Counted<IClipShowDialogs> {
public:
    using Counted::Counted;
    QString ChooseClipShow(QWidget* parent, const QString& filter) override
    {
        return Real("clip-show chooser").ChooseClipShow(parent, filter);
    }
    std::unique_ptr<QDialog> CreateTemplateWizard(QWidget* parent, CProjTmpl& clipShow) override
    {
        return Real("clip-show wizard").CreateTemplateWizard(parent, clipShow);
    }
};

// While alive, closes every pop-up menu that opens and keeps the commands it offered
// (its sub-menus included).
class PopupReader {
public:
    PopupReader()
    {
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
                Read(menu);
                menu->close();
            }
        });
        m_timer.start();
    }
    std::vector<int> commands;

private:
    void Read(QMenu* menu)
    {
        for (QAction* action : menu->actions()) {
            if (action->menu())
                Read(action->menu());
            else if (const int command = CCtrlMenu::CommandOf(action))
                commands.push_back(command);
        }
    }
    QTimer m_timer;
};

// While alive, closes every modal dialog that comes up and keeps its class name; a kind of
// dialog with an answer of its own gets that instead. Both run outside the timer, so that a
// dialog they open (a question, a sub-dialog) is answered in turn.
class DialogCloser {
public:
    DialogCloser()
    {
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!dialog || !dialog->isVisible() || m_busy.count(dialog))
                return;
            m_busy.insert(dialog);
            const std::string name = dialog->metaObject()->className();
            if (m_seen.insert(dialog).second)
                shown.push_back(name);
            const auto it = answers.find(name);
            const std::function<void(QDialog&)> answer =
                it != answers.end() ? it->second : [](QDialog& d) { d.reject(); };
            QTimer::singleShot(0, dialog, [this, answer, dialog] {
                answer(*dialog);
                m_busy.erase(dialog);
            });
        });
        m_timer.start();
    }
    std::vector<std::string> shown;
    std::map<std::string, std::function<void(QDialog&)>> answers;

private:
    std::set<QDialog*> m_seen;
    std::set<QDialog*> m_busy;
    QTimer m_timer;
};

class CommandReach : public apptest::ProgramTest {
protected:
    void SetUp() override
    {
        platform::SetCurrentSecretStore(std::make_shared<platform::MemorySecretStore>());
        InstallWindows();
        CShellServices& shell = GetShellServices();
        shell.tips = std::make_unique<CountedTips>(std::move(shell.tips), opened);
        shell.dialogs = std::make_unique<CountedShellDialogs>(std::move(shell.dialogs), opened);
        shell.preferences = std::make_unique<CountedPreferences>(std::move(shell.preferences), opened);
        shell.slideDialogs = std::make_unique<CountedSlideDialogs>(std::move(shell.slideDialogs), opened);
        shell.clipShowDialogs = std::make_unique<CountedClipShowDialogs>(std::move(shell.clipShowDialogs), opened);

        // Four recent projects fill the recent list; ten exporters fill their entries.
        CRecentFileList recent(QStringLiteral("Recent File List"), QStringLiteral("File%d"), 4);
        for (int i = 0; i < 4; ++i) {
            const QString path = dir.filePath(QStringLiteral("recent%1.ovt").arg(i));
            QFile(path).open(QIODevice::WriteOnly);
            recent.Add(path);
        }
        recent.WriteList();
        CKestrovaApp::Options options = apptest::TestOptions(fileDialog);
        QStringList exporters;
        for (int i = 0; i < kMaxExporterEntries; ++i)
            exporters << QStringLiteral("Exporter %1").arg(i + 1);
        options.exporterNames = exporters;
        ASSERT_NO_FATAL_FAILURE(StartProgram(std::move(options)));
        panel = app->GetMainView()->GetPanelMgr()->GetMainPanel();
        using apptest::MakePicture;
        panel->GetThumbView()->DropFiles({MakePicture(dir, "a.png", Qt::red), MakePicture(dir, "b.png", Qt::green),
                                          MakePicture(dir, "c.png", Qt::blue)});
        ASSERT_EQ(panel->GetThumbView()->GetItemCount(), 3);
    }
    void TearDown() override
    {
        controls::SetFileDialogExec({});
        ProgramTest::TearDown();
        platform::SetCurrentSecretStore(nullptr);
    }

    // Where each command was found: the first place, as a person would name it.
    void Found(int command, const QString& where)
    {
        if (command != 0)
            reach.emplace(command, where);
    }
    // Opens every pop-up of the main menu, its sub-menus too, and notes where its items are.
    void WalkMainMenu()
    {
        for (QAction* top : frame->menuBar()->actions())
            if (QMenu* menu = top->menu())
                WalkMenu(menu, top->text().remove(QLatin1Char('&')));
    }
    void WalkMenu(QMenu* menu, const QString& path)
    {
        menu->popup(frame->mapToGlobal(QPoint(40, 40)));
        QApplication::processEvents();
        for (QAction* action : menu->actions()) {
            const QString text = action->text().section(QLatin1Char('\t'), 0, 0).remove(QLatin1Char('&'));
            const QString name = path + QStringLiteral(" > ") + text;
            if (action->menu()) {
                WalkMenu(action->menu(), name);
                continue;
            }
            const int command = CCtrlMenu::CommandOf(action);
            Found(command, name);
        }
        menu->hide();
    }
    // The tool bars and the buttons now shown; a button that drops a menu is pressed and
    // its menu read.
    void WalkButtons(const QString& where)
    {
        for (QToolBar* bar : frame->findChildren<QToolBar*>()) {
            if (!bar->isVisible())
                continue;
            for (QAction* action : bar->actions())
                if (action->data().isValid())
                    Found(action->data().toInt(), where + QStringLiteral(" tool bar: ") + action->toolTip());
        }
        for (QAbstractButton* button : frame->findChildren<QAbstractButton*>()) {
            if (!button->isVisible())
                continue;
            const QVariant command = button->property("command");
            CCmdUI ui(command.toInt());
            if (command.isValid() && frame->OnCmdMsg(command.toInt(), &ui)) {
                Found(command.toInt(), where + QStringLiteral(" button: ") + button->toolTip());
                continue;
            }
            if (!command.isValid() && !qobject_cast<CCtrlBtnMenu*>(button))
                continue;
            PopupReader popup;
            button->click();
            for (int offered : popup.commands)
                Found(offered, where + QStringLiteral(" button menu: ") + button->text() + button->toolTip());
        }
    }
    // A right-click that brings a context menu; its entries are kept.
    void RightClick(const std::function<void()>& click, const QString& where)
    {
        PopupReader popup;
        click();
        QApplication::processEvents();
        EXPECT_FALSE(popup.commands.empty()) << where.toStdString() << " shows no menu";
        for (int command : popup.commands)
            Found(command, where);
    }
    void WalkContextMenus()
    {
        CPanelMainThumb* thumbs = panel->GetThumbView();
        QRect item;
        ASSERT_TRUE(thumbs->GetItemRect(0, item));
        RightClick([&] { QTest::mouseClick(thumbs->viewport(), Qt::RightButton, {}, item.center()); },
                   QStringLiteral("slide context menu"));
        CPanelOvervwTree* tree = app->GetMainView()->GetPanelMgr()->GetOverview()->Tree();
        const CTreeCtrl::Handle root = tree->RootItem();
        const CTreeCtrl::Handle group = tree->GetChildItem(root);
        const CTreeCtrl::Handle album = group ? tree->GetChildItem(group) : nullptr;
        for (const CTreeCtrl::Handle node : {root, group, album}) {
            ASSERT_NE(node, nullptr);
            tree->scrollToItem(node);
            const QPoint at = tree->visualItemRect(node).center();
            RightClick(
                [&] {
                    QContextMenuEvent event(QContextMenuEvent::Mouse, at, tree->viewport()->mapToGlobal(at));
                    QApplication::sendEvent(tree->viewport(), &event);
                },
                QStringLiteral("overview context menu of ") + tree->GetItemText(node));
        }
    }
    void SelectSlides(std::initializer_list<int> indices)
    {
        CPanelMainThumb* thumbs = panel->GetThumbView();
        thumbs->setFocus();
        thumbs->SetItemState(-1, 0, CListCtrl::StateSelected);
        for (int i : indices)
            thumbs->SetItemState(i, CListCtrl::StateSelected, CListCtrl::StateSelected);
    }

    QTemporaryDir dir;
    Opened opened;
    CPanelMain* panel = nullptr;
    std::map<int, QString> reach;
};

TEST_F(CommandReach, EveryCommandTheWindowHandlesIsFoundAsAPersonFindsIt)
{
    WalkMainMenu();
    WalkContextMenus();
    // Each page of the side-bar band, chosen from the View menu, with its buttons.
    for (int page : {32780, 32781, 32803, 32793, 32786}) {
        Choose(page);
        WalkButtons(reach.count(page) ? reach[page] : QString::number(page));
    }
    // The timeline's cells have the slide menu too.
    Choose(32857);
    CTimeLineGrid* grid = panel->GetTimeline()->Grid();
    RightClick([&] { QTest::mouseClick(grid->viewport(), Qt::RightButton, {}, grid->CellRect(0).center()); },
               QStringLiteral("timeline context menu"));
    // The web bar's menu button holds the preferences at their Video page.
    EXPECT_TRUE(reach.count(CBarWeb::kCmdPreferences));

    // Every command the window's routing answers for is somewhere a person looks.
    QStringList unreachable;
    for (int id = 1; id <= 0xFFFF; ++id) {
        CCmdUI ui(id);
        if (frame->OnCmdMsg(id, &ui) && !reach.count(id))
            unreachable << QStringLiteral("%1 (%2)").arg(id).arg(LoadUiText(unsigned(id)));
    }
    EXPECT_TRUE(unreachable.isEmpty()) << unreachable.join(QStringLiteral(", ")).toStdString();
}

TEST_F(CommandReach, EveryRegisteredDialogOpensFromACommand)
{
    WalkMainMenu();
    EXPECT_EQ(opened.counts["splash"], 1) << "the splash shows at start-up, before any command";
    CProjTmpl::WriteClipShow({panel->GetThumbView()->Slides().GetAlbum()->GetSlide(0)}, dir.filePath("show.ovk"));
    controls::SetFileDialogExec([this](QFileDialog& d) {
        d.selectFile(dir.filePath("show.ovk"));
        static_cast<QDialog&>(d).accept();
        return d.result();
    });

    DialogCloser closer;
    // Yes to leaving a wizard unfinished.
    closer.answers["CDlgYesNo"] = [](QDialog& question) {
        static_cast<CDlgYesNo&>(question).GetFirstButton()->click();
    };
    // The preferences show all their pages; the Video page's button opens the encoder's
    // job templates.
    QStringList pages;
    closer.answers["CDlgPref"] = [&pages](QDialog& dialog) {
        auto& preferences = static_cast<CDlgPref&>(dialog);
        for (int tab = 0; tab < preferences.GetPageCount(); ++tab)
            pages << preferences.GetPage(tab)->GetTitle();
        preferences.GetTabPanel()->SetActivePage(CDlgPref::kPageVideo);
        for (CCtrlBtnMac* button : preferences.findChildren<CCtrlBtnMac*>())
            if (button->GetDlgCtrlID() == CDlgPrefVid::kIdEncoderSettings && button->isVisible())
                button->click();
        dialog.reject();
    };
    const struct {
        int command;
        std::initializer_list<int> selected;
        std::vector<std::string> registered;
    } roads[] = {
        {ID_APP_ABOUT, {}, {"about"}},
        {32776, {}, {"tips"}},
        {32932, {}, {"preferences"}},
        {32855, {0}, {"slide settings"}},
        {32832, {0, 1}, {"multi-picture wizard"}},
        {33057, {0}, {"clip-show chooser", "clip-show wizard"}},
    };
    for (const auto& road : roads) {
        SCOPED_TRACE(road.command);
        SelectSlides(road.selected);
        Choose(road.command);
        for (const std::string& name : road.registered)
            EXPECT_EQ(opened.counts[name], 1) << name;
    }
    EXPECT_EQ(pages, (QStringList{LoadUiText(10204), LoadUiText(10404), LoadUiText(10014)}));
    EXPECT_NE(std::find(closer.shown.begin(), closer.shown.end(), "CDlgTMpgEnc"), closer.shown.end());
    // Every window the shell registers came up on one of these roads or at the start.
    for (const char* name : kRegistered)
        EXPECT_GE(opened.counts[name], 1) << name;
}

} // namespace
