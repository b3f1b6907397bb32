// Settings reads from profiles of many keys, as start-up makes them: about sixty typed reads.
// A profile of 100,000 keys (2.2 MB) is parsed once, not at every read; a profile of 400,000
// keys (9 MB, far beyond what the program writes) is not read at all.
// Figures: time of the sixty reads, and the peak resident memory they added.
#include "bench/support/BenchPeakFromNow.h"
#include "platform/SettingsStore.h"
#include "util/Settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <cstdlib>

namespace {

void WriteProfile(int keys)
{
    const QString path = platform::SettingsStore::ProfilePath();
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return;
    file.write("[Settings]\nPicDelay=5\nEffDelay=3\n");
    for (int i = 0; i < keys; ++i)
        file.write("Key" + QByteArray::number(i) + "=" + QByteArray(12, 'v') + "\n");
}

void BM_StartupReads(benchmark::State& state)
{
    WriteProfile(int(state.range(0)));
    const double before = benchmemory::StartPeakFromNow();
    for (auto _ : state)
        for (int i = 0; i < 60; ++i)
            benchmark::DoNotOptimize(GetSettingInt(i % 2 ? QStringLiteral("PicDelay") : QStringLiteral("Missing"), 2));
    state.counters["profile_KB"] = double(QFileInfo(platform::SettingsStore::ProfilePath()).size()) / 1024.0;
    state.counters["peak_MB"] = benchmemory::PeakMegabytes() - before;
}
BENCHMARK(BM_StartupReads)->Arg(100)->Arg(100000)->Arg(400000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir home;
    setenv("XDG_CONFIG_HOME", QFile::encodeName(home.path()).constData(), 1);
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
