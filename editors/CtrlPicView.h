#pragma once
// The fitted picture view: one picture, or a video's poster frame, decoded at exactly the
// size that fits the window and centred on a background colour; its text in the inverse
// colour when there is no picture. A resize re-fits 100 ms after the last paint at the new
// size, so a run of resizes decodes once. The picture may be shown turned, as a slide shows it.
//
// The crop view adds a crop rectangle over the picture with four corner handles: the part
// outside the rectangle shows lighter, the rectangle can be moved and resized with the mouse,
// held to an aspect, and never leaves the picture.
#include "editors/CropGeometry.h"

#include <QImage>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <cstdint>

class CCtrlPicView : public QWidget {
    Q_OBJECT
public:
    // The text shown without a picture; keepAspect 0 stretches the picture to the window.
    explicit CCtrlPicView(QWidget* parent = nullptr, const QString& text = QString(), bool keepAspect = true);
    ~CCtrlPicView() override;

    // Shows the file (an empty path clears the view). 0 when it cannot be decoded: the view
    // is then empty and shows its text.
    int LoadPicture(const QString& path);
    const QString& GetPath() const { return m_path; }
    void SetText(const QString& text);
    // Colour 0x00BBGGRR around the picture (default black).
    void SetBkColor(std::uint32_t colour);
    void SetShowText(bool show);
    // Shows the picture mirrored left to right (first) and turned by quarter turns clockwise,
    // in the rendering's order; re-fits when that changes.
    void SetOrientation(int quarterTurns, bool mirrored);
    int GetQuarterTurns() const { return m_quarterTurns; }
    bool IsMirrored() const { return m_mirrored; }

    // The picture at its fitted size (null without one) and the window size it was fitted to.
    const QImage& Picture() const { return m_picture; }
    QSize FittedSize() const { return m_fitted; }
    // Where the picture's top-left corner lies in the window.
    QPoint PictureOrigin() const;
    bool IsRefitPending() const { return m_timer.isActive(); }

protected:
    // Renders the picture at the size that fits the rectangle; true when a picture was made.
    virtual bool FitToRect(const QRect& rect);
    // Paints the view: background, centred picture or the text.
    void DrawPicture(QPainter& p);
    void DrawText(QPainter& p);
    // Re-fits to the window now; true when the picture was rendered.
    bool Refit();
    void StartRefitTimer();
    QColor BkColor() const;

    void paintEvent(QPaintEvent* event) override;

    QImage m_picture;

private:
    QString m_path;
    QString m_text;
    bool m_showText = true;
    bool m_keepAspect;
    std::uint32_t m_background = 0;
    QSize m_fitted;
    QSize m_pictureSize; // as the file holds it
    int m_quarterTurns = 0;
    bool m_mirrored = false;
    double m_posterPosition = 0.0;
    QTimer m_timer;
};

class CCtrlPicViewCrop : public CCtrlPicView {
    Q_OBJECT
public:
    static constexpr int kBrighten = 38;
    enum MouseState { StateIdle = 1, StateMoving = 2, StateResizing = 4, StateMoved = 0x400 };

    explicit CCtrlPicViewCrop(QWidget* parent = nullptr, const QString& text = QString(), bool keepAspect = true);

    // Aspect (width / height) the rectangle keeps; 0 or less frees it. A positive aspect
    // shrinks the rectangle to it about its centre.
    void SetAspect(double aspect);
    double GetAspect() const { return m_aspect; }
    // The crop as fractions of the picture (see cropgeom::Fractions); the whole picture while
    // none is shown.
    void GetCrop(double* cx, double* cy, double* width, double* height) const;
    void SetCrop(double cx, double cy, double width, double height);

    const cropgeom::Rect& CropRect() const { return m_crop; }
    // The crop rectangle in window coordinates.
    QRect CropRectInWindow() const;
    const QImage& BrightPicture() const { return m_bright; }
    int GetMouseState() const { return m_state; }

signals:
    // The user moved or resized the rectangle.
    void CropChanged();

protected:
    bool FitToRect(const QRect& rect) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void Reexpress();
    int HitTest(const QPoint& point) const;
    void SetHandleCursor(int handle);
    void MoveRect(const QPoint& by);
    void RectChanged();

    double m_aspect = 0.0;
    cropgeom::Rect m_crop;
    QSize m_reference;            // the picture size the rectangle is expressed in
    // The crop as last set, kept exact until the rectangle is changed, so that an untouched
    // crop is given back as it came and re-fits do not round it to pixels.
    cropgeom::Fractions m_fractions;
    bool m_exact = true;
    QImage m_bright;
    int m_minWidth = 10;
    int m_minHeight = 10;
    int m_state = StateIdle;
    int m_handle = 0;
    QPoint m_press;
    QPoint m_last;
};
