#pragma once
// Encoders of the 8-byte commands a DVD player's virtual machine runs: register sets,
// compares, links and jumps between program chains, titles and domains.

#include "output/dvd/DvdLayout.h"

#include <cstdint>

namespace dvd::cmd {

// Compare operators of the conditional forms.
enum class Cmp : uint8_t { kEq = 2, kNe = 3, kGe = 4, kGt = 5, kLe = 6, kLt = 7 };

Command Nop();
// Ends playback.
Command Exit();
// GPRMn = value.
Command SetGprm(int reg, uint16_t value);
// GPRMn = value; then LinkPGCN pgcn (one command).
Command SetGprmLinkPgcn(int reg, uint16_t value, uint16_t pgcn);
// LinkPGCN pgcn.
Command LinkPgcn(uint16_t pgcn);
// if (GPRMn op value) LinkPGCN pgcn.
Command IfGprmLinkPgcn(int reg, Cmp op, uint16_t value, uint16_t pgcn);
// if (GPRMn op value) GoTo line (1-based line of the same command list).
Command IfGprmGoto(int reg, Cmp op, uint16_t value, uint8_t line);
// Jump to title (1-based, of the whole disc); from the menus or first play.
Command JumpTt(uint8_t title);
// From a title: jump to another title of the same title set (1-based in the set).
Command JumpVtsTt(uint8_t titleInSet);
// From first play or a menu: jump to video manager menu PGC pgcn.
Command JumpSsVmgmPgcn(uint16_t pgcn);
// From a title: call video manager menu PGC pgcn; resume comes back to cell `resumeCell`
// (0: the cell that was playing).
Command CallSsVmgmPgcn(uint16_t pgcn, uint8_t resumeCell);

// SetSTN of the sub-picture stream alone: the stream (0-based) and whether it is shown.
Command SetSubpicStream(uint8_t stream, bool shown);

} // namespace dvd::cmd
