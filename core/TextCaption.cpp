/*
 * Keeps a caption's state, moves it to and from project streams, and turns old rich text into the
 * plain text a caption stores. RtfToPlainText hands the string to a CRtfReader, which walks it
 * once: Read separates braces, backslashes and text, ReadControl and ReadSymbol interpret what
 * follows a backslash, and Emit adds output subject to the skip state of the current group. A
 * default caption takes its style and effect duration from the settings, one made from rich text
 * only the duration. Serialize writes and reads the fields in one fixed order.
 */
#include "core/TextCaption.h"

#include "core/Archive.h"
#include "util/Settings.h"

#include <QByteArray>
#include <QStringDecoder>

#include <limits>
#include <vector>

const CRuntimeClass CTextCaption::classCTextCaption = {"CTextCaption", kModelClassSchema,
                                                       &CreateObjectOf<CTextCaption>, nullptr};

namespace {

// The registration is a side effect of initialising this constant; nothing reads its value.
[[maybe_unused]] const bool registered = CClassRegistry::Instance().Register(CTextCaption::classCTextCaption);

// Fields in the order of CStyledString::GetStyleKey; the closing comma is needed because
// SetFromStyleKey wants six terminated fields. Style 288 is 0x120, SsCenter | SsMiddle, and colour
// 16777215 is 0xFFFFFF, white.
const QString kDefaultStyle = QStringLiteral("Arial,20,288,16777215,0,16777215,");
constexpr int kDefaultEffectDuration = 33; // hundredths of a second
constexpr std::uint32_t kLegacyCaptionStyle = SsLeft | SsTop;

// In seconds: the setting counts hundredths, so the default 33 gives 0.33.
double DefaultEffectDuration()
{
    return GetSettingInt(QStringLiteral("TextEffDur"), kDefaultEffectDuration) / 100.0;
}

// Destinations whose text is not part of the document's text.
bool IsSkippedDestination(const QString& word)
{
    // Names are compared whole and case-sensitively, which is why headerl needs its own entry
    // beside header.
    static const char* const names[] = {
        "fonttbl", "colortbl", "stylesheet", "info", "pict", "header", "footer", "headerl", "headerr",
        "headerf", "footerl", "footerr", "footerf", "footnote", "object", "generator", "listtable",
        "listoverridetable", "revtbl", "rsidtbl", "themedata", "colorschememapping", "latentstyles",
        "datastore", "xmlnstbl", "filetbl", "fldinst", "bkmkstart", "bkmkend", "field"};
    for (const char* name : names) {
        if (word == QLatin1String(name))
            return true;
    }
    return false;
}

// Keeps a reference to the source string, which must outlive the reader. Position and output are
// not reset, so one object serves one Read.
class CRtfReader {
public:
    explicit CRtfReader(const QString& rtf) : m_rtf(rtf) {}

    QString Read()
    {
        const int n = static_cast<int>(m_rtf.size());
        while (m_pos < n) {
            const QChar c = m_rtf.at(m_pos);
            if (c == QLatin1Char('{')) {
                ++m_pos;
                m_stack.push_back(m_state);
            } else if (c == QLatin1Char('}')) {
                ++m_pos;
                // A surplus closing brace changes nothing; popping an empty stack would be
                // undefined behaviour.
                if (!m_stack.empty()) {
                    m_state = m_stack.back();
                    m_stack.pop_back();
                }
            } else if (c == QLatin1Char('\\')) {
                ++m_pos;
                ReadControl();
            } else {
                ++m_pos;
                // Bare line breaks only wrap the RTF source; breaks in the text come from \par,
                // \line or an escaped line break.
                if (c != QLatin1Char('\r') && c != QLatin1Char('\n'))
                    Emit(c);
            }
        }
        // Escaped bytes at the very end have no later character that would flush them.
        FlushBytes();
        return m_out;
    }

private:
    struct State {
        bool skip = false;
        int unicodeSkip = 1; // characters that stand in for a \u character
    };

    void ReadControl()
    {
        const int n = static_cast<int>(m_rtf.size());
        if (m_pos >= n)
            return;
        const QChar c = m_rtf.at(m_pos);
        // A control symbol is a single character and, unlike a control word, takes no number and
        // no delimiting space.
        if (!c.isLetter()) {
            ++m_pos;
            ReadSymbol(c);
            return;
        }
        const int wordStart = m_pos;
        while (m_pos < n && m_rtf.at(m_pos).isLetter() && m_rtf.at(m_pos).unicode() < 128)
            ++m_pos;
        const QString word = m_rtf.mid(wordStart, m_pos - wordStart);
        bool hasParam = false;
        long long param = 0;
        bool negative = false;
        if (m_pos < n && m_rtf.at(m_pos) == QLatin1Char('-')) {
            negative = true;
            ++m_pos;
        }
        int digits = 0;
        while (m_pos < n && m_rtf.at(m_pos).isDigit() && m_rtf.at(m_pos).unicode() < 128) {
            // Only the first ten digits count, which keeps param far from overflow; the rest are
            // still consumed so that they do not show up as text.
            if (digits++ < 10)
                param = param * 10 + (m_rtf.at(m_pos).unicode() - '0');
            hasParam = true;
            ++m_pos;
        }
        if (negative)
            param = -param;
        // Just one space is taken: "\tab  x" with two spaces gives a tab, one space and x.
        if (m_pos < n && m_rtf.at(m_pos) == QLatin1Char(' '))
            ++m_pos; // the delimiter belongs to the control word
        ControlWord(word, hasParam, param);
    }

    void ReadSymbol(QChar c)
    {
        switch (c.unicode()) {
        case '\\':
        case '{':
        case '}':
            Emit(c);
            break;
        case '~':
            Emit(QChar(0x00A0));
            break;
        case '_':
            Emit(QChar(0x2011));
            break;
        case '*':
            m_state.skip = true; // an optional destination this reader does not know
            break;
        case '\'': {
            // On malformed or cut-off digits HexByte returns -1 without moving, so what follows
            // the quote is then read as ordinary text.
            const int value = HexByte();
            if (value < 0)
                break;
            if (m_pendingSkip > 0) {
                --m_pendingSkip;
                break;
            }
            if (!m_state.skip)
                m_bytes.append(static_cast<char>(value));
            break;
        }
        case '\r':
        case '\n':
            Emit(QStringLiteral("\r\n"));
            break;
        default:
            break; // \- optional hyphen and unknown symbols
        }
    }

    int HexByte()
    {
        if (m_pos + 2 > static_cast<int>(m_rtf.size()))
            return -1;
        bool ok = false;
        const int value = m_rtf.mid(m_pos, 2).toInt(&ok, 16);
        if (!ok)
            return -1;
        m_pos += 2;
        return value;
    }

    void ControlWord(const QString& word, bool hasParam, long long param)
    {
        if (IsSkippedDestination(word)) {
            m_state.skip = true;
        } else if (word == QLatin1String("par") || word == QLatin1String("line")) {
            Emit(QStringLiteral("\r\n"));
        } else if (word == QLatin1String("tab")) {
            Emit(QLatin1Char('\t'));
        } else if (word == QLatin1String("uc") && hasParam) {
            m_state.unicodeSkip = static_cast<int>(qBound(0LL, param, 16LL));
        } else if (word == QLatin1String("u") && hasParam) {
            // RTF writes the number as a signed 16-bit value: -4051 becomes 61485 (0xF02D).
            if (param < 0)
                param += 65536;
            if (param >= 0 && param <= 0xFFFF)
                Emit(QChar(static_cast<char16_t>(param)));
            m_pendingSkip = m_state.unicodeSkip;
        }
    }

    void Emit(QChar c)
    {
        if (m_pendingSkip > 0) {
            --m_pendingSkip;
            return;
        }
        if (m_state.skip)
            return;
        FlushBytes();
        m_out.append(c);
    }
    void Emit(const QString& text)
    {
        m_pendingSkip = 0;
        if (m_state.skip)
            return;
        FlushBytes();
        m_out.append(text);
    }

    void FlushBytes()
    {
        if (m_bytes.isEmpty())
            return;
        // Escaped bytes are collected into a run because a UTF-8 character may span several: C3 A9
        // decodes to é, while a lone E9 is an error and goes to the legacy decoder. Stateless
        // makes a sequence cut off at the end an error as well. The appended 0xFF is chopped off
        // again after decoding.
        QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
        const QString text = utf8.decode(m_bytes);
        if (!utf8.hasError()) {
            m_out.append(text);
        } else {
            // 0xFF is never UTF-8: the legacy decoder takes every byte as Windows-1252.
            m_out.append(DecodeLegacyText(m_bytes + '\xFF').chopped(1));
        }
        m_bytes.clear();
    }

    const QString& m_rtf;
    int m_pos = 0;
    State m_state;
    std::vector<State> m_stack;
    int m_pendingSkip = 0;
    QByteArray m_bytes;
    QString m_out;
};

} // namespace

QString RtfToPlainText(const QString& rtf)
{
    return CRtfReader(rtf).Read();
}

CTextCaption::CTextCaption() : m_effectDuration(DefaultEffectDuration())
{
    const QString style = GetSettingString(QStringLiteral("TextStlye"), kDefaultStyle);
    // A malformed style text is rejected whole by SetFromStyleKey, leaving the style that
    // CStyledString's own constructor set.
    if (!style.isEmpty())
        m_text.SetFromStyleKey(style);
}

CTextCaption::CTextCaption(const CTextCaption& other) : CObject()
{
    *this = other;
}

CTextCaption& CTextCaption::operator=(const CTextCaption& other)
{
    if (&other == this)
        return *this;
    m_text.CopyFrom(other.m_text);
    m_x = other.m_x;
    m_y = other.m_y;
    m_start = other.m_start;
    m_duration = other.m_duration;
    m_effect = other.m_effect;
    m_effectDuration = other.m_effectDuration;
    return *this;
}

// The style setting is not consulted here, so a changed default does not restyle old captions.
// Start and duration stay 0 until SetTimes.
CTextCaption::CTextCaption(const QString& richText, double x, double y)
    : m_x(x), m_y(y), m_effectDuration(DefaultEffectDuration())
{
    m_text.SetStyle(kLegacyCaptionStyle);
    m_text.AssignText(RtfToPlainText(richText));
}

CTextCaption::~CTextCaption() = default;

void CTextCaption::SetPosition(double x, double y)
{
    m_x = x;
    m_y = y;
}

// Either pointer may be null when the caller wants one value only.
void CTextCaption::GetPosition(double* x, double* y) const
{
    if (x)
        *x = m_x;
    if (y)
        *y = m_y;
}

void CTextCaption::SetTimes(double start, double duration)
{
    m_start = start;
    m_duration = duration;
}

void CTextCaption::GetTimes(double* start, double* duration) const
{
    if (start)
        *start = m_start;
    if (duration)
        *duration = m_duration;
}

void CTextCaption::SetEffect(const QString& name, const double* duration)
{
    m_effect = name;
    if (duration)
        m_effectDuration = *duration;
}

QString CTextCaption::GetEffect(double* duration) const
{
    if (duration)
        *duration = m_effectDuration;
    return m_effect;
}

void CTextCaption::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        // This order is the stream format: the loading branch below must read the same fields in
        // the same sequence, with the effect's duration ahead of its name.
        m_text.Serialize(ar);
        ar.WriteDouble(m_x);
        ar.WriteDouble(m_y);
        ar.WriteDouble(m_start);
        ar.WriteDouble(m_duration);
        ar.WriteDouble(m_effectDuration);
        ar.WriteString(m_effect);
        return;
    }
    m_text.Serialize(ar);
    // Positions have no range of their own, but must be numbers.
    constexpr ValueRange anyPosition{-std::numeric_limits<double>::max(), std::numeric_limits<double>::max()};
    m_x = ar.ReadDoubleIn(anyPosition, 0.0);
    m_y = ar.ReadDoubleIn(anyPosition, 0.0);
    m_start = ar.ReadDoubleIn(kSecondsRange, 0.0);
    m_duration = ar.ReadDoubleIn(kSecondsRange, 0.0);
    // The fallback is the current setting rather than 0, as for a new caption.
    m_effectDuration = ar.ReadDoubleIn(kSecondsRange, DefaultEffectDuration());
    m_effect = ar.ReadString();
}
