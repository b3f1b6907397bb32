/*
 * Binds a row of sound controls to one slide and plays the chosen sound on request. SetSlide hands
 * the slide's sound to the nested selector, IsPageShown copies the slide's values into the
 * controls, and the control handlers write the touched value back and call Changed. While
 * IsPageShown runs, m_loading makes those handlers ignore the signals that the filling itself sets
 * off. The selector edits the CMusicFile in place, and event() turns the message kMsgSoundChanged
 * into OnSoundChanged, which hands the preview the slide's sound. ApplyToSlide stores the whole
 * page in one go, into the page's own slide or into another one.
 */
#include "dialogs/DlgPicConfAud.h"

#include "editors/CtrlSlidePreview.h"
#include "editors/BrowseMedia.h"
#include "controls/CtrlCommand.h"
#include "controls/CtrlEdit.h"
#include "controls/CtrlEditNumeric.h"
#include "controls/CtrlLabel.h"
#include "dialogs/PicConfLabel.h"
#include "controls/CtrlSlider.h"
#include "controls/MsgBox.h"
#include "controls/OwnerDrawButton.h"
#include "core/MusicFile.h"
#include "core/Slide.h"
#include "util/FontMgr.h"
#include "util/NumberRange.h"
#include "util/UiText.h"

#include <QEvent>
#include <QPainter>
#include <QToolTip>

#include <algorithm>
#include <cmath>

namespace {

constexpr unsigned kTextTitle = 10096;
constexpr unsigned kTextMusicLevel = 10172;
constexpr unsigned kTextOffset = 10216;
constexpr unsigned kTextTrimmed = 10262;
constexpr unsigned kTextVolume = 10268;
constexpr unsigned kTextToEnd = 10355;
constexpr unsigned kTextTooShort = 10356;
constexpr unsigned kTextFitCaption = 10357;
constexpr unsigned kTextFade = 10362;
constexpr unsigned kTextMusicFade = 10363;
constexpr unsigned kTextVideoSound = 10367;
constexpr unsigned kTextNoSound = 10369;

// The offset as shown: two decimals.
void ShowOffset(CCtrlEditNumeric& box, double seconds)
{
    // The number is written with a point first, then the box's own decimal sign is put in: -1.5
    // reads "-1,50" where that sign is a comma.
    box.SetWindowText(QString::number(seconds, 'f', 2).replace(QLatin1Char('.'), box.GetDecimalPoint()));
}

// The offset box's number as the slide takes it: within a slide's longest duration either
// way.
double OffsetOf(const CCtrlEditNumeric& box)
{
    return numbers::Clamp(box.GetValue(), -kSecondsRange.high, kSecondsRange.high, 0.0);
}

int Percent(double factor)
{
    return std::clamp(static_cast<int>(factor * 100.0 + 0.5), 0, 100);
}

} // namespace

// ---- the selector ----

CDlgPicConfPage_Aud::XCtrlAudioSel::XCtrlAudioSel(CDlgPicConfPage_Aud& page, QWidget* parent)
    : CCtrlAudioSel(parent, kMsgSoundChanged, kMenu), m_page(page)
{
    SetOwner(&page);
}

// The flag is stored before the base takes the sound, so that a Refresh run from there would
// already see the right kind.
void CDlgPicConfPage_Aud::XCtrlAudioSel::SetSound(CMusicFile* music, bool ownFile)
{
    m_ownFile = ownFile;
    SetMusicFile(music);
}

// The base runs first and this override then replaces what it set. A file of its own shows its
// path even when unusable; a usable soundtrack shows a text in parentheses instead, and an
// unusable one shows nothing. Clearing and the menu need a usable sound that is a file of its own.
void CDlgPicConfPage_Aud::XCtrlAudioSel::Refresh()
{
    CCtrlAudioSel::Refresh();
    if (!m_music)
        return;
    const bool usable = IsUsable();
    m_clear->setEnabled(usable && m_ownFile);
    m_menu->setEnabled(usable && m_ownFile);
    if (m_ownFile)
        m_path->SetWindowText(m_music->GetPath()); // greyed when it cannot be read now
    else
        m_path->SetWindowText(usable ? LoadUiText(kTextVideoSound, UiTextParens) : QString());
    // The play button is touched only when having a file and being usable disagree, so a refresh
    // that changes neither leaves it as it is.
    if (usable != (m_play->GetMusicFile() != nullptr))
        m_play->SetMusicFile(usable ? m_music : nullptr);
    if (usable)
        m_duration->SetText(LengthText(*m_music, true));
    m_duration->update();
}

// Writes the edited sound into target, or back into itself when target is null. Trim and fades are
// read out before SetPath because both names may stand for the same object, and are put back last.
// A soundtrack written back into itself keeps its path untouched and gets just its trim and fades.
void CDlgPicConfPage_Aud::XCtrlAudioSel::Commit(CMusicFile* target)
{
    CMusicFile* music = target ? target : m_music;
    if (!music || !m_music)
        return;
    // setting the path clears the trim and the fades chosen for the sound: both go with it
    double start = 0.0;
    double length = 0.0;
    m_music->GetTrim(&start, &length);
    const double fadeIn = m_music->GetFade(true);
    const double fadeOut = m_music->GetFade(false);
    if (m_ownFile) {
        music->SetPath(m_music->GetPath(), true);
    } else if (music != m_music) {
        // another slide takes the edited slide's video soundtrack as a file of its own
        music->SetPath(m_music->IsValid() ? m_music->GetPath() : QString(), true);
    }
    music->SetTrim(start, length);
    music->SetFade(true, fadeIn);
    music->SetFade(false, fadeOut);
}

// An empty path from the file browser ends the method before playback or the slide is touched.
// Otherwise the player is stopped before the file under it changes.
void CDlgPicConfPage_Aud::XCtrlAudioSel::Browse()
{
    if (!m_music)
        return;
    const QString path = BrowseAudioFile();
    if (path.isEmpty())
        return;
    m_play->Stop();
    m_music->SetPath(path, true);
    m_ownFile = true;
    // Called here to refill the page: the new sound may be usable where the old one was not, which
    // decides which controls are visible and enabled.
    m_page.IsPageShown();
    PostChange();
}

void CDlgPicConfPage_Aud::XCtrlAudioSel::Clear()
{
    CSlide* slide = m_page.GetSlide();
    if (!m_music || !slide)
        return;
    m_play->Stop();
    m_music->SetPath(QString(), true);
    int separate = 1;
    // With the path emptied the slide is asked again, since it may now answer with another sound:
    // a video falls back to its own soundtrack, and separate then comes back as 0.
    CMusicFile& sound = slide->GetAudio(&separate);
    SetSound(&sound, separate != 0);
    m_page.IsPageShown();
    PostChange();
}

// Keeps the part of the slide's total that is not display time and gives the rest of the sound's
// length to the display. With a display of 5 s in a total of 8 s, 3 s are fixed, so a sound of 20
// s gives a display of 17 s. A sound of 3 s or less leaves nothing to display and brings the
// warning, with the slide unchanged.
void CDlgPicConfPage_Aud::XCtrlAudioSel::FitSlideToSound()
{
    CSlide* slide = m_page.GetSlide();
    if (!slide || !IsUsable())
        return;
    double display = 0.0;
    slide->GetDurations(&display, nullptr, nullptr);
    const double length = m_music->GetLength();
    const double x = length - (slide->GetTotalDuration() - display);
    if (x <= 0.0) {
        MsgBox(this, LoadUiText(kTextTooShort), LoadUiText(kTextFitCaption), MB_OK | MB_ICONWARNING);
        return;
    }
    slide->SetDisplayDuration(x);
    if (CCtrlSlidePreview* preview = m_page.Preview()) {
        preview->Stop(true);
        // The fixed part plus x is the sound's length, so that is the new total the preview has to
        // run.
        preview->SetDuration(length);
        preview->ApplyKeyframes();
    }
    // The sound is still the same one, so the page is told directly and the preview's music is not
    // set again.
    m_page.Changed();
}

void CDlgPicConfPage_Aud::XCtrlAudioSel::OnMessage(const platform::MessageEvent& message)
{
    if (message.Message() == controls::kWmCommand && message.WParam() == kCmdFitSlide) {
        FitSlideToSound();
        return;
    }
    CCtrlAudioSel::OnMessage(message);
}

// ---- the page ----

CDlgPicConfPage_Aud::CDlgPicConfPage_Aud(QWidget* parent) : CDlgPicConfPage_subpg(parent)
{
    m_selector = new XCtrlAudioSel(*this, this);
    m_offsetLabel = MakePageLabel(this, kIdOffsetLabel, LoadUiText(kTextOffset, UiTextColon), SS_RIGHT);
    m_offset = new CCtrlEditNumeric(this, 9, 4);
    m_offset->SetDlgCtrlID(kIdOffset);
    m_offsetUnit = MakePageLabel(this, kIdOffsetUnit, QStringLiteral("s"), 0);
    m_toEnd = new CCtrlCheckBoxMac(LoadUiText(kTextToEnd), this);
    m_toEnd->SetDlgCtrlID(kIdToEnd);
    m_volumeLabel = MakePageLabel(this, kIdVolumeLabel, LoadUiText(kTextVolume, UiTextColon), SS_CENTER);
    m_volume = new CCtrlSlider(this);
    m_volume->SetDlgCtrlID(kIdVolume);
    // Both sliders work in percent, while the slide holds factors; the handlers divide by 100.
    m_volume->setRange(0, 100);
    m_fade = new CCtrlCheckBoxMac(LoadUiText(kTextFade), this);
    m_fade->SetDlgCtrlID(kIdFade);
    m_musicLabel = MakePageLabel(this, kIdMusicLabel, LoadUiText(kTextMusicLevel, UiTextColon), SS_CENTER);
    m_music = new CCtrlSlider(this);
    m_music->SetDlgCtrlID(kIdMusic);
    m_music->setRange(0, 100);
    m_musicFade = new CCtrlCheckBoxMac(LoadUiText(kTextMusicFade), this);
    m_musicFade->SetDlgCtrlID(kIdMusicFade);
    m_noSound = MakePageLabel(this, kIdNoSound, LoadUiText(kTextNoSound), SS_CENTERIMAGE);
    m_noSound->SetFont(GetFontMgr().GetFont(2, 8, false, false));
    // All but the selector start hidden. IsPageShown decides what appears, and as it returns early
    // without a slide, they stay hidden until there is one.
    for (QWidget* w : std::initializer_list<QWidget*>{m_offsetLabel, m_offset, m_offsetUnit, m_toEnd, m_volumeLabel,
                                                      m_volume, m_fade, m_musicLabel, m_music, m_musicFade, m_noSound})
        w->hide();

    for (CCtrlCheckBoxMac* box : {m_toEnd, m_fade, m_musicFade})
        connect(box, &CCtrlBtnMac::BnClicked, this, [this](int id, CCtrlBtnMac*) { OnCheck(id); });
    connect(m_offset, &CCtrlEdit::EditNotify, this, [this] { OnOffsetCommitted(); });
    for (CCtrlSlider* slider : {m_volume, m_music}) {
        const int id = slider == m_volume ? kIdVolume : kIdMusic;
        // stored when the thumb is let go or moved by keys or clicks, never while dragged
        connect(slider, &QSlider::sliderReleased, this, [this, id] { OnSliderReleased(id); });
        connect(slider, &QSlider::valueChanged, this, [this, slider, id] {
            if (!slider->isSliderDown())
                OnSliderReleased(id);
        });
        connect(slider, &QSlider::sliderMoved, this, [slider](int value) {
            QToolTip::showText(QCursor::pos(), QString::number(value), slider);
        });
    }
}

// Playback is stopped while the selector still exists: as a child widget it is deleted later, in
// the QWidget destructor.
CDlgPicConfPage_Aud::~CDlgPicConfPage_Aud()
{
    m_selector->PlayButton().Stop();
}

QString CDlgPicConfPage_Aud::GetTitle() const
{
    return LoadUiText(kTextTitle);
}

// A nonzero separate means a file of its own. Without a slide the selector is given null, so that
// it does not keep pointing at the sound of the slide just left.
void CDlgPicConfPage_Aud::SetSlide(CSlide* slide)
{
    CDlgPicConfPage_subpg::SetSlide(slide);
    if (slide) {
        int separate = 1;
        CMusicFile& sound = slide->GetAudio(&separate);
        m_selector->SetSound(&sound, separate != 0);
    } else {
        m_selector->SetSound(nullptr, true);
    }
}

bool CDlgPicConfPage_Aud::IsPageShown()
{
    CSlide* slide = GetSlide();
    if (!slide)
        return true;
    // Setting a slider emits valueChanged at once. Without the flag a volume of 0.456 would be
    // shown as 46 and stored back as 0.46, and the slide would be reported as changed merely by
    // being shown.
    m_loading = true;
    m_selector->Refresh();
    const bool usable = m_selector->IsUsable();
    const bool own = m_selector->IsOwnFile();
    for (QWidget* w : std::initializer_list<QWidget*>{m_offsetLabel, m_offset, m_offsetUnit, m_toEnd})
        w->setEnabled(own);
    for (QWidget* w : std::initializer_list<QWidget*>{m_offsetLabel, m_offset, m_offsetUnit, m_toEnd, m_volumeLabel,
                                                      m_volume, m_fade, m_musicLabel, m_music, m_musicFade})
        w->setVisible(usable);
    m_noSound->setVisible(!usable);
    // A usable soundtrack shows offset 0 and no running on, and ApplyToSlide stores just that. For
    // an unusable sound the stored values are loaded although the controls are hidden, because
    // ApplyToSlide reads them from there.
    if (own || !usable) {
        ShowOffset(*m_offset, slide->GetAudioOffset());
        m_toEnd->SetCheck(slide->GetAudioToEnd() ? 1 : 0);
    } else {
        ShowOffset(*m_offset, 0.0);
        m_toEnd->SetCheck(0);
    }
    // One box stands for fading in and fading out together, so it is checked when either is above
    // zero.
    m_fade->SetCheck(slide->GetAudioFade(true) > 0.0 || slide->GetAudioFade(false) > 0.0 ? 1 : 0);
    m_musicFade->SetCheck(slide->GetMusicFade(true) > 0.0 || slide->GetMusicFade(false) > 0.0 ? 1 : 0);
    m_volume->setValue(Percent(slide->GetAudioVolume()));
    m_music->setValue(Percent(slide->GetMusicLevel()));
    m_loading = false;
    return true;
}

// Takes its values from the controls, so IsPageShown must have filled them for the current slide.
// A null argument means the page's own slide. Playback ends first because Commit may set the path
// of the sound being played.
void CDlgPicConfPage_Aud::ApplyToSlide(CSlide* slide)
{
    CSlide* own = GetSlide();
    CSlide* target = slide ? slide : own;
    if (!own || !target)
        return;
    m_selector->PlayButton().Stop();
    if (slide) {
        int separate = 1;
        m_selector->Commit(&slide->GetAudio(&separate));
    } else {
        m_selector->Commit(nullptr);
    }
    target->SetAudioOffset(OffsetOf(*m_offset));
    target->SetAudioToEnd(m_toEnd->GetCheck() != 0);
    target->SetAudioVolume(m_volume->value() / 100.0);
    target->SetMusicLevel(m_music->value() / 100.0);
    target->EnableAudioFade(m_fade->GetCheck() != 0);
    target->EnableMusicFade(m_musicFade->GetCheck() != 0);
}

void CDlgPicConfPage_Aud::Changed()
{
    NotifySlideChanged();
}

// Stores the clicked box alone, so the slide's other values are not rounded to what their controls
// can show.
void CDlgPicConfPage_Aud::OnCheck(int id)
{
    CSlide* slide = GetSlide();
    if (!slide || m_loading)
        return;
    if (id == kIdToEnd)
        slide->SetAudioToEnd(m_toEnd->GetCheck() != 0);
    else if (id == kIdFade)
        slide->EnableAudioFade(m_fade->GetCheck() != 0);
    else if (id == kIdMusicFade)
        slide->EnableMusicFade(m_musicFade->GetCheck() != 0);
    Changed();
}

void CDlgPicConfPage_Aud::OnOffsetCommitted()
{
    CSlide* slide = GetSlide();
    if (!slide || m_loading)
        return;
    slide->SetAudioOffset(OffsetOf(*m_offset));
    // Read back from the slide, so the box shows what was really taken, in two decimals: 2 becomes
    // 2.00.
    ShowOffset(*m_offset, slide->GetAudioOffset());
    Changed();
}

void CDlgPicConfPage_Aud::OnSliderReleased(int id)
{
    CSlide* slide = GetSlide();
    if (!slide || m_loading)
        return;
    if (id == kIdVolume)
        slide->SetAudioVolume(m_volume->value() / 100.0);
    else
        slide->SetMusicLevel(m_music->value() / 100.0);
    Changed();
}

// The sound is fetched anew rather than remembered, since after Browse or Clear the slide may
// answer with a different object.
void CDlgPicConfPage_Aud::OnSoundChanged()
{
    CSlide* slide = GetSlide();
    if (!slide)
        return;
    if (CCtrlSlidePreview* preview = Preview()) {
        int separate = 1;
        preview->SetMusic(&slide->GetAudio(&separate));
    }
    Changed();
}

bool CDlgPicConfPage_Aud::event(QEvent* event)
{
    if (const platform::MessageEvent* m = platform::AsMessage(event); m && m->Message() == kMsgSoundChanged) {
        OnSoundChanged();
        return true;
    }
    return CDlgPicConfPage_subpg::event(event);
}

// Without this a sound started here would play on while the page is out of sight.
void CDlgPicConfPage_Aud::hideEvent(QHideEvent* event)
{
    m_selector->PlayButton().Stop();
    CDlgPicConfPage_subpg::hideEvent(event);
}

// Places three columns around d, d + w and d + 2 * w, where d is a sixth and w a third of the
// inner width. A page 720 wide has an inner width of 700, so d is 116, w is 233 and the columns
// centre on 116, 349 and 582. QRect's right and bottom name the last pixel inside, hence the + 1.
void CDlgPicConfPage_Aud::Layout()
{
    const QRect r = rect().adjusted(10, 10, -10, -10);
    const int l = r.left();
    const int t = r.top();
    const int e = r.right() + 1;
    const int b = r.bottom() + 1;
    const int d = (e - l) / 6;
    const int w = (e - l) / 3;
    const int y = (t + b) / 2;
    m_selector->setGeometry(l, t, std::max(0, e - l), 32);
    m_offsetLabel->setGeometry(d - 100, y + 8, 90, 24);
    m_offset->setGeometry(d, y + 4, 40, 24);
    m_offsetUnit->setGeometry(d + 45, y + 8, 20, 24);
    m_toEnd->setGeometry(d - 80, y + 40, 165, 16);
    m_volumeLabel->setGeometry(d + w - 70, y - 4, 140, 20);
    m_volume->setGeometry(d + w - 80, y + 16, 160, 20);
    m_fade->setGeometry(d + w - 80, y + 40, 165, 16);
    m_musicLabel->setGeometry(d + 2 * w - 70, y - 4, 140, 20);
    m_music->setGeometry(d + 2 * w - 80, y + 16, 160, 20);
    m_musicFade->setGeometry(d + 2 * w - 80, y + 40, 165, 16);
    // Starts right below the line that paintEvent draws at 50 and covers the area of the other
    // controls, which are hidden whenever this text is visible.
    m_noSound->setGeometry(l, 51, std::max(0, e - l), std::max(0, height() - 51));
}

void CDlgPicConfPage_Aud::resizeEvent(QResizeEvent*)
{
    Layout();
}

void CDlgPicConfPage_Aud::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    p.setPen(Qt::black);
    p.drawLine(0, 50, width() - 1, 50);
}
