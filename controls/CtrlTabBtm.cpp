/*
 * Draws and runs a strip of tabs that hang from its top edge, with two or four scroll buttons at
 * the left. Changes to tabs, style or size go through Recalc, which measures the tabs, chooses the
 * first visible one and stores rectangles and outlines that hit testing, painting and the title
 * editor then share. Mouse presses become selection, marking, scrolling or a timed drag that ends
 * in MoveItem or CopyItem. Events reach the parent through Notify, whose result also decides
 * whether a new title is accepted. LayoutTabs shifts rectangles in place, so MeasureTabs has to
 * run before it.
 */
#include "controls/CtrlTabBtm.h"

#include "controls/Draw3d.h"
#include "controls/SysColors.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <QToolTip>

#include <algorithm>

using controls::SysColor;

namespace {

// Arrow glyphs, one byte a row from the top, most significant bit leftmost, 0 = ink.
constexpr unsigned char kGlyphFirst[7] = {0xBD, 0xB9, 0xB1, 0xA3, 0xB1, 0xB9, 0xBD};
constexpr unsigned char kGlyphPrevious[7] = {0xFB, 0xF3, 0xE3, 0xC7, 0xE3, 0xF3, 0xFB};
constexpr unsigned char kGlyphNext[7] = {0xDF, 0xCF, 0xC7, 0xE3, 0xC7, 0xCF, 0xDF};
constexpr unsigned char kGlyphLast[7] = {0xBD, 0x9D, 0x8D, 0xC5, 0x8D, 0x9D, 0xBD};

QColor WindowTextColour()
{
    return QApplication::palette().color(QPalette::WindowText);
}

QFont DefaultFont()
{
    // Qt takes the first of these families that it can find, so the later names are fallbacks.
    QFont font;
    font.setFamilies({QStringLiteral("Microsoft Sans Serif"), QStringLiteral("Liberation Sans"),
                      QStringLiteral("DejaVu Sans")});
    font.setPixelSize(11);
    return font;
}

quint32 TickCount()
{
    // The clock starts at the first call and counts milliseconds. The cast to 32 bits wraps after
    // about 49.7 days, which the unsigned subtraction in AutoRepeatStep tolerates.
    static QElapsedTimer clock = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return static_cast<quint32>(clock.elapsed());
}

void Shift(CtrlRect& r, int dx)
{
    r.left += dx;
    r.right += dx;
}

int NavIndex(int hit)
{
    return -hit - 1; // -1..-4 -> 0..3
}

// A pushed or raised push-button face.
void DrawPushButton(QPainter& p, const CtrlRect& r, bool pushed)
{
    const QRect q = r.ToQRect();
    // The inner frame is inset by one pixel on each side, so a smaller rectangle has no room for
    // it.
    if (q.width() < 2 || q.height() < 2)
        return;
    p.fillRect(q, SysColor(controls::ColorBtnFace));
    using controls::Draw3dRect;
    if (pushed) {
        Draw3dRect(p, q, SysColor(controls::ColorBtnShadow), SysColor(controls::ColorBtnHighlight));
        Draw3dRect(p, q.adjusted(1, 1, -1, -1), SysColor(controls::Color3DDkShadow), SysColor(controls::Color3DLight));
    } else {
        Draw3dRect(p, q, SysColor(controls::ColorBtnHighlight), SysColor(controls::Color3DDkShadow));
        Draw3dRect(p, q.adjusted(1, 1, -1, -1), SysColor(controls::Color3DLight), SysColor(controls::ColorBtnShadow));
    }
}

} // namespace

CCtrlTabBtm::CCtrlTabBtm(unsigned style, QWidget* parent)
    : QWidget(parent), m_style(style), m_face(SysColor(controls::ColorBtnFace))
{
    // paintEvent fills the whole widget itself, so Qt need not erase the background first. Mouse
    // tracking delivers moves without a pressed button, which the hover state of the buttons
    // needs.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
    SetFont(DefaultFont(), false);
}

CCtrlTabBtm::~CCtrlTabBtm()
{
    // The filter sits on the application only while a title is being edited.
    if (m_renameEdit)
        qApp->removeEventFilter(this);
}

void CCtrlTabBtm::SetStyle(unsigned style)
{
    // Equal widths, the number of buttons and auto-hiding all affect the layout, so a new style
    // needs a full recalculation.
    m_style = style;
    Recalc(RecalcChanged, m_selected);
    update();
}

void CCtrlTabBtm::SetFont(const QFont& font, bool redraw)
{
    m_font = font;
    m_boldFont = font;
    // Tabs are measured with the bold font, so a tab keeps its width when it is selected or marked
    // and its title turns bold.
    m_boldFont.setWeight(QFont::Bold);
    if (redraw) {
        Recalc(RecalcChanged, m_selected);
        update();
    }
}

void CCtrlTabBtm::SetFaceColor(const QColor& colour)
{
    m_face = colour;
    update();
}

void CCtrlTabBtm::SetTabToolTip(int index, const QString& text)
{
    if (index >= 0 && index < GetItemCount())
        m_items[std::size_t(index)]->toolTip = text;
}

void CCtrlTabBtm::SetNavToolTip(int hit, const QString& text)
{
    // The button codes are negative and run downwards, so HitLast is the lower bound and HitFirst
    // the upper one.
    if (hit >= HitLast && hit <= HitFirst)
        m_navToolTips[NavIndex(hit)] = text;
}

quint32 CCtrlTabBtm::Now() const
{
    return m_clock ? m_clock() : TickCount();
}

const CCtrlTabBtm::Item* CCtrlTabBtm::GetItem(int index) const
{
    // The null result lets callers pass a button code or a selection of -1 without a check of
    // their own.
    return index >= 0 && index < GetItemCount() ? m_items[std::size_t(index)].get() : nullptr;
}

int& CCtrlTabBtm::NavStateRef(int hit)
{
    switch (hit) {
    case HitFirst: return m_navFirst;
    case HitPrevious: return m_navPrevious;
    case HitNext: return m_navNext;
    // Any other code ends up at the last button, so callers must pass one of the four button
    // codes.
    default: return m_navLast;
    }
}

int CCtrlTabBtm::NavState(int hit) const
{
    // 0 means hidden, 1 idle, 2 under the pointer and 3 pushed.
    switch (hit) {
    case HitFirst: return m_navFirst;
    case HitPrevious: return m_navPrevious;
    case HitNext: return m_navNext;
    case HitLast: return m_navLast;
    default: return 0;
    }
}

void CCtrlTabBtm::SetAllNavStates(int state)
{
    m_navFirst = m_navPrevious = m_navNext = m_navLast = state;
}

int CCtrlTabBtm::NavWidth() const
{
    // Equals the right edge of the last button in NavRect: at height 20 it is 37 for two buttons
    // and 71 for four.
    const int n = (m_style & TbsFourButtons) ? 4 : 2;
    return n * (height() - 3) + 3;
}

CtrlRect CCtrlTabBtm::NavRect(int hit) const
{
    // At height 20 the four buttons span 0-18, 18-35, 35-53 and 53-71. With two buttons, the first
    // and last codes get a default rectangle.
    const int h = height();
    if (m_style & TbsFourButtons) {
        switch (hit) {
        case HitFirst: return {0, 0, h - 2, h};
        case HitPrevious: return {h - 2, 0, 2 * h - 5, h};
        case HitNext: return {2 * h - 5, 0, 3 * h - 7, h};
        case HitLast: return {3 * h - 7, 0, 4 * h - 9, h};
        default: return {};
        }
    }
    switch (hit) {
    case HitPrevious: return {0, 0, h - 2, h};
    case HitNext: return {h - 2, 0, 2 * h - 3, h};
    default: return {};
    }
}

// ---- geometry ----

int CCtrlTabBtm::MeasureTabs()
{
    // Places the tabs from x = 0 as if nothing were scrolled, overwriting earlier rectangles, and
    // returns the right edge of the last tab, or 0 without tabs. Neighbours overlap by half the
    // height. At height 20, titles 30 and 40 wide give tabs 0-54 and 44-108, and the first text
    // area is 10-44.
    const int h = height();
    const QFontMetrics fm(m_boldFont);
    std::vector<int> widths;
    int widest = 0;
    for (const auto& item : m_items) {
        widths.push_back(fm.horizontalAdvance(item->title));
        widest = std::max(widest, widths.back());
    }
    int x = 0;
    int right = 0;
    for (std::size_t i = 0; i < m_items.size(); ++i) {
        const int w = (m_style & TbsEqualWidths) ? widest : widths[i];
        Item& item = *m_items[i];
        item.tabRect = {x, 1, x + h + w + 4, h - 1};
        item.textRect = {x + h / 2, 1, x + h / 2 + w + 4, h - 1};
        right = item.tabRect.right;
        x += item.tabRect.Width() - h / 2;
    }
    return right;
}

QPolygon CCtrlTabBtm::ShapePoints(const CtrlRect& tab, int shape)
{
    // Shapes 1 and 2 are the stub of a tab scrolled half out at the left, selected or not. Shape 3
    // is a whole tab, wide at the top and narrow at the bottom; shape 4 leaves out the upper right
    // corner, where the next tab overlaps. Unused points repeat an earlier one. Shape 0 gives an
    // empty outline.
    const int l = tab.left, t = tab.top, r = tab.right, b = tab.bottom;
    const int h = b - t;
    const int h2 = h / 2;
    const int h4 = h / 4;
    switch (shape) {
    case 1: return QPolygon({QPoint(l, t), QPoint(l, b), QPoint(l + h2, t), QPoint(l + h2, t), QPoint(l + h2, t), QPoint(l + h2, t)});
    case 2: return QPolygon({QPoint(l, t), QPoint(l + h4, h2), QPoint(l, b), QPoint(l, b), QPoint(l, b), QPoint(l, b)});
    case 3:
        return QPolygon({QPoint(l, t), QPoint(l + h4, h2), QPoint(l + h2, b), QPoint(r - h2, b), QPoint(r - h4, h2), QPoint(r, t)});
    case 4:
        return QPolygon({QPoint(l, t), QPoint(l + h4, h2), QPoint(l + h2, b), QPoint(r - h2, b), QPoint(r - h4, h2), QPoint(r - h2, t)});
    default: return {};
    }
}

void CCtrlTabBtm::LayoutTabs(int offset)
{
    // Each tab left of the first visible one takes its own advance off the offset, which brings
    // the first visible tab to the starting offset. At height 20 with two buttons and tabs 0-54
    // and 44-108, scrolling by one turns 37 into 37 - 44 = -7, so the second tab lands at 37-101.
    const int h = height();
    const int navWidth = NavWidth();
    const int f = m_firstVisible;
    const int last = GetItemCount() - 1;
    for (int i = 0; i <= last; ++i) {
        Item& item = *m_items[std::size_t(i)];
        if (i < f - 1) {
            // The tab rectangle keeps its measured value here; it is shape 0 that keeps the tab
            // out of painting and hit testing.
            item.shape = 0;
            item.textRect = {};
            offset -= item.tabRect.Width() - h / 2;
        } else if (i == f - 1) {
            item.shape = item.selected ? 1 : 2;
            // The measured width must be used before the next line replaces the rectangle with the
            // stub's.
            offset -= item.tabRect.Width() - h / 2;
            item.tabRect = {navWidth, 1, navWidth + h / 2, h - 1};
            item.textRect = {};
        } else {
            // The selected tab is painted over its neighbours and the last has none to its right,
            // so both get the whole outline.
            item.shape = item.selected || i == last ? 3 : 4;
            Shift(item.tabRect, offset);
            Shift(item.textRect, offset);
        }
        item.region = ShapePoints(item.tabRect, item.shape);
    }
}

void CCtrlTabBtm::Recalc(int mode, int tab)
{
    // The mode says what caused the recalculation and so how the strip may scroll; tab matters
    // only for RecalcSelected. When auto-hiding applies and the tabs fit the full width, the
    // buttons vanish and scrolling is reset.
    const int count = GetItemCount();
    const int measured = MeasureTabs();
    if ((m_style & TbsAutoHideButtons) && (count <= 1 || measured <= width())) {
        SetAllNavStates(0);
        m_firstVisible = 0;
        LayoutTabs(0);
        if (mode == RecalcRename)
            PlaceRenameEdit();
        return;
    }
    // Only hidden buttons become idle. A pushed one keeps its state, since Press recalculates
    // while the button is held.
    for (int hit : {HitFirst, HitPrevious, HitNext, HitLast})
        if (NavStateRef(hit) == 0)
            NavStateRef(hit) = 1;
    if (count == 0)
        return;
    // Deleting tabs can leave the old index past the end.
    m_firstVisible = std::clamp(m_firstVisible, 0, count - 1);
    const int navWidth = NavWidth();
    const int clientWidth = width();
    auto relayout = [this, navWidth] {
        MeasureTabs();
        LayoutTabs(navWidth);
    };
    auto lastRight = [this] { return m_items.back()->tabRect.right; };
    // While the last tab fits, scroll left; keep the last position at which it fitted.
    auto fitLast = [&] {
        // This fills room that a deletion or a wider strip leaves at the right. The step that
        // pushes the last tab out of view is taken back.
        while (lastRight() <= clientWidth && m_firstVisible > 0) {
            --m_firstVisible;
            relayout();
            if (lastRight() > clientWidth) {
                ++m_firstVisible;
                relayout();
                break;
            }
        }
    };
    relayout();
    switch (mode) {
    case RecalcPrevious:
        if (m_firstVisible > 0) {
            --m_firstVisible;
            relayout();
        }
        break;
    case RecalcNext:
        // Scrolling stops once the last tab is fully in view or is itself the first visible one.
        if (lastRight() > clientWidth && m_firstVisible + 1 != count) {
            ++m_firstVisible;
            relayout();
        }
        break;
    case RecalcSelected:
        if (tab < 0 || tab >= count)
            break;
        // This tab is showing as the stub, so one step back reveals it.
        if (tab == m_firstVisible - 1) {
            --m_firstVisible;
            relayout();
            break;
        }
        // Scrolls a tab that is cut off at the right until its right edge fits or its left edge
        // reaches the buttons. The second condition stops a tab wider than the strip from being
        // scrolled past its own beginning.
        while (m_firstVisible < tab) {
            const Item& item = *m_items[std::size_t(tab)];
            if (item.shape != 3 || item.tabRect.right <= clientWidth || item.tabRect.left <= navWidth)
                break;
            ++m_firstVisible;
            relayout();
        }
        break;
    case RecalcChanged: fitLast(); break;
    case RecalcFirst:
        if (m_firstVisible != 0) {
            m_firstVisible = 0;
            relayout();
        }
        break;
    case RecalcLast:
        // Starts with the last tab alone, then lets fitLast bring back as many earlier tabs as
        // fit.
        m_firstVisible = count - 1;
        relayout();
        fitLast();
        break;
    case RecalcRename: PlaceRenameEdit(); break;
    default: break;
    }
}

int CCtrlTabBtm::HitTest(int x, int y) const
{
    // Hidden buttons are skipped. Tabs are tested by outline, not rectangle, so the slanted
    // corners count correctly; where two outlines overlap, the lower index wins.
    const bool four = m_style & TbsFourButtons;
    if (four && m_navFirst != 0 && NavRect(HitFirst).Contains(x, y))
        return HitFirst;
    if (m_navPrevious != 0 && NavRect(HitPrevious).Contains(x, y))
        return HitPrevious;
    if (m_navNext != 0 && NavRect(HitNext).Contains(x, y))
        return HitNext;
    if (four && m_navLast != 0 && NavRect(HitLast).Contains(x, y))
        return HitLast;
    for (int i = 0; i < GetItemCount(); ++i) {
        const Item& item = *m_items[std::size_t(i)];
        if (item.shape != 0 && QRegion(item.region, Qt::OddEvenFill).contains(QPoint(x, y)))
            return i;
    }
    return HitNothing;
}

QImage CCtrlTabBtm::ArrowGlyph(int hit)
{
    const unsigned char* rows = hit == HitFirst ? kGlyphFirst
                                : hit == HitPrevious ? kGlyphPrevious
                                : hit == HitNext     ? kGlyphNext
                                                     : kGlyphLast;
    // Only the alpha of the result matters to DrawNavButton, which paints the inked pixels in the
    // button text colour.
    QImage glyph(8, 7, QImage::Format_ARGB32);
    glyph.fill(Qt::transparent);
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 8; ++x)
            if (!(rows[y] & (0x80 >> x)))
                glyph.setPixel(x, y, qRgb(0, 0, 0));
    return glyph;
}

// ---- operations ----

int CCtrlTabBtm::InsertItem(int index, const QString& title, QWidget* window)
{
    // An index equal to the count appends.
    if (index < 0 || index > GetItemCount())
        return ErrRange;
    if (title.size() > kMaxTitle)
        return ErrTitleLength;
    auto item = std::make_unique<Item>();
    item->title = title;
    item->window = window;
    m_items.insert(m_items.begin() + index, std::move(item));
    // Keeps the selection on the same tab: with tab 2 selected, inserting at 1 makes it 3. A
    // selection of -1 stays, and the new tab is not selected.
    if (m_selected >= index)
        ++m_selected;
    Recalc(RecalcChanged, index);
    update();
    return index;
}

int CCtrlTabBtm::DeleteItem(int index)
{
    const int count = GetItemCount();
    if (index < 0 || index >= count)
        return ErrRange;
    // The editor belongs to the selected tab, so it is closed, dropping its text, while that tab
    // still exists.
    if (m_renameEdit && index == m_selected)
        EndRename(false, false);
    if (count == 1) {
        m_selected = -1;
    } else if (index == m_selected) {
        // The right neighbour takes over the selection, or the left one if the last tab goes. The
        // flag is set with the index before the erase, m_selected with the one after it: deleting
        // tab 1 of 3 flags tab 2, which then becomes tab 1.
        const int next = index < count - 1 ? index + 1 : index - 1;
        m_items[std::size_t(next)]->selected = true;
        m_selected = next > index ? index : index - 1;
    } else if (index < m_selected) {
        --m_selected;
    }
    m_items.erase(m_items.begin() + index);
    Recalc(RecalcChanged, m_selected);
    update();
    return 0;
}

int CCtrlTabBtm::MoveItem(int from, int to, bool notify)
{
    const int count = GetItemCount();
    // The target is a gap between tabs, counted before the removal, so it may equal the count.
    if (from < 0 || from >= count || to < 0 || to > count)
        return ErrRange;
    // Both gaps next to the tab leave the order as it is; nothing is selected or reported then.
    if (to == from || to == from + 1)
        return from;
    std::unique_ptr<Item> item = std::move(m_items[std::size_t(from)]);
    m_items.erase(m_items.begin() + from);
    // Removing the tab shifts later gaps down by one. Moving tab 1 of A B C D to gap 3 inserts it
    // at 2 and gives A C B D.
    const int place = to > from ? to - 1 : to;
    m_items.insert(m_items.begin() + place, std::move(item));
    for (int i = 0; i < count; ++i)
        m_items[std::size_t(i)]->selected = i == place;
    m_selected = place;
    Recalc(RecalcSelected, place);
    update();
    if (notify)
        Notify(NotifyMoved, place);
    return place;
}

QString CCtrlTabBtm::CopyTitle(const QString& source, const std::function<bool(const QString&)>& taken)
{
    // Finds the first free numbered title, counting from 2. "Sheet" becomes "Sheet (2)", and
    // "Sheet (2)" becomes "Sheet (3)" if 2 is still taken. A suffix from (2) to (99) is replaced,
    // while "(1)" counts as part of the name and gives "Sheet (1) (2)".
    const qsizetype n = source.size();
    auto digit = [&source](qsizetype at, char low) {
        return source[at] >= QLatin1Char(low) && source[at] <= QLatin1Char('9');
    };
    QString base = source;
    bool spaced = true;
    if (n >= 4 && source[n - 3] == QLatin1Char('(') && digit(n - 2, '2') && source[n - 1] == QLatin1Char(')')) {
        base = source.left(n - 3);
        spaced = false;
    } else if (n >= 4 && source[n - 4] == QLatin1Char('(') && digit(n - 3, '1') && digit(n - 2, '0') &&
               source[n - 1] == QLatin1Char(')')) {
        base = source.left(n - 4);
        spaced = false;
    }
    for (int k = 2;; ++k) {
        // The number is filled into the suffix alone, so a percent sign in the title itself is
        // left untouched.
        const QString candidate = base + (spaced ? QStringLiteral(" (%1)") : QStringLiteral("(%1)")).arg(k);
        if (!taken(candidate))
            return candidate.size() > kMaxTitle ? QString() : candidate;
    }
}

int CCtrlTabBtm::CopyItem(int source, int to, bool notify)
{
    const int count = GetItemCount();
    if (source < 0 || source >= count || to < 0 || to > count)
        return ErrRange;
    const Item& original = *m_items[std::size_t(source)];
    const QString title = CopyTitle(original.title, [this](const QString& candidate) {
        return std::any_of(m_items.begin(), m_items.end(), [&](const auto& item) { return item->title == candidate; });
    });
    if (title.isEmpty())
        return ErrTitleLength;
    // The copy takes over the title and the window pointer, so both tabs refer to the same window.
    // Its tooltip and mark are not carried over.
    const int index = InsertItem(to, title, original.window);
    if (index < 0)
        return index;
    SetCurSel(index, false);
    if (notify)
        Notify(NotifyCopied, index);
    return index;
}

int CCtrlTabBtm::SetCurSel(int index, bool byUser, Qt::KeyboardModifiers keys)
{
    if (index < 0 || index >= GetItemCount())
        return ErrRange;
    for (int i = 0; i < GetItemCount(); ++i)
        m_items[std::size_t(i)]->selected = i == index;
    m_selected = index;
    // A click scrolls only as far as needed. A call from code starts the strip at the tab, and
    // RecalcChanged then pulls it back while the last tab still fits.
    if (byUser) {
        Recalc(RecalcSelected, index);
    } else {
        m_firstVisible = index;
        Recalc(RecalcChanged, index);
    }
    update();
    // Without multiple selection this returns an error, which is ignored on purpose of the call:
    // selecting has already succeeded.
    MarkItem(index, byUser, keys & Qt::ControlModifier);
    return 0;
}

int CCtrlTabBtm::MarkItem(int index, bool report, bool toggle)
{
    if (!(m_style & TbsMultiSelect))
        return ErrNoMultiSelect;
    if (index < 0 || index >= GetItemCount())
        return ErrRange;
    // Press reports the tabs whose flag is set, so flags from an earlier call must go first.
    for (auto& item : m_items)
        item->markChanged = false;
    Item& item = *m_items[std::size_t(index)];
    // Marking an unmarked tab clears the marks of the others except the selected one. If the tab
    // is already marked, nothing changes and a group of marks survives.
    if (!toggle) {
        if (!item.marked) {
            item.marked = true;
            item.markChanged = true;
            for (int i = 0; i < GetItemCount(); ++i) {
                Item& other = *m_items[std::size_t(i)];
                if (i != index && i != m_selected && other.marked) {
                    other.marked = false;
                    other.markChanged = report;
                }
            }
        }
    } else if (index != m_selected) {
        item.marked = !item.marked;
        if (!report) {
            update();
            return 0;
        }
        item.markChanged = true;
    }
    if (report)
        Recalc(RecalcSelected, index);
    update();
    return 0;
}

int CCtrlTabBtm::Notify(int code, int index, int x, int y)
{
    CCtrlTabBtmNotify record;
    record.strip = this;
    record.id = m_id;
    record.code = code;
    record.index = index;
    // Button codes and empty places have no item, so the tab fields keep their defaults for them.
    if (const Item* item = GetItem(index)) {
        record.title = item->title;
        record.window = item->window;
        record.textRect = item->textRect;
        record.selected = item->selected;
        record.marked = item->marked;
    }
    record.x = x;
    record.y = y;
    // Only the direct parent is asked. Without an owner the result is 0, which AskCommitRename
    // takes as consent.
    auto* owner = dynamic_cast<ICtrlTabBtmOwner*>(parentWidget());
    return owner ? owner->OnTabBtmNotify(record) : 0;
}

// ---- renaming ----

int CCtrlTabBtm::BeginRename(int index, bool /*fromMouse*/)
{
    if (index < 0 || index >= GetItemCount())
        return ErrRange;
    if (!(m_style & TbsRename))
        return ErrNoRename;
    if (index != m_selected)
        return ErrNotSelected;
    if (m_renameEdit)
        return ErrRenaming;
    Item& item = *m_items[std::size_t(index)];
    // The item's title follows each keystroke, so the old one is kept here for a cancelled edit.
    m_renamePrevious = item.title;
    m_renameEdit = new QLineEdit(this);
    m_renameEdit->setFrame(false);
    m_renameEdit->setFont(m_boldFont);
    m_renameEdit->setMaxLength(kMaxRenameTitle);
    m_renameEdit->setText(item.title);
    // Connected after setText, so filling the editor does not trigger it. Each later change
    // resizes the tab and moves the editor along with it.
    connect(m_renameEdit, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (!m_renameEdit || m_selected < 0)
            return;
        m_items[std::size_t(m_selected)]->title = text;
        Recalc(RecalcRename, m_selected);
        update();
    });
    PlaceRenameEdit();
    m_renameEdit->show();
    m_renameEdit->setFocus(Qt::OtherFocusReason);
    m_renameEdit->selectAll();
    // Watching the whole application lets a click in another widget end the edit too.
    qApp->installEventFilter(this);
    return 0;
}

void CCtrlTabBtm::PlaceRenameEdit()
{
    if (!m_renameEdit || m_selected < 0)
        return;
    const QFontMetrics fm(m_boldFont);
    // The extra letter keeps the measured string from being empty when the user has cleared the
    // title.
    const int textHeight = fm.size(Qt::TextSingleLine, m_items[std::size_t(m_selected)]->title + QLatin1Char('X')).height();
    // Scrolls one tab at a time until the text area fits, at most until the edited tab is the
    // first visible; after that the editor is cut at the strip's edge. It lays out directly
    // because Recalc itself calls this method.
    for (;;) {
        CtrlRect r = m_items[std::size_t(m_selected)]->textRect;
        r.left += 2;
        if (textHeight < r.Height()) {
            r.top += (r.Height() - textHeight) / 2;
            r.bottom = r.top + textHeight;
        }
        if (r.right > width()) {
            if (m_firstVisible < m_selected) {
                ++m_firstVisible;
                MeasureTabs();
                LayoutTabs(ButtonsShown() ? NavWidth() : 0);
                continue;
            }
            r.right = width();
        }
        m_renameEdit->setGeometry(r.ToQRect());
        return;
    }
}

bool CCtrlTabBtm::AskCommitRename()
{
    // The item already holds the edited text at this point, so the owner sees the new title in the
    // record. Any result but 0 refuses it.
    return Notify(NotifyRename, m_selected) == 0;
}

void CCtrlTabBtm::EndRename(bool commit, bool /*byKey*/)
{
    // The member is cleared first, so a nested call returns at once and the text handler and event
    // filter see no editor.
    QLineEdit* edit = std::exchange(m_renameEdit, nullptr);
    if (!edit)
        return;
    qApp->removeEventFilter(this);
    if (m_selected >= 0)
        m_items[std::size_t(m_selected)]->title = commit ? edit->text() : m_renamePrevious;
    edit->hide();
    // The call can come from within the editor's own key event, so deletion waits for the event
    // loop.
    edit->deleteLater();
    Recalc(RecalcChanged, m_selected);
    update();
}

bool CCtrlTabBtm::eventFilter(QObject* watched, QEvent* event)
{
    // While a title is edited this sees events for the whole application. Returning true swallows
    // an event; objects that are not widgets pass through.
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!m_renameEdit || !widget)
        return QWidget::eventFilter(watched, event);
    const bool inEdit = widget == m_renameEdit || m_renameEdit->isAncestorOf(widget);
    switch (event->type()) {
    case QEvent::KeyPress: {
        if (!inEdit)
            break;
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Escape) {
            EndRename(false, true);
            return true;
        }
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // If the owner refuses the title, the editor stays open; the key is swallowed either
            // way.
            if (AskCommitRename())
                EndRename(true, true);
            return true;
        }
        break;
    }
    case QEvent::MouseButtonPress: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton)
            return true; // right presses are dropped
        if (inEdit)
            break;
        if (widget == this) {
            const QPoint at = mouse->position().toPoint();
            // A press on the edited tab, outside the editor, neither ends the edit nor starts a
            // drag.
            if (HitTest(at.x(), at.y()) == m_selected)
                return true;
            if (!AskCommitRename())
                return true;
            EndRename(true, false);
            return false; // the press goes on to the strip
        }
        // A press in another widget only tries to end the edit; that widget does not receive it,
        // whatever the owner answers.
        if (AskCommitRename())
            EndRename(true, false);
        return true;
    }
    case QEvent::MouseButtonRelease:
        if (static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton || !inEdit)
            return true;
        break;
    case QEvent::MouseButtonDblClick: return true;
    default: break;
    }
    return QWidget::eventFilter(watched, event);
}

// ---- mouse and timers ----

void CCtrlTabBtm::Press(int hit, Qt::KeyboardModifiers keys)
{
    const bool ctrl = keys & Qt::ControlModifier;
    if (hit == HitNothing) {
        m_captured = HitNothing;
        return;
    }
    if (hit < 0) {
        m_captured = hit;
        // Set before the recalculation, which leaves a pushed state alone. The first step happens
        // at once, and the timer repeats it while the button is held.
        NavStateRef(hit) = 3;
        const int mode = hit == HitFirst ? RecalcFirst : hit == HitPrevious ? RecalcPrevious : hit == HitNext ? RecalcNext : RecalcLast;
        Recalc(mode, m_selected);
        update();
        m_stepTime = Now();
        m_repeatTimer.start(kRepeatTickMs, this);
        return;
    }
    // A drag needs both the style and a cursor for its mode; Ctrl chooses copying over moving.
    const bool drags = ((m_style & TbsDragMove) && !ctrl && m_moveCursor) || ((m_style & TbsDragCopy) && ctrl && m_copyCursor);
    if (drags) {
        m_captured = hit;
        // The drop place starts at the tab itself, so a move released without reaching another
        // place changes nothing.
        m_dropIndex = hit;
        // The delay keeps a short click from becoming a drag: until DragStep has run, no drag
        // cursor is set and release ignores the capture.
        m_dragTimer.start(300, this);
    } else {
        m_captured = HitNothing;
    }
    if ((m_style & TbsMultiSelect) && ctrl) {
        MarkItem(hit, true, true);
    } else {
        const int before = m_selected;
        SetCurSel(hit, true, keys);
        if (m_selected != before)
            Notify(NotifySelected, hit);
    }
    // Reports come after all marks have changed, so the owner sees the final state with each one.
    for (int i = 0; i < GetItemCount(); ++i)
        if (m_items[std::size_t(i)]->markChanged)
            Notify(NotifyMarked, i);
}

void CCtrlTabBtm::mousePressEvent(QMouseEvent* event)
{
    m_keys = event->modifiers();
    const QPoint at = event->position().toPoint();
    const int hit = HitTest(at.x(), at.y());
    if (event->button() == Qt::LeftButton) {
        // The owner hears of the press before the strip acts on it, so it still sees the old
        // selection.
        Notify(NotifyPress, hit, at.x(), at.y());
        Press(hit, event->modifiers());
    } else if (event->button() == Qt::RightButton) {
        Notify(NotifyRightPress, hit, at.x(), at.y());
    }
    QWidget::mousePressEvent(event);
}

void CCtrlTabBtm::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mouseDoubleClickEvent(event);
    const QPoint at = event->position().toPoint();
    const int hit = HitTest(at.x(), at.y());
    // Qt delivers the second press of a double click here, so it has to act as a press, or quick
    // clicks on a scroll button would be lost.
    Press(hit, event->modifiers());
    if (hit >= 0) {
        // Drops the drag that Press may have prepared. The second hit test is needed because
        // selecting can scroll another tab under the pointer.
        m_captured = HitNothing;
        m_dragTimer.stop();
        if (HitTest(at.x(), at.y()) == hit)
            BeginRename(hit, true);
    }
}

void CCtrlTabBtm::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mouseReleaseEvent(event);
    // The test keeps hidden buttons hidden, since the reset would otherwise show them.
    if (m_navFirst || m_navPrevious || m_navNext || m_navLast) {
        SetAllNavStates(1);
        update();
        m_repeatTimer.stop();
    }
    if (m_captured >= 0) {
        const bool ctrl = event->modifiers() & Qt::ControlModifier;
        // Ctrl must still match the mode the cursor shows; otherwise the drag ends without a
        // change.
        if (m_dragCursor == DragCursor::Copy && ctrl)
            CopyItem(m_captured, m_dropIndex, true);
        else if (m_dragCursor == DragCursor::Move && !ctrl)
            MoveItem(m_captured, m_dropIndex, true);
    }
    m_captured = HitNothing;
    m_dragCursor = DragCursor::None;
    m_dragTimer.stop();
    unsetCursor();
    update();
}

void CCtrlTabBtm::mouseMoveEvent(QMouseEvent* event)
{
    m_keys = event->modifiers();
    const QPoint at = event->position().toPoint();
    const bool leftDown = event->buttons() & Qt::LeftButton;
    const bool four = m_style & TbsFourButtons;
    for (int hit : {HitFirst, HitPrevious, HitNext, HitLast}) {
        int& state = NavStateRef(hit);
        if (state == 0 || (!four && (hit == HitFirst || hit == HitLast)))
            continue;
        const bool inside = NavRect(hit).Contains(at.x(), at.y());
        // A held button pops up when the pointer leaves it and goes down again on return. The
        // hover state needs no capture and no left button.
        state = inside && m_captured == hit ? 3 : inside && m_captured == HitNothing && !leftDown ? 2 : 1;
    }
    update();
    const int count = GetItemCount();
    if (m_captured >= 0 && count > 0) {
        // The drop place may be the gap after the last tab, which has no item of its own.
        const int i = std::min(m_dropIndex, count - 1);
        const int q = height() / 4;
        const Item& item = *m_items[std::size_t(i)];
        if (at.x() >= width()) {
            m_dropIndex = i + 1;
            // Past the strip's right edge each move also scrolls on by one tab.
            Recalc(RecalcNext, m_selected);
        } else if (at.x() >= item.textRect.right + q) {
            m_dropIndex = i + 1;
            Recalc(RecalcSelected, std::min(i + 1, count - 1));
        } else if (at.x() < item.textRect.left - q && i > 0) {
            m_dropIndex = i - 1;
            Recalc(RecalcSelected, i - 1);
        }
    }
    QWidget::mouseMoveEvent(event);
}

void CCtrlTabBtm::leaveEvent(QEvent* event)
{
    // Both styles have these two buttons, so they tell whether buttons are shown at all.
    if (m_navPrevious || m_navNext) {
        SetAllNavStates(1);
        update();
        m_repeatTimer.stop();
    }
    QWidget::leaveEvent(event);
}

void CCtrlTabBtm::AutoRepeatStep()
{
    for (int hit : {HitFirst, HitPrevious, HitNext, HitLast}) {
        if (NavState(hit) != 3)
            continue;
        // The timer may tick faster than the strip should scroll, so a step also needs the minimum
        // time since the last. Unsigned subtraction survives the wrap: 5 - 4294967290 gives 11.
        if (Now() - m_stepTime >= quint32(kRepeatMinMs)) {
            const int mode = hit == HitFirst ? RecalcFirst : hit == HitPrevious ? RecalcPrevious : hit == HitNext ? RecalcNext : RecalcLast;
            Recalc(mode, m_selected);
            update();
            m_stepTime = Now();
        }
        return;
    }
}

void CCtrlTabBtm::DragStep()
{
    m_dragTimer.stop();
    if (m_captured >= 0) {
        // After the initial delay this runs every 10 ms, so the cursor follows a change of Ctrl.
        // m_keys is refreshed by mouse presses and moves, so the change shows after the next of
        // these.
        m_dragTimer.start(10, this);
        const bool ctrl = m_keys & Qt::ControlModifier;
        if ((m_style & TbsDragCopy) && ctrl && m_copyCursor) {
            m_dragCursor = DragCursor::Copy;
            setCursor(*m_copyCursor);
        } else if ((m_style & TbsDragMove) && !ctrl && m_moveCursor) {
            m_dragCursor = DragCursor::Move;
            setCursor(*m_moveCursor);
        }
    } else {
        m_captured = HitNothing;
    }
    update();
}

void CCtrlTabBtm::timerEvent(QTimerEvent* event)
{
    if (event->timerId() == m_repeatTimer.timerId())
        AutoRepeatStep();
    else if (event->timerId() == m_dragTimer.timerId())
        DragStep();
    else
        QWidget::timerEvent(event);
}

void CCtrlTabBtm::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The layout derives from the height, so an empty size is skipped.
    if (width() > 0 && height() > 0)
        Recalc(RecalcChanged, m_selected);
}

void CCtrlTabBtm::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // Apart from m_face, colours are looked up while painting, so a repaint is enough.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange)
        update();
}

bool CCtrlTabBtm::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        const QPoint at = help->pos();
        QString text;
        QRect area;
        const int hit = HitTest(at.x(), at.y());
        if (hit >= HitLast && hit <= HitFirst) {
            text = m_navToolTips[NavIndex(hit)];
            // Qt hides the tip again once the pointer leaves this area.
            area = NavRect(hit).ToQRect();
        } else if (const Item* item = GetItem(hit); item && item->textRect.Contains(at.x(), at.y())) {
            text = item->toolTip;
            area = item->textRect.ToQRect();
        }
        if (text.isEmpty()) {
            QToolTip::hideText();
            event->ignore();
        } else {
            QToolTip::showText(help->globalPos(), text, this, area);
        }
        return true;
    }
    return QWidget::event(event);
}

// ---- painting ----

void CCtrlTabBtm::DrawNavButton(QPainter& p, int hit, const CtrlRect& r, int glyphLeft) const
{
    const int state = NavState(hit);
    if (state == 0)
        return;
    DrawPushButton(p, r, state == 3);
    const QImage glyph = ArrowGlyph(hit);
    // Centres the 8 by 7 glyph. At height 20 the first button has left 1 and right 18, so x = 1 +
    // 9 / 2 = 5 and y = 2 + 10 / 2 = 7.
    const int x = glyphLeft + (r.right - glyphLeft - 8) / 2;
    const int y = r.top + (r.Height() - 7) / 2;
    const QRgb ink = SysColor(controls::ColorBtnText).rgb();
    for (int gy = 0; gy < 7; ++gy)
        for (int gx = 0; gx < 8; ++gx)
            if (qAlpha(glyph.pixel(gx, gy)))
                p.fillRect(x + gx, y + gy, 1, 1, QColor(ink));
}

void CCtrlTabBtm::DrawItem(QPainter& p, const Item& item) const
{
    const bool light = item.selected || item.marked;
    const QColor fill = light ? SysColor(controls::ColorWindow) : SysColor(controls::ColorBtnFace);
    QPainterPath path;
    path.addPolygon(QPolygonF(item.region));
    path.closeSubpath();
    // The same fill rule as in HitTest, so the painted area and the clickable one agree.
    path.setFillRule(Qt::OddEvenFill);
    p.fillPath(path, fill);

    const CtrlRect& r = item.tabRect;
    const int h2 = r.Height() / 2;
    const QColor text = SysColor(controls::ColorBtnText);
    const QColor shadow = SysColor(controls::ColorBtnShadow);
    // A stub shows just the slanted right edge of its tab and no title.
    if (item.shape == 1 || item.shape == 2) {
        p.setPen(text);
        p.drawLine(r.left, r.bottom, r.left + h2, r.top);
        if (!item.selected) {
            p.setPen(shadow);
            p.drawLine(r.left - 1, r.bottom, r.left + h2 - 1, r.top);
        }
        return;
    }
    p.setPen(text);
    p.drawLine(r.left, r.top, r.left + h2, r.bottom);
    p.setPen(shadow);
    p.drawLine(r.left + h2, r.bottom, r.right - h2, r.bottom);
    if (!item.selected)
        p.drawLine(r.right - h2 - 1, r.bottom, r.right - 1, r.top);
    p.setPen(text);
    p.drawLine(r.right - h2, r.bottom, r.right, r.top);

    // The title is centred between the two slanted sides.
    const QRect box(r.left + h2, r.top + 2, r.Width() - 2 * h2, r.Height() - 4);
    p.setFont(light ? m_boldFont : m_font);
    p.setPen(light ? WindowTextColour() : text);
    p.drawText(box, Qt::AlignCenter | Qt::TextSingleLine, item.title);
}

void CCtrlTabBtm::DrawDropMarker(QPainter& p) const
{
    const int count = GetItemCount();
    if (m_captured < 0 || m_dragCursor == DragCursor::None || count == 0)
        return;
    const int h = height();
    // The marker is 7 pixels wide, so the -3 puts its tip a quarter of the height before the tab's
    // text, or after the last tab's text for the end gap.
    int t = m_dropIndex < count ? m_items[std::size_t(m_dropIndex)]->textRect.left - h / 4 - 3
                                : m_items.back()->textRect.right + h / 4 - 3;
    t = std::min(t, width() - 7);
    const QColor ink = SysColor(controls::ColorBtnText);
    // The rows are 7, 5, 3 and 1 pixels wide, a triangle pointing down.
    for (int row = 0; row < 4; ++row)
        p.fillRect(t + row, 1 + row, 7 - 2 * row, 1, ink);
}

void CCtrlTabBtm::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const int h = height();
    p.fillRect(rect(), m_face);
    const bool buttons = ButtonsShown();
    const int navWidth = NavWidth();
    if (buttons) {
        p.setPen(SysColor(controls::ColorBtnText));
        p.setBrush(Qt::white);
        p.drawRect(QRect(0, 1, navWidth - 1, h - 2));
        p.setBrush(Qt::NoBrush);
        if (m_style & TbsFourButtons) {
            DrawNavButton(p, HitFirst, {1, 2, h - 2, h - 1}, 1);
            DrawNavButton(p, HitPrevious, {h - 2, 2, 2 * h - 5, h - 1}, h - 2);
            DrawNavButton(p, HitNext, {2 * h - 5, 2, 3 * h - 7, h - 1}, 2 * h - 6);
            DrawNavButton(p, HitLast, {3 * h - 7, 2, 4 * h - 10, h - 1}, 3 * h - 7);
        } else {
            DrawNavButton(p, HitPrevious, {1, 2, h - 2, h - 1}, 1);
            DrawNavButton(p, HitNext, {h - 2, 2, 2 * h - 4, h - 1}, h - 3);
        }
    }
    // tabs clipped to the area right of the buttons
    p.save();
    // Keeps the tabs from painting over the buttons.
    if (buttons)
        p.setClipRect(QRect(navWidth, 0, std::max(0, width() - navWidth), h));
    const Item* selected = GetItem(m_selected);
    for (const auto& item : m_items)
        if (item->shape != 0 && item.get() != selected)
            DrawItem(p, *item);
    // Painted last so that its slanted sides cover both neighbours.
    if (selected && selected->shape != 0)
        DrawItem(p, *selected);
    // The border and the drop marker are drawn without the clip.
    p.restore();

    // the top border, open over the selected tab
    const int x0 = buttons ? navWidth : 0;
    p.setPen(SysColor(controls::ColorBtnText));
    if (selected && selected->shape != 0) {
        // The gap joins the selected tab to the area above it. The left piece is left out when the
        // tab starts right at the buttons.
        if (selected->tabRect.left > x0)
            p.drawLine(x0, 1, selected->tabRect.left - 1, 1);
        p.drawLine(selected->tabRect.right, 1, width() - 1, 1);
    } else {
        p.drawLine(x0, 1, width() - 1, 1);
    }
    DrawDropMarker(p);
}
