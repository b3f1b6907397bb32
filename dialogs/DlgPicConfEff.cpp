/*
 * Edits a slide's transition, the transition's own settings and two lengths in seconds.
 * IsPageShown fills the controls; a pick from a list, Return or a lost focus after typing then
 * leads to ApplyToSlide, which stores the transition's name and the lengths. It compares them with
 * what the slide holds and does nothing when its own slide would stay the same. Otherwise it stops
 * the preview, refits this slide and the one before, and brings the preview up to date. OnSettings
 * stores the settings by a path of its own.
 */
#include "dialogs/DlgPicConfEff.h"

#include "editors/CtrlEffectCombo.h"
#include "editors/CtrlSlidePreview.h"
#include "controls/CtrlComboBox.h"
#include "controls/CtrlLabel.h"
#include "dialogs/PicConfLabel.h"
#include "controls/OwnerDrawButton.h"
#include "core/EffectMgr.h"
#include "core/Slide.h"
#include "dialogs/DlgEffCustom.h"
#include "util/FontMgr.h"
#include "util/NumberRange.h"
#include "util/Settings.h"
#include "util/UiText.h"

#include <QLineEdit>
#include <QLocale>
#include <QPainter>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace {

constexpr unsigned kTextTitle = 10195;
constexpr unsigned kTextSettings = 10186;
constexpr unsigned kTextNote = 10460;
constexpr unsigned kTextTransitionLength = 10359;
constexpr unsigned kTextDisplayLength = 10371;
constexpr unsigned kTextNotInstalled = 10597;
constexpr int kFamilyArial = 2;

CCtrlComboBox* MakeDurationBox(QWidget* parent, int id, int first, int last)
{
    auto* box = new CCtrlComboBox(parent);
    box->setObjectName(QStringLiteral("duration%1").arg(id));
    box->setEditable(true);
    // A typed length stays in the edit field and is not added to the list, which holds whole
    // seconds from first to last, both included.
    box->setInsertPolicy(QComboBox::NoInsert);
    for (int s = first; s <= last; ++s)
        box->addItem(CDlgPicConfPage_Eff::FormatDuration(s));
    return box;
}

// Shows the value without selecting a list entry.
void ShowDuration(CCtrlComboBox* box, double seconds)
{
    // The order matters: choosing index -1 blanks the edit field, so the text has to be set
    // afterwards.
    box->setCurrentIndex(-1);
    box->setEditText(CDlgPicConfPage_Eff::FormatDuration(seconds));
}

} // namespace

CDlgPicConfPage_Eff::CDlgPicConfPage_Eff(QWidget* parent, CEffectMgr* manager, const CCtrlEffectImgLst* images)
    : CDlgPicConfPage_subpg(parent)
    , m_defaultDisplay(GetSettingInt(QStringLiteral("PicDelay"), 2))
    , m_defaultTransition(GetSettingInt(QStringLiteral("EffDelay"), 2))
{
    m_effectLabel = MakePageLabel(this, 4096, LoadUiText(kTextTitle, UiTextColon), SS_RIGHT);
    // Without a list from the caller the shared one is used; IsPageShown also takes the picture
    // for a missing transition from it.
    m_images = images ? images : &CCtrlEffectImgLst::GetInstance();
    m_effect = new CCtrlEffectCombo(this);
    m_effect->Create(false, manager, m_images);
    m_settings = new CCtrlBtnMac(LoadUiText(kTextSettings, UiTextEllipsis), this);
    m_settings->SetDlgCtrlID(kIdSettings);
    m_note = MakePageLabel(this, 4101, LoadUiText(kTextNote), SS_LEFT);
    m_note->SetTextColor(QColor(128, 128, 128));
    m_note->SetFont(GetFontMgr().GetFont(kFamilyArial, 8, false, false));
    m_transitionLabel = MakePageLabel(this, 4097, LoadUiText(kTextTransitionLength, UiTextColon), SS_RIGHT);
    // The list starts at 0 because a transition may take no time, while a display length starts at
    // 1; BoxValue treats a zero accordingly.
    m_transition = MakeDurationBox(this, kIdTransition, 0, 10);
    m_transitionUnit = MakePageLabel(this, 4099, QStringLiteral("s"), SS_LEFT);
    m_displayLabel = MakePageLabel(this, 4098, LoadUiText(kTextDisplayLength, UiTextColon), SS_RIGHT);
    m_display = MakeDurationBox(this, kIdDisplay, 1, 60);
    m_displayUnit = MakePageLabel(this, 4100, QStringLiteral("s"), SS_LEFT);

    // Qt emits activated for a user's choice, not for setCurrentIndex, so IsPageShown can fill the
    // boxes without storing anything.
    connect(m_effect, &QComboBox::activated, this, &CDlgPicConfPage_Eff::OnEffectChosen);
    connect(m_settings, &CCtrlBtnMac::BnClicked, this, [this](int, CCtrlBtnMac*) { OnSettings(); });
    connect(m_transition, &QComboBox::activated, this, [this](int) { CommitTransition(); });
    connect(m_display, &QComboBox::activated, this, [this](int) {
        ApplyToSlide(nullptr);
        NotifySlideChanged();
    });
    // Leaving a box without having edited it commits nothing.
    connect(m_transition, &CCtrlComboBox::FocusLost, this, [this](CCtrlComboBox*, int edited) {
        if (edited)
            CommitTransition();
    });
    connect(m_display, &CCtrlComboBox::FocusLost, this, [this](CCtrlComboBox*, int edited) {
        if (edited)
            CommitDisplay();
    });
    connect(m_transition->lineEdit(), &QLineEdit::returnPressed, this, &CDlgPicConfPage_Eff::CommitTransition);
    connect(m_display->lineEdit(), &QLineEdit::returnPressed, this, &CDlgPicConfPage_Eff::CommitDisplay);
}

QString CDlgPicConfPage_Eff::GetTitle() const
{
    return LoadUiText(kTextTitle);
}

// Reads the number at the start of the text and ignores what follows: "2.5 s" gives 2.5, "1e3"
// gives 1000, and a text without a leading number gives 0.
double CDlgPicConfPage_Eff::ReadDuration(const QString& text)
{
    static const QRegularExpression number(QStringLiteral(R"(^\s*[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?)"));
    const QRegularExpressionMatch match = number.match(text);
    if (!match.hasMatch())
        return 0.0;
    bool ok = false;
    const double value = QLocale::c().toDouble(match.captured(0).trimmed(), &ok);
    // Too many digits to hold read as infinite, of their sign.
    return ok || std::isinf(value) ? value : 0.0;
}

// QString::asprintf writes a decimal point whatever the locale, which is the form ReadDuration
// reads back.
QString CDlgPicConfPage_Eff::FormatDuration(double seconds)
{
    return QString::asprintf("%.2f", seconds);
}

// Finds the entry that stands for a transition not installed. IsPageShown appends it, so it can be
// only the last one, and it is known by having no effect behind it. The result is -1 for an empty
// list or when the last entry has an effect.
int CDlgPicConfPage_Eff::MissingEntry() const
{
    const int last = m_effect->count() - 1;
    return last >= 0 && !m_effect->GetEffect(last) ? last : -1;
}

bool CDlgPicConfPage_Eff::IsPageShown()
{
    CSlide* slide = GetSlide();
    if (!slide)
        return true;
    // The entry left by the slide shown before goes first; otherwise such entries would pile up
    // while walking through slides.
    if (const int missing = MissingEntry(); missing >= 0)
        m_effect->removeItem(missing);
    const QString& name = slide->GetEffect();
    int index = -1;
    for (int i = 0; i < m_effect->count() && index < 0; ++i)
        if (CEffect* effect = m_effect->GetEffect(i); effect && effect->GetName() == name)
            index = i;
    if (index < 0 && !name.isEmpty()) {
        // Shown as not installed; storing keeps the name until the user picks another one.
        m_effect->addItem(FormatUiText(kTextNotInstalled, name));
        index = m_effect->count() - 1;
        m_effect->SetItemImage(index, m_images->Lookup(CCtrlEffectImgLst::kPicNoPicture));
    }
    // A slide without a transition shows the first entry without taking its name.
    m_effectStandIn = index < 0 && name.isEmpty() ? 0 : -1;
    m_effect->setCurrentIndex(std::max(index, 0));
    EnableSettings();
    double display = 0.0, transition = 0.0;
    slide->GetDurations(&display, &transition, nullptr);
    ShowDuration(m_transition, transition);
    ShowDuration(m_display, display);
    // ApplyToSlide stores no display length for a video, so its box is for reading only.
    m_display->setEnabled(!slide->IsVideo());
    return true;
}

void CDlgPicConfPage_Eff::EnableSettings()
{
    CEffect* effect = m_effect->GetSelectedEffect();
    int count = 0;
    if (effect)
        effect->GetSettings(&count);
    m_settings->setEnabled(count > 0);
}

void CDlgPicConfPage_Eff::OnEffectChosen(int index)
{
    m_effectStandIn = -1; // chosen: the entry's transition is meant now
    // The missing entry is the last one, so taking it out does not shift the index of the chosen
    // entry.
    if (const int missing = MissingEntry(); missing >= 0 && index != missing)
        m_effect->removeItem(missing); // the user picked an installed transition
    ApplyToSlide(nullptr);
    NotifySlideChanged();
}

// Rewrites the typed text as the value it is taken for before storing: "3" becomes "3.00", a text
// without a number becomes "0.00", and a negative number becomes the default. ApplyToSlide then
// reads the box again.
void CDlgPicConfPage_Eff::CommitTransition()
{
    double transition = 0.0;
    if (const CSlide* slide = GetSlide())
        slide->GetDurations(nullptr, &transition, nullptr);
    m_transition->setEditText(FormatDuration(BoxValue(m_transition, transition, m_defaultTransition, true)));
    ApplyToSlide(nullptr);
    // A video's display length is not typed here but can move with its transition, so the box is
    // filled again from the slide.
    if (CSlide* slide = GetSlide(); slide && slide->IsVideo()) {
        double display = 0.0;
        slide->GetDurations(&display, nullptr, nullptr);
        m_display->setEditText(FormatDuration(display));
    }
    NotifySlideChanged();
}

// Unlike for a transition, zero is refused here, so "0" or a text without a number turns into the
// default display length.
void CDlgPicConfPage_Eff::CommitDisplay()
{
    double display = 0.0;
    if (const CSlide* slide = GetSlide())
        slide->GetDurations(&display, nullptr, nullptr);
    m_display->setEditText(FormatDuration(BoxValue(m_display, display, m_defaultDisplay, false)));
    ApplyToSlide(nullptr);
    NotifySlideChanged();
}

double CDlgPicConfPage_Eff::BoxValue(const CCtrlComboBox* box, double stored, double fallback, bool zeroAllowed)
{
    // What the box shows of the slide stays as the slide holds it: showing rounds it.
    const QString text = box->currentText();
    // A stored 3.3333 is shown as 3.33. As long as the box still reads that, 3.3333 is returned,
    // so committing another field does not shorten it to 3.33.
    if (text == FormatDuration(stored))
        return stored;
    const double value = ReadDuration(text);
    // Negative input, including minus infinity, gives the fallback; values that are too large,
    // including infinity, are cut to the upper limit.
    return value < 0.0 || (value == 0.0 && !zeroAllowed) ? fallback : std::min(value, kSecondsRange.high);
}

// Stores the page into its own slide when the argument is null, else into the given one. The
// slide's current values are read first, as they decide what counts as a change in the boxes.
void CDlgPicConfPage_Eff::ApplyToSlide(CSlide* slide)
{
    CSlide* own = GetSlide();
    CSlide* target = slide ? slide : own;
    if (!own || !target)
        return;
    double ownDisplay = 0.0;
    double ownTransition = 0.0;
    own->GetDurations(&ownDisplay, &ownTransition, nullptr);
    // A transition that is not installed, or none, travels by the slide's name.
    CEffect* effect = m_effect->currentIndex() != m_effectStandIn ? m_effect->GetSelectedEffect() : nullptr;
    const QString name = effect ? effect->GetName() : own->GetEffect();
    const double transition = BoxValue(m_transition, ownTransition, m_defaultTransition, true);
    // The display length is copied only when neither slide is a video.
    const bool displayed = !own->IsVideo() && !target->IsVideo();
    const double display = BoxValue(m_display, ownDisplay, m_defaultDisplay, false);
    EnableSettings();
    // The shortcut holds for the page's own slide alone; another slide is written even when the
    // page shows no change.
    if (target == own && name == own->GetEffect() && transition == ownTransition &&
        (!displayed || display == ownDisplay))
        return; // nothing changed
    if (Preview())
        Preview()->Stop(true);
    target->SetEffect(name);
    target->FitDurationToVideo(transition);
    // The slide before is refitted once this one has its new transition length. The first slide
    // has none before it.
    if (CSlide* previous = target->GetPrevSlide())
        previous->FitDurationToVideo(-1);
    if (displayed)
        target->SetDisplayDuration(display);
    target->NotifyChanged();
    // The preview belongs to the page's own slide, so storing into another one does not give it a
    // new length.
    if (target == own && Preview()) {
        Preview()->SetDuration(own->GetTotalDuration());
        Preview()->ApplyKeyframes();
    }
}

// Works on the effect's own records: the slide's stored settings are put into the effect, the
// dialog gets those records, and after it closes they are copied back into the slide. With any
// result but 1 the slide's list stays as it was.
void CDlgPicConfPage_Eff::OnSettings()
{
    CSlide* slide = GetSlide();
    CEffect* effect = m_effect->GetSelectedEffect();
    if (!slide || !effect)
        return;
    effect->ApplySettings(&slide->GetEffectSettings());
    int count = 0;
    CEffectSetting* records = effect->GetSettings(&count);
    if (count < 1)
        return;
    CDlgEffCustom dialog(this);
    dialog.SetSettings(records, count);
    if (dialog.DoModal() != 1)
        return;
    CEffectSettingList& stored = slide->GetEffectSettings();
    // The list is emptied before it is filled, so it ends up with exactly the count records of
    // this effect.
    slide->RemoveAllEffectSettings();
    for (int i = 0; i < count; ++i)
        stored.push_back(records[i]);
    slide->NotifyChanged();
    NotifySlideChanged();
}

// The left group hangs on the left edge and the right one on the middle C. At a width of 720, L is
// 10 and C is 360, so the length boxes start at 500.
void CDlgPicConfPage_Eff::resizeEvent(QResizeEvent* event)
{
    CDlgPicConfPage_subpg::resizeEvent(event);
    const QRect r = rect().adjusted(10, 5, -10, -5);
    const int L = r.left();
    const int T = r.top();
    const int C = (L + r.right() + 1) / 2;
    m_effectLabel->setGeometry(L + 30, T + 35, 80, 24);
    m_effect->setGeometry(L + 120, T + 35, 160, 24);
    m_settings->setGeometry(L + 120, T + 65, 100, 24);
    m_note->setGeometry(L + 120, T + 95, 300, 24);
    // The length labels reach further left than the boxes' 100 pixels: their texts need it.
    m_transitionLabel->setGeometry(C - 10, T + 35, 140, 24);
    m_transition->setGeometry(C + 140, T + 35, 80, 24);
    m_transitionUnit->setGeometry(C + 225, T + 35, 10, 24);
    m_displayLabel->setGeometry(C - 10, T + 70, 140, 24);
    m_display->setGeometry(C + 140, T + 70, 80, 24);
    m_displayUnit->setGeometry(C + 225, T + 70, 10, 24);
}

void CDlgPicConfPage_Eff::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
}
