// Frames that must begin a GOP (a DVD title's chapters start on them): the DVD encoder
// begins a closed GOP and a VOBU on each, at PAL and NTSC, within the disc's GOP length;
// without any the encoder keeps the GOPs it always had (the video wizard's export).
#include "output/GopPlan.h"
#include "output/McMpgEngine.h"

#include "tests/output/Probe.h"
#include "tests/output/SyntheticSources.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

using probe::Be32;

// A navigation pack: pack header, system header, PCI (private stream 2, sub 0) at 38 and
// DSI (sub 1) at 1024.
bool IsNav(const uint8_t* p)
{
    return Be32(p) == 0x1BA && Be32(p + 14) == 0x1BB && Be32(p + 38) == 0x1BF && p[44] == 0 &&
           Be32(p + 1024) == 0x1BF && p[1030] == 1;
}

struct Vobu {
    int sector;
    uint32_t startPtm; // PCI: VOBU start presentation time
};

std::vector<Vobu> ReadVobus(const QByteArray& file)
{
    std::vector<Vobu> vobus;
    const auto* d = reinterpret_cast<const uint8_t*>(file.constData());
    for (int s = 0; s < file.size() / 2048; ++s)
        if (IsNav(d + size_t(s) * 2048))
            vobus.push_back({s, Be32(d + size_t(s) * 2048 + 45 + 12)});
    return vobus;
}

// A decoded picture: the frame number its bars show and its coding type.
struct Picture {
    int number;
    AVPictureType type;
};

std::vector<Picture> Decode(const std::string& path)
{
    std::vector<Picture> pictures;
    probe::ForEachVideoFrame(path, [&](const AVFrame& f) {
        pictures.push_back({synth::FrameNumberOfRow(f.data[0] + (f.height / 8) * f.linesize[0], f.width), f.pict_type});
    });
    return pictures;
}

// Where a multiplexer that begins a VOBU at a GOP only minVobu pictures after the last one
// begins them.
std::set<int> VobuStartsOf(const std::vector<int>& gopStarts, int minVobu)
{
    std::set<int> vobus;
    for (const int s : gopStarts)
        if (vobus.empty() || s - *vobus.rbegin() >= minVobu)
            vobus.insert(s);
    return vobus;
}

struct System {
    const char* name;
    int tv;          // the engine's TV system
    int height;
    double fps;
    uint32_t period; // 90 kHz ticks per picture
    int maxGop;      // pictures per GOP a DVD allows
    int minVobu;     // pictures in 0.4 s, the shortest VOBU the multiplexer begins
};

const System kPal{"PAL", 1, 576, 25.0, 3600, 15, 10};
const System kNtsc{"NTSC", 0, 480, 29.97, 3003, 18, 12};

// Any frames asked for begin GOPs of at most the disc's length, and every one that lies a
// VOBU's shortest time or more after the one before begins a VOBU too.
TEST(GopPlan, AskedFramesBeginGopsAndVobusWithinTheDiscLimits)
{
    std::mt19937 random(55);
    for (const System& sys : {kPal, kNtsc}) {
        for (int round = 0; round < 400; ++round) {
            const int frames = 1 + int(random() % 400);
            std::vector<int> asked;
            for (int at = int(random() % 3); at < frames; at += 1 + int(random() % (3 * sys.maxGop)))
                asked.push_back(at);
            std::shuffle(asked.begin(), asked.end(), random);
            asked.push_back(frames + 5); // outside the stream: left out
            const std::vector<int> plan = mcodec::PlanGopStarts(asked, frames, sys.maxGop, sys.minVobu);
            SCOPED_TRACE(std::string(sys.name) + " round " + std::to_string(round));
            ASSERT_FALSE(plan.empty());
            EXPECT_EQ(plan.front(), 0);
            for (size_t i = 0; i < plan.size(); ++i) {
                const int end = i + 1 < plan.size() ? plan[i + 1] : frames;
                EXPECT_GT(end, plan[i]);
                EXPECT_LE(end - plan[i], sys.maxGop) << "GOP at " << plan[i];
            }
            asked.pop_back();
            std::sort(asked.begin(), asked.end());
            const std::set<int> vobus = VobuStartsOf(plan, sys.minVobu);
            for (size_t k = 0; k < asked.size(); ++k) {
                EXPECT_TRUE(std::binary_search(plan.begin(), plan.end(), asked[k])) << asked[k];
                const int before = k == 0 ? 0 : asked[k - 1];
                if (asked[k] == 0 || asked[k] - before >= sys.minVobu) {
                    EXPECT_EQ(vobus.count(asked[k]), 1u) << "no VOBU at " << asked[k];
                }
            }
        }
    }
    // Without frames asked for, GOPs of even length.
    EXPECT_EQ(mcodec::PlanGopStarts({}, 40, 15, 10), (std::vector<int>{0, 13, 26}));
}

struct StartCase {
    const System* sys;
    int frames;
    std::vector<int> starts;
    std::vector<int> tooShort; // too soon after the one before for a VOBU of its own
};

void PrintTo(const StartCase& c, std::ostream* os)
{
    *os << c.sys->name;
}

class GopStarts : public ::testing::TestWithParam<StartCase> {};

// Frames off the GOP grid, some 17 to 21 pictures apart (two GOPs, too short for a VOBU
// each), some exactly two shortest VOBUs apart, one too soon after the one before and one
// after that: each begins a closed GOP; each but the one too soon begins a VOBU whose start
// time is its own, and a decoder that enters there shows that frame first and every one
// after it.
TEST_P(GopStarts, EachAskedFrameBeginsAClosedGopAndAVobu)
{
    const StartCase& c = GetParam();
    const System& sys = *c.sys;
    QTemporaryDir dir;
    const std::string out = QFile::encodeName(dir.path()).toStdString() + "/title.mpg";
    synth::FrameSource video(720, sys.height, sys.fps, c.frames);
    synth::ToneSource audio(c.frames / sys.fps);
    CMcMpgEngine engine;
    engine.SetFormat(CMpgEncodeEngine::kOutDvd, sys.tv, 0);
    engine.SetQuality(CMpgEncodeEngine::kMaxQuality);
    engine.SetGopStarts(c.starts);
    ASSERT_EQ(engine.Encode(&video, &audio, nullptr, out.c_str(), nullptr), kEncodeDone) << engine.GetErrorText();

    // The whole title: every frame once, in order; an I picture at each asked frame and
    // no GOP longer than a DVD allows.
    const std::vector<Picture> pictures = Decode(out);
    ASSERT_EQ(int(pictures.size()), c.frames);
    std::vector<int> intra;
    for (int k = 0; k < c.frames; ++k) {
        ASSERT_EQ(pictures[size_t(k)].number, k);
        if (pictures[size_t(k)].type == AV_PICTURE_TYPE_I)
            intra.push_back(k);
    }
    for (const int s : c.starts)
        EXPECT_TRUE(std::count(intra.begin(), intra.end(), s)) << "no I picture at " << s;
    for (size_t i = 0; i < intra.size(); ++i)
        EXPECT_LE((i + 1 < intra.size() ? intra[i + 1] : c.frames) - intra[i], sys.maxGop) << "GOP at " << intra[i];

    const QByteArray file = probe::ReadFile(out);
    const std::vector<Vobu> vobus = ReadVobus(file);
    ASSERT_FALSE(vobus.empty());
    for (const int s : c.starts) {
        SCOPED_TRACE("frame " + std::to_string(s));
        const auto at = std::find_if(vobus.begin(), vobus.end(), [&](const Vobu& v) {
            return v.startPtm == vobus.front().startPtm + uint32_t(s) * sys.period;
        });
        if (std::count(c.tooShort.begin(), c.tooShort.end(), s)) {
            EXPECT_EQ(at, vobus.end());
            continue;
        }
        ASSERT_NE(at, vobus.end()) << "no VOBU starts there";
        // Its first GOP is closed (the GOP header's closed_gop bit).
        const QByteArray es = probe::VideoBytes(file, at->sector + 1);
        const int gop = es.indexOf(QByteArray("\x00\x00\x01\xB8", 4));
        ASSERT_GE(gop, 0);
        ASSERT_LT(gop + 7, es.size());
        EXPECT_TRUE(uint8_t(es[gop + 7]) & 0x40) << "an open GOP";
        // Entered there, the frame shows first, and nothing after it is missing.
        const std::string entered = QFile::encodeName(dir.path()).toStdString() + "/from" + std::to_string(s) + ".mpg";
        QFile tail(QString::fromStdString(entered));
        ASSERT_TRUE(tail.open(QIODevice::WriteOnly));
        tail.write(file.mid(at->sector * 2048));
        tail.close();
        const std::vector<Picture> seen = Decode(entered);
        ASSERT_EQ(int(seen.size()), c.frames - s);
        EXPECT_EQ(seen.front().type, AV_PICTURE_TYPE_I);
        for (size_t k = 0; k < seen.size(); ++k)
            ASSERT_EQ(seen[k].number, s + int(k));
    }
}

INSTANTIATE_TEST_SUITE_P(DvdTitles, GopStarts,
                         ::testing::Values(StartCase{&kPal, 130, {0, 23, 40, 60, 77, 84, 101}, {84}},
                                           StartCase{&kNtsc, 150, {0, 29, 50, 74, 93, 100, 121}, {100}}),
                         [](const auto& info) { return std::string(info.param.sys->name); });

// Without frames asked for, a DVD export (the video wizard's) has the GOPs it always had:
// closed, an I picture every 13 pictures at PAL and every 16 at NTSC.
TEST(GopStarts, WithoutAskedFramesTheExportKeepsItsGops)
{
    for (const System& sys : {kPal, kNtsc}) {
        SCOPED_TRACE(sys.name);
        QTemporaryDir dir;
        const std::string out = QFile::encodeName(dir.path()).toStdString() + "/export.mpg";
        const int frames = 70;
        synth::FrameSource video(720, sys.height, sys.fps, frames);
        synth::ToneSource audio(frames / sys.fps);
        CMcMpgEngine engine;
        engine.SetFormat(CMpgEncodeEngine::kOutDvd, sys.tv, 0);
        engine.SetQuality(CMpgEncodeEngine::kMaxQuality);
        ASSERT_EQ(engine.Encode(&video, &audio, nullptr, out.c_str(), nullptr), kEncodeDone);
        std::vector<int> intra;
        const std::vector<Picture> pictures = Decode(out);
        for (size_t k = 0; k < pictures.size(); ++k)
            if (pictures[k].type == AV_PICTURE_TYPE_I)
                intra.push_back(int(k));
        std::vector<int> grid;
        for (int k = 0; k < frames; k += sys.maxGop - 2)
            grid.push_back(k);
        EXPECT_EQ(intra, grid);
    }
}

} // namespace
