#pragma once
// An owner window for the job tests: records the messages a job posts and waits for its end.

#include "util/AsyncThread.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QString>

#include <vector>

namespace jobtest {

struct Msg {
    qint64 code;
    qint64 value;
    QString text;
};

class Owner {
public:
    std::vector<Msg> got;
    platform::MessageSink sink{[this](const platform::MessageEvent& e) {
        if (e.Message() == CAsyncThread::kDefaultMessage)
            got.push_back({e.WParam(), e.LParam(), e.Text()});
    }};
    // The messages that end a run (done, cancelled, failed).
    std::vector<Msg> Finals() const
    {
        std::vector<Msg> finals;
        for (const Msg& m : got) {
            if (m.code >= CAsyncThread::kCodeDone && m.code <= CAsyncThread::kCodeFailed)
                finals.push_back(m);
        }
        return finals;
    }
    std::vector<qint64> Values(qint64 code) const
    {
        std::vector<qint64> values;
        for (const Msg& m : got) {
            if (m.code == code)
                values.push_back(m.value);
        }
        return values;
    }
    bool WaitForEnd(int milliseconds = 20000)
    {
        QDeadlineTimer deadline(milliseconds);
        while (Finals().empty() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QCoreApplication::processEvents();
        return !Finals().empty();
    }
};

} // namespace jobtest
