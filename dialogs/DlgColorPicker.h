#pragma once
// The program's colour dialog: built with a colour and a parent, run modally, and after OK
// GetColor gives the colour picked. The user picks in one of six modes (red, green, blue,
// hue, saturation, brightness): the channel slider sets the mode's channel, the colour field
// the other two, and nine text fields show and take the colour as hexadecimal digits, as
// red, green and blue and as hue, saturation and brightness.
#include "dialogs/ColorPickerCtrls.h"

#include <QDialog>

#include <array>

class CCtrlBtnMac;
class CCtrlBtnMacRadio;
class CCtrlEditInteger;
class CCtrlEditMasked;
class CCtrlEditNumeric;
class QLabel;

class CDlgColorPicker : public QDialog, public IColorFieldsOwner {
    Q_OBJECT
public:
    enum ControlId : int {
        kIdOk = 1,
        kIdCancel = 2,
        kIdModeRed = 703, // to 708 for brightness
        kIdField = 732,
        kIdSlider = 733,
        kIdSwatch = 734,
        kIdHue = 735,
        kIdSaturation = 736,
        kIdBrightness = 737,
        kIdRed = 738,
        kIdGreen = 739,
        kIdBlue = 740,
        kIdHex = 741,
    };

    CDlgColorPicker(colorpick::ColorRef colour, QWidget* parent);
    ~CDlgColorPicker() override;

    // The swatch's colour, that is the field's current colour.
    colorpick::ColorRef GetColor() const;
    // Refreshes the text groups from the swatch's colour, each but the one being typed in.
    void UpdateFields() override;

    // Switches field and slider to a mode (0 red to 5 brightness), keeping the colour.
    void SelectMode(int mode);

    CDlgColorPicker_ColorSelector* Field() const { return m_field; }
    CDlgColorPicker_ColorSlider* Slider() const { return m_slider; }
    CDlgColorPicker_ColorWell* Swatch() const { return m_swatch; }
    CCtrlEditMasked* HexField() const { return m_hex; }
    CCtrlEditNumeric* HueField() const { return m_hue; }
    CCtrlEditInteger* SaturationField() const { return m_saturation; }
    CCtrlEditInteger* BrightnessField() const { return m_brightness; }
    CCtrlEditInteger* RgbField(int channel) const { return m_rgb[static_cast<std::size_t>(channel)]; }
    CCtrlBtnMacRadio* ModeButton(int mode) const { return m_modes[static_cast<std::size_t>(mode)]; }
    CCtrlBtnMac* OkButton() const { return m_ok; }
    CCtrlBtnMac* CancelButton() const { return m_cancel; }

private:
    void Layout();
    void ReadHsvFields();
    void ReadRgbFields();
    void ReadHexField();
    void TakeColor(colorpick::ColorRef colour, bool& guard);

    colorpick::ColorRef m_initial;
    CCtrlEditMasked* m_hex;
    CCtrlEditNumeric* m_hue;
    CCtrlEditInteger* m_brightness;
    CCtrlEditInteger* m_saturation;
    std::array<CCtrlEditInteger*, 3> m_rgb{};
    CDlgColorPicker_ColorSelector* m_field;
    CDlgColorPicker_ColorWell* m_swatch;
    CDlgColorPicker_ColorSlider* m_slider;
    CCtrlBtnMac* m_ok;
    CCtrlBtnMac* m_cancel;
    std::array<CCtrlBtnMacRadio*, 6> m_modes{};
    std::array<QLabel*, 3> m_units{};
    QLabel* m_hexLabel;
    bool m_guardHsv = false;
    bool m_guardRgb = false;
    bool m_guardHex = false;
};
