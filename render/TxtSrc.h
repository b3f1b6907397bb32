#pragma once
// Text rasters: a styled string drawn once into a premultiplied 32-bit picture that a clip
// then warps frame by frame like any other picture. The raster is bottom-up, as the frames
// are; its crop (what the placement fits) is the text box, without the drawing margins.
//
//   CTxtSrcString  the whole text (any number of lines), 5 pixels of margin left and right,
//                  and a grey half-transparent box of the raster's size for editing
//   CTxtSrcChar    one line, every character alone in a cell of its advance plus 10 pixels,
//                  so that a text effect can move single characters

#include "core/StyledString.h"
#include "render/FrameSrc.h"

#include <QImage>

#include <vector>

class CTxtSrc : public CFrameSrc {
public:
    ~CTxtSrc() override;

    // Renders the styled string (an empty text as one space) into a new raster; on
    // success the source shows it and its crop is the text box. False when drawing failed.
    bool Render(CStyledString style);

    int GetTextWidth() const { return m_textWidth; }
    int GetTextHeight() const { return m_textHeight; }

protected:
    // Size of the raster for the style; stores the text size.
    virtual bool Measure(const CStyledString& style, int* width, int* height) = 0;
    // Draws the text into the bitmap (text colour on the outline colour); false on failure.
    virtual bool DrawText(const CStyledString& style, QImage& bitmap) = 0;
    virtual bool Finish() = 0;

    // The crop is always the text box.
    void Prepare(const PixelRect& crop) override;
    // The whole raster is drawn: the text box sits in its middle.
    const CBmpView* GetOutputView() override { return &m_view; }

    CVexaBlock m_raster;
    int m_rasterStride = 0;
    int m_textWidth = 0;
    int m_textHeight = 0;
};

class CTxtSrcString : public CTxtSrc {
public:
    // Grey at half opacity over the raster's size, or null.
    const CBmpView* GetBoxView() const { return m_boxPixels ? &m_boxView : nullptr; }

protected:
    bool Measure(const CStyledString& style, int* width, int* height) override;
    bool DrawText(const CStyledString& style, QImage& bitmap) override;
    bool Finish() override;

private:
    CVexaBlock m_boxPixels;
    CBmpView m_boxView;
};

class CTxtSrcChar : public CTxtSrc {
public:
    // A character's cell is its advance plus this many pixels.
    static constexpr int kCellExtra = 10;

    int GetCharCount() const { return static_cast<int>(m_advances.size()); }
    int GetLineHeight() const { return m_lineHeight; }
    // Advance of character i in pixels.
    int GetAdvance(int i) const { return m_advances[static_cast<size_t>(i)]; }
    // Cell of character i: a view into the raster.
    const CBmpView& GetCell(int i) const { return m_cells[static_cast<size_t>(i)]; }

protected:
    bool Measure(const CStyledString& style, int* width, int* height) override;
    bool DrawText(const CStyledString& style, QImage& bitmap) override;
    bool Finish() override;

private:
    int m_lineHeight = 0;
    std::vector<int> m_advances;
    std::vector<CBmpView> m_cells;
};
