#include "output/CodecLib.h"
#include "output/McMpgEngine.h"
#include "output/SubpicEncoder.h"
#include "output/SubpicStage.h"

#include "tests/output/Probe.h"
#include "tests/output/SyntheticSources.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

namespace {

constexpr uint32_t kWhite = 0xFFFFFF, kBlack = 0x000000, kRed = 0x0000FF, kBlue = 0xFF0000;
const uint32_t kRefs[4] = {kWhite, kBlack, kRed, kBlue};

// A 32-bit bottom-up picture from colour indices given top row first.
std::vector<uint8_t> Picture(int w, int h, const std::function<int(int x, int y)>& index)
{
    std::vector<uint8_t> p(static_cast<size_t>(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint32_t c = kRefs[index(x, y)];
            uint8_t* px = p.data() + (static_cast<size_t>(h - 1 - y) * w + x) * 4;
            px[0] = static_cast<uint8_t>(c >> 16); // B
            px[1] = static_cast<uint8_t>(c >> 8);  // G
            px[2] = static_cast<uint8_t>(c);       // R
            px[3] = 0;
        }
    return p;
}

std::vector<uint8_t> Encode(const LDvdSubpic& sp, int expect = 0, bool prefix = false)
{
    std::vector<uint8_t> unit;
    int size = 0;
    EXPECT_EQ(EncodeSubpicUnit(&sp, unit, size, prefix), expect);
    EXPECT_EQ(static_cast<int>(unit.size()), expect == 0 ? size : 0);
    return unit;
}

int Be16(const std::vector<uint8_t>& u, int at)
{
    return (u[static_cast<size_t>(at)] << 8) | u[static_cast<size_t>(at) + 1];
}

TEST(SubpicRle, RunCodes)
{
    const struct {
        const char* name;
        int width;
        std::function<int(int)> index;
        std::vector<uint8_t> line;
    } cases[] = {
        // A whole line of one colour: 14 zero bits and the value.
        {"white line", 720, [](int) { return 0; }, {0x00, 0x00}},
        {"black line", 720, [](int) { return 1; }, {0x00, 0x01}},
        // 3, 5, 20 and 100 pixels: one run of each code length.
        {"code lengths", 128, [](int x) { return x < 3 ? 0 : x < 8 ? 1 : x < 28 ? 2 : 3; }, {0xC1, 0x50, 0x52, 0x01, 0x93}},
        // 300 pixels then another run: 255 + 45, then the last run.
        {"long run", 320, [](int x) { return x < 300 ? 1 : 2; }, {0x03, 0xFD, 0x0B, 0x50, 0x52}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto pic = Picture(c.width, 1, [&](int x, int) { return c.index(x); });
        LDvdSubpic sp(pic.data(), true, c.width, 1, kRefs, 0, 0, -1.0);
        const std::vector<uint8_t> unit = Encode(sp);
        ASSERT_GE(unit.size(), 4 + c.line.size());
        EXPECT_EQ(std::vector<uint8_t>(unit.begin() + 4, unit.begin() + 4 + static_cast<long>(c.line.size())), c.line);
        EXPECT_EQ(Be16(unit, 2), 4 + static_cast<int>(c.line.size()));
        EXPECT_EQ(Be16(unit, 0), static_cast<int>(unit.size()));
    }
}

TEST(SubpicRle, CutToTheScreenAndQuantised)
{
    // The lowest 28 rows (blue) and the rightmost 280 columns (black) fall off a PAL screen.
    const auto pic = Picture(1000, 600, [](int x, int y) { return y >= 572 ? 3 : x >= 720 ? 1 : 0; });
    const std::unique_ptr<LDvdSubpic> sp =
        CreateSubpic(pic.data(), true, 1000, 600, kWhite, kBlack, kRed, kBlue, 0, 10, 1.0);
    ASSERT_TRUE(sp);
    EXPECT_EQ(sp->Width(), 720);
    EXPECT_EQ(sp->Height(), 572);
    EXPECT_EQ(sp->Y(), 10);
    for (const uint8_t v : sp->Pixels())
        ASSERT_EQ(v, 0);
    // NTSC keeps 478 rows; y below 0 moves the picture to line 2, two rows less high.
    const std::unique_ptr<LDvdSubpic> ntsc =
        CreateSubpic(pic.data(), false, 1000, 600, kWhite, kBlack, kRed, kBlue, -5, -1, 1.0);
    EXPECT_EQ(ntsc->Height(), 478);
    EXPECT_EQ(ntsc->X(), 0);
    EXPECT_EQ(ntsc->Y(), 2);
    // Nearest colour, ties to the lower index.
    std::vector<uint8_t> grey(4 * 2, 0);
    grey[0] = grey[1] = grey[2] = 128; // nearer white
    grey[4] = grey[5] = grey[6] = 127; // nearer black
    const LDvdSubpic q(grey.data(), true, 2, 1, kRefs, 0, 0, 0.0);
    EXPECT_EQ(q.Pixels(), (std::vector<uint8_t>{0, 1}));
    const uint32_t same[4] = {kRed, kRed, kBlue, kBlue};
    const LDvdSubpic tie(grey.data(), true, 2, 1, same, 0, 0, 0.0);
    EXPECT_EQ(tie.Pixels(), (std::vector<uint8_t>{0, 0}));
    EXPECT_EQ(CreateSubpic(pic.data(), true, 1000, 2, kWhite, kBlack, kRed, kBlue, 0, -1, 1.0), nullptr);
}

TEST(SubpicRle, Limits)
{
    // 720 runs of one pixel: 360 bytes in one line.
    const auto busy = Picture(720, 2, [](int x, int) { return x & 1; });
    Encode(LDvdSubpic(busy.data(), true, 720, 2, kRefs, 0, 0, -1.0), kSubpicLineTooLong);
    // 180 bytes per line is allowed, but 572 such lines do not fit one unit.
    const auto full = Picture(720, 572, [](int x, int) { return (x / 2) & 1; });
    Encode(LDvdSubpic(full.data(), true, 720, 572, kRefs, 0, 0, -1.0), kSubpicTooBig);
    const auto half = Picture(720, 200, [](int x, int) { return (x / 2) & 1; });
    Encode(LDvdSubpic(half.data(), true, 720, 200, kRefs, 0, 0, -1.0), 0);
    std::vector<uint8_t> unit;
    int size = 0;
    EXPECT_EQ(EncodeSubpicUnit(nullptr, unit, size, false), kSubpicNull);
}

// The control sequences, read back: returns {delay, commands} per sequence.
std::vector<std::pair<int, std::vector<uint8_t>>> Sequences(const std::vector<uint8_t>& unit, int base = 0)
{
    std::vector<std::pair<int, std::vector<uint8_t>>> out;
    int at = Be16(unit, base + 2);
    for (int guard = 0; guard < 8; ++guard) {
        const int delay = Be16(unit, base + at);
        const int next = Be16(unit, base + at + 2);
        std::vector<uint8_t> cmds;
        int p = base + at + 4;
        static const int kParams[8] = {0, 0, 0, 2, 2, 6, 4, 0};
        while (unit[static_cast<size_t>(p)] != 0xFF) {
            const uint8_t c = unit[static_cast<size_t>(p)];
            cmds.push_back(c);
            p += 1 + (c < 8 ? kParams[c] : 0);
        }
        out.emplace_back(delay, cmds);
        if (next == at)
            break;
        at = next;
    }
    return out;
}

TEST(SubpicRle, ControlSequences)
{
    const auto pic = Picture(16, 8, [](int x, int y) { return (x + y) % 4; });
    {
        // Start unknown: one sequence that forces the display on and never stops it.
        const auto seqs = Sequences(Encode(LDvdSubpic(pic.data(), true, 16, 8, kRefs, 4, 6, -1.0)));
        ASSERT_EQ(seqs.size(), 1u);
        EXPECT_EQ(seqs[0].first, 0);
        EXPECT_EQ(seqs[0].second, (std::vector<uint8_t>{0x00, 0x03, 0x04, 0x05, 0x06}));
    }
    {
        // Known start, unknown end: shown for two seconds.
        const auto seqs = Sequences(Encode(LDvdSubpic(pic.data(), true, 16, 8, kRefs, 4, 6, 12.0)));
        ASSERT_EQ(seqs.size(), 2u);
        EXPECT_EQ(seqs[0].second, (std::vector<uint8_t>{0x03, 0x04, 0x05, 0x06, 0x01}));
        EXPECT_EQ(seqs[1].first, 175);
        EXPECT_EQ(seqs[1].second, (std::vector<uint8_t>{0x02}));
    }
    {
        // The stop counts from the unit's start: 12 s to 15 s is shown for 3 s.
        LDvdSubpic sp(pic.data(), true, 16, 8, kRefs, 4, 6, 12.0);
        sp.SetEnd(15.0);
        const std::vector<uint8_t> unit = Encode(sp, 0, true);
        // The 27 MHz start time stands ahead of the unit.
        uint64_t t = 0;
        for (int i = 0; i < 8; ++i)
            t = (t << 8) | unit[static_cast<size_t>(i)];
        EXPECT_EQ(t, 12ull * 27000000ull);
        const auto seqs = Sequences(unit, 8);
        ASSERT_EQ(seqs.size(), 2u);
        EXPECT_EQ(seqs[1].first, static_cast<int>(3.0 * 90000 / 1024));
    }
}

struct FifoDeleter {
    void operator()(FifoPair* p) const { FreeFifoPair(p); }
};

// The stage codes into its FIFO; FFmpeg's own sub-picture decoder reads the unit back.
TEST(SubpicStage, UnitsDecodeBackAndCarryTheColourWord)
{
    std::unique_ptr<FifoPair, FifoDeleter> fifo(CreateFifoPair(2097152, 4097));
    bufstream* reader = FifoReader(fifo.get());
    static mcodec::SubpicRecord lastRecord;
    reader->SendInfo = [](bufstream*, unsigned, unsigned code, void* data, unsigned size) {
        if (code == bsinfo::kSubpicUnit && size == sizeof lastRecord)
            memcpy(&lastRecord, data, size);
        return 0;
    };
    CSubEnc stage(true);
    ASSERT_EQ(stage.BeginStream(FifoWriter(fifo.get())), 1);
    // A black frame round a pattern of all four colours.
    const int w = 64, h = 34;
    const auto pic = Picture(w, h, [&](int x, int y) {
        if (x == 0 || y == 0 || x == w - 1 || y == h - 1)
            return 1;
        return (x / 4 + y / 3) % 4;
    });
    ASSERT_EQ(stage.EncodeSubpic(pic.data(), 0, w, h, 0xF200F3, 2.5, 4.0), 1);
    EXPECT_EQ(int64_t{lastRecord.start}, 2500000ll * 27);
    const unsigned n = reader->FreeSpace(reader);
    ASSERT_EQ(n, uint32_t{lastRecord.bytes});
    std::vector<uint8_t> unit(n);
    reader->Write(reader, unit.data(), n);
    // Colour and contrast commands from the default colour word.
    const uint8_t colour[3] = {0x03, 0x02, 0x33};
    const auto at = std::search(unit.begin(), unit.end(), colour, colour + 3);
    ASSERT_NE(at, unit.end());
    EXPECT_EQ(at[3], 0x04);
    EXPECT_EQ(at[4], 0x0F);
    EXPECT_EQ(at[5], 0xF0);

    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_DVD_SUBTITLE);
    ASSERT_NE(codec, nullptr);
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    ASSERT_EQ(avcodec_open2(ctx, codec, nullptr), 0);
    AVPacket* pkt = av_packet_alloc();
    av_new_packet(pkt, static_cast<int>(n));
    memcpy(pkt->data, unit.data(), n);
    AVSubtitle sub{};
    int got = 0;
    ASSERT_GE(avcodec_decode_subtitle2(ctx, &sub, &got, pkt), 0);
    ASSERT_TRUE(got);
    ASSERT_EQ(sub.num_rects, 1u);
    const AVSubtitleRect* r = sub.rects[0];
    // Shown from line 2, two rows less high: the top two rows of the picture are gone.
    EXPECT_EQ(r->x, 0);
    EXPECT_EQ(r->y, 2);
    ASSERT_EQ(r->w, w);
    ASSERT_EQ(r->h, h - 2);
    for (int y = 0; y < r->h; ++y)
        for (int x = 0; x < r->w; ++x) {
            const int py = y + 2;
            const int want = (x == 0 || py == h - 1 || x == w - 1) ? 1 : (x / 4 + py / 3) % 4;
            ASSERT_EQ(r->data[0][y * r->linesize[0] + x], want) << x << "," << y;
        }
    avsubtitle_free(&sub);
    av_packet_free(&pkt);
    avcodec_free_context(&ctx);

    // Two rows or fewer leave nothing to show.
    EXPECT_EQ(stage.EncodeSubpic(pic.data(), 0, w, 2, 0xF200F3, 1.0, 2.0), 0);
}

// Sub-pictures passed to the engine end up as a DVD sub-picture stream.
class TwoSubpics : public ISubpicSrc {
public:
    TwoSubpics() : m_pic(Picture(64, 20, [](int x, int) { return x < 32 ? 1 : 2; })) {}
    int GetCount() override { return 3; }
    const uint8_t* GetSubpic(int index, int* w, int* h, int*, double* start, double* end) override
    {
        if (index == 1)
            return nullptr; // the source has none for this index
        *w = 64;
        *h = 20;
        if (start)
            *start = index * 0.5;
        if (end)
            *end = index * 0.5 + 0.4;
        return m_pic.data();
    }

private:
    std::vector<uint8_t> m_pic;
};

TEST(SubpicStage, EngineMultiplexesTheSubpictureStream)
{
    QTemporaryDir dir;
    const std::string out = QFile::encodeName(dir.path()).toStdString() + "/subs.vob";
    synth::FrameSource video(720, 576, 25.0, 50);
    TwoSubpics subs;
    CMcMpgEngine engine;
    engine.SetFormat(0, 1, 0);
    ASSERT_EQ(engine.Encode(&video, nullptr, &subs, out.c_str(), nullptr), kEncodeDone) << engine.GetErrorText();
    const probe::Result r = probe::Open(out);
    ASSERT_TRUE(r.ok);
    const probe::Stream* s = r.Find(AVMEDIA_TYPE_SUBTITLE);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->codec, "dvd_subtitle");
    EXPECT_EQ(s->packets, 2);
}

} // namespace
