/*
 * Builds, runs and answers modal message boxes whose buttons are the program's own. A call goes
 * through MsgBox(), which moves it to the GUI thread when needed, constructs a box there and runs
 * it. The constructor translates the type bits into icon, button set, default and Escape result;
 * afterwards each button carries its result as its control id, which is how the default is found
 * and the answer is read. An Escape result of 0 marks a box that can be left only through one of
 * its buttons.
 */
#include "controls/MsgBox.h"

#include "controls/DefaultButton.h"
#include "controls/OwnerDrawButton.h"
#include "util/AppContext.h"
#include "util/MsgBoxService.h"
#include "util/UiText.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QPalette>
#include <QPushButton>
#include <QShowEvent>
#include <QThread>

namespace {

constexpr unsigned kAppTitleText = 0xE000;

QMessageBox::Icon IconOf(unsigned type)
{
    // The icon sits in bits 4 to 7; a value not listed shows no icon.
    switch (type & 0xF0) {
    case MB_ICONERROR: return QMessageBox::Critical;
    case MB_ICONQUESTION: return QMessageBox::Question;
    case MB_ICONWARNING: return QMessageBox::Warning;
    case MB_ICONINFORMATION: return QMessageBox::Information;
    default: return QMessageBox::NoIcon;
    }
}

int ShowOnThisThread(QWidget* owner, const QString& text, const QString& caption, unsigned type)
{
    CCtrlMsgBox box(owner, text, caption, type);
    return box.Run();
}

// The application's box: the program's title as caption, the active window as owner.
class CAppMsgBox : public IMsgBoxService {
public:
    int MsgBox(const QString& text, unsigned type, unsigned /*helpId*/) override
    {
        QString caption = LoadUiText(kAppTitleText);
        if (caption.isEmpty())
            caption = QCoreApplication::applicationName();
        QWidget* owner = nullptr;
        // The active window may be asked for on the GUI thread alone, so a call from a worker gets
        // a box without an owner.
        if (QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread())
            owner = QApplication::activeWindow();
        return ::MsgBox(owner, text, caption, type);
    }
};

} // namespace

CCtrlMsgBox::CCtrlMsgBox(QWidget* owner, const QString& text, const QString& caption, unsigned type)
    : QMessageBox(owner)
{
    setText(text);
    setWindowTitle(caption);
    setIcon(IconOf(type));
    // Keeps Qt from reading text that looks like markup as rich text.
    setTextFormat(Qt::PlainText);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    pal.setColor(QPalette::Base, Qt::white);
    setPalette(pal);
    setAutoFillBackground(true);

    const unsigned def = (type & 0xF00) == MB_DEFBUTTON2 ? 1 : (type & 0xF00) == MB_DEFBUTTON3 ? 2 : 0;
    struct Entry {
        StandardButton button;
        int result;
    };
    std::vector<Entry> set;
    // m_escapeResult must be settled before the buttons are added, because AddButton() compares
    // against it. Yes/No and Abort/Retry/Ignore leave it at 0.
    switch (type & 0xF) {
    case MB_OKCANCEL: set = {{Ok, IDOK}, {Cancel, IDCANCEL}}; m_escapeResult = IDCANCEL; break;
    case MB_ABORTRETRYIGNORE: set = {{Abort, IDABORT}, {Retry, IDRETRY}, {Ignore, IDIGNORE}}; break;
    case MB_YESNOCANCEL: set = {{Yes, IDYES}, {No, IDNO}, {Cancel, IDCANCEL}}; m_escapeResult = IDCANCEL; break;
    case MB_YESNO: set = {{Yes, IDYES}, {No, IDNO}}; break;
    case MB_RETRYCANCEL: set = {{Retry, IDRETRY}, {Cancel, IDCANCEL}}; m_escapeResult = IDCANCEL; break;
    default: set = {{Ok, IDOK}}; m_escapeResult = IDOK; break;
    }
    // The default index is held to the last button: MB_DEFBUTTON3 with OK and Cancel selects
    // Cancel.
    for (std::size_t i = 0; i < set.size(); ++i)
        AddButton(set[i].button, set[i].result, i == std::min<std::size_t>(def, set.size() - 1));
}

CCtrlMsgBox::~CCtrlMsgBox() = default;

void CCtrlMsgBox::AddButton(StandardButton standard, int result, bool isDefault)
{
    // Take the standard button's text and role, then put our own button in its place.
    QPushButton* plain = addButton(standard);
    const QString caption = plain->text();
    // The role can be read only while the button still belongs to the box. removeButton() does not
    // delete it, hence the delete below.
    const ButtonRole role = buttonRole(plain);
    removeButton(plain);
    delete plain;

    auto* button = new CCtrlBtnMac(caption);
    button->SetDlgCtrlID(result);
    button->SetOwnBackground(false);
    addButton(button, role);
    if (isDefault)
        m_defaultResult = result;
    // Tells QMessageBox which button stands for Escape and for closing the window.
    if (result == m_escapeResult)
        setEscapeButton(button);
    m_buttons.push_back(button);
}

CCtrlBtnMac* CCtrlMsgBox::DefaultButton() const
{
    // Compares results rather than positions; gives null when no button has the default result.
    for (CCtrlBtnMac* b : m_buttons)
        if (b->GetDlgCtrlID() == m_defaultResult)
            return b;
    return nullptr;
}

void CCtrlMsgBox::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        if (m_escapeResult == 0) {
            event->accept(); // the standard box ignores Escape without a Cancel or single OK
            return;
        }
    } else if (PressDefaultButton(*event, *this, DefaultButton())) {
        return;
    }
    QMessageBox::keyPressEvent(event);
}

void CCtrlMsgBox::closeEvent(QCloseEvent* event)
{
    // Refuses to close a box without an Escape result until a button was clicked.
    if (m_escapeResult == 0 && !clickedButton()) {
        event->ignore();
        return;
    }
    QMessageBox::closeEvent(event);
}

void CCtrlMsgBox::showEvent(QShowEvent* event)
{
    QMessageBox::showEvent(event);
    // Comes after the base class has handled the event, so a focus it sets does not win.
    if (CCtrlBtnMac* button = DefaultButton())
        button->setFocus(Qt::OtherFocusReason);
}

int CCtrlMsgBox::Run()
{
    GetAppContext().RunModalPaused(*this);
    auto* pressed = qobject_cast<CCtrlBtnMac*>(clickedButton());
    if (pressed)
        return pressed->GetDlgCtrlID();
    // Reached when the box ended without one of our buttons being clicked.
    return m_escapeResult;
}

int MsgBox(QWidget* owner, const QString& text, const QString& caption, unsigned type)
{
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    // The cast also fails for an application object without a GUI, in which case no box can be
    // shown.
    if (!app)
        return 0;
    // The direct call is required here: a blocking queued call to one's own thread would deadlock.
    if (QThread::currentThread() == app->thread())
        return ShowOnThisThread(owner, text, caption, type);
    // A worker never touches widgets: the box runs on the GUI thread while it waits.
    int result = 0;
    // Capturing locals by reference works because this thread stays blocked until the box has been
    // answered.
    QMetaObject::invokeMethod(
        app, [&] { result = ShowOnThisThread(owner, text, caption, type); }, Qt::BlockingQueuedConnection);
    return result;
}

void RegisterMsgBoxService()
{
    SetMsgBoxService(std::make_unique<CAppMsgBox>());
}
