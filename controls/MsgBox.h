#pragma once
// Message boxes with the program's own buttons: a white box whose push buttons are
// CCtrlBtnMac. Text, caption, icon, button set, keyboard handling and result are those of
// the standard box.
//
// The box may be shown from any thread. A call from a thread other than the GUI
// thread is carried to the GUI thread and waits there for the answer; the GUI thread must
// therefore never wait on a thread that may show a box. A call on the GUI thread runs the
// box's modal loop directly.
#include <QMessageBox>
#include <QString>

#include <memory>
#include <vector>

class CCtrlBtnMac;
class QWidget;

// Type flags.
enum MsgBoxType : unsigned {
    MB_OK = 0x0,
    MB_OKCANCEL = 0x1,
    MB_ABORTRETRYIGNORE = 0x2,
    MB_YESNOCANCEL = 0x3,
    MB_YESNO = 0x4,
    MB_RETRYCANCEL = 0x5,
    MB_ICONERROR = 0x10,
    MB_ICONQUESTION = 0x20,
    MB_ICONWARNING = 0x30,
    MB_ICONINFORMATION = 0x40,
    MB_DEFBUTTON2 = 0x100,
    MB_DEFBUTTON3 = 0x200,
};

// Results.
enum MsgBoxResult : int {
    IDOK = 1,
    IDCANCEL = 2,
    IDABORT = 3,
    IDRETRY = 4,
    IDIGNORE = 5,
    IDYES = 6,
    IDNO = 7,
};

// The box of one call, shown modally.
class CCtrlMsgBox : public QMessageBox {
    Q_OBJECT
public:
    CCtrlMsgBox(QWidget* owner, const QString& text, const QString& caption, unsigned type);
    ~CCtrlMsgBox() override;

    // Runs the modal loop; the pressed button's result.
    int Run();
    // The result that Escape (or closing the window) gives, 0 when the box ignores it.
    int EscapeResult() const { return m_escapeResult; }
    // The restyled buttons in layout order of creation.
    const std::vector<CCtrlBtnMac*>& Buttons() const { return m_buttons; }
    // The button that Enter presses unless another has the focus.
    CCtrlBtnMac* DefaultButton() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void AddButton(StandardButton standard, int result, bool isDefault);

    std::vector<CCtrlBtnMac*> m_buttons; // owned by the box as child widgets
    int m_escapeResult = 0;
    int m_defaultResult = 0;
};

// The box with the given owner (may be null), text, caption and type; returns the pressed
// button's result, 0 when no box could be shown.
int MsgBox(QWidget* owner, const QString& text, const QString& caption, unsigned type);

// Makes the box the program's message box (AfxMsgBox of the model): the program's title as
// caption, the active window as owner; the help context id is unused. The program calls it at
// start-up.
void RegisterMsgBoxService();
