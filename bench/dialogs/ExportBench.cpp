// Export from the wizard against the engine alone: 500 frames (20 s) of DVD PAL with
// sound, encoded by the MPEG engine set up as the wizard's format page sets it, once
// called directly and once through the video output wizard (encoder job on its worker,
// progress reports to the wizard's bar, the modal loop on the GUI thread). The wizard's
// share is the difference.
#include "controls/CtrlComboBox.h"
#include "dialogs/DlgRenderFmt.h"
#include "dialogs/DlgRenderVid.h"
#include "media/AudioSrc.h"
#include "media/VideoSrc.h"
#include "output/MpgEngine.h"
#include "util/Progress.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

// Feeds the encoder a synthetic picture and a synthetic tone and reports frames per second for two
// routes to the same kind of DVD file. One benchmark hands the sources straight to the engine's
// Encode, the other gives them to a wizard and starts the render from inside its modal loop. Both
// build fresh sources in each iteration, so every encode begins with the tone at position 0. This
// frame count sets the length of the video and of the tone, and the fps counters are computed from
// it.
constexpr int kFrames = 500;
constexpr int kWidth = 720;
constexpr int kHeight = 576;

// A moving gradient, cheap to make, so that the encoder's work dominates.
class GradientSource : public IVideoSrc {
public:
    int Open(const int*, double, double, unsigned, const PixelRect*) override { return 1; }
    double GetFrameRate() override { return 25.0; }
    void GetSize(int* w, int* h) override
    {
        *w = kWidth;
        *h = kHeight;
    }
    int GetBitsPerPixel() override { return 32; }
    int GetFrameCount() override { return kFrames; }
    // Frame n is computed from n alone, so frames can be asked for in any order. The returned
    // pointer leads into m_pixels, which the next call overwrites.
    const uint8_t* GetFrame(int n, int* stride) override
    {
        m_pixels.resize(static_cast<size_t>(kWidth) * kHeight * 4);
        for (int y = 0; y < kHeight; ++y) {
            uint8_t* row = m_pixels.data() + static_cast<size_t>(y) * kWidth * 4;
            for (int x = 0; x < kWidth; ++x) {
                // The casts wrap modulo 256: x = 300 in frame 10 gives 310, stored as 54. Because
                // n is added, neighbouring frames differ.
                row[x * 4 + 0] = static_cast<uint8_t>(x + n);
                row[x * 4 + 1] = static_cast<uint8_t>(y + 2 * n);
                row[x * 4 + 2] = static_cast<uint8_t>((x ^ y) + n);
                row[x * 4 + 3] = 255;
            }
        }
        *stride = kWidth * 4;
        return m_pixels.data();
    }

private:
    std::vector<uint8_t> m_pixels;
};

// A 440 Hz sine, the same in both channels, with positions counted in sample frames rather than
// bytes.
class ToneSource : public IAudioSrc {
public:
    ToneSource() : IAudioSrc(48000, 2, 16) {}
    int Open() override
    {
        m_pos = 0;
        return 1;
    }
    void Close() override {}
    // 48000 * 500 / 25 = 960000 sample frames, the same 20 s as the video.
    int64_t GetLength() override { return static_cast<int64_t>(GetRate()) * kFrames / 25; }
    int64_t Seek(int64_t offset, int) override { return m_pos = offset; }
    int64_t GetPosition() override { return m_pos; }
    uint8_t* Read(int* frames) override
    {
        // Shortens the last block: 2000 frames asked for at position 959000 give 1000. At the end
        // n is 0, so the caller gets a count of 0 and a null pointer.
        const int n = static_cast<int>(std::min<int64_t>(*frames, GetLength() - m_pos));
        *frames = std::max(n, 0);
        if (n <= 0)
            return nullptr;
        m_block.resize(static_cast<size_t>(n) * 2);
        for (int i = 0; i < n; ++i)
            m_block[2 * i] = m_block[2 * i + 1] =
                static_cast<int16_t>(6000 * std::sin(2 * M_PI * 440.0 * double(m_pos + i) / GetRate()));
        // Advances only after the block is filled, since the sine's phase is taken from m_pos + i;
        // this keeps the tone continuous from block to block.
        m_pos += n;
        return reinterpret_cast<uint8_t*>(m_block.data());
    }

private:
    int64_t m_pos = 0;
    std::vector<int16_t> m_block;
};

class CountingSink : public IProgress {
public:
    int Progress(int) override { return 1; }
};

void BM_EngineAlone(benchmark::State& state)
{
    QTemporaryDir dir;
    const std::string path = (dir.path() + QStringLiteral("/alone.mpg")).toStdString();
    for (auto _ : state) {
        GradientSource video;
        ToneSource audio;
        CMpgEngine engine;
        engine.SetFormat(CMpgEncodeEngine::kOutDvd, CMpgEncodeEngine::kPal, 0);
        engine.SetAudioKind(CMpgEncodeEngine::kAudioMpeg);
        engine.SetQuality(CMpgEncodeEngine::kMaxQuality);
        audio.Open();
        CountingSink sink;
        if (engine.Encode(&video, &audio, nullptr, path.c_str(), &sink) != kEncodeDone)
            state.SkipWithError("encode failed");
        audio.Close();
    }
    // kIsRate divides the total by the elapsed time: 3 iterations in 6 s give 1500 / 6 = 250.
    state.counters["fps"] = benchmark::Counter(double(kFrames) * state.iterations(), benchmark::Counter::kIsRate);
}

void BM_FromTheWizard(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/wizard.mpg");
    for (auto _ : state) {
        GradientSource video;
        ToneSource audio;
        CDlgRenderVid wizard(QStringLiteral("Make a Video"), nullptr, 0);
        wizard.SetVideoSource(&video);
        wizard.SetAudioSource(&audio);
        wizard.SetOutputPath(path);
        // exec() blocks this thread until the wizard closes, so the settings and the start are
        // queued to run once its event loop turns.
        QTimer::singleShot(0, &wizard, [&wizard] {
            auto* format = static_cast<CDlgRenderMpgAvi*>(wizard.GetOutputPage()->GetFormatPage());
            format->GetTvList()->setCurrentIndex(1);
            format->GetKindList()->setCurrentIndex(CDlgRenderMpgAvi::kDvd);
            wizard.StartRender();
        });
        if (wizard.exec() != CDlgWizard::kIdFinish)
            state.SkipWithError("the wizard did not finish");
    }
    state.counters["fps"] = benchmark::Counter(double(kFrames) * state.iterations(), benchmark::Counter::kIsRate);
}

} // namespace

// Wall time is measured because the wizard encodes on a worker, whose work the CPU time of this
// thread would miss.
BENCHMARK(BM_EngineAlone)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(5.0);
BENCHMARK(BM_FromTheWizard)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(5.0);

int main(int argc, char** argv)
{
    // The final 0 keeps a platform already set in the environment. QApplication reads the variable
    // when constructed, so this must come first.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Varnolt"));
    QApplication::setApplicationName(QStringLiteral("QuillaryBench"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
