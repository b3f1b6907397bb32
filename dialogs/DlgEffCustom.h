#pragma once
// The settings of one effect, built at run time from its setting records: a row per record
// with a label and a radio group (a choice among options) or a number list (an integer in a
// range), and the buttons Default, Random and OK. OK writes the shown values into the
// records; Cancel gives the records back exactly as they were when the dialog opened.
#include "Effects/EffectSetting.h"

#include <QDialog>

#include <vector>

class CCtrlBtnMac;
class CCtrlBtnMacRadio;
class CCtrlComboBox;
class CCtrlLabel;
class QSpinBox;

class CDlgEffCustom : public QDialog {
    Q_OBJECT
public:
    static constexpr int kIdOk = 1;
    static constexpr int kIdDefault = 5665;
    static constexpr int kIdRandom = 5666;
    static constexpr int kIdNote = 5667;
    static constexpr unsigned kTextTitle = 10184;
    static constexpr unsigned kTextDefault = 10187;
    static constexpr unsigned kTextOk = 10217;
    static constexpr unsigned kTextRandom = 10229;
    // Ranges with more values than this get a number box instead of a list.
    static constexpr int kMaxListEntries = 1000;
    static constexpr int kMinWidth = 380;

    explicit CDlgEffCustom(QWidget* parent = nullptr);
    ~CDlgEffCustom() override;

    // The caller's records (not owned), set before running.
    void SetSettings(CEffectSetting* records, int count);
    // A note shown above the buttons (null text: none).
    void SetNote(const QString& note) { m_note = note; }

    // Builds the controls; false when there are no records.
    bool Create();
    // Builds and runs the dialog; 1 on OK, 0 otherwise (also when there are no records).
    int DoModal();

    // The controls of a record (tests): its radios, else its list or number box.
    const std::vector<CCtrlBtnMacRadio*>& Radios(int record) const { return m_rows.at(std::size_t(record)).radios; }
    CCtrlComboBox* List(int record) const { return m_rows.at(std::size_t(record)).list; }
    QSpinBox* NumberBox(int record) const { return m_rows.at(std::size_t(record)).number; }
    CCtrlLabel* Label(int record) const { return m_rows.at(std::size_t(record)).label; }
    CCtrlBtnMac* OkButton() const { return m_ok; }
    CCtrlBtnMac* DefaultButton() const { return m_default; }
    CCtrlBtnMac* RandomButton() const { return m_random; }
    CCtrlLabel* NoteLabel() const { return m_noteLabel; }
    int ColumnX() const { return m_column; }

public slots:
    void accept() override;
    void reject() override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Row {
        CCtrlLabel* label = nullptr;
        std::vector<CCtrlBtnMacRadio*> radios;
        CCtrlComboBox* list = nullptr;
        QSpinBox* number = nullptr;
        int labelWidth = 0;
        std::vector<int> radioWidths;
    };
    void OnDefault();
    void OnRandom();
    // The records' values into the controls.
    void ShowValues();
    void Layout();
    // The note label's height at the dialog's width: its text's, one line at least.
    int NoteHeight(int dialogWidth) const;

    CEffectSetting* m_records = nullptr;
    int m_count = 0;
    std::vector<std::int32_t> m_original; // the values as they came, for Cancel
    std::vector<Row> m_rows;
    CCtrlBtnMac* m_ok = nullptr;
    CCtrlBtnMac* m_default = nullptr;
    CCtrlBtnMac* m_random = nullptr;
    CCtrlLabel* m_noteLabel = nullptr;
    QString m_note;
    int m_column = 0;
};
