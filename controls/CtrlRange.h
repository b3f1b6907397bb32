#pragma once
// Selects a part [start, end] of a continuous range [minimum, maximum] with two square
// thumbs and the band between them: either thumb or the band as a whole can be dragged,
// and the arrow keys step the selection by one pixel's worth. Dragging keeps a smallest
// gap between start and end. Every change is sent to the owner by RangeNotify with the
// message id given at creation and what changed: 0 nothing (a drag step), 1 the start,
// 2 the end, 3 the band as a whole; endOfDrag is 1 for the release of a drag.
//
// In reversed mode the values are stored negated (the minimum and the start show at the
// right or the bottom): the setters take plain values, the getters give the stored ones.
#include <QWidget>

class CCtrlRange : public QWidget {
    Q_OBJECT
public:
    enum Part { PartStart = 0, PartEnd = 1, PartBand = 2 };
    enum Change { ChangeNone = 0, ChangeStart = 1, ChangeEnd = 2, ChangeBand = 3 };

    explicit CCtrlRange(QWidget* parent = nullptr);

    // Places the control and sets the notification message id.
    bool Create(QWidget* parent, const QRect& rect, int id, unsigned message);
    void SetDlgCtrlID(int id) { m_id = id; }
    int GetDlgCtrlID() const { return m_id; }
    unsigned Message() const { return m_message; }

    void SetRange(double a, double b);
    void SetSelection(double a, double b);
    void SetMinGap(double gap) { m_gap = gap; }
    // A band marked inside the range (shown where it overlaps the selection).
    void SetMarkedBand(double start, double end, bool shown);
    void SetHorizontal(bool horizontal);
    void SetReversed(bool reversed) { m_reversed = reversed; }

    double Minimum() const { return m_min; }
    double Maximum() const { return m_max; }
    double Start() const { return m_start; }
    double End() const { return m_end; }
    void GetSelection(double& start, double& end) const;

    // Geometry of the last paint: thumb size, track length, thumb rectangles.
    int ThumbSize() const { return m_thumb; }
    int TrackLength() const { return m_track; }
    QRect StartThumbRect() const { return m_startRect; }
    QRect EndThumbRect() const { return m_endRect; }
    bool IsDragging() const { return m_dragging; }

signals:
    void RangeNotify(unsigned message, int change, int endOfDrag);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void UpdateGeometry();
    int Px(double value) const;
    int Along(const QPoint& point) const;
    QRect BandRect() const;
    void Clamp();
    void Notify(int change, int endOfDrag);

    int m_id = 0;
    unsigned m_message = 0;
    double m_min = 0.0;
    double m_max = 1.0;
    double m_start = 0.0;
    double m_end = 1.0;
    double m_markStart = 0.0;
    double m_markEnd = 0.0;
    bool m_markShown = false;
    double m_gap = 0.0;
    bool m_horizontal = true;
    bool m_reversed = false;
    int m_thumb = 10;
    int m_track = 0;
    bool m_dragging = false;
    Part m_part = PartStart;
    int m_offset = 0; // press point minus the dragged part's centre, along the bar
    QRect m_startRect;
    QRect m_endRect;
};
