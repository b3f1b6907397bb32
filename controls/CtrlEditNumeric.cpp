#include "controls/CtrlEditNumeric.h"

#include "util/NumberRange.h"

#include <QLocale>

#include <charconv>
#include <cmath>
#include <cstdlib>

using editchars::IsDigit;
using editchars::IsPrint;

namespace editlocale {

QChar FirstSymbol(const QString& symbol, QChar fallback)
{
    for (QChar c : symbol)
        if (c.category() != QChar::Other_Format)
            return c;
    return fallback;
}

} // namespace editlocale

CCtrlEdit::NumericBehavior::NumericBehavior(CCtrlEdit* edit, int maxWholeDigits, int maxDecimalPlaces)
    : Behavior(edit), m_maxWhole(std::abs(maxWholeDigits)), m_maxDecimals(std::max(0, maxDecimalPlaces))
{
    if (maxWholeDigits < 0)
        m_flags |= NoNegative;
    const QLocale locale;
    m_negative = editlocale::FirstSymbol(locale.negativeSign(), m_negative);
    m_decimal = editlocale::FirstSymbol(locale.decimalPoint(), m_decimal);
    m_group = editlocale::FirstSymbol(locale.groupSeparator(), m_group);
    if (m_decimal == m_group)
        m_group = m_decimal == QLatin1Char(',') ? QLatin1Char('.') : QLatin1Char(',');
}

void CCtrlEdit::NumericBehavior::SetMaxWholeDigits(int digits)
{
    const bool noNegative = digits < 0;
    const int count = std::abs(digits);
    if (count == m_maxWhole && noNegative == bool(m_flags & NoNegative))
        return;
    m_maxWhole = count;
    if (!ModifyFlags(noNegative ? unsigned(NoNegative) : 0u, noNegative ? 0u : unsigned(NoNegative)))
        Refresh();
}

void CCtrlEdit::NumericBehavior::SetMaxDecimalPlaces(int places)
{
    places = std::max(0, places);
    if (places == m_maxDecimals)
        return;
    m_maxDecimals = places;
    Refresh();
}

void CCtrlEdit::NumericBehavior::AllowNegative(bool allow)
{
    ModifyFlags(allow ? 0u : unsigned(NoNegative), allow ? unsigned(NoNegative) : 0u);
}

void CCtrlEdit::NumericBehavior::SetRange(double minimum, double maximum)
{
    m_min = minimum;
    m_max = maximum;
    Refresh();
}

void CCtrlEdit::NumericBehavior::SetMask(const QString& mask)
{
    m_flags &= ~unsigned(NoNegative);
    m_maxWhole = 0;
    m_maxDecimals = 0;
    m_digitsPerGroup = 0;
    m_prefix.clear();
    qsizetype decimalAt = -1;
    bool grouped = false;
    for (qsizetype i = mask.size(); i-- > 0;) {
        const QChar c = mask.at(i);
        if (c == QLatin1Char('#')) {
            if (decimalAt < 0)
                ++m_maxDecimals;
            else
                ++m_maxWhole;
        } else if ((c == QLatin1Char('.') || c == m_decimal) && decimalAt < 0) {
            m_decimal = c;
            decimalAt = i;
        } else if (c == QLatin1Char(',') || c == m_group) {
            if (!grouped) {
                m_digitsPerGroup = static_cast<int>((decimalAt < 0 ? mask.size() : decimalAt) - i - 1);
                m_group = c;
                grouped = true;
            }
        } else {
            m_prefix = mask.left(i + 1);
            break;
        }
    }
    if (decimalAt < 0) {
        m_maxWhole += m_maxDecimals;
        m_maxDecimals = 0;
    }
    Refresh();
}

QString CCtrlEdit::NumericBehavior::GetNumericText(const QString& text) const
{
    QString numeric;
    bool negative = false;
    bool decimal = false;
    for (QChar c : text) {
        if (IsDigit(c)) {
            numeric += c;
        } else if (c == m_decimal && !decimal) {
            numeric += c;
            decimal = true;
        } else if (c == m_negative) {
            negative = true;
        }
    }
    if (negative)
        numeric.prepend(m_negative);
    return numeric;
}

int CCtrlEdit::NumericBehavior::CountSeparators(const QString& text) const
{
    return static_cast<int>(text.count(m_group));
}

double CCtrlEdit::NumericBehavior::GetValue() const
{
    QString numeric = GetNumericText(Text());
    if (numeric.startsWith(m_negative))
        numeric[0] = QLatin1Char('-');
    numeric.replace(m_decimal, QLatin1Char('.'));
    const QByteArray bytes = numeric.toLatin1();
    double value = 0;
    const auto [end, error] = std::from_chars(bytes.constData(), bytes.constData() + bytes.size(), value);
    (void)end;
    return error == std::errc() ? value : 0.0;
}

int CCtrlEdit::NumericBehavior::GetValueInt() const
{
    const QString numeric = GetNumericText(Text());
    qint64 value = 0;
    qsizetype i = numeric.startsWith(m_negative) ? 1 : 0;
    const bool negative = i == 1;
    for (; i < numeric.size() && IsDigit(numeric.at(i)); ++i) {
        value = value * 10 + (numeric.at(i).unicode() - '0');
        if (value > std::numeric_limits<int>::max())
            return negative ? std::numeric_limits<int>::min() : std::numeric_limits<int>::max();
    }
    return static_cast<int>(negative ? -value : value);
}

QString CCtrlEdit::NumericBehavior::FormatValue(double value, bool trim) const
{
    QString text = QString::asprintf("%f", value);
    if (text.startsWith(QLatin1Char('-')))
        text[0] = m_negative;
    if (m_decimal != QLatin1Char('.'))
        text.replace(QLatin1Char('.'), m_decimal);
    if (trim && text.contains(m_decimal)) {
        while (text.endsWith(QLatin1Char('0')))
            text.chop(1);
        if (text.endsWith(m_decimal))
            text.chop(1);
    }
    return text;
}

void CCtrlEdit::NumericBehavior::SetValue(double value, bool trimTrailingZeros)
{
    m_edit->SetWindowText(FormatValue(value, trimTrailingZeros));
}

void CCtrlEdit::NumericBehavior::SetValueInt(int value)
{
    QString text = QString::number(value);
    if (text.startsWith(QLatin1Char('-')))
        text[0] = m_negative;
    m_edit->SetWindowText(text);
}

bool CCtrlEdit::NumericBehavior::IsValid() const
{
    return numbers::InRange(GetValue(), m_min, m_max);
}

QString CCtrlEdit::NumericBehavior::ErrorMessageText() const
{
    const bool hasMin = m_min > std::numeric_limits<double>::lowest();
    const bool hasMax = m_max < std::numeric_limits<double>::max();
    if (hasMin && hasMax)
        return QStringLiteral("Please specify a numeric value between ") + FormatValue(m_min, true) +
               QStringLiteral(" and ") + FormatValue(m_max, true) + QLatin1Char('.');
    if (hasMin)
        return QStringLiteral("Please specify a numeric value greater than or equal to ") + FormatValue(m_min, true) +
               QLatin1Char('.');
    if (hasMax)
        return QStringLiteral("Please specify a numeric value less than or equal to ") + FormatValue(m_max, true) +
               QLatin1Char('.');
    return QStringLiteral("Please specify a valid numeric value.");
}

void CCtrlEdit::NumericBehavior::ShowErrorMessage()
{
    m_edit->ShowMessage(ErrorMessageText());
}

void CCtrlEdit::NumericBehavior::AdjustWithinRange()
{
    if (IsValid())
        return;
    RefilterForRepair();
    const double value = GetValue();
    if (value < m_min)
        SetValue(m_min, true);
    else if (value > m_max)
        SetValue(m_max, true);
}

QString CCtrlEdit::NumericBehavior::Format(const QString& numeric) const
{
    QString whole = numeric;
    QString decimals;
    if (const auto at = numeric.indexOf(m_decimal); at >= 0) {
        whole = numeric.left(at);
        decimals = numeric.mid(at);
    }
    if (m_digitsPerGroup > 0) {
        const qsizetype first = whole.startsWith(m_negative) ? 1 : 0;
        for (qsizetype at = whole.size() - m_digitsPerGroup; at > first; at -= m_digitsPerGroup)
            whole.insert(at, m_group);
    }
    if (whole.isEmpty() && decimals.isEmpty())
        return QString();
    return m_prefix + whole + decimals;
}

QString CCtrlEdit::NumericBehavior::GetValidText()
{
    const QString text = Text();
    QString kept;
    bool negative = false;
    qsizetype decimalAt = -1;
    for (QChar c : text) {
        if (c == m_negative && !(m_flags & NoNegative)) {
            negative = true;
        } else if (IsDigit(c)) {
            if (decimalAt < 0) {
                if (kept.size() == m_maxWhole)
                    continue;
            } else if (kept.size() - decimalAt > m_maxDecimals) {
                break;
            }
            kept += c;
        } else if (c == m_decimal && decimalAt < 0) {
            if (m_maxDecimals == 0)
                break;
            decimalAt = kept.size();
            kept += c;
        }
    }
    const bool padAlways = (m_flags & PadDecimalsAlways) || ((m_flags & PadDecimalsOnRefresh) && !m_adjusting);
    if (m_maxDecimals > 0 && !kept.isEmpty() && padAlways) {
        if (decimalAt < 0) {
            decimalAt = kept.size();
            kept += m_decimal;
        }
        while (kept.size() - decimalAt - 1 < m_maxDecimals)
            kept += QLatin1Char('0');
    }
    if (negative)
        kept.prepend(m_negative);
    return Format(GetNumericText(kept));
}

void CCtrlEdit::NumericBehavior::AdjustSeparators(int separatorsBefore)
{
    int s = 0;
    int e = 0;
    Sel(s, e);
    m_adjusting = true;
    const QString valid = GetValidText();
    if (valid != Text())
        m_edit->SetWindowText(valid);
    const int change = CountSeparators(Text()) - separatorsBefore;
    if (change != 0 && s > m_prefix.size()) {
        s += change;
        e += change;
    }
    m_adjusting = false;
    m_edit->SetSel(s, e);
}

void CCtrlEdit::NumericBehavior::DefaultTyping(QChar c, bool adjust, int separatorsBefore)
{
    if (!AcceptChar(c))
        return;
    Default();
    if (adjust)
        AdjustSeparators(separatorsBefore);
}

void CCtrlEdit::NumericBehavior::OnChar(QChar c)
{
    if (m_edit->isReadOnly())
        return;
    if (c == QChar(editkeys::Return)) {
        if (QWidget* parent = m_edit->parentWidget())
            parent->setFocus(Qt::OtherFocusReason);
        return;
    }
    int s = 0;
    int e = 0;
    Sel(s, e);
    const QString text = Text();
    const int length = static_cast<int>(text.size());
    const int p = static_cast<int>(m_prefix.size());
    const QString numeric = GetNumericText(text);
    const int separators = CountSeparators(text);
    const bool tailSelected = s < e && e == length;

    // Inside the prefix: its own characters overwrite; a number character restores the
    // rest of the prefix and is typed after it.
    if (s < p && IsPrint(c)) {
        if (c == m_prefix.at(s)) {
            if (AcceptChar(c))
                Overwrite(QString(c), true);
        } else if ((IsDigit(c) || c == m_negative || c == m_decimal) && AcceptChar(c)) {
            m_edit->SetSel(s, tailSelected ? e : p);
            m_edit->ReplaceSel(m_prefix.mid(s));
            OnChar(c);
        }
        return;
    }

    const bool negative = numeric.startsWith(m_negative);
    if (c == m_negative && !(m_flags & NoNegative)) {
        if (s == p) {
            if (negative && AcceptChar(c))
                Overwrite(QString(c), true);
            else
                DefaultTyping(c, false, separators);
        } else if (AcceptChar(c)) {
            // The sign toggles; the caret stays on the same digit.
            if (negative) {
                m_edit->SetSel(p, p + 1);
                m_edit->ReplaceSel(QString());
                m_edit->SetSel(s - 1, e - 1);
            } else {
                m_edit->SetSel(p, p);
                m_edit->ReplaceSel(QString(m_negative));
                m_edit->SetSel(s + 1, e + 1);
            }
        }
        return;
    }

    const int decimalAt = static_cast<int>(text.indexOf(m_decimal, p));
    if (c == m_decimal && m_maxDecimals > 0) {
        if (decimalAt < 0 || (decimalAt >= s && decimalAt < e))
            DefaultTyping(c, true, separators);
        else if (AcceptChar(c))
            m_edit->SetSel(decimalAt + 1, decimalAt + 1);
        return;
    }

    if (IsDigit(c)) {
        const auto numericDecimal = numeric.indexOf(m_decimal);
        if (decimalAt < 0 || decimalAt >= s) {
            const int h = negative ? 1 : 0;
            if (s == m_maxWhole + h + separators + p) {
                // Right after a full whole part.
                if ((m_flags & AutoDecimalPoint) && m_maxDecimals > 0) {
                    m_edit->SetSel(s, tailSelected ? e : s + 2);
                    m_edit->ReplaceSel(QString(m_decimal) + c);
                }
                return;
            }
            const auto wholeLength = numericDecimal < 0 ? numeric.size() : numericDecimal;
            if (wholeLength < m_maxWhole + h) {
                DefaultTyping(c, true, separators);
                return;
            }
            if (AcceptChar(c))
                Overwrite(QString(c), true, s < length && text.at(s) == m_group ? s + 1 : s);
            return;
        }
        const auto decimals = numericDecimal < 0 ? 0 : numeric.size() - numericDecimal - 1;
        if (decimals < m_maxDecimals)
            DefaultTyping(c, false, separators);
        else if (s <= decimalAt + m_maxDecimals && AcceptChar(c))
            Overwrite(QString(c), true);
        return;
    }

    if (IsPrint(c))
        return;
    DefaultTyping(c, true, separators);
}

void CCtrlEdit::NumericBehavior::OnKeyDown(int vk)
{
    if (vk != editkeys::Delete) {
        Default();
        return;
    }
    int s = 0;
    int e = 0;
    Sel(s, e);
    const QString text = Text();
    const int length = static_cast<int>(text.size());
    const int p = static_cast<int>(m_prefix.size());
    if (s < p && length > p) {
        if (e == length)
            Default();
        return;
    }
    const int separators = CountSeparators(text);
    if (s == e && s < length && text.at(s) == m_group)
        Default(); // the separator first, so that the digit after it goes
    Default();
    AdjustSeparators(separators);
    if (e == length)
        m_edit->SetSel(s, s);
}

void CCtrlEdit::NumericBehavior::OnKillFocus()
{
    Default();
    m_edit->NotifyOwner(NotifyKillFocus);

    QString n = GetNumericText(Text());
    if ((m_flags & TrimLeadingZeros) && !n.isEmpty()) {
        const bool negative = n.startsWith(m_negative);
        if (negative)
            n.remove(0, 1);
        qsizetype zeros = 0;
        while (zeros < n.size() && n.at(zeros) == QLatin1Char('0'))
            ++zeros;
        n.remove(0, zeros);
        if (n.isEmpty() || n.startsWith(m_decimal))
            n.prepend(QLatin1Char('0'));
        if (negative)
            n.prepend(m_negative);
    } else if ((m_flags & 0xFFF) == 0 || (n.isEmpty() && (m_flags & NoPadIfEmpty))) {
        return;
    }
    if ((m_flags & PadDecimalDigits) && m_maxDecimals > 0) {
        auto at = n.indexOf(m_decimal);
        if (at < 0) {
            if (n.isEmpty() || n == QString(m_negative))
                n = QStringLiteral("0");
            at = n.size();
            n += m_decimal;
        }
        while (n.size() - at - 1 < m_maxDecimals)
            n += QLatin1Char('0');
    }
    if ((m_flags & PadWholeDigits) && m_maxWhole > 0) {
        const qsizetype start = n.startsWith(m_negative) ? 1 : 0;
        const auto at = n.indexOf(m_decimal);
        for (auto whole = (at < 0 ? n.size() : at) - start; whole < m_maxWhole; ++whole)
            n.insert(start, QLatin1Char('0'));
    }
    if (n != Text()) {
        int s = 0;
        int e = 0;
        Sel(s, e);
        m_edit->SetWindowText(n);
        m_edit->SetSel(s, e);
    }
    React(
        n.isEmpty(), [this] { return IsValid(); }, [this] { AdjustWithinRange(); }, [this] { AdjustWithinRange(); },
        [this] { ShowErrorMessage(); });
}

CCtrlEditNumeric::CCtrlEditNumeric(QWidget* parent, int maxWholeDigits, int maxDecimalPlaces)
    : CCtrlEdit(parent), CCtrlEdit::NumericBehavior(this, maxWholeDigits, maxDecimalPlaces)
{
}

CCtrlEditInteger::CCtrlEditInteger(QWidget* parent, int maxDigits) : CCtrlEditNumeric(parent, maxDigits, 0) {}
