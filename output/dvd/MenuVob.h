#pragma once
// One DVD menu page as a menu MPEG program stream: the page drawn into a still video frame,
// its buttons' highlight as one sub-picture, the page's music (or silence) as the audio
// and the buttons' highlight information in every navigation pack.

#include "core/MenuNavigation.h"
#include "output/dvd/DvdLayout.h"

#include <QImage>
#include <QRect>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <vector>

class CProjMenuPage;
class IProgress;

namespace dvd {

// Sub-picture colour indices of a menu. The highlight picture uses kMenuButtonIndex for
// every button's shape and kMenuBackgroundIndex (transparent) elsewhere; the highlight
// information maps kMenuButtonIndex to the select colour (index kMenuSelectIndex) and the
// action colour (index kMenuActionIndex) of MenuPalette.
constexpr int kMenuBackgroundIndex = 0;
constexpr int kMenuButtonIndex = 1;
constexpr int kMenuSelectIndex = 2;
constexpr int kMenuActionIndex = 3;

struct MenuButtonSpec {
    QRect rect; // in video pixels
    Command command;
};

struct MenuVobInput {
    QImage frame;     // the video frame, attributes.width x attributes.height
    QImage highlight; // same size, Format_Indexed8 with the indices above
    std::vector<MenuButtonSpec> buttons;
    QString musicPath;      // empty: silence
    double musicSeconds = 0; // how long the menu plays; 0 with music: to the music's end
    double musicStart = 0;   // where in the file the music starts
    double musicFadeIn = 0, musicFadeOut = 0;
    uint32_t selectColour = 0, actionColour = 0; // 0x00BBGGRR
    StreamAttributes attributes;
    QStringList unreadFiles; // pictures of the page that could not be read (drawn without them)
};

// A colour 0x00BBGGRR as a palette entry 0x00YYCrCb.
uint32_t ToYCrCb(uint32_t colorref);

// The 16-entry 0x00YYCrCb palette the menu's sub-picture and highlight information use:
// index 0 black, kMenuButtonIndex white, kMenuSelectIndex the select colour,
// kMenuActionIndex the action colour (colours 0x00BBGGRR), the rest black.
std::array<uint32_t, 16> MenuPalette(uint32_t selectColour, uint32_t actionColour);

// Draws the page as the menu preview draws it into the frame size of `attributes`, and its
// buttons' shapes into the highlight. `commands` holds one command per button. The music
// is the page's music as the preview plays it.
MenuVobInput RenderMenuPage(const CProjMenuPage& page,
                            const std::vector<CMenuNavigation::Button>& buttons,
                            const std::vector<Command>& commands,
                            const StreamAttributes& attributes, uint32_t selectColour,
                            uint32_t actionColour);

// Encodes the menu MPEG at `path`. On failure or stop (IProgress::Progress returns 0) no
// file is left; a stop returns false with an empty error. A failure's reason names no file
// of the work (the caller names the menu); the menu's music it names.
bool MakeMenuMpeg(const MenuVobInput& in, const QString& path, IProgress* progress,
                  QString* error);

} // namespace dvd
