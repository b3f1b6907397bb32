#include "output/dvd/MenuVob.h"

#include "output/dvd/MenuHighlight.h"

#include "core/MenuItemDraw.h"
#include "core/MusicFile.h"
#include "core/ProjMenu.h"
#include "media/AnyDecoder.h"
#include "media/AudioConvert.h"
#include "media/AudioDecoders.h"
#include "output/EncodeEngine.h"
#include "output/McMpgEngine.h"
#include "util/Progress.h"

#include <QFile>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <exception>

namespace dvd {

namespace {

constexpr int kDesignWidth = 800;
constexpr int kDesignHeight = 600;
constexpr double kSilentSeconds = 1.0;
constexpr int kDiscRate = 48000;
// Width of the frame a selected button shows, as the menu preview draws it.
constexpr int kFrameLines = 3;

} // namespace

uint32_t ToYCrCb(uint32_t colorref)
{
    const double r = colorref & 0xFF, g = (colorref >> 8) & 0xFF, b = (colorref >> 16) & 0xFF;
    const auto clamp = [](double v) { return static_cast<uint32_t>(std::clamp(std::lround(v), 16L, 240L)); };
    const uint32_t y = std::min<uint32_t>(clamp(16.0 + (65.481 * r + 128.553 * g + 24.966 * b) / 255.0), 235);
    const uint32_t cb = clamp(128.0 + (-37.797 * r - 74.203 * g + 112.0 * b) / 255.0);
    const uint32_t cr = clamp(128.0 + (112.0 * r - 93.786 * g - 18.214 * b) / 255.0);
    return y << 16 | cr << 8 | cb;
}

namespace {

// The picture file stretched over the frame; false when it cannot be decoded.
bool DrawBackground(QPainter& painter, const QString& path, const QSize& size)
{
    try {
        PLAnyDecoder decoder;
        decoder.SetRequestedSize(size.width(), size.height());
        if (!decoder.OpenFile2(path))
            return false;
        int stride = 0;
        const uint8_t* pixels = decoder.GetFrameAtTime(0.0, &stride);
        const int width = decoder.GetWidth(), height = decoder.GetHeight();
        if (!pixels || width <= 0 || height <= 0)
            return false;
        // The lowest-addressed row comes first; a negative stride means bottom-up.
        const QImage view(pixels, width, height, std::abs(stride),
                          decoder.HasAlpha() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
        const QImage picture = stride < 0 ? view.mirrored(false, true) : view;
        painter.drawImage(QRect(QPoint(0, 0), size),
                          picture.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// A rectangle on whole field pairs: top on an even line, an even number of lines, inside
// the frame. One wholly outside becomes the smallest button at the nearest corner, so that
// the buttons keep their numbers.
QRect OnFieldPairs(const QRect& wanted, const QSize& frame)
{
    const QRect r = wanted.intersected(QRect(QPoint(0, 0), frame));
    if (r.isEmpty()) {
        const int x = std::clamp(wanted.left(), 0, frame.width() - 2);
        const int y = std::clamp(wanted.top(), 0, frame.height() - 2) & ~1;
        return QRect(x, y, 2, 2);
    }
    const int top = r.top() & ~1;
    const int lines = std::min((r.bottom() - top + 2) & ~1, frame.height() - top);
    return QRect(r.left(), top, r.width(), lines);
}

// The still frame, the same picture every time.
class CMenuFrameSrc : public IVideoSrc {
public:
    CMenuFrameSrc(const QImage& frame, double fps, int count)
        : m_frame(frame.convertToFormat(QImage::Format_RGB32)), m_fps(fps), m_count(count)
    {
    }
    double GetFrameRate() override { return m_fps; }
    void GetSize(int* width, int* height) override
    {
        *width = m_frame.width();
        *height = m_frame.height();
    }
    int GetBitsPerPixel() override { return 32; }
    int GetFrameCount() override { return m_count; }
    const uint8_t* GetFrame(int frame, int* stride) override
    {
        if (frame < 0 || frame >= m_count)
            return nullptr;
        *stride = static_cast<int>(m_frame.bytesPerLine());
        return m_frame.constBits();
    }

private:
    QImage m_frame;
    double m_fps;
    int m_count;
};

// The highlight as the one sub-picture of the menu, shown from the start and never taken
// down: colour index k becomes the k-th reference colour the sub-picture stage quantises to.
class CMenuHighlightSrc : public ISubpicSrc {
public:
    explicit CMenuHighlightSrc(const QImage& highlight) : m_width(highlight.width()), m_height(highlight.height())
    {
        static constexpr uint32_t kReference[4] = {0xFFFFFF, 0x000000, 0xFF0000, 0x0000FF}; // 0xRRGGBB
        m_pixels.resize(static_cast<size_t>(m_width) * m_height);
        for (int y = 0; y < m_height; ++y) {
            const uchar* in = highlight.constScanLine(y);
            uint32_t* out = m_pixels.data() + static_cast<size_t>(m_height - 1 - y) * m_width; // bottom-up
            for (int x = 0; x < m_width; ++x)
                out[x] = kReference[in[x] & 3];
        }
    }
    int GetCount() override { return 1; }
    const uint8_t* GetSubpic(int index, int* width, int* height, int* extra, double* start, double* end) override
    {
        if (index != 0)
            return nullptr;
        *width = m_width;
        *height = m_height;
        if (extra)
            *extra = 0;
        if (start)
            *start = -1.0;
        if (end)
            *end = -1.0;
        return reinterpret_cast<const uint8_t*>(m_pixels.data());
    }

private:
    int m_width, m_height;
    std::vector<uint32_t> m_pixels; // B, G, R, 0 in memory
};

// The end of a sentence that gives a reason when there is one.
QString Reason(const QString& why)
{
    return why.isEmpty() ? QStringLiteral(".") : QStringLiteral(": ") + why;
}

// Passes progress on within a part of the whole range.
class CPartProgress : public IProgress {
public:
    CPartProgress(IProgress* outer, int from, int to) : m_outer(outer), m_from(from), m_to(to) {}
    int Progress(int percent) override
    {
        const int p = std::clamp(percent, 0, 100);
        return m_outer ? m_outer->Progress(m_from + p * (m_to - m_from) / 100) : 1;
    }
    void SetStatusText(const char* text) override
    {
        if (m_outer)
            m_outer->SetStatusText(text);
    }

private:
    IProgress* m_outer;
    int m_from, m_to;
};

} // namespace

std::array<uint32_t, 16> MenuPalette(uint32_t selectColour, uint32_t actionColour)
{
    std::array<uint32_t, 16> palette;
    palette.fill(ToYCrCb(0x000000));
    palette[kMenuBackgroundIndex] = ToYCrCb(0x000000);
    palette[kMenuButtonIndex] = ToYCrCb(0xFFFFFF);
    palette[kMenuSelectIndex] = ToYCrCb(selectColour);
    palette[kMenuActionIndex] = ToYCrCb(actionColour);
    return palette;
}

MenuVobInput RenderMenuPage(const CProjMenuPage& page, const std::vector<CMenuNavigation::Button>& buttons,
                            const std::vector<Command>& commands, const StreamAttributes& attributes,
                            uint32_t selectColour, uint32_t actionColour)
{
    MenuVobInput in;
    in.attributes = attributes;
    in.selectColour = selectColour;
    in.actionColour = actionColour;
    const QSize size(attributes.width, attributes.height);
    const double sx = double(size.width()) / kDesignWidth, sy = double(size.height()) / kDesignHeight;

    in.frame = QImage(size, QImage::Format_RGB32);
    in.frame.fill(Qt::black);
    {
        QPainter painter(&in.frame);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        if (!page.GetBackground().isEmpty() && !DrawBackground(painter, page.GetBackground(), size))
            in.unreadFiles << page.GetBackground();
        // As the preview draws the page: every item that is not hidden, in the page's order.
        for (const auto& item : page.GetItems()) {
            if (item->IsHidden())
                continue;
            if (!item->IsPictureCurrent(sx, sy))
                item->LoadPicture(sx, sy);
            item->Draw(painter, sx, sy, 1);
        }
    }

    in.highlight = QImage(size, QImage::Format_Indexed8);
    in.highlight.setColorTable({qRgba(0, 0, 0, 0), qRgb(255, 255, 255), qRgb(255, 0, 0), qRgb(0, 0, 255)});
    in.highlight.fill(kMenuBackgroundIndex);
    const QRect frameRect(QPoint(0, 0), size);
    const auto fill = [&](const QRect& r) {
        const QRect c = r.intersected(frameRect);
        for (int y = c.top(); y <= c.bottom() && !c.isEmpty(); ++y)
            std::fill_n(in.highlight.scanLine(y) + c.left(), c.width(), uchar(kMenuButtonIndex));
    };
    for (size_t i = 0; i < buttons.size(); ++i) {
        const CMenuNavigation::Button& b = buttons[i];
        QRect box;
        if (b.item) {
            const MenuItemGeometry g = ComputeMenuItemGeometry(*b.item, sx, sy);
            box = g.picture;
        }
        if (box.isEmpty()) {
            // No shape of its own: its rectangle, filled.
            const MenuRect& r = b.rect;
            box = QRect(QPoint(ScaleMenuDraw(r.left, sx), ScaleMenuDraw(r.top, sy)),
                        QPoint(ScaleMenuDraw(r.right, sx) - 1, ScaleMenuDraw(r.bottom, sy) - 1));
            fill(box);
        } else {
            // The frame the preview draws round a selected button.
            QRect f = box;
            for (int k = 0; k < kFrameLines && f.width() > 0 && f.height() > 0; ++k) {
                fill(QRect(f.left(), f.top(), f.width(), 1));
                fill(QRect(f.left(), f.bottom(), f.width(), 1));
                fill(QRect(f.left(), f.top(), 1, f.height()));
                fill(QRect(f.right(), f.top(), 1, f.height()));
                f.adjust(1, 1, -1, -1);
            }
        }
        MenuButtonSpec spec;
        // The rectangle names its last column and row; it reaches one past the shape
        // (clear pixels, unless another button touches it), so that a player that takes
        // its end for the first pixel outside still lights the whole shape.
        spec.rect = OnFieldPairs(box.adjusted(0, 0, 1, 1), size);
        spec.command = i < commands.size() ? commands[i] : Command{};
        in.buttons.push_back(spec);
    }

    const CMusicFile& music = page.GetMusic();
    if (!music.IsEmpty()) {
        in.musicPath = music.GetPath();
        double start = 0, length = 0;
        music.GetTrim(&start, &length);
        in.musicStart = start;
        in.musicSeconds = music.GetLength();
        in.musicFadeIn = music.GetFade(true);
        in.musicFadeOut = music.GetFade(false);
    }
    return in;
}

bool MakeMenuMpeg(const MenuVobInput& in, const QString& path, IProgress* progress, QString* error)
{
    const auto fail = [&](const QString& text) {
        if (error)
            *error = text;
        return false;
    };
    if (error)
        error->clear();
    const StreamAttributes& a = in.attributes;
    const QSize size(a.width, a.height);
    // The DVD encoder makes full-size pictures only.
    if (size != QSize(720, a.pal ? 576 : 480))
        return fail(QStringLiteral("A menu is 720 x %1, not %2 x %3.")
                        .arg(a.pal ? 576 : 480)
                        .arg(a.width)
                        .arg(a.height));
    if (in.frame.size() != size || in.highlight.size() != size || in.highlight.format() != QImage::Format_Indexed8)
        return fail(QStringLiteral("Its pictures are not of the video's size."));
    if (static_cast<int>(in.buttons.size()) > kMaxMenuButtons)
        return fail(QStringLiteral("It has %1 buttons; a menu page takes at most %2.")
                        .arg(in.buttons.size())
                        .arg(kMaxMenuButtons));

    // The sound: the music in the disc's format, or silence.
    std::unique_ptr<CMusicFile> music;
    std::unique_ptr<CAudioConvert> converted;
    std::unique_ptr<CAudioSilence> silence;
    IAudioSrc* audio = nullptr;
    double seconds = kSilentSeconds;
    if (!in.musicPath.isEmpty()) {
        music = std::make_unique<CMusicFile>();
        music->SetPath(in.musicPath, true);
        if (!music->IsValid() || !QFile::exists(in.musicPath)) {
            const QString why = music->GetErrorText();
            return fail(QStringLiteral("The menu music %1 could not be read%2").arg(in.musicPath, Reason(why)));
        }
        music->SetTrim(in.musicStart, in.musicSeconds > 0 ? in.musicSeconds : 0.0);
        music->SetFade(true, in.musicFadeIn);
        music->SetFade(false, in.musicFadeOut);
        seconds = music->GetLength();
        converted = std::make_unique<CAudioConvert>(kDiscRate, 2, 16);
        converted->SetSource(&music->GetAudioSrc());
        if (!converted->Open() || seconds <= 0)
            return fail(QStringLiteral("The menu music %1 could not be read.").arg(in.musicPath));
        audio = converted.get();
    } else {
        silence = std::make_unique<CAudioSilence>(static_cast<int64_t>(kSilentSeconds * kDiscRate));
        silence->SetFormat(kDiscRate, 2, 16);
        silence->Open();
        audio = silence.get();
    }

    // The frame repeats for the whole menu rather than standing as one still picture: a
    // still would make the menu one VOBU whose video ends after a frame, while repeated
    // pictures give a VOBU, and so highlight information, every half second. Pictures
    // that do not change cost the encoder little.
    const double fps = a.pal ? 25.0 : 30000.0 / 1001.0;
    const int frames = std::max(2, static_cast<int>(std::ceil(seconds * fps - 1e-6)));
    CMenuFrameSrc video(in.frame, fps, frames);
    CMenuHighlightSrc highlight(in.highlight);

    CMcMpgEngine engine;
    engine.SetFormat(CMpgEncodeEngine::kOutDvd, a.pal ? CMpgEncodeEngine::kPal : CMpgEncodeEngine::kNtsc,
                     a.wide ? 1 : 0);
    engine.SetAudioKind(a.lpcm ? CMpgEncodeEngine::kAudioLpcm : CMpgEncodeEngine::kAudioMpeg);
    engine.SetAudioRate(kDiscRate);
    engine.SetSubpicColours(0); // hidden until the highlight information lights a button

    CPartProgress encodeProgress(progress, 0, 95);
    const QByteArray native = QFile::encodeName(path);
    const int result = engine.Encode(&video, audio, &highlight, native.constData(), &encodeProgress);
    if (audio)
        audio->Close();
    if (result != kEncodeDone) {
        QFile::remove(path);
        if (result == kEncodeCancelled)
            return false;
        const QString why = QString::fromUtf8(engine.GetErrorText());
        return fail(QStringLiteral("It could not be encoded%1").arg(Reason(why)));
    }
    QString why;
    if (!WriteMenuHighlight(path, in.buttons, a.wide, &why)) {
        QFile::remove(path);
        return fail(why);
    }
    if (progress && progress->Progress(100) == 0) {
        QFile::remove(path);
        return false;
    }
    return true;
}

} // namespace dvd
