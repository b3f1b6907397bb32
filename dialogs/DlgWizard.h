#pragma once
// The wizard sheet that every multi-step dialog is built on: pages shown one at a time above
// a row of the program's own Back, Next, Finish and Cancel buttons, with an optional fixed
// size that only ever shrinks the sheet. CDlgWizardPage is the base of its pages: it moves
// data between a page's controls and the object the page edits.
//
// The buttons send their ids to OnCommand (Back 12323, Next 12324, Finish 12325, Cancel 2).
// Escape and closing the window are the Cancel command; Enter presses Finish where it shows,
// else Next. The base ends the sheet with 12325 on Finish and 2 on Cancel; a derived sheet
// overrides OnCommand to handle them itself.
//
// Next and Finish share one place: the wizard-button flags show Finish (and hide Next) when
// they hold kWizFinish, else they show Next.
#include <QDialog>
#include <QRect>
#include <QString>

#include <memory>
#include <vector>

class CCtrlBtnMac;
class CDlgWizard;

class CDlgWizardPage : public QWidget {
    Q_OBJECT
public:
    // Size of the page template every page is built on.
    static constexpr int kTemplateWidth = 760;
    static constexpr int kTemplateHeight = 600;

    explicit CDlgWizardPage(QWidget* parent = nullptr);

    // Shows the edited data in the page's controls.
    virtual void DataToControls() = 0;
    // Takes the controls' values back into the edited data.
    virtual void ControlsToData() = 0;

    // Activation: sets the wizard buttons from the page's place in the sheet (Back unless
    // first, Next unless last, Finish on the last), hides Back and Next in a one-page sheet
    // and keeps the sheet's caption as its title. False refuses the activation.
    virtual bool OnSetActive();
    // Back and Next: 0 moves to the previous / next page, -1 stays on this page.
    virtual int OnWizardBack() { return 0; }
    virtual int OnWizardNext() { return 0; }

    // The sheet the page belongs to; null before it is added.
    CDlgWizard* GetSheet() const { return m_sheet; }
    bool IsInitialised() const { return m_initialised; }

    QSize sizeHint() const override { return QSize(kTemplateWidth, kTemplateHeight); }

protected:
    // Runs once, before the page is first shown: the base shows the data.
    virtual void OnInitDialog() { DataToControls(); }

private:
    friend class CDlgWizard;
    CDlgWizard* m_sheet = nullptr;
    bool m_initialised = false;
};

class CDlgWizard : public QDialog {
    Q_OBJECT
public:
    enum ControlId : int {
        kIdOk = 1,
        kIdCancel = 2,
        kIdApply = 12321,
        kIdBack = 12323,
        kIdNext = 12324,
        kIdFinish = 12325,
    };
    enum WizardButton : unsigned { kWizBack = 1, kWizNext = 2, kWizFinish = 4 };

    static constexpr int kButtonWidth = 80;
    static constexpr int kButtonHeight = 24;
    // Height of the button row below the pages.
    static constexpr int kButtonRowHeight = 48;

    // The sheet titled with the caption, showing the start page first.
    CDlgWizard(const QString& caption, QWidget* parent, int startPage);
    ~CDlgWizard() override;

    // Adds a page; the sheet owns it.
    CDlgWizardPage* AddPage(std::unique_ptr<CDlgWizardPage> page);
    // Takes a page out of the sheet (not the active one); null for another index.
    std::unique_ptr<CDlgWizardPage> RemovePage(int index);
    int GetPageCount() const { return static_cast<int>(m_pages.size()); }
    CDlgWizardPage* GetPage(int index) const;
    // -1 before the sheet is shown.
    int GetActiveIndex() const { return m_active; }
    CDlgWizardPage* GetActivePage() const { return GetPage(m_active); }
    // Shows the page at the index (initialising it the first time) and activates it; false
    // for an index outside the pages or a page that refuses.
    bool SetActivePage(int index);

    // Enables and shows the wizard buttons by kWiz* flags.
    void SetWizardButtons(unsigned flags);
    // A size the sheet shrinks to when it is first shown (0: keep that side). Larger sides
    // leave the sheet's natural size.
    void SetFixedSize(int width, int height);
    // Back, Next, Finish or Cancel; null for any other id.
    CCtrlBtnMac* GetButton(int id) const;
    const QString& GetCaption() const { return m_caption; }
    // Where the pages sit, in client coordinates.
    QRect GetPageRect() const { return m_pageRect; }
    // The size the sheet takes without a fixed size: the largest page and the button row.
    QSize NaturalSize() const;

    void setVisible(bool visible) override;

protected:
    // Runs once, before the sheet is first shown: sizes the sheet and activates the start page.
    virtual void OnInitDialog();
    // The command of a button (or of Escape, closing and Enter).
    virtual void OnCommand(int id);

    void reject() override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void LayoutChildren();
    CCtrlBtnMac* MakeButton(const QString& text, int id);

    QString m_caption;
    int m_startPage;
    int m_active = -1;
    bool m_initialised = false;
    int m_fixedWidth = 0;
    int m_fixedHeight = 0;
    QRect m_pageRect;
    std::vector<CDlgWizardPage*> m_pages; // owned as child widgets
    CCtrlBtnMac* m_back;
    CCtrlBtnMac* m_next;
    CCtrlBtnMac* m_finish;
    CCtrlBtnMac* m_cancel;
};
