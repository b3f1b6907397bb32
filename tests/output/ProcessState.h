#pragma once
// What a test sees of a process it did not start itself (a program's child): whether it
// still runs, and the id a stand-in program wrote to a file.
#include <QFile>
#include <QString>

#include <csignal>
#include <string>

#include <sys/types.h>

namespace testsupport {

// True when the process no longer runs: gone, or ended and waiting to be reaped.
inline bool ProcessGone(pid_t pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray line = stat.readAll();
    const qsizetype close = line.lastIndexOf(')');
    return close < 0 || close + 2 >= line.size() || line[close + 2] == 'Z' || line[close + 2] == 'X';
}

// The process id written as text into the file; 0 while there is none.
inline pid_t PidFrom(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray text = file.readAll().trimmed();
    return text.isEmpty() ? 0 : static_cast<pid_t>(text.toLongLong());
}

// Ends a process a failed test left behind.
inline void KillLeftOver(pid_t pid)
{
    if (pid > 0 && !ProcessGone(pid))
        ::kill(pid, SIGKILL);
}

} // namespace testsupport
