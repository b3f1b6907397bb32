#pragma once
// Albums for the director and frame source tests: slides without media whose backgrounds
// have distinct colours, joined by cross-fades.

#include "core/Album.h"
#include "core/Slide.h"

#include <cstdint>
#include <memory>

namespace renderfix {

// COLORREFs of the slides' backgrounds and the pixels they give (0xAARRGGBB).
inline constexpr std::uint32_t kSlideColours[] = {0x000000FF, 0x0000FF00, 0x00FF0000, 0x0000FFFF, 0x00FF00FF};
inline constexpr std::uint32_t kSlidePixels[] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFF00, 0xFFFF00FF};

inline std::unique_ptr<CAlbum> ColourAlbum(int slides, double transition, double display, double end)
{
    auto album = std::make_unique<CAlbum>();
    const QString fade = QStringLiteral("Fade Plugin");
    album->SetTransition(&fade, &end);
    for (int i = 0; i < slides; ++i) {
        CSlide slide;
        slide.SetTransitionDuration(transition);
        slide.SetDisplayDuration(display);
        slide.SetEffect(fade);
        slide.m_bkColor = kSlideColours[i % 5];
        album->AddSlide(slide);
    }
    return album;
}

} // namespace renderfix
