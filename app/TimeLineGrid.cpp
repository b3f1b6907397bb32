/*
 * Shows an album's slides as equal-width columns in a horizontally scrolling strip and turns
 * clicks, drags, choosers and a slider into edits or owner callbacks. A closing end cell follows
 * the slides. The scroll bar counts whole columns, and geometry, painting and time mapping start
 * at the first visible one. The slider snaps to marks, two per column, and the chosen mark is kept
 * as a number counted from the strip's start so that it survives scrolling. Choices go to the cell
 * and its slide, then to the owner; slider positions reach the owner through the event queue.
 */
#include "app/TimeLineGrid.h"

#include "editors/CtrlEffectCombo.h"
#include "app/InPlaceList.h"
#include "app/MusicTimeline.h"
#include "controls/CtrlListFile.h"
#include "controls/CtrlSliderMac.h"
#include "core/EffectMgr.h"
#include "core/Slide.h"
#include "platform/PostMessage.h"
#include "util/AppContext.h"
#include "util/NumberRange.h"
#include "util/PathUtil.h"
#include "util/Settings.h"

#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QLocale>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

const char* const CTimeLineGrid::kCellsMime = "application/x-quillary-timeline-cells";

namespace {

constexpr int kTransitionKind = 0;
constexpr int kChooserId = 8;
constexpr int kTransitionWiden = 80;
constexpr int kEffectWiden = 120;
constexpr int kStepPauseMs = 500;
// How far outside the view a time beyond it is placed at most: nothing is drawn there, and
// the points and their differences stay well inside an int.
constexpr double kFarPixels = 1 << 24;

// The defaults as the preferences give them now.
double DefaultDisplay()
{
    return GetSettingInt(QStringLiteral("PicDelay"), 2);
}

double DefaultTransition()
{
    return GetSettingInt(QStringLiteral("EffDelay"), 2);
}

// A typed duration: a finite number, no longer than a duration box shows (a longer one is
// the longest); anything else is refused.
double ReadNumber(const QString& text, bool* ok)
{
    // Tries the user's number format first, then the plain one with a decimal point, so "2,5" is
    // read where the comma is the decimal sign. There is no lower bound: negative numbers pass,
    // and OnChooserEnded replaces them with the default.
    double value = QLocale().toDouble(text.trimmed(), ok);
    if (!*ok)
        value = QLocale::c().toDouble(text.trimmed(), ok);
    *ok = *ok && std::isfinite(value);
    return *ok ? std::min(value, kSecondsRange.high) : 0.0;
}

} // namespace

CTimeLineGrid::CTimeLineGrid(QWidget* parent, ITimeLineGridOwner* owner) : QAbstractScrollArea(parent), m_owner(owner)
{
    setObjectName(QStringLiteral("TimeLineGrid"));
    setFocusPolicy(Qt::StrongFocus);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    horizontalScrollBar()->setSingleStep(1);
    // The two name lists run in parallel: an index found in one is used in the other, by
    // EditCellPart and OnChooserEnded. A missing effect is skipped in both.
    if (CEffectMgr* effects = GetAppContext().GetEffectMgr()) {
        const int count = effects->GetEffectCount(kTransitionKind, true);
        for (int i = 0; i < count; ++i)
            if (CEffect* effect = effects->GetEffectByKind(kTransitionKind, i)) {
                m_effectNames << effect->GetName();
                m_effectDisplayNames << effect->GetDisplayName();
            }
    }

    const CCtrlEffectImgLst& icons = CCtrlEffectImgLst::GetInstance();
    CellMetrics metrics;
    metrics.icon = icons.GetImageCount() > 0 ? icons.ImageSize() : QSize();
    metrics.textHeight = QFontMetrics(font()).height();
    // A column is one effect icon, one thumbnail and their margins wide. With a 32-pixel icon, a
    // margin of 4 and an 80-pixel thumbnail that is 32 + 1 + 16 + 80 = 129; the examples below use
    // this width.
    metrics.defaultWidth = metrics.icon.width() + 1 + 4 * metrics.margin + metrics.thumb.width();
    m_paint.effectIcons = &icons;
    SetMetrics(metrics);

    m_music = new CMusicTimeline(viewport(), this);
    m_slider = new CCtrlSliderMac(viewport());
    m_slider->setObjectName(QStringLiteral("TimeLineSlider"));
    // With steps of 0 the slider does not move itself on a line or page action. OnSliderAction
    // picks the next mark instead, since the marks are not evenly spaced.
    m_slider->setPageStep(0);
    m_slider->setSingleStep(0);
    m_slider->setRange(0, 0);
    m_slider->SetPos(0);
    connect(m_slider, &QAbstractSlider::actionTriggered, this, &CTimeLineGrid::OnSliderAction);
    connect(m_slider, &QAbstractSlider::sliderReleased, this,
            [this] { OnSliderScroll(ThumbPosition, m_slider->sliderPosition()); });

    m_autoScroll.setInterval(kAutoScrollMs);
    connect(&m_autoScroll, &QTimer::timeout, this, &CTimeLineGrid::AutoScroll);
    // The thumb's position is a pixel in the view, so after scrolling it must be placed again for
    // the same mark, and the music strip drawn for the new columns.
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        ShowMark();
        m_music->update();
    });
}

CTimeLineGrid::~CTimeLineGrid()
{
    // Child widgets are destroyed after the grid's own members. A chooser that reports its end
    // while being destroyed would call into a half-destroyed grid, so the connection is cut first.
    if (m_chooser)
        m_chooser->disconnect(this);
}

void CTimeLineGrid::SetMetrics(const CellMetrics& metrics)
{
    m_metrics = metrics;
    m_paint.metrics = &m_metrics;
    UpdateScrollRange();
    viewport()->update();
}

int CTimeLineGrid::CellHeight() const
{
    return m_metrics.margin + 2 * m_metrics.textHeight + m_metrics.thumb.height();
}

// ---- Cells ----

CGridCellImage* CTimeLineGrid::Cell(int column) const
{
    return column >= 0 && column < GetColumnCount() ? m_cells[std::size_t(column)].get() : nullptr;
}

CGridCellImage* CTimeLineGrid::InsertCell(int column)
{
    // The end cell is not a slide position. With three slides and the end cell the count is 4, so
    // -1 or anything above 3 becomes 3 and the new cell lands just before the end cell.
    const int slides = std::max(0, GetColumnCount() - 1);
    if (column < 0 || column > slides)
        column = slides;
    // No profile read per cell: the caller gives the cell its slide's durations.
    auto cell = std::make_unique<CGridCellImage>(0.0, 0.0);
    CGridCellImage* raw = cell.get();
    m_cells.insert(m_cells.begin() + column, std::move(cell));
    // The first slide brings the end cell with it; DeleteColumn drops that cell again when it is
    // the last one left.
    if (GetColumnCount() == 1)
        AddEndCell();
    if (m_focus >= column)
        ++m_focus;
    UpdateScrollRange();
    return raw;
}

void CTimeLineGrid::AddEndCell()
{
    auto end = std::make_unique<CGridCellEnd>();
    end->image = 4;
    m_cells.push_back(std::move(end));
}

void CTimeLineGrid::DeleteColumn(int column)
{
    if (!Cell(column))
        return;
    m_cells.erase(m_cells.begin() + column);
    if (GetColumnCount() == 1 && m_cells.front()->IsEndCell())
        m_cells.clear();
    if (m_focus == column)
        m_focus = -1;
    else if (m_focus > column)
        --m_focus;
    ClearDropMark();
    UpdateScrollRange();
    viewport()->update();
}

void CTimeLineGrid::DeleteAllColumns()
{
    DropEditing();
    m_cells.clear();
    m_focus = m_anchor = -1;
    m_dropColumn = -1;
    m_dropSide = 0;
    UpdateScrollRange();
    viewport()->update();
}

int CTimeLineGrid::GetSelectedCount() const
{
    return int(std::count_if(m_cells.begin(), m_cells.end(), [](const auto& c) { return c->state & kCellSelected; }));
}

std::vector<int> CTimeLineGrid::SelectedColumns() const
{
    std::vector<int> columns;
    for (int i = 0; i < GetColumnCount(); ++i)
        if (m_cells[std::size_t(i)]->state & kCellSelected)
            columns.push_back(i);
    return columns;
}

void CTimeLineGrid::SetSelected(int column, bool selected)
{
    if (CGridCellImage* cell = Cell(column)) {
        cell->state = selected ? (cell->state | kCellSelected) : (cell->state & ~unsigned(kCellSelected));
        viewport()->update();
    }
}

void CTimeLineGrid::SelectOnly(int column)
{
    for (int i = 0; i < GetColumnCount(); ++i)
        SetSelected(i, i == column);
    m_focus = m_anchor = column;
}

// ---- Scrolling and geometry ----

int CTimeLineGrid::FirstVisibleColumn() const
{
    return horizontalScrollBar()->value();
}

void CTimeLineGrid::ScrollToColumn(int first)
{
    horizontalScrollBar()->setValue(first);
    viewport()->update();
}

void CTimeLineGrid::EnsureColumnVisible(int column)
{
    const int w = std::max(1, m_metrics.defaultWidth);
    // Counts whole columns, so a column cut by the right edge is scrolled in. At 300 pixels two
    // columns of 129 fit: with column 2 first, asking for 5 scrolls to 5 - 2 + 1 = 4, showing 4
    // and 5.
    const int visible = std::max(1, viewport()->width() / w);
    const int first = FirstVisibleColumn();
    if (column < first)
        ScrollToColumn(column);
    else if (column >= first + visible)
        ScrollToColumn(column - visible + 1);
}

void CTimeLineGrid::UpdateScrollRange()
{
    const int w = std::max(1, m_metrics.defaultWidth);
    const int visible = std::max(1, viewport()->width() / w);
    horizontalScrollBar()->setRange(0, std::max(0, GetColumnCount() - visible));
    horizontalScrollBar()->setPageStep(visible);
}

QRect CTimeLineGrid::CellRect(int column) const
{
    const int w = m_metrics.defaultWidth;
    return QRect((column - FirstVisibleColumn()) * w, 0, w, CellHeight());
}

int CTimeLineGrid::ColumnAt(int x) const
{
    if (x < 0)
        return -1;
    const int column = FirstVisibleColumn() + x / std::max(1, m_metrics.defaultWidth);
    return column < GetColumnCount() ? column : -1;
}

void CTimeLineGrid::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    const int W = viewport()->width();
    const int H = CellHeight();
    UpdateScrollRange();
    m_slider->setGeometry(-6, H, W + 12, kSliderHeight);
    m_slider->setRange(0, W);
    RebuildMarks();
    m_music->setGeometry(0, H + kSliderHeight, W, kMusicHeight);
    ShowMark();
}

void CTimeLineGrid::scrollContentsBy(int, int)
{
    // Scroll positions are columns, not pixels, so the deltas cannot shift the picture and the
    // viewport is repainted.
    viewport()->update();
}

void CTimeLineGrid::RebuildMarks()
{
    m_marks.clear();
    const int W = viewport()->width();
    const int w = std::max(1, m_metrics.defaultWidth);
    const int picture = m_metrics.margin + m_metrics.TransitionBoxWidth();
    // Two marks per column: its left edge and the start of its picture. At width 300, columns of
    // 129 and a picture offset of 37 give 0, 37, 129, 166, 258, 295. Even indices are edges and
    // odd ones pictures; as the picture starts inside its column, only the last column in view may
    // lack its second mark, so the pairing holds. PostPosition and MarkPosition depend on it
    // through m_mark % 2.
    for (int x = 0; x < W; x += w) {
        m_marks.push_back(x);
        if (x + picture < W)
            m_marks.push_back(x + picture);
    }
}

int CTimeLineGrid::ThumbPos() const
{
    return m_slider->IsThumbHidden() ? -1 : m_slider->value();
}

void CTimeLineGrid::SetThumb(int position)
{
    m_slider->SetPos(position);
}

void CTimeLineGrid::ShowMark()
{
    // m_mark counts marks from the first column of the strip, m_marks from the first visible one.
    // Mark 7 is the picture of column 3; with column 2 first it is m_marks[3], and with column 4
    // first it is out of view at -1.
    const int relative = m_mark - 2 * FirstVisibleColumn();
    if (relative >= 0 && relative < int(m_marks.size()))
        SetThumb(m_marks[std::size_t(relative)]);
    else
        SetThumb(-1);
}

// ---- Painting ----

void CTimeLineGrid::paintEvent(QPaintEvent*)
{
    QPainter p(viewport());
    const int W = viewport()->width();
    const int H = CellHeight();
    const int w = m_metrics.defaultWidth;
    m_paint.thumbs = m_thumbs;
    m_paint.lineColour = palette().color(QPalette::Mid);
    m_paint.selectionColour = palette().color(QPalette::Highlight).lighter(170);
    int x = 0;
    for (int c = FirstVisibleColumn(); c < GetColumnCount() && x < W; ++c, x += w)
        m_cells[std::size_t(c)]->Draw(p, QRect(x, 0, w, H), m_paint);
    // Right of the cells: empty slots side by side.
    if (x < W) {
        p.fillRect(QRect(x, 0, W - x, H), Qt::white);
        if (!m_slotTile.isNull() && m_slotTile.width() > 0)
            for (; x < W; x += m_slotTile.width())
                p.drawImage(x, 0, m_slotTile);
    }
    const int below = H + kBandHeight;
    if (below < viewport()->height())
        p.fillRect(QRect(0, below, W, viewport()->height() - below), palette().color(QPalette::Window));
}

// ---- Time mapping ----

double CTimeLineGrid::TotalTime(int upTo) const
{
    // upTo is included, and a negative value means the entire strip. A caller wanting the time
    // before column 0 must not pass -1, hence the test in GetVisibleTimeRange.
    const int last = upTo < 0 ? GetColumnCount() - 1 : std::min(upTo, GetColumnCount() - 1);
    double total = 0.0;
    for (int c = 0; c <= last; ++c)
        total += m_cells[std::size_t(c)]->GetTotalDuration();
    return total;
}

CTimeLineGrid::TimeRange CTimeLineGrid::GetVisibleTimeRange() const
{
    TimeRange range;
    const int W = viewport()->width();
    const int w = std::max(1, m_metrics.defaultWidth);
    const int b = m_metrics.TransitionBoxWidth();
    range.width = W;
    if (GetColumnCount() == 0) {
        // An empty strip still needs a scale: one column width stands for the default display plus
        // transition time. With 2 + 2 seconds, columns of 129 and a view of 259, the range ends at
        // 4 * 258 / 129 = 8 seconds.
        range.t1 = (DefaultDisplay() + DefaultTransition()) * double(W - 1) / w;
        return range;
    }
    const int first = FirstVisibleColumn();
    range.t0 = first > 0 ? TotalTime(first - 1) : 0.0;
    range.t1 = range.t0;
    bool partial = false;
    bool endVisible = false;
    int endRight = 0;
    for (int c = first, left = 0; c < GetColumnCount() && left < W; ++c, left += w) {
        const CGridCellImage& cell = *m_cells[std::size_t(c)];
        if (cell.IsEndCell()) {
            endVisible = true;
            endRight = left + b;
        }
        if (left + w <= W) {
            range.t1 += cell.GetTotalDuration();
            continue;
        }
        // A column cut by the right edge counts for the part shown, transition box first, then
        // picture. With a box of 33, 2 seconds of transition, 4 of display and 81 pixels shown, it
        // adds 2 + 4 * 48 / 96 = 4 seconds.
        const int shown = W - left;
        if (shown <= b)
            range.t1 += b > 0 ? cell.GetTransitionDuration() * shown / b : 0.0;
        else
            range.t1 += cell.GetTransitionDuration() + cell.GetDisplayDuration() * (shown - b) / std::max(1, w - b);
        partial = true;
    }
    // The remaining time is stretched in proportion. If 12 seconds end at pixel 300 of a 601-pixel
    // view, t1 becomes t0 + 12 * 600 / 300 = t0 + 24, past the album's end.
    if (endVisible) {
        // The album ends inside the view: the scale runs on to the right edge.
        if (endRight > 0 && range.t1 > range.t0)
            range.t1 = range.t0 + (TotalTime(-1) - range.t0) * double(W - 1) / endRight;
        range.edge = true;
    } else {
        range.edge = !partial;
    }
    return range;
}

int CTimeLineGrid::TimeToX(double t, bool clamp) const
{
    const TimeRange range = GetVisibleTimeRange();
    const double span = range.t1 - range.t0;
    auto linear = [&] {
        return span > 0.0 ? int(numbers::Clamp((t - range.t0) * range.width / span, -kFarPixels, kFarPixels, 0.0)) : 0;
    };
    // With clamp a time outside the range still gets an x beyond the view, negative or large.
    // Without it -2 means before the view and -1 after it, which FollowTime uses to decide on
    // scrolling.
    if (t < range.t0 || t > range.t1) {
        if (clamp)
            return linear();
        return t < range.t0 ? -2 : -1;
    }
    const int w = m_metrics.defaultWidth;
    const int b = m_metrics.TransitionBoxWidth();
    double start = range.t0;
    // Within a column time runs at two speeds: the transition over the box, the display over the
    // rest. With the numbers used in GetVisibleTimeRange, 4 seconds into the first visible column
    // gives 33 + 2 * 96 / 4 = 81, the reverse of the calculation there. The end cell has no
    // display part here, so later times fall through to the plain proportion.
    for (int c = FirstVisibleColumn(), left = 0; c < GetColumnCount(); ++c, left += w) {
        const CGridCellImage& cell = *m_cells[std::size_t(c)];
        const double transition = cell.GetTransitionDuration();
        if (t <= start + transition)
            return left + (transition > 0.0 ? int((t - start) * b / transition) : 0);
        start += transition;
        const double display = cell.GetDisplayDuration();
        if (!cell.IsEndCell() && t <= start + display)
            return left + b + (display > 0.0 ? int((t - start) * (w - b) / display) : 0);
        start += display;
    }
    return linear();
}

// ---- Slider ----

void CTimeLineGrid::OnSliderAction(int action)
{
    if (m_locked)
        return;
    switch (action) {
    case QAbstractSlider::SliderSingleStepSub: OnSliderScroll(LineLeft, ThumbPos()); break;
    case QAbstractSlider::SliderSingleStepAdd: OnSliderScroll(LineRight, ThumbPos()); break;
    case QAbstractSlider::SliderPageStepSub: OnSliderScroll(PageLeft, ThumbPos()); break;
    case QAbstractSlider::SliderPageStepAdd: OnSliderScroll(PageRight, ThumbPos()); break;
    case QAbstractSlider::SliderToMinimum: OnSliderScroll(Top, ThumbPos()); break;
    case QAbstractSlider::SliderToMaximum: OnSliderScroll(Bottom, ThumbPos()); break;
    default: break;
    }
}

void CTimeLineGrid::OnSliderScroll(int code, int position)
{
    // A mark at 0 counts only as the default first mark.
    auto atOrBefore = [this](int p) {
        int found = m_marks.empty() ? -1 : 0;
        for (int i = 0; i < int(m_marks.size()); ++i)
            if (m_marks[std::size_t(i)] > 0 && m_marks[std::size_t(i)] <= p)
                found = i;
        return found;
    };
    auto after = [this](int p) {
        for (int i = 0; i < int(m_marks.size()); ++i)
            if (m_marks[std::size_t(i)] > 0 && m_marks[std::size_t(i)] > p)
                return i;
        return -1;
    };
    // Taken before any scrolling, because ScrollToColumn sends valueChanged to ShowMark, which
    // moves the thumb. A hidden thumb leaves the passed position as the start.
    int current = ThumbPos();
    if (current < 0)
        current = position;
    int chosen = -1;
    switch (code) {
    case LineLeft:
    case PageLeft: chosen = atOrBefore(current - 1); break;
    case LineRight:
    case PageRight:
        chosen = after(current);
        if (chosen < 0) {
            // No mark is left to the right, so the strip scrolls by a page and the old position is
            // carried along. From 295, scrolling by two columns moves it 258 left to 37, and the
            // next mark is 129. The distance is measured, since the scroll bar may stop earlier.
            const int w = std::max(1, m_metrics.defaultWidth);
            const int visible = std::max(1, viewport()->width() / w);
            const int before = FirstVisibleColumn();
            ScrollToColumn(before + visible);
            const int distance = (FirstVisibleColumn() - before) * w;
            chosen = after(current - distance);
        }
        break;
    case ThumbPosition: {
        // Snaps to the nearer mark, and to the right one on a tie. Between 37 and 129, position 82
        // goes to 37 (45 against 47), while 83, exactly halfway, goes to 129.
        const int previous = atOrBefore(position);
        const int next = after(position);
        if (next < 0)
            chosen = previous;
        else if (previous < 0 || position - m_marks[std::size_t(previous)] >= m_marks[std::size_t(next)] - position)
            chosen = next;
        else
            chosen = previous;
        if (m_marks.empty())
            SetThumb(-1);
        break;
    }
    case Bottom: chosen = atOrBefore(viewport()->width() - 1); break;
    default: break;
    }
    if (chosen >= 0) {
        const int x = m_marks[std::size_t(chosen)];
        SetThumb(x);
        m_mark = 2 * FirstVisibleColumn() + chosen;
        PostPosition(x, true);
    } else {
        PostPosition(position, false);
    }
}

void CTimeLineGrid::PostPosition(int x, bool moved)
{
    // Reports a column edge as part 0 of the column before it, as x - 1 still lies there: at 129
    // with column 0 first, that is column 0, part 0. A picture mark at 166 gives column 1, part 1.
    // The strip's very first edge becomes column -1, and a place right of the cells the last
    // column.
    int part = moved ? m_mark % 2 : 1;
    int column = ColumnAt(x - 1);
    if (column < 0) {
        part = 0;
        const int under = ColumnAt(x);
        column = under >= 0 ? under - 1 : (x > 0 ? GetColumnCount() - 1 : -1);
    }
    QPointer<CTimeLineGrid> self(this);
    // Queued, so the owner is called after the current event is finished and can change the grid
    // without doing it in the middle of a slider or mouse handler.
    QMetaObject::invokeMethod(
        this,
        [self, column, part] {
            if (self && self->m_owner)
                self->m_owner->OnGridPositionChosen(column, part);
        },
        Qt::QueuedConnection);
}

void CTimeLineGrid::MarkPosition(int* column, int* part) const
{
    // part is set even if the mark is scrolled out of view, while column is then -1. Here the
    // column is the one the mark stands in, not the one before it as in PostPosition.
    const int relative = m_mark - 2 * FirstVisibleColumn();
    *part = m_mark % 2;
    *column = -1;
    if (relative >= 0 && relative < int(m_marks.size()))
        *column = ColumnAt(m_marks[std::size_t(relative)]);
}

void CTimeLineGrid::Step(int direction, bool wait)
{
    if (wait) {
        QPointer<CTimeLineGrid> self(this);
        QTimer::singleShot(kStepPauseMs, this, [self, direction] {
            if (self)
                self->Step(direction, false);
        });
        return;
    }
    if (direction == 0) {
        OnSliderScroll(ThumbPosition, std::max(0, m_slider->value()));
    } else if (direction < 0) {
        ScrollToColumn(0);
        OnSliderScroll(ThumbPosition, 0);
    } else {
        ScrollToColumn(horizontalScrollBar()->maximum());
        OnSliderScroll(Bottom, 0);
    }
    viewport()->update();
}

void CTimeLineGrid::FollowTime(double seconds)
{
    if (GetColumnCount() == 0)
        return;
    int x = TimeToX(seconds, false);
    // Past the right edge the strip turns one page and tries once more. A time before the view
    // gives -2, and the thumb is then left alone. m_mark is not touched, so following does not
    // change the chosen position.
    if (x == -1) {
        const int w = std::max(1, m_metrics.defaultWidth);
        ScrollToColumn(FirstVisibleColumn() + std::max(1, viewport()->width() / w));
        x = TimeToX(seconds, false);
    }
    if (x >= 0)
        SetThumb(x);
}

// ---- Mouse and keys ----

bool CTimeLineGrid::CanEdit() const
{
    return !m_locked;
}

void CTimeLineGrid::OnCellClicked(int column, Qt::KeyboardModifiers modifiers)
{
    // column must exist. Ctrl moves the anchor, Shift keeps it so that the range can be changed
    // again. A plain click on a selected cell leaves a multiple selection alone, since a drag may
    // follow; mouseReleaseEvent reduces it if none did.
    if (modifiers & Qt::ControlModifier) {
        SetSelected(column, !(Cell(column)->state & kCellSelected));
        m_anchor = column;
    } else if ((modifiers & Qt::ShiftModifier) && m_anchor >= 0) {
        const int from = std::min(m_anchor, column), to = std::max(m_anchor, column);
        for (int i = 0; i < GetColumnCount(); ++i)
            SetSelected(i, i >= from && i <= to);
    } else if (!(Cell(column)->state & kCellSelected)) {
        SelectOnly(column);
    }
    m_focus = column;
    for (int i = 0; i < GetColumnCount(); ++i) {
        CGridCellImage& cell = *m_cells[std::size_t(i)];
        cell.state = i == m_focus ? (cell.state | kCellFocused) : (cell.state & ~unsigned(kCellFocused));
    }
    // One cell chosen: the slider goes to the start of its picture.
    if (!m_locked && GetSelectedCount() == 1) {
        const int x = CellRect(column).left() + m_metrics.margin + m_metrics.TransitionBoxWidth();
        SetThumb(x);
        m_mark = 2 * column + 1;
        QPointer<CTimeLineGrid> self(this);
        QMetaObject::invokeMethod(
            this,
            [self, column] {
                if (self && self->m_owner)
                    self->m_owner->OnGridPositionChosen(column, 1);
            },
            Qt::QueuedConnection);
    }
    viewport()->update();
}

void CTimeLineGrid::mousePressEvent(QMouseEvent* event)
{
    // A chooser that reports its end goes through OnChooserEnded, which writes to the selected
    // columns. It has to end before the click changes the selection.
    EndEditing();
    setFocus(Qt::MouseFocusReason);
    const QPoint point = event->position().toPoint();
    const int column = point.y() < CellHeight() ? ColumnAt(point.x()) : -1;
    m_pressColumn = column;
    m_pressPoint = point;
    m_dragging = false;
    if (column < 0)
        return;
    if (event->button() == Qt::RightButton) {
        if (m_owner)
            m_owner->OnGridRightClick(column, viewport()->mapToGlobal(CellRect(column).center()));
        return;
    }
    if (event->button() != Qt::LeftButton)
        return;
    // Must be read before OnCellClicked, which gives the cell focus and selection; afterwards a
    // first click would look like a second one and open a chooser.
    m_pressWasFocused = column == m_focus && (Cell(column)->state & kCellSelected) && GetSelectedCount() == 1;
    OnCellClicked(column, event->modifiers());
}

void CTimeLineGrid::mouseMoveEvent(QMouseEvent* event)
{
    if (!(event->buttons() & Qt::LeftButton) || m_pressColumn < 0 || m_dragging)
        return;
    if ((event->position().toPoint() - m_pressPoint).manhattanLength() < QApplication::startDragDistance())
        return;
    StartDrag();
}

void CTimeLineGrid::mouseReleaseEvent(QMouseEvent* event)
{
    const int column = m_pressColumn;
    m_pressColumn = -1;
    if (event->button() != Qt::LeftButton || column < 0 || m_dragging)
        return;
    // A plain click inside a multiple selection that did not become a drag now narrows it to the
    // one cell. Calling OnCellClicked again moves the focus state and the slider.
    if (!(event->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier)) && GetSelectedCount() > 1 &&
        !m_pressWasFocused) {
        SelectOnly(column);
        OnCellClicked(column, Qt::NoModifier);
    }
    // A click on the chosen cell opens the chooser of the part it hits.
    if (m_pressWasFocused) {
        const QRect cell = CellRect(column);
        const QRect inner = cell.adjusted(m_metrics.margin, 0, -m_metrics.margin, 0);
        const int part = Cell(column)->HitPart(inner, event->position().toPoint(), m_metrics);
        if (part >= 0)
            EditCellPart(column, part);
    }
}

void CTimeLineGrid::mouseDoubleClickEvent(QMouseEvent* event)
{
    const QPoint point = event->position().toPoint();
    const int column = point.y() < CellHeight() ? ColumnAt(point.x()) : -1;
    if (column >= 0 && !Cell(column)->IsEndCell() && m_owner && event->button() == Qt::LeftButton)
        m_owner->OnGridDoubleClick(column);
}

void CTimeLineGrid::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Delete && event->modifiers() == Qt::NoModifier) {
        if (!m_locked && m_owner)
            m_owner->OnGridDeleteSelected();
        return;
    }
    if (event->matches(QKeySequence::SelectAll)) {
        OnCmdMsg(ID_EDIT_SELECT_ALL, nullptr);
        return;
    }
    QAbstractScrollArea::keyPressEvent(event);
}

bool CTimeLineGrid::OnCmdMsg(int id, CCmdUI* ui)
{
    // With ui the command is just asked whether it is available; without it the command runs. The
    // end cell can be selected but is not a slide, so it does not count for copy and cut.
    const int slidesSelected = GetSelectedCount() - ((GetColumnCount() > 0 && (m_cells.back()->state & kCellSelected)) ? 1 : 0);
    switch (id) {
    case ID_EDIT_COPY:
    case ID_EDIT_CUT:
        if (ui)
            ui->Enable(!m_locked && slidesSelected > 0);
        else if (!m_locked && m_owner) {
            m_owner->OnGridCopy();
            if (id == ID_EDIT_CUT)
                m_owner->OnGridDeleteSelected();
        }
        return true;
    case ID_EDIT_PASTE:
        if (ui)
            ui->Enable(!m_locked && m_owner && m_owner->OnGridCanPaste());
        else if (!m_locked && m_owner)
            m_owner->OnGridPaste();
        return true;
    case ID_EDIT_SELECT_ALL:
        if (ui)
            ui->Enable(GetColumnCount() > 0);
        else
            for (int i = 0; i < GetColumnCount(); ++i)
                SetSelected(i, true);
        return true;
    default: return false;
    }
}

// ---- Drag and drop ----

void CTimeLineGrid::StartDrag()
{
    const std::vector<int> selected = SelectedColumns();
    const bool onlyEnd = selected.size() == 1 && Cell(selected.front())->IsEndCell();
    if (m_locked || GetColumnCount() == 0 || selected.empty() || onlyEnd)
        return;
    m_dragging = true;
    auto* data = new QMimeData;
    data->setData(QString::fromLatin1(kCellsMime), QByteArray::number(qint64(selected.size())));
    QDrag drag(this);
    drag.setMimeData(data);
    m_autoScroll.start();
    // exec returns when the drag is over, so the timer and the drop mark are cleared here whatever
    // the outcome. m_dragging stays set until the next press, which keeps a late release from
    // counting as a click.
    drag.exec(Qt::MoveAction);
    m_autoScroll.stop();
    ClearDropMark();
    m_pressColumn = -1;
}

void CTimeLineGrid::AutoScroll()
{
    const QPoint point = viewport()->mapFromGlobal(QCursor::pos());
    const int w = std::max(1, m_metrics.defaultWidth);
    // The scroll zones reach a quarter column into the view and one column beyond it. With 129
    // these are 32 and 129 pixels; further out the strip stands still.
    if (point.x() >= viewport()->width() - w / 4 && point.x() < viewport()->width() + w)
        ScrollToColumn(FirstVisibleColumn() + 1);
    else if (point.x() < w / 4 && point.x() > -w)
        ScrollToColumn(FirstVisibleColumn() - 1);
}

void CTimeLineGrid::SetMark(int column, int side)
{
    if (column == m_dropColumn && side == m_dropSide)
        return;
    if (CGridCellImage* old = Cell(m_dropColumn))
        old->state &= ~unsigned(kCellMarkBits);
    m_dropColumn = column;
    m_dropSide = side;
    if (CGridCellImage* cell = Cell(column))
        cell->state |= side < 0 ? (kCellMarkLeft | kCellDropHighlight) : (kCellMarkRight | kCellDropHighlight);
    viewport()->update();
}

void CTimeLineGrid::ClearDropMark()
{
    if (CGridCellImage* old = Cell(m_dropColumn))
        old->state &= ~unsigned(kCellMarkBits);
    m_dropColumn = -1;
    m_dropSide = 0;
    viewport()->update();
}

bool CTimeLineGrid::UpdateDropMark(const QPoint& point)
{
    const int column = point.y() < CellHeight() ? ColumnAt(point.x()) : -1;
    if (column < 0) {
        ClearDropMark();
        return false;
    }
    int side = point.x() > CellRect(column).center().x() ? 1 : -1;
    // A selection in one unbroken run: inside it no drop, beside it towards it.
    std::vector<int> selected = SelectedColumns();
    if (!selected.empty() && Cell(selected.back())->IsEndCell())
        selected.pop_back();
    // Columns 2, 3 and 4 form a run, as 4 - 2 + 1 = 3. On column 1 the drop goes to its left and
    // on column 5 to its right, because the other side would leave the run where it is. Columns 2
    // and 4 are no run (3 against 2), and dropping between them gathers them.
    if (!selected.empty() && selected.back() - selected.front() + 1 == int(selected.size())) {
        if (column >= selected.front() && column <= selected.back()) {
            ClearDropMark();
            return false;
        }
        if (column == selected.front() - 1)
            side = -1;
        else if (column == selected.back() + 1)
            side = 1;
    }
    // Nothing goes after the end cell.
    if (Cell(column)->IsEndCell())
        side = -1;
    SetMark(column, side);
    return true;
}

bool CTimeLineGrid::MoveSelectedTo(int target, int side)
{
    const int count = GetColumnCount();
    if (m_locked || target < 0 || target >= count || side == 0 || GetSelectedCount() == 0)
        return false;
    if (m_cells.back()->IsEndCell() && target == count - 1)
        side = -1;
    const CGridCellImage* focusCell = Cell(m_focus);
    std::vector<std::unique_ptr<CGridCellImage>> taken;
    // Goes from right to left so that indices still to come stay valid, and skips the last cell,
    // the end cell. target follows the cell it meant: in A B C D E with B and D selected, dropping
    // after E (4), taking D gives 3 and B gives 2; inserting at 3 yields A C E B D.
    for (int i = count - 2; i >= 0; --i) {
        if (!(m_cells[std::size_t(i)]->state & kCellSelected))
            continue;
        taken.insert(taken.begin(), std::move(m_cells[std::size_t(i)]));
        m_cells.erase(m_cells.begin() + i);
        if (i < target || (i == target && side > 0))
            --target;
    }
    if (taken.empty())
        return false;
    for (auto& cell : m_cells)
        if (!cell->IsEndCell())
            cell->state &= ~unsigned(kCellSelected);
    const int at = side > 0 ? target + 1 : target;
    for (std::size_t k = 0; k < taken.size(); ++k) {
        taken[k]->state |= kCellSelected;
        m_cells.insert(m_cells.begin() + at + int(k), std::move(taken[k]));
    }
    m_focus = -1;
    for (int i = 0; i < GetColumnCount(); ++i)
        if (m_cells[std::size_t(i)].get() == focusCell)
            m_focus = i;
    if (m_owner)
        m_owner->OnGridSlidesChanged(false, -1);
    viewport()->update();
    return true;
}

void CTimeLineGrid::dragEnterEvent(QDragEnterEvent* event)
{
    const QMimeData* data = event->mimeData();
    const bool ownCells = event->source() == this && data->hasFormat(QString::fromLatin1(kCellsMime));
    if ((ownCells && !m_locked) || !CCtrlListFile::LocalFiles(data).isEmpty())
        event->acceptProposedAction();
    else
        event->ignore();
}

void CTimeLineGrid::dragMoveEvent(QDragMoveEvent* event)
{
    const QMimeData* data = event->mimeData();
    const bool ownCells = event->source() == this && data->hasFormat(QString::fromLatin1(kCellsMime));
    const QPoint point = event->position().toPoint();
    if (ownCells && !m_locked) {
        if (UpdateDropMark(point))
            event->acceptProposedAction();
        else
            event->ignore();
        return;
    }
    if (!CCtrlListFile::LocalFiles(data).isEmpty()) {
        const int column = point.y() < CellHeight() ? ColumnAt(point.x()) : -1;
        if (column >= 0)
            SetMark(column, Cell(column)->IsEndCell() || point.x() <= CellRect(column).center().x() ? -1 : 1);
        else
            ClearDropMark();
        event->acceptProposedAction();
        return;
    }
    event->ignore();
}

void CTimeLineGrid::dragLeaveEvent(QDragLeaveEvent*)
{
    ClearDropMark();
}

void CTimeLineGrid::dropEvent(QDropEvent* event)
{
    const QMimeData* data = event->mimeData();
    if (event->source() == this && data->hasFormat(QString::fromLatin1(kCellsMime))) {
        const int column = m_dropColumn;
        const int side = m_dropSide;
        ClearDropMark();
        // The drag source deletes nothing: the move happens here.
        event->setDropAction(Qt::CopyAction);
        event->accept();
        MoveSelectedTo(column, side);
        return;
    }
    const QStringList files = CCtrlListFile::LocalFiles(data);
    if (files.isEmpty()) {
        event->ignore();
        return;
    }
    // Without a mark the files go before the end cell: three slides and the end cell give 3. A
    // mark on the right half of column 1 gives 2.
    int index = std::max(0, GetColumnCount() - 1);
    if (m_dropColumn >= 0)
        index = m_dropColumn + (m_dropSide > 0 ? 1 : 0);
    ClearDropMark();
    event->acceptProposedAction();
    if (m_owner)
        m_owner->OnGridFilesDropped(files, index);
}

// ---- Choosers ----

void CTimeLineGrid::SetLocked(bool locked)
{
    // OnChooserEnded does not ask for the lock, so a choice reported while the chooser closes is
    // still stored.
    m_locked = locked;
    if (locked)
        EndEditing();
}

bool CTimeLineGrid::EditCellPart(int column, int part, int firstKey)
{
    CGridCellImage* cell = Cell(column);
    // part 0 is the display time, 1 the transition time and 2 the effect. Refusals come before
    // EndEditing, so they leave an open chooser as it is.
    if (m_locked || !cell)
        return false;
    if ((part == 0 && !cell->CanEditDisplay()) || (part == 1 && !cell->CanEditTransition()))
        return false;
    const QRect inner = CellRect(column).adjusted(m_metrics.margin, 0, -m_metrics.margin, 0);
    QRect rect;
    if (part < 0 || part > 2 || !cell->GetPartRect(inner, part, m_metrics, rect))
        return false;
    QStringList items;
    QString current;
    CInPlaceList::Options options;
    options.firstKey = firstKey;
    if (part == 0) {
        for (int i = 1; i <= 60; ++i)
            items << CellDurationText(i);
        current = CellDurationText(cell->GetDisplayDuration());
    } else if (part == 1) {
        for (int i = 0; i <= 10; ++i)
            items << CellDurationText(i);
        current = CellDurationText(cell->GetTransitionDuration());
        rect.setWidth(rect.width() + kTransitionWiden);
    } else {
        items = m_effectDisplayNames;
        const qsizetype at = m_effectNames.indexOf(cell->GetEffect());
        current = at >= 0 ? m_effectDisplayNames[at] : m_effectDisplayNames.value(0);
        options.dropList = true;
        options.images = &CCtrlEffectImgLst::GetInstance();
        for (const QString& name : m_effectNames)
            options.imageIndices.push_back(CCtrlEffectImgLst::GetInstance().GetEffectImage(name));
        rect.setWidth(rect.width() + kEffectWiden);
    }
    // Ends the earlier chooser while m_editPart still names its part. OnChooserEnded reads that
    // field, and setting it first would store the old text as the wrong kind of value.
    EndEditing();
    m_editPart = part;
    rect.setHeight(std::max(rect.height(), QFontMetrics(font()).height() + 8));
    m_chooser = new CInPlaceList(viewport(), rect, 0, column, items, current, options);
    m_chooser->setProperty("controlId", kChooserId);
    connect(m_chooser, &CInPlaceList::EditEnded, this, &CTimeLineGrid::OnChooserEnded);
    return true;
}

void CTimeLineGrid::EndEditing()
{
    if (m_chooser)
        m_chooser->EndEdit();
}

void CTimeLineGrid::DropEditing()
{
    CInPlaceEditor::DropAll(viewport());
    m_chooser = nullptr;
}

void CTimeLineGrid::OnChooserEnded(int, int column, const QString& text, int lastKey)
{
    m_chooser = nullptr;
    // Escape takes the choice back.
    if (lastKey == kKeyEscape) {
        viewport()->update();
        return;
    }
    const int part = m_editPart;
    QString effect;
    double value = 0.0;
    if (part == 2) {
        const qsizetype at = m_effectDisplayNames.indexOf(text);
        effect = at >= 0 ? m_effectNames[at] : QString();
    } else {
        bool ok = false;
        value = ReadNumber(text, &ok);
        if (!ok) {
            viewport()->update();
            return;
        }
    }
    // The choice goes to the whole selection, not just the column edited; that one is used when
    // nothing is selected and it still exists.
    std::vector<int> targets = SelectedColumns();
    if (targets.empty() && Cell(column))
        targets.push_back(column);
    // Only what the choice really changes is written and reported.
    bool changed = false;
    for (int c : targets) {
        CGridCellImage& cell = *m_cells[std::size_t(c)];
        if (part == 0) {
            if (!cell.CanEditDisplay())
                continue;
            // Zero means different things: a display time of 0 or less becomes the default, while
            // a transition of 0 is kept and a negative one becomes the default. With defaults of
            // 2, typing 0 gives 2 seconds of display but no transition time.
            const double seconds = value <= 0.0 ? DefaultDisplay() : value;
            if (cell.GetDisplayDuration() == seconds)
                continue;
            cell.SetDisplayDuration(seconds);
            if (cell.slide)
                cell.slide->SetDisplayDuration(seconds);
        } else if (part == 1) {
            const double seconds = value < 0.0 ? DefaultTransition() : value;
            if (cell.GetTransitionDuration() == seconds)
                continue;
            cell.SetTransitionDuration(seconds);
            if (cell.slide)
                cell.slide->SetTransitionDuration(seconds);
        } else {
            if (cell.GetEffect() == effect)
                continue;
            cell.SetEffect(effect);
            if (cell.slide)
                cell.slide->SetEffect(effect);
        }
        changed = true;
    }
    if (changed && m_owner)
        m_owner->OnGridSlidesChanged(part == 2, column);
    viewport()->update();
    m_music->update();
}

void CTimeLineGrid::RefitVideoCells()
{
    // Stops before the closing end cell. The slide is fitted first and its display time then
    // copied to the cell, because the time mapping reads the cell and not the slide. Repainting
    // and telling the owner are left to the caller.
    for (int c = 0; c + 1 < GetColumnCount(); ++c) {
        CGridCellImage& cell = *m_cells[std::size_t(c)];
        if (cell.slide && cell.slide->FitDurationToVideo(-1)) {
            double display = 0.0;
            cell.slide->GetDurations(&display, nullptr, nullptr);
            cell.SetDisplayDuration(display);
        }
    }
}
