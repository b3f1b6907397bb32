/*
 * Lets the user trim a sound clip and switch its fades on a waveform, and set the silence
 * threshold in a second small dialog. The trim dialog works on its own copy of the music file: the
 * edits, the selection button and the fade boxes change that copy, and the caller reads it back
 * with GetTrim and GetFades after acceptance. The clip is read shortly after the first show, with
 * Progress keeping the window responsive, and until that ends the closing paths only request a
 * cancel. A stored length of 0 means that the clip plays to its end, and the handlers keep to that
 * convention.
 */
#include "dialogs/DlgAudioTrim.h"

#include "controls/CtrlEditNumeric.h"
#include "controls/CtrlEditTime.h"
#include "controls/CtrlLabel.h"
#include "controls/CtrlProgress.h"
#include "controls/DefaultButton.h"
#include "controls/MsgBox.h"
#include "controls/OwnerDrawButton.h"
#include "dialogs/WhiteBackground.h"
#include "editors/CtrlAudio.h"
#include "platform/LangPack.h"
#include "util/FontMgr.h"
#include "util/NumberRange.h"
#include "util/Settings.h"
#include "util/UiText.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr unsigned kTextTitle = 10010;
constexpr unsigned kTextUseSelection = 10011;
constexpr unsigned kTextThresholdTitle = 10012;
constexpr unsigned kTextThreshold = 10013;
constexpr unsigned kTextFadeIn = 10113;
constexpr unsigned kTextFadeOut = 10114;
constexpr unsigned kTextCannotLoad = 10160;
constexpr unsigned kTextCannotLoadCaption = 10233;
constexpr unsigned kTextStart = 10248;
constexpr unsigned kTextEnd = 10199;
constexpr unsigned kTextOk = 10217;
constexpr unsigned kTextCancel = 10177;
constexpr int kPictureZoomIn = 216;
constexpr int kPictureZoomOut = 217;
constexpr float kDefaultFade = 4.0f;
constexpr float kDefaultThreshold = 0.05f;
// Times shown to the hundredth: an end this close to the clip's end is its end.
constexpr double kTimeSlack = 0.01;

const QFont& Verdana8() { return GetFontMgr().GetFont(0, 8, false, false); }

// Hours start out hidden; Load brings them back for clips of an hour or more.
void SetUpTimeEdit(CCtrlEditTime& edit, int id)
{
    edit.SetDlgCtrlID(id);
    edit.ModifyFlags(CCtrlEdit::TimeBehavior::NoHours | CCtrlEdit::TimeBehavior::Hours24, 0);
    edit.SetFraction(100);
    edit.SetFractionSeparator(QLatin1Char('.'));
    edit.setFont(Verdana8());
}

CCtrlLabel* MakeLabel(QWidget* parent, unsigned text, int pointSize)
{
    auto* label = new CCtrlLabel(parent);
    label->SetFont(GetFontMgr().GetFont(2, pointSize, false, false));
    label->SetStyle(SS_CENTERIMAGE); // level with the edit beside it
    label->SetBkColor(Qt::white);
    label->SetText(LoadUiText(text, UiTextColon));
    return label;
}

CCtrlBtnMac* MakeButton(QWidget* parent, int id, const QString& text)
{
    auto* button = new CCtrlBtnMac(text, parent);
    button->SetDlgCtrlID(id);
    button->setFont(Verdana8());
    return button;
}

} // namespace

// ---- CDlgAudioTrim ----

CDlgAudioTrim::CDlgAudioTrim(QWidget* parent) : QDialog(parent)
{
    OnCtlColorWhite(*this);
    setWindowTitle(LoadUiText(kTextTitle));
    m_wave = new CCtrlAudio(this);
    // Stays disabled until SetLoading(false), since there is no waveform to select in before the
    // file is read.
    m_wave->setEnabled(false);
    m_scroll = new QScrollBar(Qt::Horizontal, this);
    m_scroll->setSingleStep(CCtrlAudio::kScrollStep);
    m_progress = new CCtrlProgMac(this);
    m_progress->SetRange(0, 100);
    m_progress->hide();
    m_zoomIn = MakeButton(this, kIdZoomIn, QString());
    m_zoomIn->SetIcon(QPixmap::fromImage(platform::LangPack::Instance().Picture(kPictureZoomIn)));
    m_zoomOut = MakeButton(this, kIdZoomOut, QString());
    m_zoomOut->SetIcon(QPixmap::fromImage(platform::LangPack::Instance().Picture(kPictureZoomOut)));
    m_play = new CCtrlAudioBtn(this);
    m_play->SetDlgCtrlID(kIdPlay);
    m_play->SetOwner(this);
    // Only the stopped and position notifications are asked for; both arrive in OnAudioBtnMessage.
    m_play->SetNotifyMessages(0, kMsgPlayStopped, 0, kMsgPlayPosition);
    m_useSelection = MakeButton(this, kIdUseSelection, LoadUiText(kTextUseSelection));
    m_startEdit = new CCtrlEditTime(this);
    SetUpTimeEdit(*m_startEdit, kIdStart);
    m_endEdit = new CCtrlEditTime(this);
    SetUpTimeEdit(*m_endEdit, kIdEnd);
    m_fadeIn = new CCtrlCheckBoxMac(LoadUiText(kTextFadeIn), this);
    m_fadeIn->SetDlgCtrlID(kIdFadeIn);
    m_fadeIn->setFont(Verdana8());
    m_fadeOut = new CCtrlCheckBoxMac(LoadUiText(kTextFadeOut), this);
    m_fadeOut->SetDlgCtrlID(kIdFadeOut);
    m_fadeOut->setFont(Verdana8());
    m_startLabel = MakeLabel(this, kTextStart, 8);
    m_endLabel = MakeLabel(this, kTextEnd, 8);
    m_ok = MakeButton(this, 1, LoadUiText(kTextOk));
    m_cancelButton = MakeButton(this, 2, LoadUiText(kTextCancel));
    // These need a loaded clip, so they stay hidden until SetLoading(false) shows them.
    for (QWidget* hidden : {static_cast<QWidget*>(m_zoomIn), static_cast<QWidget*>(m_zoomOut),
                            static_cast<QWidget*>(m_play)})
        hidden->hide();

    connect(m_ok, &QAbstractButton::clicked, this, &QDialog::accept);
    SetDefaultButton(*this, m_ok);
    // Goes to the override, which during a load asks for a cancel instead of closing.
    connect(m_cancelButton, &QAbstractButton::clicked, this, &CDlgAudioTrim::reject);
    connect(m_zoomIn, &QAbstractButton::clicked, this, [this] { OnZoom(true); });
    connect(m_zoomOut, &QAbstractButton::clicked, this, [this] { OnZoom(false); });
    connect(m_useSelection, &QAbstractButton::clicked, this, [this] { OnUseSelection(); });
    connect(m_fadeIn, &CCtrlBtnMac::BnClicked, this, [this] { OnFade(true); });
    connect(m_fadeOut, &CCtrlBtnMac::BnClicked, this, [this] { OnFade(false); });
    connect(m_startEdit, &CCtrlEdit::EditNotify, this, [this] { OnStartCommitted(); });
    connect(m_endEdit, &CCtrlEdit::EditNotify, this, [this] { OnEndCommitted(); });
    // The scroll bar drives the waveform. Automatic scrolling also goes through the bar, in
    // OnAutoScroll, so the two stay in step.
    connect(m_scroll, &QScrollBar::valueChanged, m_wave, &CCtrlAudio::SetScrollPos);
    connect(m_wave, &CCtrlAudio::AutoScroll, this, &CDlgAudioTrim::OnAutoScroll);
    // Lets Progress stop a running load when the program quits, and keeps Load from opening a
    // message box then.
    connect(qApp, &QCoreApplication::aboutToQuit, this, [this] { m_quit = true; });
    resize(600, 360);
}

CDlgAudioTrim::~CDlgAudioTrim()
{
    // the play button outlives the edited copy it plays
    m_play->SetMusicFile(nullptr);
}

// With null the copy keeps its contents, and the play button is still attached to it. The button
// always plays the edited copy, so playback follows trims made here.
void CDlgAudioTrim::SetMusicFile(const CMusicFile* music)
{
    if (music)
        m_music.CopyFrom(*music);
    m_play->SetMusicFile(&m_music);
}

// A length of 0 means to the end of the clip, not an empty trim.
void CDlgAudioTrim::GetTrim(double* start, double* length) const
{
    m_music.GetTrim(start, length);
}

void CDlgAudioTrim::GetFades(double* fadeIn, double* fadeOut) const
{
    if (fadeIn)
        *fadeIn = m_music.GetFade(true);
    if (fadeOut)
        *fadeOut = m_music.GetFade(false);
}

// The progress bar takes the corner used by the play and zoom buttons, and SetLoading shows one or
// the other. At 600 by 360 the waveform is 560 by 238; the lower limit of 0 keeps its size from
// going negative in a very small window.
void CDlgAudioTrim::Layout()
{
    const int cx = width();
    const int cy = height();
    m_wave->setGeometry(20, 55, std::max(0, cx - 40), std::max(0, cy - 122));
    m_scroll->setGeometry(20, cy - 67, std::max(0, cx - 40), 18);
    m_progress->setGeometry(20, cy - 27, 200, 12);
    m_play->setGeometry(20, cy - 39, 32, 24);
    m_zoomIn->setGeometry(56, cy - 39, 32, 24);
    m_zoomOut->setGeometry(92, cy - 39, 32, 24);
    m_useSelection->setGeometry(cx - 210, 23, 190, 24);
    m_startLabel->setGeometry(20, 23, 70, 24);
    m_startEdit->setGeometry(90, 23, 80, 24);
    m_endLabel->setGeometry(190, 23, 70, 24);
    m_endEdit->setGeometry(260, 23, 80, 24);
    m_fadeIn->setGeometry(180, cy - 39, 80, 24);
    m_fadeOut->setGeometry(280, cy - 39, 80, 24);
    m_ok->setGeometry(cx - 190, cy - 39, 80, 24);
    m_cancelButton->setGeometry(cx - 100, cy - 39, 80, 24);
}

void CDlgAudioTrim::resizeEvent(QResizeEvent*)
{
    Layout();
    // A new width changes how many columns fit, so the range is worked out again. This also
    // scrolls back to the start.
    if (m_wave->IsLoaded())
        SetUpScrollBar();
}

void CDlgAudioTrim::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Only the first show with a music file starts a load; later shows keep the waveform already
    // read.
    if (m_loadStarted || m_music.IsEmpty())
        return;
    // the dialog shows before the file is read
    m_loadStarted = true;
    SetLoading(true);
    // With the dialog as the timer's context, the call is dropped if the dialog is destroyed
    // first.
    QTimer::singleShot(kLoadDelayMs, this, [this] { Load(); });
}

void CDlgAudioTrim::SetLoading(bool loading)
{
    m_loading = loading;
    // The cancel request is cleared only when a load begins, so one made during the load is still
    // there when Load looks at it.
    if (loading)
        m_cancel = false;
    m_wave->setEnabled(!loading);
    m_ok->setEnabled(!loading);
    m_scroll->setEnabled(!loading);
    m_progress->setVisible(loading);
    m_play->setVisible(!loading);
    m_zoomIn->setVisible(!loading);
    m_zoomOut->setVisible(!loading);
}

// Reads the file while reporting to Progress, then fills the controls from the stored trim and
// fades. A failed or cancelled load closes the dialog as rejected.
void CDlgAudioTrim::Load()
{
    const int loaded = m_wave->LoadFile(m_music.GetPath(), this);
    if (!loaded) {
        const bool cancelled = m_cancel;
        // Cleared before the message box opens, because the box runs its own event loop and a
        // close request would otherwise be taken for a cancel of the load.
        m_loading = false;
        if (!cancelled && !m_quit)
            MsgBox(this, LoadUiText(kTextCannotLoad), LoadUiText(kTextCannotLoadCaption), MB_OK | MB_ICONWARNING);
        done(QDialog::Rejected);
        return;
    }
    SetLoading(false);
    double start = 0.0;
    double length = 0.0;
    m_music.GetTrim(&start, &length);
    const double duration = ClipDuration();
    // From an hour up, the times cannot be shown without the hours part.
    if (duration >= 3600.0) {
        m_startEdit->ModifyFlags(0, CCtrlEdit::TimeBehavior::NoHours);
        m_endEdit->ModifyFlags(0, CCtrlEdit::TimeBehavior::NoHours);
    }
    // A start of 5 with length 10 shows 5 and 15; with length 0 the end shown is the clip's
    // duration.
    ShowTimes(start, length > 0.0 ? start + length : duration);
    m_fadeIn->SetCheck(m_music.GetFade(true) > 0.0 ? 1 : 0);
    m_fadeOut->SetCheck(m_music.GetFade(false) > 0.0 ? 1 : 0);
    if (length > 0.0 || start > 0.0)
        m_wave->SetSelection(start, length > 0.0 ? length : duration);
    SetUpScrollBar();
    m_wave->update();
}

// Returns 0 to stop the load and 1 to go on. Handling events here lets the window repaint and the
// Cancel button work, so the flags are tested again afterwards: reject, closeEvent or the quit
// handler may have set them meanwhile.
int CDlgAudioTrim::Progress(int percent)
{
    if (m_cancel)
        return 0;
    m_progress->SetPos(percent);
    QCoreApplication::processEvents();
    return m_quit || m_cancel ? 0 : 1;
}

void CDlgAudioTrim::reject()
{
    if (m_loading) {
        // the next progress report cancels the load, which then closes the dialog
        m_cancel = true;
        return;
    }
    m_play->Stop();
    QDialog::reject();
}

// During a load the event is refused, because LoadFile is still running on this dialog's waveform
// further up the call stack. Otherwise the base class calls reject(), which also stops playback.
void CDlgAudioTrim::closeEvent(QCloseEvent* event)
{
    if (m_loading) {
        m_cancel = true;
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

double CDlgAudioTrim::ClipDuration() const
{
    return m_wave->GetDuration();
}

// Turns the stored start and length into an end time, with length 0 giving the clip's duration.
double CDlgAudioTrim::StoredEnd() const
{
    double start = 0.0;
    double length = 0.0;
    m_music.GetTrim(&start, &length);
    return length > 0.0 ? start + length : ClipDuration();
}

void CDlgAudioTrim::ShowTimes(double start, double end)
{
    m_startEdit->SetSeconds(start);
    m_endEdit->SetSeconds(end);
}

// Fits the scroll range to the current zoom and width and returns to the start. With 2000 columns
// in a 560 pixel wide waveform the page is 560 and the range 0 to 1440; when everything fits, the
// range is 0 to 0.
void CDlgAudioTrim::SetUpScrollBar()
{
    int minimum = 0;
    int columns = 0;
    m_wave->GetScrollRange(&minimum, &columns);
    const int page = std::min(m_wave->width(), columns);
    // Signals are blocked so that the waveform does not follow the intermediate values while the
    // range changes; its position is therefore set directly at the end.
    const QSignalBlocker block(m_scroll);
    m_scroll->setPageStep(std::max(1, page));
    m_scroll->setRange(0, std::max(0, columns - page));
    m_scroll->setValue(0);
    m_wave->SetScrollPos(0);
}

void CDlgAudioTrim::OnAutoScroll(int code)
{
    // The bar limits the value to its range, and its valueChanged signal then moves the waveform.
    // Codes other than kLineRight scroll left.
    m_scroll->setValue(m_scroll->value() + (code == CCtrlAudio::kLineRight ? 1 : -1) * m_wave->GetScrollStep());
}

void CDlgAudioTrim::OnZoom(bool in)
{
    if (in)
        m_wave->ZoomIn();
    else
        m_wave->ZoomOut();
    SetUpScrollBar();
}

// Makes the waveform's selection the trim, or the whole clip when nothing is selected. In a 60
// second clip, a selection from 20 to 60 is stored as start 20 and length 0, and one from 20 to 50
// as length 30.
void CDlgAudioTrim::OnUseSelection()
{
    double start = 0.0;
    double length = 0.0;
    if (!m_wave->GetSelection(&start, &length)) {
        start = 0.0;
        length = ClipDuration();
    }
    ShowTimes(start, start + length);
    m_play->Stop();
    // a selection reaching the clip's end plays to the end of the file
    m_music.SetTrim(start, start + length >= ClipDuration() ? 0.0 : length);
}

// Ticking a box stores the length from the AudioFade setting, or 4.0 without one, and clearing it
// stores 0. A different length that came with the music file is therefore replaced once its box is
// toggled.
void CDlgAudioTrim::OnFade(bool fadeIn)
{
    const CCtrlCheckBoxMac* box = fadeIn ? m_fadeIn : m_fadeOut;
    m_music.SetFade(fadeIn, box->GetCheck() ? static_cast<double>(GetSettingFloat(QStringLiteral("AudioFade"), kDefaultFade))
                                            : 0.0);
}

// Moves the start while keeping the end. A value that is refused is replaced in the field by the
// stored start.
void CDlgAudioTrim::OnStartCommitted()
{
    if (m_loading || !m_wave->IsLoaded())
        return;
    const double s = m_startEdit->GetSeconds();
    const double e = m_endEdit->GetSeconds();
    double start = 0.0;
    double length = 0.0;
    m_music.GetTrim(&start, &length);
    // a start at or after the end would leave nothing to play
    if (!numbers::InRange(s, 0.0, ClipDuration()) || s >= e) {
        m_startEdit->SetSeconds(start);
        return;
    }
    // The field holds hundredths, so a stored start of 1.234 reads back as 1.23. Without this
    // test, committing an untouched field would stop playback and overwrite the finer value.
    if (std::abs(s - start) < 0.005)
        return;
    m_play->Stop();
    // the end shown stays the end
    const bool toEnd = length <= 0.0 && e >= ClipDuration() - kTimeSlack;
    // In a 60 second clip trimmed from 5 to 25, a new start of 10 gives length 15. With no end
    // trim and 60 shown as the end, the length stays 0.
    m_music.SetTrim(s, toEnd ? 0.0 : e - s);
}

// Moves the end while keeping the stored start. The new end must lie after both the stored start
// and the one shown.
void CDlgAudioTrim::OnEndCommitted()
{
    if (m_loading || !m_wave->IsLoaded())
        return;
    const double s = m_startEdit->GetSeconds();
    const double e = m_endEdit->GetSeconds();
    const double duration = ClipDuration();
    double start = 0.0;
    double length = 0.0;
    m_music.GetTrim(&start, &length);
    // nothing to play, or past the clip's end: refused, the stored end shows again
    if (!numbers::InRange(e, 0.0, duration + kTimeSlack) || e <= start || e <= s) {
        m_endEdit->SetSeconds(StoredEnd());
        return;
    }
    m_play->Stop();
    // The slack absorbs the field's rounding: a clip of 60.004 seconds shows 60.00, which still
    // counts as its end and stores length 0. With a start of 10, an end of 40 stores 30.
    m_music.SetTrim(start, e >= duration - kTimeSlack ? 0.0 : e - start);
}

// Moves the waveform's cursor with playback. Other messages are ignored, and the return value is 0
// in every case.
qint64 CDlgAudioTrim::OnAudioBtnMessage(unsigned message, qint64 wParam, qint64)
{
    if (message == kMsgPlayPosition) {
        // The low 32 bits of the parameter are the bit pattern of a float, not a number to
        // convert, so they are copied bytewise.
        const uint32_t bits = static_cast<uint32_t>(wParam);
        float seconds = 0.0f;
        std::memcpy(&seconds, &bits, sizeof seconds);
        double start = 0.0;
        m_music.GetTrim(&start, nullptr);
        // The reported time counts from the trimmed start, while the waveform counts from the
        // start of the clip: with a start of 10, a report of 2.5 puts the cursor at 12.5.
        m_wave->SetPlayCursor(start + seconds);
    } else if (message == kMsgPlayStopped) {
        m_wave->SetPlayCursor(-1.0);
    }
    return 0;
}

// ---- CDlgAudioTrimSet ----

CDlgAudioTrimSet::CDlgAudioTrimSet(QWidget* parent) : QDialog(parent)
{
    OnCtlColorWhite(*this);
    setWindowTitle(LoadUiText(kTextThresholdTitle));
    // Comes before width() and height() are read, because the controls are placed once from that
    // size.
    resize(360, 120);
    const int cx = width();
    const int cy = height();
    m_label = new CCtrlLabel(this);
    m_label->SetFont(GetFontMgr().GetFont(2, 10, false, false));
    m_label->SetBkColor(Qt::white);
    m_label->SetText(LoadUiText(kTextThreshold));
    m_label->setGeometry(10, 10, cx - 80, 24);
    m_percent = new CCtrlEditNumeric(this, -2, 0);
    m_percent->SetDlgCtrlID(kIdPercent);
    m_percent->SetRange(kMinPercent, kMaxPercent);
    m_percent->setFont(Verdana8());
    m_percent->setGeometry(cx - 60, 10, 40, 24);
    const float threshold = GetSettingFloat(QStringLiteral("AudioTrim"), kDefaultThreshold);
    // The setting is a fraction and the field a whole percentage: 0.05 becomes 5.5 after the added
    // half and is cut to 5. The half keeps a product just below a whole number from dropping to
    // the next lower percentage.
    m_percent->SetValueInt(static_cast<int>(threshold * 100.0f + 0.5f));
    m_ok = MakeButton(this, 1, LoadUiText(kTextOk));
    m_ok->setGeometry(cx - 180, cy - 34, 80, 24);
    m_cancel = MakeButton(this, 2, LoadUiText(kTextCancel));
    m_cancel->setGeometry(cx - 90, cy - 34, 80, 24);
    connect(m_ok, &QAbstractButton::clicked, this, &CDlgAudioTrimSet::accept);
    SetDefaultButton(*this, m_ok);
    connect(m_cancel, &QAbstractButton::clicked, this, &QDialog::reject);
}

// Replaces the plain accept so that the value is checked before the dialog closes. The setting is
// written only here, so Cancel leaves it as it was.
void CDlgAudioTrimSet::accept()
{
    // no percentage, or one outside the range, is refused: the field shows the nearest one
    // allowed and keeps the focus
    if (m_percent->text().trimmed().isEmpty() ||
        !numbers::InRange(m_percent->GetValue(), kMinPercent, kMaxPercent)) {
        m_percent->AdjustWithinRange();
        m_percent->setFocus(Qt::OtherFocusReason);
        m_percent->selectAll();
        return;
    }
    const int value = m_percent->GetValueInt();
    // Turns the percentage back into the fraction the constructor reads: 5 is stored as 0.05.
    WriteSettingFloat(QStringLiteral("AudioTrim"), static_cast<float>(value) / 100.0f);
    QDialog::accept();
}
