#include "output/dvd/DvdCommands.h"

namespace dvd::cmd {

namespace {

// Command groups (top three bits of the first byte) and their forms.
constexpr uint8_t kSpecial = 0x00;
constexpr uint8_t kLink = 0x20;
constexpr uint8_t kJump = 0x30;     // link group with the jump form
constexpr uint8_t kSetImm = 0x70;   // GPRM set, immediate source
constexpr uint8_t kSetStn = 0x51;   // system set, immediate: the streams (SPRM1-3)
constexpr uint8_t kMov = 0x01;

// Second byte: compare flags and operator, then the sub-operation.
constexpr uint8_t kCompareImmediate = 0x80;
constexpr uint8_t kGotoLine = 0x01;
constexpr uint8_t kLinkPgcn = 0x04;
constexpr uint8_t kExit = 0x01;
constexpr uint8_t kJumpTt = 0x02;
constexpr uint8_t kJumpVtsTt = 0x03;
constexpr uint8_t kJumpSs = 0x06;
constexpr uint8_t kCallSs = 0x08;
constexpr uint8_t kToVmgmPgcn = 0xC0; // jump/call target: a video manager menu PGC
constexpr uint8_t kSetStream = 0x80;  // SetSTN: this stream's byte is set
constexpr uint8_t kSubpicShown = 0x40; // SPRM2: the sub-picture stream is displayed

uint8_t Hi(uint16_t v) { return uint8_t(v >> 8); }
uint8_t Lo(uint16_t v) { return uint8_t(v & 0xFF); }
uint8_t Reg(int reg) { return uint8_t(reg & 0x0F); }

uint8_t Compare(Cmp op, uint8_t subOp)
{
    return uint8_t(kCompareImmediate | (uint8_t(op) << 4) | subOp);
}

} // namespace

Command Nop() { return Command{}; }

Command Exit() { return Command{kJump, kExit, 0, 0, 0, 0, 0, 0}; }

Command SetGprm(int reg, uint16_t value)
{
    return Command{uint8_t(kSetImm | kMov), 0, 0, Reg(reg), Hi(value), Lo(value), 0, 0};
}

Command SetGprmLinkPgcn(int reg, uint16_t value, uint16_t pgcn)
{
    return Command{uint8_t(kSetImm | kMov), kLinkPgcn, 0, Reg(reg), Hi(value), Lo(value), Hi(pgcn & 0x7FFF), Lo(pgcn)};
}

Command LinkPgcn(uint16_t pgcn) { return Command{kLink, kLinkPgcn, 0, 0, 0, 0, Hi(pgcn & 0x7FFF), Lo(pgcn)}; }

Command IfGprmLinkPgcn(int reg, Cmp op, uint16_t value, uint16_t pgcn)
{
    return Command{kLink, Compare(op, kLinkPgcn), 0, Reg(reg), Hi(value), Lo(value), Hi(pgcn & 0x7FFF), Lo(pgcn)};
}

Command IfGprmGoto(int reg, Cmp op, uint16_t value, uint8_t line)
{
    return Command{kSpecial, Compare(op, kGotoLine), 0, Reg(reg), Hi(value), Lo(value), 0, line};
}

Command JumpTt(uint8_t title) { return Command{kJump, kJumpTt, 0, 0, 0, uint8_t(title & 0x7F), 0, 0}; }

Command JumpVtsTt(uint8_t titleInSet)
{
    return Command{kJump, kJumpVtsTt, 0, 0, 0, uint8_t(titleInSet & 0x7F), 0, 0};
}

Command JumpSsVmgmPgcn(uint16_t pgcn)
{
    return Command{kJump, kJumpSs, Hi(pgcn & 0x7FFF), Lo(pgcn), 0, kToVmgmPgcn, 0, 0};
}

Command CallSsVmgmPgcn(uint16_t pgcn, uint8_t resumeCell)
{
    return Command{kJump, kCallSs, Hi(pgcn & 0x7FFF), Lo(pgcn), resumeCell, kToVmgmPgcn, 0, 0};
}

Command SetSubpicStream(uint8_t stream, bool shown)
{
    const uint8_t value = uint8_t((stream & 0x1F) | (shown ? kSubpicShown : 0));
    return Command{kSetStn, 0, 0, 0, uint8_t(kSetStream | value), 0, 0, 0};
}

} // namespace dvd::cmd
