#include "platform/ExceptionGuard.h"

#include <QtGlobal>

#include <mutex>
#include <set>
#include <string>

namespace platform {

namespace {

// Distinct failures kept to report each once; past the limit nothing more is written.
constexpr std::size_t kMaxReported = 256;

} // namespace

void ReportEscapedException(const char* place, const std::exception* error) noexcept
{
    try {
        static std::mutex lock;
        static std::set<std::string> reported;
        std::string what = error ? error->what() : "an exception of unknown type";
        {
            std::lock_guard<std::mutex> hold(lock);
            if (reported.size() >= kMaxReported || !reported.insert(std::string(place) + '\n' + what).second)
                return;
        }
        qCritical("%s ended on an error: %s", place, what.c_str());
    } catch (...) {
        // Nothing is left to report with.
    }
}

GuardedApplication::GuardedApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool GuardedApplication::notify(QObject* receiver, QEvent* event)
{
    bool handled = false;
    RunGuarded("An event handler", [&] { handled = QApplication::notify(receiver, event); });
    return handled;
}

} // namespace platform
