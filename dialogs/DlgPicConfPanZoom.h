#pragma once
// The pan-and-zoom tab of the slide settings: the keyframe editor for the slide's main item,
// kept in step with the timeline's markers (one per keyframe, at its time) and with the
// preview, where a drag moves the current keyframe. A slide without a main item hides the tab.
#include "dialogs/DlgPicConfSubpg.h"
#include "platform/PostMessage.h"

class CAlbumItem;
class CCtrlLabel;
class CCtrlPanZoom;

class CDlgPicConfPage_PanZoom : public platform::MessageHandler<CDlgPicConfPage_subpg>, public IPicConfKeyframes {
    Q_OBJECT
public:
    static constexpr unsigned kMsgEditor = 1034;

    explicit CDlgPicConfPage_PanZoom(QWidget* parent = nullptr);

    QString GetTitle() const override;
    bool IsPageShown() override;
    // Null: nothing (the editor stores every edit at once). Another slide: its main item
    // takes copies of the own main item's keyframes, times included.
    void ApplyToSlide(CSlide* slide) override;
    bool WantsMarkers() const override { return true; }

    // Whether any item has a keyframe later than the fraction (never with stretching timing).
    virtual bool HasKeyframesBeyond(double fraction) const;
    // After the slide's duration changed (seconds).
    void OnDurationChanged(double oldSeconds, double newSeconds);

    void SelectKeyframe(int index) override;
    bool SetKeyframeTime(int index, double fraction, bool store) override;
    const CPZKeyframe* GetKeyframe(int index) const override;
    bool MoveCurrentKeyframe(double dx, double dy, bool relative) override;

    CCtrlPanZoom* Editor() const { return m_editor; }
    CCtrlLabel* NoItemLabel() const { return m_label; }

protected:
    void OnMessage(const platform::MessageEvent& message) override;
    void resizeEvent(QResizeEvent* event) override;
    void RebuildMarkers(const CAlbumItem* item, bool notify);
    // The editor's codes 0-6; -1 for the others.
    int OnEditor(int code, int index);

private:
    // Stops the preview, seeks it and the timeline to the keyframe's time.
    void ShowInPreview(const CPZKeyframe& keyframe);

    CCtrlPanZoom* m_editor;
    CCtrlLabel* m_label;
};
