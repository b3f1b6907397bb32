/*
 * Shows a picture over a window during a drag and lets Escape cancel it. Begin creates the two
 * objects that live as long as the drag, a child widget that paints the image and an
 * application-wide filter for Escape, and End drops both. Enter, Move and Show act on the widget
 * and do nothing when no drag is running. WidgetAtGlobal finds what lies under the cursor, passing
 * over overlays by the name and the mouse attribute that MakeDragOverlay sets.
 */
#include "controls/DragImage.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QWidget>

class CDragImage::Surface : public QWidget {
public:
    Surface(const QImage& image, QWidget* draggedFrom) : m_image(image)
    {
        MakeDragOverlay(this, draggedFrom);
        setAttribute(Qt::WA_NoSystemBackground);
        resize(image.size());
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        // Drawn over what the window shows beneath: clear parts stay clear.
        QPainter(this).drawImage(0, 0, m_image);
    }

private:
    QImage m_image;
};

// Takes Escape before anything else in the program sees it (filters installed last run
// first), so that neither a dialog nor a window's own key handling gets it.
class CDragImage::EscapeWatch : public QObject {
public:
    explicit EscapeWatch(std::function<void()> cancel) : m_cancel(std::move(cancel)) { qApp->installEventFilter(this); }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        // Qt sends a key first as ShortcutOverride, then as KeyPress. Taking the first keeps
        // shortcuts bound to Escape from firing; only the second cancels, so one keystroke calls
        // cancel once.
        if (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride)
            return false;
        if (static_cast<QKeyEvent*>(event)->key() != Qt::Key_Escape)
            return false;
        event->accept();
        if (event->type() == QEvent::KeyPress) {
            const std::function<void()> cancel = m_cancel; // ending the drag deletes this watch
            if (cancel)
                cancel();
        }
        return true;
    }

private:
    std::function<void()> m_cancel;
};

void MakeDragOverlay(QWidget* widget, QWidget* draggedFrom)
{
    // The parent is the top-level window, not the widget dragged from, so that the picture is not
    // clipped to that widget.
    widget->setParent(draggedFrom->window());
    widget->setAttribute(Qt::WA_TransparentForMouseEvents);
    widget->setFocusPolicy(Qt::NoFocus);
    widget->setObjectName(QStringLiteral("CDragImage"));
    widget->hide();
}

void HideAndDeleteLater::operator()(QWidget* widget) const
{
    widget->hide();
    widget->deleteLater();
}

CDragImage::CDragImage() = default;

CDragImage::~CDragImage() = default;

bool CDragImage::Begin(const QImage& image, const QPoint& hotSpot, QWidget* draggedFrom, std::function<void()> cancel)
{
    // Comes before the checks, so a Begin that fails has still ended the drag before it.
    End();
    if (image.isNull() || !draggedFrom)
        return false;
    m_surface.reset(new Surface(image, draggedFrom)); // deleted through its deleter
    m_escape = std::make_unique<EscapeWatch>(std::move(cancel));
    m_hotSpot = hotSpot;
    return true;
}

void CDragImage::Enter(const QPoint& global)
{
    Move(global);
    Show(true);
}

void CDragImage::Move(const QPoint& global)
{
    // With the hot spot at (10, 5) and the cursor at global (300, 200), the picture's corner goes
    // to global (290, 195), then into the parent's coordinates.
    if (m_surface)
        m_surface->move(m_surface->parentWidget()->mapFromGlobal(global - m_hotSpot));
}

void CDragImage::Show(bool show)
{
    if (!m_surface)
        return;
    if (show)
        m_surface->raise(); // above children made since
    m_surface->setVisible(show);
}

void CDragImage::End()
{
    // This may run inside the watch's own eventFilter, through cancel. That works because the
    // filter calls a copy of the function and touches no member afterwards.
    m_escape.reset();
    m_surface.reset();
}

bool CDragImage::IsActive() const
{
    return m_surface != nullptr;
}

bool CDragImage::IsShown() const
{
    return m_surface && m_surface->isVisible();
}

QWidget* CDragImage::Window() const
{
    return m_surface.get();
}

QWidget* WidgetAtGlobal(const QPoint& global)
{
    auto childAt = [&](QWidget* top) -> QWidget* {
        if (!top->isVisible() || top->objectName() == QLatin1String("CDragImage") ||
            top->testAttribute(Qt::WA_TransparentForMouseEvents) || !top->frameGeometry().contains(global))
            return nullptr;
        // childAt passes over children transparent for the mouse, so the picture does not hide
        // what is beneath it. A point on the window's frame has no child and gives the window
        // itself.
        QWidget* child = top->childAt(top->mapFromGlobal(global));
        return child ? child : top;
    };
    // The active window lies on top of the others.
    if (QWidget* active = QApplication::activeWindow())
        if (QWidget* hit = childAt(active))
            return hit;
    const QWidgetList tops = QApplication::topLevelWidgets();
    for (auto it = tops.rbegin(); it != tops.rend(); ++it)
        if (QWidget* hit = childAt(*it))
            return hit;
    return nullptr;
}
