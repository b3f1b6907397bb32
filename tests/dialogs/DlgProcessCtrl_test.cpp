/*
 * Runs the job dialog with scripted jobs and checks their order, the question asked on Cancel, and
 * how reports change the controls. A script runs on the job's worker thread and its return value
 * becomes the job's result, while exec() holds the test until the dialog ends. Whatever must
 * happen in between is therefore prepared beforehand as an answer object, which gets the open
 * dialog or message box and acts on it. Worker and test share state through atomics, and waits
 * have deadlines so that a failing test ends instead of hanging.
 */
#include "dialogs/DlgProcessCtrl.h"

#include "controls/CtrlLabel.h"
#include "controls/CtrlProgress.h"
#include "controls/MsgBox.h"
#include "controls/OwnerDrawButton.h"
#include "tests/dialogs/DialogTestSupport.h"
#include "util/AsyncThread.h"

#include <QDeadlineTimer>
#include <QTest>
#include <QThread>
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>

namespace {

// A job that runs a script on its worker; the script's answer becomes the job's result.
class ScriptJob : public CAsyncThread {
public:
    using Script = std::function<int(ScriptJob&)>;
    // The error text is used only if the script returns the failed result. The message ID given
    // here is replaced by the dialog when it runs the job.
    explicit ScriptJob(Script script, QString error = QString())
        : CAsyncThread(999)
        , m_script(std::move(script))
        , m_error(std::move(error))
    {
    }
    // The worker uses the script and the members of this class, so it has to be stopped here,
    // before they are destroyed; the base destructor would be too late.
    ~ScriptJob() override { StopAndWait(); }

    // Written on one thread and read on the other, hence atomic.
    std::atomic<int> runs{0};
    std::atomic<bool> release{false};
    std::atomic<int> reports{0};
    // Reports until stopped (or released); false after a time-out.
    bool ReportUntilStopped(int percent)
    {
        QDeadlineTimer deadline(20000);
        // A zero from Progress tells the job to stop. A report is counted only after Progress has
        // returned, so the count stands still while a call is being held up.
        while (Progress(percent) != 0 && !release && !deadline.hasExpired()) {
            ++reports;
            QThread::msleep(2);
        }
        return !deadline.hasExpired();
    }
    // Waits without calling Progress, so the dialog hears nothing from the job meanwhile. A
    // release, a stop or the deadline ends the wait.
    void WaitForRelease()
    {
        QDeadlineTimer deadline(20000);
        while (!release && !IsStopped() && !deadline.hasExpired())
            QThread::msleep(2);
    }

protected:
    // The outcome travels through the result code, and the 0 returned is the same for every
    // script. Code and text are set before the return, so they are in place when the job ends.
    int Run() override
    {
        ++runs;
        const int result = m_script(*this);
        SetResultCode(result);
        if (result == kResultFailed)
            SetResultText(m_error);
        return 0;
    }

private:
    Script m_script;
    QString m_error;
};

int Done(ScriptJob&) { return CAsyncThread::kResultDone; }

using Dialog = dlgtest::ModalAnswer<CDlgProcessCtrl>;
using Box = dlgtest::ModalAnswer<CCtrlMsgBox>;

// Makes an answer that presses the button with the given ID. The text is copied before the click,
// as the click may close the box. The text pointer must outlive the box; with no matching button
// nothing is pressed.
Box::Answer ClickBox(int result, QString* text = nullptr)
{
    return [result, text](CCtrlMsgBox& box) {
        if (text)
            *text = box.text();
        for (CCtrlBtnMac* b : box.Buttons())
            if (b->GetDlgCtrlID() == result)
                b->click();
    };
}

// Spins the event loop of the dialog under test until the condition holds.
bool WaitFor(const std::function<bool()>& condition)
{
    // qWait keeps events flowing, so the job's reports reach the dialog while the test waits. The
    // condition is tested once more at the end, so a change just at the deadline still counts.
    QDeadlineTimer deadline(20000);
    while (!condition() && !deadline.hasExpired())
        QTest::qWait(5);
    return condition();
}

} // namespace

// With no jobs there is no report to wait for, so exec() has to return by itself.
TEST(DlgProcessCtrl, AnEmptyListEndsAtOnceAsAFailure)
{
    CDlgProcessCtrl dialog({}, nullptr);
    EXPECT_EQ(dialog.exec(), CDlgProcessCtrl::kFailed);
}

TEST(DlgProcessCtrl, JobsRunOneAfterAnother)
{
    std::atomic<bool> firstEnded{false};
    std::atomic<bool> secondSawFirstEnded{false};
    ScriptJob first([&](ScriptJob& job) {
        job.Progress(50);
        firstEnded = true;
        return CAsyncThread::kResultDone;
    });
    ScriptJob second([&](ScriptJob&) {
        // Reads the flag at the moment the second job starts; it would still be false if the jobs
        // could overlap in the wrong order.
        secondSawFirstEnded = firstEnded.load();
        return CAsyncThread::kResultDone;
    });
    CDlgProcessCtrl dialog({&first, &second}, nullptr);
    EXPECT_EQ(dialog.exec(), CDlgProcessCtrl::kAllDone);
    EXPECT_EQ(first.runs, 1);
    EXPECT_EQ(second.runs, 1);
    EXPECT_TRUE(secondSawFirstEnded);
    // The jobs were made with ID 999; the dialog has put in its own so that their reports come to
    // it.
    EXPECT_EQ(first.GetMessageId(), CDlgProcessCtrl::kJobMessage);
    // Stopped is also the state after a normal end, so it does not by itself mean a cancel.
    EXPECT_TRUE(dialog.IsStopped());
}

// Answers No first and Yes second, and checks that the job is held, goes on, and then ends as
// cancelled without the second job being started.
TEST(DlgProcessCtrl, CancelAsksAndNoKeepsTheJobRunning)
{
    ScriptJob first([](ScriptJob& job) {
        job.ReportUntilStopped(30);
        return job.IsStopped() ? CAsyncThread::kResultCancelled : CAsyncThread::kResultDone;
    });
    ScriptJob second(Done);
    QString question;
    Dialog answering([&](CDlgProcessCtrl& dialog) {
        // A bar at 30 proves that the job is running and its reports arrive before Cancel is
        // pressed.
        ASSERT_TRUE(WaitFor([&] { return dialog.GetProgressBar()->GetPos() == 30; }));
        {
            // The job holds still while the question is shown.
            Box no([&](CCtrlMsgBox& box) {
                // The first wait lets a report already under way be counted. The job reports about
                // every 2 ms, so over the next 60 ms an unheld job would clearly raise the count.
                QTest::qWait(30);
                const int before = first.reports;
                QTest::qWait(60);
                EXPECT_EQ(first.reports, before);
                ClickBox(IDNO, &question)(box);
            });
            dialog.GetCancelButton()->click();
        }
        // The click returned only once the question was answered, so any count above this one was
        // made after No.
        const int after = first.reports;
        EXPECT_TRUE(WaitFor([&] { return first.reports > after; })) << "the job goes on after No";
        EXPECT_TRUE(first.IsRunning());
        EXPECT_TRUE(dialog.GetCancelButton()->isEnabled());
        EXPECT_FALSE(dialog.IsStopped());
        Box yes(ClickBox(IDYES));
        dialog.GetCancelButton()->click();
        // Checked inside the answer, because after exec() the dialog is no longer in this
        // in-between state.
        EXPECT_FALSE(dialog.GetCancelButton()->isEnabled());
        EXPECT_EQ(dialog.GetStatusLabel()->GetText(), QStringLiteral("Stopping..."));
    });
    CDlgProcessCtrl dialog({&first, &second}, nullptr);
    EXPECT_EQ(dialog.exec(), CDlgProcessCtrl::kCancelled);
    EXPECT_EQ(question, QStringLiteral("Do you want to stop the job now?"));
    EXPECT_EQ(second.runs, 0);
}

TEST(DlgProcessCtrl, AStopConfirmedWhileTheJobFinishesAnywayStartsNothingMore)
{
    // The job never reports, so it cannot be stopped: it reports done.
    ScriptJob first([](ScriptJob& job) {
        job.WaitForRelease();
        // The result is done even though the stop was confirmed, so the dialog has to let the
        // user's cancel win over the job's own result.
        return CAsyncThread::kResultDone;
    });
    ScriptJob second(Done);
    Dialog answering([&](CDlgProcessCtrl& dialog) {
        Box yes(ClickBox(IDYES));
        dialog.GetCancelButton()->click();
        first.release = true;
    });
    CDlgProcessCtrl dialog({&first, &second}, nullptr);
    EXPECT_EQ(dialog.exec(), CDlgProcessCtrl::kCancelled);
    EXPECT_EQ(second.runs, 0);
}

// Enter stops the jobs only through Cancel when Cancel has the focus: the dialog has no
// default button.
TEST(DlgProcessCtrl, EnterPressesOnlyAFocusedCancel)
{
    ScriptJob job([](ScriptJob& self) {
        self.ReportUntilStopped(20);
        return CAsyncThread::kResultCancelled;
    });
    bool asked = false;
    Dialog answering([&](CDlgProcessCtrl& dialog) {
        ASSERT_TRUE(WaitFor([&] { return dialog.GetProgressBar()->GetPos() == 20; }));
        // With the focus taken away, Enter goes to the dialog itself, where a default button would
        // be pressed.
        dialog.GetCancelButton()->clearFocus();
        QTest::keyClick(&dialog, Qt::Key_Return);
        EXPECT_FALSE(dialog.IsStopped());
        Box yes([&](CCtrlMsgBox& box) {
            asked = true;
            ClickBox(IDYES)(box);
        });
        // The same key on the focused button opens the question, and Yes then ends the job.
        dialog.GetCancelButton()->setFocus();
        QTest::keyClick(dialog.GetCancelButton(), Qt::Key_Return);
    });
    CDlgProcessCtrl dialog({&job}, nullptr);
    EXPECT_EQ(dialog.exec(), CDlgProcessCtrl::kCancelled);
    EXPECT_TRUE(asked);
}

TEST(DlgProcessCtrl, AJobsOwnQuestionIsAskedWhileItRuns)
{
    class AskingJob : public ScriptJob {
    public:
        using ScriptJob::ScriptJob;
        // Puts the job's own text in place of the dialog's usual question.
        bool GetCancelQuestion(QString& question) override
        {
            question = QStringLiteral("Stop the upload? The web service keeps what it has.");
            return false;
        }
    };
    AskingJob job([](ScriptJob& self) {
        self.ReportUntilStopped(10);
        return CAsyncThread::kResultCancelled;
    });
    QString asked;
    QString caption;
    Dialog answering([&](CDlgProcessCtrl& dialog) {
        Box yes([&](CCtrlMsgBox& box) {
            caption = box.windowTitle();
            ClickBox(IDYES, &asked)(box);
        });
        dialog.GetCancelButton()->click();
    });
    CDlgProcessCtrl dialog({&job}, nullptr);
    EXPECT_EQ(dialog.exec(), CDlgProcessCtrl::kCancelled);
    EXPECT_EQ(asked, QStringLiteral("Stop the upload? The web service keeps what it has."));
    EXPECT_EQ(caption, QStringLiteral("Quillary"));
}

// Runs twice, without and with an error text. In the first round no box may appear, so the shown
// text stays empty and the answer unused. In both rounds the failure keeps the next job from
// starting.
TEST(DlgProcessCtrl, FailuresShowTheirTextOnlyWhenThereIsOne)
{
    for (const QString& error : {QString(), QStringLiteral("The web service refused the login.")}) {
        ScriptJob job([](ScriptJob&) { return CAsyncThread::kResultFailed; }, error);
        ScriptJob never(Done);
        QString shown;
        Box box(ClickBox(IDOK, &shown));
        CDlgProcessCtrl dialog({&job, &never}, nullptr);
        EXPECT_EQ(dialog.exec(), CDlgProcessCtrl::kFailed);
        EXPECT_EQ(shown, error);
        EXPECT_EQ(box.used, !error.isEmpty());
        EXPECT_EQ(never.runs, 0);
    }
}

TEST(DlgProcessCtrl, ReportsMoveTheBarTheTextAndTheButton)
{
    // The job itself stays silent, so every change in the controls comes from the messages the
    // test posts. It is never released; being stopped is what ends it.
    ScriptJob job([](ScriptJob& job) {
        job.WaitForRelease();
        return CAsyncThread::kResultDone;
    });
    QWidget mainWindow;
    mainWindow.show();
    Dialog answering([&](CDlgProcessCtrl& dialog) {
        // Posted messages wait in the queue; the short wait lets the dialog handle each one before
        // the next check.
        auto post = [&](int code, qint64 value, const QString& text = QString()) {
            platform::PostMessage(&dialog, CDlgProcessCtrl::kJobMessage, code, value, text);
            QTest::qWait(20);
        };
        post(CAsyncThread::kCodeStatus, 0, QStringLiteral("Uploading the video"));
        EXPECT_EQ(dialog.GetStatusLabel()->GetText(), QStringLiteral("Uploading the video"));
        // Values outside 0 to 100 are clamped: 130 shows as 100 and -5 as 0.
        post(CAsyncThread::kCodeProgress, 130);
        EXPECT_EQ(dialog.GetProgressBar()->GetPos(), 100);
        post(CAsyncThread::kCodeProgress, -5);
        EXPECT_EQ(dialog.GetProgressBar()->GetPos(), 0);
        post(CAsyncThread::kCodeEnableCancel, 0);
        EXPECT_FALSE(dialog.GetCancelButton()->isEnabled());
        post(CAsyncThread::kCodeEnableCancel, 1);
        EXPECT_TRUE(dialog.GetCancelButton()->isEnabled());
        post(CAsyncThread::kCodeProgress, 42);
        dlgtest::SaveReview(dialog, QStringLiteral("job-progress"));

        // Minimised, the main window goes and the caption carries the percentage.
        dialog.setWindowState(Qt::WindowMinimized);
        QTest::qWait(20);
        EXPECT_FALSE(mainWindow.isVisible());
        post(CAsyncThread::kCodeProgress, 57);
        // The caption is the percentage followed by the last status text. Restoring the window
        // brings back the plain title.
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("57% Uploading the video"));
        dialog.setWindowState(Qt::WindowNoState);
        QTest::qWait(20);
        EXPECT_TRUE(mainWindow.isVisible());
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Progress"));

        // Minimised again so that the main window is hidden when the dialog fails, which makes its
        // return at the end worth checking.
        dialog.setWindowState(Qt::WindowMinimized);
        QTest::qWait(20);
        // An unknown report ends the dialog as a failure, and the main window comes back.
        post(6, 0);
    });
    CDlgProcessCtrl dialog({&job}, &mainWindow);
    EXPECT_EQ(dialog.exec(), CDlgProcessCtrl::kFailed);
    EXPECT_TRUE(mainWindow.isVisible());
}

TEST(DlgProcessCtrl, AJobThatCannotStartEndsItAsAFailureAndSaysSo)
{
    // A job whose start is refused never reports; the dialog must not wait for it.
    class RefusingJob : public ScriptJob {
    public:
        using ScriptJob::ScriptJob;
        // Run is not reached after a refused start, so neither a report nor a result will ever
        // come.
        bool Start(QObject*) override { return false; }
    };
    for (const bool refusedFirst : {true, false}) {
        ScriptJob done(Done);
        RefusingJob refused(Done);
        ScriptJob never(Done);
        // The refused job comes first in one round and after a finished job in the other: the list
        // is then done, refused, never. The last one must not run in either round.
        std::vector<CAsyncThread*> jobs = {&refused, &never};
        if (!refusedFirst)
            jobs.insert(jobs.begin(), &done);
        QString shown;
        QString caption;
        Box box([&](CCtrlMsgBox& b) {
            caption = b.windowTitle();
            ClickBox(IDOK, &shown)(b);
        });
        CDlgProcessCtrl dialog(jobs, nullptr);
        EXPECT_EQ(dialog.exec(), CDlgProcessCtrl::kFailed) << refusedFirst;
        EXPECT_EQ(shown, QStringLiteral("The job could not be started.")) << refusedFirst;
        EXPECT_EQ(caption, QStringLiteral("Error"));
        EXPECT_EQ(never.runs, 0);
        EXPECT_EQ(done.runs, refusedFirst ? 0 : 1);
    }
}
