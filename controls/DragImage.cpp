#include "controls/DragImage.h"

#include <QApplication>
#include <QPainter>
#include <QWidget>

class CDragImage::Surface : public QWidget {
public:
    explicit Surface(const QImage& image)
        : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::BypassWindowManagerHint | Qt::WindowTransparentForInput |
                               Qt::WindowDoesNotAcceptFocus),
          m_image(image)
    {
        setAttribute(Qt::WA_ShowWithoutActivating);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_TranslucentBackground);
        setObjectName(QStringLiteral("CDragImage"));
        resize(image.size());
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.drawImage(0, 0, m_image);
    }

private:
    QImage m_image;
};

CDragImage::CDragImage() = default;

CDragImage::~CDragImage() = default;

bool CDragImage::Begin(const QImage& image, const QPoint& hotSpot)
{
    End();
    if (image.isNull())
        return false;
    m_surface = std::make_unique<Surface>(image);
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
    if (m_surface)
        m_surface->move(global - m_hotSpot);
}

void CDragImage::Show(bool show)
{
    if (m_surface)
        m_surface->setVisible(show);
}

void CDragImage::End()
{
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
