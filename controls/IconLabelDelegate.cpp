/*
 * Draws one icon-mode item in two steps: the style paints everything but the name, then the name
 * goes on top line by line. LabelLines decides both the lines and their rectangle and hands the
 * breaking to CListCtrl::IconLabelLines, so these views and the list control cut names alike. The
 * painter's state is restored at the end, as the painter belongs to the view.
 */
#include "controls/IconLabelDelegate.h"

#include "controls/ListCtrl.h"

#include <QApplication>
#include <QPainter>

#include <algorithm>

namespace {

// Room left and right of the lines, as the list control's labels keep.
constexpr int kLabelMargin = 2;

QStyle* StyleOf(const QStyleOptionViewItem& option)
{
    return option.widget ? option.widget->style() : QApplication::style();
}

} // namespace

QStringList CIconLabelDelegate::LabelLines(const QStyleOptionViewItem& option, const QModelIndex& index,
                                           QRect* area) const
{
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    // The lines start under the picture and may take the rest of the item.
    const QRect picture = StyleOf(opt)->subElementRect(QStyle::SE_ItemViewItemDecoration, &opt, opt.widget);
    const QRect text(QPoint(opt.rect.left(), picture.bottom() + 1 + kLabelMargin), opt.rect.bottomRight());
    if (area)
        *area = text;
    const QFontMetrics metrics(opt.font);
    // At least one line is asked for, even when the picture leaves less than a line's height; 40
    // pixels at a line spacing of 15 give 2 lines.
    const int lines = std::max(1, text.height() / metrics.lineSpacing());
    return CListCtrl::IconLabelLines(opt.text, opt.font, text.width() - 2 * kLabelMargin, lines);
}

void CIconLabelDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QRect area;
    const QStringList lines = LabelLines(option, index, &area);
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    // LabelLines has already read the name through its own option, so clearing it here only keeps
    // the style from drawing it as well.
    opt.text.clear();
    StyleOf(opt)->drawControl(QStyle::CE_ItemViewItem, &opt, painter, opt.widget);

    const QFontMetrics metrics(opt.font);
    const bool selected = opt.state & QStyle::State_Selected;
    const QPalette::ColorGroup group = (opt.state & QStyle::State_Enabled) ? QPalette::Normal : QPalette::Disabled;
    painter->save();
    painter->setFont(opt.font);
    // The forced first line can be taller than the room left, and the clip keeps it inside that
    // room.
    painter->setClipRect(area);
    int widest = 0;
    for (const QString& line : lines)
        widest = std::max(widest, metrics.horizontalAdvance(line));
    if (selected && !lines.isEmpty())
        painter->fillRect(QRect(area.x() + (area.width() - widest) / 2 - kLabelMargin, area.y(),
                                widest + 2 * kLabelMargin, int(lines.size()) * metrics.lineSpacing()),
                          opt.palette.brush(group, QPalette::Highlight));
    painter->setPen(opt.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text));
    for (int n = 0; n < lines.size(); ++n)
        painter->drawText(QRect(area.x(), area.y() + n * metrics.lineSpacing(), area.width(), metrics.lineSpacing()),
                          Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine, lines[n]);
    painter->restore();
}
