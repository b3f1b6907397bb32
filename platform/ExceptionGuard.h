#pragma once
// Where an exception would end the program (the event loop, the function a thread runs) it
// is written to the log instead, and the work goes on. Each kind of failure is written once
// per place, so that a failure repeated by a timer does not flood the log.
#include <QApplication>

#include <exception>
#include <utility>

namespace platform {

// Writes to the log that the place stopped on an exception (null: one of no known type).
void ReportEscapedException(const char* place, const std::exception* error) noexcept;

// Runs the work; an exception it throws is reported and goes no further. False when the
// work ended on one.
template <class Work>
bool RunGuarded(const char* place, Work&& work) noexcept
{
    try {
        std::forward<Work>(work)();
        return true;
    } catch (const std::exception& error) {
        ReportEscapedException(place, &error);
    } catch (...) {
        ReportEscapedException(place, nullptr);
    }
    return false;
}

// The program's application: an exception thrown while an event is handled (a paint, a
// timer, a posted message, a queued signal) is reported, and the event counts as not handled.
class GuardedApplication : public QApplication {
public:
    GuardedApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

} // namespace platform
