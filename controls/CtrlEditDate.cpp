/*
 * Checks and edits a date in an edit control by fixed character positions: two-digit fields at 0
 * and 3, separators at 2 and 5, the year at 6 to 9. The date lives in the control's text, which
 * the getters parse anew on each call, so the order of replacements and reads matters. A typed
 * digit is held against limits that MinAt and MaxAt derive from the range and the other fields.
 * After a change of month or year, AdjustDay and FitMonthAndDay bring the dependent fields back
 * into range. GetValidText turns partial or wrong text into a full date.
 */
#include "controls/CtrlEditDate.h"

#include <QLocale>

#include <algorithm>

using editchars::FieldValue;
using editchars::IsDigit;

namespace editlocale {

// The first d or m in the short format settles the order, and the first visible mark settles the
// separator: "dd.MM.yyyy" gives day first and a dot, "yyyy-MM-dd" gives month first and a hyphen.
// Whatever is not found keeps its default from DateSymbols.
DateSymbols ReadDateSymbols()
{
    DateSymbols symbols;
    bool orderFound = false;
    bool separatorFound = false;
    for (QChar c : editlocale::Unquoted(QLocale().dateFormat(QLocale::ShortFormat))) {
        const QChar lower = c.toLower();
        if (!orderFound && (lower == QLatin1Char('d') || lower == QLatin1Char('m'))) {
            symbols.dayFirst = lower == QLatin1Char('d');
            orderFound = true;
        }
        // Format characters such as the right-to-left mark are invisible and can stand next to the
        // real separator, so they must not be taken for it.
        if (!separatorFound && !c.isLetterOrNumber() && !c.isSpace() && c.category() != QChar::Other_Format) {
            symbols.separator = c;
            separatorFound = true;
        }
    }
    return symbols;
}

} // namespace editlocale

namespace {

QChar Tens(int value)
{
    return QChar('0' + (value / 10) % 10);
}

QChar Units(int value)
{
    return QChar('0' + value % 10);
}

// Zero padding gives each of the four year positions a digit to compare with: 950 becomes "0950".
QString FourDigits(int year)
{
    return QString::asprintf("%04d", year);
}

} // namespace

QDateTime CCtrlEdit::DateBehavior::Plain(const QDate& date, const QTime& time)
{
    return QDateTime(date, time, Qt::UTC);
}

CCtrlEdit::DateBehavior::DateBehavior(CCtrlEdit* edit)
    : m_minDate(Plain(QDate(1900, 1, 1), QTime(0, 0))), m_maxDate(Plain(QDate(9998, 12, 31), QTime(23, 59, 59)))
{
    // A virtual base is constructed by the most derived class, so the edit is assigned here and
    // not handed to a base constructor.
    m_edit = edit;
    const editlocale::DateSymbols symbols = editlocale::ReadDateSymbols();
    m_dateSeparator = symbols.separator;
    if (symbols.dayFirst)
        m_flags |= DayFirst;
}

// Only stores the bounds; text already in the control is not rechecked here. The minimum is
// expected not to lie after the maximum.
void CCtrlEdit::DateBehavior::SetDateRange(const QDateTime& minimum, const QDateTime& maximum)
{
    m_minDate = Plain(minimum.date(), minimum.time());
    m_maxDate = Plain(maximum.date(), maximum.time());
}

int CCtrlEdit::DateBehavior::DaysIn(int month, int year)
{
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // A month outside 1 to 12 gets the loosest limit, 31.
    if (month < 1 || month > 12)
        return 31;
    if (month == 2 && QDate::isLeapYear(year))
        return 29;
    return kDays[month - 1];
}

// --- reading ---

int CCtrlEdit::DateBehavior::GetMonth() const
{
    const QString text = DateText();
    // The month counts only once the text reaches its second digit: in day-first order "12/0" has
    // four characters, fewer than 5, and gives 0.
    const int end = (m_flags & DayFirst) ? 5 : 2;
    return text.size() < end ? 0 : FieldValue(text, MonthStart(), 2);
}

int CCtrlEdit::DateBehavior::GetDay() const
{
    const QString text = DateText();
    const int end = (m_flags & DayFirst) ? 2 : 5;
    return text.size() < end ? 0 : FieldValue(text, DayStart(), 2);
}

// The year is whatever follows the last separator in the first ten characters, so the separators
// of a time cannot match. With one separator typed this is the second field: "12/31" is read from
// the 31, which lies below the starting lowest year of 1900, and GetValidYear then ignores it.
int CCtrlEdit::DateBehavior::GetYear() const
{
    const QString text = DateText();
    const auto last = text.lastIndexOf(m_dateSeparator);
    if (last <= 0)
        return 0;
    return FieldValue(text, static_cast<int>(last + 1), 4);
}

// Gives the limits a year to work with while none is typed. A missing or half-typed year, such as
// 20 with a lowest year of 1900, is replaced by the current year, and the result is then held
// between the years of the two bounds.
int CCtrlEdit::DateBehavior::GetValidYear() const
{
    const int minYear = m_minDate.date().year();
    int year = GetYear();
    if (year < minYear) {
        year = m_edit->CurrentDateTime().date().year();
        if (year < minYear)
            year = minYear;
    }
    return std::min(year, m_maxDate.date().year());
}

int CCtrlEdit::DateBehavior::GetMinMonth() const
{
    return GetValidYear() == m_minDate.date().year() ? m_minDate.date().month() : 1;
}

int CCtrlEdit::DateBehavior::GetMaxMonth() const
{
    return GetValidYear() == m_maxDate.date().year() ? m_maxDate.date().month() : 12;
}

// A missing month reads as 0 and becomes the lowest month allowed. In day-first order the day is
// typed before any month, so it is normally checked against January and can go up to 31. The
// std::max keeps the upper limit from falling below the lower one, which std::clamp does not
// permit.
int CCtrlEdit::DateBehavior::ClampedMonth() const
{
    return std::clamp(GetMonth(), GetMinMonth(), std::max(GetMinMonth(), GetMaxMonth()));
}

// Year and month are parameters, so that GetValidText can test values that are not in the text.
int CCtrlEdit::DateBehavior::MinDayFor(int year, int month) const
{
    const QDate min = m_minDate.date();
    return year == min.year() && month == min.month() ? min.day() : 1;
}

int CCtrlEdit::DateBehavior::MaxDayFor(int year, int month) const
{
    const QDate max = m_maxDate.date();
    return year == max.year() && month == max.month() ? max.day() : DaysIn(month, year);
}

int CCtrlEdit::DateBehavior::GetMinDay() const
{
    return MinDayFor(GetValidYear(), ClampedMonth());
}

int CCtrlEdit::DateBehavior::GetMaxDay() const
{
    return MaxDayFor(GetValidYear(), ClampedMonth());
}

bool CCtrlEdit::DateBehavior::IsValidYear(int year) const
{
    return year >= m_minDate.date().year() && year <= m_maxDate.date().year();
}

// The day in the text is clamped first, so a missing day does not make a month invalid. The
// qualified call keeps to the date comparison even when a derived rule overrides IsWithinRange.
bool CCtrlEdit::DateBehavior::IsValidMonth(int month) const
{
    const int day = std::clamp(GetDay(), GetMinDay(), std::max(GetMinDay(), GetMaxDay()));
    const QDate date(GetValidYear(), month, day);
    return date.isValid() && DateBehavior::IsWithinRange(Plain(date, QTime(0, 0)), true);
}

bool CCtrlEdit::DateBehavior::IsValidDay(int day) const
{
    const QDate date(GetValidYear(), ClampedMonth(), day);
    return date.isValid() && DateBehavior::IsWithinRange(Plain(date, QTime(0, 0)), true);
}

// --- writing ---

QString CCtrlEdit::DateBehavior::FormatDate(int year, int month, int day) const
{
    const int first = (m_flags & DayFirst) ? day : month;
    const int second = (m_flags & DayFirst) ? month : day;
    // The year is padded to four places, which keeps the text at ten characters and the positions
    // fixed for years below 1000.
    return QString::asprintf("%02d", first) + m_dateSeparator + QString::asprintf("%02d", second) + m_dateSeparator +
           QString::asprintf("%4d", year);
}

// The whole text is replaced, so a time behind the date goes with it.
void CCtrlEdit::DateBehavior::SetDate(int year, int month, int day)
{
    m_edit->SetWindowText(FormatDate(year, month, day));
}

void CCtrlEdit::DateBehavior::SetDate(const QDate& date)
{
    SetDate(date.year(), date.month(), date.day());
}

void CCtrlEdit::DateBehavior::SetToday()
{
    SetDate(m_edit->CurrentDateTime().date());
}

// Takes a length and moves the selection, whereas ReplaceKeepingSelection takes an end position.
void CCtrlEdit::DateBehavior::ReplaceField(int start, int length, const QString& text)
{
    m_edit->SetSel(start, start + length);
    m_edit->ReplaceSel(text);
}

// Changes a day that is already there and does nothing while it is missing. The separator behind
// the digits is rewritten with them, hence three characters. The caller checks the range.
void CCtrlEdit::DateBehavior::SetDay(int day)
{
    if (GetDay() > 0)
        ReplaceKeepingSelection(DayStart(), DayStart() + 3, QString::asprintf("%02d", day) + m_dateSeparator);
}

void CCtrlEdit::DateBehavior::SetMonth(int month)
{
    if (GetMonth() <= 0)
        return;
    ReplaceKeepingSelection(MonthStart(), MonthStart() + 3, QString::asprintf("%02d", month) + m_dateSeparator);
    // The old day may not exist in the new month: 31 with month 04 becomes 30.
    AdjustDay();
}

void CCtrlEdit::DateBehavior::SetYear(int year)
{
    if (GetYear() <= 0)
        return;
    // The year has no separator behind it, so just positions 6 to 9 are replaced and a time that
    // follows stays.
    ReplaceKeepingSelection(6, 10, QString::asprintf("%4d", year));
    FitMonthAndDay();
}

// Leaves a missing day alone, since 0 means not typed yet, and replaces one outside the limits by
// the highest day allowed.
void CCtrlEdit::DateBehavior::AdjustDay()
{
    const int day = GetDay();
    if (day > 0 && (day < GetMinDay() || day > GetMaxDay()))
        SetDay(GetMaxDay());
}

void CCtrlEdit::DateBehavior::FitMonthAndDay()
{
    const int month = GetMonth();
    // SetMonth ends with AdjustDay itself, so the day is checked on both paths.
    if (month > 0 && (month < GetMinMonth() || month > GetMaxMonth()))
        SetMonth(GetMinMonth());
    else
        AdjustDay();
}

// --- validity ---

bool CCtrlEdit::DateBehavior::IsWithinRange(const QDateTime& value, bool) const
{
    // The value's own time zone is dropped, so a local time is compared by its calendar numbers.
    const QDateTime plain = Plain(value.date(), value.time());
    return value.isValid() && plain >= m_minDate && plain <= m_maxDate;
}

// A missing field reads as 0, which QDate rejects, so an incomplete date is invalid.
bool CCtrlEdit::DateBehavior::IsValid() const
{
    const QDate date(GetYear(), GetMonth(), GetDay());
    return date.isValid() && IsWithinRange(Plain(date, QTime(0, 0)), true);
}

QString CCtrlEdit::DateBehavior::DateErrorText() const
{
    const QDate min = m_minDate.date();
    const QDate max = m_maxDate.date();
    return QStringLiteral("Please specify a date between ") + FormatDate(min.year(), min.month(), min.day()) +
           QStringLiteral(" and ") + FormatDate(max.year(), max.month(), max.day()) + QLatin1Char('.');
}

void CCtrlEdit::DateBehavior::ShowErrorMessage()
{
    m_edit->ShowMessage(DateErrorText());
}

// Empty text stays empty, and a valid date is only reformatted. Otherwise each field is clamped in
// the order year, month, day, because each limit depends on the fields before it: "02/31/2023" in
// month-first order gives February with 28 days and so "02/28/2023".
QString CCtrlEdit::DateBehavior::GetValidText()
{
    if (Text().isEmpty())
        return QString();
    if (DateBehavior::IsValid())
        return FormatDate(GetYear(), GetMonth(), GetDay());
    // With no field readable, today is written into the control, and the getters below then parse
    // that text.
    if (GetYear() == 0 && GetMonth() == 0 && GetDay() == 0)
        SetToday();
    const int year = GetValidYear();
    int month = std::clamp(GetMonth(), GetMinMonth(), std::max(GetMinMonth(), GetMaxMonth()));
    int day = std::clamp(GetDay(), MinDayFor(year, month), std::max(1, MaxDayFor(year, month)));
    auto inRange = [&] {
        const QDate date(year, month, day);
        return date.isValid() && DateBehavior::IsWithinRange(Plain(date, QTime(0, 0)), true);
    };
    // The fields can fit one by one and the date still miss the range, because a bound keeps its
    // time: midnight lies before a minimum set at 10:00 on the same day. The lowest month is tried
    // next, and after it the highest day of that month.
    if (!inRange()) {
        month = GetMinMonth();
        day = std::clamp(day, MinDayFor(year, month), std::max(1, MaxDayFor(year, month)));
        if (!inRange())
            day = MaxDayFor(year, month);
    }
    return FormatDate(year, month, day);
}

// --- typing ---

QChar CCtrlEdit::DateBehavior::MinUnits(int fieldStart, QChar tens) const
{
    // Tens of 0 need units of at least 1, as there is no month or day 00.
    QChar min = tens == QLatin1Char('0') ? QLatin1Char('1') : QLatin1Char('0');
    const QDate bound = m_minDate.date();
    const int year = GetValidYear();
    if (fieldStart == MonthStart()) {
        const bool sameYears = bound.year() == m_maxDate.date().year();
        if (year == bound.year() && (IsValidYear(GetYear()) || sameYears))
            min = tens == Tens(bound.month()) ? Units(bound.month()) : QLatin1Char('0');
    } else if (year == bound.year() && ClampedMonth() == bound.month() && tens == Tens(bound.day())) {
        min = Units(bound.day());
    }
    return min;
}

QChar CCtrlEdit::DateBehavior::MaxUnits(int fieldStart, QChar tens) const
{
    const QDate bound = m_maxDate.date();
    const int year = GetValidYear();
    if (fieldStart == MonthStart()) {
        QChar max = tens == QLatin1Char('1') ? QLatin1Char('2') : QLatin1Char('9');
        const bool sameYears = bound.year() == m_minDate.date().year();
        if (year == bound.year() && (IsValidYear(GetYear()) || sameYears))
            max = tens == Tens(bound.month()) ? Units(bound.month()) : QLatin1Char('9');
        return max;
    }
    const int month = ClampedMonth();
    const int days = DaysIn(month, year);
    QChar max = QLatin1Char('9');
    // February 29 can be typed as long as the year is open; the limit of 28 or 29 applies once a
    // valid year is there. OnChar corrects the day when the year is completed.
    if (tens == QLatin1Char('2') && month == 2 && IsValidYear(GetYear()))
        max = Units(days);
    else if (tens == QLatin1Char('3'))
        max = Units(days);
    // In the month of the upper bound its day takes precedence over the length of the month: with
    // a bound on the 25th, tens 2 allow units up to 5.
    if (year == bound.year() && month == bound.month() && tens == Tens(bound.day()))
        max = Units(bound.day());
    return max;
}

QChar CCtrlEdit::DateBehavior::MinAt(int position) const
{
    const QString text = DateText();
    const QDate bound = m_minDate.date();
    if (position == MonthStart())
        return GetValidYear() == bound.year() ? Tens(bound.month()) : QLatin1Char('0');
    if (position == DayStart())
        return GetValidYear() == bound.year() && ClampedMonth() == bound.month() ? Tens(bound.day()) : QLatin1Char('0');
    // The units depend on the tens in front of them; where the text does not reach that far, 0 is
    // assumed.
    if (position == MonthStart() + 1 || position == DayStart() + 1)
        return MinUnits(position - 1, position - 1 < text.size() ? text.at(position - 1) : QLatin1Char('0'));
    const int k = position - 6;
    if (k < 0 || k > 3)
        return QLatin1Char('0');
    const QString bounds = FourDigits(bound.year());
    // The bound's digit matters only while the digits before it do not exceed the bound's own.
    // With a lowest year of 1900, a 1 must be followed by at least 9, but after a 2 any digit from
    // 0 will do.
    if (k == 0 || FieldValue(text, 6, k) <= bounds.left(k).toInt())
        return bounds.at(k);
    return QLatin1Char('0');
}

QChar CCtrlEdit::DateBehavior::MaxAt(int position) const
{
    const QString text = DateText();
    const QDate bound = m_maxDate.date();
    if (position == MonthStart())
        return GetValidYear() == bound.year() ? Tens(bound.month()) : QLatin1Char('1');
    if (position == DayStart()) {
        if (GetValidYear() == bound.year() && ClampedMonth() == bound.month())
            return Tens(bound.day());
        return Tens(DaysIn(ClampedMonth(), GetValidYear()));
    }
    if (position == MonthStart() + 1 || position == DayStart() + 1)
        return MaxUnits(position - 1, position - 1 < text.size() ? text.at(position - 1) : QLatin1Char('0'));
    const int k = position - 6;
    if (k < 0 || k > 3)
        return QLatin1Char('9');
    const QString bounds = FourDigits(bound.year());
    // Mirrors MinAt: with a highest year of 9998 the last digit stops at 8 after 999, and at 9
    // after 998.
    if (k == 0 || FieldValue(text, 6, k) >= bounds.left(k).toInt())
        return bounds.at(k);
    return QLatin1Char('9');
}

bool CCtrlEdit::DateBehavior::ValidAt(QChar c, int position) const
{
    return IsDigit(c) && c >= MinAt(position) && c <= MaxAt(position);
}

// The tens are passed in because they may not be in the text, as when a leading zero is about to
// be supplied.
bool CCtrlEdit::DateBehavior::ValidUnits(QChar c, int fieldStart, QChar tens) const
{
    return IsDigit(c) && c >= MinUnits(fieldStart, tens) && c <= MaxUnits(fieldStart, tens);
}

bool CCtrlEdit::DateBehavior::ValidField(int fieldStart, int value) const
{
    return fieldStart == MonthStart() ? IsValidMonth(value) : IsValidDay(value);
}

// The start of the selection decides which field is edited. At the end of the text a character is
// added, and before it the one at the caret is overwritten, so later fields keep their positions.
// AcceptChar is asked before the text is changed.
void CCtrlEdit::DateBehavior::OnChar(QChar c)
{
    if (HandleControlChar(c))
        return;
    int s = 0;
    int e = 0;
    Sel(s, e);
    const QString text = Text();
    const int length = static_cast<int>(text.size());

    if (s == 0 || s == 3) { // a field's tens
        if (ValidAt(c, s)) {
            if (!AcceptChar(c))
                return;
            if (s >= length) {
                Default();
                return;
            }
            ReplaceField(s, 1, QString(c));
            // The new tens may not go with the old units: 1 typed over the 0 of month 09 gives 19.
            // The units then become the lowest allowed, here 0 for month 10, and are selected so
            // that the next digit replaces them.
            if (Text().size() > s + 1 && !ValidField(s, FieldValue(Text(), s, 2))) {
                ReplaceField(s + 1, 1, QString(MinUnits(s, c)));
                m_edit->SetSel(s + 1, s + 2);
            }
            if (s == MonthStart())
                AdjustDay();
        } else if (s == length && MinAt(s) == QLatin1Char('0') && ValidUnits(c, s, QLatin1Char('0')) &&
                   AcceptChar(c)) {
            // A digit too high for the tens is taken as units with a leading zero: 5 typed as the
            // month gives "05".
            ReplaceField(s, 2, QLatin1Char('0') + QString(c));
        }
        return;
    }
    if (s == 1 || s == 4) { // a field's units
        const int start = s - 1;
        const QChar tens = text.at(start);
        if (ValidUnits(c, start, tens)) {
            if (!AcceptChar(c))
                return;
            if (s >= length) {
                Default();
                return;
            }
            ReplaceField(s, 1, QString(c));
            if (start == MonthStart()) {
                // When the new month forces another day, that day is selected to show the change
                // and let it be retyped.
                const int before = GetDay();
                AdjustDay();
                if (GetDay() != before)
                    m_edit->SetSel(DayStart(), DayStart() + 2);
            }
        } else if (c == m_dateSeparator && s == length && IsDigit(tens) && ValidField(start, tens.unicode() - '0') &&
                   AcceptChar(c)) {
            // A separator after a single digit completes the field: "1" and the separator become
            // "01" and the separator.
            ReplaceField(start, 1, QLatin1Char('0') + QString(tens) + m_dateSeparator);
        }
        return;
    }
    if (s == 2 || s == 5) { // the separators
        bool digit = false;
        // A digit typed where the separator belongs is tested against the next field. After the
        // first separator, a digit that only fits behind a leading zero also counts if nothing
        // follows, because the tens branch will accept it.
        if (IsDigit(c)) {
            if (s == 5)
                digit = ValidAt(c, 6);
            else
                digit = ValidAt(c, 3) ||
                        (s == length && MinAt(3) == QLatin1Char('0') && ValidUnits(c, 3, QLatin1Char('0')));
        }
        if ((c == m_dateSeparator || digit) && AcceptChar(c)) {
            ReplaceField(s, s < length ? 1 : 0, QString(m_dateSeparator));
            if (digit)
                m_edit->PostKey(c.unicode(), c); // typed again into the next field
        }
        return;
    }
    if (s >= 6 && s <= 9) { // the year
        if (!ValidAt(c, s) || !AcceptChar(c))
            return;
        if (s >= length) {
            Default();
        } else {
            ReplaceField(s, 1, QString(c));
            // A new digit can push the later ones out of range. With a lowest year of 1900, 1
            // typed over the first digit of 2024 gives 1024; the 0 at position 7 is too low, so
            // from there each digit gets its minimum and the year becomes 1900 with "900"
            // selected. The loops go left to right because each limit depends on the digits before
            // it, and they stop at position 9 to spare a time.
            const QString now = Text();
            const int last = std::min(9, static_cast<int>(now.size()) - 1);
            int firstBad = -1;
            for (int j = s + 1; j <= last && firstBad < 0; ++j)
                if (!ValidAt(Text().at(j), j))
                    firstBad = j;
            if (firstBad >= 0) {
                for (int j = firstBad; j <= last; ++j)
                    ReplaceField(j, 1, QString(MinAt(j)));
                m_edit->SetSel(firstBad, last + 1);
            }
        }
        // A half-typed year is normally below the range and changes nothing; once the year fits,
        // the other fields follow, so 02/29 becomes 02/28 with 2023.
        if (IsValidYear(GetYear())) {
            AdjustDay();
            FitMonthAndDay();
        }
    }
}

// Returns true when the caret is in or right behind a date field, even if the value did not
// change. Steps stop at the limits without wrapping round, and a missing or out-of-range value is
// not stepped.
bool CCtrlEdit::DateBehavior::DateStep(int vk, int s)
{
    const int step = vk == editkeys::Up ? 1 : -1;
    if (s >= 6 && s <= 10) {
        const int year = GetYear();
        const int min = m_minDate.date().year();
        const int max = m_maxDate.date().year();
        if (step > 0 ? (year >= min && year < max) : (year > min && year <= max))
            SetYear(year + step);
        return true;
    }
    if (s >= MonthStart() && s <= MonthStart() + 2) {
        const int month = GetMonth();
        if (step > 0 ? (month >= GetMinMonth() && month < GetMaxMonth())
                     : (month > GetMinMonth() && month <= GetMaxMonth()))
            SetMonth(month + step);
        return true;
    }
    if (s >= DayStart() && s <= DayStart() + 2) {
        const int day = GetDay();
        if (step > 0 ? (day >= GetMinDay() && day < GetMaxDay()) : (day > GetMinDay() && day <= GetMaxDay()))
            SetDay(day + step);
        return true;
    }
    return false;
}

void CCtrlEdit::DateBehavior::OnKeyDown(int vk)
{
    int s = 0;
    int e = 0;
    Sel(s, e);
    switch (vk) {
    case editkeys::Up:
    case editkeys::Down: DateStep(vk, s); break;
    case editkeys::Delete:
        // Deleting in the middle would shift the following characters out of their fixed
        // positions.
        if (IsTailDelete())
            Default();
        break;
    default: Default(); break;
    }
}

void CCtrlEdit::DateBehavior::DateReactions()
{
    if (!(m_flags & ReactionMask))
        return;
    // The blank makes an empty text non-empty, so GetValidText gets past its empty check, finds no
    // field and fills in today. IsValid and ShowErrorMessage are virtual calls, so a derived rule
    // brings its own check and message.
    React(
        Text().isEmpty(), [this] { return IsValid(); },
        [this] { m_edit->SetWindowText(QStringLiteral(" ")); }, [this] { Refresh(); },
        [this] { ShowErrorMessage(); });
}

void CCtrlEdit::DateBehavior::OnKillFocus()
{
    Behavior::OnKillFocus();
    DateReactions();
}
