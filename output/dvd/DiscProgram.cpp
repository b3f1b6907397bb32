#include "output/dvd/DiscProgram.h"

#include "output/dvd/DvdCommands.h"

#include <algorithm>

namespace dvd {

namespace {

using cmd::Cmp;

// Titles one dispatch PGC tells apart, and pages one return PGC tells apart: two commands
// a title and one a page keep them within the commands a PGC holds.
constexpr int kTitlesPerDispatch = 60;
constexpr int kPagesPerReturn = 120;

int Parts(int count, int perPart) { return std::max(1, (count + perPart - 1) / perPart); }
int DispatchParts(int titles) { return Parts(titles, kTitlesPerDispatch); }
int ReturnParts(int pages) { return Parts(pages, kPagesPerReturn); }

// Video manager menu PGC numbers: pages 1..n, dispatch n+1, return n+2, then the
// dispatch PGCs that continue the first one, then the return PGCs that continue its.
uint16_t DispatchPart(const CMenuNavigation& nav, int part)
{
    return part == 0 ? DispatchPgcNumber(nav) : uint16_t(ReturnPgcNumber(nav) + part);
}

uint16_t ReturnPart(const CMenuNavigation& nav, int titles, int part)
{
    return part == 0 ? ReturnPgcNumber(nav) : uint16_t(ReturnPgcNumber(nav) + DispatchParts(titles) - 1 + part);
}

// Reads GPRM1 (the request of the button) and starts the title it names.
Pgc DispatchPgc(const CMenuNavigation& nav, int part, int titles, const std::array<uint32_t, 16>& palette)
{
    Pgc pgc;
    pgc.palette = palette;
    auto& c = pgc.pre;
    if (part == 0) {
        c.push_back(cmd::SetGprm(kRegPlayAll, 0));
        c.push_back(cmd::IfGprmGoto(kRegRequest, Cmp::kNe, kPlayAllRequest, 5));
        c.push_back(cmd::SetGprm(kRegPlayAll, 1));
        c.push_back(cmd::JumpTt(1));
    }
    const int first = part * kTitlesPerDispatch;
    const int end = std::min(titles, first + kTitlesPerDispatch);
    for (int t = first; t < end; ++t) {
        const uint8_t line = uint8_t(c.size() + 3); // the line after the jump
        c.push_back(cmd::IfGprmGoto(kRegRequest, Cmp::kNe, uint16_t(t + 1), line));
        c.push_back(cmd::JumpTt(uint8_t(t + 1)));
    }
    c.push_back(end < titles ? cmd::LinkPgcn(DispatchPart(nav, part + 1)) : cmd::LinkPgcn(ReturnPgcNumber(nav)));
    return pgc;
}

// Links to the page whose number GPRM0 holds (the first page for anything else); each part
// tells its share of the pages apart and leaves the rest to the next.
Pgc ReturnPgc(const CMenuNavigation& nav, int titles, int part, const std::array<uint32_t, 16>& palette)
{
    Pgc pgc;
    pgc.palette = palette;
    const int pages = nav.GetPageCount();
    const int end = std::min(pages, (part + 1) * kPagesPerReturn);
    for (int k = std::max(1, part * kPagesPerReturn); k < end; ++k)
        pgc.pre.push_back(cmd::IfGprmLinkPgcn(kRegReturnPage, Cmp::kEq, uint16_t(k + 1), uint16_t(k + 1)));
    pgc.pre.push_back(end < pages ? cmd::LinkPgcn(ReturnPart(nav, titles, part + 1)) : cmd::LinkPgcn(1));
    return pgc;
}

Pgc PagePgc(int page, bool loops, const std::array<uint32_t, 16>& palette)
{
    Pgc pgc;
    pgc.palette = palette;
    pgc.pre.push_back(cmd::SetGprm(kRegReturnPage, uint16_t(page + 1)));
    pgc.cells.push_back(page);
    pgc.programs.push_back(0);
    if (loops)
        pgc.post.push_back(cmd::LinkPgcn(uint16_t(page + 1)));
    else
        pgc.cellStill.push_back(kStillForever);
    pgc.titleMenuEntry = page == 0;
    return pgc;
}

Pgc TitlePgc(const CMenuNavigation& nav, int title, int titles, std::pair<int, int> cells, bool menus,
             const std::array<uint32_t, 16>& palette)
{
    Pgc pgc;
    pgc.palette = palette;
    for (int i = 0; i < cells.second; ++i)
        pgc.cells.push_back(cells.first + i);
    // A chapter per cell; past the most a title holds, chapters spread evenly over the cells.
    pgc.programs = SpreadChapters(cells.second);
    const Command back = menus ? cmd::CallSsVmgmPgcn(ReturnPgcNumber(nav), 1) : cmd::Exit();
    // Every title is in title set 1, as its title t + 1.
    const auto next = [&](int t) { return t >= 0 && t < titles ? cmd::JumpVtsTt(uint8_t(t + 1)) : back; };
    pgc.post.push_back(cmd::IfGprmGoto(kRegPlayAll, Cmp::kNe, 1, 3));
    pgc.post.push_back(next(nav.NextAfterPlayAll(title)));
    pgc.post.push_back(next(nav.NextAfterGroupAlbum(title)));
    return pgc;
}

} // namespace

std::vector<int> SpreadChapters(int slides)
{
    std::vector<int> starts;
    const int chapters = std::min(slides, kMaxChapters);
    for (int c = 0; c < chapters; ++c)
        starts.push_back(int(int64_t(c) * slides / chapters));
    return starts;
}

int MenuPgcCount(int pages, int titles)
{
    return pages > 0 ? pages + DispatchParts(titles) + ReturnParts(pages) : 0;
}

Command ButtonCommand(const CMenuNavigation& nav, int page, const CMenuNavigation::Button& b)
{
    (void)page;
    const CMenuNavigation::Step step = nav.Follow(b.action, b.target);
    switch (step.kind) {
    case CMenuNavigation::Step::kShowPage: return cmd::LinkPgcn(uint16_t(step.page + 1));
    case CMenuNavigation::Step::kPlayAlbums: {
        if (step.playAll)
            return cmd::SetGprmLinkPgcn(kRegRequest, kPlayAllRequest, DispatchPgcNumber(nav));
        const int title = nav.GetTitleIndex(step.queue.front());
        return cmd::SetGprmLinkPgcn(kRegRequest, uint16_t(title + 1), DispatchPgcNumber(nav));
    }
    case CMenuNavigation::Step::kNothing: break;
    }
    return cmd::Nop();
}

DiscProgram BuildDiscProgram(const CMenuNavigation& nav, const std::vector<bool>& pageLoops,
                             const std::vector<std::pair<int, int>>& titleCells,
                             const std::vector<std::array<uint32_t, 16>>& pagePalettes,
                             const std::array<uint32_t, 16>& titlePalette)
{
    DiscProgram program;
    const int pages = nav.GetPageCount();
    const auto paletteOf = [&](int k) {
        return size_t(k) < pagePalettes.size() ? pagePalettes[size_t(k)] : std::array<uint32_t, 16>{};
    };
    const std::array<uint32_t, 16> menuPalette = paletteOf(0);
    const int titles = int(std::min(titleCells.size(), nav.GetTitles().size()));
    const bool menus = pages > 0;
    if (menus) {
        program.firstPlay.pre.push_back(cmd::SetGprm(kRegReturnPage, 1));
        program.firstPlay.pre.push_back(cmd::SetGprm(kRegPlayAll, 0));
        program.firstPlay.pre.push_back(cmd::JumpSsVmgmPgcn(1));
        for (int k = 0; k < pages; ++k)
            program.menus.push_back(PagePgc(k, size_t(k) < pageLoops.size() && pageLoops[size_t(k)], paletteOf(k)));
        program.menus.push_back(DispatchPgc(nav, 0, titles, menuPalette));
        program.menus.push_back(ReturnPgc(nav, titles, 0, menuPalette));
        for (int part = 1; part < DispatchParts(titles); ++part)
            program.menus.push_back(DispatchPgc(nav, part, titles, menuPalette));
        for (int part = 1; part < ReturnParts(pages); ++part)
            program.menus.push_back(ReturnPgc(nav, titles, part, menuPalette));
        // The Menu key during a title: back to the page it was chosen from.
        Pgc root;
        root.palette = menuPalette;
        root.pre.push_back(cmd::JumpSsVmgmPgcn(ReturnPgcNumber(nav)));
        program.titleSetMenus.push_back(root);
    } else if (titles > 0) {
        program.firstPlay.pre.push_back(cmd::SetGprm(kRegPlayAll, 1));
        program.firstPlay.pre.push_back(cmd::JumpTt(1));
    } else {
        program.firstPlay.pre.push_back(cmd::Exit());
    }
    for (int t = 0; t < titles; ++t)
        program.titles.push_back(TitlePgc(nav, t, titles, titleCells[size_t(t)], menus, titlePalette));
    return program;
}

void ShowTitleSubtitles(DiscProgram& program, const std::vector<bool>& subtitled)
{
    for (size_t t = 0; t < program.titles.size(); ++t) {
        Pgc& title = program.titles[t];
        const bool on = t < subtitled.size() && subtitled[t];
        title.subpicStreams = on ? 1 : 0;
        if (on)
            title.pre.insert(title.pre.begin(), cmd::SetSubpicStream(0, true));
    }
}

} // namespace dvd
