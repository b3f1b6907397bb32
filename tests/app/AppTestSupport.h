#pragma once
// Helpers of the application tests: a scripted file dialog and an answerer for the message
// boxes the program shows while a test drives it.
#include "app/KestrovaApp.h"
#include "controls/MsgBox.h"
#include "controls/OwnerDrawButton.h"
#include "tests/controls/MsgBoxAnswerer.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QTest>
#include <QTimer>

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

} // namespace apptest
