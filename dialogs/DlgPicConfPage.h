#pragma once
// The main page of the slide settings sheet: the live slide preview with its play button and
// timeline above a tab panel of sub-pages, and a menu button that copies settings to other
// slides. The page writes nothing itself: each sub-page stores its changes into the slide at
// once, and the page commits the outgoing sub-page on every tab change.
//
// The timeline's markers are the pan-and-zoom keyframes while a page that keeps keyframes
// (IPicConfKeyframes) is active; dragging in the preview moves that page's current keyframe.
#include "dialogs/DlgPicConfPageBase.h"
#include "platform/PostMessage.h"

#include <vector>

class CCtrlBtnMac;
class CCtrlBtnMenu;
class CCtrlEdit;
class CCtrlSlidePreview;
class CCtrlTabPanel;
class CDlgPicConfPage_subpg;
class CDlgPicConfTimeline;
class IPicConfKeyframes;

class CDlgPicConfPage : public platform::MessageHandler<CDlgPicConfPageBase> {
    Q_OBJECT
public:
    using CCtrlTL = CDlgPicConfTimeline;

    // Messages of the page's own windows.
    static constexpr unsigned kMsgMarkerMoving = 1124;
    static constexpr unsigned kMsgMarkerDropped = 1125;
    static constexpr unsigned kMsgMarkerClicked = 1126;
    static constexpr unsigned kMsgPreviewState = 1127;
    static constexpr unsigned kMsgPreviewDrag = 1128;
    static constexpr unsigned kMsgClock = 1129;
    static constexpr int kIdPlay = 4098;
    static constexpr int kIdTimeline = 4097;
    static constexpr int kIdApplyMenu = 4099;
    static constexpr int kMenuApply = 147;
    static constexpr int kFirstSubPageId = 8192;
    // Apply-to commands: all sub-pages or the active one, to the project, the selected slides
    // or the whole container.
    enum ApplyCommand : int {
        kApplyAllProject = 32823,
        kApplyAllSelected = 32824,
        kApplyAllContainer = 32825,
        kApplyPageProject = 32826,
        kApplyPageSelected = 32827,
        kApplyPageContainer = 32828,
    };
    enum class ApplyTarget { kProject, kSelected, kContainer };
    enum DragTarget { kDragNone = 0, kDragKeyframe = 1, kDragCaption = 2 };

    // The preview is 480 x 270 when the "AspRatio" setting is 1, else 360 x 270.
    explicit CDlgPicConfPage(QWidget* parent = nullptr);
    ~CDlgPicConfPage() override;

    // The sheet's path box, handed on to the sub-pages (not owned).
    void SetPathBox(CCtrlEdit* pathBox) { m_pathBox = pathBox; }
    // Builds the sub-pages in tab order and adds each as a tab.
    virtual void CreateSubPages();
    virtual void DeleteSubPages();
    virtual void OnSubPageActivated(CDlgPicConfPage_subpg* page);
    virtual void LoadPreview();

    void SetSlide(CSlide* slide) override;
    void DataToControls() override;
    void ControlsToData() override {}

    // Copies the active sub-page's settings (or every sub-page's) into the other slides of
    // the target; never into the edited slide.
    void ApplyToOthers(bool allPages, ApplyTarget target);
    void OnTabChanged(bool first);
    void OnPlayButton();

    CCtrlSlidePreview* GetPreview() const { return m_preview; }
    CCtrlTL* GetTimeline() const { return m_timeline; }
    CCtrlBtnMac* GetPlayButton() const { return m_play; }
    CCtrlTabPanel* GetTabPanel() const { return m_tabs; }
    CCtrlBtnMenu* GetApplyButton() const { return m_applyMenu; }
    const std::vector<CDlgPicConfPage_subpg*>& GetSubPages() const { return m_subPages; }
    // The active sub-page, or null.
    CDlgPicConfPage_subpg* GetActiveSubPage() const;
    bool IsPlaying() const { return m_playing; }
    int GetDragTarget() const { return m_dragTarget; }

    // The tab shown last, kept across openings of the sheet (-1 before the first).
    static int LastTab() { return s_lastTab; }
    static void ResetLastTab() { s_lastTab = -1; }

protected:
    // Adds a sub-page as the next tab (the tab panel owns it, DeleteSubPages deletes it).
    void AddSubPage(CDlgPicConfPage_subpg* page);
    // Where the tab shown last is kept; a page of another window keeps its own.
    virtual int& RememberedTab() { return s_lastTab; }
    void OnInitDialog() override;
    void OnMessage(const platform::MessageEvent& message) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void ActivateRememberedTab();
    void SetPlaying(bool playing);
    // The marker nearest the thumb becomes the selected one and its keyframe the editor's.
    void SelectNearestKeyframe();
    void MoveThumb(double fraction);
    // A step or drag of the thumb to the position; end: the drag or step is over.
    void OnTrack(bool end, int position);
    void OnMarker(unsigned message, int index, int position);
    void OnDrag(qint64 packed);
    IPicConfKeyframes* KeyframePage() const;
    void OnSubPageChanged();

    CCtrlSlidePreview* m_preview;
    CCtrlTL* m_timeline;
    CCtrlBtnMac* m_play;
    QPixmap m_playIcon;
    QPixmap m_pauseIcon;
    bool m_playing = false;
    CCtrlEdit* m_pathBox = nullptr;
    std::vector<CDlgPicConfPage_subpg*> m_subPages; // children of the tab panel, deleted here
    CCtrlTabPanel* m_tabs;
    CCtrlBtnMenu* m_applyMenu;
    int m_dragTarget = kDragNone;
    bool m_stepping = false;

    static int s_lastTab;
};
