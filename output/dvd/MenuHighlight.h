#pragma once
// The highlight information of a menu's navigation packs: which button lies next to which,
// the colours of a selected and an activated button, and the pass that writes it all into
// every navigation pack of a menu's program stream.

#include "output/dvd/MenuVob.h"

#include <QRect>
#include <QString>

#include <cstdint>
#include <vector>

namespace dvd {

// Buttons one group of the highlight information holds.
constexpr int kMaxMenuButtons = 36;

// Button numbers (from 1) the arrow keys lead to; a button with nothing in that
// direction leads to itself.
struct MenuNeighbours {
    int up = 1, down = 1, left = 1, right = 1;
};

// The nearest button in each direction. A button counts for a direction when its centre
// lies beyond that edge of the button it is seen from; the nearest is the one of least
// distance along the direction plus twice the distance across it (centre to centre).
std::vector<MenuNeighbours> ComputeMenuNeighbours(const std::vector<QRect>& rects);

// The button colour word of the highlight information (colour indices of pixel values 3, 2,
// 1, 0, then their contrasts): the button's pixels in the select or action colour of
// MenuPalette, the rest transparent.
uint32_t MenuButtonColourWord(bool action);

// The 18 bytes of one button: colour group 1, its rectangle (inclusive), no auto action,
// its neighbours and its command.
void PutMenuButton(uint8_t* at, const QRect& rect, const MenuNeighbours& next, const Command& command);

// Writes the highlight information into every navigation pack of the program stream at
// `path`: shown from the first picture to the end of the last, the buttons with their
// neighbours and commands. False with a reason when it cannot be read or written, holds no
// navigation pack, or has more buttons than one group takes; the reason names no file (the
// caller names the menu).
bool WriteMenuHighlight(const QString& path, const std::vector<MenuButtonSpec>& buttons, bool wide,
                        QString* error);

} // namespace dvd
