#pragma once
// The base of the sub-pages of the slide settings sheet (the tabs below the preview).
//
// How a sub-page plugs in:
// - Derive from CDlgPicConfPage_subpg; override GetTitle (the tab title), IsPageShown
//   (reload the controls from GetSlide(); false hides the tab, e.g. without a main item)
//   and ApplyToSlide.
// - ApplyToSlide(nullptr) commits the page's controls into its own slide; ApplyToSlide(other)
//   copies the own slide's settings of the page's kind into the other slide (the apply-to
//   commands). The page writes every change at once: call ApplyToSlide(nullptr) from the
//   control handlers, then NotifySlideChanged() so the sheet refreshes what depends on the
//   slide (timeline band, path box). The sheet also commits the outgoing page on a tab change.
// - Show the change in the live preview through Preview() (CCtrlSlidePreview: SetOrientation,
//   SetCrop, SetFitMode, SetBackgroundColor, SetBackgroundPicture, ...); Preview() may be
//   null in tests that build a page alone.
// - The main page (CDlgPicConfPage::CreateSubPages) constructs the page, calls SetContext
//   and adds it to its tab panel; it calls SetSlide whenever the sheet moves to a slide.
// - WantsMarkers / WantsTVSafe ask for the timeline's keyframe markers and the preview's
//   TV-safe frame while the page is active.
#include "controls/CtrlTabPanel.h"

class CCtrlBtnMac;
class CCtrlEdit;
class CCtrlSlidePreview;
class CDlgPicConfTimeline;
class CSlide;

struct CPZKeyframe;

// A sub-page that keeps keyframes (pan-and-zoom): the main page's timeline shows them as
// markers and a drag in the preview moves the current one.
// A page whose selected caption follows drags in the preview while it is in edit mode.
class IPicConfCaptions {
public:
    virtual bool IsEditMode() const = 0;
    // Moves the selected caption by (dx, dy) fractions of the frame (relative) or to (dx, dy);
    // false outside edit mode or without a selected caption.
    virtual bool MoveSelectedCaption(double dx, double dy, bool relative) = 0;

protected:
    ~IPicConfCaptions() = default;
};

class IPicConfKeyframes {
public:
    virtual void SelectKeyframe(int index) = 0;
    // Shows the time; with store, keeps it. True when the stored time changed.
    virtual bool SetKeyframeTime(int index, double fraction, bool store) = 0;
    // The record of the edited item's keyframe, or null.
    virtual const CPZKeyframe* GetKeyframe(int index) const = 0;
    // Moves the current keyframe by (relative) or to the offsets, in frame fractions.
    virtual bool MoveCurrentKeyframe(double dx, double dy, bool relative) = 0;

protected:
    ~IPicConfKeyframes() = default;
};

class CDlgPicConfPage_subpg : public CCtrlTabPanelPg {
    Q_OBJECT
public:
    explicit CDlgPicConfPage_subpg(QWidget* parent = nullptr);

    // The nested page's title, else empty; sub-pages return their own.
    QString GetTitle() const override;
    // Reloads the controls from the slide; whether the tab shows. The base: the nested
    // page's answer, else true.
    bool IsPageShown() override;

    // Null: the page's controls into its own slide. Another slide: the own slide's settings
    // of this page's kind copied into it.
    virtual void ApplyToSlide(CSlide* slide) = 0;
    // Stores the slide (not owned; null: none).
    virtual void SetSlide(CSlide* slide) { m_slide = slide; }
    virtual bool WantsMarkers() const { return false; }
    virtual bool WantsTVSafe() const { return false; }
    // The index of the media item the page edits; -1 the slide's main item.
    virtual int GetItemIndex() const { return -1; }
    // The sheet's shared windows (none owned; any may be null).
    virtual void SetContext(CCtrlSlidePreview* preview, CDlgPicConfTimeline* timeline, CCtrlBtnMac* playButton,
                            CCtrlEdit* pathBox);

    CSlide* GetSlide() const { return m_slide; }
    CCtrlSlidePreview* Preview() const { return m_preview; }
    CDlgPicConfTimeline* Timeline() const { return m_timeline; }
    CCtrlBtnMac* PlayButton() const { return m_playButton; }
    CCtrlEdit* PathBox() const { return m_pathBox; }
    // A page that only wraps another one (the background panel) names it here.
    void SetNestedPage(CCtrlTabPanelPg* page) { m_nested = page; }
    CCtrlTabPanelPg* NestedPage() const { return m_nested; }

signals:
    // The page wrote a change into its slide.
    void SlideChanged();

protected:
    void NotifySlideChanged() { emit SlideChanged(); }

private:
    CSlide* m_slide = nullptr;
    CCtrlTabPanelPg* m_nested = nullptr;
    CCtrlSlidePreview* m_preview = nullptr;
    CDlgPicConfTimeline* m_timeline = nullptr;
    CCtrlBtnMac* m_playButton = nullptr;
    CCtrlEdit* m_pathBox = nullptr;
};
