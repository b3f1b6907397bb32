#pragma once
// The question box that the user may silence: a question (two buttons) or a notice (one
// button) with a "don't ask again" box below the text. The choice is kept as an integer key
// of section "Settings": a key that reads 0 skips the box and answers with consent.
//
// The key is written when the box closes with its tick set by the first button (for a
// notice: by any close). A tick with the second button does not silence the question, so a
// refusal is never remembered as consent.
#include <QDialog>
#include <QString>

class CCtrlBtnMac;
class CCtrlCheckBoxMac;
class CCtrlLabel;
class QLabel;

class CDlgYesNo : public QDialog {
    Q_OBJECT
public:
    static constexpr int kIdFirst = 1;
    static constexpr int kIdSecond = 2;
    static constexpr int kIdCheck = 4096;
    // Results.
    static constexpr int kSkipped = 1;
    static constexpr int kFirstButton = 6;
    static constexpr int kSecondButton = 2;

    explicit CDlgYesNo(QWidget* parent = nullptr);
    ~CDlgYesNo() override;

    // 1 at once when the key is given and reads 0; else shows the box (check-box text: the
    // default when empty; title: the default when empty) and returns 6 for the first button,
    // 2 for the second button or closing.
    int Ask(const QString& key, const QString& text, const QString& checkText = QString(),
            const QString& title = QString(), bool twoButtons = true);
    // Shows the box with these texts as they stand (no key check); the box's result.
    int Show(const QString& key, const QString& text, const QString& checkText, const QString& title,
             bool twoButtons);

    // State of the check box when the first button was pressed.
    int GetChecked() const { return m_checked; }

    CCtrlBtnMac* GetFirstButton() const { return m_first; }
    CCtrlBtnMac* GetSecondButton() const { return m_second; }
    CCtrlCheckBoxMac* GetCheckBox() const { return m_check; }
    CCtrlLabel* GetTextLabel() const { return m_label; }
    QLabel* GetIcon() const { return m_icon; }

public slots:
    void accept() override;
    void reject() override;

private:
    void Layout();
    void Remember();

    QString m_key;
    QString m_text;
    QString m_checkText;
    int m_checked = 0;
    bool m_twoButtons = true;
    QString m_title;
    CCtrlBtnMac* m_first;
    CCtrlBtnMac* m_second;
    CCtrlCheckBoxMac* m_check;
    QLabel* m_icon;
    CCtrlLabel* m_label;
};
