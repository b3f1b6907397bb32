// The information files as libdvdread reads them: accepted without a complaint, the IFO
// and its backup alike, with the streams, times and sector addresses the disc has.
#include "tests/output/dvd/ProjectDisc.h"

#include <dvdread/ifo_types.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace discfolder;
using Strings = std::vector<std::string>;

namespace {

// Each half of the byte is one decimal digit, the high half the tens: 0x25 gives 2 * 10 + 5 = 25.
int Bcd(uint8_t b) { return (b >> 4) * 10 + (b & 15); }

// Turns a DVD time into a count of frames so that times can be added and compared. The top two
// bits of frame_u hold the frame-rate code and are masked off before the digits are read: three
// seconds with frame_u 0x40 at 25 fps give 75.
int Frames(const dvd_time_t& t, int fps)
{
    return ((Bcd(t.hour) * 60 + Bcd(t.minute)) * 60 + Bcd(t.second)) * fps + Bcd(t.frame_u & 0x3F);
}

// One kind of disc to write and read back. A menuFlags of 0 makes a disc without menus, which
// moves the sector addresses and drops the menu tables.
struct StreamCase {
    const char* name;
    bool pal;
    bool wide;
    bool lpcm;
    int audioStreams;
    int subpicStreams;
    int menuFlags;
};

// GoogleTest finds this overload by argument type and shows the case's name in its messages
// instead of the raw bytes.
void PrintTo(const StreamCase& c, std::ostream* os) { *os << c.name; }

// Between them the rows take both television systems, both picture shapes and both sound formats,
// with and without menus; only the third has a second sound and a subpicture stream.
const StreamCase kStreamCases[] = {
    {"PalNarrowMpegAudioWithMenus", true, false, false, 1, 0, 3},
    {"NtscWideLpcmWithMenus", false, true, true, 1, 0, 3},
    {"PalWideTwoSoundsAndSubpicturesWithoutMenus", true, true, false, 2, 1, 0},
    {"NtscNarrowWithoutMenus", false, false, false, 1, 0, 0},
};

class IfoStreams : public ::testing::TestWithParam<StreamCase> {
protected:
    // A fatal failure here skips the test body, so a missing encoder is reported as such and not
    // as faulty information files.
    void SetUp() override { ASSERT_FALSE(Clip(kTitleSeconds).isEmpty()) << "the DVD encoder made no clip"; }
    ProjectMaker maker;
    DiscDir disc;
};

TEST_P(IfoStreams, LibdvdreadReadsWhatWasWritten)
{
    const StreamCase& c = GetParam();
    // A reference into the disc itself: the attributes set through it must be in place before
    // Write uses them.
    dvd::StreamAttributes& a = disc.titleAttributes;
    a.pal = c.pal;
    a.height = c.pal ? 576 : 480;
    a.wide = c.wide;
    a.lpcm = c.lpcm;
    a.audioStreams = c.audioStreams;
    a.subpicStreams = c.subpicStreams;
    disc.menuAttributes.pal = c.pal;
    disc.menuAttributes.wide = c.wide;
    // The two groups give three titles numbered straight through, with 2, 1 and 3 chapters.
    const CMenuNavigation nav(maker.Make(Shape{{{2, 1}, {3}}, {}, c.menuFlags}));
    ASSERT_TRUE(disc.Write(nav, {})) << disc.error.toStdString();
    const bool menus = c.menuFlags != 0;

    // Both passes read the same disc and expect the same values. The backups have to come second,
    // as the spoilt files are not restored.
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass == 0 ? "IFO" : "BUP");
        if (pass == 1) {
            // Spoilt information files: the player falls back on the backups.
            for (const char* name : {"/VIDEO_TS.IFO", "/VTS_01_0.IFO"}) {
                QFile f(disc.videoTs + QLatin1String(name));
                // ReadWrite keeps the rest of the file, where WriteOnly would truncate it: only
                // the first 64 bytes change and the length stays.
                ASSERT_TRUE(f.open(QIODevice::ReadWrite));
                f.write(QByteArray(64, 'x'));
            }
        }
        Reader r(disc.videoTs);
        ASSERT_TRUE(r.vmg);
        ASSERT_TRUE(r.vts);
        if (pass == 0) {
            EXPECT_EQ(r.log.lines, Strings{});
        } else {
            EXPECT_NE(r.log.lines, Strings{}); // the spoilt files were read and refused
        }

        // Sector addresses follow the order VIDEO_TS.IFO, VIDEO_TS.VOB, VIDEO_TS.BUP, VTS_01_0.IFO,
        // VTS_01_1.VOB, VTS_01_0.BUP.
        const uint32_t vmgIfo = disc.Sectors("VIDEO_TS.BUP");
        const uint32_t menuVob = disc.Sectors("VIDEO_TS.VOB");
        const uint32_t vtsIfo = disc.Sectors("VTS_01_0.BUP");
        const vmgi_mat_t* vm = r.vmg->vmgi_mat;
        EXPECT_EQ(vm->vmgi_last_sector + 1, vmgIfo);
        EXPECT_EQ(vm->vmg_last_sector + 1, 2 * vmgIfo + menuVob);
        EXPECT_EQ(vm->vmgm_vobs, menus ? vmgIfo : 0u);
        EXPECT_EQ(menuVob > 0, menus);
        const vtsi_mat_t* tm = r.vts->vtsi_mat;
        EXPECT_EQ(tm->vtsi_last_sector + 1, vtsIfo);
        // Counted from the start of the title set. It has no menu VOB of its own, so the titles'
        // VOB directly follows the IFO.
        EXPECT_EQ(tm->vtstt_vobs, vtsIfo);
        EXPECT_EQ(tm->vts_last_sector + 1, 2 * vtsIfo + disc.Sectors("VTS_01_1.VOB"));

        ASSERT_EQ(r.vmg->tt_srpt->nr_of_srpts, 3);
        const int chapters[] = {2, 1, 3};
        for (int t = 0; t < 3; ++t) {
            const title_info_t& title = r.vmg->tt_srpt->title[t];
            EXPECT_EQ(title.nr_of_ptts, chapters[t]);
            EXPECT_EQ(title.title_set_nr, 1);
            // With a single title set, a title's number within the set equals its number on the
            // disc.
            EXPECT_EQ(title.vts_ttn, t + 1);
            EXPECT_EQ(title.title_set_sector, 2 * vmgIfo + menuVob);
            EXPECT_EQ(r.vts->vts_ptt_srpt->title[t].nr_of_ptts, chapters[t]);
        }

        // Streams.
        const video_attr_t& v = tm->vts_video_attr;
        EXPECT_EQ(v.mpeg_version, 1);
        EXPECT_EQ(v.video_format, c.pal ? 1 : 0);
        EXPECT_EQ(v.display_aspect_ratio, c.wide ? 3 : 0);
        EXPECT_EQ(v.picture_size, 0);
        EXPECT_EQ(tm->nr_of_vts_audio_streams, c.audioStreams);
        for (int i = 0; i < c.audioStreams; ++i) {
            // In the DVD format code 4 is LPCM and code 2 is MPEG-1 audio.
            EXPECT_EQ(tm->vts_audio_attr[i].audio_format, c.lpcm ? 4 : 2);
            EXPECT_EQ(tm->vts_audio_attr[i].sample_frequency, 0); // 48 kHz
            EXPECT_EQ(tm->vts_audio_attr[i].channels, 1);         // two
        }
        EXPECT_EQ(tm->nr_of_vts_subp_streams, c.subpicStreams);
        // The manager keeps its own copy of the title set's attributes, which has to agree with
        // the set's file.
        EXPECT_EQ(r.vmg->vts_atrt->vts[0].nr_of_vtstt_audio_streams, c.audioStreams);
        if (menus) {
            EXPECT_EQ(vm->vmgm_video_attr.video_format, c.pal ? 1 : 0);
            EXPECT_EQ(vm->nr_of_vmgm_audio_streams, 1);
            EXPECT_EQ(vm->nr_of_vmgm_subp_streams, 1);
            ASSERT_TRUE(r.vmg->pgci_ut);
            const pgcit_t* menuPgcs = r.vmg->pgci_ut->lu[0].pgcit;
            EXPECT_EQ(menuPgcs->pgci_srp[0].entry_id, 0x82); // the title menu
            // Each menu cell is a VOB of its own, so the cell address table counts as many VOBs as
            // the layout has menu cells.
            EXPECT_EQ(r.vmg->menu_c_adt->nr_of_vobs, disc.layout.menuVobs.cells.size());
            ASSERT_TRUE(r.vts->pgci_ut); // the Menu key's way back, commands only
            EXPECT_EQ(r.vts->pgci_ut->lu[0].pgcit->pgci_srp[0].entry_id, 0x83);
            EXPECT_EQ(tm->vtsm_vobs, 0u);
        } else {
            EXPECT_EQ(r.vmg->pgci_ut, nullptr);
            EXPECT_EQ(r.vts->pgci_ut, nullptr);
        }

        // Playing times: the three-second clip in its cells, the frame-rate bits of the system.
        const pgc_t* pgc = r.vts->vts_pgcit->pgci_srp[2].pgc;
        ASSERT_EQ(pgc->nr_of_cells, 3);
        ASSERT_EQ(pgc->nr_of_programs, 3);
        // The two-bit rate code is 1 for 25 frames a second and 3 for the NTSC rate, whose time
        // codes count 30 frames to the second.
        const int rateBits = c.pal ? 1 : 3;
        const int fps = c.pal ? 25 : 30;
        EXPECT_EQ(pgc->playback_time.frame_u >> 6, rateBits);
        const int total = Frames(pgc->playback_time, fps);
        // Three seconds are 75 frames in PAL and 90 in NTSC time code; one frame either way is
        // allowed for rounding.
        EXPECT_NEAR(total, 3 * fps, 1);
        int cells = 0;
        for (int i = 0; i < pgc->nr_of_cells; ++i) {
            EXPECT_EQ(pgc->cell_playback[i].playback_time.frame_u >> 6, rateBits);
            cells += Frames(pgc->cell_playback[i].playback_time, fps);
            EXPECT_EQ(pgc->cell_position[i].vob_id_nr, 3);
            EXPECT_EQ(pgc->cell_position[i].cell_nr, i + 1);
            EXPECT_EQ(pgc->program_map[i], i + 1);
        }
        EXPECT_NEAR(cells, total, 2);
        // The time map: a VOBU of the title for each whole second inside it, in order.
        ASSERT_TRUE(r.vts->vts_tmapt);
        ASSERT_EQ(r.vts->vts_tmapt->nr_of_tmaps, 3);
        const vts_tmap_t& map = r.vts->vts_tmapt->tmap[2];
        EXPECT_EQ(map.tmu, 1);
        // With a unit of one second, a three-second title has entries for seconds 1 and 2; second
        // 3 is its end and gets none.
        ASSERT_EQ(map.nr_of_entries, 2);
        const auto& vobus = disc.layout.titleVobs.vobuSectors;
        for (int e = 0; e < map.nr_of_entries; ++e) {
            // The top bit of an entry is a flag for a time discontinuity, not part of the address.
            // The search needs the layout's VOBU sectors in ascending order.
            const uint32_t sector = map.map_ent[e] & 0x7FFFFFFF;
            EXPECT_TRUE(std::binary_search(vobus.begin(), vobus.end(), sector)) << sector;
            EXPECT_GE(sector, pgc->cell_playback[0].first_sector);
            EXPECT_LE(sector, pgc->cell_playback[2].last_vobu_start_sector);
            if (e > 0) {
                EXPECT_GT(map.map_ent[e], map.map_ent[e - 1]);
            }
        }
        EXPECT_EQ(pgc->palette[3], Palette()[3]);
        // The table is a four-byte length field and four bytes for each VOBU, and last_byte is
        // inclusive: 10 VOBUs take 44 bytes, so last_byte is 43.
        EXPECT_EQ(r.vts->vts_vobu_admap->last_byte + 1, 4 + 4 * disc.layout.titleVobs.vobuSectors.size());
    }
}

// The generator's result becomes part of the test's name, so case names must be unique and made of
// letters and digits.
INSTANTIATE_TEST_SUITE_P(IfoWriter, IfoStreams, ::testing::ValuesIn(kStreamCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Folders of any name a file system takes: the disc is written and plays.
TEST(IfoWriter, FoldersOfAwkwardNames)
{
    ASSERT_FALSE(Clip(kTitleSeconds).isEmpty());
    // The last name is 255 one-byte letters, the longest a single name can be on the usual Linux
    // file systems.
    const QString names[] = {QStringLiteral("-starts with a dash"), QStringLiteral("quotes \"double\" 'single' and back\\slash"),
                             QStringLiteral("line\nbreak"), QString(255, QLatin1Char('n'))};
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        ProjectMaker maker;
        DiscDir disc(name);
        // Makes sure the folder really exists under the awkward name, so a later failure is about
        // writing or reading the disc.
        ASSERT_TRUE(QFileInfo(disc.videoTs).isDir());
        const CMenuNavigation nav(maker.Make(Shape{{{1}}, {}, 3}));
        ASSERT_TRUE(disc.Write(nav, {})) << disc.error.toStdString();
        Reader r(disc.videoTs);
        EXPECT_TRUE(r.vmg);
        EXPECT_TRUE(r.vts);
        Viewer viewer(disc.videoTs);
        ASSERT_NE(viewer.Nav(), nullptr);
        // The disc has menus, so playing from the start comes to rest on the first menu page
        // without entering a title.
        EXPECT_EQ(viewer.Play(), Viewer::Ending::kStill);
        EXPECT_EQ(viewer.trace, Strings{"page 0"});
    }
}

// A viewer's time search lands in the chapter that plays at that time.
TEST(IfoWriter, TimeSearchLandsInTheChapterPlayingThen)
{
    ASSERT_FALSE(Clip(kTitleSeconds).isEmpty());
    ProjectMaker maker;
    DiscDir disc;
    // Without menus the first title runs on into the second, whose three chapters share the
    // three-second clip.
    const CMenuNavigation nav(maker.Make(Shape{{{1, 3}}, {}, 0}));
    ASSERT_TRUE(disc.Write(nav, {})) << disc.error.toStdString();
    Viewer viewer(disc.videoTs);
    ASSERT_NE(viewer.Nav(), nullptr);
    ASSERT_EQ(dvdnav_set_PGC_positioning_flag(viewer.Nav(), 1), DVDNAV_STATUS_OK); // times from the title's start
    // The search works within the title being played, so playback first has to reach title 2; it
    // stops after two places are traced.
    ASSERT_EQ(viewer.Play(2), Viewer::Ending::kEnough);
    ASSERT_EQ(viewer.trace, (Strings{"title 1.1", "title 2.1"}));
    // The times go forward, back and forward again, so a search is also tried against the
    // direction of play.
    for (const auto& [seconds, place] : {std::pair{2.5, "title 2.3"}, std::pair{0.2, "title 2.1"}, std::pair{1.5, "title 2.2"}}) {
        SCOPED_TRACE(seconds);
        // Drops the places passed so far, leaving only where the search lands.
        viewer.trace.clear();
        // Times are in ticks of a 90 kHz clock: 2.5 seconds are 225000.
        ASSERT_EQ(dvdnav_time_search(viewer.Nav(), uint64_t(seconds * 90000)), DVDNAV_STATUS_OK)
            << dvdnav_err_to_string(viewer.Nav());
        viewer.Play(1);
        EXPECT_EQ(viewer.trace, Strings{place});
    }
}

// A way to make a good disc unwritable: spoil changes the layout, the folder's path or what lies
// in the folder.
struct RefusalCase {
    const char* name;
    void (*spoil)(dvd::DiscLayout&, QString& folder);
    const char* file; // named in the error
};

void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

// The counts sit just past a limit: 100 titles where a disc holds 99, 129 commands where a program
// chain holds 128, and a last sector equal to the sector count, though sectors are numbered from
// 0.
const RefusalCase kRefusals[] = {
    {"NoTitle", [](dvd::DiscLayout& l, QString&) { l.program.titles.clear(); }, "VTS_01_0.IFO"},
    {"MoreTitlesThanADiscHolds", [](dvd::DiscLayout& l, QString&) { l.program.titles.resize(100, l.program.titles[0]); },
     "VTS_01_0.IFO"},
    {"ChaptersOutOfOrder", [](dvd::DiscLayout& l, QString&) { std::swap(l.program.titles[0].programs[0], l.program.titles[0].programs[1]); },
     "VTS_01_0.IFO"},
    {"CellBeyondItsVobs", [](dvd::DiscLayout& l, QString&) { l.program.titles[0].cells.push_back(99); }, "VTS_01_0.IFO"},
    {"MenuCellBeyondItsFile", [](dvd::DiscLayout& l, QString&) { l.menuVobs.cells[0].lastSector = l.menuVobs.sectorCount; },
     "VIDEO_TS.IFO"},
    {"TooManyCommands", [](dvd::DiscLayout& l, QString&) { l.program.menus[0].pre.resize(129); }, "VIDEO_TS.IFO"},
    {"SoundNotAt48kHz", [](dvd::DiscLayout& l, QString&) { l.titleAttributes.audioRate = 44100; }, "VTS_01_0.IFO"},
    {"FolderMissing", [](dvd::DiscLayout&, QString& folder) { folder += QStringLiteral("/gone"); }, "VIDEO_TS.IFO"},
    {"TitleVobMissing", [](dvd::DiscLayout&, QString& folder) { QFile::remove(folder + QStringLiteral("/VTS_01_1.VOB")); },
     "VTS_01_1.VOB"},
    // The last file cannot be written: the three before it go too.
    {"BackupInTheWay", [](dvd::DiscLayout&, QString& folder) { QDir(folder).mkdir(QStringLiteral("VTS_01_0.BUP")); },
     "VTS_01_0.BUP"},
};

class IfoRefusals : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(IfoRefusals, NothingWrittenAndTheErrorNamesTheFile)
{
    ProjectMaker maker;
    DiscDir disc;
    const CMenuNavigation nav(maker.Make(Shape{{{2, 1}}, {}, 3}));
    // A whole disc is written first, so the VOBs and the layout are sound and the case's one
    // change is the only reason to refuse.
    ASSERT_TRUE(disc.Write(nav, {})) << disc.error.toStdString();
    // With these gone, any information file found at the end comes from the refused call. It also
    // frees the backup's name for the case that puts a folder there.
    for (const char* name : {"/VIDEO_TS.IFO", "/VIDEO_TS.BUP", "/VTS_01_0.IFO", "/VTS_01_0.BUP"})
        ASSERT_TRUE(QFile::remove(disc.videoTs + QLatin1String(name)));
    // Copies are spoilt, so disc.videoTs still names the real folder for the last check.
    dvd::DiscLayout layout = disc.layout;
    QString folder = disc.videoTs;
    GetParam().spoil(layout, folder);
    QString error;
    EXPECT_FALSE(dvd::WriteIfoFiles(layout, folder, &error));
    EXPECT_TRUE(error.contains(QLatin1String(GetParam().file))) << error.toStdString();
    // Only plain files are listed, so the folder one case makes under a backup's name does not
    // count as something left behind.
    EXPECT_EQ(QDir(disc.videoTs).entryList({QStringLiteral("*.IFO"), QStringLiteral("*.BUP")}, QDir::Files),
              QStringList());
}

INSTANTIATE_TEST_SUITE_P(IfoWriter, IfoRefusals, ::testing::ValuesIn(kRefusals),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
