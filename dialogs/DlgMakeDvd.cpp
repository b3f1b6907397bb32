/*
 * Lets the user pick a target and runs one DVD build at a time, in two phases that share a single
 * CJob. StartMaking tests the choices with a maker of its own, creates the job, and then either
 * starts it or first lets a zero-interval timer draw the menu pages through DrawMenuStep. The
 * worker's messages arrive in event() and go to OnJobMessage, which moves the bar and ends the run
 * in OnDone, OnStopped or OnFailed. m_running is set from the creation of the job until the run
 * ends and decides which controls answer and what reject() does.
 */
#include "dialogs/DlgMakeDvd.h"

#include "controls/CtrlProgress.h"
#include "controls/DesktopOpen.h"
#include "controls/FileDialogs.h"
#include "controls/MsgBox.h"
#include "core/Project.h"
#include "output/dvd/DiscImage.h"
#include "platform/PostMessage.h"
#include "util/AppContext.h"
#include "util/AsyncThread.h"
#include "util/UiText.h"

#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

constexpr unsigned kTextCaption = 10996;
constexpr unsigned kTextIntro = 10997;
constexpr unsigned kTextImage = 10998;
constexpr unsigned kTextFolder = 10999;
constexpr unsigned kTextDisc = 11000;
constexpr unsigned kTextWhere = 11001;
constexpr unsigned kTextMake = 11002;
constexpr unsigned kTextMissing = 11003;
constexpr unsigned kTextTooBig = 11004;
constexpr unsigned kTextMadeOpen = 11005;
constexpr unsigned kTextMadeDisc = 11006;
constexpr unsigned kTextStopped = 10994;
constexpr unsigned kTextNoPlace = 10991;
constexpr unsigned kTextImageType = 11007;
constexpr unsigned kTextBrowse = 10174;
constexpr unsigned kTextCancel = 11008;
constexpr unsigned kTextNoProject = 10980;
constexpr unsigned kTextDrawingMenu = 11010;

// The bar's share of the menu pages drawn before the job starts.
constexpr int kDrawingShare = 5;

// The count becomes a double before the multiplication because the byte count soon passes the
// range of int: 1048576 units are 2147483648 bytes, one more than a 32-bit int holds, and give
// "2.00".
QString Gigabytes(int units)
{
    return QString::number(double(units) * 2048 / (1 << 30), 'f', 2);
}

} // namespace

// The maker on a worker thread, reporting through the job protocol.
class CDlgMakeDvd::CJob : public CAsyncThread {
public:
    CJob(const CProject& project, dvd::MakerOptions options) : CAsyncThread(kJobMessage), m_maker(project, options) {}
    // Waits here, not in a base destructor: m_maker is destroyed right after this body, and the
    // worker may still be inside its Make.
    ~CJob() override { StopAndWait(); }

    // Before Start only: the menu items' pictures are shared with the windows, so the menu
    // pages are drawn on their thread first.
    dvd::CDvdMaker& Maker() { return m_maker; }

protected:
    // Success is tested first, so a stop that came too late to keep Make from finishing still
    // counts as done. The outcome travels in the result code; the return value is 0 in all three
    // cases.
    int Run() override
    {
        if (m_maker.Make(this)) {
            SetResultCode(kResultDone);
        } else if (m_maker.WasStopped()) {
            SetResultCode(kResultCancelled);
        } else {
            SetResultText(m_maker.GetError());
            SetResultCode(kResultFailed);
        }
        return 0;
    }

private:
    dvd::CDvdMaker m_maker;
};

CDlgMakeDvd::CDlgMakeDvd(CProject& project, int discUnits, QWidget* parent)
    : QDialog(parent), m_project(project), m_discUnits(discUnits)
{
    setObjectName(QStringLiteral("DlgMakeDvd"));
    setWindowTitle(LoadUiText(kTextCaption));
    auto* layout = new QVBoxLayout(this);
    auto* intro = new QLabel(LoadUiText(kTextIntro), this);
    intro->setWordWrap(true);
    layout->addWidget(intro);

    auto* where = new QLabel(LoadUiText(kTextWhere, UiTextColon), this);
    layout->addWidget(where);
    m_image = new QRadioButton(LoadUiText(kTextImage), this);
    m_folder = new QRadioButton(LoadUiText(kTextFolder), this);
    m_disc = new QRadioButton(LoadUiText(kTextDisc), this);
    m_drives = new QComboBox(this);
    for (const QString& drive : dvd::FindDiscWriters())
        m_drives->addItem(drive);
    m_disc->setEnabled(m_drives->count() > 0);
    m_drives->setEnabled(false);
    // Checked before the toggled signals are connected: OnTargetChanged uses m_path and m_browse,
    // which are not created until further down.
    m_image->setChecked(true);
    layout->addWidget(m_image);
    layout->addWidget(m_folder);
    auto* discRow = new QHBoxLayout;
    discRow->addWidget(m_disc);
    discRow->addWidget(m_drives, 1);
    layout->addLayout(discRow);
    for (QRadioButton* choice : {m_image, m_folder, m_disc})
        connect(choice, &QRadioButton::toggled, this, [this](bool on) {
            if (on)
                OnTargetChanged();
        });

    auto* pathRow = new QHBoxLayout;
    m_path = new QLineEdit(this);
    m_path->setObjectName(QStringLiteral("path"));
    m_browse = new QPushButton(LoadUiText(kTextBrowse, UiTextEllipsis), this);
    connect(m_browse, &QPushButton::clicked, this, &CDlgMakeDvd::OnBrowse);
    pathRow->addWidget(m_path, 1);
    pathRow->addWidget(m_browse);
    layout->addLayout(pathRow);

    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("status"));
    layout->addWidget(m_status);
    m_note = new QLabel(this);
    m_note->setObjectName(QStringLiteral("note"));
    m_note->setWordWrap(true);
    m_note->hide();
    layout->addWidget(m_note);
    m_progress = new CCtrlProgMac(this);
    m_progress->SetRange(0, 100);
    m_progress->setFixedHeight(12);
    layout->addWidget(m_progress);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_make = new QPushButton(LoadUiText(kTextMake), this);
    m_make->setDefault(true);
    m_cancel = new QPushButton(LoadUiText(kTextCancel), this);
    connect(m_make, &QPushButton::clicked, this, [this] { StartMaking(); });
    connect(m_cancel, &QPushButton::clicked, this, &CDlgMakeDvd::reject);
    buttons->addWidget(m_make);
    buttons->addWidget(m_cancel);
    layout->addLayout(buttons);

    // The project's own output folder is where its DVD goes first.
    const QString folder = project.GetBurnInfo()->GetOutputFolder();
    const QString name = dvd::CDvdMaker::VolumeIdFor(QDir(folder).dirName()).toLower();
    // The image is proposed beside the output folder, not inside it: for /out/trip the
    // absolutePath is /out, so the file becomes /out/ followed by the name and .iso.
    m_path->setText(QDir(QFileInfo(folder).absolutePath()).filePath(name + QStringLiteral(".iso")));
    m_progress->SetPos(0);
    m_status->setText(QString());
    // A menu page a turn of the event loop: the window answers, and Cancel acts, between pages.
    m_drawStep = new QTimer(this);
    m_drawStep->setInterval(0);
    connect(m_drawStep, &QTimer::timeout, this, &CDlgMakeDvd::DrawMenuStep);
    resize(520, sizeHint().height());
}

CDlgMakeDvd::~CDlgMakeDvd()
{
    // The job goes first: it reads the project and the options.
    m_job.reset();
}

// Reads the controls as they are now. The image is the fallback when neither disc nor folder is
// checked, and a path of blanks is trimmed to an empty output, which StartMaking refuses.
dvd::MakerOptions CDlgMakeDvd::ChosenOptions() const
{
    dvd::MakerOptions options;
    options.discUnits = m_discUnits;
    if (m_disc->isChecked()) {
        options.target = dvd::MakerOptions::Target::kDisc;
        options.output = m_drives->currentText();
    } else {
        options.target = m_folder->isChecked() ? dvd::MakerOptions::Target::kFolder : dvd::MakerOptions::Target::kImage;
        options.output = m_path->text().trimmed();
    }
    // The disc's name is the maker's (DiscVolumeId), the same as on the command line.
    return options;
}

// Runs for a new choice and again from SetRunning, so m_running has to be up to date before the
// call. Switching /out/trip.iso to a folder gives /out/trip, and switching back adds the ending
// again; for a disc the text is left alone.
void CDlgMakeDvd::OnTargetChanged()
{
    const bool disc = m_disc->isChecked();
    m_drives->setEnabled(disc && !m_running);
    m_path->setEnabled(!disc && !m_running);
    m_browse->setEnabled(!disc && !m_running);
    // An image's name ends in .iso; a folder's does not.
    QString path = m_path->text();
    if (m_image->isChecked() && !path.endsWith(QLatin1String(".iso"), Qt::CaseInsensitive))
        m_path->setText(path + QStringLiteral(".iso"));
    else if (m_folder->isChecked() && path.endsWith(QLatin1String(".iso"), Qt::CaseInsensitive))
        m_path->setText(path.chopped(4));
}

void CDlgMakeDvd::OnBrowse()
{
    const QFileInfo current(m_path->text());
    if (m_folder->isChecked()) {
        QFileDialog dialog(this, LoadUiText(kTextFolder), current.absolutePath());
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setOption(QFileDialog::ShowDirsOnly, true);
        if (GetAppContext().RunModalPaused(dialog) == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
            m_path->setText(dialog.selectedFiles().front());
        return;
    }
    const QString chosen = AskSaveFile({QStringLiteral("iso")}, {LoadUiText(kTextImageType)}, {QStringLiteral("iso")},
                                       current.absolutePath(), current.fileName());
    if (!chosen.isEmpty())
        m_path->setText(chosen);
}

// The checks run from refusals to a question: no target, limits passed and missing media end the
// attempt, while a project too large for the disc can be allowed by the user. True means that
// drawing or the job has begun, not that the DVD will succeed.
bool CDlgMakeDvd::StartMaking()
{
    if (m_running)
        return false;
    dvd::MakerOptions options = ChosenOptions();
    if (options.output.isEmpty()) {
        MsgBox(this, LoadUiText(kTextNoPlace), LoadUiText(kTextCaption), MB_OK | MB_ICONWARNING);
        return false;
    }
    const dvd::CDvdMaker check(m_project, options);
    const QStringList passed = check.FindLimitsPassed();
    if (!passed.isEmpty()) {
        MsgBox(this, passed.join(QLatin1Char('\n')), LoadUiText(kTextCaption), MB_OK | MB_ICONWARNING);
        return false;
    }
    const QStringList missing = check.FindMissingMedia();
    if (!missing.isEmpty()) {
        QStringList shown;
        for (const QString& path : missing)
            shown.push_back(QDir::toNativeSeparators(path));
        MsgBox(this, FormatUiText(kTextMissing, shown.join(QLatin1Char('\n'))), LoadUiText(kTextCaption),
               MB_OK | MB_ICONWARNING);
        return false;
    }
    if (!check.FitsDisc()) {
        const QString question =
            LoadUiText(kTextTooBig).arg(Gigabytes(check.EstimateUnits()), Gigabytes(options.discUnits));
        if (MsgBox(this, question, LoadUiText(kTextCaption), MB_YESNO | MB_ICONQUESTION) != IDYES)
            return false;
        options.force = true;
    }
    const QStringList notes = check.ChapterNotes();
    m_note->setText(notes.join(QLatin1Char('\n')));
    m_note->setVisible(!notes.isEmpty());
    // The note's lines take room of their own.
    if (layout())
        layout()->activate();
    // The window grows for the notes but does not shrink: at a height of 300 a needed 340 gives
    // 340 and a needed 280 leaves 300. The wrapped labels make the height depend on the width;
    // sizeHint serves when the widget reports no such height.
    resize(width(), std::max(height(), heightForWidth(width()) > 0 ? heightForWidth(width()) : sizeHint().height()));
    m_job.reset();
    // Kept apart from the controls because those are unlocked before OnDone needs the target and
    // the output.
    m_runOptions = options;
    m_job = std::make_unique<CJob>(m_project, options);
    // Locked before the first page is drawn: drawing returns to the event loop between pages, and
    // the choices could change there.
    SetRunning(true);
    m_menuPages = m_job->Maker().GetMenuPageCount();
    m_jobFrom = m_menuPages > 0 ? kDrawingShare : 0;
    m_progress->SetPos(0);
    if (m_menuPages > 0) {
        ShowDrawing();
        m_drawStep->start();
        return true;
    }
    return StartJob();
}

// The text names the page about to be drawn, hence the + 1. With 4 pages and 3 drawn the bar
// stands at 5 * 3 / 4 = 3. m_menuPages must be above 0, which holds because the timer is started
// for menu pages alone.
void CDlgMakeDvd::ShowDrawing()
{
    const int drawn = m_job->Maker().GetDrawnMenuCount();
    m_status->setText(LoadUiText(kTextDrawingMenu).arg(drawn + 1).arg(m_menuPages));
    m_progress->SetPos(kDrawingShare * drawn / m_menuPages);
}

void CDlgMakeDvd::DrawMenuStep()
{
    dvd::CDvdMaker& maker = m_job->Maker();
    if (!maker.DrawNextMenu()) {
        // The timer stops before OnFailed opens its box: the box runs an event loop, and another
        // tick would reach a job that is gone.
        m_drawStep->stop();
        // Copied out first, since the maker lives inside the job being released.
        const QString error = maker.GetError();
        m_job.reset();
        OnFailed(error);
        return;
    }
    if (maker.GetDrawnMenuCount() < m_menuPages) {
        ShowDrawing();
        return;
    }
    m_drawStep->stop();
    StartJob();
}

bool CDlgMakeDvd::StartJob()
{
    m_status->setText(QString());
    if (!m_job->Start(this)) {
        SetRunning(false);
        return false;
    }
    return true;
}

void CDlgMakeDvd::SetRunning(bool running)
{
    // Assigned first because OnTargetChanged, called at the end, reads it.
    m_running = running;
    for (QWidget* w : std::initializer_list<QWidget*>{m_image, m_folder, m_make})
        w->setEnabled(!running);
    m_disc->setEnabled(!running && m_drives->count() > 0);
    // Cancel works in both states; this also undoes the disabling done in reject().
    m_cancel->setEnabled(true);
    OnTargetChanged();
}

void CDlgMakeDvd::reject()
{
    // Escape, the close box and Cancel stop a run; the dialog stays until the job has ended.
    if (m_running && m_drawStep->isActive()) {
        // Between two menu pages: nothing has been written yet.
        m_drawStep->stop();
        // The worker has not been started in this phase, so no message will announce the end and
        // OnStopped is called directly.
        m_job.reset();
        OnStopped();
        return;
    }
    if (m_running) {
        // Cancel is a request: m_running stays set until the job's last message arrives, and the
        // button stays disabled until SetRunning turns it on again.
        m_job->Cancel();
        m_cancel->setEnabled(false);
        return;
    }
    QDialog::reject();
}

bool CDlgMakeDvd::event(QEvent* e)
{
    if (const platform::MessageEvent* m = platform::AsMessage(e)) {
        if (m->Message() == kJobMessage)
            OnJobMessage(static_cast<int>(m->WParam()), m->LParam(), m->Text());
        return true;
    }
    return QDialog::event(e);
}

void CDlgMakeDvd::OnJobMessage(int code, qint64 value, const QString& text)
{
    switch (code) {
    case CAsyncThread::kCodeProgress: {
        const qint64 percent = std::clamp<qint64>(value, 0, 100);
        // Maps the job's percent onto its part of the bar: from 5, a value of 40 gives 5 + 40 * 95
        // / 100 = 43, and 100 gives 100.
        m_progress->SetPos(m_jobFrom + static_cast<int>(percent * (100 - m_jobFrom) / 100));
        break;
    }
    case CAsyncThread::kCodeStatus: m_status->setText(text); break;
    case CAsyncThread::kCodeDone:
        m_progress->SetPos(100);
        SetRunning(false);
        OnDone();
        break;
    case CAsyncThread::kCodeCancelled: OnStopped(); break;
    case CAsyncThread::kCodeFailed: OnFailed(text); break;
    default: break;
    }
}

// Shared by both phases. The dialog stays open with its choices unlocked, so another run can be
// started; the bar keeps its place until then.
void CDlgMakeDvd::OnStopped()
{
    SetRunning(false);
    m_status->setText(LoadUiText(kTextStopped));
    MsgBox(this, LoadUiText(kTextStopped), LoadUiText(kTextCaption), MB_OK | MB_ICONINFORMATION);
}

void CDlgMakeDvd::OnFailed(const QString& text)
{
    SetRunning(false);
    m_status->setText(QString());
    MsgBox(this, text.isEmpty() ? LoadUiText(kTextNoProject) : text, LoadUiText(kTextCaption), MB_OK | MB_ICONERROR);
}

void CDlgMakeDvd::OnDone()
{
    const dvd::MakerOptions& options = m_runOptions;
    m_made = options.output;
    if (options.target == dvd::MakerOptions::Target::kDisc) {
        MsgBox(this, FormatUiText(kTextMadeDisc, options.output), LoadUiText(kTextCaption), MB_OK | MB_ICONINFORMATION);
        accept();
        return;
    }
    // A folder target is opened itself, while for an image it is the directory that holds it:
    // /out/trip.iso opens /out. Either answer to the question closes the dialog as accepted.
    const QFileInfo made(options.output);
    const QString folder =
        options.target == dvd::MakerOptions::Target::kFolder ? made.absoluteFilePath() : made.absolutePath();
    if (MsgBox(this, FormatUiText(kTextMadeOpen, QDir::toNativeSeparators(made.absoluteFilePath())),
               LoadUiText(kTextCaption), MB_YESNO | MB_ICONQUESTION) == IDYES)
        OpenFileOnDesktop(this, folder);
    accept();
}
