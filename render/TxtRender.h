#pragma once
// The clip of one caption: its styled text rendered into a text raster at the size the
// frame height asks for (styles are made for a frame 240 pixels high), placed at the
// caption's anchor by its alignment, and drawn into the caption layer either plainly or
// through a text effect. For an effect the render offers glyph sources: one for the whole
// text and, when the effect asks for them, one per character (line by line, left to right),
// each with a rest position, a transform and the ability to draw itself into the layer.
//
// While the caption is edited it is drawn without its effect, over a grey box, and also
// outside its frame range. Glyph sources handed to an effect stay valid until the render
// hands it a new set (SetText, SetEffect, SetEditMode) or is destroyed.

#include "Effects/IEffect.h"
#include "core/StyledString.h"
#include "render/ClipPipeline.h"
#include "render/TxtSrc.h"

#include <algorithm>
#include <memory>
#include <vector>

// The smallest rectangle holding both (an empty one adds nothing).
inline PixelRect UniteRects(const PixelRect& a, const PixelRect& b)
{
    if (a.IsEmpty())
        return b;
    if (b.IsEmpty())
        return a;
    return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
            std::max(a.bottom, b.bottom)};
}

// The text source comes first, so that it exists before the clip that places it.
class CTxtRenderSource {
protected:
    CTxtSrcString m_text;
};

class CTxtRender : private CTxtRenderSource, public CClipPipeline {
public:
    class CGlyphSrc : public IEffectGlyphSrc {
    public:
        CGlyphSrc(CTxtRender& owner, std::uint32_t colour) : m_owner(owner), m_colour(colour) {}

        void SetTransform(double scaleX, double scaleY, double offsetX, double offsetY, double rotation,
                          double opacity) override;
        void GetTransform(double* scaleX, double* scaleY, double* offsetX, double* offsetY, double* rotation,
                          double* opacity) override;
        void GetRestPosition(double* x, double* y, EffectRect* box) override;
        std::uint32_t GetColor() override { return m_colour; }
        // The caption layer being drawn; 0 outside a draw.
        int GetFrame(std::uint8_t** pixels, int* stride) override;
        int Draw(EffectRect* changed) override;

        // Engine units: pixels from the frame centre (y upwards), placement factors, radians, 0..255.
        void Place(double x, double y, double halfWidth, double halfHeight);
        void Move(double dx, double dy);
        void ToRest() { SetTransform(1.0, 1.0, 0.0, 0.0, 0.0, 1.0); }
        const EffectRect& GetRestBox() const { return m_restBox; }
        double PosX() const { return m_posX; }
        double PosY() const { return m_posY; }
        double HalfWidth() const { return m_halfWidth; }
        double HalfHeight() const { return m_halfHeight; }
        // Draws a picture (the glyph's raster, or the edit box) with the glyph's transform and
        // composites it over the target.
        bool DrawView(const CBmpView& view, EffectRect* changed);

    protected:
        virtual const CBmpView* GetRaster() const = 0;

        CTxtRender& m_owner;

    private:
        void UpdateRestBox();

        std::uint32_t m_colour;
        double m_restX = 0.0;
        double m_restY = 0.0;
        double m_halfWidth = 0.0;
        double m_halfHeight = 0.0;
        EffectRect m_restBox;
        double m_posX = 0.0;
        double m_posY = 0.0;
        double m_scaleX = 1.0;
        double m_scaleY = 1.0;
        double m_rotation = 0.0;
        double m_opacity = 255.0;
    };

    class CGlyphSrcString : public CGlyphSrc {
    public:
        CGlyphSrcString(CTxtRender& owner, std::uint32_t colour) : CGlyphSrc(owner, colour) {}

    protected:
        const CBmpView* GetRaster() const override;
    };

    class CGlyphSrcChar : public CGlyphSrc {
    public:
        CGlyphSrcChar(CTxtRender& owner, std::uint32_t colour, int line, int index)
            : CGlyphSrc(owner, colour), m_line(line), m_index(index)
        {
        }

    protected:
        const CBmpView* GetRaster() const override;

    private:
        int m_line;
        int m_index;
    };

    // Position in frame fractions from the centre, y upwards. Starts with one space.
    CTxtRender(int width, int height, bool bottomUp, double pixelAspect, double x, double y);
    ~CTxtRender() override;

    // Fits the style to the frame height and renders it. False when it cannot be fitted or
    // rendered: the render then shows one space and has no glyphs.
    bool SetText(const CStyledString& style);
    void SetPosition(double x, double y);
    // The text effect (not owned; null for none) and its length in seconds (below 0: unchanged).
    void SetEffect(IEffectText* effect, double length);
    void SetEditMode(bool on);
    // Draws frame f into the target (the caption layer). 1 on success or when the frame is
    // outside the caption's range; 0 when drawing failed.
    int Draw(int frame, CBmpView& target);

    // False when some of the text, at rest, lies outside the frame and is cut off at an edge.
    bool FitsFrame() const;
    const CStyledString& GetStyle() const { return m_style; }
    IEffectText* GetEffect() const { return m_effect; }
    bool IsEditMode() const { return m_edit; }
    double GetX() const { return m_x; }
    double GetY() const { return m_y; }
    CGlyphSrcString* GetWholeGlyph() const { return m_whole.get(); }
    int GetCharGlyphCount() const { return static_cast<int>(m_chars.size()); }
    CGlyphSrcChar* GetCharGlyph(int i) const { return m_chars[static_cast<size_t>(i)].get(); }
    GlyphNode* GetFirstNode() { return m_nodes.empty() ? nullptr : &m_nodes.front(); }
    const CTxtSrcString& GetTextSource() const { return m_text; }
    // The part of the target the last Draw changed (empty when it drew nothing).
    const PixelRect& GetDrawnRect() const { return m_drawn; }
    // The frame-sized layer the caption draws through exists only while it is drawn: the
    // owner releases it when the caption leaves the screen (Draw makes it again).
    void ReleaseLayer() { GetBuffer().Free(); }
    bool HasLayer()
    {
        CBmpView* view = nullptr;
        GetBuffer().GetView(&view);
        return view && view->pixels;
    }

private:
    void Reset();
    bool UsesChars() const { return m_effect && !m_edit && m_effect->UsesCharacterSources() != 0; }
    void PlaceWhole();
    // Line sources and character glyphs, laid out; false (nothing built) when a line fails.
    bool BuildChars();
    void LayoutChars();
    void FreeChars();
    void HandGlyphs();
    void AddDrawn(const PixelRect& r);

    double m_pixelAspect;
    CStyledString m_style;
    double m_x;
    double m_y;
    bool m_edit = false;
    CBmpView* m_targetView = nullptr;
    PixelRect m_drawn;
    IEffectText* m_effect = nullptr;
    std::vector<std::unique_ptr<CTxtSrcChar>> m_lines;
    std::unique_ptr<CGlyphSrcString> m_whole;
    std::vector<std::unique_ptr<CGlyphSrcChar>> m_chars;
    std::vector<GlyphNode> m_nodes;
};
