#pragma once
// Posted messages between threads and windows.
//
// A message is a custom QEvent of one registered type (MessageEventType()) carrying a
// message id, two numeric parameters and an owned copy of a text. It is posted to a
// QObject (the "owner window") and handled later on that object's thread, so the
// poster never waits for the receiver.
//
// Posting from another thread to an object that may be destroyed meanwhile: hold a
// MessageTarget, created on the receiver's thread while the receiver is alive. Once the
// receiver starts being destroyed, posts through the target are dropped (they return
// false), and messages still queued for it are discarded by Qt. PostMessage(QObject*)
// is the same for a single post where the caller knows the receiver is alive.
//
// Receiving: derive from MessageHandler<QWidget-or-QObject-class> and override
// OnMessage(), or use MessageSink with a callback, or call AsMessage() in event().
#include <QEvent>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

namespace platform {

// The event type shared by every posted message (registered once, thread-safe).
QEvent::Type MessageEventType();

class MessageEvent final : public QEvent {
public:
    MessageEvent(unsigned message, qint64 wParam, qint64 lParam, QString text = {});

    unsigned Message() const { return m_message; }
    qint64 WParam() const { return m_wParam; }
    qint64 LParam() const { return m_lParam; }
    // The owned payload; empty when the message carries no text.
    const QString& Text() const { return m_text; }

private:
    unsigned m_message;
    qint64 m_wParam;
    qint64 m_lParam;
    QString m_text;
};

// The message inside an event, or null when the event is no posted message.
const MessageEvent* AsMessage(const QEvent* event);

// A thread-safe weak handle to a receiver. Copies share one guard. A default-constructed
// target posts nothing. Construct it on the receiver's thread (or while the receiver is
// certainly alive); Post() may then be called from any thread.
class MessageTarget {
public:
    MessageTarget() = default;
    explicit MessageTarget(QObject* receiver);

    // Queues the message for the receiver; false (and nothing queued) when there is no
    // receiver or it is being destroyed.
    bool Post(unsigned message, qint64 wParam, qint64 lParam, const QString& text = {}) const;

    // True while a receiver was given and has not begun its destruction.
    bool IsAlive() const;
    // The receiver, for identity checks on its own thread; null once it is gone.
    QObject* Receiver() const;

private:
    struct Guard;
    std::shared_ptr<Guard> m_guard;
};

// One post to a receiver that the caller knows to be alive (null: returns false).
bool PostMessage(QObject* receiver, unsigned message, qint64 wParam, qint64 lParam,
                 const QString& text = {});

// Mix-in for receivers: class MyDialog : public platform::MessageHandler<QDialog>.
template <class Base>
class MessageHandler : public Base {
public:
    using Base::Base;

protected:
    // Called on the receiver's thread for every posted message.
    virtual void OnMessage(const MessageEvent& message) = 0;

    bool event(QEvent* e) override
    {
        if (const MessageEvent* m = AsMessage(e)) {
            OnMessage(*m);
            return true;
        }
        return Base::event(e);
    }
};

// A plain receiver that hands every message to a callback (non-widget owners, tests).
class MessageSink : public QObject {
public:
    using Callback = std::function<void(const MessageEvent&)>;
    explicit MessageSink(Callback callback, QObject* parent = nullptr);

protected:
    bool event(QEvent* e) override;

private:
    Callback m_callback;
};

} // namespace platform
