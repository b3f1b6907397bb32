// Frame-rate costs of the image primitives at PAL frame size (720 x 576).
#include "media/ClipAnimator.h"
#include "media/Vexa.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace {

constexpr int kW = 720;
constexpr int kH = 576;

// Owns a 32-bit test picture. step must stay declared before pixels: members initialise in
// declaration order, so step(0) runs first and the allocation then writes the real row length
// through &step.
struct Frame {
    int w, h, step;
    CVexaBlock pixels;
    Frame(int width, int height, std::uint8_t seed)
        : w(width)
        , h(height)
        , step(0)
        , pixels(CVexa::ippiMalloc_8u_C4(width, height, &step))
    {
        // Premultiplied content with varying alpha.
        for (int y = 0; y < h; ++y) {
            // Rows are step bytes apart, which may be more than w * 4, so each row start is
            // computed afresh.
            Ipp8u* p = pixels.get() + static_cast<std::ptrdiff_t>(y) * step;
            for (int x = 0; x < w; ++x, p += 4) {
                // Alpha wraps at 256: x=200, y=100, seed=0 gives 300 & 0xFF = 44, with colours 22,
                // 14 and 11. No colour exceeds its alpha, as premultiplied pixels require.
                const Ipp8u a = static_cast<Ipp8u>((x + y + seed) & 0xFF);
                p[0] = static_cast<Ipp8u>(a / 2);
                p[1] = static_cast<Ipp8u>(a / 3);
                p[2] = static_cast<Ipp8u>(a / 4);
                p[3] = a;
            }
        }
    }
};

// Frames per second; the time columns give the milliseconds per frame.
void ReportPerFrame(benchmark::State& state)
{
    // One iteration draws one frame, so items per second are frames per second. Call it after the
    // loop, when the iteration count is final.
    state.SetItemsProcessed(state.iterations());
}

void BM_AlphaCompOver(benchmark::State& state)
{
    Frame a(kW, kH, 0), b(kW, kH, 77);
    for (auto _ : state) {
        // b is both background and destination, so each pass after the first composites over the
        // previous result.
        CVexa::ippiAlphaComp_8u_AC4R(a.pixels.get(), a.step, b.pixels.get(), b.step, b.pixels.get(), b.step,
                                     {kW, kH}, ippAlphaOverPremul);
        benchmark::ClobberMemory();
    }
    ReportPerFrame(state);
}
BENCHMARK(BM_AlphaCompOver)->Unit(benchmark::kMillisecond);

void BM_ResizeToFrame(benchmark::State& state)
{
    const int srcW = static_cast<int>(state.range(0)), srcH = static_cast<int>(state.range(1));
    const int interpolation = static_cast<int>(state.range(2));
    Frame src(srcW, srcH, 3), dst(kW, kH, 0);
    for (auto _ : state) {
        // The casts keep the factors from being integer divisions: 720 / 1024 would be 0 instead
        // of about 0.703. The axes scale independently, so 3000 x 2000 gets 0.24 and 0.288.
        CVexa::ippiResize_8u_C4R(src.pixels.get(), {srcW, srcH}, src.step, {0, 0, srcW, srcH}, dst.pixels.get(),
                                 dst.step, {kW, kH}, static_cast<double>(kW) / srcW,
                                 static_cast<double>(kH) / srcH, interpolation);
        benchmark::ClobberMemory();
    }
    ReportPerFrame(state);
}
BENCHMARK(BM_ResizeToFrame)
    ->Args({1024, 768, IPPI_INTER_LINEAR})
    ->Args({360, 288, IPPI_INTER_LINEAR})
    ->Args({3000, 2000, IPPI_INTER_SUPER})
    ->Unit(benchmark::kMillisecond);

// The warp of a pan-and-zoom slide: a 16:9 picture reduced for the frame, drawn at 100% (the
// frame's width) and 180%, centred.
void BM_WarpPanZoom(benchmark::State& state)
{
    Frame src(1296, 729, 5), dst(kW, kH, 0);
    // At 100%, s = 720 / 1296 = 0.556 and the picture is 405 rows high, with offsets 0 and 85.5.
    // At 180%, s is 1 and the offsets are -288 and -76.5, so the edges fall outside the frame.
    const double s = static_cast<double>(kW) / src.w * static_cast<double>(state.range(0)) / 100.0;
    const double coeffs[2][3] = {{s, 0, (kW - s * src.w) / 2}, {0, s, (kH - s * src.h) / 2}};
    for (auto _ : state) {
        CVexa::ippiWarpAffine_8u_C4R(src.pixels.get(), {src.w, src.h}, src.step, {0, 0, src.w, src.h},
                                     dst.pixels.get(), dst.step, {0, 0, kW, kH}, coeffs,
                                     IPPI_INTER_LINEAR | IPPI_SMOOTH_EDGE);
        benchmark::ClobberMemory();
    }
    ReportPerFrame(state);
}
BENCHMARK(BM_WarpPanZoom)->Arg(100)->Arg(180)->Unit(benchmark::kMillisecond);

void BM_ClipDrawRotated(benchmark::State& state)
{
    // src and clip are declared before the view and animator that point to them, so they are
    // destroyed after them.
    Frame src(1024, 768, 9);
    CBmpView view;
    view.Attach(src.pixels.get(), src.w, src.h, -src.step);
    CClipBuffer clip(kW, kH, true);
    CClipAnimator anim(&clip, 1.0);
    for (auto _ : state) {
        anim.Draw(view, 10, -5, 0.7, 0.7, 0.3, 200);
        benchmark::ClobberMemory();
    }
    ReportPerFrame(state);
}
BENCHMARK(BM_ClipDrawRotated)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
