// Menu MPEG benchmark: one DVD menu page (a still frame with three buttons) made into its
// menu MPEG through the internal pipeline, for menus of 1 s (no music: the short still)
// and of 30 s and 120 s (a page with music of that length), PAL. Reports the menu's
// seconds made per second of work ("x_realtime") and the frames encoded per second.
#include "output/McMpgEngine.h"
#include "output/dvd/MenuVob.h"

#include <QFile>
#include <QGuiApplication>
#include <QPainter>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

// Builds the whole wave file in memory and writes it in one go: a 44-byte header, then 16-bit
// stereo samples at 4 bytes a frame. One second is 48000 frames, so 192000 bytes after the header.
void WriteTone(const QString& path, double seconds)
{
    const int rate = 48000;
    const auto frames = static_cast<uint64_t>(seconds * rate);
    QByteArray bytes(44, '\0');
    MakeWaveHeader(reinterpret_cast<uint8_t*>(bytes.data()), 2, 16, rate, frames);
    bytes.reserve(static_cast<qsizetype>(44 + frames * 4));
    for (uint64_t i = 0; i < frames; ++i) {
        // The peak of 9000 stays well inside the int16_t range, so the cast cannot overflow. Both
        // channels get the same value, low byte first as WAVE data needs.
        const auto v = static_cast<int16_t>(9000 * std::sin(2 * M_PI * 330.0 * double(i) / rate));
        for (int c = 0; c < 2; ++c) {
            bytes.append(static_cast<char>(v & 0xFF));
            bytes.append(static_cast<char>((v >> 8) & 0xFF));
        }
    }
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(bytes);
}

dvd::MenuVobInput MenuInput()
{
    dvd::MenuVobInput in;
    in.frame = QImage(720, 576, QImage::Format_RGB32);
    QPainter p(&in.frame);
    QLinearGradient g(0, 0, 720, 576);
    g.setColorAt(0, QColor(20, 40, 120));
    g.setColorAt(1, QColor(200, 160, 40));
    // The gradient covers the whole frame, which also sets every pixel of an image that QImage
    // leaves uninitialised.
    p.fillRect(in.frame.rect(), g);
    in.highlight = QImage(720, 576, QImage::Format_Indexed8);
    // Index 0 is transparent and index 1 opaque white, so the picture starts clear and only the
    // button borders set below show.
    in.highlight.setColorTable({qRgba(0, 0, 0, 0), qRgb(255, 255, 255)});
    in.highlight.fill(0);
    for (int b = 0; b < 3; ++b) {
        // The buttons start at x = 100, 300 and 500 and are 160 wide, so the last ends at 659 of
        // 720. QRect's bottom() is the last row inside (319), so y > 316 marks exactly three
        // border rows.
        const QRect r(100 + 200 * b, 200, 160, 120);
        p.fillRect(r, QColor(180, 30, 30));
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                if (y < r.top() + 3 || y > r.bottom() - 3 || x < r.left() + 3 || x > r.right() - 3)
                    in.highlight.scanLine(y)[x] = 1;
        in.buttons.push_back({r, dvd::Command{}});
    }
    return in;
}

void BM_MenuMpeg(benchmark::State& state)
{
    const int seconds = static_cast<int>(state.range(0));
    QTemporaryDir dir;
    dvd::MenuVobInput in = MenuInput();
    // At 1 s the music path stays unset, which selects the short still. The tone is written before
    // the timed loop and so is not measured.
    if (seconds > 1) {
        in.musicPath = dir.filePath(QStringLiteral("music.wav"));
        WriteTone(in.musicPath, seconds);
    }
    const QString path = dir.filePath(QStringLiteral("menu.mpg"));
    for (auto _ : state) {
        QString error;
        if (!dvd::MakeMenuMpeg(in, path, nullptr, &error)) {
            state.SkipWithError(error.toStdString().c_str());
            break;
        }
    }
    // Ten passes over the 30 s menu in 5 s of wall time give 300 / 5 = 60 for x_realtime and 25
    // times that, 1500, for fps.
    const double menuSeconds = seconds > 1 ? seconds : 1.0;
    state.counters["x_realtime"] =
        benchmark::Counter(menuSeconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["fps"] =
        benchmark::Counter(menuSeconds * 25.0 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MenuMpeg)->Arg(1)->Arg(30)->Arg(120)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    // Qt picks its platform plugin while the application object is constructed, so this must be
    // set first; the run then needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
