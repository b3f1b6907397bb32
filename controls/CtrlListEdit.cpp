/*
 * Edits the text of one list cell in place and reports the result. A finishing key goes through
 * FinishWith, which moves the focus to the list; that focus loss, like any other, leads to
 * EndEdit, which emits EndLabelEdit if the ending is to be reported and then closes the editor.
 */
#include "controls/CtrlListEdit.h"

#include "controls/ListCtrl.h"

#include <QKeyEvent>
#include <QPointer>

bool CCtrlListEdit::s_ending = false;

CCtrlListEdit::CCtrlListEdit(CListCtrl* list, const QRect& rect, int id, int item, int column, const QString& text,
                             int openingKey)
    : CCtrlEditMultiMasked(list->viewport()), CInPlaceEditor(static_cast<QWidget&>(*this), text), m_list(list),
      m_item(item), m_column(column), m_typedOpen(openingKey != kOpenedOnRequest)
{
    SetDlgCtrlID(id);
    SetWantAllKeys(true);
    setFont(list->font());
    setGeometry(rect);
    SetWindowText(text);
    show();
    setFocus(Qt::OtherFocusReason);
    // Return puts the caret at the end, Back does so and is replayed to delete the last character,
    // Tab and the keys from Space to Down just select everything.
    switch (openingKey) {
    case kOpenedOnRequest:
    case editkeys::Return: SetSel(static_cast<int>(this->text().size()), -1); break;
    case editkeys::Back:
        SetSel(static_cast<int>(this->text().size()), -1);
        PostKey(editkeys::Back, QChar(editkeys::Back));
        break;
    default:
        SetSel(0, -1);
        if (openingKey == editkeys::Tab || (openingKey >= editkeys::Space && openingKey <= editkeys::Down))
            break;
        // Any other key replaces the text as the first character typed.
        PostKey(openingKey < 0x80 ? openingKey : 0, QChar(openingKey));
        break;
    }
}

void CCtrlListEdit::FinishWith(int key)
{
    // Set before the focus moves, since losing it runs EndEdit, which reads the key.
    m_endKey = key;
    m_list->setFocus(Qt::OtherFocusReason);
    EndEdit(); // when the focus did not move (the window is not active), end all the same
}

void CCtrlListEdit::keyPressEvent(QKeyEvent* event)
{
    const Qt::KeyboardModifiers mods = event->modifiers();
    if ((mods & Qt::AltModifier) && !(mods & Qt::ControlModifier)) {
        event->accept(); // Alt with a key does nothing here
        return;
    }
    CCtrlEditMultiMasked::keyPressEvent(event);
}

void CCtrlListEdit::OnKeyDownMessage(int vk)
{
    switch (vk) {
    case editkeys::Prior:
    case editkeys::Next:
    case editkeys::Left:
    case editkeys::Up:
    case editkeys::Right:
    case editkeys::Down:
        // An editor opened by typing is left with the arrow and page keys; one opened on request
        // needs Ctrl for that.
        if (m_typedOpen || (CurrentModifiers() & Qt::ControlModifier)) {
            FinishWith(vk);
            return;
        }
        break;
    default: break;
    }
    CCtrlEditMultiMasked::OnKeyDownMessage(vk);
}

void CCtrlListEdit::OnCharMessage(QChar c)
{
    switch (c.unicode()) {
    case editkeys::Escape:
        SetWindowText(InitialText());
        FinishWith(editkeys::Escape);
        return;
    case editkeys::Tab:
    case editkeys::Return: FinishWith(c.unicode()); return;
    default: break;
    }
    CCtrlEditMultiMasked::OnCharMessage(c);
    Grow();
}

void CCtrlListEdit::Grow()
{
    const int wanted = fontMetrics().horizontalAdvance(text() + QStringLiteral("  "));
    if (wanted <= width())
        return;
    // With x 104, 120 wanted and a viewport of 200, the editor ends at 200 and is 96 wide.
    const int right = std::min(x() + wanted, m_list->viewport()->width());
    if (right > x() + width()) {
        setGeometry(x(), y(), right - x(), height());
        update();
    }
}

void CCtrlListEdit::OnKillFocusMessage()
{
    CCtrlEditMultiMasked::OnKillFocusMessage();
    EndEdit();
}

void CCtrlListEdit::SetCellMask(const QString& mask, const QString& text)
{
    SetMask(mask);
    SetWindowText(text);
    // Reads the text back as the mask left it, so Escape restores that form.
    SetInitialText(this->text());
}

void CCtrlListEdit::EndEdit()
{
    // The flag is shared by all editors: while one is reporting, no other ending gets through.
    if (s_ending || !TakeEnd())
        return;
    s_ending = true;
    const QString result = text();
    // A slot may delete the editor, so after the signal no member is used until self is checked.
    QPointer<CCtrlListEdit> self(this);
    if (IsReported(m_endKey, result))
        emit EndLabelEdit(m_item, m_column, result, m_endKey);
    s_ending = false;
    if (self)
        CloseWindow();
}
