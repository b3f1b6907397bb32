#pragma once
// The edit that is told at run time what it holds: its owner passes a mask and the edit
// picks the rule for it (free text with a length limit, a masked pattern, a number, a
// date, a time, or a date and time). The date-and-time rule joins the date and time rules
// into one text (the date, a blank, the time) and can act as either alone.
#include "controls/CtrlEditDate.h"
#include "controls/CtrlEditMasked.h"
#include "controls/CtrlEditNumeric.h"
#include "controls/CtrlEditTime.h"

class CCtrlEdit::DateTimeBehavior : public CCtrlEdit::DateBehavior, public CCtrlEdit::TimeBehavior {
public:
    static constexpr unsigned DateOnly = 0x100;
    static constexpr unsigned TimeOnly = 0x200;

    explicit DateTimeBehavior(CCtrlEdit* edit);

    bool IsValid() const override;
    bool IsWithinRange(const QDateTime& value, bool dateOnly) const override;
    void ShowErrorMessage() override;
    QString ErrorText() const;

    QString GetValidText() override;
    void OnChar(QChar c) override;
    void OnKeyDown(int vk) override;
    void OnKillFocus() override;

    // The form of construction (locale order and hour form) plus the given flags and
    // fraction (a null separator: the time separator).
    void ResetForm(unsigned add, int denominator = 0, QChar fractionSeparator = QChar());

protected:
    int ComputeStart() const override;

private:
    unsigned m_localeFlags;
    QChar m_timeSeparator;
};

class CCtrlEditMultiMasked : public CCtrlEdit {
    Q_OBJECT
public:
    explicit CCtrlEditMultiMasked(QWidget* parent = nullptr);

    // Chooses and configures the rule for the mask.
    void SetMask(const QString& mask);

    CCtrlEdit::AlphanumericBehavior& AlphanumericRule() { return m_alphanumeric; }
    CCtrlEdit::NumericBehavior& NumericRule() { return m_numeric; }
    CCtrlEdit::MaskedBehavior& MaskedRule() { return m_masked; }
    CCtrlEdit::DateTimeBehavior& DateTimeRule() { return m_dateTime; }
    CCtrlEdit::Behavior* CurrentRule() const { return m_current; }

    QString GetValidText() override { return m_current->GetValidText(); }

protected:
    void OnCharMessage(QChar c) override { m_current->OnChar(c); }
    void OnKeyDownMessage(int vk) override { m_current->OnKeyDown(vk); }
    void OnKillFocusMessage() override { m_current->OnKillFocus(); }
    void OnPasteMessage() override { m_current->OnPaste(); }

private:
    CCtrlEdit::AlphanumericBehavior m_alphanumeric;
    CCtrlEdit::NumericBehavior m_numeric;
    CCtrlEdit::MaskedBehavior m_masked;
    CCtrlEdit::DateTimeBehavior m_dateTime;
    CCtrlEdit::Behavior* m_current;
};
