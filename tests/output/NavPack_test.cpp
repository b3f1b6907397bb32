/*
 * Checks the search pointers that CompletePartNavPacks writes into a part file. A test calls Build
 * to make a zeroed file and its matching record, changes nav if the case needs it, and then calls
 * Run, which completes the file and reads it back into bytes. Only after that do Pack and the
 * table helpers have data to read. Expected distances count sectors from the VOBU being read, with
 * flags in the top bits of the word.
 */
#include "output/NavPack.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <vector>

using namespace navpack;

namespace {

// A part file of zeroed sectors, VOBUs of 0.5 s at sectors 0, 100, 200, ...
class NavFixture : public ::testing::Test {
protected:
    void Build(int vobus, int sectorsEach = 100)
    {
        // The vectors below are only appended to, so a fresh record keeps an earlier Build from
        // leaving VOBUs behind.
        nav = NavRecording();
        for (int i = 0; i < vobus; ++i) {
            nav.sector.push_back(i * sectorsEach);
            // 45000 ticks of the 90 kHz MPEG clock make 0.5 s.
            nav.duration.push_back(45000);
            // 1 marks a VOBU with video; tests set 0 to take the video away.
            nav.flags.push_back(1);
        }
        // The third value is a recognisable end sector that tests look for again in
        // kDsiVobVideoEnd and the highlight fields.
        part = NavPartRecord{0, vobus, 0x00ABCDEF, QFile::encodeName(dir.path() + "/part.vob").toStdString()};
        QFile f(QString::fromStdString(part.fileName));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(vobus * sectorsEach * kPackSize, '\0'));
    }
    void Run()
    {
        CompletePartNavPacks(part, nav);
        QFile f(QString::fromStdString(part.fileName));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        bytes = f.readAll();
    }
    const uint8_t* Pack(int i) const
    {
        // The pointer leads into bytes, so it is valid only until the next Run replaces them.
        return reinterpret_cast<const uint8_t*>(bytes.constData()) + static_cast<size_t>(nav.sector[i]) * kPackSize;
    }
    // The forward table runs down in memory: 1 half second sits at kForwardHalf, 2 sits four bytes
    // before it. The backward table runs up.
    uint32_t Fwd(int i, int halves) const { return Get32(Pack(i) + kForwardHalf - 4 * (halves - 1)); }
    uint32_t Bwd(int i, int halves) const { return Get32(Pack(i) + kBackwardHalf + 4 * (halves - 1)); }
    // Long entries: 0 = 10 s, 1 = 30 s, 2 = 60 s, 3 = 120 s.
    uint32_t FwdLong(int i, int l) const { return Get32(Pack(i) + kForwardLong + 4 * (3 - l)); }
    uint32_t BwdLong(int i, int l) const { return Get32(Pack(i) + kBackwardLong + 4 * l); }

    QTemporaryDir dir;
    NavRecording nav;
    NavPartRecord part;
    QByteArray bytes;
};

TEST_F(NavFixture, OneVobuPointsNowhere)
{
    Build(1);
    Run();
    const uint8_t* p = Pack(0);
    EXPECT_EQ(Get32(p + kNext), kBeyondCell);
    EXPECT_EQ(Get32(p + kPrevious), kBeyondCell);
    EXPECT_EQ(Get32(p + kNextVideo), kNoVideo);
    EXPECT_EQ(Get32(p + kPreviousVideo), kNoVideo);
    for (int n = 2; n <= 15; ++n) {
        EXPECT_EQ(Fwd(0, n), kBeyondCell) << n;
        EXPECT_EQ(Bwd(0, n), kBeyondCell) << n;
    }
    // Half a second forward is reached inside the VOBU itself.
    EXPECT_EQ(Fwd(0, 1), kHasVideo);
    EXPECT_EQ(Bwd(0, 1), kBeyondCell);
    for (int l = 0; l < 4; ++l) {
        EXPECT_EQ(FwdLong(0, l), kBeyondCell);
        EXPECT_EQ(BwdLong(0, l), kBeyondCell);
    }
    EXPECT_EQ(Get32(p + kDsiVobVideoEnd), 0x00ABCDEFu);
    EXPECT_EQ(Get32(p + kHighlightEnd), 0u);
}

// A forward step of n half seconds counts the VOBU's own duration, so it ends in VOBU n - 1: n =
// 15 gives 14 * 100 = 1400 sectors. Backwards it ends n VOBUs earlier, 1500 sectors for n = 15.
TEST_F(NavFixture, HalfSecondSteps)
{
    Build(40);
    nav.highlight = true;
    Run();
    EXPECT_EQ(Fwd(0, 1), 0x80000000u);
    EXPECT_EQ(Fwd(0, 2), 0x80000064u);
    EXPECT_EQ(Fwd(0, 15), 0x80000000u | 1400);
    EXPECT_EQ(Get32(Pack(0) + kNext), 0x80000000u | 100);
    EXPECT_EQ(Bwd(20, 1), 0x80000000u | 100);
    EXPECT_EQ(Bwd(20, 15), 0x80000000u | 1500);
    EXPECT_EQ(Get32(Pack(20) + kPrevious), 0x80000000u | 100);
    EXPECT_EQ(Get32(Pack(7) + kHighlightEnd), 0x00ABCDEFu);
    EXPECT_EQ(Get32(Pack(7) + kButtonSelectEnd), 0x00ABCDEFu);
}

TEST_F(NavFixture, LongSearches)
{
    // 30 VOBUs of 0.5 s: 10 s ahead of VOBU 0 is VOBU 19, 30 s lies beyond the cell.
    Build(30);
    // VOBU 19 is the 10 s target, so its entry loses kHasVideo but keeps the distance and
    // kVideoBetween.
    nav.flags[19] = 0;
    nav.flags[25] = 0;
    Run();
    EXPECT_EQ(FwdLong(0, 0), kVideoBetween | 1900);
    // Not found, but video still follows the previous target inside the cell.
    EXPECT_EQ(FwdLong(0, 1), kVideoBeyondCell);
    // The 30 s target is already outside the cell, so there is no previous target from which video
    // could follow.
    EXPECT_EQ(FwdLong(0, 2), kBeyondCell);
    EXPECT_EQ(FwdLong(0, 3), kBeyondCell);
    // Backwards from VOBU 29: 10 s back is VOBU 9.
    EXPECT_EQ(BwdLong(29, 0), kHasVideo | kVideoBetween | 2000);
    EXPECT_EQ(BwdLong(29, 1), kVideoBeyondCell);
    EXPECT_EQ(BwdLong(29, 2), kBeyondCell);
}

TEST_F(NavFixture, VideoPointersSkipVobusWithoutVideo)
{
    Build(8);
    nav.flags[5] = 0;
    nav.flags[6] = 0;
    Run();
    // VOBU 5 is next but has no video, so the distance stands without kHasVideo; the next one with
    // video is VOBU 7, 300 sectors on.
    EXPECT_EQ(Get32(Pack(4) + kNext), 100u);
    EXPECT_EQ(Get32(Pack(4) + kNextVideo), kHasVideo | 300);
    EXPECT_EQ(Get32(Pack(7) + kPrevious), 100u);
    EXPECT_EQ(Get32(Pack(7) + kPreviousVideo), kHasVideo | 300);
    EXPECT_EQ(Get32(Pack(7) + kNextVideo), kNoVideo);
}

TEST_F(NavFixture, PointersStayInsideTheirCell)
{
    Build(20);
    // Cells start at VOBU indices, so VOBU 9 ends the first cell and VOBU 10 opens the second.
    nav.cellStart = {0, 10};
    Run();
    EXPECT_EQ(Get32(Pack(9) + kNext), kBeyondCell);
    EXPECT_EQ(Get32(Pack(9) + kNextVideo), kNoVideo);
    // Starts at 2 because the first half second is still reached inside VOBU 9.
    for (int n = 2; n <= 15; ++n)
        EXPECT_EQ(Fwd(9, n), kBeyondCell) << n;
    EXPECT_EQ(Get32(Pack(10) + kPrevious), kBeyondCell);
    EXPECT_EQ(Get32(Pack(10) + kPreviousVideo), kNoVideo);
    for (int n = 1; n <= 15; ++n)
        EXPECT_EQ(Bwd(10, n), kBeyondCell) << n;
    EXPECT_EQ(Get32(Pack(10) + kNext), kHasVideo | 100);
    EXPECT_EQ(Get32(Pack(8) + kNext), kHasVideo | 100);
}

TEST_F(NavFixture, AudioAndSubpictureSync)
{
    Build(4);
    // One row per audio stream, one sector offset per VOBU. A negative offset is stored as sign
    // bit and magnitude, so -5 becomes 0x8005; an offset of 0 gives 0x7FFF, no pointer.
    nav.audio = {{-5, 0, 3, 40000}, {7, 300}};
    nav.sectorLimit = 305;
    nav.subpic = {{0, 50, 150, 50}};
    Run();
    const auto audio = [&](int i, int k) { return Get16(Pack(i) + kAudioSync + 2 * k); };
    EXPECT_EQ(audio(0, 0), 0x8005);
    EXPECT_EQ(audio(1, 0), 0x7FFF);
    EXPECT_EQ(audio(2, 0), 0x0003);
    EXPECT_EQ(audio(3, 0), 0x7FFF); // beyond the limit and 15 bits
    EXPECT_EQ(audio(0, 1), 0x0007);
    // Sector 100 + 300 lies beyond the limit: no pointer at all rather than one into the
    // wrong pack.
    EXPECT_EQ(audio(1, 1), 0x7FFF);
    EXPECT_EQ(audio(2, 1), 0x7FFF); // beyond the table
    const auto sub = [&](int i) { return Get32(Pack(i) + kSubpicSync); };
    EXPECT_EQ(sub(0), kNoSubpicSync);
    // Sector 50 lies in VOBU 0: the pointer leads back to the VOBU after it.
    EXPECT_EQ(sub(1), 0x80000000u);
    // Sector 150 lies in VOBU 1, so the pointer leads to VOBU 2 itself, at distance 0.
    EXPECT_EQ(sub(2), 0x80000000u);
    // Sector 50 again leads to VOBU 1 at sector 100, which is 300 - 100 = 200 sectors back.
    EXPECT_EQ(sub(3), 0x80000000u | 200);
}

TEST_F(NavFixture, PackBeyondTheFileEndStopsThePass)
{
    Build(3);
    nav.sector[2] = 1000; // the file holds 300 sectors
    Run();
    // An unchanged size shows that nothing was written at sector 1000, which would have extended
    // the file.
    EXPECT_EQ(bytes.size(), 300 * kPackSize);
    EXPECT_EQ(Get32(Pack(1) + kDsiVobVideoEnd), 0x00ABCDEFu);
    // Opening a missing file for writing can create it, hence the check that none appeared.
    part.fileName += ".missing";
    CompletePartNavPacks(part, nav); // skipped quietly
    EXPECT_FALSE(QFile::exists(QString::fromStdString(part.fileName)));
}

} // namespace
