// Runs a fuzz target over files and folders of inputs (the committed corpus), so that the
// corpus is replayed by every build, with or without libFuzzer.
//
// Where the build's figures mean what they say (optimised, no sanitizers: QUILLARY_REPLAY_BUDGET),
// each input is also held to a budget: what it adds to the process's peak memory, and the time
// it takes (wall and processor time both). An input over budget is run once more (first-use
// set-up and a busy machine aside) and fails when it is over again, with its name and figures.
//
//   <target>_replay [--figures] FILE-OR-FOLDER...
//     --figures  prints the figures of every input
// QUILLARY_REPLAY_BUDGET=0 in the environment turns the budget off.
#include "bench/support/BenchPeakFromNow.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#ifndef QUILLARY_REPLAY_BUDGET
#define QUILLARY_REPLAY_BUDGET 0
#endif

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

constexpr double kBudgetMegabytes = 256;
constexpr double kBudgetSeconds = 2.0;

struct Cost {
    double megabytes = 0;  // peak resident memory above what was resident before
    double seconds = 0;    // wall time
    double processor = 0;  // processor time of all threads
    // Time counts when both figures are over: a busy machine stretches the wall time of an
    // input that is not slow, and threads add processor time to one that is not.
    bool Over() const
    {
        return megabytes > kBudgetMegabytes || (seconds > kBudgetSeconds && processor > kBudgetSeconds);
    }
};

double ProcessorSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

Cost Measure(const std::vector<uint8_t>& bytes)
{
    const double before = benchmemory::StartPeakFromNow();
    const auto start = std::chrono::steady_clock::now();
    const double processor = ProcessorSeconds();
    LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
    Cost cost;
    cost.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    cost.processor = ProcessorSeconds() - processor;
    cost.megabytes = std::max(0.0, benchmemory::PeakMegabytes() - before);
    return cost;
}

struct Options {
    bool budget = QUILLARY_REPLAY_BUDGET != 0;
    bool figures = false;
};

void Print(const char* verdict, const std::filesystem::path& path, size_t size, const Cost& cost)
{
    std::printf("%s %s (%zu bytes): %.1f MB above the resident set, %.2f s (%.2f s of processor time)\n", verdict,
                path.c_str(), size, cost.megabytes, cost.seconds, cost.processor);
}

int RunFile(const std::filesystem::path& path, const Options& options)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "cannot read %s\n", path.c_str());
        return 1;
    }
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!options.budget) {
        LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
        return 0;
    }
    Cost cost = Measure(bytes);
    if (cost.Over())
        cost = Measure(bytes);
    if (cost.Over()) {
        Print("OVER BUDGET:", path, bytes.size(), cost);
        return 1;
    }
    if (options.figures)
        Print("", path, bytes.size(), cost);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    Options options;
    if (const char* env = std::getenv("QUILLARY_REPLAY_BUDGET"))
        options.budget = options.budget && std::strcmp(env, "0") != 0;
    std::vector<std::filesystem::path> inputs;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--figures") == 0)
            options.figures = true;
        else
            inputs.emplace_back(argv[i]);
    }
    int failures = 0, count = 0;
    for (const std::filesystem::path& arg : inputs) {
        if (std::filesystem::is_directory(arg)) {
            std::vector<std::filesystem::path> files;
            for (const auto& entry : std::filesystem::recursive_directory_iterator(arg))
                if (entry.is_regular_file())
                    files.push_back(entry.path());
            std::sort(files.begin(), files.end());
            for (const auto& file : files) {
                failures += RunFile(file, options);
                ++count;
            }
        } else {
            failures += RunFile(arg, options);
            ++count;
        }
    }
    std::printf("replayed %d inputs%s\n", count, options.budget ? ", each held to 256 MB and 2 s" : "");
    return failures ? 1 : 0;
}
