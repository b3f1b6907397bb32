#pragma once
// The program of a disc: what each menu button does, which PGC plays each menu page and
// title, and what comes after a title, built from the menu's navigation.
//
// Registers: GPRM0 holds the menu PGC to return to (each page's pre commands set it to
// its own number); GPRM1 what a button asked (title number, or kPlayAllRequest); GPRM2 is
// 1 while "play all" runs, else 0. After a title comes the next one its group or "play
// all" asks for, else the page in GPRM0; the Menu key during a title leads there too.
// Without menu pages every title plays once in turn and the disc ends.

#include "core/MenuNavigation.h"
#include "output/dvd/DvdLayout.h"

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

namespace dvd {

constexpr int kRegReturnPage = 0;
constexpr int kRegRequest = 1;
constexpr int kRegPlayAll = 2;
constexpr uint16_t kPlayAllRequest = 0x8000;

// The video manager menu PGC that reads a button's request and starts its title
// (numbered from 1; it follows the page PGCs).
inline uint16_t DispatchPgcNumber(const CMenuNavigation& nav) { return uint16_t(nav.GetPageCount() + 1); }
// The video manager menu PGC that returns to the page in GPRM0.
inline uint16_t ReturnPgcNumber(const CMenuNavigation& nav) { return uint16_t(nav.GetPageCount() + 2); }

// The slides (from 0) that begin the chapters of a title of that many slides: each one
// while a title holds them, else as many as it holds, spread evenly, the first at 0.
std::vector<int> SpreadChapters(int slides);

// The video manager menu PGCs of a disc with these menu pages and titles.
int MenuPgcCount(int pages, int titles);

// What pressing the button does, as one command; a Nop for a button that leads nowhere.
Command ButtonCommand(const CMenuNavigation& nav, int page, const CMenuNavigation::Button& b);

// pageLoops[k]: page k has music and its menu loops, else its cell is a still until a
// button. pagePalettes[k]: the palette of page k's highlight (the menu PGCs that only
// lead elsewhere take the first page's). titleCells[t] = (first index into the title
// cells, count) of title t, one cell per chapter. Menu page k is menu cell k and menu
// PGC k + 1.
DiscProgram BuildDiscProgram(const CMenuNavigation& nav, const std::vector<bool>& pageLoops,
                             const std::vector<std::pair<int, int>>& titleCells,
                             const std::vector<std::array<uint32_t, 16>>& pagePalettes,
                             const std::array<uint32_t, 16>& titlePalette);

// Each title whose flag is set plays sub-picture stream 0 and shows it from its start (the
// viewer may switch it off); the others play no sub-picture stream.
void ShowTitleSubtitles(DiscProgram& program, const std::vector<bool>& subtitled);

} // namespace dvd
