#pragma once
// An image list of picture-file thumbnails: the first request for a path decodes the file
// at the list's image size, fits it into that size with a background colour around it and
// adds it; later requests for the same path (compared exactly) return the same index.
// Failures are not remembered, so a file that could not be read is tried again. Thumbnails
// made elsewhere (by a worker thread) join the same cache through AddThumb.
#include "controls/ImageList.h"

#include <QHash>
#include <QRect>
#include <QRgb>
#include <QSize>
#include <QString>

#include <functional>

class CCtrlImgList : public CImageList {
public:
    // Decodes a picture file, at about the given size when it is larger (any size may come
    // back); a null image when the file cannot be decoded.
    using Decoder = std::function<QImage(const QString& path, QSize size)>;

    // With the default decoder (see SetDefaultDecoder).
    CCtrlImgList();
    explicit CCtrlImgList(Decoder decoder);

    // Stores the size and background and makes a new, empty list (the path cache with it).
    bool Create(int width, int height, QRgb background);

    // The image index of the file, -1 when it cannot be decoded or added.
    int AddFile(const QString& path);
    // The file's picture fitted into the image size over the background; null on failure.
    QImage DecodeThumb(const QString& path) const;
    // The index of a file's thumbnail added before, -1 when there is none.
    int Find(const QString& path) const;
    // Adds a thumbnail made for the file (fitted into the image size over the background when
    // its size differs); later requests for the path return it. -1 for a null picture.
    int AddThumb(const QString& path, const QImage& picture);

    // Where a picture of that size goes in the box: scaled to fit keeping its aspect (each
    // side truncated, at least 1) and centred.
    static QRect FitRect(QSize picture, QSize box);
    // The picture fitted into the box over the background; null for a null picture or box.
    static QImage Fit(const QImage& picture, QSize box, QRgb background);
    // The decoder of lists made without one; the program installs the media engine's.
    // Until then, and after an empty one is given, Qt's image reader decodes.
    static void SetDefaultDecoder(Decoder decoder);
    // A file's picture through Qt's image reader, at most the size given (its aspect kept);
    // null when it cannot be read. A picture is read only when it takes no more than the size
    // its file tells needs, or at most kUnknownSizeMegabytes.
    static constexpr int kUnknownSizeMegabytes = 32;
    static QImage ReadWithQt(const QString& path, QSize size, bool autoTransform = true);

private:
    int m_width = 32;
    int m_height = 32;
    QRgb m_background = 0;
    QHash<QString, int> m_indexByPath;
    Decoder m_decoder;
};
