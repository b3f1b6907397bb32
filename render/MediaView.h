#pragma once
// A small window that shows the poster of a media file at a position, with a crop, an
// orientation and a fit applied, centred on a background colour; its text, in the inverse
// colour, when there is no poster. Position and size changes rebuild the poster 100 ms after
// they settle, so dragging a slider or resizing decodes only once.

#include "render/PosterLoader.h"

#include <QImage>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <memory>

class CWndMediaView : public QWidget {
    Q_OBJECT
public:
    explicit CWndMediaView(QWidget* parent = nullptr);
    ~CWndMediaView() override;

    // Colour 0x00BBGGRR; the text shown without a poster.
    bool Create(std::uint32_t colour, const QString& text, QWidget* parent, const QRect& rect, int id);
    // Shows the file (none: the text) at position 0 now.
    void SetMedia(const QString& path, double left, double top, double right, double bottom, int orientation,
                  int fitMode);
    // Shows the position 0..1 of the media 100 ms later.
    void SetPosition(double position);

    bool HasPoster() const { return !m_poster.isNull(); }
    QSize GetLoaderSize() const { return m_loaderSize; }
    bool IsRebuildPending() const { return m_timer.isActive(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool RebuildPoster();
    void OnTimer();

    std::uint32_t m_colour = 0;
    QString m_text;
    QString m_path;
    double m_crop[4] = {0.0, 0.0, 0.0, 0.0};
    int m_orientation = 0;
    int m_fitMode = 1;
    double m_position = 0.0;
    std::unique_ptr<CPosterLoader> m_loader;
    QImage m_poster;
    QSize m_loaderSize;
    bool m_mediaChanged = false;
    QTimer m_timer;
};
