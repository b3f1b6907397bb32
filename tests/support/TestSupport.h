#pragma once

#include <QDeadlineTimer>
#include <QString>
#include <QTest>

#include <cstdlib>
#include <functional>

namespace testsupport {

// Root of the source tree (for committed fixtures under tests/data).
inline QString SourceDir()
{
    const char* dir = std::getenv("QUILLARY_SOURCE_DIR");
    return dir ? QString::fromLocal8Bit(dir) : QString();
}

inline QString DataPath(const QString& name)
{
    return SourceDir() + QStringLiteral("/tests/data/") + name;
}

// Runs the event loop until the condition holds; false when it still does not after the
// time given (a limit against a hang, never a measure of speed). QTest's QTRY_ macros do not
// fail a GoogleTest case: wrap this in ASSERT_TRUE instead.
inline bool WaitFor(const std::function<bool()>& condition, int milliseconds = 60000)
{
    QDeadlineTimer deadline(milliseconds);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QTest::qWait(5);
    }
    return true;
}

} // namespace testsupport
