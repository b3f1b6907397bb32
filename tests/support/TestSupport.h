#pragma once

#include <QColor>
#include <QDeadlineTimer>
#include <QString>
#include <QStringList>
#include <QTest>

#include <cstdlib>
#include <functional>
#include <mutex>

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

// Each colour channel within tolerance.
inline bool Near(const QColor& a, const QColor& b, int tolerance = 6)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
        && std::abs(a.blue() - b.blue()) <= tolerance;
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

// The messages written to the log, from any thread, while it lives (they are not printed).
class LogCapture {
public:
    LogCapture() : m_outer(s_current), m_previous(qInstallMessageHandler(&Handle)) { s_current = this; }
    ~LogCapture()
    {
        qInstallMessageHandler(m_previous);
        std::lock_guard<std::mutex> hold(s_lock);
        s_current = m_outer;
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    QStringList Messages() const
    {
        std::lock_guard<std::mutex> hold(s_lock);
        return m_messages;
    }

private:
    static void Handle(QtMsgType, const QMessageLogContext&, const QString& text)
    {
        std::lock_guard<std::mutex> hold(s_lock);
        if (s_current)
            s_current->m_messages << text;
    }

    inline static std::mutex s_lock;
    inline static LogCapture* s_current = nullptr;
    LogCapture* m_outer;
    QtMessageHandler m_previous;
    QStringList m_messages;
};

} // namespace testsupport
