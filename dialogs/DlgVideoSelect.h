#pragma once
// Asks which of several video files to use: the names in the order given, OK takes the
// selected one (and does nothing without a selection), Cancel leaves the choice empty.
#include "core/DialogServices.h"

#include <QDialog>
#include <QStringList>

class CCtrlBtnMac;
class CCtrlLabel;
class QListWidget;

class CDlgVideoSelect : public QDialog, public IVideoSelectResult {
    Q_OBJECT
public:
    static constexpr int kIdPrompt = 4550;
    static constexpr int kIdList = 4551;

    explicit CDlgVideoSelect(QWidget* parent = nullptr);
    ~CDlgVideoSelect() override;

    // Appends names to offer; call before running the dialog.
    void AddNames(const QStringList& names);
    QString GetSelectedFile() const override { return m_chosen; }

    QListWidget* GetList() const { return m_list; }
    CCtrlBtnMac* GetOkButton() const { return m_ok; }
    CCtrlBtnMac* GetCancelButton() const { return m_cancel; }

public slots:
    void accept() override;

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void Layout();

    CCtrlLabel* m_prompt;
    QListWidget* m_list;
    CCtrlBtnMac* m_ok;
    CCtrlBtnMac* m_cancel;
    QStringList m_names;
    QString m_chosen;
    bool m_filled = false;
};
