/*
 * Drives a list of jobs from their own reports. The first showing starts the first job; each job
 * then reports with kJobMessage, and OnMessage updates the display, starts the next job or ends
 * the dialog. m_index names the running job, and m_stop, set by a confirmed cancel or by
 * EndDialog, keeps further jobs and questions from starting. Cancelling only asks the job to stop:
 * the dialog stays until that job reports.
 */
#include "dialogs/DlgProcessCtrl.h"

#include "controls/CtrlLabel.h"
#include "controls/CtrlProgress.h"
#include "controls/DefaultButton.h"
#include "controls/MsgBox.h"
#include "controls/OwnerDrawButton.h"
#include "dialogs/WhiteBackground.h"
#include "util/AsyncThread.h"
#include "util/FontMgr.h"
#include "util/UiText.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFrame>
#include <QMetaObject>

#include <algorithm>

namespace {

constexpr unsigned kTextError = 10134;
constexpr unsigned kTextStopping = 10135;
constexpr unsigned kTextCaption = 10136;
constexpr unsigned kTextJobQuestionCaption = 10181;
constexpr unsigned kTextStopQuestion = 10378;
constexpr unsigned kTextStopQuestionCaption = 10379;
constexpr unsigned kTextJobNotStarted = 10760;

constexpr int kWidth = 420;
constexpr int kHeight = 130;
constexpr int kMargin = 14;

} // namespace

CDlgProcessCtrl::CDlgProcessCtrl(std::vector<CAsyncThread*> jobs, QWidget* parent)
    : MessageHandler(parent)
    , m_jobs(std::move(jobs))
    , m_mainWindow(parent ? parent->window() : nullptr)
{
    setWindowTitle(LoadUiText(kTextCaption));
    setWindowFlag(Qt::WindowMinimizeButtonHint, true);
    OnCtlColorWhite(*this);
    m_status = new CCtrlLabel(this);
    m_status->SetDlgCtrlID(kIdStatus);
    m_status->SetFont(GetFontMgr().GetFont(2, 10, false, false));
    m_status->SetBkColor(Qt::white).SetTextColor(Qt::black);
    // The bar's border: its empty part is as white as the dialog.
    auto* frame = new QFrame(this);
    frame->setObjectName(QStringLiteral("progressFrame"));
    frame->setFrameShape(QFrame::Box);
    frame->setLineWidth(1);
    // The bar is a child of the frame, not of the dialog, so resizeEvent places it within the
    // frame's contents.
    m_progress = new CCtrlProgTxt(frame);
    m_progress->SetRange(0, 100);
    m_progress->ShowText(true);
    m_cancel = new CCtrlBtnMac(QCoreApplication::translate("CDlgProcessCtrl", "Cancel"), this);
    m_cancel->SetDlgCtrlID(kIdCancel);
    m_cancel->setFont(GetFontMgr().GetFont(0, 8, false, false));
    connect(m_cancel, &QAbstractButton::clicked, this, &CDlgProcessCtrl::reject);
    SetDefaultButton(*this, nullptr); // Enter stops the jobs only through a focused Cancel
    setFixedSize(kWidth, kHeight);
}

CDlgProcessCtrl::~CDlgProcessCtrl() = default;

void CDlgProcessCtrl::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    const int w = width() - 2 * kMargin;
    m_status->setGeometry(kMargin, kMargin, w, 20);
    QWidget* frame = m_progress->parentWidget();
    frame->setGeometry(kMargin, kMargin + 30, w, 20);
    m_progress->setGeometry(frame->contentsRect());
    m_cancel->setGeometry((width() - 80) / 2, height() - kMargin - 24, 80, 24);
}

void CDlgProcessCtrl::setVisible(bool visible)
{
    QDialog::setVisible(visible);
    // m_started keeps a later showing from starting another job. The start follows the base call
    // because OnMessage drops reports while the dialog is not visible.
    if (visible && !m_started) {
        m_started = true;
        // Ended from the modal loop once it runs.
        const Next next = StartNextJob();
        // exec() shows the dialog before it enters its loop, so ending it here directly would come
        // too early. No job left at this point means the list was empty, which counts as a
        // failure, unlike running out of jobs in OnMessage.
        if (next != Next::kStarted)
            QMetaObject::invokeMethod(
                this, [this, next] { next == Next::kStartFailed ? FailToStart() : EndDialog(kFailed); },
                Qt::QueuedConnection);
    }
}

CDlgProcessCtrl::Next CDlgProcessCtrl::StartNextJob()
{
    // Moves from -1 to 0 for the first job. After the last of three it becomes 3, where RunningJob
    // gives null.
    ++m_index;
    CAsyncThread* job = RunningJob();
    if (!job)
        return Next::kNoneLeft;
    // Set before Start, so that even the job's first report carries the number OnMessage accepts.
    job->SetMessageId(kJobMessage);
    // A job that does not start never reports: it has failed.
    return job->Start(this) ? Next::kStarted : Next::kStartFailed;
}

void CDlgProcessCtrl::FailToStart()
{
    MsgBox(this, LoadUiText(kTextJobNotStarted), LoadUiText(kTextError), MB_OK | MB_ICONERROR);
    EndDialog(kFailed);
}

CAsyncThread* CDlgProcessCtrl::RunningJob() const
{
    if (m_index < 0 || m_index >= static_cast<int>(m_jobs.size()))
        return nullptr;
    return m_jobs[static_cast<std::size_t>(m_index)];
}

QWidget* CDlgProcessCtrl::MainWindow() const
{
    // The QPointer turns null if the main window is destroyed during the run, so callers have to
    // test the result.
    return m_mainWindow.data();
}

void CDlgProcessCtrl::reject()
{
    CAsyncThread* job = RunningJob();
    // The base reject is not called anywhere here, so Escape cannot close the dialog while a job
    // runs; after a confirmed stop further requests are ignored.
    if (!job || m_stop)
        return;
    QString question;
    int answer = 0;
    if (job->GetCancelQuestion(question)) {
        // The job holds still at its next progress report while the user decides.
        job->Suspend(true);
        answer = MsgBox(this, LoadUiText(kTextStopQuestion), LoadUiText(kTextStopQuestionCaption),
                        MB_YESNO | MB_ICONWARNING);
        // Released whatever the answer is, so that the job can go on, or can reach the point where
        // it notices the Cancel below.
        job->Suspend(false);
    } else {
        answer = MsgBox(this, question, LoadUiText(kTextJobQuestionCaption), MB_YESNO | MB_ICONWARNING);
    }
    // The job may have ended, and the dialog with it, while the question was shown.
    if (answer != IDYES || m_stop || !RunningJob())
        return;
    // Looked up again instead of using job: while the question was open that job may have finished
    // and the next one started, and the stop has to reach the one running now.
    RunningJob()->Cancel();
    m_stop = true;
    m_cancel->setEnabled(false);
    m_status->SetText(LoadUiText(kTextStopping));
}

void CDlgProcessCtrl::OnMessage(const platform::MessageEvent& message)
{
    // Reports still queued when the dialog has ended are dropped here. A minimised window still
    // counts as visible in Qt, so its reports get through.
    if (message.Message() != kJobMessage || !isVisible())
        return;
    switch (message.WParam()) {
    case CAsyncThread::kCodeProgress: {
        // Clamped before narrowing to int, so 250 shows as 100 and -5 as 0.
        const int percent = static_cast<int>(std::clamp<qint64>(message.LParam(), 0, 100));
        m_progress->SetPos(percent);
        if (m_minimised)
            setWindowTitle(QString::asprintf("%d%% ", percent) + m_lastStatus);
        break;
    }
    case CAsyncThread::kCodeStatus:
        m_lastStatus = message.Text();
        m_status->SetText(m_lastStatus);
        break;
    case CAsyncThread::kCodeDone: {
        // The job may finish before it notices the cancel; the confirmed stop still holds, so no
        // further job starts and the result is kCancelled.
        if (m_stop) {
            EndDialog(kCancelled);
            break;
        }
        const Next next = StartNextJob();
        if (next == Next::kNoneLeft)
            EndDialog(kAllDone);
        else if (next == Next::kStartFailed)
            FailToStart();
        break;
    }
    case CAsyncThread::kCodeCancelled:
        EndDialog(kCancelled);
        break;
    case CAsyncThread::kCodeFailed:
        // A failure without text ends the dialog without a message box.
        if (!message.Text().isEmpty())
            MsgBox(this, message.Text(), LoadUiText(kTextError), MB_OK | MB_ICONERROR);
        EndDialog(kFailed);
        break;
    case CAsyncThread::kCodeEnableCancel:
        m_cancel->setEnabled(message.LParam() != 0);
        break;
    default:
        if (message.WParam() > CAsyncThread::kCodeEnableCancel)
            EndDialog(kFailed);
        break;
    }
}

void CDlgProcessCtrl::EndDialog(int result)
{
    m_progress->SetPos(0);
    m_status->SetText(QString());
    // Set before done, so a reject whose question is still open finds it and leaves without
    // cancelling. It is set on success too, which makes IsStopped true after every ending.
    m_stop = true;
    // The main window may still be hidden if the jobs end while the dialog is minimised.
    if (QWidget* main = MainWindow())
        main->show();
    done(result);
}

void CDlgProcessCtrl::changeEvent(QEvent* event)
{
    QDialog::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange)
        return;
    const bool minimised = (windowState() & Qt::WindowMinimized) != 0;
    // Other state changes, such as maximising, arrive here too; only a real switch into or out of
    // minimised goes on.
    if (minimised == m_minimised)
        return;
    m_minimised = minimised;
    QWidget* main = MainWindow();
    if (minimised) {
        if (main)
            main->hide();
    } else {
        // Removes the percentage that progress reports wrote into the caption while minimised.
        setWindowTitle(LoadUiText(kTextCaption));
        if (main)
            main->show();
    }
}
