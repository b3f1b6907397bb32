/*
 * Filters typed keys and whole texts for two kinds of edit control: one with a length limit and
 * forbidden characters, one held to a mask. In both rules OnChar decides on a single key and
 * GetValidText cleans a complete text, while the setters that change the rule call Refresh to have
 * the shown text filtered again. In the masked rule, text position and mask position are the same
 * index, so typing overwrites and keys that would shift the text are held back. The control
 * classes are widget and rule in one object.
 */
#include "controls/CtrlEditMasked.h"

using editchars::IsPrint;

// --- AlphanumericBehavior ---

CCtrlEdit::AlphanumericBehavior::AlphanumericBehavior(CCtrlEdit* edit, int maxLength, const QString& invalidCharacters)
    : Behavior(edit), m_maxLength(maxLength), m_invalid(invalidCharacters)
{
}

void CCtrlEdit::AlphanumericBehavior::SetInvalidCharacters(const QString& characters)
{
    if (characters == m_invalid)
        return;
    m_invalid = characters;
    Refresh();
}

// The text is cut before the forbidden characters are removed, so these count towards the limit:
// with a limit of 4 and * forbidden, "ab*cd" becomes "ab*c" and then "abc".
QString CCtrlEdit::AlphanumericBehavior::GetValidText()
{
    QString text = Text();
    if (m_maxLength > 0 && text.size() > m_maxLength)
        text.truncate(m_maxLength);
    // Going backwards keeps the indexes still to be visited unchanged when a character is removed.
    for (auto i = text.size(); i-- > 0;)
        if (m_invalid.contains(text.at(i)))
            text.remove(i, 1);
    return text;
}

void CCtrlEdit::AlphanumericBehavior::OnChar(QChar c)
{
    if (m_edit->isReadOnly())
        return;
    if (!m_invalid.isEmpty() && m_invalid.contains(c)) {
        m_edit->MessageBeep();
        return;
    }
    if (m_maxLength > 0 && Text().size() == m_maxLength && IsPrint(c)) {
        // At the limit typing overwrites; the text never grows past it.
        int s = 0;
        int e = 0;
        Sel(s, e);
        // With the caret behind the last character there is nothing to overwrite, so the key is
        // dropped.
        if (s < m_maxLength && AcceptChar(c))
            Overwrite(QString(c));
        return;
    }
    if (AcceptChar(c))
        Default();
}

// --- MaskedBehavior ---

CCtrlEdit::MaskedBehavior::Symbol::Symbol(QChar character, Validator validator, Converter converter)
    : m_char(character), m_validator(std::move(validator)), m_converter(std::move(converter))
{
}

bool CCtrlEdit::MaskedBehavior::Symbol::IsValid(QChar c) const
{
    return !m_validator || m_validator(c);
}

QChar CCtrlEdit::MaskedBehavior::Symbol::Convert(QChar c) const
{
    return m_converter ? m_converter(c) : c;
}

CCtrlEdit::MaskedBehavior::MaskedBehavior(CCtrlEdit* edit, const QString& mask) : Behavior(edit), m_mask(mask)
{
    m_symbols.emplace_back(QLatin1Char('#'), editchars::IsDigit);
}

void CCtrlEdit::MaskedBehavior::SetMask(const QString& mask)
{
    if (mask == m_mask)
        return;
    m_mask = mask;
    Refresh();
}

bool CCtrlEdit::MaskedBehavior::IsSymbolChar(QChar m) const
{
    return FirstSymbol(m) != nullptr;
}

// Null means that the mask character is a literal. The pointer refers into m_symbols and must not
// be kept across a change of that vector.
const CCtrlEdit::MaskedBehavior::Symbol* CCtrlEdit::MaskedBehavior::FirstSymbol(QChar m) const
{
    for (const Symbol& symbol : m_symbols)
        if (symbol.GetChar() == m)
            return &symbol;
    return nullptr;
}

// Keeps the longest beginning of the text that fits the mask: with "##-##", "12-3x" gives "12-3",
// and "123" gives "12" because the 3 stands where the hyphen belongs. No literals are inserted
// here.
QString CCtrlEdit::MaskedBehavior::GetValidText()
{
    const QString text = Text();
    if (m_mask.isEmpty())
        return text;
    QString valid;
    for (qsizetype i = 0; i < text.size() && i < m_mask.size(); ++i) {
        const QChar m = m_mask.at(i);
        const QChar c = text.at(i);
        const Symbol* accepting = nullptr;
        for (const Symbol& symbol : m_symbols)
            if (symbol.GetChar() == m && symbol.IsValid(c)) {
                accepting = &symbol;
                break;
            }
        if (accepting)
            valid += accepting->Convert(c);
        else if (c == m && !IsSymbolChar(m))
            valid += c;
        else
            break; // the text ends at the first character that does not fit
    }
    return valid;
}

// Returns true when the position has settled the key, whether it was typed or refused, and false
// only for a literal that differs from it. The caller makes sure that s lies inside the mask.
bool CCtrlEdit::MaskedBehavior::TypeAt(QChar c, int s)
{
    const QChar m = m_mask.at(s);
    if (const Symbol* symbol = FirstSymbol(m)) {
        if (symbol->IsValid(c) && AcceptChar(c))
            Overwrite(QString(symbol->Convert(c)), true);
        return true;
    }
    if (c == m) {
        if (AcceptChar(c))
            Overwrite(QString(c), true);
        return true;
    }
    return false;
}

void CCtrlEdit::MaskedBehavior::OnChar(QChar c)
{
    if (m_edit->isReadOnly())
        return;
    if (m_mask.isEmpty()) {
        if (AcceptChar(c))
            Default();
        return;
    }
    int s = 0;
    int e = 0;
    Sel(s, e);
    const bool backspace = c == QChar(editkeys::Back);
    // Nothing can be typed behind the end of the mask, but Backspace must still work there.
    if (s >= m_mask.size() && !backspace)
        return;
    if (!IsPrint(c)) {
        if (backspace && BackspaceMovesLeft())
            return;
        if (AcceptChar(c))
            Default();
        return;
    }
    if (TypeAt(c, s))
        return;
    // A literal position and another character: fill in the literals up to the next
    // symbol position that takes the character, then type it there.
    for (const Symbol& symbol : m_symbols) {
        if (!symbol.IsValid(c))
            continue;
        // With the mask "(###) ###" and the caret at 0, typing 5 finds one literal, writes "(" and
        // puts the 5 at position 1. If no symbol fits, the key has no effect.
        qsizetype p = 0;
        while (s + p < m_mask.size() && !IsSymbolChar(m_mask.at(s + p)))
            ++p;
        if (s + p >= m_mask.size() || m_mask.at(s + p) != symbol.GetChar() || !AcceptChar(c))
            continue;
        // The selection covers literals that are already in the text, so they are replaced and not
        // doubled.
        m_edit->SetSel(s, static_cast<int>(s + p));
        m_edit->ReplaceSel(m_mask.mid(s, p));
        TypeAt(c, static_cast<int>(s + p));
        return;
    }
}

void CCtrlEdit::MaskedBehavior::OnKeyDown(int vk)
{
    // Deleting before the end would pull later characters onto the wrong mask positions.
    if (vk == editkeys::Delete && !IsTailDelete())
        return;
    Default();
}

// --- controls ---

CCtrlEditAlphanumeric::CCtrlEditAlphanumeric(QWidget* parent, int maxLength, const QString& invalidCharacters)
    : CCtrlEdit(parent), CCtrlEdit::AlphanumericBehavior(this, maxLength, invalidCharacters)
{
}

// The widget base is constructed before the rule, which receives this same object as its edit.
CCtrlEditMasked::CCtrlEditMasked(QWidget* parent, const QString& mask) : CCtrlEdit(parent), CCtrlEdit::MaskedBehavior(this, mask)
{
}
