#pragma once
// The picture that follows the cursor while the lists and trees drag items: a child of the
// window the drag happens in, raised above the other children, which never takes the focus
// or the mouse (events go to the widgets under it), placed so that its hot spot stays under
// the cursor. Being no window of its own, a modal dialog cannot block it, and it goes with
// the drag: it is never shown outside the window. Hiding it (for repaints under it) and
// showing it again keep the drag going.
#include <QImage>
#include <QPoint>

#include <functional>
#include <memory>

class QWidget;

// Makes the widget a picture over a drag: a hidden child of the window of the widget dragged
// from, which never takes the focus or the mouse.
void MakeDragOverlay(QWidget* widget, QWidget* draggedFrom);

// Deletes a drag picture: hidden at once, deleted once the event under way is done (a drag
// may end while the window is handing an event to each of its children).
struct HideAndDeleteLater {
    void operator()(QWidget* widget) const;
};

class CDragImage {
public:
    CDragImage();
    ~CDragImage();
    CDragImage(const CDragImage&) = delete;
    CDragImage& operator=(const CDragImage&) = delete;

    // Starts a drag with the picture and the hot spot inside it, over the window of the
    // widget dragged from; false for a null picture or no widget. While it runs, Escape
    // pressed anywhere in the program goes to `cancel` (which ends the drag) and nowhere
    // else.
    bool Begin(const QImage& image, const QPoint& hotSpot, QWidget* draggedFrom, std::function<void()> cancel);
    // Shows it with the hot spot at the global point.
    void Enter(const QPoint& global);
    void Move(const QPoint& global);
    // Hides or shows it without ending the drag.
    void Show(bool show);
    void End();

    bool IsActive() const;
    bool IsShown() const;
    // The picture's widget, for tests.
    QWidget* Window() const;

private:
    class Surface;
    class EscapeWatch;
    std::unique_ptr<Surface, HideAndDeleteLater> m_surface;
    std::unique_ptr<EscapeWatch> m_escape;
    QPoint m_hotSpot;
};

// The visible widget under a global point, among the program's top-level windows (the
// drag picture itself never counts); null when none.
QWidget* WidgetAtGlobal(const QPoint& global);
