#pragma once
// The Output page of the preferences: the burn driver, the disc's volume label, the
// user's output folder and the web video format. Moving the output folder moves the
// current project's output folder with it when the project still used the old one.
#include "core/BurnInfo.h"
#include "dialogs/DlgPref.h"

#include <array>

class CBurnMgr;
class CCtrlBtnMac;
class CCtrlBtnMacRadio;
class CCtrlComboBox;
class CCtrlEditAlphanumeric;
class CCtrlLabel;
class QLineEdit;

class CDlgPrefBurn : public CDlgPrefPage {
    Q_OBJECT
public:
    enum Id {
        kIdVolLabel = 4096,
        kIdDriver = 4097,
        kIdFolder = 4098,
        kIdBrowse = 4099,
        kIdMpegOnlyOff = 4105,
        kIdMpegOnlyOn = 4106,
    };
    static constexpr int kVolLabelLength = CBurnInfo::kVolumeLabelLength;

    // The drivers listed are those of the process's burn-driver list unless another is given
    // (not owned; it must outlive the page).
    explicit CDlgPrefBurn(QWidget* parent = nullptr, CBurnMgr* drivers = nullptr);

    void Save() override;
    void SetDefaults() override;

    CCtrlComboBox* GetDriverList() const { return m_driver; }
    CCtrlEditAlphanumeric* GetVolLabelEdit() const { return m_volLabel; }
    QLineEdit* GetFolderEdit() const { return m_folder; }
    CCtrlBtnMac* GetBrowseButton() const { return m_browse; }
    // The web video format: the best installed, or always MPEG ("UseMpegOnly").
    CCtrlBtnMacRadio* GetMpegOnlyOff() const { return m_mpegOff; }
    CCtrlBtnMacRadio* GetMpegOnlyOn() const { return m_mpegOn; }

    // The folder picker, starting at the shown folder; a chosen folder is shown.
    void OnBrowse();

    // The characters the volume label refuses.
    static QString ForbiddenLabelCharacters();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void Load(const QString& driver, const QString& label, const QString& folder, bool mpegOnly);

    std::array<CCtrlLabel*, 4> m_labels{};
    CCtrlComboBox* m_driver;
    CCtrlEditAlphanumeric* m_volLabel;
    QLineEdit* m_folder;
    CCtrlBtnMac* m_browse;
    CCtrlBtnMacRadio* m_mpegOff;
    CCtrlBtnMacRadio* m_mpegOn;
    QString m_lastLabel;
    CBurnMgr& m_drivers;
};
