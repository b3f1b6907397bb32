#pragma once
// The labels of the slide settings pages: white behind the text, as the pages are.
#include "controls/CtrlLabel.h"

#include <QColor>
#include <QString>

class QWidget;

inline CCtrlLabel* MakePageLabel(QWidget* parent, int id, const QString& text, unsigned style)
{
    auto* label = new CCtrlLabel(parent);
    label->SetDlgCtrlID(id);
    label->SetStyle(style);
    label->SetBkColor(Qt::white);
    label->SetText(text);
    return label;
}
