#pragma once
// The main slide panel: the slides of the current album in the thumbnail and report view,
// a tool bar in a chevron bar above them with the album's caption, and the album commands
// (views, slide settings, inserting and deleting slides, shuffling, random transitions and
// motion, multi-picture slides, clip shows, the DVD menu picture, the web link). It is
// context slot 7 of the command routing. Commands that need a window of another layer
// that is not there (the slide settings sheet, the multi-picture and clip-show wizards, the
// video output wizard) are disabled.
#include "app/CmdTarget.h"
#include "app/PanelMgr.h"

#include <QWidget>

#include <functional>
#include <vector>

class CCtrlChevBar;
class CPanelMainList;
class CPanelMainThumb;
class CPanelMainTL;
class CSlide;
class QLabel;
class QToolBar;

// Whether a slide looks different from a copy of it (thumbnails to make again): one of them
// has a main media item and the other not; neither has one and only one has its own sound;
// both have one and the paths (ignoring case and the kind of slash), the presence of
// captions and of sound, or the orientation differ.
bool SlideLooksDifferent(const CSlide& a, const CSlide& b);

// The positions of a contiguous selection: the first selected index and the run up to the
// first unselected one after it; nothing when the selection is empty or has gaps.
struct SelectedRun {
    int first = -1;
    int count = 0;
};
std::optional<SelectedRun> GetSelectedRun(CPanelMainList& list);

// The order the shuffle gives: a permutation of 0..n-1, drawn with the process's generator.
std::vector<int> ShuffleOrder(int n);

class CPanelMain : public QWidget, public CCmdTarget, public IViewPanel {
    Q_OBJECT
public:
    static constexpr int kThumbId = 4144;
    static constexpr int kTimelineId = 4145;

    explicit CPanelMain(QWidget* parent);
    ~CPanelMain() override;

    CPanelMainList* GetCurrentList() const;
    CPanelMainThumb* GetThumbView() const { return m_thumb; }
    CPanelMainTL* GetTimeline() const { return m_timeline; }
    bool IsTimelineCurrent() const;
    // The timeline instead of the thumbnail view, reloaded, with the same selection.
    void ShowTimeline();
    QToolBar* GetToolBar() const { return m_toolBar; }
    CCtrlChevBar* GetChevronBar() const { return m_chevron; }
    QString GetCaption() const;

    void OnUpdate(int hint, void* hintObject) override;
    bool OnCmdMsg(int id, CCmdUI* ui) override;

    // The slide settings of an item (an activation of the list; below 0 counts as 0).
    void OpenSlideSettings(int index);

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void BuildToolBar();
    void Layout();
    void RunCommand(int id);
    void SetThumbStyle(bool report);
    void OnDelete();
    void OnEmptySlide();
    void OnShuffle();
    void OnRandomTransitions();
    void OnPanZoom(bool random);
    void OnMultiPicture();
    void OnExport(int exporter);
    void OnRenderRun();
    void OnSaveClipShow();
    void OnInsertClipShow();
    void OnEditCommand(int id);
    void OnUpdateEditCommand(CCmdUI& ui);
    void Inform(unsigned textId, int count, unsigned captionId);

    CCtrlChevBar* m_chevron = nullptr;
    QToolBar* m_toolBar = nullptr;
    QLabel* m_caption = nullptr;
    CPanelMainThumb* m_thumb = nullptr;
    CPanelMainTL* m_timeline = nullptr;
    QWidget* m_current = nullptr;
};
