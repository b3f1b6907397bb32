#pragma once
// A horizontal slider painted in the program's flat style: a thin gradient channel, a
// pentagon thumb and a row of small triangular markers under the channel. The markers are
// positions in the slider's range, kept sorted and unique; the user selects a marker by
// clicking it and drags it between its neighbours (or, when so set, a click moves the
// thumb to it). The slider itself keeps the range, the position, the thumb drag and the
// keyboard.
//
// Posted to the owner (the parent when none is set): marker moving (index, position),
// marker dropped (index, final position), marker clicked (index, 0); by default messages
// 1035, 1034 and 1036.
#include <QColor>
#include <QPointer>
#include <QSlider>

#include <vector>

class CCtrlSlider : public QSlider {
    Q_OBJECT
public:
    static constexpr unsigned kMarkerMoving = 1035;  // WM_USER+11
    static constexpr unsigned kMarkerDropped = 1034; // WM_USER+10
    static constexpr unsigned kMarkerClicked = 1036; // WM_USER+12

    explicit CCtrlSlider(QWidget* parent = nullptr);

    // Places the slider and sets the three message ids.
    bool Create(QWidget* parent, const QRect& rect, int id, unsigned movingMessage, unsigned droppedMessage,
                unsigned clickedMessage);
    void SetDlgCtrlID(int id) { m_id = id; }
    int GetDlgCtrlID() const { return m_id; }
    void SetOwner(QObject* owner) { m_owner = owner; }
    unsigned MovingMessage() const { return m_movingMessage; }
    unsigned DroppedMessage() const { return m_droppedMessage; }
    unsigned ClickedMessage() const { return m_clickedMessage; }

    // An invalid colour keeps the current one.
    void SetColors(const QColor& start, const QColor& end, const QColor& background);
    QColor StartColour() const { return m_start; }
    QColor EndColour() const { return m_end; }
    QColor BackgroundColour() const { return m_background; }

    void EnableMarkers(bool enable);
    bool AreMarkersEnabled() const { return m_markersEnabled; }
    void SetMarkerClickMovesThumb(bool moves) { m_clickMovesThumb = moves; }

    // 1 when added, 0 when a marker has that position already.
    int AddMarker(int position);
    void RemoveAllMarkers();
    int GetMarkerCount() const { return static_cast<int>(m_markers.size()); }
    int GetMarker(int index) const;
    void SetMarker(int index, int position);
    // The marker nearest the position (the higher index on ties); -1 without markers.
    int FindNearestMarker(int position) const;
    void SetSelectedMarker(int index, bool notify);
    int GetSelectedMarker() const { return m_selected; }

    double PosToFraction(int position) const;
    int FractionToPos(double fraction) const;
    // The channel narrowed at both ends by half the thumb's width.
    void GetInnerChannelRect(QRect& rect) const;
    QRect ChannelRect() const;
    QRect ThumbRect() const;
    // The rectangle a marker takes; empty when the range or the channel has no extent.
    QRect MarkerRect(int position) const;
    // The marker under a point (the higher index where they overlap), -1 none.
    int HitTestMarker(const QPoint& point) const;

    // Each colour line of a gradient over n pixels.
    static QColor GradientColour(const QColor& start, const QColor& end, int i, int n);

protected:
    virtual void DrawBackground(QPainter& p);
    virtual void DrawChannel(QPainter& p);
    virtual void DrawThumb(QPainter& p);
    virtual void DrawMarkers(QPainter& p);

    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    int XToPosition(int x) const;
    int PositionToX(int position) const;
    bool MoveMarker(int index, int requested);
    void Post(unsigned message, qint64 wParam, qint64 lParam);

    int m_id = 0;
    QPointer<QObject> m_owner;
    QColor m_start{255, 255, 255};
    QColor m_end{250, 206, 107};
    QColor m_background{255, 255, 255};
    QColor m_outline{128, 128, 128};
    QColor m_selectedColour{0, 0, 0};
    unsigned m_movingMessage = kMarkerMoving;
    unsigned m_droppedMessage = kMarkerDropped;
    unsigned m_clickedMessage = kMarkerClicked;
    std::vector<int> m_markers;
    bool m_markersEnabled = true;
    int m_selected = -1;
    bool m_dragging = false;
    bool m_moved = false;
    int m_pressX = 0;
    int m_pressPosition = 0;
    bool m_clickMovesThumb = false;
};
