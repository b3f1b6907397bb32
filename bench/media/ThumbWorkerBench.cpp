// The thumbnail worker with a cold cache over two sets of 100 photo-like JPEGs (one size; a
// mixed album), against `djpeg -scale 1/8` run 16 at a time on the same files in the same run.
// Reports both times, their ratio, the cores each kept busy and the worker's peak memory (the
// process's resident high-water mark above what it held before the run).
#include "bench/media/PhotoSets.h"
#include "bench/support/BenchPeakFromNow.h"
#include "media/ThumbCache.h"
#include "media/ThumbMgr.h"
#include "platform/PostMessage.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <chrono>
#include <string>

extern char** environ;

namespace {

constexpr int kReferenceProcesses = 16;

double Now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double CpuSeconds(int who)
{
    rusage usage{};
    getrusage(who, &usage);
    auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

struct Run {
    double seconds = 0;
    double cores = 0;
    double peakMb = 0;
    bool ok = true;
};

// djpeg on every file, at most kReferenceProcesses at once.
Run RunReference(const std::vector<QString>& paths)
{
    Run run;
    const double cpu0 = CpuSeconds(RUSAGE_CHILDREN), start = Now();
    int running = 0;
    auto reap = [&] {
        int status = 0;
        if (wait(&status) > 0) {
            --running;
            if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
                run.ok = false;
        }
    };
    for (const QString& path : paths) {
        if (running == kReferenceProcesses)
            reap();
        const std::string file = path.toStdString();
        const char* argv[] = {"djpeg", "-scale", "1/8", "-outfile", "/dev/null", file.c_str(), nullptr};
        pid_t pid = 0;
        if (posix_spawnp(&pid, "djpeg", nullptr, nullptr, const_cast<char* const*>(argv), environ) != 0) {
            run.ok = false;
            break;
        }
        ++running;
    }
    while (running > 0)
        reap();
    run.seconds = Now() - start;
    run.cores = (CpuSeconds(RUSAGE_CHILDREN) - cpu0) / run.seconds;
    return run;
}

// The worker with a fresh cache: from the start until the owner has the last thumbnail.
Run RunWorker(const std::vector<QString>& paths)
{
    Run run;
    CExtThumbMgr::PathMap items;
    for (std::size_t i = 0; i < paths.size(); ++i)
        items[std::uint32_t(i)] = paths[i];
    CExtThumbCache cache(2000, 96, 96);
    std::size_t received = 0;
    QEventLoop loop;
    platform::MessageSink owner([&](const platform::MessageEvent& m) {
        if (m.Message() != kThumbReadyMessage)
            return;
        if (m.LParam() < 0)
            run.ok = false;
        if (++received == paths.size())
            loop.quit();
    });
    CExtThumbMgr mgr(&cache);
    const double before = benchmemory::StartPeakFromNow(); // what earlier runs left in the heap is not counted
    const double cpu0 = CpuSeconds(RUSAGE_SELF), start = Now();
    mgr.StartPaths(&owner, -1, items);
    if (received < paths.size())
        loop.exec();
    run.seconds = Now() - start;
    run.cores = (CpuSeconds(RUSAGE_SELF) - cpu0) / run.seconds;
    run.peakMb = benchmemory::PeakMegabytes() - before;
    mgr.Stop();
    return run;
}

void BM_ThumbnailsAgainstDjpeg(benchmark::State& state)
{
    const photoset::PhotoSet& set = state.range(0) == 0 ? photoset::UniformSet() : photoset::MixedSet();
    state.SetLabel(state.range(0) == 0 ? "4000x3000, half progressive" : "mixed album");
    RunReference(set.paths); // both sides read the files from the page cache
    Run worker, reference;
    double peak = 0;
    for (auto _ : state) {
        const Run r = RunReference(set.paths);
        const Run w = RunWorker(set.paths);
        if (!r.ok || !w.ok) {
            state.SkipWithError(!r.ok ? "djpeg failed (is libjpeg-turbo-progs installed?)" : "a thumbnail failed");
            return;
        }
        reference.seconds += r.seconds;
        reference.cores += r.cores;
        worker.seconds += w.seconds;
        worker.cores += w.cores;
        peak = std::max(peak, w.peakMb);
    }
    const double n = double(state.iterations());
    state.counters["worker_s"] = worker.seconds / n;
    state.counters["djpeg_s"] = reference.seconds / n;
    state.counters["ratio"] = worker.seconds / reference.seconds;
    state.counters["worker_cores"] = worker.cores / n;
    state.counters["djpeg_cores"] = reference.cores / n;
    state.counters["peak_MB"] = peak;
    state.counters["set_MB"] = double(set.bytes) / 1e6;
}
BENCHMARK(BM_ThumbnailsAgainstDjpeg)->Arg(0)->Arg(1)->Unit(benchmark::kSecond)->Iterations(3)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
