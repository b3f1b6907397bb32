#pragma once
// The "Make DVD" dialog: where the DVD goes (an image file, a folder that receives VIDEO_TS/
// and AUDIO_TS/, or the disc in a writer when one is found), then one progress bar with the
// album or menu being made, Cancel while it runs, and at the end the offer to open the
// folder. What a DVD cannot hold and missing media are named and nothing starts; a project
// larger than the disc asks first. The menu pages are drawn first on the window's thread, a
// page a turn of its event loop; then the job runs on a worker. Closing the dialog stops
// either and waits.
#include "output/dvd/DvdMaker.h"

#include <QDialog>

#include <memory>

class CCtrlProgMac;
class CProject;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTimer;

class CDlgMakeDvd : public QDialog {
    Q_OBJECT
public:
    static constexpr unsigned kJobMessage = 0;

    // discUnits: the room of the disc size chosen for the project, in 2048-byte units. The
    // project must not change while the dialog runs (it is modal).
    CDlgMakeDvd(CProject& project, int discUnits, QWidget* parent = nullptr);
    ~CDlgMakeDvd() override;

    // Starts the job with the choices made (as the Make button does); false when it did
    // not start (after its message, or when the user declined).
    bool StartMaking();
    bool IsRunning() const { return m_running; }
    // The target of the last finished run, empty before one.
    const QString& GetMadePath() const { return m_made; }

    QRadioButton* ImageChoice() const { return m_image; }
    QRadioButton* FolderChoice() const { return m_folder; }
    QRadioButton* DiscChoice() const { return m_disc; }
    QComboBox* DriveList() const { return m_drives; }
    QLineEdit* PathField() const { return m_path; }
    QPushButton* BrowseButton() const { return m_browse; }
    QPushButton* MakeButton() const { return m_make; }
    QPushButton* CancelButton() const { return m_cancel; }
    CCtrlProgMac* ProgressBar() const { return m_progress; }
    QLabel* StatusLabel() const { return m_status; }
    // What the disc makes of the project's albums that the person should know (their
    // chapters spread over more slides), shown while it is made; hidden when nothing.
    QLabel* NoteLabel() const { return m_note; }

    // Escape, the close box and Cancel: while running, the job is asked to stop (the dialog
    // stays until it has), else the dialog closes.
    void reject() override;

protected:
    bool event(QEvent* event) override;

private:
    class CJob;

    dvd::MakerOptions ChosenOptions() const;
    void OnBrowse();
    void OnTargetChanged();
    void SetRunning(bool running);
    // The menu pages are drawn one a turn of the event loop, then the job starts.
    void ShowDrawing();
    void DrawMenuStep();
    bool StartJob();
    void OnJobMessage(int code, qint64 value, const QString& text);
    void OnDone();
    void OnStopped();
    void OnFailed(const QString& text);

    const CProject& m_project;
    int m_discUnits;
    QRadioButton* m_image;
    QRadioButton* m_folder;
    QRadioButton* m_disc;
    QComboBox* m_drives;
    QLineEdit* m_path;
    QPushButton* m_browse;
    QLabel* m_status;
    QLabel* m_note;
    CCtrlProgMac* m_progress;
    QPushButton* m_make;
    QPushButton* m_cancel;
    QTimer* m_drawStep;
    std::unique_ptr<CJob> m_job;
    int m_menuPages = 0;
    int m_jobFrom = 0; // where the job's own percent starts on the bar
    dvd::MakerOptions m_runOptions;
    bool m_running = false;
    QString m_made;
};
