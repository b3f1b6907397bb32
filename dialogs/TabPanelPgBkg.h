#pragma once
// The background chooser of a slide: a plain colour (its swatch opens the colour dialog) or
// a picture file with one of two fits. It holds only controls; a deriving page moves the
// values between them and its slide (LoadValues, OnValuesChanged).
#include "controls/CtrlTabPanel.h"
#include "dialogs/ColorConvert.h"

class CCtrlBtnMac;
class CCtrlBtnMacRadio;
class CCtrlComboBox;
class CCtrlEdit;

class CCtrlTabPanelPg_Bkg : public CCtrlTabPanelPg {
    Q_OBJECT
public:
    enum ControlId : int {
        kIdBrowse = 4096,
        kIdColourChoice = 4097,
        kIdPictureChoice = 4098,
        kIdSwatch = 4099,
        kIdPath = 4100,
        kIdFit = 4101,
    };

    explicit CCtrlTabPanelPg_Bkg(QWidget* parent = nullptr);
    ~CCtrlTabPanelPg_Bkg() override;

    QString GetTitle() const override;
    // Loads the values, then answers that the page shows.
    bool IsPageShown() override;

    // Colour mode (the path cannot be changed) or picture mode.
    void SelectMode(bool colour);

    // The values: the mode, the colour (0x00BBGGRR), the picture path and the fit (0 or 1).
    bool IsColourMode() const;
    colorpick::ColorRef GetColor() const;
    void SetColor(colorpick::ColorRef colour);
    QString GetPath() const;
    void SetPath(const QString& path);
    int GetFitMode() const;
    void SetFitMode(int fit);

    CCtrlBtnMacRadio* ColourChoice() const { return m_colourChoice; }
    CCtrlBtnMacRadio* PictureChoice() const { return m_pictureChoice; }
    CCtrlEdit* PathBox() const { return m_path; }
    CCtrlBtnMac* Swatch() const { return m_swatch; }
    CCtrlBtnMac* BrowseButton() const { return m_browse; }
    CCtrlComboBox* FitList() const { return m_fit; }

protected:
    // Puts the owner's values into the controls.
    virtual void LoadValues() = 0;
    // The user changed a value: the owner stores the controls.
    virtual void OnValuesChanged() = 0;

    void resizeEvent(QResizeEvent* event) override;

private:
    void OnColourChoice();
    void OnPictureChoice();
    void OnBrowse();
    void OnSwatch();

    CCtrlBtnMacRadio* m_colourChoice;
    CCtrlBtnMacRadio* m_pictureChoice;
    CCtrlEdit* m_path;
    CCtrlBtnMac* m_swatch;
    CCtrlBtnMac* m_browse;
    CCtrlComboBox* m_fit;
};
