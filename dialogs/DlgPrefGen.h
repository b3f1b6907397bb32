#pragma once
// The General page of the preferences: picture format, TV-safe area, picture background
// colour, default durations and the random-transition setting.
//
// Values read from the settings that lie outside their ranges (a hand-edited profile) are
// shown as the defaults, so that saving writes valid values.
#include "dialogs/DlgPref.h"

#include <array>

class CCtrlBtnMac;
class CCtrlBtnMacRadio;
class CCtrlCheckBoxMac;
class CCtrlEditInteger;
class CCtrlLabel;

class CDlgPrefGen : public CDlgPrefPage {
    Q_OBJECT
public:
    enum Id {
        kIdWide43 = 4096,
        kIdWide169 = 4097,
        kIdTvSafe = 4098,
        kIdTvSafeFit = 4099,
        kIdBkColor = 4100,
        kIdPicDelay = 4101,
        kIdEffDelay = 4102,
        kIdAudioFade = 4103,
        kIdRndEffConf = 4104,
    };

    explicit CDlgPrefGen(QWidget* parent = nullptr);

    void Save() override;
    void SetDefaults() override;

    CCtrlBtnMacRadio* GetRadio43() const { return m_radio43; }
    CCtrlBtnMacRadio* GetRadio169() const { return m_radio169; }
    CCtrlEditInteger* GetTvSafeEdit() const { return m_tvSafe; }
    CCtrlCheckBoxMac* GetTvSafeFitCheck() const { return m_tvSafeFit; }
    CCtrlBtnMac* GetColorButton() const { return m_bkColor; }
    CCtrlEditInteger* GetPicDelayEdit() const { return m_picDelay; }
    CCtrlEditInteger* GetEffDelayEdit() const { return m_effDelay; }
    CCtrlEditInteger* GetAudioFadeEdit() const { return m_audioFade; }
    CCtrlCheckBoxMac* GetRndEffCheck() const { return m_rndEff; }

protected:
    // Places the controls.
    virtual void Layout();
    void resizeEvent(QResizeEvent* event) override;
    // Places the rows from the background colour down, the colour's label at top.
    void LayoutFromBackground(int top);

    std::array<CCtrlLabel*, 12> m_labels{};
    CCtrlBtnMacRadio* m_radio43;
    CCtrlBtnMacRadio* m_radio169;
    CCtrlEditInteger* m_tvSafe;
    CCtrlCheckBoxMac* m_tvSafeFit;
    CCtrlBtnMac* m_bkColor;
    CCtrlEditInteger* m_picDelay;
    CCtrlEditInteger* m_effDelay;
    CCtrlEditInteger* m_audioFade;
    CCtrlCheckBoxMac* m_rndEff;

private:
    void Load(int aspect, int tvSafe, int fit, unsigned color, int picDelay, int effDelay, float fade, int rndEff);
    // Puts back the last accepted value of a field whose text is out of range.
    void CheckField(int controlId);

    int m_lastTvSafe = 90;
    int m_lastPicDelay = 2;
    int m_lastEffDelay = 2;
    int m_lastFade = 4;
    // The fade as loaded: written back unchanged while the field still shows its whole
    // seconds, so that a fraction survives an OK.
    float m_loadedFade = 4.0f;
};
