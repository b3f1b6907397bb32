/*
 * Turns a widget white through its own palette and makes it fill its background, without which a
 * plain child widget would show its parent's.
 */
#include "dialogs/WhiteBackground.h"

#include <QPalette>
#include <QWidget>

void OnCtlColorWhite(QWidget& window)
{
    QPalette palette = window.palette();
    palette.setColor(QPalette::Window, Qt::white);
    palette.setColor(QPalette::Base, Qt::white);
    window.setPalette(palette);
    window.setAutoFillBackground(true);
}
