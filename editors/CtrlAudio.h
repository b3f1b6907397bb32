#pragma once
// The waveform view of one sound file: a hover band, a time ruler and the left and right
// channel strips, with the selected span inverted, an edit caret at the selection's moving
// end and a play-position line. The user selects a span with the mouse or drags the ends
// of the selection; the host zooms by powers of two and scrolls with its own scroll bar
// (the view asks for line scrolls through AutoScroll while a drag runs past its edges).
//
// The view draws from the peak cache (media/PeakCache.h), never from the sound: LoadFile
// reuses a fresh cache file beside the sound or builds the peaks on a worker thread, while
// the calling thread reports progress to the host's sink (which keeps the window alive and
// may cancel), then writes the cache file; a folder that cannot take it keeps the peaks in
// memory only.
//
// Units: a frame is one sample of every channel, a column one pixel column; the zoom is the
// number of frames per column, at least 128. A clip opens with the zoom at which it fills
// the view's width (the most it can be zoomed out); each step in halves or doubles it.

#include "util/Progress.h"

#include <QImage>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <vector>

class CCtrlAudio : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHoverBand = 4;
    static constexpr int kRulerHeight = 30;
    // The left strip starts under the ruler's bottom line (area rows).
    static constexpr int kStripTop = kRulerHeight + 1;
    static constexpr int kMinorTickPeriod = 10;
    static constexpr int kLabelPeriod = 80;
    static constexpr int kMinorTickLength = 5;
    static constexpr int kScrollStep = 5;
    static constexpr int kAutoScrollMs = 100;
    // Scroll codes of AutoScroll.
    static constexpr int kLineLeft = 0;
    static constexpr int kLineRight = 1;

    explicit CCtrlAudio(QWidget* parent = nullptr);
    ~CCtrlAudio() override;

    // 1 when loaded, 0 when the file does not decode, has other than 1 or 2 channels or
    // 8 or 16 bits, holds fewer than 128 frames, or the sink cancelled.
    int LoadFile(const QString& path, IProgress* progress);
    bool IsLoaded() const { return m_loaded; }
    bool IsLoading() const { return m_loading; }
    double GetDuration() const { return m_duration; }
    int GetRate() const { return m_rate; }
    int64_t GetFrameCount() const { return m_frames; }
    // Where the peaks of the loaded file came from and went.
    bool CacheWasReused() const { return m_cacheReused; }
    bool PeaksInMemoryOnly() const { return m_memoryOnly; }
    const QString& GetCachePath() const { return m_cachePath; }
    const std::vector<int16_t>& GetPairs() const { return m_pairs; }

    // 1 and the span in seconds, or 0 when nothing is selected.
    int GetSelection(double* start, double* length) const;
    // No clamping, no repaint.
    void SetSelection(double start, double length);

    void ZoomIn();
    void ZoomOut();
    int GetZoom() const { return m_zoom; }
    int GetMaxZoom() const { return m_maxZoom; }
    void GetScrollRange(int* minimum, int* maximum) const;
    void SetScrollPos(int column);
    int GetScrollPos() const { return m_firstColumn; }
    int GetScrollStep() const { return kScrollStep; }
    // Seconds from the clip's start; negative hides the line.
    void SetPlayCursor(double seconds);
    bool IsPlayLineShown() const { return m_playFrame >= 0 && InView(m_playFrame); }

    // The zoom a clip of that many peak pairs opens at in a view without a width.
    static int InitialZoom(int64_t pairs);
    // The zoom at which a clip of that many frames fills a view that wide (the initial zoom
    // when the view has no width yet).
    static int FitZoom(int64_t frames, int64_t pairs, int width);
    // The ruler text of a time ("m:ss.cc", or "h:mm:ss.cc" from one hour).
    static QString RulerLabel(double seconds);

signals:
    // A drag ran past the left (kLineLeft) or right (kLineRight) edge.
    void AutoScroll(int code);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    struct Column {
        int16_t minLeft, maxLeft, minRight, maxRight;
    };

    void Reset();
    void RebuildColumns();
    void RenderWaveform(QImage& area) const;
    void DrawRuler(QPainter& p, int width) const;
    int StripSize() const; // f: rows of each channel strip
    int64_t FrameAt(int x) const;
    bool InView(int64_t frame) const;
    int ColumnX(int64_t frame) const { return static_cast<int>(frame / m_zoom - m_firstColumn); }
    QRect SelectionRect() const; // client coordinates; null when none shows
    void UpdateDrag(int x);

    // clip
    int m_rate = 0;
    int64_t m_frames = 0;
    double m_duration = 0.0;
    std::vector<int16_t> m_pairs;
    QString m_cachePath;
    bool m_loaded = false;
    bool m_loading = false;
    bool m_cacheReused = false;
    bool m_memoryOnly = false;
    // view
    int m_zoom = 0;
    int m_maxZoom = 0;
    int m_firstColumn = 0;
    std::vector<Column> m_columns;
    int m_columnsZoom = 0;
    QImage m_area; // the waveform area as last drawn
    int m_areaZoom = 0;
    int m_areaFirst = -1;
    // selection and marks
    int64_t m_moving = 0;
    int64_t m_anchor = -1;
    int64_t m_playFrame = -1;
    int m_hoverX = -1;
    enum class Drag { None, Span, Marker };
    Drag m_drag = Drag::None;
    bool m_dragMoving = true; // marker drag: the moving end (else the anchor) follows
    int m_autoScrollTimer = 0;
};
