#pragma once
// The picture that follows the cursor while the lists and trees drag items: a small
// top-level window that never takes the focus or the mouse, placed so that its hot spot
// stays under the cursor. Hiding it (for repaints under it) and showing it again keep the
// drag going.
#include <QImage>
#include <QPoint>

#include <memory>

class QWidget;

class CDragImage {
public:
    CDragImage();
    ~CDragImage();
    CDragImage(const CDragImage&) = delete;
    CDragImage& operator=(const CDragImage&) = delete;

    // Starts a drag with the picture and the hot spot inside it; false for a null picture.
    bool Begin(const QImage& image, const QPoint& hotSpot);
    // Shows it with the hot spot at the global point.
    void Enter(const QPoint& global);
    void Move(const QPoint& global);
    // Hides or shows it without ending the drag.
    void Show(bool show);
    void End();

    bool IsActive() const;
    bool IsShown() const;
    // The window, for tests and for leaving it out of window searches.
    QWidget* Window() const;

private:
    class Surface;
    std::unique_ptr<Surface> m_surface;
    QPoint m_hotSpot;
};

// The visible widget under a global point, among the program's top-level windows (the
// drag picture itself never counts); null when none.
QWidget* WidgetAtGlobal(const QPoint& global);
