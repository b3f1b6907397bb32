/*
 * Fills in the button information of a finished menu stream, in place. WriteMenuHighlight steps
 * through the file pack by pack to find the navigation packs and the time span, works out the
 * neighbours once from the rectangles, then goes back and rewrites each pack it found. The scan
 * must finish first, because every pack carries the end time of the last one. A button's place in
 * the vector, plus one, is its number throughout, so rectangles, neighbours and commands have to
 * keep the same order.
 */
#include "output/dvd/MenuHighlight.h"

#include "output/NavPack.h"

#include <QFile>

#include <cmath>
#include <cstring>
#include <limits>

namespace dvd {

namespace {

using namespace navpack;

// Highlight information inside a navigation pack.
constexpr int kHighlightStatus = 141;
constexpr int kHighlightStart = 143;
constexpr int kButtonMode = 155;
constexpr int kButtonOffset = 157;
constexpr int kButtonCount = 158;
constexpr int kNumberedButtons = 159;
constexpr int kForcedSelect = 161;
constexpr int kForcedAction = 162;
constexpr int kColourTable = 163; // three groups of select and action words
constexpr int kButtons = 187;     // 18 bytes each
constexpr int kButtonBytes = 18;

// The status of a navigation pack's highlight: new in the first, the same in the rest.
constexpr uint16_t kHighlightNew = 1;
constexpr uint16_t kHighlightSame = 2;

// Recognises the fixed layout by its start codes: pack header at 0, system header at 14, then two
// private stream 2 packets whose first payload byte tells them apart, 0 for PCI and 1 for DSI. The
// pointer must have at least 1031 readable bytes.
bool IsNavPack(const uint8_t* p)
{
    return Get32(p) == 0x1BA && Get32(p + 14) == 0x1BB && Get32(p + 38) == 0x1BF && p[44] == 0 &&
           Get32(p + 1024) == 0x1BF && p[1030] == 1;
}

struct Centre {
    double x, y;
};

// QRect's right and bottom are inclusive, so the centre comes from the width: left 10 and right 19
// give 15.0, not 14.5.
Centre CentreOf(const QRect& r)
{
    return {r.left() + r.width() / 2.0, r.top() + r.height() / 2.0};
}

QString FileError(const QFile& file, const char* what)
{
    return QStringLiteral("Its video could not be %1: %2.").arg(QString::fromUtf8(what), file.errorString());
}

} // namespace

std::vector<MenuNeighbours> ComputeMenuNeighbours(const std::vector<QRect>& rects)
{
    const int n = static_cast<int>(rects.size());
    std::vector<MenuNeighbours> out(rects.size());
    enum { kUp, kDown, kLeft, kRight };
    for (int i = 0; i < n; ++i) {
        const QRect& from = rects[static_cast<size_t>(i)];
        const Centre c = CentreOf(from);
        // Starting from the button's own index makes it lead to itself wherever no other button
        // qualifies.
        int best[4] = {i, i, i, i};
        double score[4];
        std::fill(std::begin(score), std::end(score), std::numeric_limits<double>::infinity());
        for (int j = 0; j < n; ++j) {
            if (j == i)
                continue;
            const Centre o = CentreOf(rects[static_cast<size_t>(j)]);
            const double dx = o.x - c.x, dy = o.y - c.y;
            // The + 1 turns the inclusive bottom and right into the true outer edge, matching the
            // scale of CentreOf. A diagonal button can qualify for two directions at once.
            const bool beyond[4] = {o.y < from.top(), o.y > from.bottom() + 1, o.x < from.left(),
                                    o.x > from.right() + 1};
            const double along[4] = {-dy, dy, -dx, dx};
            const double across[4] = {std::abs(dx), std::abs(dx), std::abs(dy), std::abs(dy)};
            for (int d = 0; d < 4; ++d) {
                if (!beyond[d])
                    continue;
                // Sideways distance weighs double: a button 100 below and 30 aside scores 160 and
                // loses to one 150 straight below. The strict comparison that follows leaves a tie
                // with the lower-numbered button.
                const double s = along[d] + 2.0 * across[d];
                if (s < score[d]) {
                    score[d] = s;
                    best[d] = j;
                }
            }
        }
        out[static_cast<size_t>(i)] = {best[kUp] + 1, best[kDown] + 1, best[kLeft] + 1, best[kRight] + 1};
    }
    return out;
}

uint32_t MenuButtonColourWord(bool action)
{
    // Gives 0x2220FFF0 for select and 0x3330FFF0 for action.
    const uint32_t c = action ? kMenuActionIndex : kMenuSelectIndex;
    // Pixel values 3, 2 and 1 take the colour, fully opaque; value 0 stays transparent.
    return c << 28 | c << 24 | c << 20 | uint32_t(kMenuBackgroundIndex) << 16 | 0xFFF0u;
}

void PutMenuButton(uint8_t* at, const QRect& r, const MenuNeighbours& next, const Command& command)
{
    // Each coordinate has ten bits, so the mask would wrap a larger or negative value; rectangles
    // must already lie inside the frame.
    const uint32_t x0 = static_cast<uint32_t>(r.left()) & 0x3FF, x1 = static_cast<uint32_t>(r.right()) & 0x3FF;
    const uint32_t y0 = static_cast<uint32_t>(r.top()) & 0x3FF, y1 = static_cast<uint32_t>(r.bottom()) & 0x3FF;
    const uint32_t group = 1;
    // Colour group (2 bits), x start (10), 2 reserved, x end (10): 24 bits; the same with
    // the auto action (0) for y.
    const uint32_t xs = group << 22 | x0 << 12 | x1;
    const uint32_t ys = y0 << 12 | y1;
    // High byte first. For x from 100 to 199, xs is 0x4640C7 and the bytes are 46 40 C7.
    at[0] = static_cast<uint8_t>(xs >> 16);
    at[1] = static_cast<uint8_t>(xs >> 8);
    at[2] = static_cast<uint8_t>(xs);
    at[3] = static_cast<uint8_t>(ys >> 16);
    at[4] = static_cast<uint8_t>(ys >> 8);
    at[5] = static_cast<uint8_t>(ys);
    at[6] = static_cast<uint8_t>(next.up & 0x3F);
    at[7] = static_cast<uint8_t>(next.down & 0x3F);
    at[8] = static_cast<uint8_t>(next.left & 0x3F);
    at[9] = static_cast<uint8_t>(next.right & 0x3F);
    // The command fills the entry from byte 10 on, so it must be 8 bytes long to end exactly where
    // the next button's entry starts.
    std::memcpy(at + 10, command.data(), command.size());
}

bool WriteMenuHighlight(const QString& path, const std::vector<MenuButtonSpec>& buttons, bool wide, QString* error)
{
    const auto fail = [&](const QString& text) {
        if (error)
            *error = text;
        return false;
    };
    // Checked before the file is opened, so a refusal leaves it unchanged. The limit also keeps
    // the button entries inside the area cleared in the second pass.
    if (static_cast<int>(buttons.size()) > kMaxMenuButtons)
        return fail(QStringLiteral("It has %1 buttons; a menu page takes at most %2.")
                        .arg(buttons.size())
                        .arg(kMaxMenuButtons));
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite))
        return fail(FileError(file, "opened"));

    // First pass: where the navigation packs are and the times the menu spans.
    std::vector<qint64> navs;
    uint32_t start = 0, end = 0;
    uint8_t pack[kPackSize];
    for (qint64 at = 0;; at += kPackSize) {
        const qint64 got = file.read(reinterpret_cast<char*>(pack), kPackSize);
        if (got < 0)
            return fail(FileError(file, "read"));
        // A short read is taken as the end of the file; an incomplete last pack is ignored.
        if (got < kPackSize)
            break;
        if (!IsNavPack(pack))
            continue;
        if (navs.empty())
            start = Get32(pack + kPciVobuStartPtm);
        // Overwritten at each navigation pack, so the last one's end time remains.
        end = Get32(pack + kPciVobuEndPtm);
        navs.push_back(at);
    }
    if (navs.empty())
        return fail(QStringLiteral("Its video holds no navigation pack."));

    std::vector<QRect> rects;
    rects.reserve(buttons.size());
    for (const MenuButtonSpec& b : buttons)
        rects.push_back(b.rect);
    const std::vector<MenuNeighbours> next = ComputeMenuNeighbours(rects);

    // Second pass: the same information in every pack.
    for (size_t k = 0; k < navs.size(); ++k) {
        if (!file.seek(navs[k]) || file.read(reinterpret_cast<char*>(pack), kPackSize) != kPackSize)
            return fail(FileError(file, "read"));
        uint8_t* h = pack + kHighlightStatus;
        // Clears bytes 141 to 834, the status through the last of 36 entries, so no old entry
        // survives. With no buttons the zeros stay and the pack announces no highlight.
        std::memset(h, 0, static_cast<size_t>(kButtons + kMaxMenuButtons * kButtonBytes - kHighlightStatus));
        if (!buttons.empty()) {
            // Only the first pack declares the highlight new; the later ones repeat the same data
            // marked as unchanged.
            Put16(pack + kHighlightStatus, k == 0 ? kHighlightNew : kHighlightSame);
            Put32(pack + kHighlightStart, start);
            Put32(pack + kHighlightEnd, end);
            Put32(pack + kButtonSelectEnd, end);
            // One button group, shown as the video is: 4:3, or 16:9 for wide menus.
            Put16(pack + kButtonMode, static_cast<uint16_t>(1u << 12 | (wide ? 1u : 0u) << 8));
            pack[kButtonOffset] = 0;
            pack[kButtonCount] = static_cast<uint8_t>(buttons.size());
            pack[kNumberedButtons] = static_cast<uint8_t>(buttons.size());
            pack[kForcedSelect] = 0;
            pack[kForcedAction] = 0;
            for (int g = 0; g < 3; ++g) {
                // Each group takes 8 bytes, select word then action word, so the three end at byte
                // 186, right before the buttons. PutMenuButton uses group 1 only, but all three
                // get the same colours.
                Put32(pack + kColourTable + 8 * g, MenuButtonColourWord(false));
                Put32(pack + kColourTable + 8 * g + 4, MenuButtonColourWord(true));
            }
            for (size_t b = 0; b < buttons.size(); ++b)
                PutMenuButton(pack + kButtons + kButtonBytes * static_cast<int>(b), buttons[b].rect, next[b],
                              buttons[b].command);
        }
        // Reading moved the position past the pack, so seek back before writing. A failure here
        // can leave earlier packs already rewritten; MakeMenuMpeg then deletes the file.
        if (!file.seek(navs[k]) || file.write(reinterpret_cast<const char*>(pack), kPackSize) != kPackSize)
            return fail(FileError(file, "written"));
    }
    if (!file.flush())
        return fail(FileError(file, "written"));
    file.close();
    // Closing can fail as well, so the error state is looked at once more afterwards.
    if (file.error() != QFileDevice::NoError)
        return fail(FileError(file, "written"));
    return true;
}

} // namespace dvd
