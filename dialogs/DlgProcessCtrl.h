#pragma once
// The job progress dialog: runs a list of worker jobs one after another, showing their
// progress and status text, with a Cancel button that asks before it stops the running
// job. It ends with 1 when every job finished, 2 when a job was cancelled or the user's
// stop was honoured, 3 when a job failed, when there was no job, or on an unknown report.
// While it is minimised the main window is hidden and its caption shows the percentage.
//
// The jobs report with message 1324 and the codes of CAsyncThread. The caller owns the
// jobs and deletes them after the modal run.
#include "platform/PostMessage.h"

#include <QDialog>
#include <QPointer>
#include <QString>

#include <vector>

class CAsyncThread;
class CCtrlBtnMac;
class CCtrlLabel;
class CCtrlProgTxt;

class CDlgProcessCtrl : public platform::MessageHandler<QDialog> {
    Q_OBJECT
public:
    static constexpr unsigned kJobMessage = 1324;
    static constexpr int kIdCancel = 2;
    static constexpr int kIdProgress = 1006;
    static constexpr int kIdStatus = 1007;
    enum Result : int { kAllDone = 1, kCancelled = 2, kFailed = 3 };

    // The jobs run in list order; parent's window is the main window the dialog hides
    // while it is minimised.
    CDlgProcessCtrl(std::vector<CAsyncThread*> jobs, QWidget* parent);
    ~CDlgProcessCtrl() override;

    // Whether the user's stop was confirmed or the dialog has ended.
    bool IsStopped() const { return m_stop; }
    // Index of the running job, -1 before the first.
    int GetJobIndex() const { return m_index; }

    CCtrlBtnMac* GetCancelButton() const { return m_cancel; }
    CCtrlLabel* GetStatusLabel() const { return m_status; }
    CCtrlProgTxt* GetProgressBar() const { return m_progress; }

    void setVisible(bool visible) override;

public slots:
    // The Cancel button and Escape: asks, then stops the running job.
    void reject() override;

protected:
    void OnMessage(const platform::MessageEvent& message) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    enum class Next { kStarted, kNoneLeft, kStartFailed };
    Next StartNextJob();
    void FailToStart();
    CAsyncThread* RunningJob() const;
    void EndDialog(int result);
    QWidget* MainWindow() const;

    CCtrlBtnMac* m_cancel;
    CCtrlLabel* m_status;
    CCtrlProgTxt* m_progress;
    std::vector<CAsyncThread*> m_jobs;
    int m_index = -1;
    bool m_stop = false;
    bool m_started = false;
    bool m_minimised = false;
    QString m_lastStatus;
    QPointer<QWidget> m_mainWindow;
};
