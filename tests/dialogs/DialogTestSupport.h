#pragma once
// Helpers of the dialog tests: answering a modal window once it shows, and the review
// pictures of the dialogs.
#include "tests/controls/ReviewPictures.h"

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <functional>

namespace dlgtest {

// While alive, runs the answer once on the first modal window of type T that is visible
// (polled on the GUI thread while the caller's modal loop runs). An answer never used is
// dropped with the object.
template <class T>
class ModalAnswer {
public:
    using Answer = std::function<void(T&)>;

    explicit ModalAnswer(std::function<void(T&)> answer)
        : m_answer(std::move(answer))
    {
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            auto* window = qobject_cast<T*>(QApplication::activeModalWidget());
            if (!window || !window->isVisible())
                return;
            m_timer.stop();
            used = true;
            m_answer(*window);
        });
        m_timer.start();
    }
    ModalAnswer(const ModalAnswer&) = delete;
    ModalAnswer& operator=(const ModalAnswer&) = delete;

    bool used = false;

private:
    std::function<void(T&)> m_answer;
    QTimer m_timer;
};

inline bool SaveReview(QWidget& widget, const QString& name)
{
    return review::Save(review::Grab(widget), name, QStringLiteral("dialogs"));
}

} // namespace dlgtest
