#pragma once
// Helpers of the application tests: a scripted file dialog, an answerer for the message
// boxes the program shows while a test drives it, and the running program's main window.
#include "app/KestrovaApp.h"
#include "app/MainFrame.h"
#include "app/MainView.h"
#include "app/ProgramWindows.h"
#include "app/ShellServices.h"
#include "controls/MsgBox.h"
#include "controls/OwnerDrawButton.h"
#include "tests/controls/MsgBoxAnswerer.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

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
