#pragma once
// Helpers of the application tests: a scripted file dialog, an answerer for the message
// boxes the program shows while a test drives it, pictures to hand it, and the running
// program's main window, its main menu chosen from as a person does.
#include "app/KestrovaApp.h"
#include "app/MainFrame.h"
#include "app/MainView.h"
#include "app/ProgramWindows.h"
#include "app/ShellServices.h"
#include "controls/CtrlMenu.h"
#include "controls/MsgBox.h"
#include "controls/OwnerDrawButton.h"
#include "tests/controls/MsgBoxAnswerer.h"
#include "tests/support/TestSupport.h"

#include <QAction>
#include <QApplication>
#include <QColor>
#include <QDeadlineTimer>
#include <QImage>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

namespace apptest {

using testsupport::WaitFor;

// Gives the scripted answers in order (empty: cancelled) and records every question.
class ScriptedFileDialog : public IDocFileDialog {
public:
    struct Call {
        QString title;
        bool open = false;
        QString fileName;
        QString startFolder;
        CFileFilters filters;
    };
    struct Record {
        std::deque<QString> answers;
        std::vector<Call> calls;
    };

    explicit ScriptedFileDialog(std::shared_ptr<Record> record) : m_record(std::move(record)) {}

    QString Ask(QWidget*, const QString& title, bool open, const QString& fileName, const QString& startFolder,
                const CFileFilters& filters) override
    {
        m_record->calls.push_back({title, open, fileName, startFolder, filters});
        if (m_record->answers.empty())
            return QString();
        QString answer = m_record->answers.front();
        m_record->answers.pop_front();
        return answer;
    }

private:
    std::shared_ptr<Record> m_record;
};

using msgboxtest::BoxAnswerer;

// Options for an application under test: the scripted dialog and a counted update check.
inline CKestrovaApp::Options TestOptions(const std::shared_ptr<ScriptedFileDialog::Record>& dialog,
                                         int* updateChecks = nullptr)
{
    CKestrovaApp::Options options;
    options.fileDialog = std::make_unique<ScriptedFileDialog>(dialog);
    options.exporterNames = QStringList();
    options.startUpdateCheck = [updateChecks] {
        if (updateChecks)
            ++*updateChecks;
    };
    return options;
}

// A 320 x 240 picture of the colour with a darker band along its foot, saved in the folder.
inline QString MakePicture(const QTemporaryDir& dir, const QString& name, QColor colour)
{
    QImage image(320, 240, QImage::Format_RGB32);
    image.fill(colour);
    QPainter(&image).fillRect(0, 160, 320, 80, colour.darker(160));
    const QString path = dir.filePath(name);
    EXPECT_TRUE(image.save(path));
    return path;
}

// A test of the running program as a person meets it: its own windows installed (a subclass
// may wrap them before it starts the program), the main window shown and active, a new
// project. The program ends without questions and its windows are taken out again.
class ProgramTest : public ::testing::Test {
protected:
    static void InstallWindows()
    {
        CMainView::SetStartupTipsPending(false);
        InstallProgramWindows();
    }
    void StartProgram(CKestrovaApp::Options options)
    {
        app = std::make_unique<CKestrovaApp>(std::move(options));
        ASSERT_TRUE(app->InitInstance({}));
        frame = app->GetMainFrame();
        frame->resize(1200, 800);
        frame->show();
        QApplication::setActiveWindow(frame);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(frame));
    }
    void StartProgram() { StartProgram(TestOptions(fileDialog)); }
    // Chooses a command of the main menu as a person does: its pop-up opened, the item clicked.
    void Choose(int command) { Choose(QString(), command); }
    // The same within the pop-up of the title (any when empty), for the first item of a
    // command from `command` to `lastCommand` whose text holds `containing`.
    void Choose(const QString& popupTitle, int command, int lastCommand = 0, const QString& containing = QString())
    {
        const auto itemIn = [&](QMenu* menu, const QString& text) -> QAction* {
            const QList<QAction*> items = menu->actions();
            const auto found = std::find_if(items.begin(), items.end(), [&](QAction* action) {
                const int id = CCtrlMenu::CommandOf(action);
                return id >= command && id <= std::max(command, lastCommand) && action->text().contains(text);
            });
            return found == items.end() ? nullptr : *found;
        };
        QMenu* menu = nullptr;
        for (QAction* top : frame->menuBar()->actions())
            if (!menu && top->menu() && (popupTitle.isEmpty() || top->text().remove(QLatin1Char('&')) == popupTitle) &&
                itemIn(top->menu(), QString()))
                menu = top->menu();
        ASSERT_NE(menu, nullptr) << popupTitle.toStdString() << " " << command;
        menu->popup(frame->mapToGlobal(QPoint(20, 20)));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
        // The pop-up fills in its items as it opens: the item is looked for in what it shows.
        QAction* item = itemIn(menu, containing);
        ASSERT_NE(item, nullptr) << command << " " << containing.toStdString();
        ASSERT_TRUE(item->isEnabled()) << item->text().toStdString();
        const QPoint at = menu->actionGeometry(item).center();
        QTest::mouseMove(menu, at);
        QTest::mouseClick(menu, Qt::LeftButton, {}, at);
        QApplication::processEvents();
    }
    void TearDown() override
    {
        if (app && app->GetDocument())
            app->GetDocument()->SetModifiedFlag(false);
        if (frame)
            frame->close();
        if (app)
            app->ExitInstance();
        app.reset();
        GetShellServices() = CShellServices();
    }

    std::shared_ptr<ScriptedFileDialog::Record> fileDialog = std::make_shared<ScriptedFileDialog::Record>();
    std::unique_ptr<CKestrovaApp> app;
    CMainFrame* frame = nullptr;
};

} // namespace apptest
