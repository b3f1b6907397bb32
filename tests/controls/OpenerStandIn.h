#pragma once
// The desktop's opener for tests that reach it: an `xdg-open` of its own first on PATH while
// the stand-in lives (or, without one, a PATH that holds no opener at all). Each run notes
// its process id and its arguments exactly as it received them, then ends as its script
// says. Runs still going at the end are stopped, and the program is given the time to reap
// them.
#include "tests/support/TestSupport.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <vector>

#include <unistd.h>

namespace desktoptest {

class OpenerStandIn {
public:
    struct Run {
        pid_t pid = 0;
        QList<QByteArray> arguments;
    };

    // `ending` is the shell text that ends a run (`exit 3`, `exec sleep 600`); empty: no
    // opener on PATH.
    explicit OpenerStandIn(const QByteArray& ending) : m_path(qgetenv("PATH"))
    {
        EXPECT_TRUE(m_dir.isValid());
        if (ending.isEmpty()) {
            qputenv("PATH", QFile::encodeName(m_dir.path()));
            return;
        }
        QFile script(m_dir.filePath(QStringLiteral("xdg-open")));
        EXPECT_TRUE(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\n"
                     "d=${0%/*}\n"
                     "printf '%s\\0' \"$@\" > \"$d/.run.$$\" && mv \"$d/.run.$$\" \"$d/run.$$\"\n" +
                     ending + "\n");
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("PATH", QFile::encodeName(m_dir.path()) + ':' + m_path);
    }
    ~OpenerStandIn()
    {
        qputenv("PATH", m_path);
        for (const Run& run : Runs())
            if (IsOurs(run.pid))
                ::kill(run.pid, SIGTERM);
        for (const Run& run : Runs())
            EXPECT_TRUE(testsupport::WaitFor([&] { return IsGone(run.pid); }, 10000)) << "not reaped: " << run.pid;
    }
    OpenerStandIn(const OpenerStandIn&) = delete;
    OpenerStandIn& operator=(const OpenerStandIn&) = delete;

    // The runs so far, in no particular order.
    std::vector<Run> Runs() const
    {
        std::vector<Run> runs;
        const QDir dir(m_dir.path());
        for (const QString& name : dir.entryList({QStringLiteral("run.*")}, QDir::Files)) {
            QFile file(dir.filePath(name));
            if (!file.open(QIODevice::ReadOnly))
                continue;
            Run run;
            run.pid = pid_t(name.mid(4).toInt());
            QByteArray all = file.readAll();
            while (!all.isEmpty()) {
                const qsizetype end = all.indexOf('\0');
                run.arguments.push_back(all.left(end));
                all = end < 0 ? QByteArray() : all.mid(end + 1);
            }
            runs.push_back(run);
        }
        return runs;
    }

    // The one run there was, once the program has reaped it (false: none, several, or
    // still there after the time).
    bool WaitForOneRunEnded(Run* run, int milliseconds = 10000) const
    {
        const bool ended = testsupport::WaitFor(
            [&] {
                const std::vector<Run> runs = Runs();
                return runs.size() == 1 && IsGone(runs[0].pid);
            },
            milliseconds);
        const std::vector<Run> runs = Runs();
        if (ended && run)
            *run = runs[0];
        return ended;
    }

    // Still a process of the program (running or ended but not reaped).
    static bool IsOurs(pid_t pid) { return ParentOf(pid) == ::getpid(); }
    // Ended and reaped: no process of the program has that id any more.
    static bool IsGone(pid_t pid) { return !IsOurs(pid); }
    // Running (not ended, whether reaped or not).
    static bool IsRunning(pid_t pid)
    {
        const QByteArray stat = Stat(pid);
        const qsizetype close = stat.lastIndexOf(')');
        return close > 0 && stat.size() > close + 2 && stat[close + 2] != 'Z' && stat[close + 2] != 'X';
    }

private:
    static QByteArray Stat(pid_t pid)
    {
        QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    static pid_t ParentOf(pid_t pid)
    {
        // "pid (name) state ppid ...": the name may hold anything, the fields follow its ')'.
        const QByteArray stat = Stat(pid);
        const qsizetype close = stat.lastIndexOf(')');
        if (close < 0)
            return 0;
        const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
        return fields.size() > 1 ? pid_t(fields[1].toInt()) : 0;
    }

    QTemporaryDir m_dir;
    QByteArray m_path;
};

} // namespace desktoptest
