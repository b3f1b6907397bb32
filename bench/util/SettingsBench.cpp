// Settings reads from profiles of many keys, as start-up makes them: about sixty typed reads.
// A profile of 100,000 keys (3.4 MB) is parsed once, not at every read; the kind of
// profile of 400,000 keys (9 MB, far beyond what the program writes) is not read at all.
// Figures: time of the sixty reads, and the peak resident memory they added.
#include "platform/SettingsStore.h"
#include "util/Settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include <malloc.h>

namespace {

long StatusKiB(const char* field)
{
    std::ifstream status("/proc/self/status");
    const std::string prefix = std::string(field) + ':';
    for (std::string line; std::getline(status, line);)
        if (line.compare(0, prefix.size(), prefix) == 0)
            return std::strtol(line.c_str() + prefix.size(), nullptr, 10);
    return -1;
}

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
    malloc_trim(0);
    std::ofstream("/proc/self/clear_refs") << "5";
    const long before = StatusKiB("VmRSS");
    for (auto _ : state)
        for (int i = 0; i < 60; ++i)
            benchmark::DoNotOptimize(GetSettingInt(i % 2 ? QStringLiteral("PicDelay") : QStringLiteral("Missing"), 2));
    state.counters["profile_KB"] = double(QFileInfo(platform::SettingsStore::ProfilePath()).size()) / 1024.0;
    state.counters["peak_MB"] = double(StatusKiB("VmHWM") - before) / 1024.0;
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
