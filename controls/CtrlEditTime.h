#pragma once
// A time of day: hours and minutes, optionally seconds and a two-digit fraction of a
// second, in 12-hour form with the locale's designators or in 24-hour form, with the
// locale's time separator; the hours can be hidden (minutes:seconds.fraction). Digits are
// typed over the field with per-digit bounds, the arrow keys step the field under the
// caret, A and P switch the designator.
#include "controls/CtrlEdit.h"

#include <QTime>

class CCtrlEdit::TimeBehavior : public virtual CCtrlEdit::Behavior {
public:
    static constexpr unsigned NoHours = 0x1000;
    static constexpr unsigned Hours24 = 0x2000;
    static constexpr unsigned ShowSeconds = 0x4000;
    static constexpr unsigned ShowFraction = 0x8000;

    explicit TimeBehavior(CCtrlEdit* edit);

    bool ModifyFlags(unsigned add, unsigned remove) override;

    void ShowHours(bool show = true);
    void Set24HourFormat(bool on = true);
    // Fraction units in a second; above 0 shows seconds and the fraction.
    void SetFraction(int denominator);
    int GetFractionDenominator() const { return m_denominator; }
    void SetFractionSeparator(QChar separator);
    void SetTimeRange(const QTime& minimum, const QTime& maximum);
    QChar GetSeparator() const { return m_separator; }
    const QString& GetAMText() const { return m_am; }
    const QString& GetPMText() const { return m_pm; }
    // Text position of the hours' first digit (negative when they are hidden).
    int GetStart() const { return m_start; }

    // Fields of the text; -1 where missing (the hour reads 0 when hidden).
    int GetHour() const;
    int GetMinute() const;
    int GetSecond() const;
    int GetFraction() const;
    // The designator from its start to the end of the text; empty when none.
    QString GetAMPM() const;
    // The time of day in the text (an invalid time when hours or minutes are missing).
    QTime GetTime() const;
    double GetSeconds() const;

    void SetTime(int hour, int minute, int second = 0, int fraction = 0);
    void SetTime(const QTime& time);
    void SetSeconds(double seconds);
    void SetHour(int hour);
    void SetMinute(int minute);
    void SetSecond(int second);
    void SetFractionValue(int fraction);
    void SetAMPM(bool am);

    // The text of a time in the field's form. An hour with a designator is taken as
    // 12-hour time; without one as 24-hour time (the designator is then filled in).
    virtual QString FormatTime(int hour, int minute, int second, int fraction, QString* designator = nullptr) const;
    virtual bool IsValid() const;
    virtual bool IsWithinRange(const QDateTime& value, bool dateOnly) const;
    virtual void ShowErrorMessage();
    QString TimeErrorText() const;
    void AdjustWithinRange();

    QString GetValidText() override;
    void OnChar(QChar c) override;
    void OnKeyDown(int vk) override;
    void OnKillFocus() override;

    static int To24(int hour, bool pm);

protected:
    // Where the hours start for the current flags.
    virtual int ComputeStart() const;
    bool IsValidTime(bool checkRange) const;
    bool Is12() const { return !(m_flags & Hours24); }
    // Text position of the blank before the designator.
    int BlankPos() const;
    bool HasProperDesignator() const;
    void DesignatorKey(QChar c);
    void StepUp(int s);
    void StepDown(int s);
    bool IsDesignatorPos(int s) const;
    // Two digits at a text position, -1 when they are not there.
    int DigitsAt(int at) const;
    QChar HourUnitsMin(QChar tens) const;
    QChar HourUnitsMax(QChar tens) const;

    QTime m_min{0, 0, 0};
    QTime m_max{23, 59, 59};
    QChar m_separator = QLatin1Char(':');
    QChar m_fractionSeparator = QLatin1Char(':');
    QString m_am = QStringLiteral("AM");
    QString m_pm = QStringLiteral("PM");
    int m_start = 0;
    int m_denominator = 0;

private:
    void Put(const QString& text, int s);
    void SetField(int position, int value);
    void EnsureDesignator();
    bool ValidHour(int hour) const;
};

class CCtrlEditTime : public CCtrlEdit, public CCtrlEdit::TimeBehavior {
    Q_OBJECT
public:
    explicit CCtrlEditTime(QWidget* parent = nullptr);

    QString GetValidText() override { return CCtrlEdit::TimeBehavior::GetValidText(); }
    void Refresh() override { CCtrlEdit::Refresh(); }
    bool AcceptChar(QChar c) override { return CCtrlEdit::AcceptChar(c); }

protected:
    void OnCharMessage(QChar c) override;
    void OnKeyDownMessage(int vk) override { CCtrlEdit::TimeBehavior::OnKeyDown(vk); }
    // The rule's focus loss sends the notification itself, once.
    void OnKillFocusMessage() override { CCtrlEdit::TimeBehavior::OnKillFocus(); }
    void OnPasteMessage() override { CCtrlEdit::TimeBehavior::OnPaste(); }
};

namespace editlocale {
// The locale's time separator, its 24-hour form, and its designators cut to two
// characters (back to AM and PM when unusable).
struct TimeSymbols {
    QChar separator = QLatin1Char(':');
    bool hours24 = false;
    QString am = QStringLiteral("AM");
    QString pm = QStringLiteral("PM");
};
TimeSymbols ReadTimeSymbols();
} // namespace editlocale
