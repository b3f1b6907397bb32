#pragma once
// Photo-like JPEG sets written to a temporary folder: soft shapes and textures of several
// scales with a little sensor noise, so that the files compress about as real photos do.

#include "bench/support/BenchPhoto.h"

#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <vector>

namespace photoset {

// Value noise of one scale: random values on a grid of cell pixels, interpolated smoothly.
class NoiseOctave {
public:
    NoiseOctave(int width, int height, int cell, std::mt19937& random)
        : m_cell(cell), m_cols(width / cell + 2), m_values(std::size_t(m_cols) * std::size_t(height / cell + 2))
    {
        std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
        for (float& v : m_values)
            v = unit(random);
    }
    float At(int x, int y) const
    {
        const int gx = x / m_cell, gy = y / m_cell;
        const float fx = Smooth(float(x % m_cell) / float(m_cell)), fy = Smooth(float(y % m_cell) / float(m_cell));
        const float* row0 = &m_values[std::size_t(gy) * std::size_t(m_cols) + std::size_t(gx)];
        const float* row1 = row0 + m_cols;
        const float top = row0[0] + (row0[1] - row0[0]) * fx;
        const float bottom = row1[0] + (row1[1] - row1[0]) * fx;
        return top + (bottom - top) * fy;
    }

private:
    static float Smooth(float t) { return t * t * (3.0f - 2.0f * t); }
    int m_cell;
    int m_cols;
    std::vector<float> m_values;
};

// A photo-like picture of width x height, quality 90 (4:2:0), baseline or progressive: about
// 2 bits a pixel, as camera photos.
inline std::vector<uint8_t> MakePhotoLike(int width, int height, bool progressive, unsigned seed)
{
    std::mt19937 random(seed);
    const int shortSide = std::min(width, height);
    // large soft shapes, then texture down to a few pixels
    const int cells[] = {std::max(shortSide / 3, 8), std::max(shortSide / 12, 8), 24, 7, 3};
    const float weights[] = {70.0f, 35.0f, 16.0f, 10.0f, 8.0f};
    std::vector<NoiseOctave> octaves;
    for (int cell : cells)
        octaves.emplace_back(width, height, cell, random);
    const NoiseOctave tintR(width, height, std::max(shortSide / 4, 8), random);
    const NoiseOctave tintB(width, height, std::max(shortSide / 4, 8), random);
    // sensor noise: a triangular spread of about +-8 from a cheap generator
    std::uint32_t noiseState = seed * 2654435761u + 1u;
    auto sensor = [&noiseState] {
        noiseState ^= noiseState << 13;
        noiseState ^= noiseState >> 17;
        noiseState ^= noiseState << 5;
        return float(int(noiseState & 0xFF) + int((noiseState >> 8) & 0xFF) - 255) / 16.0f;
    };
    std::vector<uint8_t> rgb(std::size_t(width) * std::size_t(height) * 3);
    auto clamp8 = [](float v) { return uint8_t(std::clamp(v, 0.0f, 255.0f)); };
    for (int y = 0; y < height; ++y) {
        uint8_t* p = rgb.data() + std::size_t(y) * std::size_t(width) * 3;
        for (int x = 0; x < width; ++x, p += 3) {
            float luma = 120.0f;
            for (std::size_t o = 0; o < octaves.size(); ++o)
                luma += weights[o] * octaves[o].At(x, y);
            const float r = tintR.At(x, y) * 40.0f, b = tintB.At(x, y) * 40.0f;
            p[0] = clamp8(luma + r + sensor());
            p[1] = clamp8(luma - 0.3f * (r + b) + sensor());
            p[2] = clamp8(luma + b + sensor());
        }
    }
    return EncodePhoto(rgb, width, height, progressive);
}

struct Size {
    int width;
    int height;
};

// Files of a set in a temporary folder, 100 names over a few distinct encodings (each name
// is a file of its own for the caches).
struct PhotoSet {
    QTemporaryDir dir;
    std::vector<QString> paths;
    std::int64_t bytes = 0;

    // Every size in turn, each one baseline and progressive by turns, count files in all.
    PhotoSet(const std::vector<Size>& sizes, int count)
    {
        std::vector<std::vector<uint8_t>> encodings;
        for (std::size_t i = 0; i < sizes.size(); ++i)
            for (bool progressive : {false, true})
                encodings.push_back(MakePhotoLike(sizes[i].width, sizes[i].height, progressive, unsigned(7 + i)));
        for (int i = 0; i < count; ++i) {
            const std::size_t size = std::size_t(i) % sizes.size();
            const bool progressive = (size + std::size_t(i) / sizes.size()) % 2 == 1;
            const std::vector<uint8_t>& encoded = encodings[size * 2 + (progressive ? 1 : 0)];
            const QString path = dir.filePath(QStringLiteral("photo%1.jpg").arg(i, 3, 10, QLatin1Char('0')));
            QFile f(path);
            if (!f.open(QIODevice::WriteOnly) || f.write(reinterpret_cast<const char*>(encoded.data()), qint64(encoded.size())) != qint64(encoded.size()))
                std::abort();
            paths.push_back(path);
            bytes += std::int64_t(encoded.size());
        }
    }
};

// 100 photos of 4,000 x 3,000, every other one progressive.
inline const PhotoSet& UniformSet()
{
    static const PhotoSet set({{4000, 3000}}, 100);
    return set;
}

// 100 pictures of a mixed album: phone, camera and screen sizes from 720 x 1,440 to
// 5,120 x 2,880, half of them progressive.
inline const PhotoSet& MixedSet()
{
    static const PhotoSet set({{720, 1440},
                               {5120, 2880},
                               {1080, 1920},
                               {4032, 3024},
                               {1920, 1080},
                               {2592, 1944},
                               {1440, 1080},
                               {4000, 3000},
                               {2048, 1536},
                               {3264, 2448}},
                              100);
    return set;
}

} // namespace photoset
