// Menu pages become menu MPEGs that a player reads: the highlight information through
// libdvdread's own reader, the sub-picture, video and sound through FFmpeg's decoders.
#include "output/dvd/MenuHighlight.h"
#include "output/dvd/MenuVob.h"

#include "core/Album.h"
#include "core/AlbumItem.h"
#include "core/AppModelHooks.h"
#include "core/MainDoc.h"
#include "core/ProjMenu.h"
#include "core/Project.h"
#include "core/Slide.h"
#include "util/Settings.h"
#include "output/McMpgEngine.h"
#include "util/Progress.h"

#include "tests/controls/ReviewPictures.h"
#include "tests/output/Probe.h"
#include "tests/output/dvd/MenuPictures.h"

extern "C" {
#include <dvdread/nav_read.h>
#include <dvdread/nav_types.h>
}

#include <QDir>
#include <QFile>
#include <QPainter>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

using dvd::Command;
using dvd::MenuButtonSpec;
using menupictures::DecodeSubpics;
using menupictures::Subpic;
using menupictures::YCrCbToRgb;
using menupictures::YuvToImage;

// The colours of the background's four quarters and of the first button's picture (0xRRGGBB).
constexpr QRgb kQuarters[4] = {0x2040C0, 0xE0C020, 0x20A040, 0x803090};
// Unlike any of the quarter colours, so a pixel of the first button's picture can't be mistaken
// for the background behind it.
constexpr QRgb kPictureColour = 0xD02020;
// The byte order is the reverse of the QRgb constants above. kSelect has red 0xD4 with green and
// blue 0x12, so it is a red; kAction has green 0xE6 with the others 0x24, so it is a green.
constexpr uint32_t kSelect = 0x1212D4, kAction = 0x24E624; // 0x00BBGGRR

// Builds eight bytes that differ for each n in the fifth and the last byte only, so a test can
// tell which button a command came back from. For n = 1 they are 71 00 00 01 01 00 00 11.
Command CommandFor(int n)
{
    return {0x71, 0x00, 0x00, 0x01, static_cast<uint8_t>(n), 0x00, 0x00, static_cast<uint8_t>(0x10 + n)};
}

// Drops the alpha byte. QImage::pixel gives 0xFF in the top byte for an RGB32 image, while the
// colour constants here have none, so a direct comparison would never match.
QRgb Pixel(const QImage& image, int x, int y)
{
    return image.pixel(x, y) & 0xFFFFFF;
}

// Each channel has to be within the tolerance by itself; a large error in one isn't averaged away
// by the other two.
bool Near(QRgb a, QRgb b, int tolerance)
{
    return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance &&
           std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

// Luma in the 16 to 235 range that the video carries, with the BT.601 weights. Black gives 16 and
// white 235. For kPictureColour (208, 32, 32) the weighted sum over 255 is about 72.7, so the
// result is 89.
int Luma(QRgb c)
{
    return static_cast<int>(std::lround(16 + (65.481 * qRed(c) + 128.553 * qGreen(c) + 24.966 * qBlue(c)) / 255.0));
}

// Every navigation pack of the file as libdvdread reads it.
std::vector<pci_t> ReadPcis(const QString& path)
{
    // Collects the packs in file order, so front() is the start of the menu and back() its end;
    // the timing checks rely on that.
    std::vector<pci_t> out;
    const QByteArray bytes = probe::ReadFile(path.toStdString());
    // A program stream for DVD is a row of 2048-byte packs, so every pack starts at a multiple of
    // 2048. An incomplete pack at the end is not looked at.
    for (qsizetype at = 0; at + 2048 <= bytes.size(); at += 2048) {
        auto* p = reinterpret_cast<unsigned char*>(const_cast<char*>(bytes.constData())) + at;
        // A navigation pack has a 14-byte pack header and a 24-byte system header, which puts its
        // first private packet at byte 38. The seven bytes compared there are the start code, the
        // length 0x03D4 and the substream number 0, which marks the PCI.
        if (std::memcmp(p, "\x00\x00\x01\xBA", 4) != 0 || std::memcmp(p + 38, "\x00\x00\x01\xBF\x03\xD4\x00", 7) != 0)
            continue;
        pci_t pci{};
        // The PCI data starts right after those seven bytes, 38 + 7 = 45. libdvdread turns the
        // big-endian fields into host order, so the tests can compare them as plain numbers.
        navRead_PCI(&pci, p + 45);
        out.push_back(pci);
    }
    return out;
}

// The loudest sample of the first audio stream, 0..1, and the seconds of sound decoded.
struct Sound {
    // The peak is on a scale where 1 is full level. The seconds add up the decoded frames, not the
    // duration the container declares.
    double peak = 0, seconds = 0;
    // Set as soon as the file has an audio stream, before anything is decoded. It tells a silent
    // stream from no stream at all, as the peak is 0 in both.
    bool found = false;
};

// Demuxes the file, decodes the one audio stream FFmpeg picks as best and scans every decoded
// sample. A file that can't be opened or has no sound gives the default result, with found false.
Sound DecodeSound(const QString& path)
{
    Sound out;
    AVFormatContext* fmt = nullptr;
    if (avformat_open_input(&fmt, path.toUtf8().constData(), nullptr, nullptr) < 0)
        return out;
    avformat_find_stream_info(fmt, nullptr);
    const int ai = av_find_best_stream(fmt, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (ai >= 0) {
        out.found = true;
        const AVCodec* codec = avcodec_find_decoder(fmt->streams[ai]->codecpar->codec_id);
        AVCodecContext* ctx = avcodec_alloc_context3(codec);
        avcodec_parameters_to_context(ctx, fmt->streams[ai]->codecpar);
        avcodec_open2(ctx, codec, nullptr);
        AVPacket* pkt = av_packet_alloc();
        AVFrame* frame = av_frame_alloc();
        // Takes out all frames the decoder has ready, since one packet may yield none or several.
        // It runs after each packet and once more after the flush below.
        const auto take = [&] {
            while (avcodec_receive_frame(ctx, frame) >= 0) {
                out.seconds += double(frame->nb_samples) / frame->sample_rate;
                const auto f = static_cast<AVSampleFormat>(frame->format);
                const int channels = frame->ch_layout.nb_channels;
                const bool planar = av_sample_fmt_is_planar(f);
                // Planar sound has one buffer per channel, packed sound has all channels
                // interleaved in the first. For 1152 stereo samples the loops visit 2 x 1152
                // values when planar and 1 x 2304 when packed, so each value is read once either
                // way.
                for (int c = 0; c < (planar ? channels : 1); ++c)
                    for (int i = 0; i < frame->nb_samples * (planar ? 1 : channels); ++i) {
                        double v = 0;
                        // Mapping the planar formats to their packed names lets three branches
                        // serve six formats. Samples of a format beyond these count towards the
                        // seconds but leave the peak as it was.
                        const AVSampleFormat packed = av_get_packed_sample_fmt(f);
                        if (packed == AV_SAMPLE_FMT_S16)
                            v = reinterpret_cast<const int16_t*>(frame->extended_data[c])[i] / 32768.0;
                        else if (packed == AV_SAMPLE_FMT_S32)
                            v = reinterpret_cast<const int32_t*>(frame->extended_data[c])[i] / 2147483648.0;
                        else if (packed == AV_SAMPLE_FMT_FLT)
                            v = reinterpret_cast<const float*>(frame->extended_data[c])[i];
                        out.peak = std::max(out.peak, std::abs(v));
                    }
            }
        };
        while (av_read_frame(fmt, pkt) >= 0) {
            if (pkt->stream_index == ai && avcodec_send_packet(ctx, pkt) >= 0)
                take();
            // Runs for packets of the other streams too, because av_read_frame hands over a
            // reference with each packet it reads.
            av_packet_unref(pkt);
        }
        // A null packet tells the decoder that the input has ended, so it releases the frames it
        // still holds back. Without it the measured seconds could fall short of the real length.
        avcodec_send_packet(ctx, nullptr);
        take();
        av_frame_free(&frame);
        av_packet_free(&pkt);
        avcodec_free_context(&ctx);
    }
    avformat_close_input(&fmt);
    return out;
}

// A 440 Hz tone as a 16-bit stereo WAVE file.
void WriteTone(const QString& path, double seconds, int rate)
{
    // Counts sample frames, one value for each of the two channels. 3 seconds at 44100 Hz are
    // 132300 frames, or 529200 bytes of sound after the header.
    const auto frames = static_cast<uint64_t>(seconds * rate);
    // Reserves the 44 bytes of the header, which MakeWaveHeader fills in place; the samples are
    // appended behind them.
    QByteArray bytes(44, '\0');
    MakeWaveHeader(reinterpret_cast<uint8_t*>(bytes.data()), 2, 16, rate, frames);
    for (uint64_t i = 0; i < frames; ++i) {
        // 12000 of 32768 is a peak of about 0.37, far enough above the 0.2 the music test asks for
        // to leave room for what encoding and resampling change.
        const auto v = static_cast<int16_t>(12000 * std::sin(2 * M_PI * 440.0 * double(i) / rate));
        for (int c = 0; c < 2; ++c) {
            // The low byte goes first, as WAVE stores 16-bit samples, whatever the byte order of
            // the machine.
            bytes.append(static_cast<char>(v & 0xFF));
            bytes.append(static_cast<char>((v >> 8) & 0xFF));
        }
    }
    QFile f(path);
    // A fatal assertion returns from this function only, which is why it returns void; the calling
    // test goes on. The file is closed and its last bytes written when f goes out of scope, before
    // the caller uses it.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Progress receiver that asks for a stop at a chosen call. With 1 the very first call returns 0;
// with 4 three calls return 1 and the fourth 0. Every later call returns 0 as well.
class StopAfter : public IProgress {
public:
    explicit StopAfter(int calls) : m_left(calls) {}
    int Progress(int) override { return --m_left > 0 ? 1 : 0; }

private:
    int m_left;
};

// A main page over a background of four coloured quarters: a picture button at the top
// left, a text button at the top right and one in the middle below.
class MenuVobTest : public ::testing::Test {
protected:
    // Writes the two pictures, then fills the page, the buttons and the commands in step: entry i
    // of each belongs to link item i. Tests may change any of them before they call Render.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // Each quarter is 200 x 150. q % 2 picks the column and q / 2 the row, so kQuarters runs
        // top left, top right, bottom left, bottom right.
        QImage background(400, 300, QImage::Format_RGB32);
        QPainter p(&background);
        for (int q = 0; q < 4; ++q)
            p.fillRect(QRect((q % 2) * 200, (q / 2) * 150, 200, 150), QColor(kQuarters[q]));
        p.end();
        ASSERT_TRUE(background.save(dir.filePath(QStringLiteral("background.png"))));
        QImage picture(120, 90, QImage::Format_RGB32);
        picture.fill(QColor(kPictureColour));
        ASSERT_TRUE(picture.save(dir.filePath(QStringLiteral("button.png"))));

        page.SetBackground(dir.filePath(QStringLiteral("background.png")));
        page.SetItemCount(MenuItemLink, 3);
        // Page coordinates, on a page of 800 x 600. Horizontally they scale by 720 / 800 = 0.9,
        // vertically by 0.96 for PAL and 0.8 for NTSC.
        const MenuRect rects[3] = {{100, 100, 300, 250}, {500, 100, 700, 250}, {300, 400, 500, 500}};
        const char* labels[3] = {"Summer", "Winter", "Play all"};
        for (int i = 0; i < 3; ++i) {
            CProjMenuPageItem* item = page.GetItem(MenuItemLink, i);
            item->SetRect(rects[i]);
            item->SetLinkIndex(i);
            // The first two items play albums 0 and 1, the third plays all and has no album of its
            // own, so its target is 0.
            item->SetAction(i == 2 ? MenuActionPlayAll : MenuActionPlayAlbum, i == 2 ? 0 : i, 0);
            item->GetLabel().SetText(QString::fromLatin1(labels[i]));
            if (i == 0)
                item->SetPicture(dir.filePath(QStringLiteral("button.png")));
            // Built by hand where a project would use CMenuNavigation::GetButtons. The target is
            // not filled in, as the commands come ready-made from CommandFor. The button points at
            // an item the page owns, so the page has to outlive it.
            CMenuNavigation::Button b;
            b.item = item;
            b.rect = rects[i];
            b.action = i == 2 ? MenuActionPlayAll : MenuActionPlayAlbum;
            buttons.push_back(b);
            commands.push_back(CommandFor(i + 1));
        }
    }

    // The height has to agree with the standard: MakeMenuMpeg refuses a PAL menu 480 rows high, as
    // the last case of StopAndFailureLeaveNoFile checks.
    dvd::StreamAttributes Attributes(bool pal) const
    {
        dvd::StreamAttributes a;
        a.pal = pal;
        a.height = pal ? 576 : 480;
        a.subpicStreams = 1;
        return a;
    }
    // Draws the page as it stands at the moment of the call, so changes to the page or the buttons
    // must come first. Tests that need other stream attributes change them in the result, before
    // MakeMenuMpeg.
    dvd::MenuVobInput Render(bool pal)
    {
        return dvd::RenderMenuPage(page, buttons, commands, Attributes(pal), kSelect, kAction);
    }

    QTemporaryDir dir;
    CProjMenuPage page{CProjMenuPage::MainPage, 0};
    std::vector<CMenuNavigation::Button> buttons;
    std::vector<Command> commands;
};

// The picture of a highlight as a person looks at it: buttons white on grey.
QImage Visible(const QImage& highlight)
{
    // The highlight is an indexed image whose entries are sub-picture values rather than colours
    // to look at, so every index but 0 becomes white.
    QImage out(highlight.size(), QImage::Format_RGB32);
    for (int y = 0; y < out.height(); ++y)
        for (int x = 0; x < out.width(); ++x)
            out.setPixel(x, y, highlight.pixelIndex(x, y) ? 0xFFFFFF : 0x404040);
    return out;
}

} // namespace

TEST_F(MenuVobTest, PageIsDrawnIntoTheVideoFrameWithItsButtonShapes)
{
    for (const bool pal : {true, false}) {
        SCOPED_TRACE(pal ? "PAL" : "NTSC");
        const dvd::MenuVobInput in = Render(pal);
        const int h = pal ? 576 : 480;
        // Both pictures have the full size of the video frame, so a button's rectangle addresses
        // the same pixels in the frame and in the highlight.
        ASSERT_EQ(in.frame.size(), QSize(720, h));
        ASSERT_EQ(in.highlight.size(), QSize(720, h));
        ASSERT_EQ(in.highlight.format(), QImage::Format_Indexed8);
        const QString name = pal ? QStringLiteral("menu_page_pal") : QStringLiteral("menu_page_ntsc");
        EXPECT_TRUE(review::Save(in.frame, name, QStringLiteral("dvd")));
        EXPECT_TRUE(review::Save(Visible(in.highlight), name + QStringLiteral("_highlight"), QStringLiteral("dvd")));

        // The background fills the frame, stretched: its quarters where no item lies.
        const QPoint quarterPoints[4] = {{20, 20}, {700, 20}, {20, h - 20}, {700, h - 20}};
        for (int q = 0; q < 4; ++q)
            EXPECT_TRUE(Near(Pixel(in.frame, quarterPoints[q].x(), quarterPoints[q].y()), kQuarters[q], 8)) << q;

        // The first button's picture, fitted to its rectangle (100..300 x 100..250 of 800 x 600).
        const QRect& first = in.buttons[0].rect;
        EXPECT_TRUE(Near(Pixel(in.frame, first.center().x(), first.center().y()), kPictureColour, 8));
        // 100 x 0.9 = 90 and 300 x 0.9 = 270: the rectangle may be a little narrower than the
        // scaled item, but must not stick out of it.
        EXPECT_GE(first.left(), 90);
        EXPECT_LE(first.right(), 270);
        // The labels are drawn: black text by the text buttons.
        for (int b = 1; b < 3; ++b) {
            const QRect r = in.buttons[static_cast<size_t>(b)].rect;
            // Counts near-black pixels from the button's top down to one button height below it,
            // cut at the last row. No quarter colour is within 60 of black in all three channels,
            // so the background can't add to the count.
            int differing = 0;
            for (int y = r.top(); y <= std::min(h - 1, r.bottom() + r.height()); ++y)
                for (int x = r.left(); x <= r.right(); ++x)
                    differing += Near(Pixel(in.frame, x, y), 0x000000, 60);
            EXPECT_GT(differing, 50) << "button " << b;
        }

        ASSERT_EQ(in.buttons.size(), 3u);
        for (size_t b = 0; b < 3; ++b) {
            const QRect r = in.buttons[b].rect;
            SCOPED_TRACE(b);
            EXPECT_EQ(in.buttons[b].command, commands[b]);
            // On whole field pairs, inside the frame.
            EXPECT_EQ(r.top() % 2, 0);
            // With an even top and an even height the last row is odd, so the rectangle never
            // takes one line of a field pair without the other. A top of 96 and a height of 144,
            // for instance, end at row 239.
            EXPECT_EQ(r.height() % 2, 0);
            EXPECT_TRUE(QRect(0, 0, 720, h).contains(r));
            // The shape is the frame round the button: lit along its edges, clear inside
            // and just outside; the rectangle reaches a column past it.
            EXPECT_EQ(in.highlight.pixelIndex(r.center().x(), r.top() + 1), dvd::kMenuButtonIndex);
            EXPECT_EQ(in.highlight.pixelIndex(r.left(), r.center().y()), dvd::kMenuButtonIndex);
            // QRect::right() is the last column inside the rectangle, so the frame's right edge
            // lies one column before it and the last column stays clear. That column lets a player
            // read the end as inclusive or as the first column past it and light the same pixels.
            EXPECT_EQ(in.highlight.pixelIndex(r.right() - 1, r.center().y()), dvd::kMenuButtonIndex);
            EXPECT_EQ(in.highlight.pixelIndex(r.right(), r.center().y()), dvd::kMenuBackgroundIndex);
            EXPECT_EQ(in.highlight.pixelIndex(r.center().x(), r.center().y()), dvd::kMenuBackgroundIndex);
            EXPECT_EQ(in.highlight.pixelIndex(r.left() - 2, r.center().y()), dvd::kMenuBackgroundIndex);
        }
        // Nothing lit away from the buttons.
        EXPECT_EQ(in.highlight.pixelIndex(10, 10), dvd::kMenuBackgroundIndex);
        EXPECT_EQ(in.selectColour, kSelect);
        EXPECT_EQ(in.actionColour, kAction);
        // The page has no music and all its pictures can be read, so neither list nor path may
        // hold anything.
        EXPECT_TRUE(in.musicPath.isEmpty());
        EXPECT_TRUE(in.unreadFiles.isEmpty());
    }
}

TEST_F(MenuVobTest, UnreadableBackgroundIsNamedAndTheItemsStillDrawn)
{
    // The backslash, the quotes and the line break in the name must come back unchanged in
    // unreadFiles.
    const QString broken = dir.filePath(QStringLiteral("broken \\ 'back'\nground.png"));
    QFile f(broken);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not a picture");
    f.close();
    // Two ways to fail: a file that is there but holds no picture, and one that isn't there. Both
    // must give the same result.
    for (const QString& path : {broken, dir.filePath(QStringLiteral("missing.png"))}) {
        page.SetBackground(path);
        const dvd::MenuVobInput in = Render(true);
        EXPECT_EQ(in.unreadFiles, QStringList{path});
        EXPECT_EQ(Pixel(in.frame, 20, 20), 0u); // black where the background would be
        const QRect& first = in.buttons[0].rect;
        // A background that can't be read must not stop the drawing: the button's picture is still
        // in its place.
        EXPECT_TRUE(Near(Pixel(in.frame, first.center().x(), first.center().y()), kPictureColour, 8));
    }
}

TEST_F(MenuVobTest, ButtonWithoutShapeLightsItsRectangle)
{
    CProjMenuPageItem* item = page.GetItem(MenuItemLink, 1);
    item->SetRect({500, 100, 500, 250}); // no width: nothing to frame
    // The item's own rectangle has no width, while the button's is 60 wide, so there is still an
    // area to press although there is no shape to frame.
    buttons[1].rect = {500, 100, 560, 250};
    const dvd::MenuVobInput in = Render(true);
    const QRect r = in.buttons[1].rect;
    ASSERT_FALSE(r.isEmpty());
    // 500 x 0.9 = 450: the rectangle comes from the button, scaled to the frame.
    EXPECT_EQ(r.left(), 450);
    // The centre is lit here, where a framed button has it clear. A button with nothing lit would
    // give the viewer no sign that it is selected.
    EXPECT_EQ(in.highlight.pixelIndex(r.center()), dvd::kMenuButtonIndex);
}

TEST_F(MenuVobTest, ButtonOffThePageStaysAButtonInsideTheFrame)
{
    // Wholly off the 800 x 600 page: scaled for PAL it would start at column 738 and row 614, past
    // a frame of 720 x 576.
    page.GetItem(MenuItemLink, 2)->SetRect({820, 640, 900, 700});
    const dvd::MenuVobInput in = Render(true);
    // The button must not be dropped. Buttons are known by their position in the list, so leaving
    // one out would shift the numbers of those after it.
    ASSERT_EQ(in.buttons.size(), 3u);
    const QRect r = in.buttons[2].rect;
    EXPECT_FALSE(r.isEmpty());
    EXPECT_TRUE(QRect(0, 0, 720, 576).contains(r));
    EXPECT_EQ(r.top() % 2, 0);
    EXPECT_EQ(in.buttons[2].command, commands[2]);
}

// Neighbours are button numbers counted from 1, and a button with nothing in a direction names
// itself there, so that key leaves the selection where it is.
TEST(MenuNeighbours, ArrowKeysLeadToTheNearestButtonThatWay)
{
    struct Case {
        const char* name;
        std::vector<QRect> rects;
        std::vector<dvd::MenuNeighbours> want; // up, down, left, right
    };
    // In the uneven row the tops differ by a few pixels (100, 104, 98), which must not count as up
    // or down. In the last case button 1 has its centre near (340, 415); button 2 is 300 above it
    // in line, button 3 only 70 above but 220 to the side, and up has to lead to 2.
    const Case cases[] = {
        {"alone", {QRect(100, 100, 50, 20)}, {{1, 1, 1, 1}}},
        {"a row, a little uneven",
         {QRect(100, 100, 80, 30), QRect(300, 104, 80, 30), QRect(500, 98, 80, 30)},
         {{1, 1, 1, 2}, {2, 2, 1, 3}, {3, 3, 2, 3}}},
        {"a column", {QRect(300, 100, 80, 30), QRect(300, 200, 80, 30), QRect(300, 300, 80, 30)},
         {{1, 2, 1, 1}, {1, 3, 2, 2}, {2, 3, 3, 3}}},
        {"a grid of four",
         {QRect(100, 100, 80, 30), QRect(400, 100, 80, 30), QRect(100, 300, 80, 30), QRect(400, 300, 80, 30)},
         {{1, 3, 1, 2}, {2, 4, 1, 2}, {1, 3, 3, 4}, {2, 4, 3, 4}}},
        // Straight above and further wins over nearer but off to the side.
        {"two above, one straight", {QRect(300, 400, 80, 30), QRect(300, 100, 80, 30), QRect(520, 330, 80, 30)},
         {{2, 1, 1, 3}, {2, 1, 2, 3}, {2, 1, 1, 3}}},
    };
    for (const Case& c : cases) {
        // One entry for each rectangle, in the same order, so got[i] belongs to button i + 1.
        const std::vector<dvd::MenuNeighbours> got = dvd::ComputeMenuNeighbours(c.rects);
        ASSERT_EQ(got.size(), c.want.size()) << c.name;
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].up, c.want[i].up) << c.name << " button " << i + 1;
            EXPECT_EQ(got[i].down, c.want[i].down) << c.name << " button " << i + 1;
            EXPECT_EQ(got[i].left, c.want[i].left) << c.name << " button " << i + 1;
            EXPECT_EQ(got[i].right, c.want[i].right) << c.name << " button " << i + 1;
        }
    }
}

TEST(MenuPalette, HoldsTheSelectAndActionColoursAsYCrCb)
{
    // The arguments are 0x00BBGGRR, so 0x0000FF is red; the entries that come out are 0x00YYCrCb.
    const std::array<uint32_t, 16> p = dvd::MenuPalette(0x0000FF, 0xFF0000); // red, blue
    // Pure red has luma 16 + 65.481, rounded to 81 = 0x51, with Cr at its top value 0xF0. Blue in
    // the next check has luma 41 = 0x29 and Cb at 0xF0 instead.
    EXPECT_EQ(p[dvd::kMenuSelectIndex], 0x51F05Au);
    EXPECT_EQ(p[dvd::kMenuActionIndex], 0x296EF0u);
    // Luma 235 and 16 with both colour parts at the neutral 0x80: white for the button entry and
    // black for the background entry.
    EXPECT_EQ(p[dvd::kMenuButtonIndex], 0xEB8080u);
    EXPECT_EQ(p[dvd::kMenuBackgroundIndex], 0x108080u);
}

TEST_F(MenuVobTest, MenuMpegCarriesButtonsSubpictureAndSilence)
{
    // A name as people give them: spaces, quotes and a leading dash.
    const QString path = dir.filePath(QStringLiteral("-menu \"1\" 'page'.mpg"));
    const dvd::MenuVobInput in = Render(true);
    QString error;
    ASSERT_TRUE(dvd::MakeMenuMpeg(in, path, nullptr, &error)) << error.toStdString();
    EXPECT_TRUE(error.isEmpty());

    // Every navigation pack holds the buttons, as a player reads them.
    const std::vector<pci_t> pcis = ReadPcis(path);
    // At least two packs are needed, or the loop would never reach the check for a pack after the
    // first.
    ASSERT_GE(pcis.size(), 2u);
    // Up, down, left, right for each button. The third lies below and midway between the other
    // two; up from it goes to button 1, although button 2 is about as far away on the other side.
    const std::vector<std::array<int, 4>> neighbours = {{1, 3, 1, 2}, {2, 3, 1, 2}, {1, 3, 1, 2}};
    for (size_t k = 0; k < pcis.size(); ++k) {
        SCOPED_TRACE(k);
        const hli_t& hli = pcis[k].hli;
        // The first pack announces new highlight information (1), the later ones say it is
        // unchanged (2). Each still carries the full table, so the checks below hold for every
        // pack.
        EXPECT_EQ(hli.hl_gi.hli_ss & 3, k == 0 ? 1 : 2);
        EXPECT_EQ(hli.hl_gi.btn_ns, 3);
        EXPECT_EQ(hli.hl_gi.nsl_btn_ns, 3);
        EXPECT_EQ(hli.hl_gi.btngr_ns, 1);
        // Every pack names the same span, from the start of the first unit to the end of the last,
        // so the buttons stay valid for the whole menu and not just for the unit that carries
        // them.
        EXPECT_EQ(hli.hl_gi.hli_s_ptm, pcis.front().pci_gi.vobu_s_ptm);
        EXPECT_EQ(hli.hl_gi.hli_e_ptm, pcis.back().pci_gi.vobu_e_ptm);
        EXPECT_GT(hli.hl_gi.hli_e_ptm, hli.hl_gi.hli_s_ptm);
        // The upper four digits are palette entries and the lower four contrasts, both for pixel
        // values 3 down to 0. In 0x2220FFF0 value 0 has contrast 0 and stays clear, while values 1
        // to 3 show entry 2 at full contrast. The action word differs only in naming entry 3.
        EXPECT_EQ(hli.btn_colit.btn_coli[0][0], 0x2220FFF0u);
        EXPECT_EQ(hli.btn_colit.btn_coli[0][1], 0x3330FFF0u);
        for (size_t b = 0; b < 3; ++b) {
            const btni_t& bt = hli.btnit[b];
            const QRect r = in.buttons[b].rect;
            EXPECT_EQ(bt.btn_coln, 1u);
            EXPECT_EQ(int(bt.x_start), r.left());
            // Both QRect::right() and the disc's field name the last column inside, so they
            // compare without adding one; the same goes for the bottom row.
            EXPECT_EQ(int(bt.x_end), r.right());
            EXPECT_EQ(int(bt.y_start), r.top());
            EXPECT_EQ(int(bt.y_end), r.bottom());
            // With 0 a button that is reached by the arrow keys waits to be pressed instead of
            // acting at once.
            EXPECT_EQ(bt.auto_action_mode, 0u);
            EXPECT_EQ((std::array<int, 4>{int(bt.up), int(bt.down), int(bt.left), int(bt.right)}), neighbours[b]);
            EXPECT_EQ(0, std::memcmp(bt.cmd.bytes, commands[b].data(), 8));
        }
    }

    // One menu sub-picture, shown at once, whose lit pixels are the button shapes.
    const std::vector<Subpic> subs = DecodeSubpics(path);
    ASSERT_EQ(subs.size(), 1u);
    const Subpic& s = subs[0];
    EXPECT_TRUE(s.menu);
    // Unseen until the highlight information lights a button.
    EXPECT_EQ(s.maxAlpha, 0);
    // The unit may leave out the two top and two bottom rows of the frame but has to cover the
    // rest. These checks are fatal because Subpic::at doesn't test its arguments, and the loop
    // below reads columns 0 to 719 of rows 2 to 573.
    ASSERT_LE(s.x, 0);
    ASSERT_LE(s.y, 2);
    ASSERT_GE(s.x + s.w, 720);
    ASSERT_GE(s.y + s.h, 574);
    int mismatches = 0;
    for (int y = 2; y < 574; ++y)
        for (int x = 0; x < 720; ++x)
            mismatches += s.at(x, y) != in.highlight.pixelIndex(x, y);
    EXPECT_EQ(mismatches, 0);

    // The video shows the page, for about a second, with a silent sound stream.
    const probe::Result r = probe::Open(path.toStdString());
    ASSERT_TRUE(r.ok);
    const probe::Stream* video = r.Find(AVMEDIA_TYPE_VIDEO);
    ASSERT_NE(video, nullptr);
    EXPECT_EQ(video->width, 720);
    EXPECT_EQ(video->height, 576);
    EXPECT_NEAR(video->Duration(), 1.0, 0.2);
    const Sound sound = DecodeSound(path);
    ASSERT_TRUE(sound.found);
    EXPECT_NEAR(sound.seconds, 1.0, 0.2);
    // Not compared with 0 exactly, since decoded silence may hold tiny values after encoding.
    EXPECT_LT(sound.peak, 0.01);

    // The callback runs for every frame of the video; the flag keeps the work to the first one.
    bool first = true;
    ASSERT_TRUE(probe::ForEachVideoFrame(path.toStdString(), [&](const AVFrame& f) {
        if (!first)
            return;
        first = false;
        // As a player shows it with the second button selected.
        const std::array<uint32_t, 16> palette = dvd::MenuPalette(kSelect, kAction);
        const pci_t& pci = pcis.front();
        const btni_t& one = pci.hli.btnit[1];
        const uint32_t select = pci.hli.btn_colit.btn_coli[0][0];
        QImage shown = YuvToImage(f);
        for (int y = int(one.y_start); y <= int(one.y_end); ++y)
            for (int x = int(one.x_start); x <= int(one.x_end); ++x) {
                // The rectangle lies well within the rows checked above, so at() can be used
                // without its own range test.
                const int value = s.at(x, y);
                // For a pixel of value 1 the contrast is (0x2220FFF0 >> 4) & 0xF = 15, and its
                // colour is entry (0x2220FFF0 >> 20) & 0xF = 2, the select colour. Value 0 has
                // contrast 0, so the video shows through.
                const uint32_t contrast = (select >> (4 * value)) & 0xF;
                if (contrast)
                    shown.setPixel(x, y, YCrCbToRgb(palette[(select >> (16 + 4 * value)) & 0xF]));
            }
        EXPECT_TRUE(review::Save(shown, QStringLiteral("menu_mpeg_second_selected"), QStringLiteral("dvd")));
        // One point in each background quarter and one in the button's picture, all in areas of
        // even colour, where compression changes little.
        const QPoint points[] = {{20, 20}, {700, 20}, {20, 556}, {700, 556}, in.buttons[0].rect.center()};
        // Compares the decoded luma plane directly, with no conversion back to RGB. The top left
        // quarter (32, 64, 192) gives a Luma of 75; the tolerance of 12 is for the lossy encoding.
        for (const QPoint& pt : points)
            EXPECT_NEAR(f.data[0][pt.y() * f.linesize[0] + pt.x()], Luma(Pixel(in.frame, pt.x(), pt.y())), 12)
                << pt.x() << "," << pt.y();
    }));
}

TEST_F(MenuVobTest, MenuMpegWithMusicLastsAsLongAsTheMusic)
{
    // Both passes use the same two file names, so the second also shows that an existing menu file
    // is replaced.
    for (const bool lpcm : {false, true}) {
        SCOPED_TRACE(lpcm ? "LPCM" : "MPEG audio");
        const QString music = dir.filePath(QStringLiteral("tune.wav"));
        // 44100 Hz on purpose: the disc's sound has to come out at 48000 Hz, so the tune must be
        // resampled without a change in its length.
        WriteTone(music, 3.0, 44100);
        page.GetMusic().SetPath(music, true);
        dvd::MenuVobInput in = Render(false);
        // Set after Render, because Render builds its attributes afresh on each call and knows
        // nothing of the sound format.
        in.attributes.lpcm = lpcm;
        EXPECT_EQ(in.musicPath, music);
        EXPECT_NEAR(in.musicSeconds, 3.0, 0.05);
        const QString path = dir.filePath(QStringLiteral("music.mpg"));
        QString error;
        ASSERT_TRUE(dvd::MakeMenuMpeg(in, path, nullptr, &error)) << error.toStdString();
        const probe::Result r = probe::Open(path.toStdString());
        ASSERT_TRUE(r.ok);
        const probe::Stream* video = r.Find(AVMEDIA_TYPE_VIDEO);
        const probe::Stream* audio = r.Find(AVMEDIA_TYPE_AUDIO);
        ASSERT_NE(video, nullptr);
        ASSERT_NE(audio, nullptr);
        EXPECT_EQ(video->height, 480);
        EXPECT_EQ(audio->rate, 48000);
        // The music sets the length: 3 seconds here, against about one for a menu without music.
        EXPECT_NEAR(video->Duration(), 3.0, 0.2);
        const Sound sound = DecodeSound(path);
        EXPECT_NEAR(sound.seconds, 3.0, 0.2);
        EXPECT_GT(sound.peak, 0.2);
        EXPECT_EQ(ReadPcis(path).front().hli.hl_gi.btn_ns, 3);
    }
}

TEST_F(MenuVobTest, WideMenuIsWideVideoWithWideButtons)
{
    for (const bool wide : {false, true}) {
        SCOPED_TRACE(wide ? "16:9" : "4:3");
        dvd::MenuVobInput in = Render(true);
        // Only the flag changes; the picture and the rectangles are the same in both passes, so
        // the differences below come from the flag alone.
        in.attributes.wide = wide;
        const QString path = dir.filePath(QStringLiteral("aspect.mpg"));
        QString error;
        ASSERT_TRUE(dvd::MakeMenuMpeg(in, path, nullptr, &error)) << error.toStdString();
        // The aspect code of the MPEG-2 sequence header, where 2 stands for 4:3 and 3 for 16:9.
        EXPECT_EQ(probe::SequenceAspect(probe::ReadFile(path.toStdString())), wide ? 3 : 2);
        const std::vector<pci_t> pcis = ReadPcis(path);
        ASSERT_FALSE(pcis.empty());
        // The button group has a display type of its own, and it has to agree with the shape of
        // the video.
        EXPECT_EQ(pcis.front().hli.hl_gi.btngr1_dsp_ty, wide ? 1u : 0u);
    }
}

// A page whose every item is hidden still makes a menu: no buttons, no highlight.
TEST_F(MenuVobTest, PageWithoutButtonsHasNoHighlightInformation)
{
    // The page keeps its three items; only the lists of buttons and commands are empty. The two
    // lists go together, one command for each button.
    const dvd::MenuVobInput in = dvd::RenderMenuPage(page, {}, {}, Attributes(true), kSelect, kAction);
    EXPECT_TRUE(in.buttons.empty());
    const QString path = dir.filePath(QStringLiteral("plain.mpg"));
    QString error;
    ASSERT_TRUE(dvd::MakeMenuMpeg(in, path, nullptr, &error)) << error.toStdString();
    const std::vector<pci_t> pcis = ReadPcis(path);
    ASSERT_FALSE(pcis.empty());
    // Every pack has to say that there are no buttons, not just the first, as a player may read
    // any of them.
    for (const pci_t& pci : pcis) {
        EXPECT_EQ(pci.hli.hl_gi.hli_ss, 0);
        EXPECT_EQ(pci.hli.hl_gi.btn_ns, 0);
    }
}

TEST_F(MenuVobTest, StopAndFailureLeaveNoFile)
{
    // One way for MakeMenuMpeg to give up, by a stop or by an error. The height is last and has a
    // default, so only the case about heights needs to name one.
    struct Case {
        const char* name;
        int stopAfter;     // 0: never
        QString music;     // relative to the folder
        // 34 more make 37 buttons, one over the 36 that the highlight table of a navigation pack
        // has room for.
        int extraButtons;  // beyond the page's three
        bool errorNamesFile;
        int height = 576;
    };
    const Case cases[] = {
        {"stopped at once", 1, {}, 0, false},
        {"stopped on the way", 4, QStringLiteral("tune.wav"), 0, false},
        {"music missing", 0, QStringLiteral("gone.wav"), 0, true},
        {"too many buttons", 0, {}, 34, false},
        {"PAL menu of NTSC height", 0, {}, 0, false, 480},
    };
    // Only the second case plays this tune: it needs enough work for the fourth progress call to
    // come before the menu is done.
    WriteTone(dir.filePath(QStringLiteral("tune.wav")), 4.0, 48000);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dvd::MenuVobInput in = Render(true);
        // The path goes straight into the finished input, so it is MakeMenuMpeg and not Render
        // that meets the missing file.
        if (!c.music.isEmpty())
            in.musicPath = dir.filePath(c.music);
        // The pal flag stays true, so a height of 480 contradicts it.
        in.attributes.height = c.height;
        // The extra buttons are 8 wide and 10 apart: the last of 34 starts at column 330, row 500.
        // They all lie inside the frame, so their number is the only thing wrong.
        for (int i = 0; i < c.extraButtons; ++i)
            in.buttons.push_back({QRect(10 * i, 500, 8, 10), CommandFor(i)});
        const QString path = dir.filePath(QStringLiteral("out.mpg"));
        StopAfter stop(c.stopAfter);
        QString error;
        // A receiver made with 0 would stop at its first call, so a case that should never be
        // stopped passes null instead.
        EXPECT_FALSE(dvd::MakeMenuMpeg(in, path, c.stopAfter ? &stop : nullptr, &error));
        // The message tells the two outcomes apart: a stop returns false with an empty error, a
        // real failure returns false and says why.
        EXPECT_EQ(error.isEmpty(), c.stopAfter != 0) << error.toStdString();
        if (c.errorNamesFile) {
            EXPECT_TRUE(error.contains(in.musicPath)) << error.toStdString();
        }
        EXPECT_FALSE(QFile::exists(path));
        // Looks for any file whose name starts with "out", which also catches a partial file left
        // beside the output under a longer name.
        const QStringList left = QDir(dir.path()).entryList({QStringLiteral("out*")}, QDir::Files);
        EXPECT_TRUE(left.isEmpty()) << left.join(u' ').toStdString();
    }
}

// A new project's first main page, with the look and buttons the menu editor gives it.
TEST(MenuVobProject, NewProjectsMainPageDrawsWithEveryButton)
{
    InstallAppModelHooks();
    QTemporaryDir dir;
    CMainDoc doc(true);
    ASSERT_TRUE(doc.OnNewDocument());
    CProject& project = doc.GetProject();
    project.GetGroup(0)->AddNewAlbum();
    const QString picture = dir.filePath(QStringLiteral("slide.png"));
    QImage slidePicture(64, 48, QImage::Format_RGB32);
    slidePicture.fill(QColor(0x3060A0));
    ASSERT_TRUE(slidePicture.save(picture));
    // Covers every album of the project, the one just added and any that came with the new
    // document, so none is left without a slide.
    for (int a = 0; a < project.GetAlbumCount(); ++a) {
        CSlide slide;
        slide.AddItem(CAlbumItem(picture));
        project.GetAlbum(a)->AddSlide(slide);
    }
    project.GetMenu()->SetFlags(3);
    project.GetMenu()->RebindMenuItems(3);
    // Built only after the albums and the menu are complete, so its pages and buttons reflect the
    // finished project.
    const CMenuNavigation nav(project);
    ASSERT_GT(nav.GetPageCount(), 0);
    const std::vector<CMenuNavigation::Button> buttons = nav.GetButtons(0);
    ASSERT_FALSE(buttons.empty());
    dvd::StreamAttributes attributes;
    // All buttons share one command, as this test looks only at their number, places and shapes.
    // There still has to be one command for each button.
    const dvd::MenuVobInput in = dvd::RenderMenuPage(*nav.GetPage(0), buttons,
                                                     std::vector<Command>(buttons.size(), CommandFor(1)), attributes,
                                                     kSelect, kAction);
    EXPECT_TRUE(review::Save(in.frame, QStringLiteral("menu_new_project"), QStringLiteral("dvd")));
    EXPECT_TRUE(
        review::Save(Visible(in.highlight), QStringLiteral("menu_new_project_highlight"), QStringLiteral("dvd")));
    ASSERT_EQ(in.buttons.size(), buttons.size());
    for (const MenuButtonSpec& b : in.buttons) {
        EXPECT_FALSE(b.rect.isEmpty());
        EXPECT_TRUE(QRect(0, 0, 720, 576).contains(b.rect));
        // The left edge at half height is part of the frame drawn round a button, so a lit pixel
        // there shows that the button got a shape.
        EXPECT_EQ(in.highlight.pixelIndex(b.rect.left(), b.rect.center().y()), dvd::kMenuButtonIndex);
    }
    const QString path = dir.filePath(QStringLiteral("page.mpg"));
    QString error;
    ASSERT_TRUE(dvd::MakeMenuMpeg(in, path, nullptr, &error)) << error.toStdString();
    EXPECT_EQ(size_t(ReadPcis(path).front().hli.hl_gi.btn_ns), buttons.size());
}

namespace {

// Where a set of pixels lies, to be told in a failure.
std::string Bounds(const std::vector<QPoint>& points)
{
    // Starts as a null rectangle, which a union ignores, so the result doesn't stretch to 0,0. The
    // points (3,4) and (5,4) give "2 pixels in 3,4 to 5,4"; no points give "0 pixels in 0,0 to
    // -1,-1".
    QRect r;
    for (const QPoint& p : points)
        r |= QRect(p, QSize(1, 1));
    return std::to_string(points.size()) + " pixels in " + std::to_string(r.left()) + "," + std::to_string(r.top()) +
           " to " + std::to_string(r.right()) + "," + std::to_string(r.bottom());
}

// The smallest rectangle that holds all the points, with right() and bottom() as the last column
// and row in use. It is null when there are no points.
QRect BoundsOf(const std::vector<QPoint>& points)
{
    QRect r;
    for (const QPoint& p : points)
        r |= QRect(p, QSize(1, 1));
    return r;
}

// Both pictures side by side, a gap between them.
QImage SideBySide(const QImage& left, const QImage& right)
{
    // The gap is 16 columns wide. The grey fill shows there and below the shorter picture, so
    // neither black nor white content blends into it.
    QImage out(left.width() + 16 + right.width(), std::max(left.height(), right.height()), QImage::Format_RGB32);
    out.fill(0x808080);
    QPainter painter(&out);
    painter.drawImage(0, 0, left);
    painter.drawImage(left.width() + 16, 0, right);
    return out;
}

} // namespace

// A selected button as a player shows it against the frame Menu Preview draws round it:
// the preview draws a selected item with its frame in the page's select colour
// (CProjMenuPageItem::Draw with the frame); drawn at the menu's size, that frame is the
// pixels the player lights, and both lie on the edge of the item's picture in the decoded
// video. At PAL and NTSC heights, 4:3 and 16:9, and whichever way a player reads the
// rectangle's end (its last pixel, or the first one past it).
TEST(MenuHighlightFrame, PlayerLightsWhatThePreviewFramesOnTheButtonsPicture)
{
    QTemporaryDir dir;
    QImage white(160, 120, QImage::Format_RGB32);
    white.fill(Qt::white);
    const QString picture = dir.filePath(QStringLiteral("white.png"));
    ASSERT_TRUE(white.save(picture));
    // Pure red, so that it reads 0xFF0000 in the preview's RGB pixels and can be searched for
    // exactly.
    constexpr uint32_t kRed = 0x0000FF; // 0x00BBGGRR
    const struct {
        const char* name;
        bool pal, wide;
    } cases[] = {
        {"pal_4x3", true, false}, {"ntsc_4x3", false, false}, {"pal_16x9", true, true}, {"ntsc_16x9", false, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The shape of the page comes from this stored setting, which outlives the page and the
        // document, so the last line of the test sets it back to 0.
        ASSERT_TRUE(WriteSettingInt(QStringLiteral("AspRatio"), c.wide ? 1 : 0));
        // A picture button and a text button, framed round its rectangle, at odd places on black.
        CProjMenuPage page{CProjMenuPage::MainPage, 0};
        page.SetSelectColor(int(kRed));
        page.SetItemCount(MenuItemLink, 2);
        // Odd numbers that don't scale to whole pixels: 101 x 0.9 = 90.9 and 103 x 0.96 = 98.88.
        // The preview and the menu therefore have to round the same way to agree.
        const MenuRect rects[2] = {{101, 103, 299, 251}, {451, 353, 637, 437}};
        std::vector<CMenuNavigation::Button> buttons;
        for (int i = 0; i < 2; ++i) {
            CProjMenuPageItem* item = page.GetItem(MenuItemLink, i);
            item->SetRect(rects[i]);
            item->SetLinkIndex(i);
            item->SetAction(MenuActionPlayAlbum, i, 0);
            if (i == 0)
                item->SetPicture(picture);
            CMenuNavigation::Button b;
            b.item = item;
            b.rect = rects[i];
            b.action = MenuActionPlayAlbum;
            buttons.push_back(b);
        }
        dvd::StreamAttributes a;
        a.pal = c.pal;
        a.height = c.pal ? 576 : 480;
        a.wide = c.wide;
        a.subpicStreams = 1;
        // The select colour is the page's own, the same one the preview uses for its frame below,
        // so both sides work from one value.
        const dvd::MenuVobInput in =
            dvd::RenderMenuPage(page, buttons, {CommandFor(1), CommandFor(2)}, a, page.GetSelectColor(), kAction);
        const QString path = dir.filePath(QString::fromLatin1(c.name) + QStringLiteral(".mpg"));
        QString error;
        ASSERT_TRUE(dvd::MakeMenuMpeg(in, path, nullptr, &error)) << error.toStdString();

        // The disc's menu as a player reads it.
        const std::vector<pci_t> pcis = ReadPcis(path);
        const std::vector<Subpic> subs = DecodeSubpics(path);
        const QImage video = menupictures::FirstPicture(path);
        ASSERT_FALSE(pcis.empty());
        // One unit serves both buttons; which part of it lights up is decided by the rectangle of
        // the selected button.
        ASSERT_EQ(subs.size(), 1u);
        ASSERT_EQ(video.size(), QSize(720, a.height));
        const hli_t& hli = pcis.front().hli;
        ASSERT_EQ(hli.hl_gi.btn_ns, 2);
        const uint32_t select = hli.btn_colit.btn_coli[0][0];
        const std::array<uint32_t, 16> palette = dvd::MenuPalette(in.selectColour, in.actionColour);

        // The same scale that takes the page to the menu's frame: 0.9 across, and 0.96 or 0.8
        // down.
        const double sx = 720 / 800.0, sy = a.height / 600.0;
        for (int i = 0; i < 2; ++i) {
            SCOPED_TRACE("button " + std::to_string(i + 1));
            // The preview's drawing of the page with this button selected.
            QImage preview(720, a.height, QImage::Format_RGB32);
            // Black beneath everything, so pure red can only come from the frame.
            preview.fill(Qt::black);
            {
                // The painter lives in its own block so that it has finished with the image before
                // the pixels are read.
                QPainter painter(&preview);
                for (int k = 0; k < 2; ++k) {
                    CProjMenuPageItem* other = page.GetItem(MenuItemLink, k);
                    other->SetFrameColor(page.GetSelectColor());
                    // Both items are drawn, but only the one under test as selected with its
                    // frame, so the red pixels belong to that button alone.
                    other->Draw(painter, sx, sy, k == i ? 3 : 1);
                }
            }
            std::vector<QPoint> framed;
            // Collects row by row and from left to right, the order LitPixels uses too, so the two
            // lists can be compared as they are without sorting.
            for (int y = 0; y < preview.height(); ++y)
                for (int x = 0; x < preview.width(); ++x)
                    if (Pixel(preview, x, y) == 0xFF0000)
                        framed.emplace_back(x, y);
            // Without this check two empty lists would count as a match.
            ASSERT_FALSE(framed.empty());

            const btni_t& bt = hli.btnit[i];
            std::vector<QPoint> lit;
            // Reading the end as the first pixel past it drops the last column and row. The lit
            // pixels can be the same both ways only if those are clear. After the loop lit holds
            // the second reading, which the picture below is drawn from.
            for (const bool endOutside : {false, true}) {
                lit = menupictures::LitPixels(subs[0], int(bt.x_start), int(bt.y_start), int(bt.x_end),
                                              int(bt.y_end), select, endOutside);
                EXPECT_TRUE(lit == framed) << (endOutside ? "end read as the first pixel past it: " : "") << "lit "
                                           << Bounds(lit) << ", the preview frames " << Bounds(framed);
            }

            if (i == 0) {
                // The picture in the decoded video: white on black, its edge under the frame.
                const QRect near = BoundsOf(framed).adjusted(-12, -12, 12, 12).intersected(video.rect());
                // The search area is the frame's bounds with 12 pixels more on each side, cut at
                // the video's edge, so a picture that reaches past its frame is noticed. 128 is
                // about halfway between the black page and the white picture, which puts the edge
                // in the right pixel even when compression has softened it.
                std::vector<QPoint> bright;
                for (int y = near.top(); y <= near.bottom(); ++y)
                    for (int x = near.left(); x <= near.right(); ++x)
                        if (qGray(video.pixel(x, y)) > 128)
                            bright.emplace_back(x, y);
                EXPECT_EQ(BoundsOf(bright), BoundsOf(framed)) << "the picture " << Bounds(bright);

                // For the eye: the decoded frame with the button lit as a player lights it,
                // beside the preview's drawing, and both at the picture's lower right corner.
                QImage shown = video;
                // Only the copy is changed; the decoded frame itself stays as it was.
                for (const QPoint& p : lit)
                    shown.setPixel(p, menupictures::LitColour(subs[0], p, select, palette));
                const QString name = QStringLiteral("menu_frame_") + QString::fromLatin1(c.name);
                EXPECT_TRUE(review::Save(SideBySide(shown, preview), name, QStringLiteral("dvd")));
                // 16 x 16 pixels: the last 12 columns and rows up to the frame's corner, and 4
                // beyond it.
                const QRect corner(BoundsOf(framed).bottomRight() - QPoint(11, 11), QSize(16, 16));
                // Enlarged 12 times to 192 x 192. The default scaling doesn't smooth, so each
                // pixel becomes a block and a shift by one can be seen.
                const auto zoom = [&](const QImage& image) { return image.copy(corner).scaled(corner.size() * 12); };
                EXPECT_TRUE(review::Save(SideBySide(zoom(shown), zoom(preview)), name + QStringLiteral("_corner"),
                                         QStringLiteral("dvd")));
            }
        }
    }
    ASSERT_TRUE(WriteSettingInt(QStringLiteral("AspRatio"), 0));
}
