#pragma once
// Styled strings: a text with a font face, point size, style bits, colour and an optional
// outline. They measure and draw themselves with Qt's text layout, fit their size to a
// box, store themselves in project streams and in a one-line style text, and expand
// tokens through a string set.
#include "core/ClassRegistry.h"

#include <QFont>
#include <QMap>
#include <QRect>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <map>
#include <vector>

class CArchive;
class QImage;
class QPainter;

// Style bits.
enum StyledStringStyle : std::uint32_t {
    SsBold = 0x2,
    SsItalic = 0x4,
    SsUnderline = 0x8,
    SsLeft = 0x10,
    SsCenter = 0x20,
    SsRight = 0x40,
    SsHorzMask = 0x70,
    SsTop = 0x80,
    SsMiddle = 0x100,
    SsBottom = 0x200,
    SsVertMask = 0x380,
};

class CStyledString : public CObject {
public:
    static const CRuntimeClass classCStyledString;

    // The largest sizes a text is drawn with, whatever it holds: letters no higher than
    // kMaxPixelSize pixels (kMaxSize points at 96 dots per inch), an outline no wider. The
    // largest frame the program draws (4096 x 2304) shows nothing more of a wider outline.
    static constexpr std::uint32_t kMaxPixelSize = 10000;
    static constexpr std::uint32_t kMaxSize = 7500;
    static constexpr int kMaxOutlineWidth = 10000;
    // A size (points) and an outline width (pixels; 0 or less is none) held to those bounds.
    static std::uint32_t BoundSize(std::uint32_t size) { return size < kMaxSize ? size : kMaxSize; }
    static int BoundOutlineWidth(int width) { return width < kMaxOutlineWidth ? width : kMaxOutlineWidth; }

    CStyledString();
    CStyledString(const CStyledString& other);
    CStyledString& operator=(const CStyledString& other);
    ~CStyledString() override;

    const CRuntimeClass* GetRuntimeClass() const override { return &classCStyledString; }
    // Text, face, then size, style, colour, outline width and outline colour as int32. A
    // size or outline width read beyond its bound is held to it (and reported).
    void Serialize(CArchive& ar) override;

    // Colours are 0x00BBGGRR (red in the low byte).
    virtual std::uint32_t GetColor() const { return m_color; }
    virtual void SetColor(std::uint32_t color) { m_color = color; }
    // Either pointer may be null; true when the width is above 0.
    virtual bool GetOutline(std::uint32_t* color, int* width) const;
    virtual void SetOutlineWidth(int width) { m_outlineWidth = width; }
    virtual void SetOutlineColor(std::uint32_t color) { m_outlineColor = color; }

    // Copies every member; copying onto itself does nothing.
    void CopyFrom(const CStyledString& other);

    const QString& GetText() const { return m_text; }
    void SetText(const QString& text) { m_text = text; }
    void AssignText(const QString& text) { m_text = text; }
    const QString& GetFace() const { return m_face; }
    void SetFace(const QString& face) { m_face = face; }
    std::uint32_t GetSize() const { return m_size; }
    void SetSize(std::uint32_t size) { m_size = size; }
    std::uint32_t GetStyle() const { return m_style; }
    void SetStyle(std::uint32_t style) { m_style = style; }

    // Characters of the text; a surrogate pair counts once.
    int GetCharCount() const;
    // 1 + the line breaks; CR LF and LF CR count as one break each.
    int GetLineCount() const;
    // The line starting at pos (up to the first CR or LF) goes to line. Returns where the
    // next line starts, or -1: at the end of the text, or after a single-character break
    // with nothing behind it. After CR LF or LF CR the result is behind the pair, even
    // when nothing follows.
    static int GetNextLine(const QString& text, int pos, QString& line);

    // The font of the face, with a pixel height of size (or sizeOverride when not 0) x
    // the screen's vertical dots per inch / 72; the system font for an empty face.
    QFont CreateFont(bool antialiased, std::uint32_t sizeOverride = 0) const;

    // Lays the text out from rect's top left, moves the block inside rect by the
    // alignment and sets rect to the block; draws it when asked (painter not null): the
    // lines, and the letters of a line, that reach the painter's device.
    void RenderText(QPainter* painter, QRect& rect, bool draw, bool antialiased,
                    std::uint32_t sizeOverride = 0) const;
    void DrawInRect(QPainter& painter, const QRect& rect, bool antialiased) const;
    // The text block placed by the alignment relative to the origin; at least 1x1. A block
    // beyond what a rectangle holds (a text of many lines) is cut to 2^29 pixels.
    QRect MeasureText(QPainter* painter, bool antialiased, std::uint32_t sizeOverride = 0) const;
    // The text block's whole height; at least 1.
    std::int64_t MeasureHeight(QPainter* painter, bool antialiased, std::uint32_t sizeOverride = 0) const;
    // Changes the size so that the text's height becomes factor x its current height.
    // False (size unchanged) when the fitting settles below 6.
    bool FitSize(double factor, QPainter* painter = nullptr);
    // Fits the text to the height, and to the width when it is not 0.
    bool FitToRect(int width, std::int64_t height, QPainter* painter = nullptr);
    // Draws the text top-aligned into (margin, 0, width - margin, height) in the text
    // colour on an opaque background of the outline colour. True when text was drawn.
    bool DrawToBitmap(QImage& bitmap, int margin, bool antialiased) const;
    // Stores each character's advance width into widths (as many as fit), then draws
    // each character alone in its cell: from x = spacing, advancing by width + 2 x
    // spacing. Non-zero on success.
    int DrawCharCells(QImage& bitmap, int* widths, int count, int spacing, bool antialiased) const;

    // "face,size,style,colour,outline width,outline colour,"
    QString GetStyleKey() const;
    // Takes exactly six comma-terminated fields (numbers in C notation), the size and
    // outline width held to their bounds; otherwise changes nothing and returns false.
    bool SetFromStyleKey(const QString& key);

    // The text with every token of the map replaced by its value.
    QString ExpandTokens(const QMap<QString, QString>& tokens) const;

private:
    void Render(QPainter* painter, QRect& rect, bool draw, bool antialiased,
                std::uint32_t sizeOverride, std::uint32_t style, bool opaque) const;

    QString m_text;
    QString m_face;
    std::uint32_t m_size;
    std::uint32_t m_style;
    std::uint32_t m_color;
    int m_outlineWidth;
    std::uint32_t m_outlineColor;
};

// A set of strings searched all at once in a text through a character trie. Of two
// strings where one is a prefix of the other, the shorter one matches first.
class CStringSet {
public:
    // Total characters of keys the set holds at most.
    static constexpr int kMaxTotal = 65472;

    explicit CStringSet(int initialNodes = 64);

    // Inserts the string with its position in the set; false when the set is full.
    bool Add(const QString& text);
    int GetSize() const { return static_cast<int>(m_strings.size()); }
    const QString& GetAt(int index) const { return m_strings.at(index); }

    // Start of the first match in the text, or -1; index gets the matched string's
    // position. The text is copied.
    int FindFirst(const QString& text, int* index);
    // The next match behind the previous one, or -1.
    int FindNext(int* index);

private:
    struct Entry {
        std::uint32_t child = 0; // node, 0 = none
        std::uint32_t value = 0; // 1-based index of a string ending here, 0 = none
    };
    using Node = std::map<char16_t, Entry>;

    std::vector<Node> m_nodes; // node 0 is the root
    QStringList m_strings;
    int m_total = 0;
    QString m_search;
    int m_searchPos = 0;
};
