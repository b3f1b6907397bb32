/*
 * Makes Enter work in a dialog through an event filter installed on the dialog itself.
 * SetDefaultButton finds the filter among the dialog's children, or creates it, and gives it the
 * button; key presses the filter then sees go to PressDefaultButton, which picks the button and
 * clicks it. A key that was taken stops there, so the dialog's own key handling does not get it.
 */
#include "controls/DefaultButton.h"

#include "controls/OwnerDrawButton.h"

#include <QKeyEvent>
#include <QPointer>

namespace {

// Watches the keys that reach the dialog; owned by the dialog.
class CDefaultButtonKeys final : public QObject {
public:
    explicit CDefaultButtonKeys(QWidget& dialog)
        : QObject(&dialog)
        , m_dialog(dialog)
    {
        dialog.installEventFilter(this);
    }

    void SetButton(CCtrlBtnMac* button) { m_button = button; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != &m_dialog || event->type() != QEvent::KeyPress)
            return false;
        if (!PressDefaultButton(static_cast<const QKeyEvent&>(*event), m_dialog, m_button))
            return false;
        event->accept();
        return true;
    }

private:
    QWidget& m_dialog;
    // Turns null by itself when the button is deleted before the dialog, so a later Enter finds no
    // default button instead of a dangling pointer.
    QPointer<CCtrlBtnMac> m_button;
};

} // namespace

bool PressDefaultButton(const QKeyEvent& event, const QWidget& dialog, CCtrlBtnMac* defaultButton)
{
    const bool enter = event.key() == Qt::Key_Return || event.key() == Qt::Key_Enter;
    // The keypad's Enter carries KeypadModifier, so that bit is masked out first; Ctrl+Enter still
    // has a modifier left and is not taken.
    const Qt::KeyboardModifiers modifiers = event.modifiers() & ~Qt::KeypadModifier;
    if (!enter || modifiers != Qt::NoModifier)
        return false;
    auto usable = [](const CCtrlBtnMac* button) { return button && button->isVisible() && button->isEnabled(); };
    auto* focused = qobject_cast<CCtrlBtnMac*>(dialog.focusWidget());
    if (usable(focused) && focused->GetKind() == CCtrlBtnMac::KindPush)
        focused->click();
    else if (usable(defaultButton))
        defaultButton->click();
    // Also reached when neither button could be clicked: with a disabled default button, Enter
    // does nothing but is still taken.
    return true;
}

void SetDefaultButton(QWidget& dialog, CCtrlBtnMac* defaultButton)
{
    CDefaultButtonKeys* keys = nullptr;
    // The class declares no Q_OBJECT, hence dynamic_cast. Reusing the filter found keeps one per
    // dialog.
    for (QObject* child : dialog.children())
        if ((keys = dynamic_cast<CDefaultButtonKeys*>(child)))
            break;
    if (!keys)
        keys = new CDefaultButtonKeys(dialog);
    keys->SetButton(defaultButton);
}
