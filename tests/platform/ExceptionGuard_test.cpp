// The program's event loop and threads outlive an error no one caught: it is written to the
// log once, and the event counts as not handled.
#include "platform/ExceptionGuard.h"

#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// Fails at every user event, as a handler whose picture cannot be made.
class FailingObject : public QObject {
public:
    int failures = 0;

protected:
    bool event(QEvent* e) override
    {
        if (e->type() != QEvent::User)
            return QObject::event(e);
        ++failures;
        throw std::runtime_error("Picture size out of range.");
    }
};

class FailingWidget : public QWidget {
public:
    int paints = 0;

protected:
    void paintEvent(QPaintEvent*) override
    {
        ++paints;
        throw std::runtime_error("Picture size out of range.");
    }
};

} // namespace

TEST(ExceptionGuard, ErrorsInEventHandlersAreReportedOnceAndTheLoopGoesOn)
{
    testsupport::LogCapture log;
    FailingObject object;
    QEvent sent(QEvent::User);
    EXPECT_FALSE(QCoreApplication::sendEvent(&object, &sent));
    QCoreApplication::postEvent(&object, new QEvent(QEvent::User));
    bool timerRan = false;
    QTimer::singleShot(0, &object, [&] {
        timerRan = true;
        throw std::logic_error("Timer failed.");
    });
    FailingWidget widget;
    widget.resize(40, 30);
    widget.show();
    ASSERT_TRUE(testsupport::WaitFor([&] { return widget.paints > 0 && timerRan && object.failures == 2; }));
    widget.repaint();
    EXPECT_GE(widget.paints, 2);
    // The same error at the same place is written once.
    const QStringList messages = log.Messages();
    const std::string all = messages.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(messages.filter(QStringLiteral("Picture size out of range.")).size(), 1) << all;
    EXPECT_EQ(messages.filter(QStringLiteral("Timer failed.")).size(), 1) << all;
}
