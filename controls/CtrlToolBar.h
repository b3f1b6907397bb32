#pragma once
// A tool bar whose buttons show one picture strip in three looks: slightly lightened while
// idle, as drawn under the mouse, greyed and pale when disabled. Pixels of the mask colour are
// transparent in all three.
#include <QIcon>
#include <QImage>
#include <QRgb>
#include <QToolBar>

#include <vector>

class CCtrlToolBar : public QToolBar {
    Q_OBJECT
public:
    CCtrlToolBar(int buttonWidth, int buttonHeight, QWidget* parent = nullptr);

    // The icons of a strip, one per button-wide slice (a last partial slice is dropped):
    // Normal the idle look, Active the hot look, Disabled the grey look.
    static std::vector<QIcon> MakeIcons(const QImage& strip, QRgb mask, int buttonWidth);

    // The language pack's picture strip given to the buttons (actions other than separators
    // and placed widgets) in order; false, changing nothing, when the pack lacks the picture.
    bool LoadImages(int pictureId, QRgb mask);
    // The same from a picture.
    bool SetImages(const QImage& strip, QRgb mask);

    int ButtonWidth() const { return m_buttonWidth; }
    int ButtonHeight() const { return m_buttonHeight; }

private:
    int m_buttonWidth;
    int m_buttonHeight;
};
