// The VOB files assembled from streams the DVD pipeline encoded, read back through a
// player's navigation pack reader.
#include "output/dvd/VobAssembler.h"

#include "output/McMpgEngine.h"
#include "output/dvd/DvdCommands.h"
#include "output/dvd/IfoWriter.h"
#include "output/dvd/MenuVob.h"
#include "util/Progress.h"

#include "tests/output/SyntheticSources.h"
#include "tests/output/dvd/DiscFolder.h"

extern "C" {
#include <dvdread/nav_read.h>
}

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <map>
#include <cstring>
#include <memory>

namespace {

// Packs are one sector long, so a pack's byte offset divided by this is its sector number, and a
// well-formed VOB's size is a multiple of it.
constexpr int kSector = 2048;
// The low 30 bits of a VOBU pointer, all set. It serves as the value for "no VOBU this way inside
// the cell" and as the mask that strips the two flag bits from a distance.
constexpr uint32_t kEndOfCell = 0x3FFFFFFF;

// Tests the fixed layout of a navigation pack: pack header, system header at 14, then two private
// stream 2 packets whose first payload byte is the substream, 0 for the PCI at 44 and 1 for the
// DSI at 1030. Both packets must match, so an ordinary pack that happens to carry a system header
// doesn't pass.
bool IsNav(const uint8_t* p)
{
    return p[0] == 0 && p[1] == 0 && p[2] == 1 && p[3] == 0xBA && p[17] == 0xBB && p[41] == 0xBF && p[44] == 0 &&
           p[1027] == 0xBF && p[1030] == 1;
}

// The stream id of the first packet of a pack.
int PackStream(const uint8_t* p)
{
    // The pack header is 14 bytes plus the stuffing counted in the low three bits of byte 13;
    // three bytes of start code prefix follow, then the id. Without stuffing the id is at byte 17.
    return p[14 + (p[13] & 7) + 3];
}

int Bcd(uint8_t b)
{
    // One decimal digit in each half of the byte: 0x25 gives 2 * 10 + 5 = 25.
    return (b >> 4) * 10 + (b & 15);
}

int ElapsedFrames(const dvd_time_t& t, int fps)
{
    // The top two bits of frame_u hold the frame rate code, so they are masked off before the
    // frame number is read. At 25 frames a second, 2 seconds and frame byte 0x52 give 2 * 25 + 12
    // = 62.
    return ((Bcd(t.hour) * 60 + Bcd(t.minute)) * 60 + Bcd(t.second)) * fps + Bcd(t.frame_u & 0x3F);
}

QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    // A file that can't be opened reads as empty, so callers notice it through the size or content
    // checks that follow.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QByteArray Concatenate(const std::vector<QString>& files)
{
    // The order of the files matters: joined in set order, sector n of the result is sector n of
    // the set, even when the set is split over several files.
    QByteArray all;
    for (const QString& f : files)
        all += ReadAll(f);
    return all;
}

// One navigation pack as the player's reader decodes it.
struct Nav {
    // Where the pack was found, counted from the start of the data and not taken from the pack, so
    // that tests can hold the pack's own address against it.
    uint32_t sector = 0;
    pci_t pci{};
    dsi_t dsi{};
};

// Takes the data by non-const reference because libdvdread's readers want writable pointers. The
// packs come back in rising sector order, which the callers rely on when they walk cells alongside
// them.
std::vector<Nav> ReadNavs(QByteArray& set)
{
    std::vector<Nav> navs;
    auto* d = reinterpret_cast<uint8_t*>(set.data());
    for (int s = 0; s < set.size() / kSector; ++s) {
        uint8_t* p = d + static_cast<size_t>(s) * kSector;
        if (!IsNav(p))
            continue;
        Nav n;
        n.sector = static_cast<uint32_t>(s);
        // Each reader starts just after the substream byte that IsNav checked: 44 + 1 for the PCI
        // and 1030 + 1 for the DSI.
        navRead_PCI(&n.pci, p + 45);
        navRead_DSI(&n.dsi, p + 1031);
        navs.push_back(n);
    }
    return navs;
}

// Encodes synthetic pictures and a tone into a program stream and returns its path. The caller
// keeps both lengths in step: 200 frames at 25 a second go with 8.0 seconds of sound. A failed
// encode is recorded as a test failure, but the path is returned all the same.
std::string Encode(const QString& folder, const char* name, int frames, double seconds, bool ntsc = false)
{
    const std::string out = QFile::encodeName(QDir(folder).filePath(name)).toStdString();
    synth::FrameSource video(720, ntsc ? 480 : 576, ntsc ? 29.97 : 25.0, frames);
    synth::ToneSource audio(seconds);
    CMcMpgEngine engine;
    engine.SetFormat(0, ntsc ? 0 : 1, 0);
    const int result = engine.Encode(&video, &audio, nullptr, out.c_str(), nullptr);
    EXPECT_EQ(result, kEncodeDone) << engine.GetErrorText();
    return out;
}

// Stops the work at the given call.
class StopAt : public IProgress {
public:
    explicit StopAt(int call) : m_call(call) {}
    int Progress(int percent) override
    {
        // Reports may repeat a percentage but not go back or leave 0 to 100. As `last` starts at
        // -1, a first report of 0 is accepted.
        if (percent < last || percent < 0 || percent > 100)
            ADD_FAILURE() << "progress " << last << " then " << percent;
        last = percent;
        // 1 means go on, 0 means stop. StopAt(3) answers 1, 1, 0 and stays at 0 afterwards, while
        // `calls` keeps counting, so a caller that reports again after the stop is found out.
        return ++calls < m_call ? 1 : 0;
    }
    int calls = 0;
    int last = -1;

private:
    int m_call;
};

// The encoded inputs are shared: they are made once for the suite and the tests only read them or
// copy them. Each test gets an output folder of its own, so a test may write, count or remove
// files there without touching another's. Tests that need altered inputs must work on copies.
class VobAssembler : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_inputs = std::make_unique<QTemporaryDir>();
        const QString dir = s_inputs->path();
        s_long = QString::fromStdString(Encode(dir, "slides.mpg", 200, 8.0));   // 8 s
        s_short = QString::fromStdString(Encode(dir, "short.mpg", 75, 3.0));    // 3 s
        s_menuA = QString::fromStdString(Encode(dir, "menu-a.mpg", 25, 1.0));
        s_menuB = QString::fromStdString(Encode(dir, "menu-b.mpg", 38, 1.5));
        s_ntsc = QString::fromStdString(Encode(dir, "ntsc.mpg", 150, 5.0, true));
        // Only the two inputs that Titles() uses are counted, so tests can set a file limit as a
        // fraction of this and know roughly how many files a title set needs.
        s_titleBytes = QFileInfo(s_long).size() + QFileInfo(s_short).size();
    }
    // Destroying the temporary directory object deletes the encoded files, so nothing may use the
    // input paths after this.
    static void TearDownTestSuite() { s_inputs.reset(); }

    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so the tests can take
        // m_folder to exist.
        ASSERT_TRUE(m_out.isValid());
        ASSERT_TRUE(QDir(m_out.path()).mkpath("VIDEO_TS"));
        // m_folder is the VIDEO_TS folder inside m_out: the assembler writes to m_folder, while
        // playback opens m_out's path as the disc's root.
        m_folder = QDir(m_out.path()).filePath("VIDEO_TS");
    }
    // Sorted by name by QDir's default, so the result can be compared with a fixed list.
    QStringList Written() const { return QDir(m_folder).entryList(QDir::Files); }

    std::vector<dvd::TitleInput> Titles() const
    {
        // Four chapters in the 8 second input and two in the 3 second one, hence the six cells,
        // split 4 and 2, that the tests expect.
        return {{s_long, {0.0, 2.0, 4.0, 6.0}}, {s_short, {0.0, 1.5}}};
    }

    static std::unique_ptr<QTemporaryDir> s_inputs;
    static QString s_long, s_short, s_menuA, s_menuB, s_ntsc;
    static int64_t s_titleBytes;
    QTemporaryDir m_out;
    QString m_folder;
};

// Held through a pointer so that the directory is created in SetUpTestSuite and removed in
// TearDownTestSuite, not at program start and exit.
std::unique_ptr<QTemporaryDir> VobAssembler::s_inputs;
QString VobAssembler::s_long, VobAssembler::s_short, VobAssembler::s_menuA, VobAssembler::s_menuB,
    VobAssembler::s_ntsc;
int64_t VobAssembler::s_titleBytes = 0;

// The VOBU start times of an input as the multiplexer wrote them.
std::vector<uint32_t> InputStarts(const QString& path)
{
    // The times are on the 90 kHz clock and the first need not be 0, so chapter times have to be
    // measured from the first entry.
    QByteArray data = ReadAll(path);
    std::vector<uint32_t> starts;
    for (const Nav& n : ReadNavs(data))
        starts.push_back(n.pci.pci_gi.vobu_s_ptm);
    return starts;
}

TEST_F(VobAssembler, CellsStartAtTheVobuNearestEachChapter)
{
    dvd::VobSet set;
    std::vector<std::pair<int, int>> titleCells;
    QString error;
    const auto titles = Titles();
    ASSERT_TRUE(dvd::AssembleTitleVobs(titles, m_folder, set, titleCells, nullptr, &error)) << error.toStdString();
    EXPECT_TRUE(error.isEmpty());
    // Each pair is the index of the title's first cell in set.cells and its number of cells: title
    // 0 has cells 0 to 3, title 1 has 4 and 5.
    ASSERT_EQ(titleCells, (std::vector<std::pair<int, int>>{{0, 4}, {4, 2}}));
    ASSERT_EQ(set.cells.size(), 6u);
    EXPECT_EQ(set.files, std::vector<QString>{QDir(m_folder).filePath("VTS_01_1.VOB")});
    EXPECT_EQ(Written(), QStringList{"VTS_01_1.VOB"});
    // The file holds whole sectors, as many as the set counts, with nothing before or after them.
    EXPECT_EQ(QFileInfo(set.files[0]).size(), int64_t(set.sectorCount) * kSector);

    for (size_t t = 0; t < titles.size(); ++t) {
        const std::vector<uint32_t> starts = InputStarts(titles[t].mpeg);
        const auto [first, count] = titleCells[t];
        for (int c = 0; c < count; ++c) {
            SCOPED_TRACE("title " + std::to_string(t) + " cell " + std::to_string(c));
            const dvd::CellInfo& cell = set.cells[static_cast<size_t>(first + c)];
            EXPECT_EQ(cell.vobId, t + 1);
            EXPECT_EQ(cell.cellId, c + 1);
            // Nearest: no VOBU of the title starts closer to the chapter time.
            const double target = starts.front() + titles[t].chapterStarts[static_cast<size_t>(c)] * 90000.0;
            // Cell times are compared directly with the input's own clock. A chapter at 2.0
            // seconds has its target 2.0 * 90000 = 180000 ticks after the title's first VOBU.
            const double chosen = std::fabs(cell.startPts - target);
            // Ties are allowed: when two VOBUs are equally far from the target either may be
            // chosen, and the small margin absorbs rounding in the doubles.
            for (uint32_t s : starts)
                EXPECT_LE(chosen, std::fabs(s - target) + 1e-6);
            EXPECT_LT(chosen, 45000.0); // within half a second
        }
    }
    // End to end, each cell from one of the VOBUs to the sector before the next cell.
    EXPECT_EQ(set.cells.front().firstSector, 0u);
    for (size_t c = 0; c < set.cells.size(); ++c) {
        const dvd::CellInfo& cell = set.cells[c];
        // binary_search needs vobuSectors in rising order.
        EXPECT_TRUE(std::binary_search(set.vobuSectors.begin(), set.vobuSectors.end(), cell.firstSector));
        EXPECT_TRUE(std::binary_search(set.vobuSectors.begin(), set.vobuSectors.end(), cell.lastVobuStart));
        EXPECT_LE(cell.firstSector, cell.lastVobuStart);
        // Strictly less, since the last VOBU has to hold more than its navigation pack.
        EXPECT_LT(cell.lastVobuStart, cell.lastSector);
        EXPECT_LT(cell.startPts, cell.endPts);
        // After the last cell the set's sector count stands in for the next cell's start, so the
        // cells must fill the set to its final sector.
        const uint32_t next = c + 1 < set.cells.size() ? set.cells[c + 1].firstSector : set.sectorCount;
        EXPECT_EQ(cell.lastSector + 1, next);
    }
}

// Every navigation pack of the set, as a player reads it, agrees with its place: own
// sector, VOBU end, VOB and cell, time in the cell, the VOB's video times, neighbours and
// jumps inside the cell, the audio pointer on an audio pack.
void ExpectNavPacksAgree(const dvd::VobSet& set, bool ntsc)
{
    // NTSC times are counted in 30 frames to the second although a frame lasts 3003 ticks of the
    // 90 kHz clock, which is 29.97 a second. PAL's 3600 ticks give exactly 25.
    const int fps = ntsc ? 30 : 25;
    const uint32_t period = ntsc ? 3003 : 3600;
    QByteArray data = Concatenate(set.files);
    const auto* bytes = reinterpret_cast<const uint8_t*>(data.constData());
    const std::vector<Nav> navs = ReadNavs(data);
    // Fatal because the loop below reads navs and vobuSectors with the same index.
    ASSERT_EQ(navs.size(), set.vobuSectors.size());

    // The VOB video times: the first and last VOBU of each VOB.
    std::map<int, std::pair<uint32_t, uint32_t>> vobTimes;
    for (const dvd::CellInfo& c : set.cells) {
        // try_emplace inserts only for a VOB's first cell, so `first` keeps that cell's start
        // while `second` is overwritten by each later cell. A VOB of four cells ends up with the
        // start of the first and the end of the fourth.
        auto& times = vobTimes.try_emplace(c.vobId, c.startPts, c.endPts).first->second;
        times.second = c.endPts;
    }
    size_t cellIndex = 0;
    for (size_t i = 0; i < navs.size(); ++i) {
        const Nav& n = navs[i];
        SCOPED_TRACE("VOBU at " + std::to_string(n.sector));
        ASSERT_EQ(n.sector, set.vobuSectors[i]);
        // Only ever moves forward, which works because the packs and the cells are both in sector
        // order.
        while (n.sector > set.cells[cellIndex].lastSector)
            ++cellIndex;
        const dvd::CellInfo& cell = set.cells[cellIndex];
        const bool lastInCell = n.sector == cell.lastVobuStart;
        const bool firstInCell = n.sector == cell.firstSector;
        // The VOBU ends where the next navigation pack begins; the last one ends with the set.
        const uint32_t nextSector = i + 1 < navs.size() ? navs[i + 1].sector : set.sectorCount;

        EXPECT_EQ(n.pci.pci_gi.nv_pck_lbn, n.sector);
        EXPECT_EQ(n.dsi.dsi_gi.nv_pck_lbn, n.sector);
        // The end address is relative to the navigation pack: a VOBU at sector 100 with the next
        // at 150 has 49.
        EXPECT_EQ(n.dsi.dsi_gi.vobu_ea, nextSector - n.sector - 1);
        EXPECT_EQ(n.dsi.dsi_gi.vobu_vob_idn, cell.vobId);
        EXPECT_EQ(n.dsi.dsi_gi.vobu_c_idn, cell.cellId);
        for (const dvd_time_t& t : {n.pci.pci_gi.e_eltm, n.dsi.dsi_gi.c_eltm}) {
            // The frame rate code in the top two bits: 3 for 30 frames a second, 1 for 25.
            EXPECT_EQ(t.frame_u >> 6, ntsc ? 3 : 1);
            // Time is counted from the cell's start, not the title's, so it begins again at 0 with
            // each cell. The division drops a part frame.
            EXPECT_EQ(ElapsedFrames(t, fps), static_cast<int>((n.pci.pci_gi.vobu_s_ptm - cell.startPts) / period));
        }
        EXPECT_EQ(n.dsi.sml_pbi.vob_v_s_s_ptm, vobTimes[cell.vobId].first);
        EXPECT_EQ(n.dsi.sml_pbi.vob_v_e_e_ptm, vobTimes[cell.vobId].second);

        // Neighbours end at the cell's ends.
        const vobu_sri_t& sri = n.dsi.vobu_sri;
        // A neighbour inside the cell is stored as a distance with the top bit set: from sector
        // 100 to one at 150 it is 0x80000032. Even when another VOBU follows in the next cell, the
        // last VOBU of a cell has the end mark.
        EXPECT_EQ(sri.next_vobu, lastInCell ? kEndOfCell : (0x80000000u | (nextSector - n.sector)));
        // navs[i - 1] is read only for a VOBU that doesn't start a cell, so the first of the set,
        // which starts one, never reaches before the list.
        EXPECT_EQ(sri.prev_vobu, firstInCell ? kEndOfCell : (0x80000000u | (n.sector - navs[i - 1].sector)));
        // Every jump lands on a VOBU of the same cell.
        for (int k = 0; k < 19; ++k) {
            for (const auto& [value, forward] : {std::pair{sri.fwda[k], true}, std::pair{sri.bwda[k], false}}) {
                // The flag bits are left out of the comparison, so an entry without a target is
                // skipped whatever its flags are.
                if ((value & kEndOfCell) == kEndOfCell)
                    continue;
                const uint32_t distance = value & kEndOfCell;
                // The arithmetic is unsigned: a backward jump past sector 0 wraps to a huge number
                // and fails the upper bound below.
                const uint32_t target = forward ? n.sector + distance : n.sector - distance;
                EXPECT_GE(target, cell.firstSector) << k;
                EXPECT_LE(target, cell.lastVobuStart) << k;
                EXPECT_TRUE(std::binary_search(set.vobuSectors.begin(), set.vobuSectors.end(), target)) << k;
            }
        }
        // The audio pointer still lands on an audio pack.
        const uint16_t a = n.dsi.synci.a_synca[0];
        // The low 15 bits are a distance in sectors, and all ones would mean no audio. The inputs
        // have sound throughout, so a pointer must be there.
        ASSERT_NE(a & 0x7FFF, 0x7FFF);
        // The top bit gives the direction: 0x0005 is five sectors ahead, 0x8005 five sectors back.
        // Signed 64-bit arithmetic keeps a pointer before the set visible as a negative number.
        const int64_t audio = int64_t(n.sector) + ((a & 0x8000) ? -(a & 0x7FFF) : (a & 0x7FFF));
        ASSERT_GE(audio, 0);
        ASSERT_LT(audio, set.sectorCount);
        // 0xC0 is the first MPEG audio stream.
        EXPECT_EQ(PackStream(bytes + audio * kSector), 0xC0);
    }
}

TEST_F(VobAssembler, EveryNavigationPackAgreesWithItsPlace)
{
    struct Case {
        const char* name;
        std::vector<dvd::TitleInput> titles;
        bool ntsc;
    };
    const Case cases[] = {
        {"PAL, two titles", Titles(), false},
        {"NTSC", {{s_ntsc, {0.0, 1.0, 2.5, 4.0}}}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dvd::VobSet set;
        std::vector<std::pair<int, int>> titleCells;
        QString error;
        ASSERT_TRUE(dvd::AssembleTitleVobs(c.titles, m_folder, set, titleCells, nullptr, &error))
            << error.toStdString();
        // One cell for each chapter, summed over the titles. Fatal because the check that follows
        // finds cells by index.
        ASSERT_EQ(set.cells.size(), [&] {
            size_t n = 0;
            for (const auto& t : c.titles)
                n += t.chapterStarts.size();
            return n;
        }());
        ExpectNavPacksAgree(set, c.ntsc);
    }
}

TEST_F(VobAssembler, ChaptersCloserThanAVobuGetOneEach)
{
    dvd::VobSet set;
    std::vector<std::pair<int, int>> titleCells;
    QString error;
    // The four times lie within 0.15 seconds, so the nearest VOBU alone can't tell them apart.
    // Each cell needs at least one VOBU of its own, and the chapters take the first four in turn.
    ASSERT_TRUE(dvd::AssembleTitleVobs({{s_short, {0.0, 0.05, 0.1, 0.15}}}, m_folder, set, titleCells, nullptr,
                                       &error))
        << error.toStdString();
    ASSERT_EQ(set.cells.size(), 4u);
    for (size_t c = 0; c < 4; ++c)
        EXPECT_EQ(set.cells[c].firstSector, set.vobuSectors[c]);
}

TEST_F(VobAssembler, FilesSplitAtSectorsBelowTheLimit)
{
    dvd::VobSet whole;
    std::vector<std::pair<int, int>> cells;
    QString error;
    // The unsplit set goes to a folder of its own and is the reference for each split set.
    QTemporaryDir one;
    ASSERT_TRUE(dvd::AssembleTitleVobs(Titles(), one.path(), whole, cells, nullptr, &error)) << error.toStdString();
    const QByteArray reference = Concatenate(whole.files);

    // Limits that need not fall on a sector boundary, and in the middle one that is already a
    // multiple of the sector size, so that rounding down leaves it as it is.
    const int64_t limits[] = {s_titleBytes / 3 + 1000, s_titleBytes / 5 / kSector * kSector, s_titleBytes / 2 - 100};
    for (const int64_t limit : limits) {
        SCOPED_TRACE("limit " + std::to_string(limit));
        QTemporaryDir dir;
        dvd::VobSet set;
        ASSERT_TRUE(dvd::AssembleTitleVobs(Titles(), dir.path(), set, cells, nullptr, &error, limit))
            << error.toStdString();
        ASSERT_GT(set.files.size(), 1u);
        // The largest whole number of sectors that fits the limit: 5000 bytes would allow 4096.
        // Every file but the last must be filled to exactly this size.
        const int64_t full = limit / kSector * kSector;
        for (size_t k = 0; k < set.files.size(); ++k) {
            EXPECT_EQ(QFileInfo(set.files[k]).fileName(), QString("VTS_01_%1.VOB").arg(k + 1));
            const int64_t size = QFileInfo(set.files[k]).size();
            EXPECT_EQ(size % kSector, 0);
            if (k + 1 < set.files.size())
                EXPECT_EQ(size, full);
            else
                EXPECT_LE(size, full);
        }
        // The same sectors with the same addresses: a split changes nothing inside them.
        EXPECT_TRUE(Concatenate(set.files) == reference);
        // Sectors are numbered through the whole set and don't start again with each file, so the
        // addresses are the same however it is split.
        EXPECT_EQ(set.vobuSectors, whole.vobuSectors);
    }
}

TEST_F(VobAssembler, StaleTitleFilesOfALongerSetGo)
{
    dvd::VobSet set;
    std::vector<std::pair<int, int>> cells;
    QString error;
    ASSERT_TRUE(dvd::AssembleTitleVobs(Titles(), m_folder, set, cells, nullptr, &error, s_titleBytes / 4));
    ASSERT_GT(set.files.size(), 2u);
    // The second run fits in one file. The folder still holds the higher-numbered files of the
    // first run at this point, and the assembler has to remove them.
    ASSERT_TRUE(dvd::AssembleTitleVobs(Titles(), m_folder, set, cells, nullptr, &error));
    EXPECT_EQ(Written(), QStringList{"VTS_01_1.VOB"});
}

TEST_F(VobAssembler, RefusalsNameTheCauseAndLeaveNoFile)
{
    QTemporaryDir dir;
    const QString text = QDir(dir.path()).filePath("notes.mpg");
    {
        // The inner scope closes the file, so its bytes are on disk before the assembler reads it.
        QFile f(text);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Three whole sectors, so the size is right for a program stream and only the content can
        // be the reason for the refusal.
        f.write(QByteArray(3 * kSector, 'x'));
    }
    const QString missing = QDir(dir.path()).filePath("gone.mpg");
    const QString noFolder = QDir(dir.path()).filePath("absent/VIDEO_TS");
    struct Case {
        const char* name;
        std::vector<dvd::TitleInput> titles;
        int64_t limit;
        QString expected; // part of the message
        QString folder;   // empty: the test's folder
    };
    // Each case breaks one condition. The menu input lasts one second, too short for nine chapters
    // a tenth of a second apart to get a VOBU each, and a limit of a twelfth of the titles' size
    // asks for more than the nine files a title set may have.
    const Case cases[] = {
        {"missing input", {{s_short, {0.0}}, {missing, {0.0}}}, dvd::kVobFileLimit, missing, {}},
        {"not a program stream", {{text, {0.0}}}, dvd::kVobFileLimit, text, {}},
        {"more chapters than VOBUs", {{s_menuA, {0, 0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8}}}, dvd::kVobFileLimit,
         s_menuA, {}},
        {"chapters out of order", {{s_long, {0.0, 4.0, 2.0}}}, dvd::kVobFileLimit, s_long, {}},
        {"more than nine files", Titles(), s_titleBytes / 12, "at most 9", {}},
        {"no such folder", Titles(), dvd::kVobFileLimit, noFolder, noFolder},
        {"folder is a file", Titles(), dvd::kVobFileLimit, text, text},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dvd::VobSet set;
        std::vector<std::pair<int, int>> cells;
        QString error;
        const QString folder = c.folder.isEmpty() ? m_folder : c.folder;
        EXPECT_FALSE(dvd::AssembleTitleVobs(c.titles, folder, set, cells, nullptr, &error, c.limit));
        EXPECT_TRUE(error.contains(c.expected)) << error.toStdString();
        EXPECT_TRUE(Written().isEmpty()) << Written().join(' ').toStdString();
        // A refusal hands back no partial result: neither the cells nor the titles' cell ranges
        // are filled in.
        EXPECT_TRUE(set.cells.empty());
        EXPECT_TRUE(cells.empty());
    }
}

TEST_F(VobAssembler, AnInputWhereAVobGoesIsNotWrittenOver)
{
    // The second title's input has the very name the second output file would get. A limit of a
    // third of the input size makes the set need that file.
    const QString inTheWay = QDir(m_folder).filePath("VTS_01_2.VOB");
    ASSERT_TRUE(QFile::copy(s_short, inTheWay));
    const QByteArray before = ReadAll(inTheWay);
    dvd::VobSet set;
    std::vector<std::pair<int, int>> cells;
    QString error;
    EXPECT_FALSE(dvd::AssembleTitleVobs({{s_long, {0.0}}, {inTheWay, {0.0}}}, m_folder, set, cells, nullptr, &error,
                                        s_titleBytes / 3));
    EXPECT_TRUE(error.contains(inTheWay)) << error.toStdString();
    EXPECT_TRUE(ReadAll(inTheWay) == before);
    // Only the input is left, so no VTS_01_1.VOB stays behind either.
    EXPECT_EQ(Written(), QStringList{"VTS_01_2.VOB"});
}

// Files may grow no further than `bytes` while it lives; a write past that fails (EFBIG).
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        // By default SIGXFSZ ends the process when a write passes the limit. Ignored, it lets the
        // write fail with EFBIG, which the assembler can report.
        m_signal = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &m_old);
        rlimit limit = m_old;
        // Only the soft limit is lowered. The hard limit stays as it was, so the destructor can
        // raise the soft one again without privileges.
        limit.rlim_cur = bytes;
        m_set = setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~FileSizeLimit()
    {
        // The limit goes back up before the signal's old handling returns, so no write can meet
        // the low limit while the signal would end the process.
        setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_signal);
    }
    // A copy would restore the limit and the signal a second time when it is destroyed.
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
    bool IsSet() const { return m_set; }

private:
    rlimit m_old{};
    void (*m_signal)(int) = nullptr;
    bool m_set = false;
};

TEST_F(VobAssembler, AFailedWriteNamesTheFileAndLeavesNone)
{
    dvd::VobSet set;
    std::vector<std::pair<int, int>> cells;
    QString error;
    // Starts as true, so the false checked below can only come from the call.
    bool ok = true;
    {
        // Half the input size is well short of the single file this set needs, so writing fails
        // partway. The limit holds for the whole process, which is why the scope ends before the
        // results are checked.
        FileSizeLimit limit(static_cast<rlim_t>(s_titleBytes / 2));
        ASSERT_TRUE(limit.IsSet());
        ok = dvd::AssembleTitleVobs(Titles(), m_folder, set, cells, nullptr, &error);
    }
    EXPECT_FALSE(ok);
    // The file by its name on the disc; the folder it is made in is the maker's work.
    EXPECT_TRUE(error.contains("VTS_01_1.VOB")) << error.toStdString();
    EXPECT_FALSE(error.contains(m_folder)) << error.toStdString();
    // The system's text for EFBIG.
    EXPECT_TRUE(error.contains("File too large")) << error.toStdString();
    EXPECT_TRUE(Written().isEmpty()) << Written().join(' ').toStdString();
    EXPECT_TRUE(set.files.empty());
}

TEST_F(VobAssembler, StopLeavesNoFileAndNoError)
{
    const int64_t limit = s_titleBytes / 4;
    // A call number that isn't reached, so this run completes and its count of reports gives the
    // stopping points below.
    StopAt never(1 << 30);
    {
        dvd::VobSet set;
        std::vector<std::pair<int, int>> cells;
        ASSERT_TRUE(dvd::AssembleTitleVobs(Titles(), m_folder, set, cells, &never, nullptr, limit));
        EXPECT_EQ(never.last, 100);
        // With five or more reports the four stopping points differ: for 5 they are 1, 2, 3 and 5.
        ASSERT_GT(never.calls, 4);
        // Clears the folder, so a file found after a stopped run must have been left by that run.
        for (const QString& f : set.files)
            ASSERT_TRUE(QFile::remove(f));
    }
    // While scanning, while copying into a later file, at the last report.
    for (const int call : {1, never.calls / 2, never.calls * 3 / 4, never.calls}) {
        SCOPED_TRACE("stop at call " + std::to_string(call));
        StopAt stop(call);
        dvd::VobSet set;
        std::vector<std::pair<int, int>> cells;
        // Filled beforehand, so finding it empty shows that the assembler clears it and treats a
        // stop as no error.
        QString error = "before";
        EXPECT_FALSE(dvd::AssembleTitleVobs(Titles(), m_folder, set, cells, &stop, &error, limit));
        // Equal counts mean that no report followed the one that asked to stop. This holds for the
        // final report too, where a finished set is still taken away.
        EXPECT_EQ(stop.calls, call);
        EXPECT_TRUE(error.isEmpty()) << error.toStdString();
        EXPECT_TRUE(Written().isEmpty()) << Written().join(' ').toStdString();
        EXPECT_TRUE(set.cells.empty());
    }
}

// A highlight as a menu stream carries it, put into every navigation pack of a copy.
QString WithHighlight(const QString& from, const QString& to)
{
    QByteArray data = ReadAll(from);
    auto* d = reinterpret_cast<uint8_t*>(data.data());
    for (int s = 0; s < data.size() / kSector; ++s) {
        uint8_t* p = d + static_cast<size_t>(s) * kSector;
        if (!IsNav(p))
            continue;
        // The highlight information begins 96 bytes into the PCI data, after its general and angle
        // parts, and the PCI data itself begins at byte 45 of the pack.
        uint8_t* hli = p + 45 + 96;
        hli[0] = 0;
        hli[1] = 1;                  // buttons of their own
        // Copies the VOBU's start time from byte 12 of the PCI data, still in the stream's byte
        // order, so nothing needs converting.
        std::memcpy(hli + 2, p + 45 + 12, 4); // from the VOBU start
        hli[14] = 0x10;              // one button group
        hli[17] = 2;                 // two buttons
        hli[18] = 2;
        for (int k = 0; k < 24; ++k) // colours
            hli[22 + k] = static_cast<uint8_t>(0x10 + k);
        for (int b = 0; b < 2; ++b) {
            // Button entries follow 22 bytes of general information and 24 of colours, hence 46,
            // and take 18 bytes each. Buttons are numbered from 1: 2 - b names the other button
            // and 1 + b the button itself, so two of the neighbour links lead across and two stay
            // put.
            uint8_t* btn = hli + 46 + 18 * b;
            // Colour 1, x 100-200, y 100-200, neighbours, then "link to button b + 1".
            const uint8_t button[18] = {0x46, 0x40, 0xC8, 0x06, 0x40, 0xC8, uint8_t(2 - b), uint8_t(2 - b),
                                        uint8_t(1 + b), uint8_t(1 + b), 0x30, 0x02, 0x00, 0x00,
                                        0x00, 0x00, 0x00, uint8_t(b + 1)};
            std::memcpy(btn, button, sizeof button);
        }
    }
    QFile f(to);
    if (!f.open(QIODevice::WriteOnly) || f.write(data) != data.size())
        return {};
    // The path doubles as the sign of success; a failed write returns an empty string, which the
    // caller checks.
    return to;
}

TEST_F(VobAssembler, MenusGetAVobEachAndKeepTheirHighlight)
{
    QTemporaryDir dir;
    const std::vector<QString> menus = {WithHighlight(s_menuA, QDir(dir.path()).filePath("a.mpg")),
                                        WithHighlight(s_menuB, QDir(dir.path()).filePath("b.mpg"))};
    ASSERT_FALSE(menus[0].isEmpty());
    ASSERT_FALSE(menus[1].isEmpty());
    dvd::VobSet set;
    QString error;
    ASSERT_TRUE(dvd::AssembleMenuVob(menus, m_folder, set, nullptr, &error)) << error.toStdString();
    EXPECT_EQ(Written(), QStringList{"VIDEO_TS.VOB"});
    ASSERT_EQ(set.cells.size(), 2u);
    QByteArray out = ReadAll(set.files.at(0));
    ASSERT_EQ(out.size(), int64_t(set.sectorCount) * kSector);
    const std::vector<Nav> navs = ReadNavs(out);
    ASSERT_EQ(navs.size(), set.vobuSectors.size());

    // `at` is the output sector where the current menu begins and `nav` counts packs through the
    // whole output, so both carry over from one menu to the next.
    uint32_t at = 0;
    size_t nav = 0;
    for (size_t m = 0; m < menus.size(); ++m) {
        SCOPED_TRACE("menu " + std::to_string(m));
        const dvd::CellInfo& cell = set.cells[m];
        EXPECT_EQ(cell.vobId, m + 1);
        EXPECT_EQ(cell.cellId, 1);
        EXPECT_EQ(cell.firstSector, at);
        QByteArray in = ReadAll(menus[m]);
        const std::vector<Nav> inNavs = ReadNavs(in);
        // The block compared below is the whole highlight area: 22 bytes of general information,
        // 24 of colours and 36 button entries of 18 bytes, 694 in all.
        for (const Nav& i : inNavs) {
            const Nav& o = navs[nav++];
            // Menus are laid end to end, so a pack keeps its place in its input, moved on by the
            // sectors of the menus before it.
            EXPECT_EQ(o.sector, at + i.sector);
            EXPECT_EQ(o.dsi.dsi_gi.vobu_vob_idn, m + 1);
            EXPECT_EQ(o.dsi.dsi_gi.vobu_c_idn, 1);
            // The highlight, byte for byte, and a player reads the buttons.
            EXPECT_EQ(std::memcmp(out.constData() + size_t(o.sector) * kSector + 45 + 96,
                                  in.constData() + size_t(i.sector) * kSector + 45 + 96, 694),
                      0);
            EXPECT_EQ(o.pci.hli.hl_gi.hli_ss, 1);
            EXPECT_EQ(o.pci.hli.hl_gi.btn_ns, 2);
            // Index 1 is the second button, written with b = 1: its neighbour above is 2 - 1 = 1,
            // and the last byte of its command is 1 + 1 = 2.
            EXPECT_EQ(o.pci.hli.btnit[1].up, 1u);
            EXPECT_EQ(o.pci.hli.btnit[1].x_start, 100u);
            EXPECT_EQ(o.pci.hli.btnit[1].y_end, 200u);
            EXPECT_EQ(o.pci.hli.btnit[1].cmd.bytes[7], 2);
        }
        // Everything but the navigation packs is copied as it was.
        for (int s = 0; s < in.size() / kSector; ++s) {
            // Navigation packs are left out because their addresses and ids are rewritten for the
            // new place.
            if (IsNav(reinterpret_cast<const uint8_t*>(in.constData()) + size_t(s) * kSector))
                continue;
            ASSERT_EQ(std::memcmp(out.constData() + size_t(at + s) * kSector, in.constData() + size_t(s) * kSector,
                                  kSector),
                      0)
                << s;
        }
        at += static_cast<uint32_t>(in.size() / kSector);
        EXPECT_EQ(cell.lastSector + 1, at);
    }
    EXPECT_EQ(at, set.sectorCount);
}

// One VOBU as a player reached it: its sector and the title and chapter playing.
struct Reached {
    uint32_t sector;
    int title, chapter;
    // True for the first VOBU after a cell change, which is how the tests find where a chapter
    // begins.
    bool newCell;
    bool menu;
    int vobId;
    int buttons;
};

// Plays the disc folder from its first-play program to its end, noting every VOBU.
std::vector<Reached> Play(const QString& root, discfolder::LogSink& log, std::string& ending)
{
    static const dvdnav_logger_cb cb{&discfolder::LogSink::NavLog};
    dvdnav_t* raw = nullptr;
    std::vector<Reached> reached;
    // Anything the library logs goes to the caller's sink, so a test can demand that playing the
    // disc raised no message.
    if (dvdnav_open2(&raw, &log, &cb, QFile::encodeName(root).constData()) != DVDNAV_STATUS_OK) {
        ending = "not opened";
        return reached;
    }
    std::unique_ptr<dvdnav_t, discfolder::DvdnavCloser> nav(raw);
    uint8_t block[DVD_VIDEO_LB_LEN];
    bool newCell = false;
    // Stays in place unless the loop below breaks off, so a disc that jumps in circles ends after
    // 100000 events with this text.
    ending = "too long";
    for (int n = 0; n < 100000; ++n) {
        int32_t event = 0, len = 0;
        if (dvdnav_get_next_block(nav.get(), block, &event, &len) != DVDNAV_STATUS_OK) {
            ending = std::string("error: ") + dvdnav_err_to_string(nav.get());
            break;
        }
        if (event == DVDNAV_CELL_CHANGE) {
            // The event arrives before the new cell's first navigation pack, so the flag is kept
            // until that pack is noted and then cleared.
            newCell = true;
        } else if (event == DVDNAV_NAV_PACKET) {
            int32_t title = 0, part = 0;
            dvdnav_current_title_info(nav.get(), &title, &part);
            const dsi_t* dsi = dvdnav_get_current_nav_dsi(nav.get());
            reached.push_back({dsi->dsi_gi.nv_pck_lbn, title, part, newCell, dvdnav_is_domain_vmgm(nav.get()) != 0,
                               dsi->dsi_gi.vobu_vob_idn, dvdnav_get_current_nav_pci(nav.get())->hli.hl_gi.btn_ns});
            newCell = false;
        } else if (event == DVDNAV_STILL_FRAME) {
            // The library goes on returning the still, and likewise the wait below, until it is
            // told to skip it. Without these calls the loop would use up its events in one place.
            dvdnav_still_skip(nav.get());
        } else if (event == DVDNAV_WAIT) {
            dvdnav_wait_skip(nav.get());
        } else if (event == DVDNAV_STOP) {
            ending = "stop";
            break;
        }
    }
    return reached;
}

TEST_F(VobAssembler, ChaptersPlayInOrderAndEachCellEndsWhereTheNextBegins)
{
    dvd::DiscLayout layout;
    std::vector<std::pair<int, int>> titleCells;
    QString error;
    const auto titles = Titles();
    // A third of the input size splits the set, so playback also has to cross from one file to the
    // next.
    ASSERT_TRUE(dvd::AssembleTitleVobs(titles, m_folder, layout.titleVobs, titleCells, nullptr, &error,
                                       s_titleBytes / 3))
        << error.toStdString();
    ASSERT_GT(layout.titleVobs.files.size(), 1u);
    // No menus: the first title plays, then the second, then the disc ends.
    dvd::DiscProgram& program = layout.program;
    program.firstPlay.pre = {dvd::cmd::JumpTt(1)};
    for (size_t t = 0; t < titleCells.size(); ++t) {
        dvd::Pgc pgc;
        for (int c = 0; c < titleCells[t].second; ++c) {
            // Cells are indexes into the whole set, while programs are indexes into this chain's
            // own cells. The second title has cells 4 and 5 but programs 0 and 1.
            pgc.cells.push_back(titleCells[t].first + c);
            pgc.programs.push_back(c);
        }
        // Titles are numbered from 1, so after the title at index t comes number t + 2. The last
        // title ends the disc.
        pgc.post = {t + 1 < titleCells.size() ? dvd::cmd::JumpVtsTt(static_cast<uint8_t>(t + 2)) : dvd::cmd::Exit()};
        program.titles.push_back(pgc);
    }
    ASSERT_TRUE(dvd::WriteIfoFiles(layout, m_folder, &error)) << error.toStdString();

    discfolder::LogSink log;
    std::string ending;
    const std::vector<Reached> reached = Play(m_out.path(), log, ending);
    EXPECT_EQ(ending, "stop");
    EXPECT_EQ(log.lines, std::vector<std::string>{});

    // Every VOBU once, in order: no cell cuts one short or plays into the next.
    std::vector<uint32_t> sectors;
    for (const Reached& r : reached)
        sectors.push_back(r.sector);
    // Compares the order as well as the content, so a VOBU skipped, repeated or played early
    // fails.
    EXPECT_EQ(sectors, layout.titleVobs.vobuSectors);
    // Each chapter begins with its cell's first VOBU, chapters one after another.
    std::vector<std::pair<int, int>> chapters;
    std::vector<uint32_t> chapterSectors;
    for (const Reached& r : reached) {
        if (!r.newCell)
            continue;
        chapters.emplace_back(r.title, r.chapter);
        chapterSectors.push_back(r.sector);
    }
    EXPECT_EQ(chapters, (std::vector<std::pair<int, int>>{{1, 1}, {1, 2}, {1, 3}, {1, 4}, {2, 1}, {2, 2}}));
    std::vector<uint32_t> cellStarts;
    for (const dvd::CellInfo& c : layout.titleVobs.cells)
        cellStarts.push_back(c.firstSector);
    // Together with the chapter list above this ties each chapter number to its cell, since both
    // lists are filled in the same loop.
    EXPECT_EQ(chapterSectors, cellStarts);
}

// A menu MPEG as the menus are made: a still page, two buttons in the sub-picture and in
// the highlight information, a second of silence.
QString MakeMenu(const QString& path, QRgb background)
{
    dvd::MenuVobInput in;
    in.attributes.subpicStreams = 1;
    in.frame = QImage(720, 576, QImage::Format_RGB32);
    in.frame.fill(background);
    in.highlight = QImage(720, 576, QImage::Format_Indexed8);
    // An indexed image takes only pixel values its colour table covers, so the table is sized
    // before setPixel is used.
    in.highlight.setColorCount(16);
    in.highlight.fill(dvd::kMenuBackgroundIndex);
    for (int b = 0; b < 2; ++b) {
        const QRect r(100, 100 + 150 * b, 300, 80);
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                if (y < r.top() + 4 || y > r.bottom() - 4 || x < r.left() + 4 || x > r.right() - 4)
                    in.highlight.setPixel(x, y, dvd::kMenuButtonIndex);
        in.buttons.push_back({r, dvd::cmd::LinkPgcn(static_cast<uint16_t>(b + 1))});
    }
    in.selectColour = 0x0000FF;
    in.actionColour = 0x00FF00;
    QString error;
    // A failure is recorded but the path is still returned, so the calling test goes on and fails
    // again where it reads the file.
    EXPECT_TRUE(dvd::MakeMenuMpeg(in, path, nullptr, &error)) << error.toStdString();
    return path;
}

TEST_F(VobAssembler, MenusPlayFromTheirVobThenTheTitle)
{
    QTemporaryDir dir;
    const std::vector<QString> menus = {MakeMenu(QDir(dir.path()).filePath("a.mpg"), 0x204080),
                                        MakeMenu(QDir(dir.path()).filePath("b.mpg"), 0x804020)};
    // The sub-picture pointers of the menus, relative, as the menus were made.
    std::vector<uint32_t> subpicSync;
    for (const QString& m : menus) {
        QByteArray in = ReadAll(m);
        // Gathered menu by menu in the order they are assembled, so the list can be compared entry
        // by entry with the one read from the finished VOB.
        for (const Nav& n : ReadNavs(in))
            subpicSync.push_back(n.dsi.synci.sp_synca[0]);
    }
    dvd::DiscLayout layout;
    std::vector<std::pair<int, int>> titleCells;
    QString error;
    ASSERT_TRUE(dvd::AssembleMenuVob(menus, m_folder, layout.menuVobs, nullptr, &error)) << error.toStdString();
    ASSERT_TRUE(dvd::AssembleTitleVobs({{s_short, {0.0}}}, m_folder, layout.titleVobs, titleCells, nullptr, &error))
        << error.toStdString();
    // First play opens page 1, which leads to page 2, which starts the title.
    dvd::DiscProgram& program = layout.program;
    program.firstPlay.pre = {dvd::cmd::JumpSsVmgmPgcn(1)};
    for (int k = 0; k < 2; ++k) {
        dvd::Pgc page;
        // Page k plays cell k of the menu set, the only cell its menu's VOB has.
        page.cells = {k};
        page.programs = {0};
        page.post = {k == 0 ? dvd::cmd::LinkPgcn(2) : dvd::cmd::JumpTt(1)};
        // Only the first page is marked as the entry to the title menu.
        page.titleMenuEntry = k == 0;
        program.menus.push_back(page);
    }
    dvd::Pgc title;
    title.cells = {0};
    title.programs = {0};
    title.post = {dvd::cmd::Exit()};
    program.titles.push_back(title);
    ASSERT_TRUE(dvd::WriteIfoFiles(layout, m_folder, &error)) << error.toStdString();

    discfolder::LogSink log;
    std::string ending;
    // Play presses no button. It skips the stills and waits, so each page runs on to its closing
    // command: page 1 to page 2, and page 2 to the title.
    const std::vector<Reached> reached = Play(m_out.path(), log, ending);
    EXPECT_EQ(ending, "stop");
    EXPECT_EQ(log.lines, std::vector<std::string>{});
    std::vector<uint32_t> menuSectors, titleSectors;
    std::vector<int> menuVobs;
    for (const Reached& r : reached) {
        if (r.menu) {
            menuSectors.push_back(r.sector);
            // Notes a VOB only when it differs from the one before, so many VOBUs of one menu
            // count once, while a return to an earlier menu would show up as a further entry.
            if (menuVobs.empty() || menuVobs.back() != r.vobId)
                menuVobs.push_back(r.vobId);
            EXPECT_EQ(r.buttons, 2) << r.sector;
        } else {
            titleSectors.push_back(r.sector);
        }
    }
    EXPECT_EQ(menuSectors, layout.menuVobs.vobuSectors);
    QByteArray menuVob = ReadAll(layout.menuVobs.files.at(0));
    std::vector<uint32_t> subpicSyncAfter;
    for (const Nav& n : ReadNavs(menuVob))
        subpicSyncAfter.push_back(n.dsi.synci.sp_synca[0]);
    // These pointers are distances from their own navigation pack, so moving a menu to a later
    // place in the VOB must leave them unchanged.
    EXPECT_EQ(subpicSyncAfter, subpicSync);
    EXPECT_EQ(menuVobs, (std::vector<int>{1, 2}));
    EXPECT_EQ(titleSectors, layout.titleVobs.vobuSectors);
}

} // namespace
