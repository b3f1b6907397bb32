/*
 * Carries messages to a QObject through Qt's event queue and recognises them on arrival by one
 * registered event type. MessageTarget adds a guard shared by its copies: the receiver's
 * destroyed() signal clears the pointer in it, and Post() checks that pointer under the same lock.
 * On the receiving side MessageSink passes messages to its callback and leaves other events to
 * QObject.
 */
#include "platform/PostMessage.h"

#include <QCoreApplication>

#include <mutex>

namespace platform {

QEvent::Type MessageEventType()
{
    static const QEvent::Type type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

MessageEvent::MessageEvent(unsigned message, qint64 wParam, qint64 lParam, QString text)
    : QEvent(MessageEventType())
    , m_message(message)
    , m_wParam(wParam)
    , m_lParam(lParam)
    , m_text(std::move(text))
{
}

const MessageEvent* AsMessage(const QEvent* event)
{
    // The type is compared first because the cast below is unchecked.
    if (!event || event->type() != MessageEventType())
        return nullptr;
    return static_cast<const MessageEvent*>(event);
}

// The receiver pointer is cleared under the lock when the receiver emits destroyed(),
// which happens before QObject's destructor drops its queued events. A post holds the
// same lock, so it either completes against a live QObject or sees null.
struct MessageTarget::Guard {
    std::mutex lock;
    QObject* receiver = nullptr;
    QMetaObject::Connection connection;

    ~Guard() { QObject::disconnect(connection); }
};

MessageTarget::MessageTarget(QObject* receiver)
{
    if (!receiver)
        return;
    m_guard = std::make_shared<Guard>();
    m_guard->receiver = receiver;
    // The connection holds a weak pointer: a shared one would keep the guard alive as long as the
    // receiver, and ~Guard() would not get to disconnect when the last target goes.
    std::weak_ptr<Guard> weak = m_guard;
    m_guard->connection = QObject::connect(receiver, &QObject::destroyed, [weak] {
        if (std::shared_ptr<Guard> guard = weak.lock()) {
            std::lock_guard<std::mutex> hold(guard->lock);
            guard->receiver = nullptr;
        }
    });
}

bool MessageTarget::Post(unsigned message, qint64 wParam, qint64 lParam, const QString& text) const
{
    if (!m_guard)
        return false;
    std::lock_guard<std::mutex> hold(m_guard->lock);
    if (!m_guard->receiver)
        return false;
    // Posting only queues the event, so no handler runs here while the lock is held; Qt owns the
    // event from now on.
    QCoreApplication::postEvent(m_guard->receiver, new MessageEvent(message, wParam, lParam, text));
    return true;
}

bool MessageTarget::IsAlive() const
{
    if (!m_guard)
        return false;
    std::lock_guard<std::mutex> hold(m_guard->lock);
    return m_guard->receiver != nullptr;
}

QObject* MessageTarget::Receiver() const
{
    if (!m_guard)
        return nullptr;
    std::lock_guard<std::mutex> hold(m_guard->lock);
    return m_guard->receiver;
}

bool PostMessage(QObject* receiver, unsigned message, qint64 wParam, qint64 lParam, const QString& text)
{
    if (!receiver)
        return false;
    QCoreApplication::postEvent(receiver, new MessageEvent(message, wParam, lParam, text));
    return true;
}

MessageSink::MessageSink(Callback callback, QObject* parent)
    : QObject(parent)
    , m_callback(std::move(callback))
{
}

bool MessageSink::event(QEvent* e)
{
    // A message counts as handled even when no callback is set.
    if (const MessageEvent* m = AsMessage(e)) {
        if (m_callback)
            m_callback(*m);
        return true;
    }
    return QObject::event(e);
}

} // namespace platform
