/*
 * Turns an album's music list into coloured pixel spans and paints them in step with the slide
 * grid. Segments() does the work for painting: it lays the files end to end in time, clips them to
 * the visible range and lets the grid convert times to x, so the strip keeps no positions of its
 * own. paintEvent() draws those spans, the fades and the end marker from scratch each time.
 * Dropped files pass through DropFiles(), which changes the album and then tells the other views.
 */
#include "app/MusicTimeline.h"

#include "app/MainView.h"
#include "app/TimeLineGrid.h"
#include "bars/BarMusic.h"
#include "controls/CtrlListFile.h"
#include "core/Album.h"
#include "core/MusicFile.h"
#include "platform/LangPack.h"
#include "util/PathUtil.h"
#include "util/UiText.h"

#include <QDragEnterEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kPictureMoreMusic = 164;
constexpr int kMaxSegments = 4096;
constexpr int kMaxPathLength = 260;
constexpr int kArrowMinWidth = 16;

// Blends each channel linearly: f = 0 gives `from`, f = 1 gives `to`, and fractions are cut off. A
// channel of 244 going to 255 at f = 0.5 becomes 249. Alpha is not carried over.
QColor Mix(const QColor& from, const QColor& to, double f)
{
    auto channel = [f](int a, int b) { return int(a * (1.0 - f) + b * f); };
    return QColor(channel(from.red(), to.red()), channel(from.green(), to.green()), channel(from.blue(), to.blue()));
}

// The marker after the music: a note in a soft box.
QImage MoreMusicPicture()
{
    // The language pack's picture wins; the drawn one below is only for a pack that has none.
    QImage picture = platform::LangPack::Instance().Picture(kPictureMoreMusic);
    if (!picture.isNull())
        return picture;
    picture = QImage(22, 30, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QColor(0xA0, 0xA0, 0xA0));
    p.setBrush(QColor(0xA0, 0xA0, 0xA0));
    p.drawEllipse(QRectF(5, 18, 7, 5));
    p.drawLine(QPointF(11.5, 20), QPointF(11.5, 7));
    p.drawLine(QPointF(11.5, 7), QPointF(16, 10));
    return picture;
}

} // namespace

CMusicTimeline::CMusicTimeline(QWidget* parent, CTimeLineGrid* grid) : QWidget(parent), m_grid(grid)
{
    setObjectName(QStringLiteral("MusicTimeline"));
    setAcceptDrops(true);
    // Qt does not clear the background for an opaque widget, so paintEvent() must cover the whole
    // rectangle itself; its first fill does that.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void CMusicTimeline::SetFades(double fadeIn, double fadeOut, bool loop)
{
    m_fadeIn = fadeIn;
    m_fadeOut = fadeOut;
    m_loop = loop;
    update();
}

// Colours repeat after three files, so files 1 and 4 look alike. Every pass after the first shares
// the paler set. Neither index may be negative for `file`, as it is used directly in the table.
QColor CMusicTimeline::SegmentColour(int file, int pass)
{
    static const QColor first[] = {QColor(0xF4, 0x9C, 0x9C), QColor(0xBF, 0xE9, 0xB2), QColor(0xC2, 0xCE, 0xEC)};
    static const QColor later[] = {QColor(0xFC, 0xE4, 0xE4), QColor(0xE5, 0xF6, 0xE0), QColor(0xE7, 0xEB, 0xF7)};
    return pass == 0 ? first[file % 3] : later[file % 3];
}

// Walks the files in order with `start` as the running time, pass after pass while the music
// loops. Without an album or a grid the result is empty and endX is 0.
std::vector<MusicSegment> CMusicTimeline::Segments(int* endX) const
{
    std::vector<MusicSegment> segments;
    if (endX)
        *endX = 0;
    if (!m_album || !m_grid)
        return segments;
    const CTimeLineGrid::TimeRange range = m_grid->GetVisibleTimeRange();
    const auto& music = m_album->GetMusicList();
    // The music stops with the album.
    const double limit = m_grid->GetColumnCount() > 0 ? std::min(range.t1, m_grid->TotalTime(-1)) : range.t1;
    double total = 0.0;
    for (const CMusicFile& file : music)
        total += std::max(0.0, file.GetLength());
    double start = 0.0;
    int pass = 0;
    // Music of no length does not repeat.
    const bool repeat = m_loop && total > 0.0 && !music.empty();
    // Jumps over the passes that end before the view instead of walking them. With 60 of music and
    // a view from 130, n is 2, so the walk begins at 120 in pass 2.
    if (repeat) {
        const double n = std::floor(range.t0 / total);
        start = n * total;
        pass = int(n);
    }
    // The segment cap is tested between passes only, so a pass that has begun is finished. Without
    // looping the body runs once.
    while (start < limit && int(segments.size()) < kMaxSegments) {
        int j = 0;
        for (const CMusicFile& file : music) {
            const double end = start + std::max(0.0, file.GetLength());
            // A skipped file still moves `start` and `j` on; otherwise the files after it would
            // shift in time and take the wrong colour.
            if (start >= limit || end < range.t0 || end <= start) {
                start = end;
                ++j;
                continue;
            }
            const double s = std::max(start, range.t0);
            const double e = std::min(end, limit);
            MusicSegment segment;
            segment.file = j;
            segment.pass = pass;
            segment.clippedLeft = start < range.t0;
            segment.clippedRight = end > limit;
            segment.x0 = m_grid->TimeToX(s, true);
            segment.x1 = m_grid->TimeToX(e, true);
            segment.colour = SegmentColour(j, pass);
            segment.name = QFileInfo(file.GetPath()).fileName();
            segments.push_back(segment);
            start = end;
            ++j;
        }
        if (!repeat)
            break;
        ++pass;
    }
    // `start` may have run past the limit by now, so the marker is held at the album's or the
    // view's end.
    if (endX)
        *endX = m_grid->TimeToX(std::min(start, limit), true);
    return segments;
}

void CMusicTimeline::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QRect r = rect();
    p.fillRect(r, Qt::white);
    int endX = 0;
    const std::vector<MusicSegment> segments = Segments(&endX);
    const double total = m_grid ? m_grid->TotalTime(-1) : 0.0;
    struct Area {
        bool active;
        int x0;
        int x1;
        bool in;
    };
    // Pixel spans of the fade-in and the fade-out, measured on the album's whole time and not per
    // file. Without a grid both are inactive.
    const Area areas[] = {
        {m_fadeIn > 0.0 && m_grid, m_grid ? m_grid->TimeToX(0.0, true) : 0, m_grid ? m_grid->TimeToX(m_fadeIn, true) : 0, true},
        {m_fadeOut > 0.0 && m_grid, m_grid ? m_grid->TimeToX(total - m_fadeOut, true) : 0,
         m_grid ? m_grid->TimeToX(total, true) : 0, false},
    };
    for (const MusicSegment& segment : segments) {
        // QRect built from two corners includes both, hence x1 - 1: neighbouring segments touch
        // without overlapping.
        const QRect box(QPoint(segment.x0, r.top()), QPoint(segment.x1 - 1, r.bottom()));
        p.fillRect(box, segment.colour);
        for (const Area& area : areas) {
            if (!area.active || area.x1 <= area.x0)
                continue;
            // Only the overlap is painted, but the fraction is taken over the whole fade, so a
            // ramp runs on smoothly across two files. In a fade from 100 to 200, column 150 is
            // half way whichever segment owns it.
            const int from = std::max(area.x0, segment.x0), to = std::min(area.x1, segment.x1);
            for (int x = from; x < to; ++x) {
                const double f = double(x - area.x0) / double(area.x1 - area.x0);
                p.fillRect(QRect(x, r.top(), 1, r.height()),
                           area.in ? Mix(Qt::white, segment.colour, f) : Mix(segment.colour, Qt::white, f));
            }
        }
        const int mid = r.center().y();
        p.setPen(Qt::black);
        p.setBrush(Qt::black);
        const bool wide = segment.x1 - segment.x0 > kArrowMinWidth;
        if (segment.clippedLeft && wide) {
            const QPoint arrow[] = {{segment.x0 + 4, mid}, {segment.x0 + 10, mid - 3}, {segment.x0 + 10, mid + 3}};
            p.drawPolygon(arrow, 3);
        }
        // Reading m_grid unchecked is fine here: Segments() returns nothing without a grid.
        if (segment.clippedRight && wide && !m_grid->GetVisibleTimeRange().edge) {
            const QPoint arrow[] = {{segment.x1 - 4, mid}, {segment.x1 - 10, mid - 3}, {segment.x1 - 10, mid + 3}};
            p.drawPolygon(arrow, 3);
        }
        // The wider inset keeps the name clear of the arrow, which reaches 10 pixels into the
        // segment.
        const QRect text = box.adjusted(segment.clippedLeft ? 16 : 4, 2, segment.clippedRight ? -16 : -4, -2);
        p.setPen(segment.pass == 0 ? QColor(Qt::black) : QColor(0xCC, 0xCC, 0xCC));
        p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                   p.fontMetrics().elidedText(segment.name, Qt::ElideRight, std::max(0, text.width())));
    }
    // Music fading out at the album's end is cut there.
    if (m_grid && m_fadeOut > 0.0 && m_grid->GetVisibleTimeRange().edge && areas[1].x1 < r.right())
        p.fillRect(QRect(QPoint(areas[1].x1, r.top()), QPoint(r.right(), r.bottom())), Qt::white);
    if (m_album) {
        // Fetched at the first paint that has an album and then kept for the life of the program.
        static const QImage marker = MoreMusicPicture();
        p.drawImage(endX, r.top(), marker);
        p.setPen(QColor(0xC0, 0xC0, 0xC0));
        p.drawText(QRect(endX + marker.width() + 2, r.top(), std::max(0, r.right() - endX - marker.width()), r.height()),
                   Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, LoadUiText(kTextMoreMusic));
    }
    p.setPen(Qt::black);
    p.setBrush(Qt::NoBrush);
    // A one-pixel pen draws the right and bottom edges one pixel outside the rectangle's size, so
    // it is shrunk to stay visible.
    p.drawRect(r.adjusted(0, 0, -1, -1));
}

void CMusicTimeline::mousePressEvent(QMouseEvent* event)
{
    if (m_grid)
        m_grid->EndEditing();
    QWidget::mousePressEvent(event);
}

int CMusicTimeline::DropFiles(const QStringList& paths)
{
    if (!m_album)
        return 0;
    int added = 0;
    for (const QString& path : paths) {
        const QFileInfo info(path);
        // Overlong paths, folders and other extensions are passed over silently; a file that
        // passes here but is not valid music is reported to the user below.
        if (path.size() > kMaxPathLength || info.isDir() || !ExtInList(path, QString::fromLatin1(kMusicExts)))
            continue;
        CMusicFile music(path);
        if (!music.IsValid()) {
            TellMusicNotAdded(this, music);
            continue;
        }
        m_album->InsertMusic(music);
        ++added;
    }
    if (added > 0) {
        // Through the model, so the document knows and can take it back.
        m_album->NotifyChanged();
        UpdateAllViews(kHintSlidesInPlace, this);
        update();
    }
    return added;
}

void CMusicTimeline::dragEnterEvent(QDragEnterEvent* event)
{
    if (m_album && !CCtrlListFile::LocalFiles(event->mimeData()).isEmpty())
        event->acceptProposedAction();
    else
        event->ignore();
}

// Qt asks again as the drag moves, so the answer has to match the one given on entering.
void CMusicTimeline::dragMoveEvent(QDragMoveEvent* event)
{
    if (m_album && !CCtrlListFile::LocalFiles(event->mimeData()).isEmpty())
        event->acceptProposedAction();
    else
        event->ignore();
}

void CMusicTimeline::dropEvent(QDropEvent* event)
{
    const QStringList files = CCtrlListFile::LocalFiles(event->mimeData());
    if (files.isEmpty()) {
        event->ignore();
        return;
    }
    // The drop is accepted for local files of any kind; DropFiles() then sorts out what is music,
    // and does nothing without an album.
    event->acceptProposedAction();
    DropFiles(files);
}
