#pragma once
// The external encoder's job templates: one template file for each disc kind and TV
// system, edited in memory and written, all six, on OK. Cancel writes nothing.
#include <QDialog>
#include <QString>

#include <array>

class CCtrlBtnMac;
class CCtrlComboBox;
class CCtrlLabel;
class QLineEdit;

class CDlgTMpgEnc : public QDialog {
    Q_OBJECT
public:
    static constexpr int kKindCount = 6;
    enum Id { kIdBrowse = 4120, kIdClear = 4121, kIdKind = 4122 };

    explicit CDlgTMpgEnc(QWidget* parent = nullptr);
    ~CDlgTMpgEnc() override;

    // The settings key of a kind (0 VCD NTSC ... 5 DVD PAL).
    static QString KindKey(int kind);
    // The kind that opens selected for a disc type and TV system; -1 for none.
    static int KindFor(int discType, int pal);

    CCtrlComboBox* GetKindList() const { return m_kinds; }
    QLineEdit* GetPathEdit() const { return m_path; }
    QString GetPath(int kind) const { return m_paths[std::size_t(kind)]; }

    // Asks for a template file; an existing file becomes the selected kind's path.
    void OnBrowse();
    // Empties the selected kind's path.
    void OnClear();

public slots:
    // Writes the six paths, then ends with OK.
    void accept() override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void ShowSelected();

    CCtrlLabel* m_header;
    CCtrlComboBox* m_kinds;
    CCtrlLabel* m_caption;
    QLineEdit* m_path;
    CCtrlBtnMac* m_ok;
    CCtrlBtnMac* m_cancel;
    CCtrlBtnMac* m_browse;
    CCtrlBtnMac* m_clear;
    std::array<QString, kKindCount> m_paths;
};
