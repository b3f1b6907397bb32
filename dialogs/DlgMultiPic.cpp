/*
 * Edits one slide that shows several pictures through an effect, in a wizard with a crop, an
 * effect and an output page. CDlgMultiPic::SetSlide takes the slide out of its container and folds
 * the transitions into its display time; EndWizard puts both back, and m_restored tells whether
 * that has happened. The effect page writes choices straight to the slide, notifies the change and
 * refreshes the preview and its controls. CheckPictureCount stands between the slide and an
 * effect: it adds placeholders or removes pictures until the count is in the effect's range.
 */
#include "dialogs/DlgMultiPic.h"

#include "Effects/IEffect.h"
#include "controls/CtrlBtnMenu.h"
#include "controls/CtrlComboBox.h"
#include "controls/CtrlEditNumeric.h"
#include "controls/CtrlLabel.h"
#include "controls/CtrlTabPanel.h"
#include "controls/MsgBox.h"
#include "controls/OwnerDrawButton.h"
#include "core/ControlServices.h"
#include "core/EffectConf.h"
#include "core/EffectMgr.h"
#include "core/Slide.h"
#include "core/SlideContainer.h"
#include "dialogs/DlgMultiPicConf.h"
#include "dialogs/DlgMultiPicPic.h"
#include "dialogs/DlgPicConfPageBkg.h"
#include "dialogs/DlgPicConfSubpg.h"
#include "dialogs/DlgPicConfTimeline.h"
#include "dialogs/DlgYesNo.h"
#include "editors/CtrlSlidePreview.h"
#include "render/AlbumFrameSrc.h"
#include "util/AppContext.h"
#include "util/FontMgr.h"
#include "util/NumberRange.h"
#include "util/Settings.h"
#include "util/UiText.h"

#include <QFileInfo>
#include <QPainter>

#include <algorithm>
#include <climits>

namespace {

constexpr unsigned kTextCaption = 10299;
constexpr unsigned kTextOutput = 10286;
constexpr unsigned kTextDiscard = 10459;
constexpr unsigned kTextTooMany = 10292;
constexpr unsigned kTextTooManyRemoved = 10293;
constexpr unsigned kTextTooManyRemove = 10284;
constexpr unsigned kTextTooManyCaption = 10294;
constexpr unsigned kTextTooManyAskCaption = 10285;
constexpr unsigned kTextAddTooMany = 10290;
constexpr unsigned kTextAddTooManyCaption = 10291;
constexpr unsigned kTextTooFew = 10295;
constexpr unsigned kTextTooFewCaption = 10296;
constexpr unsigned kTextEffect = 10851;
constexpr unsigned kTextDuration = 10192;
constexpr unsigned kTextNoEffect = 10185;
constexpr unsigned kTextPicturesFrom = 10288;
constexpr unsigned kTextPicturesRange = 10289;
constexpr unsigned kTextLibraryType = 10852;
constexpr unsigned kTextTruncate = 10513;

// The range of pictures the effect shows: at least 1, any number without an effect.
void PictureRange(CEffect* effect, int& minimum, int& maximum)
{
    minimum = 1;
    maximum = INT_MAX;
    if (!effect)
        return;
    // The defaults hold if the effect leaves them; a negative upper bound means none. Bounds of 0
    // and -1 become 1 to INT_MAX, and 4 and 2 become 4 to 4.
    int low = 1;
    int high = -1;
    effect->GetPictureRange(&low, &high);
    minimum = std::max(low, 1);
    maximum = high < 0 ? INT_MAX : std::max(high, minimum);
}

// The number of the text (its "%d") replaced by the value; the text is never a format.
QString WithNumber(unsigned id, int value)
{
    return FormatUiText(id, QString::number(value));
}

// A round replaces the first %d still there, so the second value takes the second mark: "%d to %d"
// with 2 and 6 gives "2 to 6". A value without a mark is dropped.
QString WithNumbers(unsigned id, int first, int second)
{
    QString text = LoadUiText(id);
    for (int value : {first, second}) {
        const qsizetype at = text.indexOf(QStringLiteral("%d"));
        if (at >= 0)
            text.replace(at, 2, QString::number(value));
    }
    return text;
}

void RemoveItemsFrom(CSlide& slide, int count)
{
    while (slide.CountItems(-1) > count)
        slide.RemoveItem(slide.CountItems(-1) - 1);
}

} // namespace

// Brings the slide's pictures into the effect's range, or first answers whether *change pictures
// may be added or taken. Without an effect given, the slide's own is looked up, and surplus
// pictures are removed with just a notice; with one given, the user is asked. Returns 0 when the
// change or the removal is refused.
int CheckPictureCount(CSlide& slide, CEffect* effect, int* change)
{
    const bool lookedUp = effect == nullptr;
    if (lookedUp && !slide.GetMultiEffect().isEmpty())
        if (CEffectMgr* manager = GetAppContext().GetEffectMgr())
            effect = manager->FindEffect(kEffectMulti, slide.GetMultiEffect(), true);
    int minimum = 1;
    int maximum = INT_MAX;
    PictureRange(effect, minimum, maximum);
    const int n = slide.CountItems(-1);

    // On success *change is overwritten with the room there is. With 3 pictures and a range of 2
    // to 6, asking for 2 gives 3 and asking for -1 gives -1; asking for 4 warns, sets 0 and fails.
    if (change && *change != 0) {
        const long long d = *change;
        if (maximum != INT_MAX && n + d > maximum) {
            MsgBox(nullptr, WithNumber(kTextAddTooMany, maximum), LoadUiText(kTextAddTooManyCaption),
                   MB_OK | MB_ICONWARNING);
            *change = 0;
            return 0;
        }
        if (n + d < minimum) {
            MsgBox(nullptr, WithNumber(kTextTooFew, minimum), LoadUiText(kTextTooFewCaption), MB_OK | MB_ICONWARNING);
            *change = 0;
            return 0;
        }
        // The room there is: how many may come, or (negative) how many may go.
        *change = d >= 1 ? maximum - n : minimum - n;
    }

    if (n == 0) {
        // An empty slide gets the effect's default count, but not less than the minimum; without
        // an effect it gets one placeholder.
        slide.AddSamplePlaceholders(effect ? std::max(effect->GetDefaultPictureCount(), minimum) : minimum, -1);
        slide.NotifyChanged();
    } else if (n < minimum) {
        slide.AddSamplePlaceholders(minimum - n, -1);
        slide.NotifyChanged();
    } else if (n > maximum) {
        const QString text = WithNumber(kTextTooMany, maximum) + QLatin1Char(' ') +
                             LoadUiText(lookedUp ? kTextTooManyRemoved : kTextTooManyRemove);
        if (lookedUp) {
            MsgBox(nullptr, text, LoadUiText(kTextTooManyCaption), MB_OK | MB_ICONWARNING);
        } else if (MsgBox(nullptr, text, LoadUiText(kTextTooManyAskCaption), MB_YESNO | MB_ICONQUESTION) != IDYES) {
            return 0;
        }
        RemoveItemsFrom(slide, maximum);
        slide.NotifyChanged();
    }
    return 1;
}

// ---- The effect page ---------------------------------------------------------------------------

int CDlgMultiPicEff::s_lastTab = -1;

namespace {

CCtrlLabel* MakeLabel(QWidget* parent, int id, const QString& text)
{
    auto* label = new CCtrlLabel(parent);
    label->SetDlgCtrlID(id);
    label->SetBkColor(Qt::white);
    label->SetText(text);
    return label;
}

} // namespace

CDlgMultiPicEff::CDlgMultiPicEff(QWidget* parent)
    : CDlgPicConfPage(parent)
{
    GetApplyButton()->hide();
    m_effectLabel = MakeLabel(this, kIdEffectLabel, LoadUiText(kTextEffect, UiTextColon));
    m_effect = new CCtrlComboBox(this);
    m_effect->setObjectName(QString::number(kIdEffect));
    if (GetSettingInt(QStringLiteral("ExtEffDLL"), 0) != 0) {
        m_load = new CCtrlBtnMac(QStringLiteral("..."), this);
        m_load->SetDlgCtrlID(kIdLoadLibrary);
        connect(m_load, &CCtrlBtnMac::BnClicked, this, [this](int, CCtrlBtnMac*) {
            QStringList files;
            if (BrowseFilesInUserFolder(-1, {QStringLiteral("so")}, {LoadUiText(kTextLibraryType)}, files) > 0)
                LoadLibrary(files.first());
        });
    }
    m_info = MakeLabel(this, kIdEffectInfo, QString());
    m_info->SetFont(GetFontMgr().GetFont(2, 8, false, false));
    m_durationLabel = MakeLabel(this, kIdDurationLabel, LoadUiText(kTextDuration, UiTextColon));
    m_duration = new CCtrlEditNumeric(this, 9, 2);
    m_duration->SetDlgCtrlID(kIdDuration);
    m_unit = MakeLabel(this, kIdDurationUnit, QStringLiteral("s"));
    // activated is sent for choices of the user and not for setCurrentIndex, so filling the list
    // does not come back as a choice.
    connect(m_effect, &QComboBox::activated, this, [this](int entry) { OnEffectChosen(entry); });
    connect(m_duration, &CCtrlEdit::EditNotify, this, [this](int, int) { OnDurationCommitted(); });
}

CDlgMultiPicEff::~CDlgMultiPicEff() = default;

// Called by the wizard before it adds the page. m_conf is remembered because the view mode and the
// keyframes are asked of it later.
void CDlgMultiPicEff::CreateSubPages()
{
    AddSubPage(new CDlgMultiPicEff_Pic());
    m_conf = new CDlgMultiPicEff_Conf(kMsgLayoutApplied);
    AddSubPage(m_conf);
    AddSubPage(new CDlgPicConfPage_Bkg());
}

void CDlgMultiPicEff::DeleteSubPages()
{
    // Cleared before the base class deletes the page it points to.
    m_conf = nullptr;
    CDlgPicConfPage::DeleteSubPages();
}

CEffect* CDlgMultiPicEff::ChosenEffect() const
{
    return static_cast<CEffect*>(m_effect->currentData().value<void*>());
}

void CDlgMultiPicEff::FillEffects()
{
    m_filling = true;
    m_effect->clear();
    CEffectMgr* manager = GetAppContext().GetEffectMgr();
    const QString current = m_slide ? m_slide->GetMultiEffect() : QString();
    int selected = -1;
    if (manager) {
        const int count = manager->GetEffectCount(kEffectMulti, true);
        for (int n = 0; n < count; ++n) {
            CEffect* effect = manager->GetEffectByKind(kEffectMulti, n);
            // An effect that has a source path is listed if that path is in m_paths, where
            // DataToControls puts the one the slide uses and LoadLibrary the one just loaded.
            if (!effect || (!effect->GetSourcePath().isEmpty() && !m_paths.contains(effect->GetSourcePath())))
                continue;
            // The list position is taken before the entry is added and can differ from n, since
            // effects may have been skipped: with the first one skipped, n = 1 is entry 0.
            if (!current.isEmpty() && effect->GetName().compare(current, Qt::CaseInsensitive) == 0)
                selected = m_effect->count();
            m_effect->addItem(effect->GetDisplayName(), QVariant::fromValue(static_cast<void*>(effect)));
        }
    }
    m_effect->addItem(LoadUiText(kTextNoEffect), QVariant::fromValue(static_cast<void*>(nullptr)));
    m_effect->setCurrentIndex(selected >= 0 ? selected : m_effect->count() - 1);
    m_filling = false;
}

void CDlgMultiPicEff::ShowEffectInfo()
{
    CEffect* effect = ChosenEffect();
    if (!effect) {
        m_info->SetText(QString());
        return;
    }
    int minimum = 1;
    int maximum = INT_MAX;
    PictureRange(effect, minimum, maximum);
    m_info->SetText(maximum == INT_MAX
                        ? DecorateUiText(WithNumber(kTextPicturesFrom, minimum), UiTextParens)
                        : DecorateUiText(WithNumbers(kTextPicturesRange, minimum, maximum), UiTextParens));
}

void CDlgMultiPicEff::DataToControls()
{
    if (!m_slide)
        return;
    if (!m_slide->GetMultiEffect().isEmpty()) {
        CEffectMgr* manager = GetAppContext().GetEffectMgr();
        CEffect* effect = manager ? manager->FindEffect(kEffectMulti, m_slide->GetMultiEffect(), true) : nullptr;
        if (effect) {
            // Registered before FillEffects, which would otherwise leave the slide's own effect
            // out of the list.
            if (!effect->GetSourcePath().isEmpty())
                m_paths.insert(effect->GetSourcePath());
        } else {
            // An effect that cannot be found is taken off the slide itself, not just left out of
            // the list.
            m_slide->SetMultiEffect(QString());
            m_slide->NotifyChanged();
        }
    }
    FillEffects();
    ShowEffectInfo();
    m_duration->SetValue(m_slide->GetTotalDuration());
    CDlgPicConfPage::DataToControls();
    OnSubPageActivated(GetActiveSubPage());
}

void CDlgMultiPicEff::LoadPreview()
{
    CCtrlSlidePreview* preview = GetPreview();
    preview->Stop(false);
    preview->LoadSlide(m_slide, true);
}

void CDlgMultiPicEff::OnSubPageActivated(CDlgPicConfPage_subpg* page)
{
    CDlgPicConfPage::OnSubPageActivated(page);
    if (!page)
        return;
    const int index = page->GetItemIndex();
    GetPreview()->SelectClip(index >= 0 ? index : -2);
    GetPreview()->SetFitMode(page->WantsMarkers() && m_conf ? m_conf->GetViewMode() : 0);
}

bool CDlgMultiPicEff::OnSetActive()
{
    if (!CDlgWizardPage::OnSetActive())
        return false;
    if (CDlgWizard* sheet = GetSheet()) {
        sheet->GetButton(CDlgWizard::kIdBack)->show();
        sheet->GetButton(CDlgWizard::kIdNext)->show();
        sheet->SetWizardButtons(CDlgWizard::kWizNext);
    }
    return true;
}

int CDlgMultiPicEff::OnWizardNext()
{
    // The output page follows, so the preview is stopped and rewound and the open sub-page's
    // values are written to the slide first.
    GetPreview()->Stop(true);
    GetPreview()->Seek(0.0, true);
    if (CDlgPicConfPage_subpg* page = GetActiveSubPage())
        page->ApplyToSlide(nullptr);
    return 0;
}

// Placeholders are dropped before the count is checked, so that real pictures alone are measured
// against the new effect: 2 pictures and 2 placeholders going to an effect with a minimum of 3 end
// as 2 and 1. The effect's name is stored after the check, so a refusal leaves the old one.
void CDlgMultiPicEff::OnEffectChosen(int entry)
{
    if (m_filling || !m_slide)
        return;
    // Placeholders stand for the pictures of the effect chosen before.
    for (int i = m_slide->CountItems(-1) - 1; i >= 0; --i)
        if (m_slide->GetItem(i)->GetKind() == CAlbumItem::kindSample)
            m_slide->RemoveItem(i);
    auto* effect = static_cast<CEffect*>(m_effect->itemData(entry).value<void*>());
    if (effect) {
        if (!CheckPictureCount(*m_slide, effect, nullptr)) {
            FillEffects();
            ShowEffectInfo();
            LoadPreview();
            return;
        }
        m_slide->SetMultiEffect(effect->GetName());
    } else {
        if (m_slide->CountItems(-1) == 0)
            m_slide->AddSamplePlaceholders(1, -1);
        m_slide->SetMultiEffect(QString());
    }
    m_slide->NotifyChanged();
    LoadPreview();
    // Comes after LoadPreview because it ends by selecting a clip in the preview.
    DataToControls();
}

void CDlgMultiPicEff::OnDurationCommitted()
{
    if (!m_slide)
        return;
    const double old = m_slide->GetTotalDuration();
    // no longer than a duration box shows (the box takes nine digits), at least a second
    double seconds = std::min(m_duration->GetValue(), kSecondsRange.high);
    // Keyframes are asked about as a fraction of the length: going from 10 to 4 seconds looks for
    // any beyond 0.4. The second button puts the old value back.
    if (seconds < old && old > 0.0 && m_conf && m_conf->HasKeyframesBeyond(seconds / old)) {
        CDlgYesNo question(this);
        if (question.Ask(QStringLiteral("KeyfrTrunc"), LoadUiText(kTextTruncate)) == CDlgYesNo::kSecondButton) {
            m_duration->SetValue(old);
            return;
        }
    }
    // Written as a negation so that a value that is not a number also becomes 1.
    if (!(seconds >= 1.0))
        seconds = 1.0;
    m_duration->SetValue(seconds);
    if (seconds == old)
        return;
    m_slide->SetDisplayDuration(seconds);
    m_slide->NotifyChanged();
    if (m_conf)
        m_conf->OnDurationChanged(old, seconds);
    GetPreview()->SetDuration(seconds);
    GetTimeline()->SetBandFromSlide(m_slide);
}

bool CDlgMultiPicEff::LoadLibrary(const QString& path)
{
    CEffectMgr* manager = GetAppContext().GetEffectMgr();
    if (!manager || manager->LoadChosenEffectFile(path, kEffectMulti) < 1)
        return false;
    // Paths are compared in canonical form, as one file can be reached by several spellings; the
    // manager's spelling is what gets stored, because FillEffects looks that up.
    for (int n = 0; n < manager->GetEffectCount(kEffectMulti, true); ++n)
        if (CEffect* effect = manager->GetEffectByKind(kEffectMulti, n); effect && !effect->GetSourcePath().isEmpty())
            if (QFileInfo(effect->GetSourcePath()).canonicalFilePath() == QFileInfo(path).canonicalFilePath())
                m_paths.insert(effect->GetSourcePath());
    DataToControls();
    return true;
}

void CDlgMultiPicEff::OnMessage(const platform::MessageEvent& message)
{
    if (message.Message() == kMsgLayoutApplied) {
        LoadPreview();
        DataToControls();
        return;
    }
    CDlgPicConfPage::OnMessage(message);
}

void CDlgMultiPicEff::resizeEvent(QResizeEvent* event)
{
    CDlgPicConfPage::resizeEvent(event);
    const int W = width();
    m_effectLabel->setGeometry(20, 315, 50, 24);
    m_effect->setGeometry(80, 311, 200, 24);
    if (m_load)
        m_load->setGeometry(290, 311, 24, 24);
    m_info->setGeometry(m_load ? 324 : 290, 315, 200, 24);
    m_durationLabel->setGeometry(W - 160, 315, 75, 24);
    m_duration->setGeometry(W - 85, 311, 50, 24);
    m_unit->setGeometry(W - 30, 315, 10, 24);
}

// ---- The wizard --------------------------------------------------------------------------------

bool CDlgMultiPic::CDlgPicConfCrop2::OnSetActive()
{
    if (!CDlgWizardPage::OnSetActive())
        return false;
    if (CDlgWizard* sheet = GetSheet())
        sheet->SetWizardButtons(0);
    return true;
}

CDlgMultiPic::CDlgMultiPic(QWidget* parent)
    : CDlgRenderVid(LoadUiText(kTextCaption), parent, kPageEffect)
{
    auto effect = std::make_unique<CDlgMultiPicEff>();
    auto crop = std::make_unique<CDlgPicConfCrop2>();
    m_cropPage = crop.get();
    m_effectPage = effect.get();
    // The base class's output page is at index 0 so far. Crop and effect are added behind it, and
    // moving it to the end gives crop 0, effect 1, output 2; the kPage constants have to match
    // this order.
    AddPage(std::move(crop));
    m_effectPage->CreateSubPages();
    AddPage(std::move(effect));
    // The output page comes last.
    AddPage(RemovePage(0));
    m_cropPage->SetPreview(m_effectPage->GetPreview());
    SetPageText(LoadUiText(kTextOutput));
    m_source = std::make_unique<CSlideFrameSrc>();
    SetVideoSource(m_source.get());
}

CDlgMultiPic::~CDlgMultiPic()
{
    // A wizard closed in some other way still gets its slide put back; -1 restores without calling
    // the base class's EndWizard.
    if (!m_restored)
        EndWizard(-1);
    m_effectPage->DeleteSubPages();
    // Detached before m_source is freed, as the base class outlives it.
    SetVideoSource(nullptr);
    m_source.reset();
}

// The slide is edited alone: outside its container, without a transition, and with its own and the
// following transition added to its display time. A display of 4, a transition of 1 and a next one
// of 0.5 become 5.5. EndWizard reverses this.
void CDlgMultiPic::SetSlide(CSlide* slide, bool newSlide)
{
    m_slide = slide;
    if (!slide)
        return;
    SetOutputPath(slide->GetRenderedVideoPath());
    SetDefaultName(LoadUiText(kTextCaption));
    double display = 0.0;
    slide->GetDurations(&display, &m_savedTransition, nullptr);
    m_savedContainer = slide->GetContainer();
    const double extra = m_savedContainer ? m_savedContainer->GetNextTransition(slide) : 0.0;
    slide->SetTransitionDuration(0.0);
    slide->SetContainer(nullptr);
    m_restored = false;
    if (newSlide) {
        if (CEffectMgr* manager = GetAppContext().GetEffectMgr())
            if (CEffect* first = manager->GetFirstEffect(kEffectMulti))
                slide->SetMultiEffect(first->GetName());
        slide->SetDisplayDuration(GetDefaultEffectDuration(kEffectMulti));
    } else {
        slide->SetDisplayDuration(display + m_savedTransition + extra);
    }
    // Runs before the pages get the slide, so they start with a count in the effect's range. No
    // effect is passed, so the one stored on the slide counts.
    CheckPictureCount(*slide, nullptr, nullptr);
    m_effectPage->SetSlide(slide);
    m_cropPage->SetSlide(slide);
    m_source->SetSlide(slide, nullptr);
}

void CDlgMultiPic::EditCrop(CAlbumItem* item)
{
    SetActivePage(kPageCrop);
    m_cropPage->SetItem(item);
    m_cropPage->DataToControls();
}

// Cancel has two meanings: while rendering it goes to the base class, otherwise it offers to
// discard the work. The second button keeps the wizard open.
void CDlgMultiPic::OnCancelRender()
{
    if (IsRendering()) {
        CDlgRenderVid::OnCancelRender();
        return;
    }
    CDlgYesNo question(this);
    if (question.Ask(QStringLiteral("DiscardMultiPic"), LoadUiText(kTextDiscard)) != CDlgYesNo::kSecondButton)
        EndWizard(kIdCancel);
}

void CDlgMultiPic::OnRenderDone(const QString& path)
{
    if (m_slide)
        m_slide->SetRenderedVideo(path);
    CDlgRenderVid::OnRenderDone(path);
}

void CDlgMultiPic::EndWizard(int result)
{
    if (m_slide && !m_restored) {
        // Set at once, so that a later call does not subtract the transitions a second time.
        m_restored = true;
        // Taken while the transition is still 0 and the container is out, so it is the edited
        // length alone.
        const double edited = m_slide->GetTotalDuration();
        m_slide->SetContainer(m_savedContainer);
        m_slide->SetTransitionDuration(m_savedTransition);
        const double extra = m_savedContainer ? m_savedContainer->GetNextTransition(m_slide) : 0.0;
        // An edited 5.5 with transitions of 1 and 0.5 gives back 4; when the transitions are
        // longer than the edit, the display time is 0.
        m_slide->SetDisplayDuration(std::max(0.0, edited - m_savedTransition - extra));
    }
    if (result >= 0)
        CDlgRenderVid::EndWizard(result);
}
