#pragma once
// Draws the items of a Qt item view in icon mode with their names broken between words and
// ended with an ellipsis, as the icon views of the list control show them.
#include <QStringList>
#include <QStyledItemDelegate>

class CIconLabelDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // The lines the item's name is drawn in, and the rectangle they share.
    QStringList LabelLines(const QStyleOptionViewItem& option, const QModelIndex& index, QRect* area = nullptr) const;
};
