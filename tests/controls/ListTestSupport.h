#pragma once
// Shared pieces of the list and tree tests: mouse input sent as the window system sends it
// to a widget that holds the mouse, a window receiving posted messages, picture lists, and
// the ways a drag is lost.
#include "controls/ImageList.h"
#include "controls/ListCtrl.h"
#include "platform/PostMessage.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace listtest {

inline void Mouse(QWidget* w, QEvent::Type type, const QPoint& local, Qt::MouseButton button,
                  Qt::MouseButtons buttons, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    QMouseEvent e(type, QPointF(local), QPointF(w->mapToGlobal(local)), button, buttons, mods);
    QApplication::sendEvent(w, &e);
}

inline void Press(QWidget* w, const QPoint& at, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    Mouse(w, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton, mods);
}

inline void MoveHeld(QWidget* w, const QPoint& at)
{
    Mouse(w, QEvent::MouseMove, at, Qt::NoButton, Qt::LeftButton);
}

inline void Release(QWidget* w, const QPoint& at)
{
    Mouse(w, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
}

// Drags the selection, held at the item, onto the near edge of another item (before it
// in the order; to the right of it in an icon row when it lies after).
inline void DragInList(CListCtrl& list, int item, int onto)
{
    QWidget* v = list.viewport();
    QRect from;
    QRect target;
    list.GetItemRect(item, from);
    list.GetItemRect(onto, target);
    const QPoint to = onto <= item ? target.topLeft() + QPoint(2, target.height() / 2)
                                   : target.topRight() + QPoint(-2, target.height() / 2);
    Press(v, from.center());
    MoveHeld(v, from.center() + QPoint(0, QApplication::startDragDistance() + 2));
    MoveHeld(v, to);
    Release(v, to);
    QCoreApplication::processEvents();
}

// A top-level window that records the messages posted to it.
class MessageWindow : public platform::MessageHandler<QWidget> {
public:
    struct Message {
        unsigned id;
        qint64 wParam;
        qint64 lParam;
        bool operator==(const Message&) const = default;
        friend void PrintTo(const Message& m, std::ostream* os)
        {
            *os << "{" << m.id << ", " << m.wParam << ", " << m.lParam << "}";
        }
    };
    std::vector<Message> messages;
    int Count(unsigned id) const
    {
        int n = 0;
        for (const Message& m : messages)
            n += m.id == id;
        return n;
    }

protected:
    void OnMessage(const platform::MessageEvent& m) override { messages.push_back({m.Message(), m.WParam(), m.LParam()}); }
};

inline void ShowActive(QWidget& window)
{
    window.show();
    QApplication::setActiveWindow(&window);
    EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
}

// A list of square pictures in distinct colours.
inline void FillImages(CImageList& images, int size, int count)
{
    images.Create(size, size);
    for (int i = 0; i < count; ++i) {
        QImage picture(size, size, QImage::Format_ARGB32_Premultiplied);
        picture.fill(QColor::fromHsv((i * 67) % 360, 160, 220));
        QPainter p(&picture);
        p.setPen(Qt::darkGray);
        p.drawRect(0, 0, size - 1, size - 1);
        images.Add(picture);
    }
}

// Takes Escape from every window before it reaches it, as the main window does for the
// widgets of its view.
class EscapeEater : public QObject {
public:
    EscapeEater() { qApp->installEventFilter(this); }
    int eaten = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress || static_cast<QKeyEvent*>(event)->key() != Qt::Key_Escape)
            return false;
        ++eaten;
        return true;
    }
};

// The ways a drag ends without a drop.
enum class LostDrag { Escape, ReleaseElsewhere, ViewHidden, WindowDeactivated };

inline constexpr std::pair<LostDrag, const char*> kLostDrags[] = {
    {LostDrag::Escape, "Escape, while the window takes Escape itself"},
    {LostDrag::ReleaseElsewhere, "the release went elsewhere"},
    {LostDrag::ViewHidden, "the list or tree was hidden"},
    {LostDrag::WindowDeactivated, "another window became active"},
};

// Loses the drag held over `at` in `view` the way `how` says: Escape pressed in `window`
// (which `eater` must not see), the button let go where the view does not see it, the view
// hidden, or `other` made the active window.
inline void LoseDrag(LostDrag how, QAbstractScrollArea* view, QWidget& window, const QPoint& at,
                     const EscapeEater& eater, QWidget& other)
{
    switch (how) {
    case LostDrag::Escape:
        QTest::keyClick(&window, Qt::Key_Escape);
        EXPECT_EQ(eater.eaten, 0) << "the window saw the Escape that ended the drag";
        break;
    case LostDrag::ReleaseElsewhere:
        Mouse(view->viewport(), QEvent::MouseMove, at, Qt::NoButton, Qt::NoButton);
        break;
    case LostDrag::ViewHidden:
        view->hide();
        break;
    case LostDrag::WindowDeactivated:
        ShowActive(other);
        break;
    }
    QApplication::processEvents();
}

} // namespace listtest
