#include "controls/CtrlEditTime.h"

#include <QLocale>

#include <algorithm>
#include <cmath>

using editchars::FieldValue;
using editchars::IsDigit;

namespace editlocale {

TimeSymbols ReadTimeSymbols()
{
    TimeSymbols symbols;
    const QLocale locale;
    bool hasDesignator = false;
    bool afterHours = false;
    bool separatorFound = false;
    for (QChar c : editlocale::Unquoted(locale.timeFormat(QLocale::ShortFormat))) {
        if (c == QLatin1Char('a') || c == QLatin1Char('A'))
            hasDesignator = true;
        if (c == QLatin1Char('h') || c == QLatin1Char('H')) {
            afterHours = true;
            continue;
        }
        if (afterHours && !separatorFound && !c.isLetter() && !c.isSpace() && c.category() != QChar::Other_Format) {
            symbols.separator = c;
            separatorFound = true;
        }
    }
    symbols.hours24 = !hasDesignator;
    const QString am = locale.amText().left(2);
    const QString pm = locale.pmText().left(2);
    if (!am.isEmpty() && am.size() == pm.size() && am.compare(pm, Qt::CaseInsensitive) != 0) {
        symbols.am = am;
        symbols.pm = pm;
    }
    return symbols;
}

} // namespace editlocale

namespace {

QString Two(int value)
{
    return QString::asprintf("%02d", value);
}

QChar Digit(int d)
{
    return QChar('0' + d);
}

} // namespace

CCtrlEdit::TimeBehavior::TimeBehavior(CCtrlEdit* edit)
{
    m_edit = edit;
    const editlocale::TimeSymbols symbols = editlocale::ReadTimeSymbols();
    m_separator = symbols.separator;
    m_fractionSeparator = symbols.separator;
    m_am = symbols.am;
    m_pm = symbols.pm;
    if (symbols.hours24)
        m_flags |= Hours24;
}

int CCtrlEdit::TimeBehavior::ComputeStart() const
{
    return (m_flags & NoHours) ? -3 : 0;
}

bool CCtrlEdit::TimeBehavior::ModifyFlags(unsigned add, unsigned remove)
{
    const unsigned flags = (m_flags & ~remove) | add;
    if (flags == m_flags)
        return false;
    m_flags = flags;
    m_start = ComputeStart();
    Refresh();
    return true;
}

void CCtrlEdit::TimeBehavior::ShowHours(bool show)
{
    ModifyFlags(show ? 0u : unsigned(NoHours), show ? unsigned(NoHours) : 0u);
}

void CCtrlEdit::TimeBehavior::Set24HourFormat(bool on)
{
    ModifyFlags(on ? unsigned(Hours24) : 0u, on ? 0u : unsigned(Hours24));
}

void CCtrlEdit::TimeBehavior::SetFraction(int denominator)
{
    m_denominator = denominator;
    if (denominator > 0)
        ModifyFlags(ShowSeconds | ShowFraction, 0);
    else
        ModifyFlags(0, ShowFraction);
}

void CCtrlEdit::TimeBehavior::SetFractionSeparator(QChar separator)
{
    if (separator == m_fractionSeparator)
        return;
    m_fractionSeparator = separator;
    Refresh();
}

void CCtrlEdit::TimeBehavior::SetTimeRange(const QTime& minimum, const QTime& maximum)
{
    m_min = minimum;
    m_max = maximum;
}

// --- reading ---

int CCtrlEdit::TimeBehavior::GetHour() const
{
    if (m_start < 0)
        return 0;
    const QString text = Text();
    if (text.size() < m_start + 2)
        return -1;
    return FieldValue(text, m_start, 2);
}

int CCtrlEdit::TimeBehavior::GetMinute() const
{
    const QString text = Text();
    if (text.size() < m_start + 5)
        return -1;
    return FieldValue(text, m_start + 3, 2);
}

int CCtrlEdit::TimeBehavior::DigitsAt(int at) const
{
    const QString text = Text();
    if (at < 0 || text.size() < at + 2 || !IsDigit(text.at(at)) || !IsDigit(text.at(at + 1)))
        return -1;
    return FieldValue(text, at, 2);
}

int CCtrlEdit::TimeBehavior::GetSecond() const
{
    return DigitsAt(m_start + 6);
}

int CCtrlEdit::TimeBehavior::GetFraction() const
{
    return DigitsAt(m_start + 9);
}

QString CCtrlEdit::TimeBehavior::GetAMPM() const
{
    const QString text = Text();
    auto at = text.indexOf(QLatin1Char(' ') + m_am);
    if (at < 0)
        at = text.indexOf(QLatin1Char(' ') + m_pm);
    return at < 0 ? QString() : text.mid(at + 1);
}

int CCtrlEdit::TimeBehavior::To24(int hour, bool pm)
{
    if (pm && hour >= 1 && hour <= 11)
        return hour + 12;
    if (!pm && hour == 12)
        return 0;
    return hour;
}

QTime CCtrlEdit::TimeBehavior::GetTime() const
{
    int hour = GetHour();
    if (Is12())
        hour = To24(hour, GetAMPM() == m_pm);
    return QTime(hour, GetMinute(), std::clamp(GetSecond(), 0, 59));
}

double CCtrlEdit::TimeBehavior::GetSeconds() const
{
    double seconds = GetHour() * 3600.0 + GetMinute() * 60.0 + std::max(0, GetSecond());
    if (m_denominator > 0)
        seconds += std::max(0, GetFraction()) / double(m_denominator);
    return seconds;
}

// --- writing ---

QString CCtrlEdit::TimeBehavior::FormatTime(int hour, int minute, int second, int fraction,
                                            QString* designator) const
{
    QString ampm = designator ? *designator : QString();
    if (!Is12()) {
        if (!ampm.isEmpty())
            hour = To24(hour, ampm == m_pm);
    } else if (ampm.isEmpty()) {
        ampm = hour > 11 ? m_pm : m_am;
        hour = hour > 11 ? hour - 12 : hour;
        if (hour == 0)
            hour = 12;
    }
    QString text = Two(hour) + m_separator + Two(minute);
    if (m_flags & (ShowSeconds | ShowFraction))
        text += m_separator + Two(second);
    if (m_flags & ShowFraction)
        text += m_fractionSeparator + Two(fraction);
    if (Is12())
        text += QLatin1Char(' ') + ampm;
    if (m_flags & NoHours)
        text.remove(0, 3);
    if (designator)
        *designator = ampm;
    return text;
}

void CCtrlEdit::TimeBehavior::SetTime(int hour, int minute, int second, int fraction)
{
    m_edit->SetWindowText(FormatTime(hour, minute, second, fraction));
}

void CCtrlEdit::TimeBehavior::SetTime(const QTime& time)
{
    SetTime(time.hour(), time.minute(), time.second(), 0);
}

void CCtrlEdit::TimeBehavior::SetSeconds(double seconds)
{
    long long whole = 0;
    int fraction = 0;
    if (m_denominator > 0) {
        // In whole fraction units, so that a value read back writes the same text.
        const long long units = std::llround(seconds * m_denominator);
        whole = units / m_denominator;
        fraction = static_cast<int>(units % m_denominator);
    } else {
        whole = static_cast<long long>(seconds);
    }
    const long long minutes = whole / 60;
    SetTime(static_cast<int>(minutes / 60), static_cast<int>(minutes % 60), static_cast<int>(whole % 60), fraction);
}

void CCtrlEdit::TimeBehavior::SetField(int position, int value)
{
    if (position >= 0 && Text().size() >= position + 2)
        ReplaceKeepingSelection(position, position + 2, Two(value));
}

void CCtrlEdit::TimeBehavior::EnsureDesignator()
{
    if (Is12() && !HasProperDesignator())
        SetAMPM(true);
}

void CCtrlEdit::TimeBehavior::SetHour(int hour)
{
    bool pm = false;
    const bool convert = Is12() && hour >= 13;
    if (convert) {
        hour -= 12;
        pm = true;
    }
    SetField(m_start, hour);
    if (convert && !GetAMPM().isEmpty())
        SetAMPM(!pm);
}

void CCtrlEdit::TimeBehavior::SetMinute(int minute)
{
    SetField(m_start + 3, minute);
    if (!(m_flags & (ShowSeconds | ShowFraction)))
        EnsureDesignator();
}

void CCtrlEdit::TimeBehavior::SetSecond(int second)
{
    SetField(m_start + 6, second);
    if (!(m_flags & ShowFraction))
        EnsureDesignator();
}

void CCtrlEdit::TimeBehavior::SetFractionValue(int fraction)
{
    SetField(m_start + 9, fraction);
    EnsureDesignator();
}

void CCtrlEdit::TimeBehavior::SetAMPM(bool am)
{
    if (Is12())
        ReplaceKeepingSelection(BlankPos(), static_cast<int>(Text().size()), QLatin1Char(' ') + (am ? m_am : m_pm));
}

int CCtrlEdit::TimeBehavior::BlankPos() const
{
    const int last = (m_flags & ShowFraction) ? 11 : (m_flags & ShowSeconds) ? 8 : 5;
    return m_start + last;
}

bool CCtrlEdit::TimeBehavior::HasProperDesignator() const
{
    const QString designator = GetAMPM();
    return designator == m_am || designator == m_pm;
}

// --- validity ---

bool CCtrlEdit::TimeBehavior::ValidHour(int hour) const
{
    return Is12() ? hour >= 1 && hour <= 12 : hour >= 0 && hour <= 23;
}

bool CCtrlEdit::TimeBehavior::IsValidTime(bool checkRange) const
{
    int hour = GetHour();
    const int minute = GetMinute();
    if (hour < 0 || minute < 0)
        return false;
    const bool seconds = (m_flags & (ShowSeconds | ShowFraction)) != 0;
    if ((GetSecond() >= 0) != seconds || (GetFraction() >= 0) != bool(m_flags & ShowFraction))
        return false;
    const QString designator = GetAMPM();
    if (Is12()) {
        if (designator != m_am && designator != m_pm)
            return false;
        hour = To24(hour, designator == m_pm);
    } else if (!designator.isEmpty()) {
        return false;
    }
    const int second = seconds ? GetSecond() : m_min.second();
    if (!QTime::isValid(hour, minute, second))
        return false;
    return !checkRange || IsWithinRange(QDateTime(QDate(1899, 12, 30), QTime(hour, minute, second)), false);
}

bool CCtrlEdit::TimeBehavior::IsValid() const
{
    return IsValidTime(true);
}

bool CCtrlEdit::TimeBehavior::IsWithinRange(const QDateTime& value, bool) const
{
    return value.isValid() && value.time() >= m_min && value.time() <= m_max;
}

QString CCtrlEdit::TimeBehavior::TimeErrorText() const
{
    return QStringLiteral("Please specify a time between ") +
           FormatTime(m_min.hour(), m_min.minute(), m_min.second(), 0) + QStringLiteral(" and ") +
           FormatTime(m_max.hour(), m_max.minute(), m_max.second(), 0) + QLatin1Char('.');
}

void CCtrlEdit::TimeBehavior::ShowErrorMessage()
{
    m_edit->ShowMessage(TimeErrorText());
}

void CCtrlEdit::TimeBehavior::AdjustWithinRange()
{
    if (IsValid())
        return;
    RefilterForRepair();
    const QTime time = GetTime();
    if (!time.isValid())
        return;
    if (time < m_min)
        SetTime(m_min);
    else if (time > m_max)
        SetTime(m_max);
}

QString CCtrlEdit::TimeBehavior::GetValidText()
{
    if (Text().isEmpty())
        return QString();
    QString designator = GetAMPM();
    if (IsValidTime(false))
        return FormatTime(GetHour(), GetMinute(), std::max(0, GetSecond()), std::max(0, GetFraction()), &designator);
    if (GetHour() < 0 && GetMinute() < 0 && GetSecond() < 0) {
        const QTime now = m_edit->CurrentDateTime().time();
        return FormatTime(now.hour(), now.minute(), now.second(), 0);
    }
    const int fraction = std::clamp(GetFraction(), 0, std::max(0, m_denominator - 1));
    if (Is12() && designator != m_am && designator != m_pm)
        designator.clear(); // taken as 24-hour time and given its designator
    return FormatTime(std::clamp(GetHour(), 0, 23), std::clamp(GetMinute(), 0, 59), std::clamp(GetSecond(), 0, 59),
                      fraction, &designator);
}

// --- typing ---

QChar CCtrlEdit::TimeBehavior::HourUnitsMin(QChar tens) const
{
    return Is12() && (tens == QLatin1Char('0') || !IsDigit(tens)) ? QLatin1Char('1') : QLatin1Char('0');
}

QChar CCtrlEdit::TimeBehavior::HourUnitsMax(QChar tens) const
{
    if (tens == QLatin1Char('2'))
        return QLatin1Char('3');
    if (Is12() && tens == QLatin1Char('1'))
        return QLatin1Char('2');
    return QLatin1Char('9');
}

void CCtrlEdit::TimeBehavior::Put(const QString& text, int s)
{
    const QString current = Text();
    if (s >= current.size() || (Is12() && s == BlankPos() && current.at(s) == QLatin1Char(' ')))
        m_edit->SetSel(s, s); // added at the end, or pushing the designator on
    else
        m_edit->SetSel(s, s + 1);
    m_edit->ReplaceSel(text);
}

void CCtrlEdit::TimeBehavior::OnChar(QChar c)
{
    if (HandleControlChar(c))
        return;
    int s = 0;
    int e = 0;
    Sel(s, e);
    const QString text = Text();
    const int length = static_cast<int>(text.size());
    const int h = m_start;
    const int rel = s - h;
    const bool seconds = (m_flags & (ShowSeconds | ShowFraction)) != 0;
    const bool fraction = (m_flags & ShowFraction) != 0;
    const QChar fractionTensMax = Digit(std::max(0, m_denominator - 1) / 10);

    if (rel == 0) {
        const QChar tensMax = Is12() ? QLatin1Char('1') : QLatin1Char('2');
        if (IsDigit(c) && c <= tensMax) {
            if (!AcceptChar(c))
                return;
            Put(QString(c), s);
            const QString now = Text();
            if (now.size() > h + 1 && IsDigit(now.at(h + 1)) &&
                !ValidHour((c.unicode() - '0') * 10 + (now.at(h + 1).unicode() - '0'))) {
                m_edit->SetSel(h + 1, h + 2);
                m_edit->ReplaceSel(QString(HourUnitsMin(c)));
                m_edit->SetSel(h + 1, h + 2);
            }
        } else if (IsDigit(c) && s == length && c >= HourUnitsMin(QLatin1Char('0')) && AcceptChar(c)) {
            m_edit->SetSel(s, s);
            m_edit->ReplaceSel(QLatin1Char('0') + QString(c));
        }
        return;
    }
    if (rel == 1) {
        const QChar tens = text.at(h);
        if (IsDigit(c) && c >= HourUnitsMin(tens) && c <= HourUnitsMax(tens)) {
            if (AcceptChar(c))
                Put(QString(c), s);
        } else if (c == m_separator && s == length && IsDigit(tens) && ValidHour(tens.unicode() - '0') &&
                   AcceptChar(c)) {
            m_edit->SetSel(h, s);
            m_edit->ReplaceSel(QLatin1Char('0') + QString(tens) + m_separator);
        }
        return;
    }
    if (rel == 2 || (rel == 5 && seconds) || (rel == 8 && fraction)) {
        const QChar separator = rel == 8 ? m_fractionSeparator : m_separator;
        const QChar nextTensMax = rel == 8 ? fractionTensMax : QLatin1Char('5');
        const bool digit = IsDigit(c) && c <= nextTensMax;
        if ((c == separator || digit) && AcceptChar(c)) {
            Put(QString(separator), s);
            if (digit)
                m_edit->PostKey(c.unicode(), c); // typed again into the next field
        }
        return;
    }
    struct Field {
        int rel;
        QChar max;
        bool last;
    };
    const Field fields[] = {
        {3, QLatin1Char('5'), false},
        {4, QLatin1Char('9'), !seconds},
        {6, QLatin1Char('5'), false},
        {7, QLatin1Char('9'), seconds && !fraction},
        {9, fractionTensMax, false},
        {10, QLatin1Char('9'), fraction},
    };
    for (const Field& f : fields) {
        if (rel != f.rel || (f.rel >= 6 && !seconds) || (f.rel >= 9 && !fraction))
            continue;
        if (IsDigit(c) && c <= f.max && AcceptChar(c)) {
            Put(QString(c), s);
            if (f.last)
                EnsureDesignator();
        }
        return;
    }
    if (Is12() && s == BlankPos() && c == QLatin1Char(' ')) {
        if (AcceptChar(c)) {
            Put(QString(c), s);
            EnsureDesignator();
        }
        return;
    }
    DesignatorKey(c);
}

void CCtrlEdit::TimeBehavior::DesignatorKey(QChar c)
{
    if (!Is12())
        return;
    const QString designator = GetAMPM();
    if (designator.isEmpty())
        return;
    int s = 0;
    int e = 0;
    Sel(s, e);
    const QString text = Text();
    const int length = static_cast<int>(text.size());
    const int first = static_cast<int>(length - designator.size()); // the designator's first character
    const QChar lower = c.toLower();
    if (lower == QLatin1Char('a') || lower == QLatin1Char('p')) {
        const bool am = lower == QLatin1Char('a');
        if (!AcceptChar(c))
            return;
        SetAMPM(am);
        const QString& chosen = am ? m_am : m_pm;
        if (!chosen.isEmpty() && chosen.at(0).toLower() == lower) {
            if (s == first)
                m_edit->PostKey(editkeys::Right);
            else if (s == first - 1) {
                m_edit->PostKey(editkeys::Right);
                m_edit->PostKey(editkeys::Right);
            }
        }
        return;
    }
    if (s <= first)
        return;
    if (s < length && s == e && c.toLower() == text.at(s).toLower()) {
        m_edit->PostKey(editkeys::Right);
        return;
    }
    const QString typed = text.mid(first, s - first);
    if ((s == length && designator != m_am && designator != m_pm) || (s < e && e == length)) {
        for (const QString& full : {m_am, m_pm}) {
            if (full.size() > typed.size() && full.startsWith(typed, Qt::CaseInsensitive) &&
                full.at(typed.size()).toLower() == c.toLower() && AcceptChar(c)) {
                m_edit->SetSel(first, -1);
                m_edit->ReplaceSel(full);
                m_edit->SetSel(s + 1, s + 1);
                return;
            }
        }
    }
}

bool CCtrlEdit::TimeBehavior::IsDesignatorPos(int s) const
{
    if (!Is12())
        return false;
    const int first = BlankPos() + 1;
    return s >= first && s <= first + static_cast<int>(m_am.size());
}

void CCtrlEdit::TimeBehavior::StepUp(int s)
{
    const int h = m_start;
    if (s >= h && s <= h + 2) {
        const int hour = GetHour();
        if (hour < (Is12() ? 1 : 0))
            return;
        if (Is12()) {
            const bool pm = GetAMPM() == m_pm;
            if (hour == 11 && pm)
                return;
            if (hour == 11) {
                SetHour(12);
                SetAMPM(false);
            } else if (hour == 12) {
                SetHour(1);
            } else if (hour < 12) {
                SetHour(hour + 1);
            }
        } else if (hour < 23) {
            SetHour(hour + 1);
        }
    } else if (s >= h + 3 && s <= h + 5) {
        const int minute = GetMinute();
        if (minute >= 0 && minute <= 58)
            SetMinute(minute + 1);
    } else if ((m_flags & (ShowSeconds | ShowFraction)) && s >= h + 6 && s <= h + 8) {
        const int second = GetSecond();
        if (second >= 0 && second <= 58)
            SetSecond(second + 1);
    } else if ((m_flags & ShowFraction) && s >= h + 9 && s <= h + 11) {
        const int fraction = GetFraction();
        if (fraction >= 0 && fraction < m_denominator - 1)
            SetFractionValue(fraction + 1);
    } else if (IsDesignatorPos(s)) {
        SetAMPM(GetAMPM() == m_am ? false : true);
    }
}

void CCtrlEdit::TimeBehavior::StepDown(int s)
{
    const int h = m_start;
    if (s >= h && s <= h + 2) {
        const int hour = GetHour();
        const int lowest = Is12() ? 1 : 0;
        if (hour < lowest)
            return;
        if (Is12()) {
            const bool pm = GetAMPM() == m_pm;
            if (hour == 12 && !pm)
                return;
            if (hour == 12) {
                SetHour(11);
                SetAMPM(true);
            } else if (hour == 1) {
                SetHour(12);
            } else {
                SetHour(hour - 1);
            }
        } else if (hour > lowest) {
            SetHour(hour - 1);
        }
    } else if (s >= h + 3 && s <= h + 5) {
        const int minute = GetMinute();
        if (minute >= 1 && minute <= 59)
            SetMinute(minute - 1);
    } else if ((m_flags & (ShowSeconds | ShowFraction)) && s >= h + 6 && s <= h + 8) {
        const int second = GetSecond();
        if (second >= 1 && second <= 59)
            SetSecond(second - 1);
    } else if ((m_flags & ShowFraction) && s >= h + 9 && s <= h + 11) {
        const int fraction = GetFraction();
        if (fraction > 0)
            SetFractionValue(fraction - 1);
    } else if (IsDesignatorPos(s)) {
        SetAMPM(GetAMPM() == m_am ? false : true);
    }
}

void CCtrlEdit::TimeBehavior::OnKeyDown(int vk)
{
    int s = 0;
    int e = 0;
    Sel(s, e);
    switch (vk) {
    case editkeys::Up: StepUp(s); break;
    case editkeys::Down: StepDown(s); break;
    case editkeys::Delete:
        if (IsTailDelete())
            Default();
        break;
    default: Default(); break;
    }
}

void CCtrlEdit::TimeBehavior::OnKillFocus()
{
    Behavior::OnKillFocus();
    if (!(m_flags & ReactionMask))
        return;
    React(
        Text().isEmpty(), [this] { return IsValid(); }, [this] { AdjustWithinRange(); },
        [this] { AdjustWithinRange(); }, [this] { ShowErrorMessage(); });
}

// --- control ---

CCtrlEditTime::CCtrlEditTime(QWidget* parent)
    : CCtrlEdit(parent), CCtrlEdit::TimeBehavior(this)
{
}

void CCtrlEditTime::OnCharMessage(QChar c)
{
    if (isReadOnly())
        return;
    if (c == QChar(editkeys::Return)) {
        // The owner heard of Enter as the key went down.
        if (QWidget* parent = parentWidget())
            parent->setFocus(Qt::OtherFocusReason);
        return;
    }
    CCtrlEdit::TimeBehavior::OnChar(c);
}
