#pragma once
// The wait cursor while the object lives, for long work on the GUI thread of a GUI
// application (elsewhere it does nothing).
#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QThread>

class CWaitCursor {
public:
    CWaitCursor()
    {
        auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
        m_shown = app && QThread::currentThread() == app->thread();
        if (m_shown)
            QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    }
    ~CWaitCursor()
    {
        if (m_shown)
            QGuiApplication::restoreOverrideCursor();
    }
    CWaitCursor(const CWaitCursor&) = delete;
    CWaitCursor& operator=(const CWaitCursor&) = delete;

private:
    bool m_shown = false;
};
