#pragma once
// The Video page of the preferences: the audio format of disc output, the colours of menu
// highlights and subtitles, a logo picture stamped on the video for 4:3 and for 16:9 output
// with its corner, and the built-in or the external encoder with its job templates.
//
// Values read from the settings outside their ranges (a hand-edited profile) are shown as
// the defaults, so that saving writes valid values.
#include "dialogs/DlgPref.h"

#include <array>

class CCtrlBtnMac;
class CCtrlBtnMacRadio;
class CCtrlComboBox;
class CCtrlLabel;
class QLineEdit;

class CDlgPrefVid : public CDlgPrefPage {
    Q_OBJECT
public:
    enum Id {
        kIdAudioMp2 = 4096,
        kIdAudioPcm = 4097,
        kIdColorKind = 4098,
        kIdColor = 4099,
        kIdLogoKind = 4100,
        kIdCorner = 4101,
        kIdLogoPath = 4102,
        kIdLogoBrowse = 4103,
        kIdLogoClear = 4104,
        kIdBuiltIn = 4105,
        kIdExternal = 4106,
        kIdEncoderPath = 4107,
        kIdEncoderBrowse = 4108,
        kIdEncoderSettings = 4109,
    };
    enum LogoKind { kLogoStandard = 0, kLogoWide = 1 };

    struct Values {
        int audioMp2 = 1;
        std::array<unsigned, 4> colors{0x1212D4, 0x24E624, 0xFFFFFF, 0};
        std::array<QString, 2> logoPaths;
        std::array<int, 2> logoCorners{0, 0};
        int encoder = 0;
    };

    explicit CDlgPrefVid(QWidget* parent = nullptr);

    void Save() override;
    void SetDefaults() override;

    // The values the settings hold, out-of-range ones replaced by their defaults.
    static Values ReadValues();

    CCtrlBtnMacRadio* GetAudioPcm() const { return m_audioPcm; }
    CCtrlBtnMacRadio* GetAudioMp2() const { return m_audioMp2; }
    CCtrlComboBox* GetColorKindList() const { return m_colorKind; }
    CCtrlBtnMac* GetColorButton() const { return m_color; }
    CCtrlComboBox* GetLogoKindList() const { return m_logoKind; }
    CCtrlComboBox* GetCornerList() const { return m_corner; }
    QLineEdit* GetLogoPathEdit() const { return m_logoPath; }
    CCtrlBtnMacRadio* GetBuiltInRadio() const { return m_builtIn; }
    CCtrlBtnMacRadio* GetExternalRadio() const { return m_external; }
    QLineEdit* GetEncoderPathEdit() const { return m_encoderPath; }

    // The commands of the page's controls.
    void OnColorKindChanged();
    void OnLogoKindChanged();
    void OnCornerChanged();
    void OnLogoBrowse();
    void OnLogoClear();
    void OnBuiltIn();
    void OnExternal();
    void OnEncoderBrowse();
    void OnEncoderSettings();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void Load(const Values& values);

    std::array<CCtrlLabel*, 5> m_labels{};
    CCtrlBtnMacRadio* m_audioPcm;
    CCtrlBtnMacRadio* m_audioMp2;
    CCtrlComboBox* m_colorKind;
    CCtrlBtnMac* m_color;
    CCtrlComboBox* m_logoKind;
    CCtrlComboBox* m_corner;
    CCtrlBtnMac* m_logoBrowse;
    CCtrlBtnMac* m_logoClear;
    QLineEdit* m_logoPath;
    CCtrlBtnMacRadio* m_builtIn;
    CCtrlBtnMacRadio* m_external;
    QLineEdit* m_encoderPath;
    CCtrlBtnMac* m_encoderBrowse;
    CCtrlBtnMac* m_encoderSettings;
    std::array<QString, 2> m_logoPaths;
    std::array<int, 2> m_logoCorners{0, 0};
};
