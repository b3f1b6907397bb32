#pragma once
// A list of images of one size, as the controls draw them next to items and on buttons.
#include <QImage>
#include <QPoint>
#include <QSize>

#include <vector>

class QPainter;

// What a list control draws its items' pictures from: images of one size by index.
class IListImages {
public:
    virtual ~IListImages() = default;
    virtual QSize ImageSize() const = 0;
    // Draws the image with its top-left corner at the point; false for an unknown index.
    virtual bool Draw(QPainter& painter, int index, QPoint at) const = 0;
};

class CImageList : public IListImages {
public:
    // Empties the list and fixes the image size; false for a size that is not positive.
    bool Create(int width, int height);
    bool IsCreated() const { return !m_size.isEmpty(); }

    // Adds one image per image-wide slice of the picture (a strip gives several; a last
    // partial slice is padded with transparency). Returns the index of the first, -1 when
    // the list is not created or the picture is null.
    int Add(const QImage& picture);
    void RemoveAll() { m_images.clear(); }

    int GetImageCount() const { return static_cast<int>(m_images.size()); }
    QSize ImageSize() const override { return m_size; }
    // Null image for an index outside the list.
    QImage Image(int index) const;
    bool Draw(QPainter& painter, int index, QPoint at) const override;

private:
    QSize m_size;
    std::vector<QImage> m_images;
};
