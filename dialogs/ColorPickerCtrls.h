#pragma once
// The pieces of the colour picker: the two-dimensional colour field that sets two channels
// of the colour, the vertical channel slider that sets the third, the swatch that shows the
// current colour, and the frame and marker drawing they share. The field and the slider
// paint every pixel themselves into a picture of their client size.
//
// They keep each other informed: a change in the field reaches the slider, the swatch and
// the field's owner (FieldChanged), in that order; a change in the slider reaches the field,
// which passes it on.
#include "dialogs/ColorConvert.h"

#include <QImage>
#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <vector>

class QPainter;

// Whoever shows the colour's text fields: the swatch asks it to refresh them.
class IColorFieldsOwner {
public:
    virtual ~IColorFieldsOwner() = default;
    virtual void UpdateFields() = 0;
};

class CDlgColorPicker_DrawHelper {
public:
    enum FrameFlags : unsigned { FrameSunken = 2, FrameBlackLine = 4 };
    enum Pointing { PointLeft = 1, PointUp = 2, PointRight = 3, PointDown = 4 };

    virtual ~CDlgColorPicker_DrawHelper() = default;
    // Left and top edges in the shadow colour and right and bottom in the highlight when
    // sunken, else the other way round; a black outline one pixel inside with FrameBlackLine.
    // The rectangle's right and bottom lie outside it.
    virtual void DrawFrame(QPainter& p, const QRect& rect, unsigned flags) const;
    virtual void DrawFrame(QPainter& p, int left, int top, int right, int bottom, unsigned flags) const;
    // A triangle with its apex at (x, y) pointing the given way, legs of size - 1 pixels.
    virtual void DrawTriangle(QPainter& p, int x, int y, int pointing, int size, const QColor& pen,
                              const QColor& fill) const;
};

class CDlgColorPicker_ColorSlider;
class CDlgColorPicker_ColorWell;

class CDlgColorPicker_ColorSelector : public QWidget {
    Q_OBJECT
public:
    explicit CDlgColorPicker_ColorSelector(QWidget* parent = nullptr);

    void SetDlgCtrlID(int id) { m_id = id; }
    int GetDlgCtrlID() const { return m_id; }
    // Where the changes go besides the owner.
    void SetTargets(CDlgColorPicker_ColorSlider* slider, CDlgColorPicker_ColorWell* well);

    // The mode (the slider's inversion flag is ignored): channels reset to 0, repainted.
    void SetMode(int mode);
    int GetMode() const { return m_mode; }
    // Takes the colour in the mode's units; nothing when the units are unchanged, else the
    // colour is recomputed from them (it may differ by their rounding) and passed on.
    void SetColor(colorpick::ColorRef colour);
    // The current colour.
    colorpick::ColorRef GetColor() const { return m_colour; }
    int GetZ() const { return m_z; }
    int GetX() const { return m_x; }
    int GetY() const { return m_y; }
    int GetXMax() const { return m_xMax; }
    int GetYMax() const { return m_yMax; }

    // The slider moved: z follows it when within the mode's range.
    void OnSliderChanged(const CDlgColorPicker_ColorSlider& slider);
    // Passes the current state to the slider, the swatch and the owner.
    virtual void Notify(int value);

    // Client less 2 pixels on every side; the field, client less 3, right and bottom inside.
    QRect HitRect() const;
    QRect FieldRect() const;
    // The painted picture of the last paint.
    const QImage& Picture() const { return m_picture; }
    // Paints the whole control into its picture.
    void Render();

signals:
    void FieldChanged(int controlId, colorpick::ColorRef colour);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void TrackTo(const QPoint& point);
    void Changed();
    void PaintField(QImage& image, const QRect& field) const;
    void UpdateCursor(const QPoint& point);

    int m_id = 0;
    int m_mode = colorpick::ModeRed;
    int m_z = 0;
    int m_x = 0;
    int m_y = 0;
    int m_xMax = 255;
    int m_yMax = 255;
    colorpick::ColorRef m_colour = 0;
    bool m_dragging = false;
    QImage m_picture;
    QPointer<CDlgColorPicker_ColorSlider> m_slider;
    QPointer<CDlgColorPicker_ColorWell> m_well;
};

class CDlgColorPicker_ColorSlider : public QWidget {
    Q_OBJECT
public:
    static constexpr int kInverted = 0x80;
    enum Style : unsigned {
        StyleMarkerAfter = 0x1000,
        StyleMarkerBefore = 0x2000,
        StyleReverse = 0x4000,
        StyleHorizontal = 0x8000,
    };
    static constexpr int kMarkerSize = 6;

    explicit CDlgColorPicker_ColorSlider(QWidget* parent = nullptr);

    void SetDlgCtrlID(int id) { m_id = id; }
    int GetDlgCtrlID() const { return m_id; }
    void SetTarget(CDlgColorPicker_ColorSelector* field) { m_field = field; }

    // Mode with the inversion flag: range and steps of the mode, position at the minimum
    // (the top) when inverted, the other channels 0; repainted.
    void SetMode(int modeWithFlag);
    int GetMode() const { return m_mode & 0x7F; }
    bool IsInverted() const { return (m_mode & kInverted) != 0; }
    int GetMin() const { return m_min; }
    int GetMax() const { return m_max; }
    int GetPos() const { return m_pos; }
    int GetSmallStep() const { return m_smallStep; }
    int GetLargeStep() const { return m_largeStep; }
    int GetOther1() const { return m_other1; }
    int GetOther2() const { return m_other2; }
    // The channel value the position stands for.
    int GetValue() const { return IsInverted() ? m_max - m_pos : m_pos; }

    // The field changed: its other two channels and its z.
    void OnFieldChanged(const CDlgColorPicker_ColorSelector& field);
    // Passes the position to the field (or to the owner without one).
    virtual void Notify(int value);

    QRect HitRect() const;
    QRect FrameRect() const;
    QRect GradientRect() const;
    // The gradient's colours (0x00RRGGBB), entry 0 drawn at the bottom.
    const std::vector<std::uint32_t>& Gradient() const { return m_gradient; }
    const QImage& Picture() const { return m_picture; }
    void Render();

signals:
    void SliderChanged(int controlId, int value);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void TrackTo(int y);
    void SetPosAndNotify(int pos);
    void BuildGradient(int entries);
    colorpick::ColorRef CurrentColor(int z) const;
    bool IsReversed() const;

    int m_id = 0;
    int m_mode = 1;
    unsigned m_style = StyleMarkerBefore | StyleMarkerAfter;
    int m_min = 0;
    int m_max = 255;
    int m_pos = 0;
    int m_smallStep = 1;
    int m_largeStep = 10;
    int m_other1 = 0;
    int m_other2 = 0;
    bool m_dragging = false;
    std::vector<std::uint32_t> m_gradient;
    QImage m_picture;
    QPointer<CDlgColorPicker_ColorSelector> m_field;
};

class CDlgColorPicker_ColorWell : public QWidget {
    Q_OBJECT
public:
    explicit CDlgColorPicker_ColorWell(colorpick::ColorRef colour, QWidget* parent = nullptr);

    void SetDlgCtrlID(int id) { m_id = id; }
    void SetField(CDlgColorPicker_ColorSelector* field) { m_field = field; }
    void SetFieldsOwner(IColorFieldsOwner* owner) { m_owner = owner; }

    colorpick::ColorRef GetColor() const { return m_colour; }
    // Takes the field's colour, has the text fields refreshed and repaints.
    void OnFieldChanged(const CDlgColorPicker_ColorSelector& field);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_id = 0;
    colorpick::ColorRef m_colour;
    QPointer<CDlgColorPicker_ColorSelector> m_field;
    IColorFieldsOwner* m_owner = nullptr;
};
