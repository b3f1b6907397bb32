#pragma once
// The selection list: the user picks one item of a list (single choice) or ticks any number
// of items of a check list, with a select-all box. The caller adds the items, runs the dialog
// and walks the chosen items; Cancel leaves the chosen flags as they were.
#include "core/DialogServices.h"

#include <QDialog>

class CCtrlBtnMac;
class CCtrlCheckBoxMac;
class CCtrlLabel;
class QListWidget;

class CDlgSelectSet : public QDialog, public CSelectSetBase {
    Q_OBJECT
public:
    static constexpr int kIdPrompt = 4096;
    static constexpr int kIdList = 4097;
    static constexpr int kIdSelectAll = 4098;

    CDlgSelectSet(const QString& title, const QString& prompt, QWidget* parent, bool singleChoice);
    ~CDlgSelectSet() override;

    // Builds the controls from the items (once) and runs the dialog; kIdOk or kIdCancel.
    int DoModal() override;

    // Builds the controls from the items; DoModal does it when the caller has not.
    void Create();

    QListWidget* GetList() const { return m_list; }
    CCtrlCheckBoxMac* GetSelectAll() const { return m_selectAll; }
    CCtrlBtnMac* GetOkButton() const { return m_ok; }
    CCtrlBtnMac* GetCancelButton() const { return m_cancel; }

public slots:
    void accept() override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void OnSelectAll();
    void Layout();

    CCtrlLabel* m_prompt = nullptr;
    QListWidget* m_list = nullptr;
    CCtrlCheckBoxMac* m_selectAll = nullptr;
    CCtrlBtnMac* m_ok = nullptr;
    CCtrlBtnMac* m_cancel = nullptr;
};
