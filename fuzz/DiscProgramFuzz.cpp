// A project's menu on its way to the disc (DiscProjectFuzz.h opens the input's project):
// the navigation that Menu Preview follows, each button's command, the program chains built
// from them and the information files written for them, read back with libdvdread as a
// player reads them. Whatever values the project holds:
// - every command of the disc is one of the forms the disc maker writes, and names a program
//   chain, title, stream or line that exists, from a domain where a player runs it;
// - a button, run from its page by a small machine of the player's registers, reaches what
//   the navigation says: nothing, the page it leads to, or the albums Menu Preview plays, in
//   its order, looping as it loops and then back to the page the button is on;
// - the Menu key during a title comes back to the page it was chosen from; first play
//   opens the first page, or without menu pages plays every title once and ends;
// - each title plays its album's chapters, its subtitle stream where its album has subtitles.
// A project beyond what a DVD holds is refused by Make DVD's check before any work (titles,
// buttons of a page, menu pages); whatever passes that check is written into information
// files, which read back and keep these rules. The VOB files are not made: each menu page
// and chapter is a cell of two sectors in the information files only.
#include "DiscProjectFuzz.h"

#include "core/Album.h"
#include "core/MenuNavigation.h"
#include "core/ProjMenu.h"
#include "core/Project.h"
#include "core/Slide.h"
#include "output/dvd/DiscProgram.h"
#include "output/dvd/DvdMaker.h"
#include "output/dvd/IfoWriter.h"
#include "output/dvd/MenuVob.h"
#include "output/dvd/TitleSubtitles.h"
#include "util/Settings.h"

#include <QDir>
#include <QFile>

#include <dvdread/dvd_reader.h>
#include <dvdread/ifo_read.h>

#include <algorithm>
#include <array>
#include <cstdarg>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using discfuzz::Fail;
using discfuzz::Require;

// Commands run before a start counts as never arriving.
constexpr int kMaxSteps = 1 << 16;

// ---- The disc as read back ----

struct ReaderCloser {
    void operator()(dvd_reader_t* d) const { DVDClose(d); }
};
struct IfoCloser {
    void operator()(ifo_handle_t* i) const { ifoClose(i); }
};

struct ReadLog {
    std::string text;
    static void Log(void* self, dvd_logger_level_t level, const char* fmt, va_list args)
    {
        if (level == DVD_LOGGER_LEVEL_DEBUG || level == DVD_LOGGER_LEVEL_INFO)
            return;
        char line[512];
        std::vsnprintf(line, sizeof line, fmt, args);
        static_cast<ReadLog*>(self)->text += std::string(line) + '\n';
    }
};

// The information files of a disc folder as libdvdread reads them.
class Disc {
public:
    explicit Disc(const QString& folder)
    {
        static const dvd_logger_cb logger{&ReadLog::Log};
        m_reader.reset(DVDOpen2(&m_log, &logger, QFile::encodeName(folder).constData()));
        if (m_reader) {
            m_vmg.reset(ifoOpen(m_reader.get(), 0));
            m_vts.reset(ifoOpen(m_reader.get(), 1));
        }
        if (!m_vmg || !m_vts || !m_vmg->tt_srpt || !m_vmg->first_play_pgc || !m_vts->vts_pgcit ||
            !m_vts->vts_ptt_srpt) {
            std::fprintf(stderr, "%s", m_log.text.c_str());
            Fail("the information files written do not read back");
        }
    }

    const pgc_t& FirstPlay() const { return *m_vmg->first_play_pgc; }
    int Titles() const { return m_vmg->tt_srpt->nr_of_srpts; }
    const title_info_t& Title(int number) const { return m_vmg->tt_srpt->title[number - 1]; }
    int SetTitles() const { return m_vts->vts_ptt_srpt->nr_of_srpts; }
    const ttu_t& SetTitle(int number) const { return m_vts->vts_ptt_srpt->title[number - 1]; }
    int TitlePgcs() const { return m_vts->vts_pgcit->nr_of_pgci_srp; }
    const pgc_t& TitlePgc(int number) const { return Pgc(m_vts->vts_pgcit, number); }
    int MenuPgcs() const { return Count(Menus(m_vmg.get())); }
    const pgc_t& MenuPgc(int number) const { return Pgc(Menus(m_vmg.get()), number); }
    int SetMenuPgcs() const { return Count(Menus(m_vts.get())); }
    const pgc_t& SetMenuPgc(int number) const { return Pgc(Menus(m_vts.get()), number); }
    int SetSubpicStreams() const { return m_vts->vtsi_mat->nr_of_vts_subp_streams; }

private:
    static const pgcit_t* Menus(const ifo_handle_t* ifo)
    {
        return ifo->pgci_ut && ifo->pgci_ut->nr_of_lus > 0 ? ifo->pgci_ut->lu[0].pgcit : nullptr;
    }
    static int Count(const pgcit_t* table) { return table ? table->nr_of_pgci_srp : 0; }
    static const pgc_t& Pgc(const pgcit_t* table, int number)
    {
        Require(table && number >= 1 && number <= table->nr_of_pgci_srp && table->pgci_srp[number - 1].pgc,
                "a program chain that is not there", number);
        return *table->pgci_srp[number - 1].pgc;
    }

    ReadLog m_log;
    std::unique_ptr<dvd_reader_t, ReaderCloser> m_reader;
    std::unique_ptr<ifo_handle_t, IfoCloser> m_vmg;
    std::unique_ptr<ifo_handle_t, IfoCloser> m_vts;
};

int SubpicStreams(const pgc_t& pgc)
{
    int streams = 0;
    while (streams < 32 && (pgc.subp_control[streams] & 0x80000000u))
        ++streams;
    return streams;
}

// ---- The commands, as a player's machine runs them ----

enum class Domain { kFirstPlay, kMenu, kTitle, kSetMenu };

struct Op {
    enum Kind { kNop, kGoto, kLink, kJumpTitle, kJumpSetTitle, kMenuPgc, kExit, kSetStream };
    Kind kind = kNop;
    int target = 0;
    bool call = false; // kMenuPgc: called from a title, to resume it
    // A compare of a register with a value, when the command has one.
    int cmpOp = 0, cmpReg = 0;
    uint16_t cmpValue = 0;
    // A register set first, when the command has one.
    int setReg = -1;
    uint16_t setValue = 0;
};

struct Where {
    Domain domain;
    const pgc_t* pgc; // null for a button
    int line;         // 1-based line in its list; 0 for a button
    int lines;        // lines of its list
};

uint16_t Word(const uint8_t* b) { return uint16_t(b[0] << 8 | b[1]); }

void DecodeCompare(const uint8_t* b, Op& op)
{
    op.cmpOp = (b[1] >> 4) & 0x07;
    if (op.cmpOp == 0)
        return;
    Require(b[1] & 0x80, "a compare with a register, not a value");
    Require(op.cmpOp >= 2, "a compare of an unknown kind", op.cmpOp);
    Require(b[3] < 16, "a compare of a register that is no general register", b[3]);
    op.cmpReg = b[3];
    op.cmpValue = Word(b + 4);
}

// The command's meaning; every field checked against the disc and where the command runs.
Op Decode(const vm_cmd_t& command, const Disc& disc, const Where& at)
{
    const uint8_t* b = command.bytes;
    Op op;
    const auto linkTarget = [&](uint16_t pgcn) {
        const int count = at.domain == Domain::kMenu    ? disc.MenuPgcs()
                          : at.domain == Domain::kTitle ? disc.TitlePgcs()
                          : at.domain == Domain::kSetMenu ? disc.SetMenuPgcs()
                                                          : 0;
        Require(pgcn >= 1 && pgcn <= count, "a link to a program chain that is not there", pgcn, count);
        op.kind = Op::kLink;
        op.target = pgcn;
    };
    switch (b[0]) {
    case 0x00: // special: nop, goto
        DecodeCompare(b, op);
        if ((b[1] & 0x0F) == 0) {
            Require(std::all_of(b, b + 8, [](uint8_t v) { return v == 0; }), "a nop that holds more");
            op.kind = Op::kNop;
        } else if ((b[1] & 0x0F) == 1) {
            Require(at.pgc != nullptr, "a goto in a button");
            Require(b[7] > at.line && b[7] <= at.lines, "a goto to a line that is not ahead in its list", b[7],
                    at.lines);
            op.kind = Op::kGoto;
            op.target = b[7];
        } else {
            Fail("a special command the disc maker does not write", b[1]);
        }
        return op;
    case 0x20: // link
        DecodeCompare(b, op);
        Require((b[1] & 0x0F) == 4, "a link the disc maker does not write", b[1]);
        Require(at.domain != Domain::kFirstPlay, "a link in first play");
        linkTarget(Word(b + 6) & 0x7FFF);
        return op;
    case 0x30: // jump
        Require((b[1] & 0xF0) == 0, "a jump with a compare");
        switch (b[1] & 0x0F) {
        case 1: op.kind = Op::kExit; return op;
        case 2:
            Require(at.domain == Domain::kFirstPlay || at.domain == Domain::kMenu, "a title jump from a title");
            Require((b[5] & 0x7F) >= 1 && (b[5] & 0x7F) <= disc.Titles(), "a jump to a title that is not there",
                    b[5] & 0x7F, disc.Titles());
            op.kind = Op::kJumpTitle;
            op.target = b[5] & 0x7F;
            return op;
        case 3:
            Require(at.domain == Domain::kTitle || at.domain == Domain::kSetMenu, "a title-set jump from the manager");
            Require((b[5] & 0x7F) >= 1 && (b[5] & 0x7F) <= disc.SetTitles(),
                    "a jump to a title of the set that is not there", b[5] & 0x7F, disc.SetTitles());
            op.kind = Op::kJumpSetTitle;
            op.target = b[5] & 0x7F;
            return op;
        case 6:
        case 8: {
            op.call = (b[1] & 0x0F) == 8;
            Require((b[5] >> 6) == 3, "a jump to a domain the disc maker does not use", b[5]);
            if (op.call) {
                Require(at.domain == Domain::kTitle, "a call from outside a title");
                Require(b[4] <= (at.pgc ? at.pgc->nr_of_cells : 0), "a call that resumes at a cell that is not there",
                        b[4]);
            } else {
                Require(at.domain != Domain::kTitle, "a jump to the manager's menus from a title");
            }
            const int pgcn = Word(b + 2) & 0x7FFF;
            Require(pgcn >= 1 && pgcn <= disc.MenuPgcs(), "a jump to a menu program chain that is not there", pgcn,
                    disc.MenuPgcs());
            op.kind = Op::kMenuPgc;
            op.target = pgcn;
            return op;
        }
        default: Fail("a jump the disc maker does not write", b[1]);
        }
    case 0x51: { // SetSTN
        Require(at.domain == Domain::kTitle && at.pgc, "a stream set outside a title");
        Require(b[1] == 0 && b[2] == 0 && b[3] == 0 && b[5] == 0 && (b[4] & 0x80),
                "a stream set the disc maker does not write");
        const int stream = b[4] & 0x3F;
        Require(stream < SubpicStreams(*at.pgc), "a sub-picture stream that the title does not have", stream,
                SubpicStreams(*at.pgc));
        op.kind = Op::kSetStream;
        op.target = stream;
        return op;
    }
    case 0x71: // register set, with a link
        Require((b[1] & 0xF0) == 0 && b[2] == 0 && b[3] < 16, "a register set the disc maker does not write", b[1],
                b[3]);
        op.setReg = b[3];
        op.setValue = Word(b + 4);
        if ((b[1] & 0x0F) == 0) {
            Require(b[6] == 0 && b[7] == 0, "a register set that holds more");
            op.kind = Op::kNop;
        } else {
            Require((b[1] & 0x0F) == 4, "a register set with a link the disc maker does not write", b[1]);
            Require(at.domain != Domain::kFirstPlay, "a link in first play");
            linkTarget(Word(b + 6) & 0x7FFF);
        }
        return op;
    default: Fail("a command the disc maker does not write", b[0], b[1]);
    }
}

void CheckList(const Disc& disc, Domain domain, const pgc_t& pgc, const vm_cmd_t* list, int count)
{
    for (int i = 0; i < count; ++i)
        Decode(list[i], disc, {domain, &pgc, i + 1, count});
}

// Where running leads: nothing happened, the cells of a program chain play, a title of the
// set plays, or playing ends.
struct Place {
    enum Kind { kNothing, kCells, kSetTitle, kExit };
    Kind kind = kNothing;
    Domain domain = Domain::kMenu; // kCells
    int number = 0;                // kCells: its program chain; kSetTitle: the set's title
    bool operator==(const Place& o) const
    {
        return kind == o.kind && number == o.number && (kind != kCells || domain == o.domain);
    }
};

Place Cells(Domain domain, int pgcn) { return {Place::kCells, domain, pgcn}; }
Place SetTitle(int number) { return {Place::kSetTitle, Domain::kTitle, number}; }

class Machine {
public:
    explicit Machine(const Disc& disc) : m_disc(disc) {}

    std::array<uint16_t, 16> gprm{};

    // The first-play program chain.
    Place FirstPlay()
    {
        m_steps = 0;
        const pgc_t& pgc = m_disc.FirstPlay();
        return Run(Domain::kFirstPlay, pgc, true);
    }
    // The program chain from its start, until cells play or it leads elsewhere.
    Place Pgc(Domain domain, int number)
    {
        m_steps = 0;
        return Enter(domain, number);
    }
    // A button of a menu page pressed.
    Place Button(const dvd::Command& bytes)
    {
        m_steps = 0;
        vm_cmd_t command;
        std::copy(bytes.begin(), bytes.end(), command.bytes);
        const Op op = Decode(command, m_disc, {Domain::kMenu, nullptr, 0, 1});
        Execute(op);
        if (op.kind == Op::kNop)
            return {};
        return Follow(Domain::kMenu, op);
    }
    // The set's title played to its end: what its post commands lead to.
    Place AfterTitle(int setTitle)
    {
        m_steps = 0;
        const int pgcn = TitleStart(setTitle);
        const pgc_t& pgc = m_disc.TitlePgc(pgcn);
        return Run(Domain::kTitle, pgc, false);
    }
    // The set's title started: its pre commands lead to its own cells.
    void StartTitle(int setTitle)
    {
        m_steps = 0;
        const int pgcn = TitleStart(setTitle);
        Require(Enter(Domain::kTitle, pgcn) == Cells(Domain::kTitle, pgcn), "a title that does not play its cells",
                setTitle);
    }
    // The program chain a title of the set starts with.
    int TitleStart(int setTitle) const
    {
        Require(setTitle >= 1 && setTitle <= m_disc.SetTitles(), "a title of the set that is not there", setTitle);
        const ttu_t& title = m_disc.SetTitle(setTitle);
        Require(title.nr_of_ptts >= 1, "a title without chapters", setTitle);
        return title.ptt[0].pgcn;
    }

private:
    bool Holds(const Op& op) const
    {
        if (op.cmpOp == 0)
            return true;
        const uint16_t a = gprm[size_t(op.cmpReg)], b = op.cmpValue;
        switch (op.cmpOp) {
        case 2: return a == b;
        case 3: return a != b;
        case 4: return a >= b;
        case 5: return a > b;
        case 6: return a <= b;
        case 7: return a < b;
        default: Fail("a compare of an unknown kind", op.cmpOp);
        }
    }
    void Execute(const Op& op)
    {
        if (op.setReg >= 0)
            gprm[size_t(op.setReg)] = op.setValue;
    }
    void Count()
    {
        Require(++m_steps < kMaxSteps, "commands that run on and on without playing anything");
    }
    // Runs the pre (or post) commands; then, for pre, the cells or, without cells, the post.
    Place Run(Domain domain, const pgc_t& pgc, bool pre)
    {
        const pgc_command_tbl_t* table = pgc.command_tbl;
        const int count = !table ? 0 : pre ? table->nr_of_pre : table->nr_of_post;
        const vm_cmd_t* list = !table ? nullptr : pre ? table->pre_cmds : table->post_cmds;
        for (int line = 1; line <= count;) {
            Count();
            const Op op = Decode(list[line - 1], m_disc, {domain, &pgc, line, count});
            if (!Holds(op)) {
                ++line;
                continue;
            }
            Execute(op);
            if (op.kind == Op::kGoto) {
                line = op.target;
            } else if (op.kind == Op::kNop || op.kind == Op::kSetStream) {
                ++line;
            } else {
                return Follow(domain, op);
            }
        }
        if (pre && pgc.nr_of_cells > 0)
            return {Place::kCells, domain, PgcNumber(domain, pgc)};
        if (pre && domain != Domain::kFirstPlay)
            return Run(domain, pgc, false);
        Fail("commands that end without leading anywhere");
    }
    int PgcNumber(Domain domain, const pgc_t& pgc) const
    {
        const auto find = [&](int count, const pgc_t& (Disc::*at)(int) const) {
            for (int n = 1; n <= count; ++n)
                if (&(m_disc.*at)(n) == &pgc)
                    return n;
            Fail("a program chain outside its table");
        };
        switch (domain) {
        case Domain::kMenu: return find(m_disc.MenuPgcs(), &Disc::MenuPgc);
        case Domain::kTitle: return find(m_disc.TitlePgcs(), &Disc::TitlePgc);
        case Domain::kSetMenu: return find(m_disc.SetMenuPgcs(), &Disc::SetMenuPgc);
        case Domain::kFirstPlay: break;
        }
        Fail("cells in first play");
    }
    Place Enter(Domain domain, int number)
    {
        Count();
        switch (domain) {
        case Domain::kMenu: return Run(domain, m_disc.MenuPgc(number), true);
        case Domain::kTitle: return Run(domain, m_disc.TitlePgc(number), true);
        case Domain::kSetMenu: return Run(domain, m_disc.SetMenuPgc(number), true);
        case Domain::kFirstPlay: break;
        }
        Fail("a link into first play");
    }
    Place Follow(Domain domain, const Op& op)
    {
        switch (op.kind) {
        case Op::kLink: return Enter(domain, op.target);
        case Op::kMenuPgc: return Enter(Domain::kMenu, op.target);
        case Op::kExit: return {Place::kExit};
        case Op::kJumpSetTitle: return SetTitle(op.target);
        case Op::kJumpTitle: {
            const title_info_t& title = m_disc.Title(op.target);
            Require(title.title_set_nr == 1, "a title in a title set that is not there", title.title_set_nr);
            return SetTitle(title.vts_ttn);
        }
        default: Fail("a command that leads nowhere where it must lead");
        }
    }

    const Disc& m_disc;
    int m_steps = 0;
};

// ---- The disc of the project ----

bool Subtitled(const CAlbum& album)
{
    for (const auto& slide : album.GetSlides()) {
        CStyledString text;
        text.CopyFrom(slide->GetSubtitle());
        slide->GetInfoText(text);
        if (!text.GetText().trimmed().isEmpty())
            return true;
    }
    return false;
}

// Cells of two sectors, one VOBU each, numbered as the assembler numbers them: cell c + 1 of
// VOB v + 1 for the counts given.
dvd::VobSet VobCells(const std::vector<int>& perVob, std::vector<std::pair<int, int>>* firsts = nullptr)
{
    dvd::VobSet set;
    for (size_t v = 0; v < perVob.size(); ++v) {
        if (firsts)
            firsts->emplace_back(int(set.cells.size()), perVob[v]);
        for (int c = 0; c < perVob[v]; ++c) {
            dvd::CellInfo cell;
            cell.vobId = uint16_t(v + 1);
            cell.cellId = uint8_t(c + 1);
            cell.firstSector = set.sectorCount;
            cell.lastVobuStart = set.sectorCount;
            cell.lastSector = set.sectorCount + 1;
            cell.startPts = 0;
            cell.endPts = 90000;
            set.sectorCount += 2;
            set.cells.push_back(cell);
        }
    }
    return set;
}

struct Made {
    dvd::DiscLayout layout;
    std::vector<std::vector<dvd::Command>> buttons; // per page
    std::vector<int> chapters;                      // per title
    std::vector<bool> subtitled;                    // per title
};

Made MakeProgram(const CProject& project, const CMenuNavigation& nav)
{
    Made made;
    const int pages = nav.GetPageCount();
    const uint32_t action = uint32_t(GetSettingInt(QStringLiteral("MenuClrAct"), 0x24E624));
    std::vector<bool> loops;
    std::vector<std::array<uint32_t, 16>> palettes;
    for (int k = 0; k < pages; ++k) {
        const CProjMenuPage* page = nav.GetPage(k);
        Require(page != nullptr, "a page of the navigation that is not there", k);
        std::vector<dvd::Command> commands;
        for (const CMenuNavigation::Button& button : nav.GetButtons(k))
            commands.push_back(dvd::ButtonCommand(nav, k, button));
        made.buttons.push_back(std::move(commands));
        loops.push_back(!page->GetMusic().IsEmpty());
        palettes.push_back(dvd::MenuPalette(page->GetSelectColor(), action));
    }
    for (const CAlbum* album : nav.GetTitles()) {
        // A chapter where each slide begins, or where every few begin past what a title holds.
        made.chapters.push_back(int(dvd::SpreadChapters(std::max(1, album->GetSlideCount())).size()));
        made.subtitled.push_back(Subtitled(*album));
    }
    dvd::DiscLayout& layout = made.layout;
    layout.titleAttributes.subpicStreams =
        std::find(made.subtitled.begin(), made.subtitled.end(), true) != made.subtitled.end();
    layout.menuAttributes.subpicStreams = 1;
    std::vector<std::pair<int, int>> titleCells;
    layout.titleVobs = VobCells(made.chapters, &titleCells);
    layout.menuVobs = VobCells(std::vector<int>(size_t(pages), 1));
    const std::array<uint32_t, 16> titlePalette = dvd::SubtitlePalette(
        dvd::SubtitleColourWord(), project.GetSubtitleColor(), project.GetSubtitleOutlineColor());
    layout.program = dvd::BuildDiscProgram(nav, loops, titleCells, palettes, titlePalette);
    dvd::ShowTitleSubtitles(layout.program, made.subtitled);
    return made;
}

// Every command of every program chain is one the disc maker writes, aimed where it may go.
void CheckCommands(const Disc& disc)
{
    const auto check = [&](Domain domain, const pgc_t& pgc) {
        if (const pgc_command_tbl_t* t = pgc.command_tbl) {
            CheckList(disc, domain, pgc, t->pre_cmds, t->nr_of_pre);
            CheckList(disc, domain, pgc, t->post_cmds, t->nr_of_post);
            CheckList(disc, domain, pgc, t->cell_cmds, t->nr_of_cell);
        }
    };
    check(Domain::kFirstPlay, disc.FirstPlay());
    for (int n = 1; n <= disc.MenuPgcs(); ++n)
        check(Domain::kMenu, disc.MenuPgc(n));
    for (int n = 1; n <= disc.TitlePgcs(); ++n)
        check(Domain::kTitle, disc.TitlePgc(n));
    for (int n = 1; n <= disc.SetMenuPgcs(); ++n)
        check(Domain::kSetMenu, disc.SetMenuPgc(n));
}

// Title t + 1 of the disc is title t + 1 of the set, plays its album's chapters (VOB t + 1)
// and shows its subtitles when its album has some.
void CheckTitles(const Disc& disc, const Made& made)
{
    const int titles = int(made.chapters.size());
    Require(disc.Titles() == titles && disc.SetTitles() == titles && disc.TitlePgcs() == titles,
            "a disc whose titles are not the albums", disc.Titles(), titles);
    Require(disc.SetSubpicStreams() == made.layout.titleAttributes.subpicStreams, "the set's sub-picture streams");
    Machine machine(disc);
    for (int t = 1; t <= titles; ++t) {
        const title_info_t& info = disc.Title(t);
        Require(info.title_set_nr == 1 && info.vts_ttn == t, "a disc title that is not its set's", t, info.vts_ttn);
        const ttu_t& chapters = disc.SetTitle(t);
        const pgc_t& pgc = disc.TitlePgc(machine.TitleStart(t));
        Require(info.nr_of_ptts == chapters.nr_of_ptts && chapters.nr_of_ptts == pgc.nr_of_programs,
                "a title's chapters counted apart", t, chapters.nr_of_ptts);
        Require(pgc.nr_of_cells == made.chapters[size_t(t - 1)], "a title that does not play its album's cells", t,
                pgc.nr_of_cells);
        for (int c = 0; c < pgc.nr_of_cells; ++c)
            Require(pgc.cell_position[c].vob_id_nr == t && pgc.cell_position[c].cell_nr == c + 1,
                    "a title that plays another title's cell", t, c + 1);
        for (int p = 0; p < chapters.nr_of_ptts; ++p) {
            Require(chapters.ptt[p].pgcn == machine.TitleStart(t) && chapters.ptt[p].pgn == p + 1,
                    "a chapter in another program", t, p + 1);
            Require(pgc.program_map[p] >= 1 && pgc.program_map[p] <= pgc.nr_of_cells &&
                        (p == 0 ? pgc.program_map[p] == 1 : pgc.program_map[p] > pgc.program_map[p - 1]),
                    "a chapter that starts on no cell of its own", t, p + 1);
        }
        Require((SubpicStreams(pgc) > 0) == made.subtitled[size_t(t - 1)], "a title's subtitles", t);
        machine.StartTitle(t);
    }
}

// The titles that play after `first`, from a page (its menu PGC `page`), until it comes
// back: the queue of the navigation, in its order, looping as it loops.
void CheckQueue(Machine machine, const CMenuNavigation& nav, const CMenuNavigation::Step& step, int page)
{
    const std::vector<CAlbum*>& queue = step.queue;
    const size_t plays = step.loop ? queue.size() + 1 : queue.size();
    for (size_t i = 0; i < plays; ++i) {
        const int title = nav.GetTitleIndex(queue[i % queue.size()]) + 1;
        machine.StartTitle(title);
        const Place next = machine.AfterTitle(title);
        if (i + 1 < plays)
            Require(next == SetTitle(nav.GetTitleIndex(queue[(i + 1) % queue.size()]) + 1),
                    "the disc plays other albums than Menu Preview", title, next.number);
        else if (!step.loop)
            Require(next == Cells(Domain::kMenu, page), "after the albums the disc does not come back to the page",
                    page, next.number);
    }
}

// What each button of each page does on the disc is what the navigation says it does.
void CheckButtons(const Disc& disc, const CMenuNavigation& nav, const Made& made)
{
    const int pages = nav.GetPageCount();
    for (int k = 0; k < pages; ++k) {
        const std::vector<CMenuNavigation::Button> buttons = nav.GetButtons(k);
        const std::vector<dvd::Command>& commands = made.buttons[size_t(k)];
        Require(buttons.size() == commands.size(), "a button without its command", k);
        for (size_t i = 0; i < buttons.size(); ++i) {
            const CMenuNavigation::Step step = nav.Follow(buttons[i].action, buttons[i].target);
            Machine machine(disc);
            // Where the page's pre commands leave the registers.
            Require(machine.Pgc(Domain::kMenu, k + 1) == Cells(Domain::kMenu, k + 1), "a page that does not show",
                    k + 1);
            const Place place = machine.Button(commands[i]);
            switch (step.kind) {
            case CMenuNavigation::Step::kNothing:
                Require(place == Place{}, "a button that leads nowhere does something on the disc", k, long(i));
                break;
            case CMenuNavigation::Step::kShowPage:
                Require(nav.GetPage(step.page) != nullptr, "a button to a page that is not there", step.page);
                Require(place == Cells(Domain::kMenu, step.page + 1), "a button that shows another page", step.page,
                        place.number);
                break;
            case CMenuNavigation::Step::kPlayAlbums:
                Require(!step.queue.empty(), "a button that plays no album", k, long(i));
                for (const CAlbum* album : step.queue)
                    Require(nav.GetTitleIndex(album) >= 0, "a button that plays an album that is no title");
                if (step.playAll)
                    Require(step.queue == nav.GetTitles() && !step.loop, "play all plays not every album");
                Require(place == SetTitle(nav.GetTitleIndex(step.queue.front()) + 1),
                        "a button that plays another album", nav.GetTitleIndex(step.queue.front()) + 1, place.number);
                CheckQueue(machine, nav, step, k + 1);
                break;
            }
        }
    }
}

// The Menu key during a title returns to the page last shown; first play opens the first
// page, or plays every title in turn and ends.
void CheckEntries(const Disc& disc, const CMenuNavigation& nav)
{
    const int pages = nav.GetPageCount();
    Machine machine(disc);
    const Place first = machine.FirstPlay();
    if (pages > 0) {
        Require(first == Cells(Domain::kMenu, 1), "first play does not show the first page", first.kind,
                first.number);
        Require(disc.SetMenuPgcs() >= 1, "a disc with menus and no Menu key");
        for (int k = 1; k <= pages; ++k) {
            Machine shown(disc);
            Require(shown.Pgc(Domain::kMenu, k) == Cells(Domain::kMenu, k), "a page that does not show", k);
            Require(shown.Pgc(Domain::kSetMenu, 1) == Cells(Domain::kMenu, k),
                    "the Menu key does not lead back to the page", k);
        }
        return;
    }
    const int titles = disc.Titles();
    Require(first == SetTitle(1), "first play without menus does not play the first title", first.number);
    for (int t = 1; t <= titles; ++t) {
        machine.StartTitle(t);
        const Place next = machine.AfterTitle(t);
        Require(t < titles ? next == SetTitle(t + 1) : next.kind == Place::kExit,
                "without menus the titles do not play once in turn", t, next.number);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    discfuzz::OpenedProject opened(data, size);
    if (!opened.IsOpen())
        return 0;
    const CProject& project = opened.Project();
    const CMenuNavigation nav(project);
    if (nav.GetTitles().empty() || !dvd::CDvdMaker(project, {}).FindLimitsPassed().isEmpty())
        return 0; // Make DVD refuses it before any work
    const Made made = MakeProgram(project, nav);

    const QString videoTs = opened.Folder() + QStringLiteral("/VIDEO_TS");
    Require(QDir().mkpath(videoTs), "no folder for the information files");
    QString error;
    if (!dvd::WriteIfoFiles(made.layout, videoTs, &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        Fail("a disc that passed the check before the work is not written");
    }
    const Disc disc(opened.Folder());
    Require(disc.MenuPgcs() == int(made.layout.program.menus.size()), "menu program chains lost in writing",
            disc.MenuPgcs());
    // The count the check before the work reckons with.
    Require(disc.MenuPgcs() == dvd::MenuPgcCount(nav.GetPageCount(), disc.Titles()),
            "menu program chains other than the check counts", disc.MenuPgcs());
    CheckCommands(disc);
    CheckTitles(disc, made);
    CheckEntries(disc, nav);
    CheckButtons(disc, nav, made);
    return 0;
}
