#pragma once
// Review pictures of transparent layers (captions, logos): the layer over a dark checker, so
// that white text and half-transparent boxes show.

#include "RenderFixtures.h"

#include <QDir>
#include <QPainter>

namespace renderfix {

inline QString ReviewDir()
{
    QString dir = QString::fromLocal8Bit(qgetenv("QUILLARY_REVIEW_DIR"));
    if (dir.isEmpty())
        dir = QDir::cleanPath(QString::fromLocal8Bit(qgetenv("QUILLARY_BIN_DIR")) + QStringLiteral("/../review/render"));
    QDir().mkpath(dir);
    return dir;
}

inline bool SaveImageReview(const QImage& image, const QString& name)
{
    return image.save(ReviewDir() + QLatin1Char('/') + name + QStringLiteral(".png"));
}

inline bool SaveLayerReview(const CBmpView& view, const QString& name)
{
    QImage out(view.width, view.height, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < view.height; ++y)
        for (int x = 0; x < view.width; ++x)
            out.setPixel(x, y, ((x / 16 + y / 16) % 2) ? 0xFF303040u : 0xFF404050u);
    QPainter painter(&out);
    painter.drawImage(0, 0, ToImage(view));
    painter.end();
    return SaveImageReview(out, name);
}

} // namespace renderfix
