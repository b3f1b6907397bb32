/*
 * Lets the person choose pan and zoom, slide length, effect and transition length, and writes the
 * choices to slides on demand. The controls hold the choice, which UpdatePreview merely plays in
 * the small preview; slides change when a menu command arrives in event, passes through OnCommand
 * and reaches the Apply functions, which read the controls directly. Document updates come in
 * through OnUpdate, which also fetches m_album, the album shown. It ignores updates this bar sent
 * itself, so the bar refreshes its own texts after a change.
 */
#include "bars/BarEffects.h"

#include "controls/CtrlComboBox.h"
#include "controls/CtrlCommand.h"
#include "controls/CtrlLabel.h"
#include "controls/CtrlMenu.h"
#include "controls/MsgBox.h"
#include "core/Album.h"
#include "core/AlbumItem.h"
#include "core/DialogServices.h"
#include "core/MainDoc.h"
#include "core/Project.h"
#include "core/Slide.h"
#include "core/SlideContainer.h"
#include "editors/CtrlEffectCombo.h"
#include "editors/CtrlPreviewEffect.h"
#include "editors/EffectDialogs.h"
#include "platform/PostMessage.h"
#include "util/AppContext.h"
#include "util/FontMgr.h"
#include "util/NumberRange.h"
#include "util/Settings.h"
#include "util/TaskPause.h"
#include "util/TimeText.h"
#include "util/UiText.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QFontMetrics>
#include <QPainter>
#include <QRegularExpression>
#include <QThread>

#include <algorithm>

namespace {

constexpr unsigned kTextLength = 10127;
constexpr unsigned kTextMusic = 10099;
constexpr unsigned kTextPanZoom = 10083;
// The position in this list is the preset number ApplyPanZoom passes on, and 0 there resets the
// keyframes, so the entries cannot be reordered freely. The constructor starts at index 4, text
// 10462.
constexpr unsigned kTextPresets[6] = {10214, 10465, 10466, 10467, 10462, 10081};
constexpr unsigned kTextApply = 10071;
constexpr unsigned kTextAllAlbums = 10169;
constexpr unsigned kTextSettings = 10186;
constexpr unsigned kTextEffect = 10084;
constexpr unsigned kTextSlideLength = 10082;
constexpr unsigned kTextSeconds = 10240;
constexpr unsigned kTextTransitionLength = 10085;
constexpr unsigned kTextRemind = 10332;
constexpr unsigned kTextRemindTitle = 10360;
constexpr unsigned kTextOneMissing = 10086;
constexpr unsigned kTextTwoMissing = 10087;
constexpr unsigned kTextAlbumsCaption = 10070;
constexpr unsigned kTextSettingsNote = 10170;
constexpr int kMenuEffect = 224, kMenuTransition = 225, kMenuSlide = 226, kMenuPanZoom = 227, kMenuAlbums = 228;
constexpr int kApplyPauseMs = 200;

// One command for all albums: the id that arrives in OnCommand, the bits ApplyToAlbum tests to
// pick its parts, and the question asked first.
struct AlbumsCommand {
    int command;
    unsigned mask;
    unsigned text;
};
// The first mask is the union of the other four, 1 + 2 + 4 + 8 = 15, so a new part needs a bit of
// its own and a place in that sum.
constexpr AlbumsCommand kAlbumsCommands[] = {
    {CBarEffects::kCmdAlbumsAll, 15, 10069},      {CBarEffects::kCmdAlbumsPanZoom, 2, 10470},
    {CBarEffects::kCmdAlbumsSlide, 1, 10471},     {CBarEffects::kCmdAlbumsEffect, 8, 10472},
    {CBarEffects::kCmdAlbumsTransition, 4, 10473},
};

CCtrlLabel* MakeLabel(QWidget* parent, int id, const QString& text, unsigned style, const QFont& font)
{
    auto* label = new CCtrlLabel(parent);
    label->SetDlgCtrlID(id);
    label->SetStyle(style);
    label->SetBkColor(Qt::white);
    label->SetFont(font);
    label->SetText(text);
    return label;
}

// Lists whole seconds from first to last but sets value as free text with no entry selected. A
// stored default outside the list, say 90 in the box for 1 to 60, therefore still shows as
// "90.00". Duration reads the text, not the index.
CCtrlComboBox* MakeDurationBox(QWidget* parent, int first, int last, int value, const QFont& font)
{
    auto* box = new CCtrlComboBox(parent);
    box->setEditable(true);
    box->setInsertPolicy(QComboBox::NoInsert);
    box->setFont(font);
    for (int s = first; s <= last; ++s)
        box->addItem(QString::asprintf("%.2f", static_cast<double>(s)));
    box->setCurrentIndex(-1);
    box->setEditText(QString::asprintf("%0.2f", static_cast<double>(value)));
    return box;
}

QString Length(double seconds)
{
    return FormatLocaleTime(seconds, seconds >= 3600.0 ? 3 : 6);
}

// A slide without a main item counts as a picture too, so it takes a slide length; ApplyPanZoom
// tests the item itself before it asks here.
bool IsPicture(const CSlide& slide)
{
    const CAlbumItem* item = slide.GetMainItem();
    return !item || !slide.IsVideo();
}

} // namespace

CBarEffects::CBarEffects(QWidget* parent, const QString& pluginFolder, const CCtrlEffectImgLst* images)
    : QWidget(parent)
    , m_effects(pluginFolder)
    , m_defaultPicture(GetSettingInt(QStringLiteral("PicDelay"), 2))
    , m_defaultTransition(GetSettingInt(QStringLiteral("EffDelay"), 2))
{
    setObjectName(QStringLiteral("BarEffects"));
    CFontMgr& fonts = GetFontMgr();
    const QFont& small = fonts.GetFont(0, 8, false, false);
    const QFont& rowFont = fonts.GetFont(2, 9, false, false);
    m_title = MakeLabel(this, 5403, QString(), SS_LEFTNOWORDWRAP, fonts.GetFont(2, 10, true, false));
    m_durationInfo = MakeLabel(this, 5404, LoadUiText(kTextLength), SS_LEFT, fonts.GetFont(2, 8, false, false));
    m_musicInfo = MakeLabel(this, 5405, QString(), SS_LEFT, fonts.GetFont(2, 8, false, false));
    m_preview = new CCtrlPreviewEffect(this);
    m_preview->Create(this, QRect(0, 0, 160, 120), 0, kIdPreview, 0, 0);
    m_note = MakeLabel(this, -1, QString(), SS_CENTER, fonts.GetFont(2, 8, false, false)); // wraps
    m_panZoomLabel = MakeLabel(this, 5407, LoadUiText(kTextPanZoom, UiTextColon), SS_RIGHT, rowFont);
    m_panZoom = new CCtrlComboBox(this);
    m_panZoom->setFont(small);
    for (unsigned text : kTextPresets)
        m_panZoom->addItem(LoadUiText(text));
    m_panZoom->setCurrentIndex(4);
    auto applyButton = [this, &small](int id, int menu, const QString& text) {
        auto* button = new CCtrlBtnMenu(menu, text, this);
        button->SetDlgCtrlID(id);
        button->SetModifyCallback(this);
        button->SetOwner(this);
        button->setFont(small);
        return button;
    };
    m_applyPanZoom = applyButton(kIdApplyPanZoom, kMenuPanZoom, LoadUiText(kTextApply));
    m_applySlide = applyButton(kIdApplySlide, kMenuSlide, LoadUiText(kTextApply));
    m_applyEffect = applyButton(kIdApplyEffect, kMenuEffect, LoadUiText(kTextApply));
    m_applyTransition = applyButton(kIdApplyTransition, kMenuTransition, LoadUiText(kTextApply));
    m_allAlbums = applyButton(kIdAllAlbums, kMenuAlbums, LoadUiText(kTextAllAlbums));
    m_effect = new CCtrlEffectCombo(this);
    m_effect->Create(true, &m_effects, images);
    m_effect->setFont(small);
    const int stored = m_effect->FindEffect(GetSettingString(QStringLiteral("Effect"), QStringLiteral("Fade Plugin")));
    // A negative index means the stored name is not among the effects offered; the first entry
    // then stands in.
    m_effect->setCurrentIndex(stored >= 0 ? stored : 0);
    m_settings = new CCtrlBtnMac(LoadUiText(kTextSettings), this);
    m_settings->SetDlgCtrlID(kIdSettings);
    m_settings->setFont(small);
    m_effectLabel = MakeLabel(this, 5393, LoadUiText(kTextEffect, UiTextColon), SS_RIGHT, rowFont);
    m_slideLabel = MakeLabel(this, 5399, LoadUiText(kTextSlideLength, UiTextColon), SS_RIGHT, rowFont);
    m_slideUnit = MakeLabel(this, 5401, LoadUiText(kTextSeconds), SS_LEFT, fonts.GetFont(2, 10, false, false));
    m_transitionLabel = MakeLabel(this, 5400, LoadUiText(kTextTransitionLength, UiTextColon), SS_RIGHT, rowFont);
    m_transitionUnit = MakeLabel(this, 5402, LoadUiText(kTextSeconds), SS_LEFT, fonts.GetFont(2, 10, false, false));
    m_transitionLength = MakeDurationBox(this, 0, 10, m_defaultTransition, small);
    m_slideLength = MakeDurationBox(this, 1, 60, m_defaultPicture, small);

    // activated comes from the person's choice and not from setCurrentIndex, so filling the boxes
    // in code brings up no reminder. Without a chosen effect UpdatePreview returns false, and the
    // reminder stays away as well.
    auto chosen = [this](int) {
        if (UpdatePreview())
            Remind();
    };
    for (QComboBox* box : {static_cast<QComboBox*>(m_effect), static_cast<QComboBox*>(m_panZoom),
                           static_cast<QComboBox*>(m_slideLength), static_cast<QComboBox*>(m_transitionLength)})
        connect(box, &QComboBox::activated, this, chosen);
    // Leaving a box after an edit and pressing Return both lead to CommitDuration; an untouched
    // box that loses focus keeps its text and does not restart the preview.
    for (CCtrlComboBox* box : {m_slideLength, m_transitionLength}) {
        connect(box, &CCtrlComboBox::FocusLost, this, [this](CCtrlComboBox* combo, int edited) {
            if (edited)
                CommitDuration(combo);
        });
        connect(box->lineEdit(), &QLineEdit::returnPressed, this, [this, box] { CommitDuration(box); });
    }
    connect(m_settings, &CCtrlBtnMac::BnClicked, this, [this](int, CCtrlBtnMac*) { OnSettings(); });
}

// QWidget's destructor deletes the child widgets only after the members of this class, m_effects
// included, are gone. Without these calls the preview would still point to a freed effect.
CBarEffects::~CBarEffects()
{
    // The preview lets go of the bar's effects before the manager frees them.
    m_preview->Stop(false, 0);
    m_preview->SetEffect(nullptr, 0);
}

// Posted messages end here whether or not they are commands: true marks them as handled, and
// QWidget does not see them.
bool CBarEffects::event(QEvent* event)
{
    if (const platform::MessageEvent* message = platform::AsMessage(event)) {
        if (message->Message() == controls::kWmCommand)
            OnCommand(static_cast<int>(message->WParam()));
        return true;
    }
    return QWidget::event(event);
}

// Keeps 4:3 for the height less 20 pixels: a bar 200 high gives 180 * 4 / 3 = 240. resizeEvent
// computes the same figure as k, and the two must stay equal or the frame and the preview drift
// apart.
int CBarEffects::PreviewWidth() const
{
    return (height() - 20) * 4 / 3;
}

QSize CBarEffects::minimumSizeHint() const
{
    // The rows take 360 pixels besides the width of their choices (see resizeEvent).
    constexpr int kLeastChoiceWidth = 120;
    // For a bar 200 high this is 240 + 360 + 120 = 720, the width at which resizeEvent arrives at
    // w = 120.
    return QSize(PreviewWidth() + 360 + kLeastChoiceWidth, 0);
}

// The frame round the rows, shared by layout and painting. Its right side stays 8 pixels short of
// the note and the preview area, which begin at width() - PreviewWidth() - 10.
QRect CBarEffects::GroupRect() const
{
    return QRect(QPoint(6, 48), QPoint(width() - 18 - PreviewWidth(), height() - 8));
}

double CBarEffects::ReadBox(CCtrlComboBox* box) const
{
    // the number at the start of the text, as strtod reads it
    static const QRegularExpression number(QStringLiteral(R"(^\s*[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?)"));
    // Text after the number is ignored and text without one reads as 0: "2.5 s" gives 2.5, "3,5"
    // gives 3, "abc" gives 0. The C locale keeps the point as decimal sign whatever the desktop's
    // language.
    const QRegularExpressionMatch match = number.match(box->currentText());
    return match.hasMatch() ? QLocale::c().toDouble(match.captured(0).trimmed()) : 0.0;
}

// -1 stands for a missing list and for an empty selection alike; SetPreviewSlides turns both into
// the start of the album.
int CBarEffects::FirstSelectedSlide() const
{
    if (!m_slideList)
        return -1;
    std::vector<CSlide*> selected;
    m_slideList->GetSlides(selected, true);
    return selected.empty() ? -1 : m_slideList->IndexOf(selected.front());
}

// Gives album indexes in ascending order, either all of them or those selected in the slide list.
// A selected entry that the list cannot place, or whose index lies past the album's end, is
// dropped, so the Apply functions get indexes within the album. An empty result tells OnCommand
// that there is nothing to do.
std::vector<int> CBarEffects::Targets(bool all) const
{
    std::vector<int> slides;
    if (!m_album)
        return slides;
    if (all) {
        for (int i = 0; i < m_album->GetSlideCount(); ++i)
            slides.push_back(i);
        return slides;
    }
    if (!m_slideList)
        return slides;
    std::vector<CSlide*> selected;
    m_slideList->GetSlides(selected, true);
    for (CSlide* slide : selected)
        if (const int index = m_slideList->IndexOf(slide); index >= 0 && index < m_album->GetSlideCount())
            slides.push_back(index);
    std::sort(slides.begin(), slides.end());
    return slides;
}

// Touches just the "selected" entry of the menu given by menuId and enables it when at least one
// slide is a target; the other entries keep their state.
void CBarEffects::OnModifyMenu(int menuId, CCtrlMenu* popup)
{
    if (!popup)
        return;
    const bool any = m_album && !Targets(false).empty();
    const std::pair<int, int> entries[] = {{kMenuEffect, kCmdEffectSelected},
                                           {kMenuTransition, kCmdTransitionSelected},
                                           {kMenuSlide, kCmdSlideSelected},
                                           {kMenuPanZoom, kCmdPanZoomSelected}};
    for (const auto& [menu, command] : entries) {
        if (menu != menuId)
            continue;
        for (QAction* action : popup->Menu()->actions())
            if (CCtrlMenu::CommandOf(action) == command)
                action->setEnabled(any);
    }
}

void CBarEffects::ApplyPanZoom(CAlbum& album, const std::vector<int>& slides)
{
    const int preset = m_panZoom->currentIndex();
    for (int i : slides) {
        CSlide* slide = album.GetSlide(i);
        CAlbumItem* item = slide ? slide->GetMainItem() : nullptr;
        // Targets does not filter by content, so videos and slides without a main item are passed
        // over here.
        if (!item || !IsPicture(*slide))
            continue;
        if (preset == 0)
            item->ResetKeyframes(false);
        else
            slide->ApplyPanZoomPreset(item, preset);
    }
}

void CBarEffects::ApplySlideLength(CAlbum& album, const std::vector<int>& slides)
{
    const double seconds = Duration(m_slideLength); // a typed value not committed yet follows the same rule
    for (int i : slides)
        if (CSlide* slide = album.GetSlide(i); slide && IsPicture(*slide))
            slide->SetDisplayDuration(seconds);
}

void CBarEffects::ApplyTransitionLength(CAlbum& album, const std::vector<int>& slides, bool all)
{
    double seconds = Duration(m_transitionLength);
    for (int i : slides)
        if (CSlide* slide = album.GetSlide(i))
            slide->SetTransitionDuration(seconds);
    // The album's own transition follows only when all slides are meant. Null stands for the part
    // not passed: here the effect name, in ApplyEffect the length.
    if (all)
        album.SetTransition(nullptr, &seconds);
    // This pass covers the whole album, not just the targets, and comes after the new transition
    // lengths are in place.
    for (int i = 0; i < album.GetSlideCount(); ++i)
        album.GetSlide(i)->FitDurationToVideo(-1);
}

void CBarEffects::ApplyEffect(CAlbum& album, const std::vector<int>& slides, bool all)
{
    CEffect* effect = m_effect->GetSelectedEffect();
    // No effect object means the random entry: SetRandomEffect runs once per target, so slides can
    // end up with different effects.
    if (!effect) {
        for (int i : slides)
            if (CSlide* slide = album.GetSlide(i))
                slide->SetRandomEffect(&m_effects);
        if (all) {
            // The album takes an effect by name, so a throwaway slide draws a random one and lends
            // its name.
            CSlide scratch;
            scratch.SetRandomEffect(&m_effects);
            const QString name = scratch.GetEffect();
            album.SetTransition(&name, nullptr);
        }
        return;
    }
    const QString name = effect->GetName();
    const auto stored = m_effects.GetCustomSettings(name);
    for (int i : slides) {
        CSlide* slide = album.GetSlide(i);
        if (!slide)
            continue;
        slide->SetEffect(name);
        // The old settings have to go before the stored ones are copied in; otherwise applying an
        // effect twice would leave two sets on the slide. Without stored settings the slide ends
        // up with none of its own.
        slide->RemoveAllEffectSettings();
        if (stored)
            for (const CEffectSetting& setting : *stored)
                slide->GetEffectSettings().push_back(setting);
    }
    if (all || (m_slideList && m_slideList->IsEndSelected()))
        album.SetTransition(&name, nullptr);
}

// The views are told with this bar as the sender and OnUpdate drops such updates, so the times
// shown in the bar have to be refreshed directly.
void CBarEffects::AfterApply(CAlbum& album, bool durations)
{
    album.NotifyChanged();
    if (durations)
        RefreshInfo();
    if (CMainDoc* document = GetAppContext().GetDocument())
        document->UpdateAllViews(nullptr, kHintRefresh, this);
}

void CBarEffects::OnCommand(int command)
{
    // The commands for all albums come first because they need no current album. The question is
    // asked before anything changes, and an answer other than Yes leaves every album as it was.
    for (const AlbumsCommand& albums : kAlbumsCommands) {
        if (albums.command != command)
            continue;
        if (MsgBox(this, LoadUiText(albums.text), LoadUiText(kTextAlbumsCaption), MB_YESNO | MB_ICONQUESTION) != IDYES)
            return;
        CProject* project = GetAppContext().GetProject();
        if (!project)
            return;
        for (int i = 0; i < project->GetAlbumCount(); ++i) {
            CAlbum* album = project->GetAlbum(i);
            if (!album)
                continue;
            ApplyToAlbum(*album, albums.mask);
            if (album == m_album) {
                RefreshInfo();
                if (CMainDoc* document = GetAppContext().GetDocument())
                    document->UpdateAllViews(nullptr, kHintRefresh, this);
            }
        }
        if (m_album)
            m_album->NotifyChanged();
        return;
    }
    if (!m_album || m_album->GetSlideCount() == 0)
        return;
    const bool all = command == kCmdEffectAll || command == kCmdSlideAll || command == kCmdTransitionAll ||
                     command == kCmdPanZoomAll;
    // Worked out before the wait cursor and the pause, so a command without targets or without a
    // choice returns at once.
    const std::vector<int> slides = Targets(all);
    const bool noChoice = ((command == kCmdPanZoomAll || command == kCmdPanZoomSelected) && m_panZoom->currentIndex() < 0) ||
                          ((command == kCmdEffectAll || command == kCmdEffectSelected) && m_effect->currentIndex() < 0);
    if (slides.empty() || noChoice)
        return; // nothing to change: no undo step
    // Override cursors stack, so each way out below, the default case included, has to restore the
    // one set here or the wait cursor stays. The sleep holds the GUI thread for 200 ms before the
    // work begins.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QThread::msleep(kApplyPauseMs);
    bool durations = false;
    switch (command) {
    case kCmdPanZoomAll:
    case kCmdPanZoomSelected:
        ApplyPanZoom(*m_album, slides);
        break;
    case kCmdSlideAll:
    case kCmdSlideSelected:
        ApplySlideLength(*m_album, slides);
        durations = true;
        break;
    case kCmdTransitionAll:
    case kCmdTransitionSelected:
        ApplyTransitionLength(*m_album, slides, all);
        durations = true;
        break;
    case kCmdEffectAll:
    case kCmdEffectSelected:
        ApplyEffect(*m_album, slides, all);
        break;
    default:
        QApplication::restoreOverrideCursor();
        return;
    }
    QApplication::restoreOverrideCursor();
    AfterApply(*m_album, durations);
}

// Applies the parts named by mask to a whole album, which need not be the one shown, using the
// choices in this bar. Duration yields a length for whatever text is in its box, so only the pan
// and zoom box and the effect box are checked for a missing choice.
void CBarEffects::ApplyToAlbum(CAlbum& album, unsigned mask)
{
    std::vector<int> slides;
    for (int i = 0; i < album.GetSlideCount(); ++i)
        slides.push_back(i);
    if (mask & kSlideLength)
        ApplySlideLength(album, slides);
    if (mask & kTransitionLength)
        ApplyTransitionLength(album, slides, true);
    if ((mask & kPanZoom) && m_panZoom->currentIndex() >= 0)
        ApplyPanZoom(album, slides);
    if ((mask & kEffect) && m_effect->currentIndex() >= 0)
        ApplyEffect(album, slides, true);
}

// There is no separate stop call: false pauses and clears the note, while true pauses first and
// then plays.
void CBarEffects::PlayPreview(bool play)
{
    PauseAllExcept(nullptr);
    if (play) {
        m_preview->Play();
        // Asked after Play. A count of 1 picks one text, any other count except 0 the second, and
        // 0 clears a note left from an earlier run.
        const int missing = m_preview->GetMissingSlideCount();
        m_note->SetText(missing == 0 ? QString()
                                     : LoadUiText(missing == 1 ? kTextOneMissing : kTextTwoMissing, UiTextParens));
    } else {
        m_note->SetText(QString());
    }
    m_note->update();
}

// Starts one slide ahead of the first selected one, so that the selected slide comes second: index
// 5 gives 4. Index 0 and no selection, -1, both give 0.
void CBarEffects::SetPreviewSlides()
{
    const int first = FirstSelectedSlide();
    m_preview->SetSlides(m_album, first >= 1 ? first - 1 : 0);
}

// Rebuilds the preview from the controls and returns false only when no effect is chosen. Playback
// is paused before slides or effect are exchanged, and starts again once slides, effect and
// lengths are all set.
bool CBarEffects::UpdatePreview()
{
    if (m_effect->currentIndex() < 0)
        return false;
    CEffect* effect = m_effect->GetSelectedEffect();
    if (!effect) {
        PlayPreview(false);
        m_preview->SetEffect(nullptr, 0);
        // The random entry has something to set as well: OnSettings opens the editor of the random
        // set for it.
        m_settings->setEnabled(true);
        return true;
    }
    effect->ApplySettings(nullptr);
    int count = 0;
    effect->GetSettings(&count);
    m_settings->setEnabled(count > 0);
    const double transition = Duration(m_transitionLength);
    const double picture = Duration(m_slideLength);
    PlayPreview(false);
    // With 0 seconds an effect has no time to run, so the preview is left without one and stays
    // paused.
    if (transition <= 0.0) {
        m_preview->SetEffect(nullptr, 0);
        return true;
    }
    SetPreviewSlides();
    m_preview->SetEffect(effect, m_panZoom->currentIndex());
    m_preview->SetDurations(picture, transition);
    PlayPreview(true);
    return true;
}

void CBarEffects::Remind()
{
    AskYesNo(QStringLiteral("RemindEffApp"), LoadUiText(kTextRemind), QString(), LoadUiText(kTextRemindTitle), false,
             this);
}

// Turns the box's text into the length to use and corrects the text where the rules change the
// number. A slide must last longer than 0, so "0" or "abc" there becomes the default slide length,
// while 0 is a valid transition length and stays. A negative number gives the default in both
// boxes. "7.5" is left as typed unless rewrite is set, which makes it "7.50".
double CBarEffects::Duration(CCtrlComboBox* box, bool rewrite)
{
    const bool slide = box == m_slideLength;
    const double fallback = slide ? m_defaultPicture : m_defaultTransition;
    const double typed = ReadBox(box);
    double value = typed;
    // The comparisons are negated so that a value that is not a number would take the default too,
    // instead of slipping past both tests.
    if ((slide && !(typed > 0.0)) || !(typed >= 0.0))
        value = fallback;
    value = kSecondsRange.Clamp(value, fallback);
    // a number changed by the rules shows as it is taken
    if (rewrite || value != typed) {
        box->setEditText(QString::asprintf("%.2f", value));
        box->lineEdit()->setCursorPosition(0); // a long number shows from its first digit
    }
    return value;
}

// Tidies the text and replays the preview; slides receive the length only through a later apply
// command.
void CBarEffects::CommitDuration(CCtrlComboBox* box)
{
    Duration(box, true);
    UpdatePreview();
}

void CBarEffects::RefreshInfo()
{
    if (!m_album)
        return;
    m_durationInfo->SetText(QStringLiteral("%1: %2").arg(LoadUiText(kTextLength), Length(m_album->GetDuration())));
    m_musicInfo->SetText(QStringLiteral("%1: %2").arg(LoadUiText(kTextMusic), Length(m_album->GetMusicDuration())));
    m_slideLength->setEnabled(true);
    m_transitionLength->setEnabled(true);
}

void CBarEffects::OnSettings()
{
    if (m_effect->currentIndex() < 0)
        return;
    // The editors are hooks that may be unset; the button then does nothing.
    const EffectDialogs& dialogs = GetEffectDialogs();
    CEffect* effect = m_effect->GetSelectedEffect();
    if (!effect) {
        if (dialogs.editRandomSet)
            dialogs.editRandomSet(this);
        return;
    }
    effect->ApplySettings(nullptr);
    int count = 0;
    CEffectSetting* records = effect->GetSettings(&count);
    if (count < 1 || !dialogs.editSettings)
        return;
    // The editor gets the effect's own records. Storing them under the effect's name is what lets
    // ApplyEffect copy them to slides later; when the editor returns false nothing is stored.
    if (dialogs.editSettings(records, count, LoadUiText(kTextSettingsNote, UiTextParens), this))
        m_effects.SetCustomSettings(effect->GetName(), records, count);
}

void CBarEffects::OnUpdate(int hint, void* sender)
{
    // The bar refreshes its times itself where it sends updates, in AfterApply and OnCommand, so
    // its own updates need no second pass.
    if (sender == this)
        return;
    switch (hint) {
    case 0:
    case 8448:
        // The preview lets go of its slides and effect before the album is looked up again. It
        // therefore does not hold on to the previous album, even when there is no current one and
        // the function returns early.
        PlayPreview(false);
        m_preview->SetSlides(nullptr, 0);
        m_preview->SetEffect(nullptr, 0);
        m_album = GetCurrentAlbum();
        if (!m_album)
            return;
        m_title->SetText(m_album->GetDisplayName(false));
        // A hidden bar plays nothing; showEvent rebuilds the preview from the controls when the
        // bar appears.
        if (isVisible() && m_effect->currentIndex() >= 0) {
            CEffect* effect = m_effect->GetSelectedEffect();
            if (effect)
                effect->ApplySettings(nullptr);
            SetPreviewSlides();
            m_preview->SetEffect(effect, m_panZoom->currentIndex());
            PlayPreview(true);
        }
        RefreshInfo();
        break;
    case 8449:
        if (m_album)
            m_title->SetText(m_album->GetDisplayName(false));
        break;
    case 8450:
    case 8451:
        // Album and effect stay as they are; the preview only moves to the slides of the present
        // selection.
        if (isVisible()) {
            PlayPreview(false);
            SetPreviewSlides();
            PlayPreview(true);
        }
        RefreshInfo();
        break;
    default: break;
    }
}

void CBarEffects::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    UpdatePreview();
    RefreshInfo();
}

void CBarEffects::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    PlayPreview(false);
    // A hidden bar holds no effect in its preview; UpdatePreview sets it again from showEvent.
    m_preview->SetEffect(nullptr, 0);
}

void CBarEffects::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const int cx = width(), cy = height();
    const int k = (cy - 20) * 4 / 3;
    // The 360 is what a row needs besides its choice: 12 and 120 to the left of it, 180 from its
    // end to the end of the settings button, 30 to the frame, 8 to the preview and 10 beyond that.
    // A bar of 1000 by 200 has k = 240 and so w = 400.
    int w = cx - k - 360;
    int x0 = 12;
    // The rows are centred at 200 wide, or wider where a choice needs it to read whole.
    const int most = std::max({200, m_panZoom->WidthForItems(), m_effect->WidthForItems()});
    // Spare width is shared between both sides: w = 400 with most = 200 gives x0 = 100 + 12 = 112
    // and choices 200 wide.
    if (w > most) {
        x0 = (w - most) / 2 + 12;
        w = most;
    }
    const int x1 = x0 + 120;
    m_title->setGeometry(10, 4, cx / 2 - 10, 20);
    m_durationInfo->setGeometry(10, 24, 140, 20);
    m_musicInfo->setGeometry(165, 24, 140, 20);
    // The rows from the top of their box down, each a step below the one before; the last
    // ends clear of the box's bottom border.
    const QRect group = GroupRect();
    const int panZoomY = group.top() + 8;
    const int slideY = panZoomY + 23;
    const int effectHeight = m_effect->MeasureItemHeight() + 4;
    const int effectY = slideY + 20 + 8;
    const int effectRowY = effectY + (effectHeight - 20) / 2; // its label and buttons, centred on it
    const int transitionY = effectY + effectHeight + 4;
    const int allAlbumsY = transitionY + 20 + 10;
    m_panZoomLabel->setGeometry(x0, panZoomY, 110, 20);
    m_panZoom->setGeometry(x1, panZoomY, w, 20);
    m_applyPanZoom->setGeometry(x1 + w + 20, panZoomY, 70, 20);
    m_slideLabel->setGeometry(x0, slideY, 110, 20);
    m_slideLength->setGeometry(x1, slideY, 70, 20);
    m_slideUnit->setGeometry(x1 + 80, slideY, 30, 20);
    m_applySlide->setGeometry(x1 + w + 20, slideY, 70, 20);
    m_effectLabel->setGeometry(x0, effectRowY, 110, 20);
    m_effect->setGeometry(x1, effectY, w, effectHeight);
    m_applyEffect->setGeometry(x1 + w + 20, effectRowY, 70, 20);
    m_settings->setGeometry(x1 + w + 100, effectRowY, 80, 20);
    m_transitionLabel->setGeometry(x0, transitionY, 110, 20);
    m_transitionLength->setGeometry(x1, transitionY, 70, 20);
    m_transitionUnit->setGeometry(x1 + 80, transitionY, 30, 20);
    m_applyTransition->setGeometry(x1 + w + 20, transitionY, 70, 20);
    // The all-albums button below the rows, right-aligned with the apply buttons.
    m_allAlbums->setGeometry(x1 + w + 20, allAlbumsY, 160, 20);
    // The note above the preview takes two lines; the picture goes below it and ends on
    // the box's bottom line, clear of the bar's edge.
    const int noteHeight = std::max(20, 2 * QFontMetrics(m_note->GetTextFont()).lineSpacing() + 2);
    m_note->setGeometry(cx - k - 10, 2, k, noteHeight);
    // QRect::bottom() is the last row inside the rectangle, so one more gives the edge just below
    // it.
    PixelRect area{cx - k - 10, 2 + noteHeight, cx - 10, group.bottom() + 1};
    m_preview->FitToAspect(area, false, false);
}

void CBarEffects::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::black);
    p.setBrush(Qt::white);
    const QRect group = GroupRect();
    // The half pixel puts the thin pen on pixel centres; on whole coordinates antialiasing would
    // spread each line over two rows of pixels.
    p.drawRoundedRect(QRectF(group).adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);
}
