/*
 * Runs the slide page by passing positions, play state and keyframe edits between the preview, the
 * timeline and the active sub-page. Timeline signals reach OnTrack, while window messages enter
 * through OnMessage and go on to OnMarker, OnDrag, MoveThumb or SetPlaying. Two flags are shared:
 * m_playing says that playback is wanted, even while a scrub holds the preview, and m_dragTarget
 * says what a mouse drag in the preview moves. A sub-page's index in m_subPages is also its page
 * number in the tab panel and the value kept as the remembered tab. SetPathBox has to come before
 * CreateSubPages, since AddSubPage hands the box over just once.
 */
#include "dialogs/DlgPicConfPage.h"

#include "editors/CtrlSlidePreview.h"
#include "controls/CtrlBtnMenu.h"
#include "controls/CtrlCommand.h"
#include "controls/CtrlTabPanel.h"
#include "core/Album.h"
#include "core/Project.h"
#include "core/Slide.h"
#include "dialogs/DlgMultiPic.h"
#include "dialogs/DlgPicConfGen.h"
#include "dialogs/DlgPicConfEff.h"
#include "dialogs/DlgPicConfPageBkg.h"
#include "dialogs/DlgPicConfPanZoom.h"
#include "dialogs/DlgPicConfSubp.h"
#include "dialogs/DlgPicConfSubpg.h"
#include "dialogs/DlgPicConfTimeline.h"
#include "dialogs/DlgPicConfAud.h"
#include "dialogs/DlgPicConfTrn.h"
#include "dialogs/DlgPicConfTxt.h"
#include "platform/LangPack.h"
#include "util/AppContext.h"
#include "util/FontMgr.h"
#include "util/Settings.h"
#include "util/TaskPause.h"
#include "util/UiText.h"

#include <QPainter>
#include <QResizeEvent>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <functional>
#include <memory>

namespace {

constexpr unsigned kTextApplyTo = 10169;
constexpr int kPicturePlay = 211;
constexpr int kPicturePause = 215;
constexpr int kTopArea = 315;
constexpr int kTabTop = 345;

// The sub-pages that exist, in tab order.
std::vector<std::function<CDlgPicConfPage_subpg*()>> SubPageFactories()
{
    // The place in this list becomes the page number under which the tab is remembered, so
    // reordering the entries changes which page a remembered number opens.
    return {
        [] {
            auto* page = new CDlgPicConfPage_Gen();
            // The unique_ptr gives the wizard to the caller although it also has a Qt parent, so
            // the caller must destroy it before that parent goes away.
            page->SetWizardFactory([](QWidget* parent, CSlide& slide) -> std::unique_ptr<QDialog> {
                auto wizard = std::make_unique<CDlgMultiPic>(parent);
                wizard->SetSlide(&slide, false);
                return wizard;
            });
            return page;
        },
        [] { return new CDlgPicConfPage_Trn(); },
        [] { return new CDlgPicConfPage_Txt(); },
        [] { return new CDlgPicConfPage_Eff(); },
        [] { return new CDlgPicConfPage_PanZoom(); },
        [] { return new CDlgPicConfPage_Bkg(); },
        [] { return new CDlgPicConfPage_Aud(); },
        [] { return new CDlgPicConfPage_Subp(); },
    };
}

} // namespace

int CDlgPicConfPage::s_lastTab = -1;

CDlgPicConfPage::CDlgPicConfPage(QWidget* parent)
    : MessageHandler(parent)
{
    const bool wide = GetSettingInt(QStringLiteral("AspRatio"), 0) == 1;
    m_preview = new CCtrlSlidePreview(wide ? CCtrlSlidePreview::kWideWidth : CCtrlSlidePreview::kNarrowWidth,
                                      CCtrlSlidePreview::kFrameHeight, this);
    m_preview->setObjectName(QStringLiteral("Effect Preview"));
    // The last three arguments are the message ids that OnMessage handles for the preview.
    m_preview->Create(this, QPoint(0, 0), -1, kMsgClock, kMsgPreviewState, kMsgPreviewDrag);

    const platform::LangPack& pack = platform::LangPack::Instance();
    m_playIcon = QPixmap::fromImage(pack.Picture(kPicturePlay));
    m_pauseIcon = QPixmap::fromImage(pack.Picture(kPicturePause));
    m_play = new CCtrlBtnMac(this);
    m_play->SetDlgCtrlID(kIdPlay);
    m_play->SetIcon(m_playIcon);
    connect(m_play, &CCtrlBtnMac::BnClicked, this, [this](int, CCtrlBtnMac*) { OnPlayButton(); });

    m_timeline = new CCtrlTL(this);
    // The rectangle is provisional; resizeEvent places the timeline.
    m_timeline->Create(this, QRect(0, 0, 10, 20), kIdTimeline, kMsgMarkerMoving, kMsgMarkerDropped,
                       kMsgMarkerClicked);
    m_timeline->setRange(0, CCtrlTL::kRange);
    // Markers stay off until OnSubPageActivated finds a page that wants them.
    m_timeline->EnableMarkers(false);
    m_timeline->SetOwner(this);
    // The thumb dragged: the position given is the new one (the value follows it only after).
    connect(m_timeline, &QAbstractSlider::sliderMoved, this, [this](int position) { OnTrack(false, position); });
    connect(m_timeline, &QAbstractSlider::sliderReleased, this, [this] { OnTrack(true, m_timeline->value()); });
    // Keys, clicks beside the thumb and the wheel: one step, shown once the value has it.
    connect(m_timeline, &QAbstractSlider::actionTriggered, this, [this](int action) {
        // Qt emits actionTriggered before the new value is set, so the flag marks the coming
        // valueChanged as a user's step. A drag raises actions too, but then the slider is down
        // and sliderMoved already handles it.
        m_stepping = action != QAbstractSlider::SliderNoAction && !m_timeline->isSliderDown();
    });
    // A step is played as a drag of length one: the first OnTrack call halts the preview and
    // seeks, the second resumes playback or selects the nearest keyframe. Value changes made by
    // the program arrive without the flag and are ignored.
    connect(m_timeline, &QAbstractSlider::valueChanged, this, [this](int value) {
        if (!m_stepping)
            return;
        // Cleared before the calls, so that a value change they cause is not taken for another
        // step.
        m_stepping = false;
        OnTrack(false, value);
        OnTrack(true, value);
    });

    m_tabs = new CCtrlTabPanel(4, this);
    connect(m_tabs, &CCtrlTabPanel::SelChange, this, [this](int) { OnTabChanged(false); });

    m_applyMenu = new CCtrlBtnMenu(kMenuApply, LoadUiText(kTextApplyTo), this);
    m_applyMenu->SetDlgCtrlID(kIdApplyMenu);
    m_applyMenu->setFont(GetFontMgr().GetFont(0, 8, false, false));
    m_applyMenu->SetOwner(this);
}

// The sub-pages hold pointers to the preview, timeline and play button, so they are deleted here,
// while those widgets still exist. Left to Qt's own child cleanup, they could outlive them.
CDlgPicConfPage::~CDlgPicConfPage()
{
    m_preview->Stop(false);
    DeleteSubPages();
}

void CDlgPicConfPage::CreateSubPages()
{
    for (const auto& make : SubPageFactories())
        AddSubPage(make());
}

void CDlgPicConfPage::AddSubPage(CDlgPicConfPage_subpg* page)
{
    page->setParent(m_tabs);
    // The size before push_back is the new page's index: the first page is named SubPage8192, the
    // third SubPage8194. The same index goes to AddPage, which keeps panel numbers and m_subPages
    // in step.
    page->setObjectName(QStringLiteral("SubPage%1").arg(kFirstSubPageId + static_cast<int>(m_subPages.size())));
    page->hide();
    page->SetContext(m_preview, m_timeline, m_play, m_pathBox);
    page->SetSlide(m_slide);
    // Connected after the first SetSlide, so a change signal raised by that load does not reach
    // OnSubPageChanged.
    connect(page, &CDlgPicConfPage_subpg::SlideChanged, this, [this] { OnSubPageChanged(); });
    m_tabs->AddPage(static_cast<int>(m_subPages.size()), page);
    page->SetOwner(this);
    m_subPages.push_back(page);
}

// The list is emptied before the first delete, so that code running during a page's destruction
// gets null from GetActiveSubPage and not a half-deleted page.
void CDlgPicConfPage::DeleteSubPages()
{
    std::vector<CDlgPicConfPage_subpg*> pages;
    pages.swap(m_subPages);
    for (CDlgPicConfPage_subpg* page : pages)
        delete page;
}

// The range check covers both no active tab (a negative number) and a panel page that m_subPages
// does not hold, as during DeleteSubPages.
CDlgPicConfPage_subpg* CDlgPicConfPage::GetActiveSubPage() const
{
    const int active = m_tabs->GetActivePage();
    return active >= 0 && active < static_cast<int>(m_subPages.size()) ? m_subPages[std::size_t(active)] : nullptr;
}

// Null when no tab is active or the active page keeps no keyframes; callers use that as the test
// for whether markers mean anything.
IPicConfKeyframes* CDlgPicConfPage::KeyframePage() const
{
    return dynamic_cast<IPicConfKeyframes*>(GetActiveSubPage());
}

// The sub-pages and the preview get the new slide before DataToControls, which may activate a tab
// and have its page show the slide. Before initialisation that last step is left to OnInitDialog.
void CDlgPicConfPage::SetSlide(CSlide* slide)
{
    m_slide = slide;
    for (CDlgPicConfPage_subpg* page : m_subPages)
        page->SetSlide(slide);
    LoadPreview();
    if (IsInitialised())
        DataToControls();
}

// Playback is ended first, so that m_playing and the icon do not carry over from the previous
// slide.
void CDlgPicConfPage::LoadPreview()
{
    SetPlaying(false);
    m_preview->LoadSlide(m_slide, false);
    m_timeline->setValue(0);
}

void CDlgPicConfPage::OnInitDialog()
{
    DataToControls();
}

// Does nothing once a tab is active, so walking to another slide keeps the current tab.
void CDlgPicConfPage::ActivateRememberedTab()
{
    const int count = static_cast<int>(m_subPages.size());
    if (count == 0 || m_tabs->GetActivePage() >= 0)
        return;
    // The tab shown last when it shows for this slide, else the first one that does.
    const int last = RememberedTab();
    m_tabs->SetActivePage(last >= 0 && last < count ? last : 0);
    // The wanted page did not become active. Tab places and page numbers are different counts,
    // hence TabToPage for the first tab present.
    if (m_tabs->GetActivePage() < 0 && m_tabs->GetTabCount() > 0)
        m_tabs->SetActivePage(m_tabs->TabToPage(0));
    if (m_tabs->GetActivePage() >= 0)
        OnTabChanged(true);
}

void CDlgPicConfPage::DataToControls()
{
    if (!m_slide)
        return;
    // Visibility comes first, because ActivateRememberedTab depends on which tabs show for this
    // slide.
    m_tabs->UpdatePageVisibility();
    ActivateRememberedTab();
    m_timeline->SetBandFromSlide(m_slide);
    m_timeline->update();
}

void CDlgPicConfPage::OnSubPageChanged()
{
    m_timeline->SetBandFromSlide(m_slide);
}

void CDlgPicConfPage::OnSubPageActivated(CDlgPicConfPage_subpg* page)
{
    if (!page)
        return;
    m_timeline->EnableMarkers(page->WantsMarkers());
    m_preview->SetTVSafe(page->WantsTVSafe());
}

// The remembered tab doubles as the outgoing page. With 2 remembered and 5 now active, page 2
// stores its values into the slide, then 5 is remembered and shown. On the first activation the
// number may stem from an earlier opening, and that page has shown nothing here yet, so committing
// it is skipped.
void CDlgPicConfPage::OnTabChanged(bool first)
{
    m_dragTarget = kDragNone;
    m_preview->SetDragMode(0);
    const int count = static_cast<int>(m_subPages.size());
    // A reference, so the assignment below updates the remembered tab itself; the outgoing page
    // must be committed before that.
    int& last = RememberedTab();
    if (!first && last >= 0 && last < count)
        m_subPages[std::size_t(last)]->ApplyToSlide(nullptr);
    CDlgPicConfPage_subpg* page = GetActiveSubPage();
    if (!page)
        return; // no tab shows for this slide: the remembered one stays
    last = m_tabs->GetActivePage();
    // Despite its name this is no mere query: the pan-and-zoom page, for example, reloads its
    // editor and rebuilds the markers here.
    page->IsPageShown();
    OnSubPageActivated(page);
    if (dynamic_cast<IPicConfKeyframes*>(page)) {
        m_preview->SetDragMode(1);
        m_dragTarget = kDragKeyframe;
    } else if (dynamic_cast<IPicConfCaptions*>(page)) {
        m_dragTarget = kDragCaption; // the page switches the drag mode with its edit mode
    }
}

// ---- Playing and scrubbing -----------------------------------------------------------------

void CDlgPicConfPage::OnPlayButton()
{
    if (!m_slide)
        return;
    if (!m_playing) {
        PauseAllExcept(nullptr);
        // The result of Play decides the state, so a refused start leaves the play icon in place.
        SetPlaying(m_preview->Play(false));
    } else if (m_preview->IsPlaying()) {
        m_preview->Stop(false);
        SetPlaying(false);
    } else {
        SetPlaying(false);
    }
}

// The nearest keyframe is selected just on the change from playing to stopped; a repeated stop
// report leaves the editor's selection alone.
void CDlgPicConfPage::SetPlaying(bool playing)
{
    const bool stopping = m_playing && !playing;
    m_playing = playing;
    m_play->SetIcon(playing ? m_pauseIcon : m_playIcon);
    m_play->update();
    if (stopping)
        SelectNearestKeyframe();
}

void CDlgPicConfPage::SelectNearestKeyframe()
{
    if (!m_timeline->AreMarkersEnabled())
        return;
    // Marker and keyframe share one index, so the result serves both calls below. It is negative
    // when there is no marker to choose.
    const int nearest = m_timeline->FindNearestMarker(m_timeline->value());
    if (nearest < 0)
        return;
    // The editor shows that keyframe; the thumb and the preview stay at the moment shown.
    m_timeline->SetSelectedMarker(nearest, false);
    if (IPicConfKeyframes* keyframes = KeyframePage())
        keyframes->SelectKeyframe(nearest);
}

// Signals are blocked because this move follows the preview; valueChanged must not turn it into a
// seek back into the preview.
void CDlgPicConfPage::MoveThumb(double fraction)
{
    const QSignalBlocker quiet(m_timeline);
    m_timeline->setValue(m_timeline->FractionToPos(fraction));
}

// While the thumb is dragged the preview is halted but m_playing stays set, and on release
// playback resumes from the new place. If nothing was playing, release selects the nearest
// keyframe; that waits for the end because it reads value(), which lags behind the position during
// a drag.
void CDlgPicConfPage::OnTrack(bool end, int position)
{
    if (!end) {
        if (m_preview->IsPlaying())
            m_preview->Stop(false); // the flag stays: the end of the drag plays on
    } else if (m_playing) {
        m_preview->Play(false);
    } else {
        SelectNearestKeyframe();
    }
    m_preview->Seek(m_timeline->PosToFraction(position), false);
}

// A moving marker just tries out the time, a dropped one stores it. If the page refuses the time,
// thumb and preview stay as they are. A click ignores the position passed in and reads the
// marker's own.
void CDlgPicConfPage::OnMarker(unsigned message, int index, int position)
{
    IPicConfKeyframes* keyframes = KeyframePage();
    if (!keyframes)
        return;
    const double fraction = m_timeline->PosToFraction(position);
    switch (message) {
    case kMsgMarkerMoving:
        keyframes->SetKeyframeTime(index, fraction, false);
        break;
    case kMsgMarkerDropped:
        if (keyframes->SetKeyframeTime(index, fraction, true)) {
            if (m_preview->IsPlaying())
                m_preview->Stop(true);
            MoveThumb(fraction);
            m_preview->Seek(fraction, false);
            // Fetched after the time was stored, so the preview receives the updated record.
            if (const CPZKeyframe* record = keyframes->GetKeyframe(index))
                m_preview->SetKeyframe(index, *record);
        }
        break;
    case kMsgMarkerClicked: {
        keyframes->SelectKeyframe(index);
        const double at = m_timeline->PosToFraction(m_timeline->GetMarker(index));
        MoveThumb(at);
        m_preview->Seek(at, false);
        break;
    }
    default:
        break;
    }
}

void CDlgPicConfPage::OnDrag(qint64 packed)
{
    // The message packs two signed 16-bit distances, dx in the low word. For 0x0005FFF6 they are
    // -10 and 5; without the int16 cast the first would read 65526. On a 360 by 270 frame the move
    // is about -0.028 and 0.019.
    const int dx = static_cast<std::int16_t>(packed & 0xFFFF);
    const int dy = static_cast<std::int16_t>((packed >> 16) & 0xFFFF);
    // Fractions of the preview's own frame, so the picture follows the mouse in both sizes.
    const QSize frame = m_preview->GetFrameSizeFixed();
    const double fx = dx / static_cast<double>(frame.width());
    const double fy = dy / static_cast<double>(frame.height());
    if (m_dragTarget == kDragKeyframe) {
        if (IPicConfKeyframes* keyframes = KeyframePage())
            keyframes->MoveCurrentKeyframe(fx, fy, true);
    } else if (m_dragTarget == kDragCaption) {
        if (auto* captions = dynamic_cast<IPicConfCaptions*>(GetActiveSubPage()))
            captions->MoveSelectedCaption(fx, fy, true);
    }
}

void CDlgPicConfPage::OnMessage(const platform::MessageEvent& m)
{
    switch (m.Message()) {
    case kMsgMarkerMoving:
    case kMsgMarkerDropped:
    case kMsgMarkerClicked:
        OnMarker(m.Message(), static_cast<int>(m.WParam()), static_cast<int>(m.LParam()));
        break;
    case kMsgPreviewState:
        // The state value travels as the raw bits of a float in LParam when the preview seeks:
        // 0x3F000000 gives 0.5, the middle of the timeline.
        if (m.WParam() == CCtrlSlidePreview::kStatePlaying)
            SetPlaying(true);
        else if (m.WParam() == CCtrlSlidePreview::kStateStopped)
            SetPlaying(false);
        else if (m.WParam() == CCtrlSlidePreview::kStateSeek)
            MoveThumb(std::bit_cast<float>(static_cast<std::uint32_t>(m.LParam())));
        break;
    case kMsgPreviewDrag:
        if (m.WParam() == CCtrlSlidePreview::kDragMove)
            OnDrag(m.LParam());
        break;
    case kMsgClock:
        // WParam counts from zero, so the last of LParam steps is LParam - 1 and maps to 1.0: step
        // 50 of 101 gives 0.5. The test for more than one step prevents a division by zero, and a
        // tick that arrives after a stop no longer moves the thumb.
        if (m.LParam() > 1 && m_preview->IsPlaying())
            MoveThumb(static_cast<double>(m.WParam()) / static_cast<double>(m.LParam() - 1));
        break;
    case controls::kWmCommand:
        switch (m.WParam()) {
        case kApplyAllProject: ApplyToOthers(true, ApplyTarget::kProject); break;
        case kApplyAllSelected: ApplyToOthers(true, ApplyTarget::kSelected); break;
        case kApplyAllContainer: ApplyToOthers(true, ApplyTarget::kContainer); break;
        case kApplyPageProject: ApplyToOthers(false, ApplyTarget::kProject); break;
        case kApplyPageSelected: ApplyToOthers(false, ApplyTarget::kSelected); break;
        case kApplyPageContainer: ApplyToOthers(false, ApplyTarget::kContainer); break;
        default: break;
        }
        break;
    default:
        break;
    }
}

// ---- Apply to other slides -----------------------------------------------------------------

void CDlgPicConfPage::ApplyToOthers(bool allPages, ApplyTarget target)
{
    if (!m_slide)
        return;
    std::vector<CDlgPicConfPage_subpg*> pages;
    if (allPages)
        pages = m_subPages;
    else if (CDlgPicConfPage_subpg* active = GetActiveSubPage())
        pages.push_back(active);
    // The edited slide first holds what its pages show.
    for (CDlgPicConfPage_subpg* page : pages)
        page->ApplyToSlide(nullptr);

    std::vector<CSlide*> slides;
    if (target == ApplyTarget::kProject)
        if (CProject* project = GetAppContext().GetProject())
            for (int a = 0; a < project->GetAlbumCount(); ++a)
                if (CAlbum* album = project->GetAlbum(a))
                    for (const auto& slide : album->GetSlides())
                        slides.push_back(slide.get());
    // Runs for the project target too, so the edited slide's own container is covered even without
    // a project. The overlap this creates is removed below.
    if (ISlideContainer* container = m_slide->GetContainer())
        container->GetSlides(slides, target == ApplyTarget::kSelected);
    // Each slide once, never the edited one.
    std::vector<CSlide*> targets;
    for (CSlide* slide : slides)
        if (slide != m_slide && std::find(targets.begin(), targets.end(), slide) == targets.end())
            targets.push_back(slide);
    for (CDlgPicConfPage_subpg* page : pages)
        for (CSlide* slide : targets)
            page->ApplyToSlide(slide);
}

// ---- Layout --------------------------------------------------------------------------------

void CDlgPicConfPage::resizeEvent(QResizeEvent* event)
{
    MessageHandler::resizeEvent(event);
    const int W = width();
    const int H = height();
    const QSize frame = m_preview->GetFrameSizeFixed();
    const int w = frame.width();
    const int h = frame.height();
    m_preview->move((W - w) / 2, (kTopArea - h) / 2 - 15);
    m_play->setGeometry((W - w) / 2, (h + kTopArea) / 2 - 8, 20, 20);
    m_timeline->setGeometry((W - w) / 2 + 30, (h + kTopArea) / 2 - 3, w - 30, 20);
    m_applyMenu->setGeometry(W - 110, kTopArea, 90, 24);
    // The lower bound keeps the panel's height from going negative in a window shorter than
    // kTabTop.
    m_tabs->setGeometry(20, kTabTop, W - 40, std::max(H - kTabTop, 0));
}

void CDlgPicConfPage::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
}
