#pragma once
// The preferences dialog: a tab panel of pages with OK, Cancel and Defaults. Each page
// reads its settings when it is made and holds them in its controls; OK has every page of
// the panel save in tab order (each page tells the open document what changed), Defaults
// puts the current page's defaults into its controls, and Cancel writes nothing.
//
// The pages are General, Video and Output; Edit > Preferences opens the dialog at General,
// the web bar's menu at Video.
#include <QDialog>
#include <QString>
#include <QWidget>

class CCtrlBtnMac;
class CCtrlTabPanel;

// View-update hints the pages send the open document.
inline constexpr int kHintPrefSlides = 8451;     // slides drawn anew (the logo changed)
inline constexpr int kHintPrefSettings = 8453;   // settings changed
inline constexpr int kHintPrefBurnDriver = 8455; // burn driver changed

// Sends the hint to every view of the current document; nothing without one.
void SendPrefHint(int hint);

class CDlgPrefPage : public QWidget {
    Q_OBJECT
public:
    CDlgPrefPage(const QString& title, QWidget* parent = nullptr);

    QString GetTitle() const { return m_title; }
    // Writes the page's settings and tells the open document.
    virtual void Save() {}
    // Puts the page's defaults into its controls (nothing is written).
    virtual void SetDefaults() {}

private:
    QString m_title;
};

class CDlgPref : public QDialog {
    Q_OBJECT
public:
    static constexpr int kIdDefaults = 8192;
    enum Page { kPageGeneral = 0, kPageVideo = 1, kPageOutput = 2 };

    // The three pages, showing the start page first.
    explicit CDlgPref(QWidget* parent = nullptr, int startPage = kPageGeneral);
    ~CDlgPref() override;

    CCtrlTabPanel* GetTabPanel() const { return m_panel; }
    // The page of a tab, or null.
    CDlgPrefPage* GetPage(int tab) const;
    int GetPageCount() const;
    CCtrlBtnMac* GetOkButton() const { return m_ok; }
    CCtrlBtnMac* GetCancelButton() const { return m_cancel; }
    CCtrlBtnMac* GetDefaultsButton() const { return m_defaults; }

public slots:
    // Every page saves, in tab order, then the dialog ends with OK.
    void accept() override;
    // The current tab's page takes its defaults.
    void OnDefaults();

private:
    // Inserts the page as the next tab.
    void AddPage(CDlgPrefPage* page);

    CCtrlTabPanel* m_panel;
    CCtrlBtnMac* m_ok;
    CCtrlBtnMac* m_cancel;
    CCtrlBtnMac* m_defaults;
    int m_startPage;
};
