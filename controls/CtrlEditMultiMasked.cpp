/*
 * Joins the date and time rules into one, and lets a single edit control switch between four rules
 * according to a mask string. The date and time halves work on the same text and the same m_flags:
 * the date takes positions 0 to 9, a blank stands at 10 and the time follows. DateOnly and
 * TimeOnly hand the work to one half. SetMask picks the rule, points m_current at it and then
 * configures it.
 */
#include "controls/CtrlEditMultiMasked.h"

using editchars::IsDigit;

// --- DateTimeBehavior ---

CCtrlEdit::DateTimeBehavior::DateTimeBehavior(CCtrlEdit* edit)
    : DateBehavior(edit), TimeBehavior(edit), m_localeFlags(m_flags & (DayFirst | Hours24)),
      m_timeSeparator(TimeBehavior::m_separator)
{
    // Both base constructors have put their locale bits into m_flags by now, and m_localeFlags has
    // saved them for ResetForm.
    m_start = ComputeStart();
}

// Gives the position where the hours begin, after ten characters of date and a blank. A form
// without hours starts 3 earlier, for two digits and a separator, so in a time-only text the hours
// would be at -3 and the minutes are at 0.
int CCtrlEdit::DateTimeBehavior::ComputeStart() const
{
    return ((m_flags & TimeOnly) ? 0 : 11) - ((m_flags & NoHours) ? 3 : 0);
}

void CCtrlEdit::DateTimeBehavior::ResetForm(unsigned add, int denominator, QChar fractionSeparator)
{
    m_denominator = denominator;
    m_fractionSeparator = fractionSeparator.isNull() ? m_timeSeparator : fractionSeparator;
    // The bits of the previous form are dropped and the locale's are put back. ReactionMask is
    // left out of the cleared bits, so the chosen reactions survive a change of mask.
    ModifyFlags(m_localeFlags | add, ~unsigned(ReactionMask));
}

bool CCtrlEdit::DateTimeBehavior::IsValid() const
{
    if (m_flags & DateOnly)
        return DateBehavior::IsValid();
    if (m_flags & TimeOnly)
        return TimeBehavior::IsValid();
    return DateBehavior::IsValid() && TimeBehavior::IsValid();
}

bool CCtrlEdit::DateTimeBehavior::IsWithinRange(const QDateTime& value, bool dateOnly) const
{
    if (dateOnly || (m_flags & DateOnly))
        return DateBehavior::IsWithinRange(value, true);
    if (m_flags & TimeOnly)
        return TimeBehavior::IsWithinRange(value, false);
    // For the combined form the date comes from the text, and value contributes just its time.
    const QDate date(GetYear(), GetMonth(), GetDay());
    if (!date.isValid() || !value.time().isValid())
        return false;
    const QDateTime at = Plain(date, value.time());
    // Date and time form one continuous span, not a window for each day: from the 1st at 08:00 to
    // the 3rd at 17:00, the 2nd at 20:00 is within range.
    return at >= Plain(m_minDate.date(), m_min) && at <= Plain(m_maxDate.date(), m_max);
}

QString CCtrlEdit::DateTimeBehavior::ErrorText() const
{
    if (m_flags & DateOnly)
        return DateErrorText();
    if (m_flags & TimeOnly)
        return TimeErrorText();
    auto bound = [this](const QDate& date, const QTime& time) {
        return FormatDate(date.year(), date.month(), date.day()) + QLatin1Char(' ') +
               FormatTime(time.hour(), time.minute(), time.second(), 0);
    };
    return QStringLiteral("Please specify a date and time between ") + bound(m_minDate.date(), m_min) +
           QStringLiteral(" and ") + bound(m_maxDate.date(), m_max) + QLatin1Char('.');
}

void CCtrlEdit::DateTimeBehavior::ShowErrorMessage()
{
    m_edit->ShowMessage(ErrorText());
}

QString CCtrlEdit::DateTimeBehavior::GetValidText()
{
    if (m_flags & DateOnly)
        return DateBehavior::GetValidText();
    if (m_flags & TimeOnly)
        return TimeBehavior::GetValidText();
    // The date half goes first because it may write today into the control, and the time half then
    // reads the text as it stands.
    const QString date = DateBehavior::GetValidText();
    const QString time = TimeBehavior::GetValidText();
    return date + (!date.isEmpty() && !time.isEmpty() ? QStringLiteral(" ") : QString()) + time;
}

void CCtrlEdit::DateTimeBehavior::OnChar(QChar c)
{
    if (m_flags & DateOnly) {
        DateBehavior::OnChar(c);
        return;
    }
    if (m_flags & TimeOnly) {
        TimeBehavior::OnChar(c);
        return;
    }
    if (HandleControlChar(c))
        return;
    int s = 0;
    int e = 0;
    Sel(s, e);
    if (s <= 9) {
        DateBehavior::OnChar(c);
        DesignatorKey(c);
        return;
    }
    if (s == 10) {
        const int length = static_cast<int>(Text().size());
        const QChar tensMax = Is12() ? QLatin1Char('1') : QLatin1Char('2');
        // A digit typed at the blank is meant for the hours. It counts if it can be their tens,
        // or, with no hours there yet, their units behind a leading zero: 7 in 24-hour form is too
        // high for the tens but still accepted after a bare date.
        const bool digit = IsDigit(c) && (c <= tensMax || (length <= 11 && c >= HourUnitsMin(QLatin1Char('0'))));
        if ((c == QLatin1Char(' ') || digit) && AcceptChar(c)) {
            // An existing character at position 10 is replaced; at the end of the text the blank
            // is inserted.
            m_edit->SetSel(10, s < length ? 11 : 10);
            m_edit->ReplaceSel(QStringLiteral(" "));
            if (digit)
                m_edit->PostKey(c.unicode(), c); // typed again into the hours
        } else if (!digit && c != QLatin1Char(' ')) {
            DesignatorKey(c);
        }
        return;
    }
    TimeBehavior::OnChar(c);
}

void CCtrlEdit::DateTimeBehavior::OnKeyDown(int vk)
{
    if (m_flags & DateOnly) {
        DateBehavior::OnKeyDown(vk);
        return;
    }
    if (m_flags & TimeOnly) {
        TimeBehavior::OnKeyDown(vk);
        return;
    }
    int s = 0;
    int e = 0;
    Sel(s, e);
    // The date half also deals with Delete and the remaining keys, so TimeBehavior::OnKeyDown is
    // not called as well. The caret was read beforehand, so the time step uses the position at
    // which the key was pressed.
    DateBehavior::OnKeyDown(vk);
    if (vk == editkeys::Up)
        StepUp(s);
    else if (vk == editkeys::Down)
        StepDown(s);
}

void CCtrlEdit::DateTimeBehavior::OnKillFocus()
{
    if (m_flags & TimeOnly) {
        TimeBehavior::OnKillFocus();
        return;
    }
    // Date only, and date and time: an invalid text is refiltered, an empty one gets today
    // (and now).
    DateBehavior::OnKillFocus();
}

// --- CCtrlEditMultiMasked ---

CCtrlEditMultiMasked::CCtrlEditMultiMasked(QWidget* parent)
    : CCtrlEdit(parent), m_alphanumeric(this, 0, QStringLiteral("%'*\"+?><:\\")), m_numeric(this, 9, 4),
      m_masked(this), m_dateTime(this), m_current(&m_alphanumeric)
{
}

void CCtrlEditMultiMasked::SetMask(const QString& mask)
{
    using DT = CCtrlEdit::DateTimeBehavior;
    // Without a # only the length of the mask matters: "AAAAA" allows five characters, and an
    // empty mask gives 0, which means no limit.
    if (!mask.contains(QLatin1Char('#'))) {
        m_current = &m_alphanumeric;
        if (m_alphanumeric.GetMaxLength() != mask.size()) {
            m_alphanumeric.SetMaxLengthField(static_cast<int>(mask.size()));
            Refresh();
        }
        return;
    }
    struct Form {
        const char* mask;
        unsigned flags;
    };
    static const Form kForms[] = {
        {"##/##/#### ##:##:##", DT::ShowSeconds},
        {"##/##/#### ##:##", 0},
        {"##/##/####", DT::DateOnly},
        {"##:##:##", DT::TimeOnly | DT::ShowSeconds},
        {"##:##.##", DT::TimeOnly | DT::NoHours | DT::Hours24 | DT::ShowSeconds | DT::ShowFraction},
        {"##:##", DT::TimeOnly},
    };
    // Date and time forms must match exactly, and they are tried before the general patterns,
    // which would otherwise take them.
    for (const Form& form : kForms) {
        if (mask != QLatin1String(form.mask))
            continue;
        m_current = &m_dateTime;
        const bool fraction = form.flags & DT::ShowFraction;
        m_dateTime.ResetForm(form.flags, fraction ? 100 : 0, fraction ? QLatin1Char('.') : QChar());
        return;
    }
    // A number when everything after the first '#' is digits and separators and it ends
    // with a digit; any other pattern is a masked one.
    const QString tail = mask.mid(mask.indexOf(QLatin1Char('#')) + 1);
    // "#" and "####" are numbers, while "###-" is masked because it does not end in #. The
    // separators are those of the numeric rule, so the same mask can be sorted differently when
    // they change. Characters before the first # play no part in the choice.
    bool masked = !tail.isEmpty() && !tail.endsWith(QLatin1Char('#'));
    for (QChar c : tail)
        if (c != QLatin1Char('#') && c != m_numeric.GetDecimalPoint() && c != m_numeric.GetGroupSeparator())
            masked = true;
    if (masked) {
        m_current = &m_masked;
        // MaskedBehavior::SetMask does nothing for an equal mask, but the text may come from
        // another rule, so it has to be refiltered here.
        if (m_masked.GetMask() == mask)
            Refresh();
        else
            m_masked.SetMask(mask);
        return;
    }
    m_current = &m_numeric;
    m_numeric.SetMask(mask);
}
