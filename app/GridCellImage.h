#pragma once
// The cells of the timeline: a slide cell shows, from left to right, the slide's transition
// (effect icon with the transition duration under it), a separator line, and the slide
// itself (name, thumbnail, display duration); the end cell stands for the album's end
// transition and shows only a transition. A cell keeps the durations and the effect name
// it shows, holds its slide (not owned), and tells which of its three parts a point hits:
// 0 the display duration, 1 the transition duration, 2 the effect icon.
#include <QColor>
#include <QRect>
#include <QString>

class CImageList;
class CSlide;
class CThumbImageList;
class QPainter;

// What the cells are measured and drawn with.
struct CellMetrics {
    int margin = 2;          // m
    QSize icon;              // effect icon size (empty: no effect icons)
    int textHeight = 14;     // T, the height of "M"
    QSize thumb{96, 96};     // thumbnail size
    int defaultWidth = 141;  // the grid's cell width

    // m + icon width + 1; 0 without effect icons.
    int TransitionBoxWidth() const { return icon.isEmpty() ? 0 : margin + icon.width() + 1; }
    int PictureWidth() const { return defaultWidth - TransitionBoxWidth(); }
    bool HasIcons() const { return !icon.isEmpty(); }
};

// Cell state bits.
enum CellState : unsigned {
    kCellFocused = 0x1,
    kCellSelected = 0x2,
    kCellDropHighlight = 0x4,
    kCellReadOnly = 0x8,
    kCellMarkLeft = 0x100,
    kCellMarkRight = 0x200,
    kCellMarkBits = 0x304,
};

struct CellPaint {
    const CellMetrics* metrics = nullptr;
    const CImageList* effectIcons = nullptr;
    const CThumbImageList* thumbs = nullptr;
    QColor lineColour{0xC0, 0xC0, 0xC0};
    QColor selectionColour{0xCC, 0xE0, 0xFF};
};

class CGridCellImage {
public:
    // Durations from the settings "PicDelay" and "EffDelay".
    CGridCellImage();
    // Durations given (a grid that has read the settings once).
    CGridCellImage(double display, double transition);
    virtual ~CGridCellImage() = default;

    virtual bool IsEndCell() const { return false; }

    void SetDisplayDuration(double seconds);
    void SetTransitionDuration(double seconds);
    void SetName(const QString& name) { m_name = name; }
    void SetEffect(const QString& name) { m_effect = name; }
    void SetImageOverride(int image) { m_imageOverride = image; }
    const QString& GetName() const { return m_name; }
    const QString& GetEffect() const { return m_effect; }
    virtual double GetDisplayDuration() const { return m_display; }
    double GetTransitionDuration() const { return m_transition; }
    double GetTotalDuration() const { return GetDisplayDuration() + m_transition; }
    const QString& GetText() const { return m_text; }
    const QString& GetTransitionText() const { return m_transitionText; }
    bool HasPictureFrame() const { return m_pictureFrame; }

    virtual bool CanEditDisplay() const;
    bool CanEditTransition() const { return true; }
    static constexpr int kPartCount = 3;
    // The part's rectangle for the cell's inner rectangle (the cell narrowed by the
    // margin); false when the part does not exist.
    bool GetPartRect(const QRect& inner, int part, const CellMetrics& metrics, QRect& out) const;
    // The first part whose rectangle holds the point; -1 for none.
    int HitPart(const QRect& inner, const QPoint& point, const CellMetrics& metrics) const;
    // Copies what the cell shows (not the slide, state or image).
    void CopyFrom(const CGridCellImage& cell);

    // Draws the whole cell into its rectangle.
    void Draw(QPainter& p, const QRect& rect, const CellPaint& paint) const;

    // The slide shown (null for the end cell), the thumbnail image and the state bits.
    CSlide* slide = nullptr;
    int image = 0;
    unsigned state = 0;

protected:
    virtual void DrawContent(QPainter& p, QRect& r, const CellPaint& paint) const;
    void DrawSlideContent(QPainter& p, QRect& r, const CellPaint& paint) const;
    void DrawOverlay(QPainter& p, const QRect& imageRect) const;

    bool m_pictureFrame = true;

private:
    QString m_name;
    int m_imageOverride = -1;
    double m_display = 2.0;
    double m_transition = 2.0;
    QString m_text;
    QString m_transitionText;
    QString m_effect;
};

class CGridCellEnd : public CGridCellImage {
public:
    CGridCellEnd();
    bool IsEndCell() const override { return true; }
    double GetDisplayDuration() const override { return 0.0; }
    bool CanEditDisplay() const override { return false; }

protected:
    void DrawContent(QPainter& p, QRect& r, const CellPaint& paint) const override;
};

// "%.2f" of the seconds in the user's locale.
QString CellDurationText(double seconds);
