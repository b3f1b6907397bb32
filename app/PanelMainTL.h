#pragma once
// The timeline view of the current album, shown by the main slide panel instead of the
// thumbnail view: at the top a real-time preview of the album with a time label and the
// play, back and forward buttons, at the bottom the timeline grid with its position slider
// and music strip. The preview, the slider and the grid follow one another: a position
// chosen on the slider or a chosen cell is shown in the preview; while the preview plays the
// slider follows it and the grid takes no edits.
//
// The slides it shows belong to its slide list (Slides()), which works the grid's single row
// through the item operations: item i is column i, the last column the end cell.
#include "app/CmdTarget.h"
#include "app/PanelMainList.h"
#include "app/TimeLineGrid.h"

#include <QWidget>

#include <memory>

class CCtrlLabel;
class CCtrlPreviewAlbum;
class QToolButton;

// The time label's text: "hh:mm:ss.s" of the seconds, rounded to tenths.
QString TimelineTimeText(double seconds);

// The preview's frame in a panel of the size: between the buttons, above the grid, at most
// 400 pixels high (centred when taller).
QRect TimelinePreviewFrame(const QSize& panel, int gridHeight, const QSize& button);

class CPanelMainTL : public QWidget, public ITimeLineGridOwner {
    Q_OBJECT
public:
    static constexpr int kId = 4145;
    static constexpr int kPreviewId = 8196;
    static constexpr int kPlayId = 8193;
    static constexpr int kBackId = 8194;
    static constexpr int kForwardId = 8195;
    static constexpr unsigned kMsgPosition = 1025;
    static constexpr unsigned kMsgState = 1026;
    static constexpr int kMaxPreviewHeight = 400;

    explicit CPanelMainTL(QWidget* parent);
    ~CPanelMainTL() override;

    CPanelMainList& Slides();
    CTimeLineGrid* Grid() const { return m_grid; }
    CCtrlPreviewAlbum* Preview() const { return m_preview; }
    CCtrlLabel* TimeLabel() const { return m_timeLabel; }
    QToolButton* PlayButton() const { return m_play; }
    bool IsPlaying() const { return m_playing; }
    int GridHeight() const;

    void OnUpdate(int hint, void* sender);
    void OnPlay();
    void OnBack();
    void OnForward();
    void SetPlaying(bool playing);
    // The position chosen on the slider: the preview shows it and the label its time.
    void OnPositionChosen(int column, int part);
    void ShowTime(double seconds);
    // The slides changed in the grid: written back, the preview reloaded and placed.
    void OnSlidesChanged(bool reloadSound, int column);

    // ITimeLineGridOwner
    void OnGridSlidesChanged(bool effectOnly, int column) override;
    void OnGridDeleteSelected() override;
    void OnGridCopy() override;
    void OnGridPaste() override;
    bool OnGridCanPaste() override;
    void OnGridPositionChosen(int column, int part) override { OnPositionChosen(column, part); }
    void OnGridRightClick(int column, const QPoint& globalPos) override;
    void OnGridDoubleClick(int column) override;
    void OnGridFilesDropped(const QStringList& paths, int index) override;

signals:
    // A slide cell was double-clicked.
    void DoubleClicked(int column);

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    class CSlides;

    void Layout();
    void GiveMusicToStrip();
    void OnPreviewState(qint64 endedByItself, qint64 stop);

    CTimeLineGrid* m_grid = nullptr;
    CCtrlPreviewAlbum* m_preview = nullptr;
    QToolButton* m_play = nullptr;
    QToolButton* m_back = nullptr;
    QToolButton* m_forward = nullptr;
    CCtrlLabel* m_timeLabel = nullptr;
    bool m_playing = false;
    bool m_paused = false;
    std::unique_ptr<CSlides> m_slides;
};
