#pragma once
// A ten-character date: month and day in the user's locale order with the locale's date
// separator, and a four-digit year, typed digit by digit over the field. Every digit is
// checked against the range of dates allowed when it is typed. The rule has no control of
// its own: it is the date half of the date-and-time rule of the multi-mask edit.
#include "controls/CtrlEdit.h"

#include <QDateTime>

class CCtrlEdit::DateBehavior : public virtual CCtrlEdit::Behavior {
public:
    static constexpr unsigned DayFirst = 0x10000;

    explicit DateBehavior(CCtrlEdit* edit);

    // The bounds; the date-only comparison keeps their times.
    void SetDateRange(const QDateTime& minimum, const QDateTime& maximum);
    QChar GetDateSeparator() const { return m_dateSeparator; }

    // Fields of the text (0 where missing).
    int GetMonth() const;
    int GetDay() const;
    int GetYear() const;
    // Bounds derived from the range and the text.
    int GetValidYear() const;
    int GetMinMonth() const;
    int GetMaxMonth() const;
    int GetMinDay() const;
    int GetMaxDay() const;
    bool IsValidYear(int year) const;
    bool IsValidMonth(int month) const;
    bool IsValidDay(int day) const;

    void SetDate(int year, int month, int day);
    void SetDate(const QDate& date);
    void SetToday();
    void SetDay(int day);
    void SetMonth(int month);
    void SetYear(int year);

    // The date in the field's format.
    QString FormatDate(int year, int month, int day) const;
    virtual bool IsValid() const;
    virtual bool IsWithinRange(const QDateTime& value, bool dateOnly) const;
    virtual void ShowErrorMessage();
    QString DateErrorText() const;

    QString GetValidText() override;
    void OnChar(QChar c) override;
    void OnKeyDown(int vk) override;
    void OnKillFocus() override;

    static int DaysIn(int month, int year);

protected:
    // Date-times compared as plain calendar values, free of time-zone gaps.
    static QDateTime Plain(const QDate& date, const QTime& time);
    // The first ten characters: the date of a date-and-time text.
    QString DateText() const { return Text().left(10); }
    int MonthStart() const { return (m_flags & DayFirst) ? 3 : 0; }
    int DayStart() const { return (m_flags & DayFirst) ? 0 : 3; }
    bool DateStep(int vk, int s);
    void DateReactions();

    QDateTime m_minDate;
    QDateTime m_maxDate;
    QChar m_dateSeparator = QLatin1Char('/');

private:
    int MinDayFor(int year, int month) const;
    int MaxDayFor(int year, int month) const;
    int ClampedMonth() const;
    // Lowest and highest digit a position takes now (date positions 0-9).
    QChar MinAt(int position) const;
    QChar MaxAt(int position) const;
    QChar MinUnits(int fieldStart, QChar tens) const;
    QChar MaxUnits(int fieldStart, QChar tens) const;
    bool ValidAt(QChar c, int position) const;
    bool ValidUnits(QChar c, int fieldStart, QChar tens) const;
    bool ValidField(int fieldStart, int value) const;
    void AdjustDay();
    void FitMonthAndDay();
    void ReplaceField(int start, int length, const QString& text);
};

namespace editlocale {
// The locale's short-date order and separator.
struct DateSymbols {
    bool dayFirst = false;
    QChar separator = QLatin1Char('/');
};
DateSymbols ReadDateSymbols();
} // namespace editlocale
