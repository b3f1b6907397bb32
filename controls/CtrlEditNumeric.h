#pragma once
// A signed decimal number: limited whole digits and decimal places, the user's locale
// sign, decimal point and group separator (read once, at construction), optional grouping
// and a fixed prefix, a range, and formatting and repair when the field loses the focus.
#include "controls/CtrlEdit.h"

#include <limits>

class CCtrlEdit::NumericBehavior : public CCtrlEdit::Behavior {
public:
    static constexpr unsigned PadWholeDigits = 0x100;
    static constexpr unsigned PadDecimalDigits = 0x200;
    static constexpr unsigned NoPadIfEmpty = 0x400;
    static constexpr unsigned TrimLeadingZeros = 0x800;
    static constexpr unsigned NoNegative = 0x1000;
    static constexpr unsigned AutoDecimalPoint = 0x2000;
    static constexpr unsigned PadDecimalsAlways = 0x4000;
    static constexpr unsigned PadDecimalsOnRefresh = 0x8000;

    // A negative whole-digit count means that many digits and no negative numbers.
    NumericBehavior(CCtrlEdit* edit, int maxWholeDigits, int maxDecimalPlaces);

    void SetMaxWholeDigits(int digits);
    int GetMaxWholeDigits() const { return m_maxWhole; }
    void SetMaxDecimalPlaces(int places);
    int GetMaxDecimalPlaces() const { return m_maxDecimals; }
    void AllowNegative(bool allow = true);
    bool IsNegativeAllowed() const { return !(m_flags & NoNegative); }
    // Bounds are inclusive and not compared with each other.
    void SetRange(double minimum, double maximum);
    double GetMinimum() const { return m_min; }
    double GetMaximum() const { return m_max; }
    // Digits, decimals, grouping and prefix from a mask such as "$ ###,###.##".
    void SetMask(const QString& mask);

    QChar GetNegativeSign() const { return m_negative; }
    QChar GetDecimalPoint() const { return m_decimal; }
    QChar GetGroupSeparator() const { return m_group; }
    int GetDigitsPerGroup() const { return m_digitsPerGroup; }
    const QString& GetPrefix() const { return m_prefix; }

    // The number in the field (0 when empty); the integer part of it.
    double GetValue() const;
    int GetValueInt() const;
    // Writes the value with six decimals (trimmed of trailing zeros when asked) through
    // the valid-text filter.
    void SetValue(double value, bool trimTrailingZeros = true);
    void SetValueInt(int value);

    // The value lies within the range.
    virtual bool IsValid() const;
    virtual void ShowErrorMessage();
    // Moves an invalid value into the range.
    void AdjustWithinRange();

    // The bare number of a text: digits, the first decimal point, the sign in front when
    // the text holds one anywhere.
    QString GetNumericText(const QString& text) const;
    // The range message for the current bounds.
    QString ErrorMessageText() const;

    QString GetValidText() override;
    void OnChar(QChar c) override;
    void OnKeyDown(int vk) override;
    void OnKillFocus() override;

private:
    int CountSeparators(const QString& text) const;
    void AdjustSeparators(int separatorsBefore);
    void DefaultTyping(QChar c, bool adjust, int separatorsBefore);
    QString FormatValue(double value, bool trim) const;
    QString Format(const QString& numeric) const;

    int m_maxWhole;
    int m_maxDecimals;
    QChar m_negative = QLatin1Char('-');
    QChar m_decimal = QLatin1Char('.');
    QChar m_group = QLatin1Char(',');
    int m_digitsPerGroup = 0;
    QString m_prefix;
    double m_min = std::numeric_limits<double>::lowest();
    double m_max = std::numeric_limits<double>::max();
    bool m_adjusting = false;
};

class CCtrlEditNumeric : public CCtrlEdit, public CCtrlEdit::NumericBehavior {
    Q_OBJECT
public:
    explicit CCtrlEditNumeric(QWidget* parent = nullptr, int maxWholeDigits = 9, int maxDecimalPlaces = 4);

    QString GetValidText() override { return CCtrlEdit::NumericBehavior::GetValidText(); }
    void Refresh() override { CCtrlEdit::Refresh(); }
    bool AcceptChar(QChar c) override { return CCtrlEdit::AcceptChar(c); }

protected:
    void OnCharMessage(QChar c) override { CCtrlEdit::NumericBehavior::OnChar(c); }
    void OnKeyDownMessage(int vk) override { CCtrlEdit::NumericBehavior::OnKeyDown(vk); }
    // The rule's focus loss sends the notification itself, once.
    void OnKillFocusMessage() override { CCtrlEdit::NumericBehavior::OnKillFocus(); }
};

class CCtrlEditInteger : public CCtrlEditNumeric {
    Q_OBJECT
public:
    explicit CCtrlEditInteger(QWidget* parent = nullptr, int maxDigits = 9);
};

namespace editlocale {
// The first character of a locale symbol that is not a direction or other format mark;
// the fallback when there is none.
QChar FirstSymbol(const QString& symbol, QChar fallback);
} // namespace editlocale
