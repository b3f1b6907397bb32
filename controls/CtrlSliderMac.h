#pragma once
// A slider in a soft 3-D look: a rounded, recessed channel and a shaded thumb with a grip
// in one of three shapes. It shows a selection range as a highlighted band with a handle
// at each end that the user drags within bounds the owner sets; after each drag step that
// changed the selection it posts message 1524 to the owner (the parent when none is set):
// 1 when the end moved, 0 when the start moved. A thumb set to a position outside the
// range is not drawn.
#include <QColor>
#include <QPointer>
#include <QSlider>

class CCtrlSliderMac : public QSlider {
    Q_OBJECT
public:
    static constexpr unsigned kSelectionMoved = 1524; // WM_USER+500
    static constexpr int kHandleLength = 20;
    enum ThumbShape { ThumbBottom = 0, ThumbTop = 1, ThumbBoth = 2 };

    // The colours the slider paints with, derived from the system colours.
    struct Colours {
        QColor selection;
        QColor channel;
        QColor face;
        QColor light1;
        QColor light2;
        QColor dark1;
        QColor dark2;
        QColor middleShadow;
        QColor faceShadow;
        QColor highlight;
        QColor frame;
    };

    explicit CCtrlSliderMac(QWidget* parent = nullptr, Qt::Orientation orientation = Qt::Horizontal);

    void SetOwner(QObject* owner) { m_owner = owner; }
    void SetThumbShape(ThumbShape shape);
    ThumbShape GetThumbShape() const { return m_shape; }
    // A channel thick enough to show a selection range.
    void SetSelectionRangeEnabled(bool on);

    // Sets the position; one outside the range hides the thumb.
    void SetPos(int position);
    bool IsThumbHidden() const { return m_thumbHidden; }

    void SetSelection(int start, int end);
    void ClearSelection() { SetSelection(0, 0); }
    int GetSelStart() const { return m_selStart; }
    int GetSelEnd() const { return m_selEnd; }
    // The bounds the selection's ends may reach (-1: not set).
    void SetSelectableRange(int lower, int upper);
    int SelectableLower() const { return m_lower; }
    int SelectableUpper() const { return m_upper; }

    // Geometry of the last channel painting.
    int SelectableSpan() const { return m_span; }
    QRect StartHandleRect() const { return m_startHandle; }
    QRect EndHandleRect() const { return m_endHandle; }
    int HoverState() const { return m_hover; }
    QRect ChannelRect() const;
    QRect ThumbRect() const;

    const Colours& GetColours() const { return m_colours; }
    // The colours from a face and the system's other colours.
    static Colours DeriveColours(const QColor& face, const QColor& shadow, const QColor& darkShadow,
                                 const QColor& highlight, const QColor& selection, const QColor& channel,
                                 const QColor& frame);
    // Adds to each channel; a channel that would leave 0..255 keeps its value.
    static QColor Shift(const QColor& colour, int amount);
    // Paints a thumb into the rectangle (taller than wide: the shapes as named; wider than
    // tall: turned, left for top).
    static void PaintThumb(QPainter& p, const QRect& rect, ThumbShape shape, const Colours& colours, bool enabled);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void ReadColours();
    void PaintChannel(QPainter& p);
    int Px(int value, int length) const;
    void Post(int which);

    QPointer<QObject> m_owner;
    ThumbShape m_shape = ThumbBottom;
    bool m_selectionRange = false;
    bool m_thumbHidden = false;
    int m_selStart = 0;
    int m_selEnd = 0;
    int m_lower = -1;
    int m_upper = -1;
    int m_span = 0;
    QRect m_startHandle;
    QRect m_endHandle;
    int m_drag = 0; // -1 start handle, 1 end handle
    int m_referenceX = 0;
    int m_hover = 0;
    Colours m_colours;
};
