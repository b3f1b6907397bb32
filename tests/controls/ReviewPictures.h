#pragma once
// Pictures of controls for looking at by eye: written to $QUILLARY_REVIEW_DIR, else to
// <bin dir>/../review/controls.
#include <QDir>
#include <QImage>
#include <QString>
#include <QWidget>

#include <cstdlib>

namespace review {

inline QString Dir()
{
    if (const char* dir = std::getenv("QUILLARY_REVIEW_DIR"); dir && *dir)
        return QString::fromLocal8Bit(dir);
    const char* bin = std::getenv("QUILLARY_BIN_DIR");
    return QDir::cleanPath(QString::fromLocal8Bit(bin ? bin : ".") + QStringLiteral("/../review/controls"));
}

inline bool Save(const QImage& image, const QString& name)
{
    const QString dir = Dir();
    QDir().mkpath(dir);
    return image.save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
}

inline QImage Grab(QWidget& widget)
{
    return widget.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

} // namespace review
