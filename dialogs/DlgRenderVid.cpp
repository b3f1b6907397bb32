/*
 * Runs a video render from a wizard: its page takes the output file and format, and a job encodes
 * and reports back through messages. Finish leads to StartJob, which checks the source and path,
 * gets an engine from the format sub-page and starts the job. OnJobMessage then passes progress
 * and the outcome to the handlers that close or unlock the wizard. The job works on the engine and
 * sources through pointers, so these must outlive it. While m_rendering is set, Cancel asks the
 * job to stop instead of closing the wizard.
 */
#include "dialogs/DlgRenderVid.h"

#include "controls/CtrlEdit.h"
#include "controls/CtrlLabel.h"
#include "controls/CtrlProgress.h"
#include "controls/FileDialogs.h"
#include "controls/MsgBox.h"
#include "controls/OwnerDrawButton.h"
#include "dialogs/DlgRenderFmt.h"
#include "dialogs/Encoder.h"
#include "media/AudioSrc.h"
#include "output/EncodeEngine.h"
#include "output/ExporterMgr.h"
#include "platform/PostMessage.h"
#include "controls/DesktopOpen.h"
#include "util/FontMgr.h"
#include "util/NameCheck.h"
#include "util/PathUtil.h"
#include "util/UiText.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QPainter>

#include <algorithm>

namespace {

constexpr unsigned kTextOutputFile = 10453;
constexpr unsigned kTextBrowse = 10174;
constexpr unsigned kTextMore = 10167;
constexpr unsigned kTextMpegType = 10450;
constexpr unsigned kTextAviType = 10444;
constexpr unsigned kTextNoOutput = 10451;
constexpr unsigned kTextNoOutputCaption = 10452;
constexpr unsigned kTextRenderFailed = 10447;
constexpr unsigned kTextUnknownError = 10264;
constexpr unsigned kTextRenderFailedCaption = 10448;
constexpr unsigned kTextNothingToRender = 10792;
constexpr unsigned kTextCancelled = 10445;
constexpr unsigned kTextCancelledFileKept = 10877;
constexpr unsigned kTextCancelledNothingWritten = 10894;
constexpr unsigned kTextCancelledCaption = 10446;
constexpr unsigned kTextOpenVideo = 10449;
constexpr unsigned kTextOpenVideoCaption = 10253;
constexpr unsigned kTextNoPlayer = 10761;
constexpr unsigned kTextControlCharsInName = 10892;

constexpr int kSideMargin = 70;

const QFont& PageFont()
{
    return GetFontMgr().GetFont(0, 8, false, false);
}

// A name fit for a file in any folder: no separators or characters other systems refuse,
// no leading or trailing blanks or dots.
QString FileNameOf(const QString& name)
{
    // " .My/Album. " first becomes " .My_Album. " and then, with both ends trimmed, "My_Album". A
    // name of blanks and dots alone ends up empty, and OnBrowse then suggests no name.
    QString fit;
    for (const QChar c : name)
        fit += c.unicode() < 0x20 || QStringLiteral("/\\:*?\"<>|").contains(c) ? QLatin1Char('_') : c;
    while (!fit.isEmpty() && (fit.front().isSpace() || fit.front() == QLatin1Char('.')))
        fit.remove(0, 1);
    while (!fit.isEmpty() && (fit.back().isSpace() || fit.back() == QLatin1Char('.')))
        fit.chop(1);
    return fit;
}

} // namespace

// Shows its own message on refusal, so callers just stop. StartJob asks again after OnBrowse has
// done so, because a path can also arrive through SetOutputPath without the file dialog.
bool AcceptsOutputName(QWidget* parent, const QString& path)
{
    // Encoders read the name from job files line by line: a line break would add a line.
    if (!HasControlChars(path))
        return true;
    MsgBox(parent, FormatUiText(kTextControlCharsInName, WithControlCharsShown(QDir::toNativeSeparators(path))),
           LoadUiText(kTextNoOutputCaption), MB_OK | MB_ICONWARNING);
    return false;
}

// ---- CDlgRenderVidOut ----

CDlgRenderVidOut::CDlgRenderVidOut(IExporter* exporter, QWidget* parent)
    : CDlgWizardPage(parent)
    , m_exporter(exporter)
{
    m_pageText = new CCtrlLabel(this);
    m_pageText->SetFont(PageFont());
    m_pageText->SetBkColor(Qt::white);
    m_pageText->Create(QString(), SS_LEFT, QRect(), this, kIdPageText);
    m_outputLabel = new CCtrlLabel(this);
    m_outputLabel->SetFont(PageFont());
    m_outputLabel->SetBkColor(Qt::white);
    m_outputLabel->Create(LoadUiText(kTextOutputFile, UiTextColon), SS_LEFT, QRect(), this, kIdOutputLabel);
    m_path = new CCtrlEdit(this);
    m_path->SetDlgCtrlID(kIdOutputPath);
    m_path->setReadOnly(true);
    // Read-only in look too: Browse is the way to change it.
    m_path->SetBackgroundColor(QApplication::palette().color(QPalette::Window));
    m_path->setFont(PageFont());
    m_browse = new CCtrlBtnMac(LoadUiText(kTextBrowse, UiTextEllipsis), this);
    m_browse->SetDlgCtrlID(kIdBrowse);
    m_browse->setFont(PageFont());
    connect(m_browse, &QAbstractButton::clicked, this, &CDlgRenderVidOut::OnBrowse);
    m_more = new CCtrlBtnMacMore(LoadUiText(kTextMore), this);
    m_more->SetDlgCtrlID(kIdMore);
    m_more->setFont(PageFont());
    m_more->SetArrowLeft(true);
    m_more->SetColor(Qt::white);
    connect(m_more, &QAbstractButton::clicked, this, &CDlgRenderVidOut::OnMore);
    // Made without a parent; Create below makes it a child of this page, which then owns it, and
    // keeps it hidden until OnMore shows it.
    if (exporter)
        m_format = new CDlgRenderExport(exporter);
    else
        m_format = new CDlgRenderMpgAvi();
    m_format->Create(this, QRect(), false, kIdFormat);
    // The format shown is the format of the file chosen.
    if (auto* builtIn = qobject_cast<CDlgRenderMpgAvi*>(m_format))
        connect(m_path, &QLineEdit::textChanged, builtIn, &CDlgRenderMpgAvi::SetOutputPath);
}

CDlgRenderVidOut::~CDlgRenderVidOut() = default;

void CDlgRenderVidOut::SetPageText(const QString& text)
{
    m_pageTextString = text;
    m_pageText->SetText(text);
}

// m_outputPath is the stored value and the field its display; OnBrowse changes the field first and
// then copies it back with ControlsToData.
void CDlgRenderVidOut::DataToControls()
{
    m_path->SetWindowText(m_outputPath);
}

void CDlgRenderVidOut::ControlsToData()
{
    m_outputPath = m_path->GetWindowText();
}

void CDlgRenderVidOut::EnableControls(bool enable)
{
    for (QWidget* control : std::initializer_list<QWidget*>{m_pageText, m_outputLabel, m_path, m_browse, m_more})
        control->setEnabled(enable);
    m_format->EnableControls(enable);
}

void CDlgRenderVidOut::resizeEvent(QResizeEvent* event)
{
    CDlgWizardPage::resizeEvent(event);
    const int cx = width();
    const int cy = height();
    const int left = kSideMargin;
    // On a page 600 wide, left is 70 and right 530: the path field runs from 70 to 450 and the
    // Browse button from 470 to 550, 20 pixels past the right margin.
    const int right = cx - kSideMargin;
    const int middle = cy / 2;
    m_pageText->setGeometry(left, middle - 131, right - left, 100);
    m_outputLabel->setGeometry(left, middle - 41, right - left, 22);
    m_path->setGeometry(left, middle - 11, right - left - 80, 22);
    m_browse->setGeometry(right - 60, middle - 12, 80, 24);
    m_more->setGeometry(left, middle + 75, 200, 24);
    // Both corner points belong to the rectangle, hence the - 1. The frame in paintEvent lies 10
    // pixels outside it on each side, so change the two together.
    m_format->setGeometry(QRect(QPoint(left, middle + 110), QPoint(right - 1, cy - 13 - 1)));
}

void CDlgRenderVidOut::paintEvent(QPaintEvent* event)
{
    CDlgWizardPage::paintEvent(event);
    if (m_format->isHidden())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::black);
    p.setBrush(Qt::white);
    const QRect frame(QPoint(60, height() / 2 + 100), QPoint(width() - 60 - 1, height() - 3 - 1));
    // The half-pixel inset puts the one-pixel pen on pixel centres, which keeps the straight
    // antialiased lines sharp.
    p.drawRoundedRect(QRectF(frame).adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);
}

// Offers the exporter's own file types, or MPEG and AVI for the built-in formats. A cancelled
// dialog or a refused name leaves the earlier path in place.
void CDlgRenderVidOut::OnBrowse()
{
    QStringList extensions;
    QStringList descriptions;
    if (m_exporter) {
        for (int i = 0; i < CExporterMgr::GetFormatCount(m_exporter); ++i) {
            extensions << CExporterMgr::GetFormatExtension(m_exporter, i);
            descriptions << CExporterMgr::GetFormatDescription(m_exporter, i);
        }
    } else {
        extensions << QStringLiteral("mpg") << QStringLiteral("avi");
        descriptions << LoadUiText(kTextMpegType) << LoadUiText(kTextAviType);
    }
    // The file chosen before, else the album's name with the first type's extension.
    const QString folder = GetFolderPart(m_outputPath);
    QString name = GetFileNamePart(m_outputPath);
    const QString fit = FileNameOf(m_defaultName);
    // A type may hold several extensions separated by semicolons, and the first one is used:
    // "mpg;mpeg" with the name Album suggests "Album.mpg".
    if (name.isEmpty() && !fit.isEmpty())
        name = fit + (extensions.isEmpty() ? QString() : QLatin1Char('.') + extensions.front().section(QLatin1Char(';'), 0, 0));
    const QString chosen = AskSaveFile(extensions, descriptions, extensions, folder, name);
    if (chosen.isEmpty())
        return;
    if (!AcceptsOutputName(this, chosen))
        return;
    m_path->SetWindowText(chosen);
    // Stores the path at once, so the next Browse starts from this folder and name.
    ControlsToData();
}

void CDlgRenderVidOut::OnMore()
{
    // The toggle turns after its click has been handled.
    const bool expanding = !m_more->IsExpanded();
    m_format->setVisible(expanding);
    // Repaints the page because paintEvent draws the frame only while the sub-page is not hidden.
    update();
}

// ---- CDlgRenderVid ----

CDlgRenderVid::CDlgRenderVid(const QString& caption, QWidget* parent, int startPage)
    : CDlgRenderVid(parent, startPage, caption, nullptr)
{
}

CDlgRenderVid::CDlgRenderVid(IExporter* exporter, QWidget* parent, int startPage)
    : CDlgRenderVid(parent, startPage, CExporterMgr::GetName(exporter), exporter)
{
}

// The two other constructors delegate to this one; a null exporter selects the built-in formats.
// The progress controls stay hidden until a render runs.
CDlgRenderVid::CDlgRenderVid(QWidget* parent, int startPage, const QString& caption, IExporter* exporter)
    : CDlgWizard(caption, parent, startPage)
{
    m_page = static_cast<CDlgRenderVidOut*>(AddPage(std::make_unique<CDlgRenderVidOut>(exporter)));
    SetFixedSize(kFixedWidth, kFixedHeight);
    m_progress = new CCtrlProgMac(this);
    m_progress->setObjectName(QString::number(kIdProgress));
    m_progress->SetRange(0, 100);
    m_progress->hide();
    m_percent = new CCtrlLabel(this);
    m_percent->SetFont(PageFont());
    m_percent->SetBkColor(Qt::white);
    m_percent->Create(QString(), SS_LEFT, QRect(), this, 0);
    m_percent->hide();
    // No close box: the wizard ends through its buttons.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
}

CDlgRenderVid::~CDlgRenderVid() = default;

// Later calls use m_page, so it must point to the new page once the old one is removed. The text,
// path and default name given to the old page are not copied here; set them after the exchange.
void CDlgRenderVid::ReplaceOutputPage(std::unique_ptr<CDlgRenderVidOut> page)
{
    for (int i = 0; i < GetPageCount(); ++i)
        if (GetPage(i) == m_page) {
            RemovePage(i);
            break;
        }
    m_page = static_cast<CDlgRenderVidOut*>(AddPage(std::move(page)));
}

void CDlgRenderVid::SetDefaultName(const QString& name)
{
    // Kept here as well as in the page: the page suggests a file name from it, and StartJob passes
    // it to CreateEngine.
    m_defaultName = name;
    m_page->SetDefaultName(name);
}

void CDlgRenderVid::SetPageText(const QString& text)
{
    m_page->SetPageText(text);
}

void CDlgRenderVid::SetOutputPath(const QString& path)
{
    m_page->SetOutputPath(path);
    // The field is refreshed only once the page is initialised; before that just the path is
    // handed over.
    if (m_page->IsInitialised())
        m_page->DataToControls();
}

QString CDlgRenderVid::GetOutputPath() const
{
    return m_page->GetOutputPath();
}

void CDlgRenderVid::OnInitDialog()
{
    // The bar and its label are placed once from the dialog's height, which SetFixedSize has
    // already settled.
    CDlgWizard::OnInitDialog();
    m_progress->setGeometry(20, height() - 30, 220, 12);
    m_percent->setGeometry(248, height() - 32, 48, 16);
}

// Finish starts a render and does not close the wizard; OnRenderDone closes it once the job
// reports success.
void CDlgRenderVid::OnCommand(int id)
{
    switch (id) {
    case kIdFinish: StartRender(); break;
    case kIdCancel: OnCancelRender(); break;
    default: CDlgWizard::OnCommand(id); break;
    }
}

void CDlgRenderVid::StartRender()
{
    // A render that does not start (after its message) ends a chain of renders begun before
    // it: the wizard leaves rendering mode and waits for the user.
    if (!StartJob() && m_rendering)
        SetRendering(false);
}

// Returns true only after the job has been started. The refusals show a message, except when the
// user cancelled a choice or declined in ConfirmStart.
bool CDlgRenderVid::StartJob()
{
    if (!m_video) {
        MsgBox(this, LoadUiText(kTextNothingToRender), LoadUiText(kTextRenderFailedCaption), MB_OK | MB_ICONWARNING);
        return false;
    }
    const QString path = GetOutputPath();
    if (path.isEmpty()) {
        MsgBox(this, LoadUiText(kTextNoOutput), LoadUiText(kTextNoOutputCaption), MB_OK | MB_ICONWARNING);
        return false;
    }
    if (!AcceptsOutputName(this, path))
        return false;
    // The previous job has reported its end; it goes before the engine it ran.
    m_job.reset();
    m_engine.reset();
    CDlgRenderFmt* format = m_page->GetFormatPage();
    m_engine = format->CreateEngine(m_video, m_audio, path, m_defaultName);
    if (!m_engine) {
        // Nothing to say when the user cancelled a choice.
        if (!format->GetFailure().isEmpty())
            MsgBox(this, format->GetFailure(), LoadUiText(kTextRenderFailedCaption), MB_OK | MB_ICONERROR);
        return false;
    }
    // Asked once the engine exists; a refusal drops the engine again and leaves the wizard open.
    if (!format->ConfirmStart()) {
        m_engine.reset();
        return false;
    }
    // The job gets a plain pointer while m_engine keeps ownership, so the engine must not be reset
    // before the job.
    m_job = CreateEncoder(m_engine.get());
    // Opened after the last point at which the start can be refused, so the returns above have
    // nothing to close. OnJobMessage closes it when the job ends.
    if (m_audio)
        m_audio->Open();
    ShowProgress(0);
    SetRendering(true);
    // A stopped video replaces no file that was there (the encoder keeps it as it was).
    m_replacesAFile = QFileInfo::exists(path);
    // From here on the job reports to this window with kJobMessage, which event picks up.
    m_job->Start(m_video, m_audio, nullptr, path, this, kJobMessage);
    return true;
}

// Back and Finish are locked during a render, so a second one cannot be started from the buttons.
void CDlgRenderVid::SetRendering(bool rendering)
{
    m_rendering = rendering;
    m_page->EnableControls(!rendering);
    GetButton(kIdBack)->setEnabled(!rendering);
    GetButton(kIdFinish)->setEnabled(!rendering);
    // Enabled in both modes, which also undoes the disabling by OnCancelRender.
    GetButton(kIdCancel)->setEnabled(true);
    m_progress->setVisible(rendering);
    m_percent->setVisible(rendering);
}

void CDlgRenderVid::ShowProgress(int percent)
{
    m_progress->SetPos(percent);
    // Reads the position back from the bar, so the text shows what the bar holds.
    m_percent->SetText(QString::number(m_progress->GetPos()) + QLatin1Char('%'));
}

void CDlgRenderVid::OnCancelRender()
{
    if (!m_rendering) {
        EndWizard(kIdCancel);
        return;
    }
    // This only asks the job to stop. The wizard stays in rendering mode until a message reports
    // the outcome, and the disabled button keeps the user from asking twice.
    m_job->Cancel();
    GetButton(kIdCancel)->setEnabled(false);
}

bool CDlgRenderVid::event(QEvent* e)
{
    if (const platform::MessageEvent* m = platform::AsMessage(e)) {
        // Message events end here even when their number is another one; other events go on to the
        // base class.
        if (m->Message() == kJobMessage)
            OnJobMessage(static_cast<int>(m->WParam()), m->LParam(), m->Text());
        return true;
    }
    return CDlgWizard::event(e);
}

// The done, cancelled and failed codes each close the sound source before their handler runs, so
// it is already closed if another render is started from there. Codes not listed are ignored.
void CDlgRenderVid::OnJobMessage(int code, qint64 value, const QString& text)
{
    switch (code) {
    case CAsyncThread::kCodeProgress:
        // Clamped while still 64 bits wide, so 250 shows as 100 and a very large value cannot wrap
        // in the cast to int.
        ShowProgress(static_cast<int>(std::clamp<qint64>(value, 0, 100)));
        break;
    case CAsyncThread::kCodeDone:
        if (m_audio)
            m_audio->Close();
        ShowProgress(100);
        OnRenderDone(GetOutputPath());
        break;
    case CAsyncThread::kCodeCancelled:
        if (m_audio)
            m_audio->Close();
        OnRenderCancelled();
        break;
    case CAsyncThread::kCodeFailed:
        if (m_audio)
            m_audio->Close();
        OnRenderError(LoadUiText(kTextRenderFailed, UiTextColon) + QLatin1Char(' ') +
                      (text.isEmpty() ? LoadUiText(kTextUnknownError) : text));
        break;
    default:
        break;
    }
}

void CDlgRenderVid::OnRenderDone(const QString&)
{
    EndWizard(kIdFinish);
}

void CDlgRenderVid::OnRenderError(const QString& message)
{
    // The controls stay locked until the message is answered; after that the user can change the
    // choices and try again.
    MsgBox(this, message, LoadUiText(kTextRenderFailedCaption), MB_OK | MB_ICONERROR);
    SetRendering(false);
}

void CDlgRenderVid::OnRenderCancelled()
{
    // The built-in encoder leaves the video as far as it got; the external one leaves none.
    const unsigned text = m_replacesAFile                        ? kTextCancelledFileKept
                          : QFileInfo::exists(GetOutputPath()) ? kTextCancelled
                                                               : kTextCancelledNothingWritten;
    MsgBox(this, LoadUiText(text), LoadUiText(kTextCancelledCaption), MB_OK | MB_ICONINFORMATION);
    SetRendering(false);
}

void CDlgRenderVid::EndWizard(int result)
{
    done(result);
}

// True only when the path is a file, the user says yes and OpenFileOnDesktop reports success. A
// folder or a missing file returns false before the question is asked.
bool OfferToOpenVideo(QWidget* parent, const QString& path)
{
    const QFileInfo info(path);
    if (!info.isFile())
        return false;
    if (MsgBox(parent, LoadUiText(kTextOpenVideo), LoadUiText(kTextOpenVideoCaption), MB_YESNO | MB_ICONQUESTION) !=
        IDYES)
        return false;
    return OpenFileOnDesktop(parent, path, {kTextNoPlayer, kTextOpenVideoCaption});
}
