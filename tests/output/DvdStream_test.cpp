// A real encoded DVD stream, read back pack by pack with a reader of its own: the layout
// of the navigation packs is written out here from the DVD-Video rules, not taken from
// the writer.
#include "output/CodecLib.h"
#include "output/McMpgEngine.h"

#include "tests/output/Probe.h"
#include "tests/output/SyntheticSources.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdarg>
#include <map>

namespace {

using probe::Be32;

int Bcd(uint8_t b)
{
    return (b >> 4) * 10 + (b & 15);
}

// One navigation pack as a player reads it.
struct Nav {
    int sector = 0;
    uint32_t pciLbn = 0, dsiLbn = 0, scr = 0, packScr = 0, vobuEnd = 0, ref1 = 0, ref2 = 0, ref3 = 0;
    uint32_t startPtm = 0, endPtm = 0, sequenceEndPtm = 0, vobStart = 0, vobEnd = 0, next = 0, prev = 0, nextVideo = 0, prevVideo = 0;
    uint32_t fwdHalf = 0;
    int vobId = 0, cellId = 0;
    int elapsedFrames = 0, elapsedRate = 0;
    uint16_t audioSync = 0;
};

std::vector<Nav> ReadNavPacks(const QByteArray& file)
{
    std::vector<Nav> navs;
    const auto* d = reinterpret_cast<const uint8_t*>(file.constData());
    for (int s = 0; s < file.size() / 2048; ++s) {
        const uint8_t* p = d + static_cast<size_t>(s) * 2048;
        // Pack header, system header, PCI (private stream 2, sub 0) at 38, DSI (sub 1) at 1024.
        if (Be32(p) != 0x1BA || Be32(p + 14) != 0x1BB || Be32(p + 38) != 0x1BF || p[44] != 0 ||
            Be32(p + 1024) != 0x1BF || p[1030] != 1)
            continue;
        Nav n;
        n.sector = s;
        const uint8_t* pci = p + 45;
        const uint8_t* dsi = p + 1031;
        n.pciLbn = Be32(pci);
        n.startPtm = Be32(pci + 12);
        n.endPtm = Be32(pci + 16);
        n.sequenceEndPtm = Be32(pci + 20);
        n.scr = Be32(dsi);
        n.dsiLbn = Be32(dsi + 4);
        n.vobuEnd = Be32(dsi + 8);
        n.ref1 = Be32(dsi + 12);
        n.ref2 = Be32(dsi + 16);
        n.ref3 = Be32(dsi + 20);
        n.vobId = (dsi[24] << 8) | dsi[25];
        n.cellId = dsi[27];
        const uint8_t* t = dsi + 28; // cell elapsed time hh mm ss ff
        n.elapsedRate = t[3] >> 6;
        n.elapsedFrames = ((Bcd(t[0]) * 60 + Bcd(t[1])) * 60 + Bcd(t[2])) * 25 + Bcd(t[3] & 0x3F);
        n.vobStart = Be32(dsi + 44); // SML_PBI at 32: category, ILVU end, next ILVU start and size, then times
        n.vobEnd = Be32(dsi + 48);
        const uint8_t* sri = dsi + 234; // VOBU search information
        n.nextVideo = Be32(sri);
        n.fwdHalf = Be32(sri + 4 + 18 * 4);
        n.next = Be32(sri + 80);
        n.prev = Be32(sri + 84);
        n.prevVideo = Be32(sri + 164);
        n.audioSync = static_cast<uint16_t>((dsi[402] << 8) | dsi[403]);
        const uint8_t* b = p + 4;
        n.packScr = static_cast<uint32_t>((int64_t((b[0] >> 3) & 7) << 30) | (int64_t(b[0] & 3) << 28) |
                                          (int64_t(b[1]) << 20) | (int64_t((b[2] >> 3) & 0x1F) << 15) |
                                          (int64_t(b[2] & 3) << 13) | (int64_t(b[3]) << 5) | (b[4] >> 3));
        navs.push_back(n);
    }
    return navs;
}

// The stream id (and sub id of private stream 1) of the first packet in a pack.
std::pair<int, int> PackStream(const QByteArray& file, int sector)
{
    const auto* p = reinterpret_cast<const uint8_t*>(file.constData()) + static_cast<size_t>(sector) * 2048;
    const int at = 14 + (p[13] & 7);
    const int id = p[at + 3];
    return {id, id == 0xBD ? p[at + 9 + p[at + 8]] : -1};
}

// The VOBU that holds the sequence end code gives the end time of the sequence (the end of
// its last picture); the others give 0.
void ExpectSequenceEndTimes(const QByteArray& file, const std::vector<Nav>& navs)
{
    int holding = 0;
    for (size_t i = 0; i < navs.size(); ++i) {
        SCOPED_TRACE("VOBU " + std::to_string(i));
        const int end = i + 1 < navs.size() ? navs[i + 1].sector : static_cast<int>(file.size() / 2048);
        if (probe::VideoBytes(file, navs[i].sector, end).contains(QByteArray("\x00\x00\x01\xB7", 4))) {
            ++holding;
            EXPECT_NE(navs[i].sequenceEndPtm, 0u);
            EXPECT_EQ(navs[i].sequenceEndPtm, navs[i].endPtm);
        } else {
            EXPECT_EQ(navs[i].sequenceEndPtm, 0u);
        }
    }
    EXPECT_EQ(holding, 1);
}

TEST(DvdStream, NavigationPacksReadBackFieldByField)
{
    QTemporaryDir dir;
    const std::string out = QFile::encodeName(dir.path()).toStdString() + "/movie.vob";
    const int frames = 150; // 6 s
    synth::FrameSource video(720, 576, 25.0, frames);
    synth::ToneSource audio(10.0);
    CMcMpgEngine engine;
    engine.SetFormat(0, 1, 0);
    ASSERT_EQ(engine.Encode(&video, &audio, nullptr, out.c_str(), nullptr), kEncodeDone) << engine.GetErrorText();

    const QByteArray file = probe::ReadFile(out);
    const std::vector<Nav> navs = ReadNavPacks(file);
    ASSERT_GE(navs.size(), 10u);
    uint32_t pictureTicks = 0;
    const int sectors = file.size() / 2048;
    for (size_t i = 0; i < navs.size(); ++i) {
        const Nav& n = navs[i];
        SCOPED_TRACE("VOBU " + std::to_string(i));
        const bool last = i + 1 == navs.size();
        const int nextSector = last ? sectors : navs[i + 1].sector;
        EXPECT_EQ(n.pciLbn, static_cast<uint32_t>(n.sector));
        EXPECT_EQ(n.dsiLbn, static_cast<uint32_t>(n.sector));
        EXPECT_EQ(n.scr, n.packScr);
        EXPECT_EQ(n.vobuEnd, static_cast<uint32_t>(nextSector - n.sector - 1));
        // Whole pictures, at most 15 (a GOP) per VOBU, end to end.
        const uint32_t length = n.endPtm - n.startPtm;
        EXPECT_EQ(length % 3600, 0u);
        EXPECT_LE(length, 15u * 3600u);
        pictureTicks += length;
        if (!last) {
            EXPECT_EQ(n.endPtm, navs[i + 1].startPtm);
        }
        EXPECT_EQ(n.vobId, 1);
        EXPECT_EQ(n.cellId, 1);
        EXPECT_EQ(n.elapsedRate, 1); // 25 frames per second
        EXPECT_EQ(n.elapsedFrames, static_cast<int>((n.startPtm - navs[0].startPtm) / 3600));
        EXPECT_EQ(n.vobStart, navs[0].startPtm);
        EXPECT_EQ(n.vobEnd, navs.back().endPtm);
        // Reference pictures end inside the VOBU, in order, on packs of video.
        EXPECT_GT(n.ref1, 0u);
        EXPECT_LE(n.ref1, n.ref2);
        EXPECT_LE(n.ref2, n.ref3);
        EXPECT_LE(n.ref3, n.vobuEnd);
        EXPECT_EQ(PackStream(file, n.sector + static_cast<int>(n.ref1)).first, 0xE0);
        // Neighbours.
        EXPECT_EQ(n.next, last ? 0x3FFFFFFFu : (0x80000000u | static_cast<uint32_t>(nextSector - n.sector)));
        EXPECT_EQ(n.nextVideo, last ? 0xBFFFFFFFu : n.next);
        if (i == 0) {
            EXPECT_EQ(n.prev, 0x3FFFFFFFu);
            EXPECT_EQ(n.prevVideo, 0xBFFFFFFFu);
        } else {
            EXPECT_EQ(n.prev, 0x80000000u | static_cast<uint32_t>(n.sector - navs[i - 1].sector));
        }
        // VOBUs last longer than half a second (but the last one): half a second ahead
        // lies in the VOBU itself.
        EXPECT_EQ(n.fwdHalf, length >= 45000 ? 0x80000000u : 0x3FFFFFFFu);
        // The audio pointer lands on an audio pack, before or after the navigation pack.
        ASSERT_NE(n.audioSync & 0x7FFF, 0x7FFF);
        const int offset = (n.audioSync & 0x7FFF) * ((n.audioSync & 0x8000) ? -1 : 1);
        ASSERT_GE(n.sector + offset, 0);
        ASSERT_LT(n.sector + offset, sectors);
        EXPECT_EQ(PackStream(file, n.sector + offset).first, 0xC0) << offset;
    }

    EXPECT_EQ(pictureTicks, static_cast<uint32_t>(frames) * 3600u);
    ExpectSequenceEndTimes(file, navs);

    const probe::Authoring a =
        probe::RunDvdAuthor(out, QFile::encodeName(dir.path()).toStdString() + "/dvd", true);
    EXPECT_EQ(a.exitCode, 0) << a.output.toStdString();
    EXPECT_FALSE(a.output.contains(QStringLiteral("WARN"))) << a.output.toStdString();
    EXPECT_FALSE(a.output.contains(QStringLiteral("ERR"))) << a.output.toStdString();
    EXPECT_TRUE(QFile::exists(dir.path() + "/dvd/VIDEO_TS/VTS_01_1.VOB"));
}

// LPCM sound and NTSC: the authoring tool takes them without a word; the sequence ends
// with its time in the navigation pack.
TEST(DvdStream, LpcmNtscIsAcceptedByAuthoring)
{
    QTemporaryDir dir;
    const std::string out = QFile::encodeName(dir.path()).toStdString() + "/lpcm.vob";
    synth::FrameSource video(720, 480, 29.97, 90);
    synth::ToneSource audio(10.0);
    CMcMpgEngine engine;
    engine.SetFormat(0, 0, 1);
    engine.SetAudioKind(1);
    ASSERT_EQ(engine.Encode(&video, &audio, nullptr, out.c_str(), nullptr), kEncodeDone) << engine.GetErrorText();
    const probe::Authoring a =
        probe::RunDvdAuthor(out, QFile::encodeName(dir.path()).toStdString() + "/dvd", false);
    EXPECT_EQ(a.exitCode, 0) << a.output.toStdString();
    EXPECT_FALSE(a.output.contains(QStringLiteral("WARN"))) << a.output.toStdString();
    const QByteArray file = probe::ReadFile(out);
    const std::vector<Nav> navs = ReadNavPacks(file);
    ASSERT_FALSE(navs.empty());
    ExpectSequenceEndTimes(file, navs);
    const probe::Result r = probe::Open(out);
    ASSERT_TRUE(r.ok);
    ASSERT_NE(r.Find(AVMEDIA_TYPE_AUDIO), nullptr);
    EXPECT_EQ(r.Find(AVMEDIA_TYPE_AUDIO)->codec, "pcm_dvd");
    EXPECT_NEAR(r.Find(AVMEDIA_TYPE_AUDIO)->Duration(), 90 / 29.97, 1 / 29.97);
}

// The codec library on its own: a DVD multiplexer told to keep parts small continues in
// numbered part files at VOBU boundaries, each part starting with a navigation pack whose
// sector numbers count from that part.
void KeepError(void* context, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    char text[512];
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    *static_cast<std::string*>(context) = text;
}

void* Resources(const char* name)
{
    const std::string n = name;
    if (n == "malloc")
        return reinterpret_cast<void*>(&malloc);
    if (n == "free")
        return reinterpret_cast<void*>(&free);
    if (n == "err_printf" || n == "wrn_printf" || n == "inf_printf")
        return reinterpret_cast<void*>(&KeepError);
    return nullptr;
}

TEST(DvdStream, PartsSplitAtVobuBoundaries)
{
    using namespace mcodec;
    QTemporaryDir dir;
    const std::string path = QFile::encodeName(dir.path()).toStdString() + "/movie.vob";
    std::string error;
    bufstream* out = CreateFileStream(path.c_str(), 65536);
    ASSERT_NE(out, nullptr);
    MuxSettings ms;
    MuxDefaults(&ms, kTypeDvd);
    ms.partLimit = 100 * 1024;
    Muxer* mux = MuxCreate(Resources, &error, &ms);
    ASSERT_NE(mux, nullptr);
    ASSERT_EQ(MuxBegin(mux, out), 0);
    FifoPair* fifo = CreateFifoPair(2097152, 4097);
    StreamRecord rec{};
    rec.kind = kKindVideo;
    ASSERT_EQ(MuxAddStream(mux, &rec, FifoReader(fifo)), 0);
    VideoSettings vs;
    VideoDefaults(&vs, kTypeDvd, 1);
    vs.predictive = 1;
    vs.closedGops = 1;
    vs.strictGop = 1;
    VideoEncoder* enc = VideoCreate(Resources, &error, &vs, 150);
    ASSERT_NE(enc, nullptr) << error;
    ASSERT_EQ(VideoBegin(enc, FifoWriter(fifo)), 0);
    synth::FrameSource src(720, 576, 25.0, 150);
    for (int i = 0; i < 150; ++i) {
        int stride = 0;
        const uint8_t* p = src.GetFrame(i, &stride);
        ASSERT_EQ(VideoPicture(enc, p - 575 * stride, stride, 720, 576, kBGR4), 0) << error;
    }
    EXPECT_EQ(VideoEnd(enc, 0), 0) << error;
    EXPECT_EQ(MuxEnd(mux, 0), 0) << error;
    VideoFree(enc);
    MuxFree(mux);
    FreeFifoPair(fifo);
    int parts = -1;
    out->SendInfo(out, 0, bsinfo::kPartIndex, &parts, 4);
    FinishAndRelease(&out, 0);
    ASSERT_GE(parts, 2);

    int vobus = 0;
    int64_t total = 0;
    for (int k = 0; k <= parts; ++k) {
        char name[64];
        snprintf(name, sizeof name, k ? "/movie%03d.vob" : "/movie.vob", k);
        const QByteArray part = probe::ReadFile(QFile::encodeName(dir.path()).toStdString() + name);
        SCOPED_TRACE(name);
        ASSERT_FALSE(part.isEmpty());
        EXPECT_LE(part.size(), 100 * 1024 + 4);
        const std::vector<Nav> navs = ReadNavPacks(part);
        ASSERT_FALSE(navs.empty());
        EXPECT_EQ(navs[0].sector, 0);
        for (const Nav& n : navs)
            EXPECT_EQ(n.dsiLbn, static_cast<uint32_t>(n.sector));
        EXPECT_EQ(navs.back().next, 0x3FFFFFFFu);
        vobus += static_cast<int>(navs.size());
        total += part.size();
    }
    EXPECT_GE(vobus, 10);
    EXPECT_GT(total, 100 * 1024);
}

} // namespace
