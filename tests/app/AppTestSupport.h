#pragma once
// Helpers of the application tests: a scripted file dialog and an answerer for the message
// boxes the program shows while a test drives it.
#include "app/KestrovaApp.h"
#include "controls/MsgBox.h"
#include "controls/OwnerDrawButton.h"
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

// While alive, answers every message box that comes up with the given button and keeps
// its text.
class BoxAnswerer {
public:
    explicit BoxAnswerer(int result) : m_result(result)
    {
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            if (auto* box = qobject_cast<CCtrlMsgBox*>(QApplication::activeModalWidget())) {
                texts.push_back(box->text());
                if (onBox)
                    onBox(box->text());
                for (CCtrlBtnMac* button : box->Buttons())
                    if (button->GetDlgCtrlID() == m_result) {
                        button->click();
                        return;
                    }
                box->reject();
            }
        });
        m_timer.start();
    }
    std::vector<QString> texts;
    // Called with the text of each box as it comes up, before it is answered.
    std::function<void(const QString&)> onBox;

private:
    int m_result;
    QTimer m_timer;
};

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
