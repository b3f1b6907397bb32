// DVD subtitle drawing benchmark: one slide's subtitle ("Harbour at dawn", 28 points, bold,
// PAL 4:3, TV-safe 90) drawn as the disc's sub-picture with outline widths from none to the
// int range's end, the way a project file may hold them. Reports the time of one drawing
// (its outline and the sub-picture coder's check included) per width.
//
// Measured (16 cores, shared with other builds; Release, one core): outline 0 7.1 ms, widths
// 2, 40, 4000, 100000 and INT_MAX 13.0-14.1 ms each. With the outline stamped round every
// edge pixel of the letters, as before, a disc of three slides whose first subtitle had
// width 4000 took 109 s and 610 MB (2.8 s and 104 MB at width 2); width 100000 ran out of
// memory.
#include "bench/support/BenchAlbum.h"

#include "core/StyledString.h"
#include "output/dvd/TitleSubtitles.h"

#include <benchmark/benchmark.h>

#include <climits>

namespace {

void BM_SubtitleOutline(benchmark::State& state)
{
    CStyledString subtitle;
    subtitle.SetText(QStringLiteral("Harbour at dawn"));
    subtitle.SetFace(QStringLiteral("DejaVu Sans"));
    subtitle.SetSize(28);
    subtitle.SetStyle(SsBold | SsCenter | SsBottom);
    subtitle.SetOutlineWidth(static_cast<int>(state.range(0)));
    dvd::StreamAttributes pal;
    pal.pal = true;
    pal.height = 576;
    for (auto _ : state)
        benchmark::DoNotOptimize(dvd::CTitleSubtitles::Draw(subtitle, pal, 90));
}
BENCHMARK(BM_SubtitleOutline)->Arg(0)->Arg(2)->Arg(40)->Arg(4000)->Arg(100000)->Arg(INT_MAX)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return benchalbum::RunBenchmarks(argc, argv);
}
