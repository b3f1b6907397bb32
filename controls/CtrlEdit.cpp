/*
 * Turns keys, committed input-method text, focus loss and edit commands into messages, each
 * recorded in m_msg while a virtual handler runs. A handler or a rule calls DefaultProcessing for
 * the ordinary line-edit effect, which is chosen from m_msg and not from arguments. Pasted text,
 * text set from code and text after undo or redo is compared with GetValidText and replaced when
 * it differs. The Behavior methods at the end give rules their shared editing steps, built on
 * SetSel and ReplaceSel, and their reactions to focus loss.
 */
#include "controls/CtrlEdit.h"

#include "controls/MsgBox.h"
#include "util/MsgBoxService.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDialog>
#include <QFocusEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QRegularExpression>
#include <QTimer>

#include <algorithm>
#include <memory>

namespace editkeys {

namespace {
struct KeyPair {
    int qt;
    int vk;
};
// Order matters for the reverse lookup, which returns the first match: 9 gives Key_Tab rather than
// Key_Backtab, and 13 gives Key_Return rather than Key_Enter.
constexpr KeyPair kKeys[] = {
    {Qt::Key_Backspace, Back}, {Qt::Key_Tab, Tab},       {Qt::Key_Backtab, Tab},   {Qt::Key_Return, Return},
    {Qt::Key_Enter, Return},   {Qt::Key_Escape, Escape}, {Qt::Key_Space, Space},   {Qt::Key_PageUp, Prior},
    {Qt::Key_PageDown, Next},  {Qt::Key_End, End},       {Qt::Key_Home, Home},     {Qt::Key_Left, Left},
    {Qt::Key_Up, Up},          {Qt::Key_Right, Right},   {Qt::Key_Down, Down},     {Qt::Key_Insert, Insert},
    {Qt::Key_Delete, Delete},
};
} // namespace

int FromQtKey(int qtKey)
{
    for (const KeyPair& k : kKeys)
        if (k.qt == qtKey)
            return k.vk;
    if ((qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) || (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z))
        return qtKey; // digits and letters share their numbers
    // Zero still lets a key through when it types text; DispatchKey drops it only when the text is
    // empty too.
    return 0;
}

int ToQtKey(int vk)
{
    for (const KeyPair& k : kKeys)
        if (k.vk == vk)
            return k.qt;
    if ((vk >= 0x30 && vk <= 0x39) || (vk >= 0x41 && vk <= 0x5A))
        return vk;
    return Qt::Key_unknown;
}

} // namespace editkeys

namespace {

// These are the codes of Ctrl with a letter, counted from A as 1, so V is 0x16. DefaultChar
// switches on the same numbers written as literals, so both places must change together.
constexpr QChar kSelectAll(0x01);
constexpr QChar kCopy(0x03);
constexpr QChar kPaste(0x16);
constexpr QChar kCut(0x18);
constexpr QChar kRedo(0x19);
constexpr QChar kUndo(0x1A);

// The character an edit command key sends, or a null character.
QChar CommandChar(QKeyEvent* e)
{
    // matches() follows the platform's own bindings, so a second shortcut for the same command
    // yields the same character.
    if (e->matches(QKeySequence::Paste))
        return kPaste;
    if (e->matches(QKeySequence::Cut))
        return kCut;
    if (e->matches(QKeySequence::Copy))
        return kCopy;
    if (e->matches(QKeySequence::Undo))
        return kUndo;
    if (e->matches(QKeySequence::Redo))
        return kRedo;
    if (e->matches(QKeySequence::SelectAll))
        return kSelectAll;
    return QChar();
}

} // namespace

namespace editchars {

// In "12:45", position 3 with n 2 stops at 5 and gives 45; in " 7:30", position 0 with n 2 skips
// the blank and gives 7. A position past the end gives 0. Nothing checks for overflow, but up to
// nine digits fit.
int FieldValue(const QString& text, int position, int n)
{
    const int end = std::min<int>(static_cast<int>(text.size()), position + n);
    int i = std::max(0, position);
    while (i < end && text.at(i) == QLatin1Char(' '))
        ++i;
    int value = 0;
    for (; i < end && IsDigit(text.at(i)); ++i)
        value = value * 10 + (text.at(i).unicode() - '0');
    return value;
}

} // namespace editchars

namespace editlocale {

QString Unquoted(const QString& format)
{
    QString plain;
    bool quoted = false;
    // Quote marks are dropped and only toggle the state, so "d 'de' MMMM" becomes "d  MMMM" with
    // both blanks kept. A doubled quote toggles twice and leaves nothing, and an unclosed one
    // drops the rest.
    for (QChar c : format) {
        if (c == QLatin1Char('\''))
            quoted = !quoted;
        else if (!quoted)
            plain += c;
    }
    return plain;
}

} // namespace editlocale

// Keeps the message being handled for DefaultProcessing, restoring the outer one after a
// nested message (a key sent from inside a handler).
class CCtrlEdit::Scope {
public:
    // The old message must be copied before the new one overwrites it. The event pointers inside
    // are borrowed, so a Scope must not outlive the handler call it surrounds.
    Scope(CCtrlEdit& edit, const Current& now) : m_edit(edit), m_saved(edit.m_msg) { edit.m_msg = now; }
    ~Scope() { m_edit.m_msg = m_saved; }
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

private:
    CCtrlEdit& m_edit;
    Current m_saved;
};

CCtrlEdit::CCtrlEdit(QWidget* parent) : QLineEdit(parent)
{
    // A drop would insert text through QLineEdit itself, past the message handlers.
    setAcceptDrops(false);
    setDragEnabled(false);
}

CCtrlEdit::~CCtrlEdit() = default;

void CCtrlEdit::SetWindowText(const QString& requested)
{
    // A rule whose valid text is not stable would recurse without end; three levels are
    // more than any rule needs (the date rule sets today's date from inside its filter).
    if (m_setTextDepth > 3)
        return;
    // Nested calls enter with the counter at 0 to 3; the next one returns with the text left as it
    // stands.
    ++m_setTextDepth;
    setText(requested);
    setCursorPosition(0);
    // GetValidText works on the window text, so the requested text has to be set first. If a rule
    // pads "5" to "05", the nested call sets "05", finds it unchanged by the rule and ends the
    // recursion.
    const QString valid = GetValidText();
    if (valid != requested)
        SetWindowText(valid);
    --m_setTextDepth;
}

// Without a selection both values are the caret position, so callers test for a selection with
// start < end. Which end the caret was on is not reported.
void CCtrlEdit::GetSel(int& start, int& end) const
{
    if (hasSelectedText()) {
        start = selectionStart();
        end = selectionEnd();
    } else {
        start = end = cursorPosition();
    }
}

void CCtrlEdit::SetSel(int start, int end)
{
    const int length = static_cast<int>(text().size());
    if (end < 0)
        end = length;
    // A negative start means no selection at all: the caret goes to the end position.
    if (start < 0) {
        setCursorPosition(std::min(end, length));
        return;
    }
    // Clamping lets callers ask for one character at the end of the text: with length 4, SetSel(4,
    // 5) becomes a plain caret at 4.
    start = std::clamp(start, 0, length);
    end = std::clamp(end, 0, length);
    // A start beyond the end gives a negative length, which selects backwards: SetSel(5, 2)
    // selects 2 to 5 with the caret at 2.
    if (start == end)
        setCursorPosition(end);
    else
        setSelection(start, end - start);
}

void CCtrlEdit::ReplaceSel(const QString& replacement)
{
    // insert() deletes the selected text first and can be undone, while the setText() in
    // SetWindowText clears the undo history.
    insert(replacement);
}

void CCtrlEdit::SetTextColor(const QColor& colour)
{
    QPalette pal = palette();
    // An invalid colour takes the application's palette entry again, which undoes an earlier
    // colour. No colour group is named, so the disabled state changes as well.
    pal.setColor(QPalette::Text, colour.isValid() ? colour : QApplication::palette(this).color(QPalette::Text));
    setPalette(pal);
}

void CCtrlEdit::SetBackgroundColor(const QColor& colour)
{
    QPalette pal = palette();
    pal.setColor(QPalette::Base, colour.isValid() ? colour : QApplication::palette(this).color(QPalette::Base));
    setPalette(pal);
}

void CCtrlEdit::Refresh()
{
    // Text that is already valid is left alone, which keeps the caret and selection; SetWindowText
    // would move the caret to the start.
    const QString valid = GetValidText();
    if (valid != text())
        SetWindowText(valid);
}

QString CCtrlEdit::GetValidText()
{
    return text();
}

bool CCtrlEdit::AcceptChar(QChar)
{
    return true;
}

void CCtrlEdit::Cut()
{
    HandleCut();
}

void CCtrlEdit::Paste()
{
    // The message must be recorded before the handler runs, because an override may call
    // DefaultProcessing, which does nothing while the kind is None.
    Current now;
    now.kind = Msg::Paste;
    Scope scope(*this, now);
    OnPasteMessage();
}

void CCtrlEdit::Clear()
{
    HandleClear();
}

void CCtrlEdit::SendKeyDown(int vk)
{
    // The event can live on the stack because the handler runs before this returns. DispatchKey is
    // not involved, so no character follows.
    QKeyEvent event(QEvent::KeyPress, editkeys::ToQtKey(vk), Qt::NoModifier);
    RouteKeyDown(vk, &event);
}

void CCtrlEdit::PostKey(int vk, QChar character)
{
    const QString text = character.isNull() ? QString() : QString(character);
    // Qt deletes a posted event after delivery, so it must come from the heap. It arrives through
    // keyPressEvent, where Backspace, Enter, Escape and Tab get their character from the key even
    // when the text is empty.
    QCoreApplication::postEvent(this, new QKeyEvent(QEvent::KeyPress, editkeys::ToQtKey(vk), Qt::NoModifier, text));
}

void CCtrlEdit::MessageBeep()
{
    QApplication::beep();
}

void CCtrlEdit::ShowMessage(const QString& message)
{
    AfxMsgBox(message, MB_ICONWARNING, 0);
}

QDateTime CCtrlEdit::CurrentDateTime() const
{
    return QDateTime::currentDateTime();
}

void CCtrlEdit::NotifyOwner(int code)
{
    emit EditNotify(code, m_id);
}

void CCtrlEdit::OnCharMessage(QChar)
{
    DefaultProcessing();
}

void CCtrlEdit::OnKeyDownMessage(int)
{
    DefaultProcessing();
}

void CCtrlEdit::OnKillFocusMessage()
{
    HandleKillFocus();
}

void CCtrlEdit::OnPasteMessage()
{
    HandlePaste();
}

void CCtrlEdit::DefaultProcessing()
{
    // Works on the innermost recorded message. Outside a routed message the kind is None and the
    // call has no effect.
    switch (m_msg.kind) {
    case Msg::KeyDown: DefaultKeyDown(); break;
    case Msg::Char: DefaultChar(); break;
    case Msg::KillFocus:
        if (m_msg.focusEvent)
            QLineEdit::focusOutEvent(m_msg.focusEvent);
        break;
    case Msg::Paste: DefaultPaste(); break;
    case Msg::None: break;
    }
}

void CCtrlEdit::DefaultKeyDown()
{
    using namespace editkeys;
    const int vk = m_msg.vk;
    switch (vk) {
    // The base class handler is called directly here; going through the virtual keyPressEvent
    // would dispatch the key again and recurse.
    case Left:
    case Right:
    case Home:
    case End: {
        // Caret movement keeps Shift (extend) and Control (by word).
        QKeyEvent move(QEvent::KeyPress, ToQtKey(vk), m_msg.modifiers & (Qt::ShiftModifier | Qt::ControlModifier));
        QLineEdit::keyPressEvent(&move);
        break;
    }
    // Modifiers are dropped, so Delete with Control removes the selection or one character, not a
    // word.
    case Delete:
        if (!isReadOnly()) {
            QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
            QLineEdit::keyPressEvent(&del);
        }
        break;
    // Backspace and typing keys change nothing at key-down. Their text change comes with the
    // character that follows, so it happens once.
    default: break;
    }
}

void CCtrlEdit::DefaultChar()
{
    const QChar c = m_msg.ch;
    if (editchars::IsPrint(c)) {
        if (!isReadOnly())
            insert(QString(c));
        return;
    }
    switch (c.unicode()) {
    case editkeys::Back:
        if (!isReadOnly())
            backspace();
        break;
    case editkeys::Tab:
    case editkeys::Return:
    case editkeys::Escape:
        // Nothing to do in the text; the key goes on to the window that wants it.
        if (m_msg.keyEvent)
            QLineEdit::keyPressEvent(m_msg.keyEvent);
        break;
    case 0x03: copy(); break;
    // The paste is recorded over the character message, so the paste handler's default processing
    // pastes instead of handling 0x16 again.
    case 0x16: {
        Current now;
        now.kind = Msg::Paste;
        Scope scope(*this, now);
        OnPasteMessage();
        break;
    }
    case 0x18: HandleCut(); break;
    // An earlier state may hold text the rule does not accept, so the text is filtered again after
    // the step.
    case 0x1A:
    case 0x19:
        if (!isReadOnly()) {
            if (c == kUndo)
                undo();
            else
                redo();
            Refresh();
        }
        break;
    case 0x01: selectAll(); break;
    default: break;
    }
}

void CCtrlEdit::DefaultPaste()
{
    if (isReadOnly())
        return;
    const QClipboard::Mode mode = m_pasteFromSelection ? QClipboard::Selection : QClipboard::Clipboard;
    QString clip = QApplication::clipboard()->text(mode);
    // A single-line edit takes the first line.
    const auto lineEnd = clip.indexOf(QRegularExpression(QStringLiteral("[\r\n]")));
    // A clipboard of "12\r\n34" pastes "12"; one that starts with a line break pastes nothing.
    if (lineEnd >= 0)
        clip.truncate(lineEnd);
    // An empty clip still replaces a selection, which deletes it; with no selection there is
    // nothing to do.
    if (!clip.isEmpty() || hasSelectedText())
        insert(clip);
}

void CCtrlEdit::HandlePaste()
{
    int s = 0;
    int e = 0;
    // The selection is read before the paste moves it. If the rule changes the pasted text, the
    // caret would be left at the start, so the old selection is put back, clamped to the new
    // length. Accepted text leaves the caret after the pasted part.
    GetSel(s, e);
    Current now;
    now.kind = Msg::Paste;
    {
        Scope scope(*this, now);
        DefaultPaste();
    }
    const QString valid = GetValidText();
    if (valid != text()) {
        SetWindowText(valid);
        SetSel(s, e);
    }
}

void CCtrlEdit::HandleCut()
{
    int s = 0;
    int e = 0;
    GetSel(s, e);
    // copy() needs the selection that ReplaceSel removes, so it comes first. Without a selection
    // the clipboard keeps its content.
    if (s < e && !isReadOnly()) {
        copy();
        ReplaceSel(QString());
    }
}

void CCtrlEdit::HandleClear()
{
    int s = 0;
    int e = 0;
    GetSel(s, e);
    // Sent as a Delete key-down so that the key handler can refuse it. The selection test matters
    // because Delete with only a caret would remove the next character.
    if (s < e)
        SendKeyDown(editkeys::Delete);
}

void CCtrlEdit::HandleKillFocus()
{
    // QLineEdit finishes its own focus handling before the owner is told.
    DefaultProcessing();
    NotifyOwner(NotifyKillFocus);
}

bool CCtrlEdit::InDialog() const
{
    return qobject_cast<const QDialog*>(window()) != nullptr;
}

void CCtrlEdit::RouteChar(QChar c, QKeyEvent* original)
{
    Current now;
    now.kind = Msg::Char;
    now.ch = c;
    // Menu commands and input-method text come without a key event; they carry no key number or
    // modifiers, and DefaultChar then has no event to forward.
    now.vk = original ? editkeys::FromQtKey(original->key()) : 0;
    now.modifiers = original ? original->modifiers() : Qt::NoModifier;
    now.keyEvent = original;
    Scope scope(*this, now);
    OnCharMessage(c);
}

void CCtrlEdit::RouteKeyDown(int vk, QKeyEvent* original)
{
    Current now;
    now.kind = Msg::KeyDown;
    now.vk = vk;
    now.modifiers = original ? original->modifiers() : Qt::NoModifier;
    now.keyEvent = original;
    Scope scope(*this, now);
    OnKeyDownMessage(vk);
}

void CCtrlEdit::DispatchKey(QKeyEvent* event)
{
    event->accept();
    // Edit commands are tested first and send only their character: Ctrl+V yields 0x16 with no
    // key-down before it.
    const QChar command = CommandChar(event);
    if (!command.isNull()) {
        RouteChar(command, event);
        return;
    }
    const int vk = editkeys::FromQtKey(event->key());
    const QString typed = event->text();
    // A semicolon has no key number but types text, so it goes on as key-down 0 followed by its
    // character.
    if (vk == 0 && typed.isEmpty()) {
        event->ignore(); // function keys and shortcuts belong to the window
        return;
    }
    RouteKeyDown(vk, event);

    QChar special;
    switch (event->key()) {
    case Qt::Key_Backspace: special = QChar(editkeys::Back); break;
    case Qt::Key_Return:
    case Qt::Key_Enter: special = QChar(editkeys::Return); break;
    case Qt::Key_Escape: special = QChar(editkeys::Escape); break;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: special = QChar(editkeys::Tab); break;
    default: break;
    }
    if (!special.isNull()) {
        // By now the key-down has already been delivered; only the character is withheld.
        // Backspace is excepted because it edits the text.
        if (special != QChar(editkeys::Back) && InDialog() && !m_wantAllKeys) {
            QLineEdit::keyPressEvent(event); // the dialog takes Enter, Escape and Tab
            return;
        }
        RouteChar(special, event);
        return;
    }
    const Qt::KeyboardModifiers mods = event->modifiers();
    // AltGr can arrive as Control plus Alt, so Alt counts as a shortcut only without Control;
    // otherwise characters typed with AltGr would be lost.
    const bool altOnly = (mods & Qt::AltModifier) && !(mods & Qt::ControlModifier);
    if (altOnly || (mods & Qt::MetaModifier)) {
        event->ignore(); // menu mnemonics and window shortcuts
        return;
    }
    // Control codes, such as the 0x7F that Delete can carry, fail the print test, so those keys
    // end with their key-down.
    for (QChar c : typed)
        if (editchars::IsPrint(c))
            RouteChar(c, event);
}

void CCtrlEdit::keyPressEvent(QKeyEvent* event)
{
    // Sent here and not in DispatchKey, so a subclass that calls DispatchKey directly does not
    // notify the owner of Enter.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        NotifyOwner(NotifyEnter);
    DispatchKey(event);
}

void CCtrlEdit::focusOutEvent(QFocusEvent* event)
{
    // No kill-focus message is routed in this case, so neither the rule's reactions nor the
    // owner's notification run.
    if (event->reason() == Qt::PopupFocusReason) {
        QLineEdit::focusOutEvent(event); // the context menu opened; the field keeps its turn
        return;
    }
    Current now;
    now.kind = Msg::KillFocus;
    now.focusEvent = event;
    Scope scope(*this, now);
    OnKillFocusMessage();
}

void CCtrlEdit::inputMethodEvent(QInputMethodEvent* event)
{
    const QString commit = event->commitString();
    if (commit.isEmpty()) {
        QLineEdit::inputMethodEvent(event);
        return;
    }
    // The composing text stays Qt's; committed characters are typed through the rule.
    QInputMethodEvent preedit(event->preeditString(), event->attributes());
    // This copy carries no commit string, so QLineEdit updates the composition without inserting
    // the committed text itself. Each printable character is then routed singly.
    QLineEdit::inputMethodEvent(&preedit);
    for (QChar c : commit)
        if (editchars::IsPrint(c))
            RouteChar(c, nullptr);
}

QMenu* CCtrlEdit::BuildContextMenu()
{
    // The edit is the menu's parent, but the caller is expected to delete the menu after use, or
    // one would pile up per opening.
    auto* menu = new QMenu(this);
    // The "QLineEdit" context picks up Qt's own translations. Text after the tab is only shown as
    // the shortcut; it does not register one.
    auto label = [](const char* text, QKeySequence::StandardKey key) {
        QString s = QCoreApplication::translate("QLineEdit", text);
        const QString shortcut = QKeySequence(key).toString(QKeySequence::NativeText);
        if (!shortcut.isEmpty())
            s += QLatin1Char('\t') + shortcut;
        return s;
    };
    const bool writable = !isReadOnly();
    const bool selected = hasSelectedText();
    // Sending the command character takes the same path as the keyboard, including the refilter
    // after the undo.
    QAction* a = menu->addAction(label("&Undo", QKeySequence::Undo), this, [this] { RouteChar(kUndo, nullptr); });
    a->setEnabled(writable && isUndoAvailable());
    a = menu->addAction(label("&Redo", QKeySequence::Redo), this, [this] { RouteChar(kRedo, nullptr); });
    a->setEnabled(writable && isRedoAvailable());
    menu->addSeparator();
    a = menu->addAction(label("Cu&t", QKeySequence::Cut), this, [this] { Cut(); });
    // Cut and Copy are offered only in normal echo mode, so hidden text such as a password cannot
    // reach the clipboard from the menu.
    a->setEnabled(writable && selected && echoMode() == Normal);
    a = menu->addAction(label("&Copy", QKeySequence::Copy), this, [this] { copy(); });
    a->setEnabled(selected && echoMode() == Normal);
    a = menu->addAction(label("&Paste", QKeySequence::Paste), this, [this] { Paste(); });
    // The clipboard may have no data object, so the pointer is tested before its text is asked
    // for.
    const QMimeData* clip = QApplication::clipboard()->mimeData();
    a->setEnabled(writable && clip && clip->hasText() && !clip->text().isEmpty());
    a = menu->addAction(QCoreApplication::translate("QLineEdit", "Delete"), this, [this] { Clear(); });
    a->setEnabled(writable && selected);
    menu->addSeparator();
    a = menu->addAction(label("Select All", QKeySequence::SelectAll), this, [this] { selectAll(); });
    a->setEnabled(!text().isEmpty() && selectedText() != text());
    return menu;
}

void CCtrlEdit::contextMenuEvent(QContextMenuEvent* event)
{
    std::unique_ptr<QMenu> menu(BuildContextMenu());
    // exec() returns once the menu has closed, so the menu can be deleted at the end of this
    // method.
    menu->exec(event->globalPos());
}

void CCtrlEdit::mousePressEvent(QMouseEvent* event)
{
    // The press is swallowed here because the whole middle-button paste happens on release.
    if (event->button() == Qt::MiddleButton) {
        event->accept();
        return;
    }
    QLineEdit::mousePressEvent(event);
}

void CCtrlEdit::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::MiddleButton) {
        // The desktop's selection paste, through the rule like any paste.
        if (QApplication::clipboard()->supportsSelection() && !isReadOnly()) {
            // Dropping the selection and moving the caret to the click come first, so the paste
            // inserts there and replaces nothing.
            deselect();
            setCursorPosition(cursorPositionAt(event->position().toPoint()));
            // DefaultPaste reads this flag to choose the clipboard. Paste() runs to its end before
            // returning, so the flag covers just this one paste.
            m_pasteFromSelection = true;
            Paste();
            m_pasteFromSelection = false;
        }
        event->accept();
        return;
    }
    QLineEdit::mouseReleaseEvent(event);
}

bool CCtrlEdit::event(QEvent* event)
{
    // QWidget::event would use Tab to move the focus before keyPressEvent saw it, so the key is
    // taken out here.
    if (m_wantAllKeys && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
            keyPressEvent(key);
            return true;
        }
    }
    // Accepting the override makes Qt deliver the key as an ordinary press instead of triggering a
    // matching shortcut.
    if (m_wantAllKeys && event->type() == QEvent::ShortcutOverride) {
        auto* key = static_cast<QKeyEvent*>(event);
        switch (key->key()) {
        case Qt::Key_Escape:
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Tab:
        case Qt::Key_Backtab: event->accept(); return true;
        default: break;
        }
    }
    return QLineEdit::event(event);
}

// --- Behavior ---

bool CCtrlEdit::Behavior::ModifyFlags(unsigned add, unsigned remove)
{
    // With flags 0x05, adding 0x10 and removing 0x01 gives 0x14. A bit in both arguments ends up
    // set. The new value is stored before Refresh so that the filter works with it.
    const unsigned flags = (m_flags & ~remove) | add;
    if (flags == m_flags)
        return false;
    m_flags = flags;
    Refresh();
    return true;
}

void CCtrlEdit::Behavior::OnKeyDown(int)
{
    Default();
}

void CCtrlEdit::Behavior::OnKillFocus()
{
    Default();
    m_edit->NotifyOwner(NotifyKillFocus);
}

void CCtrlEdit::Behavior::OnPaste()
{
    // HandlePaste calls DefaultPaste and not the virtual paste handler, so a control that forwards
    // its paste message here does not loop.
    m_edit->HandlePaste();
}

void CCtrlEdit::Behavior::Default()
{
    m_edit->DefaultProcessing();
}

void CCtrlEdit::Behavior::Refresh()
{
    m_edit->Refresh();
}

bool CCtrlEdit::Behavior::AcceptChar(QChar c)
{
    return m_edit->AcceptChar(c);
}

void CCtrlEdit::Behavior::Overwrite(const QString& replacement, bool keepTail, int at)
{
    int s = 0;
    int e = 0;
    Sel(s, e);
    const int length = static_cast<int>(Text().size());
    // In "12:45" with the caret at 1, "3" replaces the 2 and gives "13:45"; at the end of the text
    // it is appended. With keepTail and 2 to 5 selected, the whole tail goes, giving "123", and
    // the position argument is not used.
    if (!(keepTail && s < e && e == length)) {
        if (at >= 0)
            s = at;
        m_edit->SetSel(s, s + 1);
    }
    m_edit->ReplaceSel(replacement);
}

void CCtrlEdit::Behavior::ReplaceKeepingSelection(int start, int end, const QString& text)
{
    int s = 0;
    int e = 0;
    Sel(s, e);
    m_edit->SetSel(start, end);
    m_edit->ReplaceSel(text);
    // The old numbers are restored even if the length changed: replacing 0 to 1 of "9:30" by "10"
    // with the caret at 1 leaves it at 1 in "10:30".
    m_edit->SetSel(s, e);
}

void CCtrlEdit::Behavior::RefilterForRepair()
{
    if (Text().isEmpty())
        m_edit->SetWindowText(QStringLiteral(" "));
    else
        Refresh();
}

bool CCtrlEdit::Behavior::HandleControlChar(QChar c)
{
    if (m_edit->isReadOnly())
        return true;
    if (editchars::IsPrint(c))
        return false;
    // This test comes before Default, so the default Backspace deletes only when the caret is at
    // the end of the text.
    if (c == QChar(editkeys::Back) && BackspaceMovesLeft())
        return true;
    // The edit's veto covers control characters too; a refused one still counts as handled.
    if (AcceptChar(c))
        Default();
    return true;
}

bool CCtrlEdit::Behavior::IsTailDelete() const
{
    int s = 0;
    int e = 0;
    Sel(s, e);
    const int length = static_cast<int>(Text().size());
    if (s < e)
        return e == length;
    // In "abc" a caret at 2 passes, since Delete removes the last character; 1 would leave a gap
    // and 3 has nothing to delete. Empty text compares 0 with -1 and fails.
    return s == length - 1;
}

bool CCtrlEdit::Behavior::BackspaceMovesLeft()
{
    int s = 0;
    int e = 0;
    Sel(s, e);
    if (s >= static_cast<int>(Text().size()))
        return false;
    // Left goes through the key-down handler, so a rule can treat it as its own caret move. The
    // Backspace message is restored when it returns.
    m_edit->SendKeyDown(editkeys::Left);
    return true;
}

void CCtrlEdit::Behavior::React(bool empty, const std::function<bool()>& isValid,
                                const std::function<void()>& repairEmpty, const std::function<void()>& repairInvalid,
                                const std::function<void()>& message)
{
    unsigned beep = 0;
    unsigned fix = 0;
    unsigned show = 0;
    unsigned refocus = 0;
    if (empty) {
        beep = BeepIfEmpty;
        fix = FixIfEmpty;
        show = MessageIfEmpty;
        refocus = RefocusIfEmpty;
    } else if (!isValid()) {
        beep = BeepIfInvalid;
        fix = FixIfInvalid;
        show = MessageIfInvalid;
        refocus = RefocusIfInvalid;
    } else {
        return;
    }
    if (m_flags & beep)
        m_edit->MessageBeep();
    // The repair runs before the message, so the message appears over the corrected text.
    if (m_flags & fix)
        (empty ? repairEmpty : repairInvalid)();
    // A message needs its refocus bit as well: for an empty text, 0x80 alone shows nothing, while
    // 0xA0 shows it and takes the focus back.
    if ((m_flags & show) && (m_flags & refocus))
        message();
    // The edit is the timer's context object, so the call is dropped if the edit is destroyed
    // first.
    if (m_flags & refocus) {
        // The focus is still moving away; take it back once that has finished.
        QTimer::singleShot(0, m_edit, [edit = m_edit] { edit->setFocus(Qt::OtherFocusReason); });
    }
}
