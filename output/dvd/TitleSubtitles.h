#pragma once
// The DVD subtitles of one title: each slide's subtitle becomes one sub-picture over the
// whole frame, shown from the first to the last frame of the slide's display. The text is
// drawn in its own face, size, style and outline width, inside the TV-safe area where its
// alignment places it (at the bottom by default), in the reference colours the sub-picture
// stage turns into the palette entries of the title's palette that hold the project's
// subtitle colour and outline colour.
//
// Sizes are points at 96 dots per inch on a picture 576 lines high, shown in its picture
// shape: a subtitle takes the same share of the picture at PAL and NTSC, at 4:3 and 16:9,
// whatever screen the disc is made on.

#include "core/StyledString.h"
#include "output/EncodeEngine.h"
#include "output/dvd/DvdLayout.h"

#include <QImage>

#include <array>
#include <cstdint>
#include <vector>

class CSlide;

namespace dvd {

// Reference colours of a subtitle picture (0x00BBGGRR): what the sub-picture stage reads as
// its pixel values 0 (the clear background), 1 (the letters) and 2 (their outline); its
// value 3 is not drawn.
constexpr uint32_t kSubtitleClear = 0xFFFFFF;
constexpr uint32_t kSubtitleLetters = 0x000000;
constexpr uint32_t kSubtitleOutline = 0x0000FF;
constexpr uint32_t kSubtitleUnused = 0xFF0000;

// The colour word the titles' sub-pictures are encoded with (the "SubtitleClrCon" setting):
// palette entries and contrasts of the background, the letters and the outline.
uint32_t SubtitleColourWord();

// The titles' palette: the entries the colour word gives the letters and the outline hold
// the subtitle colour and the outline colour (0x00BBGGRR), the others black. Where both
// share an entry, the letters' colour is kept.
std::array<uint32_t, 16> SubtitlePalette(uint32_t colourWord, uint32_t textColour, uint32_t outlineColour);

class CTitleSubtitles : public ISubpicSrc {
public:
    // Pictures of the title's frame size; safePercent is the "TVSafe" setting.
    CTitleSubtitles(const StreamAttributes& attributes, int safePercent);

    enum class Added {
        kShown,
        kNoText,      // nothing to show: nothing added
        kTooDetailed, // letters too small on lines too long for a sub-picture: nothing added
    };
    // The slide's subtitle, its inserted texts filled in, shown from start to end (seconds).
    Added Add(const CSlide& slide, double start, double end);

    int GetCount() override { return static_cast<int>(m_cues.size()); }
    // Picture i bottom-up, valid until the next call.
    const uint8_t* GetSubpic(int index, int* width, int* height, int* extra, double* start, double* end) override;

    // The subtitle drawn top row first, frame-sized, in the reference colours only: lines
    // wider than the TV-safe area wrap between words, and wrap shorter while the picture is
    // more than the sub-picture coder takes; text still too large is made smaller. *codes
    // tells whether the coder takes the picture returned.
    static QImage Draw(const CStyledString& subtitle, const StreamAttributes& attributes, int safePercent,
                       bool* codes = nullptr);
    // How far the outline of the width (pixels at the font unit, font pixels per canvas
    // pixel) reaches beyond the letters on the canvas, in canvas pixels: 0 for none, at
    // least 1, and never further than covers the whole canvas from any letter.
    static int OutlineRing(int outline, double unit, double canvasWidth, double canvasHeight);
    // The program's sub-picture coder takes the picture (top row first).
    static bool Codes(const QImage& picture, bool pal);

private:
    struct Cue {
        CStyledString text;
        double start = 0;
        double end = 0;
    };

    StreamAttributes m_attributes;
    int m_safePercent;
    std::vector<Cue> m_cues;
    int m_drawn = -1;
    QImage m_picture; // bottom-up picture of cue m_drawn
};

} // namespace dvd
