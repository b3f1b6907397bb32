/*
 * Turns a sound into a scrollable waveform and a mouse selection. LoadFile obtains peak records of
 * 128 frames each, RebuildColumns folds them into a minimum and maximum per pixel column,
 * RenderWaveform draws the visible columns into m_area, and paintEvent lays the selection, caret,
 * play line and hover mark over that image. Zooming and scrolling change only m_zoom and
 * m_firstColumn; the next paint compares them with the values its caches were made for and
 * rebuilds what is out of date. The selection and play line are kept as frames, so they stay on
 * the same sound at another zoom.
 */
#include "editors/CtrlAudio.h"

#include "media/AudioDecoders.h"
#include "media/PeakCache.h"

#include <QFontDatabase>
#include <QMouseEvent>
#include <QPainter>
#include <QTimerEvent>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

const QColor kBackground(0x32, 0x32, 0x32);
const QColor kHoverMark(0xFF, 0xFF, 0xFF);
const QColor kWaveform(0x00, 0xFF, 0x00);
const QColor kSeparator(0xFF, 0xFF, 0xFF);
const QColor kGrid(0x96, 0x96, 0x96);
const QColor kRulerLine(0x00, 0x00, 0x00);
const QColor kRulerBack(0x64, 0x64, 0x64);
const QColor kRulerText(0xFF, 0xFF, 0xFF);
// Equals kHoverBand + kRulerHeight, so the marks begin on the ruler's bottom line and must move
// with those two.
constexpr int kMarkTop = 34;   // client row where the caret and the play line start
constexpr int kMarkWidth = 2;
constexpr int kNearEdge = 4;   // pixels from a selection edge that grab it
constexpr int kPollMs = 25;    // progress reports while the worker builds

// Runs the peak build on a worker thread; the calling thread waits, reporting progress to
// the sink (whose reply may cancel) until the worker is done.
bool BuildOnWorker(IAudioSrc& source, int64_t frames, std::vector<int16_t>& pairs, int64_t& decoded, IProgress* sink)
{
    std::atomic<int> percent{0};
    // A sink that refuses at 0 sets the flag before the worker starts; the worker still runs and
    // is joined, and the result is false.
    std::atomic<bool> cancel{sink && !sink->Progress(0)};
    std::mutex lock;
    std::condition_variable done;
    bool finished = false;
    bool ok = false;
    std::thread worker([&] {
        bool built = false;
        try { // nothing may leave the thread: memory running out fails the load
            built = peaks::BuildPairs(
                source, frames, pairs,
                [&](int p) {
                    // Only stores the number, as the sink belongs to the calling thread. Returning
                    // true is no lost reply: cancelling travels through the atomic flag.
                    percent.store(p, std::memory_order_relaxed);
                    return true;
                },
                &cancel, &decoded);
        } catch (...) {
            built = false;
        }
        std::lock_guard<std::mutex> guard(lock);
        ok = built;
        finished = true;
        done.notify_all();
    });
    for (;;) {
        {
            // The lock is held only for the wait. The sink is called after this block, so a slow
            // reply cannot keep the worker from reporting that it is finished.
            std::unique_lock<std::mutex> guard(lock);
            done.wait_for(guard, std::chrono::milliseconds(kPollMs), [&] { return finished; });
            if (finished)
                break;
        }
        if (sink && !cancel.load()) {
            const int p = percent.load(std::memory_order_relaxed);
            // the sink is asked on every tick: its reply is the only way to cancel and its
            // message pumping keeps the window alive
            if (!sink->Progress(p))
                cancel.store(true);
        }
    }
    // The worker uses this function's locals by reference, so even a cancelled build has to end
    // before returning.
    worker.join();
    // A build that completed after the user cancelled still counts as cancelled.
    return ok && !cancel.load();
}

} // namespace

CCtrlAudio::CCtrlAudio(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("CCtrlAudio"));
    setWindowTitle(QStringLiteral("CCtrlAudio"));
    // Move events are needed with no button down, for the hover mark and the resize cursor.
    setMouseTracking(true);
    // Qt need not erase the background, because paintEvent covers the widget itself with the area
    // image and the hover band.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

CCtrlAudio::~CCtrlAudio() = default;

void CCtrlAudio::Reset()
{
    m_loaded = false;
    m_cacheReused = false;
    m_memoryOnly = false;
    m_pairs.clear();
    m_columns.clear();
    // No loaded view has zoom 0, so the next paint rebuilds the columns for the new pairs even if
    // the zoom happens to equal the old one.
    m_columnsZoom = 0;
    m_area = QImage();
    m_areaZoom = 0;
    m_areaFirst = -1;
    m_rate = 0;
    m_frames = 0;
    m_duration = 0.0;
    m_zoom = 0;
    m_maxZoom = 0;
    m_firstColumn = 0;
    m_moving = 0;
    // A negative anchor means that nothing was ever selected, not even a caret; anchor equal to
    // moving end is a caret without a span.
    m_anchor = -1;
    m_playFrame = -1;
}

int CCtrlAudio::LoadFile(const QString& path, IProgress* progress)
{
    // The sink may pump window messages during the build and so lead back here; a second load
    // would reset the view under the first.
    if (m_loading)
        return 0;
    // Done before the file is opened, so a failed load leaves an empty view and not the previous
    // sound.
    Reset();
    update();
    CAnyAudioDec decoder;
    if (!decoder.OpenFile(path))
        return 0;
    const int channels = decoder.GetChannels();
    const int bits = decoder.GetBits();
    const int rate = decoder.GetRate();
    const int64_t frames = decoder.GetLength();
    if ((bits != 8 && bits != 16) || (channels != 1 && channels != 2) || rate <= 0 || frames <= 0) {
        decoder.Close();
        return 0;
    }
    m_cachePath = peaks::CachePath(path);
    // The file as it is before decoding: a cache names what its pairs were built from.
    peaks::SoundStamp stamp;
    const bool stamped = peaks::StampOf(path, stamp);
    std::vector<int16_t> pairs;
    bool reused = peaks::ReadCache(m_cachePath, path, pairs);
    bool memoryOnly = false;
    if (!reused) {
        m_loading = true;
        int64_t decoded = 0;
        const bool built = BuildOnWorker(decoder, frames, pairs, decoded, progress);
        m_loading = false;
        // Failing to write the cache does not fail the load; the peaks are then just marked as
        // held in memory. Without a stamp no write is tried at all.
        if (!built)
            pairs.clear();
        else if (!pairs.empty())
            memoryOnly = !stamped || !peaks::WriteCache(m_cachePath, stamp, decoded, pairs);
    }
    decoder.Close();
    // Catches a failed or cancelled build as well as a sound that gave no records, before any
    // member describes the new clip.
    if (pairs.empty())
        return 0;
    m_pairs = std::move(pairs);
    m_rate = rate;
    m_frames = frames;
    m_duration = static_cast<double>(frames) / rate;
    m_cacheReused = reused;
    m_memoryOnly = memoryOnly;
    // Each record is two values, left and right, hence the half. Equal zoom and maximum is also
    // what resizeEvent later takes to mean that the whole clip is shown.
    m_zoom = m_maxZoom = FitZoom(m_frames, static_cast<int64_t>(m_pairs.size() / 2), width());
    m_loaded = true;
    m_areaFirst = -1; // drawn before the load finished
    update();
    if (progress)
        progress->Progress(100);
    return 1;
}

int CCtrlAudio::InitialZoom(int64_t pairs)
{
    // The result is 128 or the first power of two above this figure: 3000 pairs give 128 * 5 = 640
    // and so a zoom of 1024.
    const int64_t l = 128 * (pairs / 512);
    if (l <= 128)
        return 128;
    int64_t zoom = 256;
    while (zoom <= l)
        zoom *= 2;
    return static_cast<int>(std::min<int64_t>(zoom, 1 << 30));
}

int CCtrlAudio::FitZoom(int64_t frames, int64_t pairs, int width)
{
    if (width <= 0)
        return InitialZoom(pairs);
    // Rounds up so that the last frames still fit: 1000001 frames in 800 columns need 1251 frames
    // per column, where 1250 would leave one over.
    const int64_t zoom = std::max<int64_t>(128, (frames + width - 1) / width);
    return static_cast<int>(std::min<int64_t>(zoom, 1 << 30));
}

QString CCtrlAudio::RulerLabel(double t)
{
    // Each part is truncated, never rounded, so seconds cannot show as 60: 3725.5 splits into 62
    // minutes, 5 seconds and 50 hundredths, printed as 1:02:05.50.
    const int m = static_cast<int>(std::floor(t / 60.0));
    const int h = m / 60;
    const int sec = static_cast<int>(t - 60.0 * m);
    const int cs = static_cast<int>((t - 60.0 * m - sec) * 100.0);
    if (h > 0)
        return QString::asprintf("%d:%02d:%02d.%02d", h, m - 60 * h, sec, cs);
    return QString::asprintf("%d:%02d.%02d", m, sec, cs);
}

int CCtrlAudio::GetSelection(double* start, double* length) const
{
    if (m_anchor < 0 || m_anchor == m_moving || m_rate <= 0)
        return 0;
    // The user may drag either way, so the moving end can lie before the anchor; callers get the
    // earlier end and a positive length.
    const int64_t lo = std::min(m_anchor, m_moving);
    const int64_t hi = std::max(m_anchor, m_moving);
    if (start)
        *start = static_cast<double>(lo) / m_rate;
    if (length)
        *length = static_cast<double>(hi - lo) / m_rate;
    return 1;
}

void CCtrlAudio::SetSelection(double start, double length)
{
    // The anchor takes the start and the moving end, where the caret is drawn, takes the end. With
    // no clip the rate is 0 and both become 0, which selects nothing.
    m_anchor = static_cast<int64_t>(start * m_rate);
    m_moving = static_cast<int64_t>((start + length) * m_rate);
}

void CCtrlAudio::ZoomIn()
{
    if (m_zoom > 128) {
        // 128 is the floor because a peak record covers 128 frames. The scroll position stays the
        // same column number, so a scrolled view starts at an earlier frame until the host scrolls
        // again.
        m_zoom = std::max(128, m_zoom / 2);
        update();
    }
}

void CCtrlAudio::ZoomOut()
{
    if (m_zoom < m_maxZoom) {
        // Doubling in 64 bits matters at the largest zoom, 1 << 30, which would overflow an int.
        // The maximum need not be a power of two: from 1024 with a maximum of 1250 the step goes
        // to 1250.
        m_zoom = static_cast<int>(std::min<int64_t>(m_maxZoom, int64_t(m_zoom) * 2));
        update();
    }
}

void CCtrlAudio::GetScrollRange(int* minimum, int* maximum) const
{
    if (minimum)
        *minimum = 0;
    if (maximum)
        *maximum = m_zoom > 0 ? static_cast<int>(m_frames / m_zoom) : 0;
}

void CCtrlAudio::SetScrollPos(int column)
{
    m_firstColumn = std::max(0, column);
    // Draws at once instead of queueing as update() does. The column has no upper limit here;
    // RenderWaveform shows no waveform past the last one.
    repaint();
}

void CCtrlAudio::SetPlayCursor(double seconds)
{
    // All negative times become -1, so hiding a hidden line again causes no repaint, nor does a
    // time within the same frame.
    const int64_t frame = seconds < 0 ? -1 : static_cast<int64_t>(seconds * m_rate);
    if (frame == m_playFrame)
        return;
    m_playFrame = frame;
    update();
}

int CCtrlAudio::StripSize() const
{
    // Both strips and the separator between them fit under the ruler and its bottom line.
    return (height() - kHoverBand - kStripTop - 1) / 2;
}

int64_t CCtrlAudio::FrameAt(int x) const
{
    // During a drag x may lie outside the widget, even below 0, so the frame is held within the
    // clip.
    const int64_t frame = (static_cast<int64_t>(x) + m_firstColumn) * m_zoom;
    return std::clamp<int64_t>(frame, 0, m_frames);
}

bool CCtrlAudio::InView(int64_t frame) const
{
    if (m_zoom <= 0)
        return false;
    const int64_t c = frame / m_zoom;
    // The marks are two pixels wide, so the last column is left out to let them fit. The first
    // visible column is left out as well, and a mark there is not drawn.
    return m_firstColumn < c && c < m_firstColumn + width() - 1;
}

QRect CCtrlAudio::SelectionRect() const
{
    if (m_anchor < 0 || m_anchor == m_moving || m_zoom <= 0)
        return {};
    const int64_t lo = std::min(m_anchor, m_moving) / m_zoom - m_firstColumn;
    // The right side is inclusive in this QRect, so it sits on the end's own column, or just
    // outside the view when the span runs on; mouse grabbing measures from it.
    const int64_t hi = std::min<int64_t>(std::max(m_anchor, m_moving) / m_zoom - m_firstColumn, width());
    if (hi < 0)
        return {};
    const int left = static_cast<int>(std::max<int64_t>(lo, 0));
    const int top = kHoverBand + kStripTop;
    return QRect(QPoint(left, top), QPoint(static_cast<int>(hi), height() - 1));
}

void CCtrlAudio::RebuildColumns()
{
    m_columns.clear();
    m_columnsZoom = m_zoom;
    if (m_zoom < 128)
        return;
    // Column c holds the records of frames c x zoom up to (c + 1) x zoom; a trailing
    // incomplete column is dropped.
    const int64_t records = static_cast<int64_t>(m_pairs.size() / 2);
    const int64_t count = records * 128 / m_zoom;
    m_columns.resize(static_cast<size_t>(count));
    const int16_t* pairs = m_pairs.data();
    for (int64_t c = 0; c < count; ++c) {
        // One column ends where the next begins, so no record is skipped or counted twice. At zoom
        // 200 column 0 takes record 0 and column 1 takes records 1 and 2.
        const int64_t first = c * m_zoom / 128;
        const int64_t end = std::max(first + 1, (c + 1) * m_zoom / 128);
        const int16_t* p = pairs + 2 * first;
        Column col{p[0], p[0], p[1], p[1]};
        for (int64_t r = first; r < end; ++r, p += 2) {
            col.minLeft = std::min(col.minLeft, p[0]);
            col.maxLeft = std::max(col.maxLeft, p[0]);
            col.minRight = std::min(col.minRight, p[1]);
            col.maxRight = std::max(col.maxRight, p[1]);
        }
        m_columns[static_cast<size_t>(c)] = col;
    }
}

void CCtrlAudio::DrawRuler(QPainter& p, int width) const
{
    p.fillRect(0, 0, width, kRulerHeight, kRulerBack);
    p.setFont(QFontDatabase::systemFont(QFontDatabase::GeneralFont));
    for (int x = 0; x < width; ++x) {
        // Ticks go by the column's number in the clip, not by x, so they travel with the waveform
        // when it scrolls.
        const int64_t c = static_cast<int64_t>(m_firstColumn) + x;
        if (c % kLabelPeriod == 0) {
            p.setPen(kRulerLine);
            p.drawLine(x, 0, x, kRulerHeight - 1);
            // Ticks go on past the end of the clip, but times are written only for columns inside
            // it.
            if (c * m_zoom < m_frames) {
                p.setPen(kRulerText);
                p.drawText(QRect(x, 0, 100, 20), Qt::AlignLeft | Qt::AlignTop,
                           RulerLabel(static_cast<double>(c * m_zoom) / m_rate));
            }
        } else if (c % kMinorTickPeriod == 0 && x != 0) {
            p.setPen(kRulerLine);
            p.drawLine(x, kRulerHeight - kMinorTickLength, x, kRulerHeight - 1);
        }
    }
    p.setPen(kRulerLine);
    p.drawLine(0, kRulerHeight, width - 1, kRulerHeight);
}

void CCtrlAudio::RenderWaveform(QImage& area) const
{
    area.fill(Qt::black);
    if (!m_loaded || m_zoom <= 0)
        return;
    QPainter p(&area);
    const int width = area.width();
    const int f = StripSize();
    // A strip needs two rows at least, since the scale divides by f - 1.
    if (f > 1) {
        const double s = 65535.0 / (f - 1);
        const int topRight = kStripTop + f + 1;
        // grid at 30 % of full scale above and below the middle of each strip
        p.setPen(kGrid);
        for (int top : {kStripTop, topRight}) {
            const int c0 = static_cast<int>(top + 32768.0 / s);
            const double d = 1638.4 * 6.0 / s;
            p.drawLine(0, static_cast<int>(c0 - d), width - 1, static_cast<int>(c0 - d));
            p.drawLine(0, static_cast<int>(c0 + d), width - 1, static_cast<int>(c0 + d));
        }
        p.setPen(kSeparator);
        p.drawLine(0, kStripTop + f, width - 1, kStripTop + f);
        // the waveform: per column the lowest, then the highest point of each channel
        auto yOf = [s](int top, int16_t v) {
            // Raising -32768 by one keeps the offset from going below 0 and out of the strip.
            // Larger samples give larger rows, so positive values point down; with 82 rows a zero
            // sample lands on row 40 of its strip.
            const int u = std::max<int>(v, -32767) + 32767;
            return static_cast<int>(top + u / s);
        };
        // Becomes 0 when the view is scrolled past the last column, which keeps the column index
        // below in range.
        const int64_t visible = std::clamp<int64_t>(static_cast<int64_t>(m_columns.size()) - m_firstColumn, 0, width);
        p.setPen(kWaveform);
        for (int channel = 0; channel < 2; ++channel) {
            const int top = channel == 0 ? kStripTop : topRight;
            std::vector<QPoint> line;
            line.reserve(static_cast<size_t>(visible) * 2 + 1);
            line.emplace_back(0, top + (f - 1) / 2);
            for (int x = 0; x < visible; ++x) {
                const Column& col = m_columns[static_cast<size_t>(m_firstColumn + x)];
                const int16_t hi = channel == 0 ? col.maxLeft : col.maxRight;
                const int16_t lo = channel == 0 ? col.minLeft : col.minRight;
                // One polyline through both points of each column also joins neighbouring columns,
                // so the trace has no gaps.
                line.emplace_back(x, yOf(top, hi));
                line.emplace_back(x, yOf(top, lo));
            }
            p.drawPolyline(line.data(), static_cast<int>(line.size()));
        }
    }
    DrawRuler(p, width);
}

void CCtrlAudio::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const int w = width();
    const int areaHeight = std::max(0, height() - kHoverBand);
    // Has to come before the area is drawn, because RenderWaveform reads m_columns and cannot
    // rebuild them.
    if (m_loaded && m_columnsZoom != m_zoom)
        RebuildColumns();
    // Only size, zoom and scroll position call for a new image. Selection, marks and hover are
    // painted over it, so a moving play line does not redraw the waveform.
    if (m_area.size() != QSize(w, areaHeight) || m_areaZoom != m_zoom || m_areaFirst != m_firstColumn) {
        m_area = QImage(std::max(1, w), std::max(1, areaHeight), QImage::Format_RGB32);
        RenderWaveform(m_area);
        m_areaZoom = m_zoom;
        m_areaFirst = m_firstColumn;
    }
    p.drawImage(0, kHoverBand, m_area);
    // the selection, inverted
    const QRect sel = SelectionRect();
    if (!sel.isNull() && sel.width() > 0) {
        const QRect src = sel.translated(0, -kHoverBand).intersected(m_area.rect());
        QImage inverted = m_area.copy(src);
        inverted.invertPixels();
        p.drawImage(src.topLeft() + QPoint(0, kHoverBand), inverted);
    }
    // caret at the moving end, play line
    p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    if (m_loaded && m_anchor >= 0 && InView(m_moving))
        p.fillRect(ColumnX(m_moving), kMarkTop, kMarkWidth, height() - kMarkTop, Qt::white);
    if (m_loaded && m_playFrame >= 0 && InView(m_playFrame))
        p.fillRect(ColumnX(m_playFrame), kMarkTop, kMarkWidth, height() - kMarkTop, Qt::white);
    // The hover band needs plain painting again; under XOR its colours would mix with what is
    // already there.
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    // hover band
    p.fillRect(0, 0, w, kHoverBand, kBackground);
    if (m_hoverX >= 0)
        p.fillRect(m_hoverX, 0, 2, kHoverBand, kHoverMark);
}

void CCtrlAudio::resizeEvent(QResizeEvent*)
{
    // No scroll position is negative, so this makes the next paint draw the area again.
    m_areaFirst = -1;
    if (!m_loaded)
        return;
    // The whole clip keeps filling the view; a view zoomed in stays so.
    const bool whole = m_zoom == m_maxZoom;
    m_maxZoom = FitZoom(m_frames, static_cast<int64_t>(m_pairs.size() / 2), width());
    if (whole || m_zoom > m_maxZoom)
        m_zoom = m_maxZoom;
}

void CCtrlAudio::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !m_loaded)
        return;
    const int x = event->position().toPoint().x();
    const QRect sel = SelectionRect();
    // The right edge is tested first and so wins when a narrow span puts both edges within reach.
    if (!sel.isNull() && std::abs(x - sel.right()) < kNearEdge) {
        m_drag = Drag::Marker;
        m_dragMoving = m_moving >= m_anchor; // the end with the larger column
    } else if (!sel.isNull() && std::abs(x - sel.left()) < kNearEdge) {
        m_drag = Drag::Marker;
        m_dragMoving = m_moving < m_anchor;
    } else {
        m_drag = Drag::Span;
        // A press elsewhere drops the old span: both ends meet at the pointer and only the caret
        // remains until the mouse moves.
        m_anchor = m_moving = FrameAt(x);
    }
    if (m_autoScrollTimer)
        killTimer(m_autoScrollTimer);
    // Runs for the whole drag, because a pointer resting beyond the edge sends no move events and
    // the view should still scroll.
    m_autoScrollTimer = startTimer(kAutoScrollMs);
    update();
}

void CCtrlAudio::UpdateDrag(int x)
{
    const int64_t frame = FrameAt(x);
    // The dragged end may pass the other one; nothing is swapped, since readers of the two ends
    // order them themselves.
    if (m_drag == Drag::Marker && !m_dragMoving)
        m_anchor = frame;
    else
        m_moving = frame;
    update();
}

void CCtrlAudio::mouseMoveEvent(QMouseEvent* event)
{
    const int x = event->position().toPoint().x();
    m_hoverX = x;
    if (m_drag != Drag::None) {
        UpdateDrag(x);
        return;
    }
    const QRect sel = SelectionRect();
    // Uses the same distance as mousePressEvent, so the resize cursor appears where a press would
    // grab an edge.
    const bool near =
        !sel.isNull() && (std::abs(x - sel.right()) < kNearEdge || std::abs(x - sel.left()) < kNearEdge);
    if (near)
        setCursor(Qt::SizeHorCursor);
    else
        unsetCursor();
    update(0, 0, width(), kHoverBand);
}

void CCtrlAudio::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    if (m_autoScrollTimer) {
        killTimer(m_autoScrollTimer);
        // Zero means that no timer runs; mousePressEvent relies on it before killing one.
        m_autoScrollTimer = 0;
    }
    m_drag = Drag::None;
    unsetCursor();
}

void CCtrlAudio::leaveEvent(QEvent*)
{
    m_hoverX = -1;
    update(0, 0, width(), kHoverBand);
}

void CCtrlAudio::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != m_autoScrollTimer || m_drag == Drag::None)
        return;
    // The pointer is asked for directly, since there may have been no mouse event since the last
    // tick.
    const int x = mapFromGlobal(QCursor::pos()).x();
    if (x >= width())
        emit AutoScroll(kLineRight);
    else if (x < 0)
        emit AutoScroll(kLineLeft);
    // Comes after the signal: when the host answers at once with SetScrollPos, the pointer is
    // turned into a frame at the new scroll position and the selection grows with it.
    UpdateDrag(x);
}
