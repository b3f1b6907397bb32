#pragma once
// The ffmpeg tool, which makes the benchmarks' sound and video inputs.

#include <QProcess>
#include <QStringList>

// Runs ffmpeg with args quietly (no terminal input, errors only, outputs overwritten); true
// when it ended with exit code 0 within limitMs.
inline bool RunFfmpeg(const QStringList& args, int limitMs)
{
    QProcess p;
    p.start(QStringLiteral("ffmpeg"),
            QStringList{QStringLiteral("-nostdin"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                        QStringLiteral("-y")}
                + args);
    return p.waitForFinished(limitMs) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}
