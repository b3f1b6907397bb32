#pragma once
// Pan-and-zoom keyframes in number, and the small picture they move over, for the benchmarks
// that open or edit many keyframes.
#include "core/AlbumItem.h"

#include <QImage>
#include <QString>

#include <cstddef>
#include <memory>

namespace benchkeys {

// `count` keyframes at even times from 0 to 1: the x offset steps by panStep through
// panCycle values, the zoom by 0.01 through zoomCycle values.
inline CKeyframeList EvenKeyframes(int count, double panStep = 0.01, int panCycle = 9, int zoomCycle = 5)
{
    CKeyframeList keyframes;
    keyframes.reserve(std::size_t(count));
    for (int i = 0; i < count; ++i)
        keyframes.push_back(std::make_unique<CPZKeyframe>(double(i) / (count - 1), panStep * (i % panCycle), 0.0,
                                                          1.0 + 0.01 * (i % zoomCycle), 0.0, 1.0));
    return keyframes;
}

// A 64 x 48 picture of one colour, saved at path (the format from its suffix).
inline bool SaveSmallPicture(const QString& path)
{
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    return image.save(path);
}

} // namespace benchkeys
