// Runs a fuzz target over files and folders of inputs (the committed corpus), so that the
// corpus is replayed by every build, with or without libFuzzer.
//
// Where the build's figures mean what they say (optimised, no sanitizers: QUILLARY_REPLAY_BUDGET),
// each input is also held to a budget: what it adds to the process's peak memory and the wall
// time it takes. An input over budget is run once more (first-use set-up and a busy machine
// aside) and fails when it is over again, with its name and figures.
//
//   <target>_replay [--figures] [--known LIST] FILE-OR-FOLDER...
//     --figures  prints the figures of every input
//     --known    a file of input names (one a line, '#' starts a comment) whose cost is known to
//                be over budget: reported, not failed, until they are within it
// QUILLARY_REPLAY_BUDGET=0 in the environment turns the budget off.
#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include <malloc.h>

#ifndef QUILLARY_REPLAY_BUDGET
#define QUILLARY_REPLAY_BUDGET 0
#endif

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

constexpr long kBudgetKiB = 256 * 1024;
constexpr double kBudgetSeconds = 2.0;

struct Cost {
    long kib = 0;        // peak resident memory above what was resident before
    double seconds = 0;  // wall time
    bool Over() const { return kib > kBudgetKiB || seconds > kBudgetSeconds; }
};

// A field of /proc/self/status in KiB ("VmRSS", "VmHWM"); -1 when it cannot be read.
long StatusKiB(const char* field)
{
    std::ifstream status("/proc/self/status");
    const std::string prefix = std::string(field) + ':';
    for (std::string line; std::getline(status, line);)
        if (line.compare(0, prefix.size(), prefix) == 0)
            return std::strtol(line.c_str() + prefix.size(), nullptr, 10);
    return -1;
}

// Starts the peak over from what is resident now.
void ResetPeak()
{
    malloc_trim(0);
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
}

Cost Measure(const std::vector<uint8_t>& bytes)
{
    ResetPeak();
    const long before = StatusKiB("VmRSS");
    const auto start = std::chrono::steady_clock::now();
    LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
    Cost cost;
    cost.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const long peak = StatusKiB("VmHWM");
    cost.kib = before >= 0 && peak >= before ? peak - before : 0;
    return cost;
}

struct Options {
    bool budget = QUILLARY_REPLAY_BUDGET != 0;
    bool figures = false;
    std::set<std::string> known;
};

std::set<std::string> ReadKnown(const char* path)
{
    std::set<std::string> names;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        line = line.substr(0, line.find('#'));
        while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back())))
            line.pop_back();
        if (!line.empty())
            names.insert(line);
    }
    return names;
}

void Print(const char* verdict, const std::filesystem::path& path, size_t size, const Cost& cost)
{
    std::printf("%s %s (%zu bytes): %.1f MB above the resident set, %.2f s\n", verdict, path.c_str(), size,
                cost.kib / 1024.0, cost.seconds);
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
    const bool known = options.known.count(path.filename().string()) != 0;
    if (cost.Over()) {
        Print(known ? "known over budget:" : "OVER BUDGET:", path, bytes.size(), cost);
        return known ? 0 : 1;
    }
    if (known)
        Print("within budget now, drop it from the known list:", path, bytes.size(), cost);
    else if (options.figures)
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
        else if (std::strcmp(argv[i], "--known") == 0 && i + 1 < argc)
            options.known = ReadKnown(argv[++i]);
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
