#pragma once
// Captions: a styled text shown over a slide for part of its time, placed relative to the
// frame centre (x to the right, y upwards, in frame widths and heights), optionally
// animated by a text effect.
#include "core/ClassRegistry.h"
#include "core/StyledString.h"

#include <QString>

class CArchive;

class CTextCaption : public CObject {
public:
    static const CRuntimeClass classCTextCaption;

    // Style from the "TextStlye" setting, effect duration from "TextEffDur".
    CTextCaption();
    CTextCaption(const CTextCaption& other);
    CTextCaption& operator=(const CTextCaption& other);
    // A caption of an old project file: the plain text of the rich text, left and top
    // aligned, at (x, y). Fonts and colours of the rich text are not taken over.
    CTextCaption(const QString& richText, double x, double y);
    ~CTextCaption() override;

    const CRuntimeClass* GetRuntimeClass() const override { return &classCTextCaption; }
    void Serialize(CArchive& ar) override;

    CStyledString& GetStyledText() { return m_text; }
    const CStyledString& GetStyledText() const { return m_text; }
    void SetPosition(double x, double y);
    void GetPosition(double* x, double* y) const;
    // Start after the slide's start and duration, seconds.
    void SetTimes(double start, double duration);
    void GetTimes(double* start, double* duration) const;
    // An empty name is no effect; the duration changes only when given.
    void SetEffect(const QString& name, const double* duration = nullptr);
    QString GetEffect(double* duration = nullptr) const;
    void SetEffectDuration(double seconds) { m_effectDuration = seconds; }

private:
    CStyledString m_text;
    double m_x = 0.0;
    double m_y = 0.0;
    double m_start = 0.0;
    double m_duration = 0.0;
    QString m_effect;
    double m_effectDuration = 0.0;
};

// The plain text of an RTF document: paragraph and line marks become CR LF, tabs stay,
// escaped bytes are read as Windows-1252 (or UTF-8), Unicode escapes are honoured and
// font, colour, style and other destination groups are skipped. Text that is not RTF
// gives what can be read of it.
QString RtfToPlainText(const QString& rtf);
