#pragma once
// Helpers for model class tests: a fake document, writing and reading objects through
// the archive, and small media files made on the spot.
#include "core/Archive.h"
#include "core/ArchiveFile.h"
#include "tests/core/ArchiveTestClasses.h"

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QMap>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <memory>

namespace modeltest {

// A document stand-in for the archive.
using FakeDocument = ::FakeArchiveDocument;

// The object written as an object (with its class record).
inline QByteArray StoreObject(CObject* object, IArchiveDocument* document = nullptr)
{
    CMemFile file;
    {
        CArchive ar(file, CArchive::store, document);
        ar.WriteObject(object);
        ar.Flush();
    }
    return file.Data();
}

template <class T>
std::unique_ptr<T> LoadObject(const QByteArray& bytes, const CRuntimeClass* expected,
                              IArchiveDocument* document = nullptr)
{
    CMemFile file(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    CArchive ar(file, CArchive::load, document);
    return ar.ReadObjectAs<T>(expected);
}

// A solid picture written in the format of the name's extension.
inline bool WritePicture(const QString& path, int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(40, 120, 200));
    return image.save(path);
}

// A short video with a sound track, made by the ffmpeg tool; false when it is not there.
inline bool WriteVideo(const QString& path, double seconds, bool withSound = true)
{
    const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    if (ffmpeg.isEmpty())
        return false;
    const QString duration = QString::number(seconds);
    QStringList args{QStringLiteral("-nostdin"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                     QStringLiteral("-y"), QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                     QStringLiteral("testsrc=duration=%1:size=64x48:rate=10").arg(duration)};
    if (withSound)
        args << QStringLiteral("-f") << QStringLiteral("lavfi") << QStringLiteral("-i")
             << QStringLiteral("sine=frequency=440:duration=%1").arg(duration) << QStringLiteral("-c:a")
             << QStringLiteral("aac");
    args << QStringLiteral("-c:v") << QStringLiteral("mpeg4") << QStringLiteral("-shortest") << path;
    QProcess process;
    process.start(ffmpeg, args);
    return process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

} // namespace modeltest
