#pragma once
// The white look of dialogs and bars: the window and every child that fills its background
// paint on white.
class QWidget;

void OnCtlColorWhite(QWidget& window);
