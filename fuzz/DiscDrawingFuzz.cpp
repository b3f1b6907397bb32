// The pictures of a project's disc (DiscProjectFuzz.h opens the input's project): the first
// menu pages drawn as the disc maker draws them, labels, pictures and the buttons'
// highlight, and the first subtitles of the titles drawn as their sub-pictures, in PAL 4:3
// and NTSC 16:9 frames in turn. Whatever sizes the project holds, drawing stays within the
// fuzzer's time and memory limits (-timeout, -rss_limit_mb), and:
// - a page is a frame of the video's size; its highlight, of the same size, holds the clear
//   index and the button index only; every button's rectangle lies inside the frame on
//   whole field pairs, keeps its command and has its neighbours among the page's buttons;
// - a subtitle is a frame-sized picture in the reference colours of the clear background,
//   the letters and their outline only, and the sub-picture coder takes it once added.
#include "DiscProjectFuzz.h"

#include "core/Album.h"
#include "core/MenuNavigation.h"
#include "core/ProjMenu.h"
#include "core/Project.h"
#include "core/Slide.h"
#include "output/dvd/DiscProgram.h"
#include "output/dvd/MenuHighlight.h"
#include "output/dvd/MenuVob.h"
#include "output/dvd/TitleSubtitles.h"
#include "util/Settings.h"

#include <QImage>
#include <QRect>

#include <array>
#include <cstdint>
#include <vector>

namespace {

using discfuzz::Require;

constexpr int kMaxPages = 2;
constexpr int kMaxSubtitles = 3;

// Frames in turn: PAL 4:3, NTSC 16:9.
dvd::StreamAttributes Frame(int turn)
{
    dvd::StreamAttributes a;
    a.pal = turn % 2 == 0;
    a.wide = !a.pal;
    a.width = 720;
    a.height = a.pal ? 576 : 480;
    return a;
}

void DrawPage(const CMenuNavigation& nav, int k, const dvd::StreamAttributes& attributes, uint32_t action)
{
    const std::vector<CMenuNavigation::Button> buttons = nav.GetButtons(k);
    std::vector<dvd::Command> commands;
    for (const CMenuNavigation::Button& button : buttons)
        commands.push_back(dvd::ButtonCommand(nav, k, button));
    const CProjMenuPage& page = *nav.GetPage(k);
    const dvd::MenuVobInput in =
        dvd::RenderMenuPage(page, buttons, commands, attributes, page.GetSelectColor(), action);

    const QSize size(attributes.width, attributes.height);
    Require(in.frame.size() == size && in.highlight.size() == size, "a menu picture not of the frame's size",
            in.frame.width(), in.frame.height());
    Require(in.highlight.format() == QImage::Format_Indexed8, "a highlight that is no indexed picture");
    for (int y = 0; y < size.height(); ++y) {
        const uchar* line = in.highlight.constScanLine(y);
        for (int x = 0; x < size.width(); ++x)
            Require(line[x] == dvd::kMenuBackgroundIndex || line[x] == dvd::kMenuButtonIndex,
                    "a highlight pixel of another index", x, y);
    }
    Require(in.buttons.size() == buttons.size(), "a page that lost buttons", long(in.buttons.size()),
            long(buttons.size()));
    std::vector<QRect> rects;
    const QRect frame(QPoint(0, 0), size);
    for (size_t i = 0; i < in.buttons.size(); ++i) {
        const QRect& r = in.buttons[i].rect;
        Require(!r.isEmpty() && frame.contains(r), "a button outside the frame", r.left(), r.top());
        Require(r.top() % 2 == 0 && r.height() % 2 == 0, "a button not on whole field pairs", r.top(), r.height());
        Require(in.buttons[i].command == commands[i], "a button that lost its command", long(i));
        rects.push_back(r);
    }
    const std::vector<dvd::MenuNeighbours> next = dvd::ComputeMenuNeighbours(rects);
    const int n = int(rects.size());
    for (size_t i = 0; i < next.size(); ++i) {
        for (int to : {next[i].up, next[i].down, next[i].left, next[i].right})
            Require(to >= 1 && to <= n, "a neighbour that is no button of the page", to, n);
        // The highlight information holds the rectangle as it is.
        uint8_t bytes[18];
        dvd::PutMenuButton(bytes, rects[i], next[i], commands[i]);
        const int x0 = (bytes[0] & 0x3F) << 4 | bytes[1] >> 4, x1 = (bytes[1] & 0x03) << 8 | bytes[2];
        const int y0 = (bytes[3] & 0x3F) << 4 | bytes[4] >> 4, y1 = (bytes[4] & 0x03) << 8 | bytes[5];
        Require(x0 == rects[i].left() && x1 == rects[i].right() && y0 == rects[i].top() && y1 == rects[i].bottom(),
                "a button rectangle the highlight information does not hold", x0, y0);
    }
}

void CheckSubtitle(const dvd::StreamAttributes& attributes, dvd::CTitleSubtitles& subtitles, int index)
{
    int width = 0, height = 0;
    const uint8_t* bits = subtitles.GetSubpic(index, &width, &height, nullptr, nullptr, nullptr);
    Require(bits && width == attributes.width && height == attributes.height, "a subtitle not of the frame's size",
            width, height);
    const auto* pixels = reinterpret_cast<const QRgb*>(bits);
    const QRgb clear = 0xFFFFFF, letters = 0x000000, outline = 0xFF0000; // the reference colours, as RGB
    for (int i = 0; i < width * height; ++i) {
        const QRgb p = pixels[i] & 0xFFFFFF;
        Require(p == clear || p == letters || p == outline, "a subtitle pixel of another colour", i % width,
                i / width);
    }
    const QImage topDown =
        QImage(bits, width, height, width * 4, QImage::Format_RGB32).mirrored(false, true);
    Require(dvd::CTitleSubtitles::Codes(topDown, attributes.pal), "a subtitle added that the coder does not take");
}

void DrawSubtitles(const CMenuNavigation& nav, int safePercent)
{
    int drawn = 0;
    for (const CAlbum* album : nav.GetTitles())
        for (const auto& slide : album->GetSlides()) {
            if (drawn >= kMaxSubtitles)
                return;
            const dvd::StreamAttributes attributes = Frame(drawn);
            dvd::CTitleSubtitles subtitles(attributes, safePercent);
            switch (subtitles.Add(*slide, 0.0, 1.0)) {
            case dvd::CTitleSubtitles::Added::kNoText: continue;
            case dvd::CTitleSubtitles::Added::kTooDetailed:
                Require(subtitles.GetCount() == 0, "a subtitle kept that is too detailed");
                break;
            case dvd::CTitleSubtitles::Added::kShown:
                Require(subtitles.GetCount() == 1, "a subtitle shown that is not kept");
                CheckSubtitle(attributes, subtitles, 0);
                break;
            }
            ++drawn;
        }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    discfuzz::OpenedProject opened(data, size);
    if (!opened.IsOpen())
        return 0;
    const CMenuNavigation nav(opened.Project());
    const uint32_t action = uint32_t(GetSettingInt(QStringLiteral("MenuClrAct"), 0x24E624));
    for (int k = 0; k < std::min(nav.GetPageCount(), kMaxPages); ++k) {
        Require(nav.GetPage(k) != nullptr, "a page of the navigation that is not there", k);
        DrawPage(nav, k, Frame(k), action);
    }
    DrawSubtitles(nav, GetSettingInt(QStringLiteral("TVSafe"), 90));
    return 0;
}
