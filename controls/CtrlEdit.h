#pragma once
// The validating edit family: a single-line edit whose every way of taking text (typing,
// Delete and Backspace, paste, cut, clear, SetWindowText) runs through an input rule, so
// the field never keeps text the rule rejects. The rules are the nested Behavior classes
// (CtrlEditMasked.h, CtrlEditNumeric.h, CtrlEditTime.h, CtrlEditDate.h,
// CtrlEditMultiMasked.h); a plain CCtrlEdit has none and filters nothing.
//
// Keys reach the rules as a key-down (every key, as its virtual-key number) followed by a
// character (keys that type one, plus Backspace 8, Tab 9, Enter 13, Escape 27 and the edit
// commands: 1 select all, 3 copy, 0x16 paste, 0x18 cut, 0x1A undo). Inside a dialog, Tab,
// Enter and Escape characters belong to the dialog unless the edit wants all keys.
//
// The owner learns of Enter and of focus loss through EditNotify (message 1095: code 0
// focus lost, 13 Enter; the control id), emitted before the text is reformatted.
//
// setText(), paste(), cut() and clear() of QLineEdit bypass the rule: call SetWindowText,
// Paste, Cut and Clear instead.
#include <QDateTime>
#include <QLineEdit>

#include <functional>

class QMenu;

namespace editkeys {
// Virtual-key numbers the rules and the list cell editor speak.
enum : int {
    Back = 0x08,
    Tab = 0x09,
    Return = 0x0D,
    Escape = 0x1B,
    Space = 0x20,
    Prior = 0x21,
    Next = 0x22,
    End = 0x23,
    Home = 0x24,
    Left = 0x25,
    Up = 0x26,
    Right = 0x27,
    Down = 0x28,
    Insert = 0x2D,
    Delete = 0x2E,
};
// The virtual-key number of a Qt key (0 when it has none); the Qt key of a number.
int FromQtKey(int qtKey);
int ToQtKey(int vk);
} // namespace editkeys

class CCtrlEdit : public QLineEdit {
    Q_OBJECT
public:
    class Behavior;
    class AlphanumericBehavior;
    class MaskedBehavior;
    class NumericBehavior;
    class DateBehavior;
    class TimeBehavior;
    class DateTimeBehavior;

    static constexpr unsigned kNotifyMessage = 1095; // WM_USER+71
    enum NotifyCode { NotifyKillFocus = 0, NotifyEnter = 13 };

    explicit CCtrlEdit(QWidget* parent = nullptr);
    ~CCtrlEdit() override;

    void SetDlgCtrlID(int id) { m_id = id; }
    int GetDlgCtrlID() const { return m_id; }

    // Text through the rule: the requested text is set, then replaced by the valid text
    // when they differ. The caret goes to the start, as after any text set from code.
    void SetWindowText(const QString& text);
    QString GetWindowText() const { return text(); }

    // Selection as start and end (start <= end); the caret stands at the end given last
    // to SetSel. SetSel(s, -1) selects to the end of the text.
    void GetSel(int& start, int& end) const;
    void SetSel(int start, int end);
    // Replaces the selection (inserts at the caret when there is none).
    void ReplaceSel(const QString& text);

    // Colours: an invalid colour leaves the standard look.
    void SetTextColor(const QColor& colour);
    void SetBackgroundColor(const QColor& colour);

    // Replaces the window text by the valid text when they differ.
    virtual void Refresh();
    // The text as the rule accepts it; the window text for a plain edit.
    virtual QString GetValidText();
    // Veto on every character a rule puts into the text; true for all here.
    virtual bool AcceptChar(QChar c);

    // The edit commands, routed as their messages are.
    void Cut();
    void Paste();
    void Clear();

    // A key-down handed to this edit at once (no character follows).
    void SendKeyDown(int vk);
    // A key press (key-down and its character) queued to this edit.
    void PostKey(int vk, QChar character = QChar());

    // The warning sound and the application message box with the warning icon.
    virtual void MessageBeep();
    virtual void ShowMessage(const QString& text);

    // The local date and time the rules fill in for today and now.
    virtual QDateTime CurrentDateTime() const;

    // Emits EditNotify(code, id).
    void NotifyOwner(int code);

    // Whether Tab, Enter and Escape characters reach the edit inside a dialog.
    void SetWantAllKeys(bool want) { m_wantAllKeys = want; }

signals:
    void EditNotify(int code, int controlId);

protected:
    friend class Behavior;

    // The message handlers of the control (see the class table of each control). The base
    // gives each message its default processing, and the focus loss its notification.
    virtual void OnCharMessage(QChar c);
    virtual void OnKeyDownMessage(int vk);
    virtual void OnKillFocusMessage();
    virtual void OnPasteMessage();

    // Default processing of the message being handled.
    void DefaultProcessing();
    // The framework's handlers.
    void HandlePaste();
    void HandleCut();
    void HandleClear();
    void HandleKillFocus();

    // Key-down and character of a key event, in that order (for subclasses that take keys
    // before the rule, such as the list cell editor).
    void DispatchKey(QKeyEvent* event);
    bool InDialog() const;
    Qt::KeyboardModifiers CurrentModifiers() const { return m_msg.modifiers; }

    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool event(QEvent* event) override;

private:
    enum class Msg { None, KeyDown, Char, KillFocus, Paste };
    struct Current {
        Msg kind = Msg::None;
        int vk = 0;
        QChar ch;
        Qt::KeyboardModifiers modifiers;
        QKeyEvent* keyEvent = nullptr;
        QFocusEvent* focusEvent = nullptr;
    };
    class Scope;

    void RouteChar(QChar c, QKeyEvent* original);
    void RouteKeyDown(int vk, QKeyEvent* original);
    void DefaultKeyDown();
    void DefaultChar();
    void DefaultPaste();
    QMenu* BuildContextMenu();

    Current m_msg;
    int m_id = 0;
    bool m_wantAllKeys = false;
    bool m_pasteFromSelection = false;
    int m_setTextDepth = 0;
};

// The rule base. A rule works on one edit, given at construction; the control carrying the
// rule is that edit.
class CCtrlEdit::Behavior {
public:
    // Focus-loss reactions (bits 0-7 of the flags).
    static constexpr unsigned BeepIfInvalid = 0x01;
    static constexpr unsigned BeepIfEmpty = 0x02;
    static constexpr unsigned FixIfInvalid = 0x04;
    static constexpr unsigned FixIfEmpty = 0x08;
    static constexpr unsigned RefocusIfInvalid = 0x10;
    static constexpr unsigned RefocusIfEmpty = 0x20;
    static constexpr unsigned MessageIfInvalid = 0x40;
    static constexpr unsigned MessageIfEmpty = 0x80;
    static constexpr unsigned ReactionMask = 0xFF;

    explicit Behavior(CCtrlEdit* edit) : m_edit(edit) {}
    virtual ~Behavior() = default;
    Behavior(const Behavior&) = delete;
    Behavior& operator=(const Behavior&) = delete;

    // new = (old & ~remove) | add; false when unchanged, else stores and refreshes.
    virtual bool ModifyFlags(unsigned add, unsigned remove);
    unsigned GetFlags() const { return m_flags; }

    virtual QString GetValidText() = 0;
    virtual void OnChar(QChar c) = 0;
    virtual void OnKeyDown(int vk);
    virtual void OnKillFocus();
    virtual void OnPaste();
    virtual void Default();
    virtual void Refresh();
    virtual bool AcceptChar(QChar c);

    CCtrlEdit* Edit() const { return m_edit; }

protected:
    // For the rules that share a virtual base: they set the edit themselves, so that
    // classes derived from their controls need not name the base.
    Behavior() = default;

    // Overwrites the character at the caret, or at the given position (keepTail: a
    // selection reaching the end of the text is replaced as a whole instead).
    void Overwrite(const QString& text, bool keepTail = false, int at = -1);
    // Delete is accepted only when it removes a tail of the text.
    bool IsTailDelete() const;
    // Backspace before the end only moves the caret left; true when it was handled so.
    bool BackspaceMovesLeft();
    // Replaces the text from start to end and puts the selection back as it was.
    void ReplaceKeepingSelection(int start, int end, const QString& text);
    // Refilters the text for a repair; an empty text becomes a blank first, which the
    // rule's filter turns into its default.
    void RefilterForRepair();
    // The common start of typing: a read-only edit ignores the character, and a character
    // that is not printable moves the caret (Backspace before the end) or gets the default
    // processing. True when nothing is left for the rule to do.
    bool HandleControlChar(QChar c);
    // The focus-loss reactions in their order: beep, repair, message, refocus. Validity is
    // asked only for a text that is not empty.
    void React(bool empty, const std::function<bool()>& isValid, const std::function<void()>& repairEmpty,
               const std::function<void()>& repairInvalid, const std::function<void()>& message);
    // The edit's text, selection and length.
    QString Text() const { return m_edit->text(); }
    void Sel(int& s, int& e) const { m_edit->GetSel(s, e); }

    CCtrlEdit* m_edit = nullptr;
    unsigned m_flags = 0;
};

// Character classes the rules share (ASCII digits; printable as the C library's isprint
// extended to all of Unicode).
namespace editchars {
inline bool IsDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}
inline bool IsPrint(QChar c)
{
    return c.unicode() >= 0x20 && c.unicode() != 0x7F && c.isPrint();
}
// The number at the start of at most n characters from a position, as the C library's
// atoi reads it (leading blanks skipped; 0 when no digit follows).
int FieldValue(const QString& text, int position, int n);
} // namespace editchars

namespace editlocale {
// A locale's date or time format without its quoted literal parts.
QString Unquoted(const QString& format);
} // namespace editlocale
