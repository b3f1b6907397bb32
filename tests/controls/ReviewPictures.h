#pragma once
// Pictures of controls and windows for looking at by eye: written to $QUILLARY_REVIEW_DIR,
// else to <bin dir>/../review/<folder> ("controls" unless a folder is given).
#include <QDir>
#include <QImage>
#include <QString>
#include <QWidget>

#include <cstdlib>

namespace review {

inline QString Dir(const QString& folder = QStringLiteral("controls"))
{
    if (const char* dir = std::getenv("QUILLARY_REVIEW_DIR"); dir && *dir)
        return QString::fromLocal8Bit(dir);
    const char* bin = std::getenv("QUILLARY_BIN_DIR");
    return QDir::cleanPath(QString::fromLocal8Bit(bin ? bin : ".") + QStringLiteral("/../review/") + folder);
}

inline bool Save(const QImage& image, const QString& name, const QString& folder = QStringLiteral("controls"))
{
    const QString dir = Dir(folder);
    QDir().mkpath(dir);
    return image.save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
}

inline QImage Grab(QWidget& widget)
{
    return widget.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

} // namespace review
