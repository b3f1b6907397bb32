#pragma once
// Free text with a length limit and forbidden characters, and text held to a mask whose
// symbol positions take characters of a class ('#': a decimal digit) and whose other
// positions are literals filled in by themselves.
#include "controls/CtrlEdit.h"

#include <functional>
#include <vector>

class CCtrlEdit::AlphanumericBehavior : public CCtrlEdit::Behavior {
public:
    // maxLength 0: no limit.
    AlphanumericBehavior(CCtrlEdit* edit, int maxLength = 0, const QString& invalidCharacters = QString());

    // Stores and refilters when different.
    void SetInvalidCharacters(const QString& characters);
    const QString& GetInvalidCharacters() const { return m_invalid; }
    // The limit has no refiltering setter of its own: the caller refreshes.
    void SetMaxLengthField(int maxLength) { m_maxLength = maxLength; }
    int GetMaxLength() const { return m_maxLength; }

    QString GetValidText() override;
    void OnChar(QChar c) override;

private:
    int m_maxLength;
    QString m_invalid;
};

class CCtrlEdit::MaskedBehavior : public CCtrlEdit::Behavior {
public:
    // One mask character that stands for a class of characters.
    class Symbol {
    public:
        using Validator = std::function<bool(QChar)>;
        using Converter = std::function<QChar(QChar)>;

        Symbol() = default;
        Symbol(QChar character, Validator validator, Converter converter = {});
        virtual ~Symbol() = default;
        Symbol(const Symbol&) = default;
        Symbol& operator=(const Symbol&) = default;

        // True without a validator.
        virtual bool IsValid(QChar c) const;
        // Unchanged without a converter.
        virtual QChar Convert(QChar c) const;
        QChar GetChar() const { return m_char; }

    private:
        QChar m_char;
        Validator m_validator;
        Converter m_converter;
    };

    MaskedBehavior(CCtrlEdit* edit, const QString& mask = QString());

    // Stores and refilters when different; an empty mask is free text.
    void SetMask(const QString& mask);
    const QString& GetMask() const { return m_mask; }
    // The symbols, for the owner to replace or extend before text is shown. At first one:
    // '#' for a decimal digit.
    std::vector<Symbol>& GetSymbols() { return m_symbols; }

    QString GetValidText() override;
    void OnChar(QChar c) override;
    void OnKeyDown(int vk) override;

private:
    bool IsSymbolChar(QChar m) const;
    const Symbol* FirstSymbol(QChar m) const;
    bool TypeAt(QChar c, int s);

    QString m_mask;
    std::vector<Symbol> m_symbols;
};

class CCtrlEditAlphanumeric : public CCtrlEdit, public CCtrlEdit::AlphanumericBehavior {
    Q_OBJECT
public:
    explicit CCtrlEditAlphanumeric(QWidget* parent = nullptr, int maxLength = 0,
                                   const QString& invalidCharacters = QString());

    QString GetValidText() override { return CCtrlEdit::AlphanumericBehavior::GetValidText(); }
    void Refresh() override { CCtrlEdit::Refresh(); }
    bool AcceptChar(QChar c) override { return CCtrlEdit::AcceptChar(c); }

protected:
    void OnCharMessage(QChar c) override { CCtrlEdit::AlphanumericBehavior::OnChar(c); }
};

class CCtrlEditMasked : public CCtrlEdit, public CCtrlEdit::MaskedBehavior {
    Q_OBJECT
public:
    explicit CCtrlEditMasked(QWidget* parent = nullptr, const QString& mask = QString());

    QString GetValidText() override { return CCtrlEdit::MaskedBehavior::GetValidText(); }
    void Refresh() override { CCtrlEdit::Refresh(); }
    bool AcceptChar(QChar c) override { return CCtrlEdit::AcceptChar(c); }

protected:
    void OnCharMessage(QChar c) override { CCtrlEdit::MaskedBehavior::OnChar(c); }
    void OnKeyDownMessage(int vk) override { CCtrlEdit::MaskedBehavior::OnKeyDown(vk); }
};
